/*
 * Keeps what the overlay draws (shown state, message, volume, speed, aspect, position) and turns
 * each control into engine calls and announcements. Drawn changes go through refresh(), which
 * emits changed() once, while position, duration and volume also have separate notifier signals
 * that only the sliders need. Two single-shot timers hide the controls and clear the message, and
 * the hide timer acts only while mayHide() holds. After stop(), refresh() and most operations
 * return at once.
 */
#include "playeroverlay.h"

#include <algorithm>
#include <cmath>

namespace zelvani {

namespace {

// Minimum gap between two position notifications, so the seek row updates at most four times a
// second.
constexpr qint64 positionPublishMs = 250;

} // namespace

QString formatPlaybackTime(double seconds)
{
    // Floors to whole seconds and clamps negatives to zero; hours show only when non-zero, e.g.
    // 3725.9 gives 1:02:05 and 65 gives 01:05.
    const qint64 total = qMax<qint64>(0, qint64(std::floor(seconds)));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 secs = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

QString formatPlaybackRate(double rate)
{
    if (rate == 1.0)
        return QStringLiteral("1x");
    QString text = QString::number(rate, 'f', 2);
    // Trailing zeros are dropped but one decimal stays: 1.50 becomes 1.5x and 2.00 becomes 2.0x.
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text + QLatin1Char('x');
}

PlayerOverlayState::PlayerOverlayState(QObject *parent) : PlayerOverlayState(Config{}, parent) {}

PlayerOverlayState::PlayerOverlayState(Config config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(m_config.hideDelayMs);
    m_osdTimer.setSingleShot(true);
    m_osdTimer.setInterval(m_config.osdDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        // Rechecked at timeout, because a drag or a pause may have begun since the timer started.
        if (mayHide())
            refresh([this] { m_controlsShown = false; });
    });
    connect(&m_osdTimer, &QTimer::timeout, this, [this] {
        refresh([this] {
            m_osdText.clear();
            m_osdIcon.clear();
        });
    });
    // Invalid, so the first position report is published at once.
    m_lastPositionPublish.invalidate();
}

void PlayerOverlayState::stop()
{
    m_stopped = true;
    m_hideTimer.stop();
    m_osdTimer.stop();
}

void PlayerOverlayState::setDelays(int hideDelayMs, int osdDelayMs)
{
    m_hideTimer.setInterval(hideDelayMs);
    m_osdTimer.setInterval(osdDelayMs);
}

double PlayerOverlayState::onSeekUnits(double seconds) const
{
    const double units = m_config.seekUnitsPerSecond;
    // With 4 units per second, 12.6 s becomes round(50.4) / 4 = 12.5 s.
    return std::round(seconds * units) / units;
}

double PlayerOverlayState::sliderSeconds(double value) const
{
    if (!m_config.seekSliderFraction)
        return value;
    // The duration in whole seek units.
    const double units = m_config.seekUnitsPerSecond;
    // A duration of 95.7 s at 1 unit floors to 95, so a slider value of 0.5 maps to 47.5 s.
    return value * (std::floor(m_duration * units) / units);
}

double PlayerOverlayState::seekDragValue() const
{
    if (!m_config.seekSliderFraction)
        return m_seekDragValue;
    const double duration = sliderSeconds(1.0);
    // Back to the slider scale: 47.5 / 95 = 0.5; the result is 0 while no duration is known.
    return duration > 0 ? m_seekDragValue / duration : 0;
}

void PlayerOverlayState::refresh(const std::function<void()> &change)
{
    if (m_stopped)
        return;
    if (change)
        change();
    Q_EMIT changed();
}

bool PlayerOverlayState::mayHide() const
{
    // An unset owner condition allows the hide.
    return (!m_hideAllowed || m_hideAllowed()) && !m_seekDragging && !m_volumeDragging;
}

void PlayerOverlayState::showControls(bool focus)
{
    if (m_stopped)
        return;
    // Stopped first so a running countdown cannot fire in the middle of the call; the redraw
    // happens only if the controls were hidden.
    m_hideTimer.stop();
    if (!m_controlsShown)
        refresh([this] { m_controlsShown = true; });
    if (focus) {
        // Waits one event-loop turn so the shown controls exist before focus moves, and is dropped
        // if the overlay was stopped or hidden in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (!m_stopped && m_controlsShown)
                Q_EMIT playPauseFocusRequested();
        });
    }
    scheduleControlsHide();
}

void PlayerOverlayState::scheduleControlsHide()
{
    m_hideTimer.stop();
    if (!m_stopped && mayHide())
        m_hideTimer.start();
}

void PlayerOverlayState::hideNow()
{
    m_hideTimer.stop();
    refresh([this] { m_controlsShown = false; });
}

void PlayerOverlayState::showOsdMessage(const QString &text, const QString &icon)
{
    // Each message restarts the timeout, so the newest message gets the full display time.
    m_osdTimer.stop();
    if (m_stopped)
        return;
    refresh([this, &text, &icon] {
        m_osdText = text;
        m_osdIcon = icon;
    });
    m_osdTimer.start();
}

void PlayerOverlayState::setPlayerVolume(double value, bool showMessage)
{
    if (m_stopped)
        return;
    const double v = qBound(0.0, value, 100.0);
    m_volume = v;
    // Only an audible value becomes the one that unmute restores.
    if (v > 0)
        m_lastVolume = v;
    setVolumeNotifier(v);
    if (MediaEngine *e = engine())
        e->setVolume(v);
    if (showMessage) {
        // Below 0.5 the message reads Muted; from 50 upward the icon is volume_up.
        if (v > 0.5)
            showOsdMessage(QStringLiteral("Volume %1%").arg(qRound(v)),
                           v >= 50 ? QStringLiteral("volume_up") : QStringLiteral("volume_down"));
        else
            showOsdMessage(QStringLiteral("Muted"), QStringLiteral("volume_off"));
    }
    refresh([] {});
}

void PlayerOverlayState::stepVolume(double delta)
{
    setPlayerVolume(m_volume + delta, true);
    showControls();
}

void PlayerOverlayState::toggleMute()
{
    if (m_volume > 0.5) {
        m_lastVolume = m_volume;
        setPlayerVolume(0, true);
    } else {
        // A remembered volume of 5 or less unmutes to 100 instead.
        setPlayerVolume(m_lastVolume > 5 ? m_lastVolume : 100, true);
    }
    showControls();
}

void PlayerOverlayState::seekRelative(int seconds)
{
    if (m_stopped)
        return;
    const qint64 units = m_config.seekUnitsPerSecond;
    const qint64 d = qint64(std::floor(m_duration * units));
    if (d <= 0)
        return;
    // Works in whole seek units: position 12.7 at 1 unit with -10 gives 12 - 10 = 2; +10 from 90
    // on a 95.7 s duration clamps 100 to 95.
    const qint64 target = std::clamp<qint64>(qint64(std::floor(m_position * units)) + qint64(seconds) * units, 0, d);
    seekTo(double(target) / double(units));
    // Zero or negative steps get the back icon and no plus sign.
    if (seconds < 1)
        showOsdMessage(QString::number(seconds) + QLatin1Char('s'), m_config.seekBackIcon);
    else
        showOsdMessage(QLatin1Char('+') + QString::number(seconds) + QLatin1Char('s'), m_config.seekForwardIcon);
    showControls();
}

void PlayerOverlayState::seekTo(double seconds)
{
    if (m_stopped)
        return;
    m_position = seconds;
    setPositionNotifier(m_position);
    if (MediaEngine *e = engine())
        e->seek(m_position);
}

void PlayerOverlayState::cycleAspectMode()
{
    if (m_stopped)
        return;
    refresh([this] { m_aspectIndex = (m_aspectIndex + 1) % int(m_config.aspectLabels.size()); });
    // The engine settings follow the index, not the label text: index 1 sets panscan and index 2
    // drops keepaspect.
    if (MediaEngine *e = engine()) {
        // Fit keeps the picture whole, Fill crops to cover, Stretch distorts to fill.
        e->setProperty(QStringLiteral("keepaspect"), m_aspectIndex == 2 ? QStringLiteral("no") : QStringLiteral("yes"));
        e->setProperty(QStringLiteral("panscan"), m_aspectIndex == 1 ? QStringLiteral("1.0") : QStringLiteral("0.0"));
    }
    showOsdMessage(m_config.aspectMessagePrefix + aspectLabel(), QStringLiteral("aspect"));
    showControls();
}

void PlayerOverlayState::cycleSpeed()
{
    if (m_stopped)
        return;
    int index = -1;
    for (int i = 0; i < int(std::size(playbackSpeeds)); ++i) {
        if (playbackSpeeds[i] == m_speed)
            index = i;
    }
    // A speed that is not in the list leaves index at -1, so the cycle restarts at 0.75; 2.0 also
    // wraps to 0.75.
    const double next = playbackSpeeds[(index + 1) % int(std::size(playbackSpeeds))];
    m_speed = next;
    if (MediaEngine *e = engine())
        e->setRate(next);
    showOsdMessage(QStringLiteral("Speed ") + formatPlaybackRate(next), QStringLiteral("speed"));
    refresh([] {});
    showControls();
}

void PlayerOverlayState::togglePlayPause()
{
    if (m_stopped)
        return;
    if (MediaEngine *e = engine())
        e->playPause();
    showControls();
}

void PlayerOverlayState::seekDragStart(double value)
{
    // Set before the notifier fires, because seekDragging and seekDragValue reach QML only through
    // positionNotifierChanged. The engine seeks only once, at the end of the drag.
    m_seekDragging = true;
    m_seekDragValue = sliderSeconds(value);
    m_hideTimer.stop();
    setPositionNotifier(onSeekUnits(m_seekDragValue));
}

void PlayerOverlayState::seekDragMove(double value)
{
    m_seekDragValue = sliderSeconds(value);
    m_position = onSeekUnits(m_seekDragValue);
    setPositionNotifier(m_position);
}

void PlayerOverlayState::seekDragEnd(double value)
{
    m_seekDragging = false;
    m_position = onSeekUnits(sliderSeconds(value));
    setPositionNotifier(m_position);
    if (MediaEngine *e = engine())
        e->seek(m_position);
    showControls();
}

void PlayerOverlayState::volumeSliderStart()
{
    m_volumeDragging = true;
    m_hideTimer.stop();
}

void PlayerOverlayState::volumeSliderChange(double value)
{
    setPlayerVolume(value);
}

void PlayerOverlayState::volumeSliderEnd(double value)
{
    m_volumeDragging = false;
    setPlayerVolume(value, m_config.volumeSliderMessage);
    showControls();
}

void PlayerOverlayState::volumeDragStart(double y)
{
    // The hide timer keeps running, but its timeout does nothing during the drag; volumeDragEnd()
    // starts a fresh countdown.
    m_volumeDragging = true;
    m_dragStartVolume = m_volume;
    m_dragStartY = y;
}

void PlayerOverlayState::volumeDragUpdate(double y, double span)
{
    if (!m_volumeDragging || span <= 0)
        return;
    // Measured from the start of the drag, so clamping along the way does not accumulate: 40 +
    // (500 - 380) / 300 * 100 = 80. Dragging up raises the volume.
    setPlayerVolume(m_dragStartVolume + (m_dragStartY - y) / span * 100.0, true);
}

void PlayerOverlayState::volumeDragEnd()
{
    m_volumeDragging = false;
    scheduleControlsHide();
}

void PlayerOverlayState::engineVolume(double volume)
{
    // Skipped during a drag so the engine cannot pull the value away from the finger; changes
    // under 0.5 are also dropped, which absorbs the echo of a volume set here.
    if (m_volumeDragging)
        return;
    const double v = qBound(0.0, volume, 100.0);
    if (std::abs(v - m_volume) < 0.5)
        return;
    refresh([this, v] {
        m_volume = v;
        if (v > 0)
            m_lastVolume = v;
    });
    setVolumeNotifier(v);
}

void PlayerOverlayState::enginePosition(double position, bool publish)
{
    m_position = position;
    // Only the notifier is held back: during a seek drag, when not publishing, or within 250 ms of
    // the last notification.
    if (m_seekDragging || !publish)
        return;
    if (m_lastPositionPublish.isValid() && m_lastPositionPublish.elapsed() < positionPublishMs)
        return;
    m_lastPositionPublish.start();
    setPositionNotifier(position);
}

void PlayerOverlayState::setDuration(double duration)
{
    m_duration = duration;
    setDurationNotifier(duration);
}

void PlayerOverlayState::resetForOpen()
{
    // Emits the notifiers but not changed(); the caller redraws through its own refresh.
    m_position = 0;
    m_duration = 0;
    m_seekDragging = false;
    setPositionNotifier(0);
    setDurationNotifier(0);
}

void PlayerOverlayState::setPositionNotifier(double value)
{
    m_positionNotifier = value;
    Q_EMIT positionNotifierChanged();
}

void PlayerOverlayState::setDurationNotifier(double value)
{
    m_durationNotifier = value;
    Q_EMIT durationNotifierChanged();
}

void PlayerOverlayState::setVolumeNotifier(double value)
{
    m_volumeNotifier = value;
    Q_EMIT volumeNotifierChanged();
}

} // namespace zelvani
