#pragma once

// The state of the trailer player page: its own engine, the candidates of the trailer key tried
// one after the other (an engine error gives a candidate 1.5 s of grace, silence 7 s), the error
// card, its overlay (the player's, with the trailer's times and texts, offered as `overlay`) and
// the page's own keys and gestures. loadGeneration guards the answers and timers of one load,
// attempt those of one candidate. QML only lays it out and binds to it.

#include "mediaengine.h"
#include "playerenginehost.h"
#include "playeroverlay.h"
#include "trailerstreams.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zelvani {

// Whole minutes (not limited to two digits), ":", two-digit seconds: 0:00, 9:05, 125:00.
QString formatTrailerTime(double seconds);

class TrailerPlayerPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    using EngineFactory = std::function<std::shared_ptr<MediaEngine>()>;

    struct Timings {
        int hideMs = 4000;
        int osdMs = 1100;
        int errorGraceMs = 1500;
        int watchdogMs = 7000;
        // How long a loaded stream may take to report the "audio-files" track before the audio
        // is added as a track of its own: the engine's track list can arrive after the duration.
        int audioGraceMs = 1000;
    };

    explicit TrailerPlayerPageState(QObject *parent = nullptr);
    ~TrailerPlayerPageState() override;

    // Tests replace the native engine and the page's time values (for the timers started next).
    static void setEngineFactory(EngineFactory factory);
    void setTimings(Timings timings);

    Q_PROPERTY(QString trailerKey READ trailerKey WRITE setTrailerKey NOTIFY trailerKeyChanged FINAL)
    QString trailerKey() const { return m_trailerKey; }
    void setTrailerKey(const QString &key);

    // The video surface draws this engine's pictures; made on first use.
    Q_PROPERTY(QObject *engine READ engineObject CONSTANT FINAL)
    QObject *engineObject() const { return m_host.engine(); }
    MediaEngine *engine() const { return m_host.engine(); }

    // The overlay's state and controls.
    Q_PROPERTY(zelvani::PlayerOverlayState *overlay READ overlay CONSTANT FINAL)
    PlayerOverlayState *overlay() { return &m_overlay; }
    const PlayerOverlayState *overlay() const { return &m_overlay; }

    Q_PROPERTY(bool loading READ loading NOTIFY uiChanged FINAL)
    bool loading() const { return m_loading; }
    Q_PROPERTY(bool playing READ playing NOTIFY uiChanged FINAL)
    bool playing() const { return m_playing; }
    Q_PROPERTY(bool buffering READ buffering NOTIFY uiChanged FINAL)
    bool buffering() const { return m_buffering; }
    Q_PROPERTY(bool completed READ completed NOTIFY uiChanged FINAL)
    bool completed() const { return m_completed; }
    Q_PROPERTY(bool started READ started NOTIFY uiChanged FINAL)
    bool started() const { return m_started; }
    // The bars are up: shown, or loading, or the error card.
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY uiChanged FINAL)
    bool overlayVisible() const { return m_overlay.controlsShown() || m_loading || !m_errorText.isEmpty(); }
    Q_PROPERTY(QString errorText READ errorText NOTIFY uiChanged FINAL)
    QString errorText() const { return m_errorText; }
    Q_PROPERTY(QString aspectTooltip READ aspectTooltip NOTIFY uiChanged FINAL)
    QString aspectTooltip() const { return QStringLiteral("Aspect: ") + m_overlay.aspectLabel(); }
    // The label of the candidate being tried; empty when there is none.
    Q_PROPERTY(QString candidateLabel READ candidateLabel NOTIFY uiChanged FINAL)
    QString candidateLabel() const;

    const TrailerCandidates &candidates() const { return m_candidates; }
    int candidateIndex() const { return m_candidateIndex; }
    bool audioAttached() const { return m_audioAttached; }
    int loadGeneration() const { return m_loadGeneration; }
    int attempt() const { return m_attempt; }

    // Lifecycle: creation (engine, options, subscriptions, the first load) and disposal.
    void classBegin() override {}
    void componentComplete() override;
    Q_INVOKABLE void initialise();
    Q_INVOKABLE void dispose();

    // Loading and candidates.
    Q_INVOKABLE void loadTrailer(bool forceRefresh = false);
    void playTrailerCandidate(int index, int generation);
    void advanceTrailerCandidate(int generation, int attempt);
    void handleTrailerError();
    void attachSeparateAudio();
    Q_INVOKABLE void openTrailerOnSite();

    // Controls beyond the overlay's: play/pause replays a completed trailer.
    Q_INVOKABLE void toggleTrailerPlayback();
    // The trailer page's names for the overlay's shared controls.
    Q_INVOKABLE void showTrailerControls() { m_overlay.showControls(); }
    Q_INVOKABLE void scheduleTrailerHide() { m_overlay.scheduleControlsHide(); }
    Q_INVOKABLE void showTrailerOsd(const QString &text, const QString &icon = {}) { m_overlay.showOsdMessage(text, icon); }
    Q_INVOKABLE void setTrailerVolume(double value, bool showOsd = false) { m_overlay.setPlayerVolume(value, showOsd); }
    Q_INVOKABLE void stepTrailerVolume(double delta) { m_overlay.stepVolume(delta); }
    Q_INVOKABLE void toggleTrailerMute() { m_overlay.toggleMute(); }
    Q_INVOKABLE void seekTrailerBy(int seconds) { m_overlay.seekRelative(seconds); }
    Q_INVOKABLE void cycleTrailerSpeed() { m_overlay.cycleSpeed(); }
    Q_INVOKABLE void toggleTrailerAspect() { m_overlay.cycleAspectMode(); }
    Q_INVOKABLE QString formatTime(double seconds) const { return formatTrailerTime(seconds); }

    // Keys and gestures.
    Q_INVOKABLE bool handleTrailerKey(int key, int modifiers, bool autoRepeat);
    Q_INVOKABLE void handleTrailerTap();
    Q_INVOKABLE void handleTrailerDoubleTap(double x, double width);
    Q_INVOKABLE void volumeDragStart(double x, double y, double width);
    Q_INVOKABLE void volumeDragUpdate(double y, double height);
    Q_INVOKABLE void volumeDragEnd();

Q_SIGNALS:
    void trailerKeyChanged();
    void uiChanged();
    // Back: the page pops itself.
    void backRequested();

private:
    void connectEngine();
    void onPlaying(bool playing);
    void onBuffering(bool buffering);
    void onCompleted(bool completed);
    void onVolume(double volume);
    void onPosition(double position);
    void onDuration(double duration);
    void onError(const QString &text);
    void markStarted();
    void enterErrorState();
    bool isCurrent(int generation, int attempt) const;
    bool stillSilent() const;
    // A change of the page's own fields, redrawn through the overlay's refresh like its own.
    void changed();
    // After every refresh: the screen saver and the page.
    void redraw();

    static EngineFactory s_engineFactory;

    PlayerEngineHost m_host;
    bool m_initialised = false;
    bool m_disposed = false;

    QString m_trailerKey;
    PlayerOverlayState m_overlay;
    QTimer m_errorTimer;
    QTimer m_watchdogTimer;
    // The load and candidate each pending timer belongs to.
    int m_errorTimerGeneration = 0;
    int m_errorTimerAttempt = 0;
    int m_watchdogGeneration = 0;
    int m_watchdogAttempt = 0;

    TrailerCandidates m_candidates;
    int m_candidateIndex = 0;
    bool m_loading = true;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_completed = false;
    bool m_started = false;
    bool m_audioAttached = false;
    int m_audioGraceMs = 1000;
    QString m_errorText;
    int m_loadGeneration = 0;
    int m_attempt = 0;
};

} // namespace zelvani
