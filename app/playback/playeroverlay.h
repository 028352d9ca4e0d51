#pragma once

// The state of a player's overlay and the operations behind its controls: shown or hidden with
// the auto-hide, on-screen messages, volume and mute, speed, aspect, relative seek, the seek and
// volume drags, and the notifiers that only the seek row and the volume slider listen to. The
// player view owns one; a page with its own engine and overlay can own one too.

#include "mediaengine.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace zelvani {

inline constexpr double playbackSpeeds[] = {0.75, 1.0, 1.25, 1.5, 2.0};

QString formatPlaybackTime(double seconds);
QString formatPlaybackRate(double rate);

class PlayerOverlayState : public QObject
{
    Q_OBJECT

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
    };
    // Applies a change and redraws what shows it (the owner's rebuild).
    using Refresh = std::function<void(const std::function<void()> &change)>;

    explicit PlayerOverlayState(QObject *parent = nullptr);
    explicit PlayerOverlayState(Config config, QObject *parent = nullptr);

    // Every visible change goes through `refresh` (by default: apply it and emit changed()).
    void setRefresh(Refresh refresh) { m_refresh = std::move(refresh); }
    // The engine the controls drive; null while there is none.
    void setEngine(std::function<MediaEngine *()> engine) { m_engine = std::move(engine); }
    // The owner's conditions for the auto-hide besides the drags (for a player: playing, no error).
    void setHideAllowed(std::function<bool()> allowed) { m_hideAllowed = std::move(allowed); }
    // The owner is gone: timers stop and the operations do nothing from now on.
    void stop();
    // Other auto-hide and message times (tests), for the timers started next.
    void setDelays(int hideDelayMs, int osdDelayMs);

    bool controlsShown() const { return m_controlsShown; }
    QString osdText() const { return m_osdText; }
    QString osdIcon() const { return m_osdIcon; }
    double volume() const { return m_volume; }
    double lastVolume() const { return m_lastVolume; }
    bool volumeDragging() const { return m_volumeDragging; }
    double speed() const { return m_speed; }
    int aspectIndex() const { return m_aspectIndex; }
    QString aspectLabel() const { return m_config.aspectLabels.value(m_aspectIndex); }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool seekDragging() const { return m_seekDragging; }
    double seekDragValue() const { return m_seekDragValue; }
    double positionNotifier() const { return m_positionNotifier; }
    double durationNotifier() const { return m_durationNotifier; }
    double volumeNotifier() const { return m_volumeNotifier; }

    // Controls.
    void showControls(bool focus = false);
    void scheduleControlsHide();
    void cancelHide() { m_hideTimer.stop(); }
    // Hides at once (a tap on the playing video).
    void hideNow();
    void showOsdMessage(const QString &text, const QString &icon = {});
    void setPlayerVolume(double value, bool showMessage = false);
    void stepVolume(double delta);
    void toggleMute();
    void seekRelative(int seconds);
    // Seeks to a position (on the seek units), without a message.
    void seekTo(double seconds);
    void cycleAspectMode();
    void cycleSpeed();
    void togglePlayPause();
    void seekDragStart(double value);
    void seekDragMove(double value);
    void seekDragEnd(double value);
    void volumeSliderStart();
    void volumeSliderChange(double value);
    void volumeSliderEnd(double value);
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

    // For changes made inside the owner's own refresh: no redraw of their own.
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
    void refresh(const std::function<void()> &change);
    bool mayHide() const;
    double onSeekUnits(double seconds) const;
    MediaEngine *engine() const { return m_engine ? m_engine() : nullptr; }
    void setPositionNotifier(double value);
    void setDurationNotifier(double value);
    void setVolumeNotifier(double value);

    Config m_config;
    Refresh m_refresh;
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
