#pragma once

// The state of one player view: inputs from the screen, the engine instance it owns, the opens
// with their generation number and the engine's reports. It composes the engine's lifecycle
// (playerenginehost.h), the stream failover (playerstreams.h), the overlay's state and controls
// (playeroverlay.h, offered as `overlay`) and the key table and gesture geometry (playerkeys.h),
// and offers them to QML, which only lays out and binds.

#include "librarymodel.h"
#include "mediaengine.h"
#include "playerenginehost.h"
#include "playerentry.h"
#include "playerkeys.h"
#include "playeroverlay.h"
#include "playerstreams.h"

#include <QQmlParserStatus>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zelvani {

class PlayerViewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    using EngineFactory = std::function<std::shared_ptr<MediaEngine>()>;

    explicit PlayerViewState(QObject *parent = nullptr);
    ~PlayerViewState() override;

    // Tests replace the native engine.
    static void setEngineFactory(EngineFactory factory);
    void setEngine(std::shared_ptr<MediaEngine> engine);

    // Inputs.
    Q_PROPERTY(QVariant entry READ entryVariant WRITE setEntry NOTIFY inputsChanged FINAL)
    QVariant entryVariant() const { return m_entryVariant; }
    void setEntry(const QVariant &entry);
    Q_PROPERTY(QVariant programme READ programme WRITE setProgramme NOTIFY inputsChanged FINAL)
    QVariant programme() const { return m_programme; }
    void setProgramme(const QVariant &programme);
    Q_PROPERTY(bool isFavourite READ isFavourite WRITE setIsFavourite NOTIFY inputsChanged FINAL)
    bool isFavourite() const { return m_isFavourite; }
    void setIsFavourite(bool value);
    Q_PROPERTY(bool preferHls READ preferHls WRITE setPreferHls NOTIFY inputsChanged FINAL)
    bool preferHls() const { return m_preferHls; }
    void setPreferHls(bool value);
    Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY inputsChanged FINAL)
    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool value);
    Q_PROPERTY(bool standalone READ standalone WRITE setStandalone NOTIFY inputsChanged FINAL)
    bool standalone() const { return m_standalone; }
    void setStandalone(bool value);
    Q_PROPERTY(bool hasPrevious READ hasPrevious WRITE setHasPrevious NOTIFY inputsChanged FINAL)
    bool hasPrevious() const { return m_hasPrevious; }
    void setHasPrevious(bool value);
    Q_PROPERTY(bool hasNext READ hasNext WRITE setHasNext NOTIFY inputsChanged FINAL)
    bool hasNext() const { return m_hasNext; }
    void setHasNext(bool value);

    // What the overlay shows of the inputs.
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY inputsChanged FINAL)
    bool hasEntry() const { return m_entry.has_value(); }
    Q_PROPERTY(bool isLive READ isLive NOTIFY inputsChanged FINAL)
    bool isLive() const { return m_entry && m_entry->kind == MediaKind::Live; }
    Q_PROPERTY(QString entryTitle READ entryTitle NOTIFY inputsChanged FINAL)
    QString entryTitle() const;
    Q_PROPERTY(QString entryRegionCode READ entryRegionCode NOTIFY inputsChanged FINAL)
    QString entryRegionCode() const { return m_entry ? m_entry->regionCode : QString(); }
    Q_PROPERTY(QString programmeLine READ programmeLine NOTIFY inputsChanged FINAL)
    QString programmeLine() const;

    // The video surface draws this engine's pictures.
    // Made on first use, so that the surface holds it before the first open.
    Q_PROPERTY(QObject *engine READ engineObject CONSTANT FINAL)
    QObject *engineObject() const { return m_host.engine(); }
    MediaEngine *engine() const { return m_host.engine(); }

    // The overlay's state and controls.
    Q_PROPERTY(zelvani::PlayerOverlayState *overlay READ overlay CONSTANT FINAL)
    PlayerOverlayState *overlay() { return &m_overlay; }
    const PlayerOverlayState *overlay() const { return &m_overlay; }

    // View state.
    Q_PROPERTY(bool playing READ playing NOTIFY uiChanged FINAL)
    bool playing() const { return m_playing; }
    Q_PROPERTY(bool buffering READ buffering NOTIFY uiChanged FINAL)
    bool buffering() const { return m_buffering; }
    Q_PROPERTY(QString errorText READ errorText NOTIFY uiChanged FINAL)
    QString errorText() const { return m_errorText; }
    Q_PROPERTY(bool isHls READ isHls NOTIFY uiChanged FINAL)
    bool isHls() const { return m_isHls; }
    // Duration known (at least one whole second): seek controls instead of previous/next.
    Q_PROPERTY(bool hasDuration READ hasDuration NOTIFY uiChanged FINAL)
    bool hasDuration() const { return m_overlay.duration() >= 1.0; }
    Q_PROPERTY(bool fullscreenUp READ fullscreenUp NOTIFY uiChanged FINAL)
    bool fullscreenUp() const { return m_fullscreenUp; }
    // Redraws while the full-window route is up, and the open's generation.
    int changeCounter() const { return m_changeCounter; }
    int generation() const { return m_generation; }
    int reconnectAttempts() const { return m_failover.reconnectAttempts(); }
    bool alternateTried() const { return m_failover.alternateTried(); }

    // Lifecycle.
    void classBegin() override {}
    void componentComplete() override;
    // Creation: engine, options, subscriptions, then the first open. Idempotent.
    Q_INVOKABLE void initialise();
    // Applies input changes now (they are otherwise coalesced to the next event-loop turn).
    Q_INVOKABLE void applyInputs();
    Q_INVOKABLE void dispose();

    // Streams.
    Q_INVOKABLE void playItem();
    void openStream(const QString &url, bool isHls);
    void handlePlaybackFailure();

    // Tracks.
    Q_INVOKABLE QVariantList audioTrackChoices() const;
    Q_INVOKABLE QVariantList subtitleTrackChoices() const;
    Q_INVOKABLE void selectAudioTrack(const QString &id);
    Q_INVOKABLE void selectSubtitleTrack(const QString &id);
    // The seek row's times.
    Q_INVOKABLE QString formatTime(double seconds) const { return formatPlaybackTime(seconds); }

    // Keys and gestures. fullLayout: the key reached the standalone view or the full-window route.
    Q_INVOKABLE bool handlePlayerKey(int key, int modifiers, bool autoRepeat, bool fullLayout);
    Q_INVOKABLE void tap();
    Q_INVOKABLE void doubleTap(double x, double width, bool fullLayout);
    Q_INVOKABLE void volumeDragStart(double x, double y, double width);
    Q_INVOKABLE void volumeDragUpdate(double y, double height);
    Q_INVOKABLE void volumeDragEnd();
    // The back action of the layout: full-window mode from the preview, leaving it inside the
    // route, the page's back in a standalone view.
    Q_INVOKABLE void backAction(bool fullLayout);

    // Full-window mode: the QML view pushes and pops the route; these keep the flag.
    Q_INVOKABLE void enterFullscreen();
    Q_INVOKABLE void fullscreenClosed();

Q_SIGNALS:
    void inputsChanged();
    void uiChanged();
    void previousRequested();
    void nextRequested();
    void backRequested();
    void closeFullscreenRequested();
    // The pane was rebuilt without its video: the view may now push the full-window route.
    void fullscreenRouteRequested();
    void focusPlayPauseRequested();

private:
    void scheduleApplyInputs();
    void refreshPlayerUi(const std::function<void()> &change);
    // After every refresh: the screen saver, the view and, while it is up, the full-window route.
    void redraw();
    void tickChangeCounter();
    void connectEngine();
    void onPlaying(bool playing);
    void onBuffering(bool buffering);
    void onDuration(double duration);
    void onError(const QString &text);
    void onEndOfFile();
    PlayerKeyContext keyContext(bool fullLayout) const;

    static EngineFactory s_engineFactory;

    PlayerEngineHost m_host;
    bool m_initialised = false;
    bool m_disposed = false;
    bool m_applyScheduled = false;

    // Inputs, and those last acted on.
    QVariant m_entryVariant;
    std::optional<PlaylistEntry> m_entry;
    QVariant m_programme;
    bool m_isFavourite = false;
    bool m_preferHls = false;
    bool m_autoPlay = true;
    bool m_standalone = false;
    bool m_hasPrevious = false;
    bool m_hasNext = false;
    struct AppliedInputs {
        std::optional<PlaylistEntry> entry;
        bool autoPlay = false;
        bool isFavourite = false;
        QString programmeTitle;
    };
    AppliedInputs m_applied;

    PlayerOverlayState m_overlay;
    StreamFailover m_failover;
    QTimer m_reconnectTimer;
    int m_reconnectGeneration = 0;

    bool m_playing = false;
    bool m_buffering = false;
    int m_changeCounter = 0;
    QString m_errorText;
    bool m_isHls = false;
    int m_generation = 0;
    int m_failureHandledGeneration = -1;
    // The generation whose open has not completed yet, or -1.
    int m_openInFlight = -1;
    bool m_fullscreenUp = false;
};

} // namespace zelvani
