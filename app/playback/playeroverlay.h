#pragma once

// The state of a player's overlay and the operations behind its controls: shown or hidden with
// the auto-hide, on-screen messages, volume and mute, speed, aspect, relative seek, the seek and
// volume drags, and the notifiers that only the seek row and the volume slider listen to. The
// player view and the trailer page each own one, with their own times and texts, and offer it to
// QML as their `overlay`; their keys and gestures stay their own.

#include "mediaengine.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zelvani {

inline constexpr double playbackSpeeds[] = {0.75, 1.0, 1.25, 1.5, 2.0};

QString formatPlaybackTime(double seconds);
QString formatPlaybackRate(double rate);

class PlayerOverlayState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A player page owns its overlay.")

public:
    struct Config {
        int hideDelayMs = 4000;
        int osdDelayMs = 1200;
        QStringList aspectLabels = {QStringLiteral("Fit"), QStringLiteral("Fill"), QStringLiteral("Stretch")};
        QString aspectMessagePrefix = QStringLiteral("Aspect: ");
        // Relative seeks and seek drags land on whole units: seconds, or finer.
        int seekUnitsPerSecond = 1;
        QString seekBackIcon = QStringLiteral("seek_back");
        QString seekForwardIcon = QStringLiteral("seek_forward");
        // The seek slider runs over 0..1 of the duration (on the seek units) instead of seconds.
        bool seekSliderFraction = false;
        // The end of a volume slider drag shows the volume message.
        bool volumeSliderMessage = true;
    };

    explicit PlayerOverlayState(QObject *parent = nullptr);
    explicit PlayerOverlayState(Config config, QObject *parent = nullptr);

    // The engine the controls drive; null while there is none.
    void setEngine(std::function<MediaEngine *()> engine) { m_engine = std::move(engine); }
    // The owner's conditions for the auto-hide besides the drags (for a player: playing, no error).
    void setHideAllowed(std::function<bool()> allowed) { m_hideAllowed = std::move(allowed); }
    // Applies a change, the overlay's own or its owner's, and announces it with changed(): the
    // owner redraws what it shows from there, so every visible change is one redraw.
    void refresh(const std::function<void()> &change = {});
    // The owner is gone: timers stop and the operations do nothing from now on.
    void stop();
    // Other auto-hide and message times (tests), for the timers started next.
    void setDelays(int hideDelayMs, int osdDelayMs);

    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY changed FINAL)
    bool controlsShown() const { return m_controlsShown; }
    Q_PROPERTY(QString osdText READ osdText NOTIFY changed FINAL)
    QString osdText() const { return m_osdText; }
    Q_PROPERTY(QString osdIcon READ osdIcon NOTIFY changed FINAL)
    QString osdIcon() const { return m_osdIcon; }
    Q_PROPERTY(double volume READ volume NOTIFY changed FINAL)
    double volume() const { return m_volume; }
    double lastVolume() const { return m_lastVolume; }
    bool volumeDragging() const { return m_volumeDragging; }
    Q_PROPERTY(double speed READ speed NOTIFY changed FINAL)
    double speed() const { return m_speed; }
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY changed FINAL)
    QString speedLabel() const { return formatPlaybackRate(m_speed); }
    Q_PROPERTY(int aspectIndex READ aspectIndex NOTIFY changed FINAL)
    int aspectIndex() const { return m_aspectIndex; }
    Q_PROPERTY(QString aspectLabel READ aspectLabel NOTIFY changed FINAL)
    QString aspectLabel() const { return m_config.aspectLabels.value(m_aspectIndex); }
    double position() const { return m_position; }
    double duration() const { return m_duration; }

    // The notifiers: only the seek row and the volume slider listen to these (seconds, 0..100).
    Q_PROPERTY(double positionNotifier READ positionNotifier NOTIFY positionNotifierChanged FINAL)
    double positionNotifier() const { return m_positionNotifier; }
    Q_PROPERTY(double durationNotifier READ durationNotifier NOTIFY durationNotifierChanged FINAL)
    double durationNotifier() const { return m_durationNotifier; }
    Q_PROPERTY(double volumeNotifier READ volumeNotifier NOTIFY volumeNotifierChanged FINAL)
    double volumeNotifier() const { return m_volumeNotifier; }
    Q_PROPERTY(bool seekDragging READ seekDragging NOTIFY positionNotifierChanged FINAL)
    bool seekDragging() const { return m_seekDragging; }
    // The seek slider's value while it is dragged, on the slider's own scale.
    Q_PROPERTY(double seekDragValue READ seekDragValue NOTIFY positionNotifierChanged FINAL)
    double seekDragValue() const;

    // Controls.
    Q_INVOKABLE void showControls(bool focus = false);
    Q_INVOKABLE void scheduleControlsHide();
    void cancelHide() { m_hideTimer.stop(); }
    // Hides at once (a tap on the playing video).
    void hideNow();
    Q_INVOKABLE void showOsdMessage(const QString &text, const QString &icon = {});
    Q_INVOKABLE void setPlayerVolume(double value, bool showMessage = false);
    Q_INVOKABLE void stepVolume(double delta);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void seekRelative(int seconds);
    // Seeks to a position (on the seek units), without a message.
    void seekTo(double seconds);
    Q_INVOKABLE void cycleAspectMode();
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void togglePlayPause();
    // The seek slider, on its own scale (seconds, or 0..1 of the duration).
    Q_INVOKABLE void seekDragStart(double value);
    Q_INVOKABLE void seekDragMove(double value);
    Q_INVOKABLE void seekDragEnd(double value);
    Q_INVOKABLE void volumeSliderStart();
    Q_INVOKABLE void volumeSliderChange(double value);
    Q_INVOKABLE void volumeSliderEnd(double value);
    // The vertical volume gesture; `span` is the drag height that changes the volume by 100.
    void volumeDragStart(double y);
    void volumeDragUpdate(double y, double span);
    void volumeDragEnd();

    // Engine reports.
    void engineVolume(double volume);
    // The position is kept; the seek bar hears of it at most every 250 ms, and only when
    // `publish` (the owner shows a seek bar for this stream).
    void enginePosition(double position, bool publish);
    void setDuration(double duration);

    // For changes made inside a refresh: no redraw of their own.
    void setShownQuietly(bool shown) { m_controlsShown = shown; }
    void resetSpeedQuietly() { m_speed = 1.0; }
    // A new stream: no position, no duration, no seek drag.
    void resetForOpen();

Q_SIGNALS:
    void changed();
    void positionNotifierChanged();
    void durationNotifierChanged();
    void volumeNotifierChanged();
    // After the frame in which showControls(true) ran: the view moves focus to Play/Pause.
    void playPauseFocusRequested();

private:
    bool mayHide() const;
    double onSeekUnits(double seconds) const;
    // A seek slider value in seconds.
    double sliderSeconds(double value) const;
    MediaEngine *engine() const { return m_engine ? m_engine() : nullptr; }
    void setPositionNotifier(double value);
    void setDurationNotifier(double value);
    void setVolumeNotifier(double value);

    Config m_config;
    std::function<MediaEngine *()> m_engine;
    std::function<bool()> m_hideAllowed;
    bool m_stopped = false;

    QTimer m_hideTimer;
    QTimer m_osdTimer;
    bool m_controlsShown = true;
    QString m_osdText;
    QString m_osdIcon;
    double m_volume = 100;
    double m_lastVolume = 100;
    bool m_volumeDragging = false;
    double m_dragStartVolume = 100;
    double m_dragStartY = 0;
    double m_speed = 1.0;
    int m_aspectIndex = 0;
    double m_position = 0;
    double m_duration = 0;
    bool m_seekDragging = false;
    double m_seekDragValue = 0;
    double m_positionNotifier = 0;
    double m_durationNotifier = 0;
    double m_volumeNotifier = 100;
    QElapsedTimer m_lastPositionPublish;
};

} // namespace zelvani
