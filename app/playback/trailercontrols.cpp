// The trailer overlay's operations: bars and their auto-hide, the on-screen message, volume,
// seeking, speed, aspect, and the page's keys and gestures.
#include "trailerplayerpagestate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zelvani {

namespace {

constexpr double trailerRates[] = {0.75, 1.0, 1.25, 1.5, 2.0};

} // namespace

QString formatTrailerTime(double seconds)
{
    const qint64 s = std::clamp<qint64>(std::isfinite(seconds) ? qint64(std::floor(seconds)) : 0, 0, 359999);
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

qint64 TrailerPlayerPageState::durationMs() const
{
    return qint64(std::floor(m_duration * 1000));
}

void TrailerPlayerPageState::showTrailerControls()
{
    if (m_disposed)
        return;
    if (!m_controlsShown) {
        m_controlsShown = true;
        changed();
    }
    scheduleTrailerHide();
}

void TrailerPlayerPageState::scheduleTrailerHide()
{
    m_hideTimer.stop();
    if (!m_disposed && m_playing && !m_completed && m_errorText.isEmpty() && !m_loading && !m_seekDragging
        && !m_volumeDragging)
        m_hideTimer.start();
}

void TrailerPlayerPageState::showTrailerOsd(const QString &text, const QString &icon)
{
    m_osdTimer.stop();
    if (m_disposed)
        return;
    m_osdText = text;
    m_osdIcon = icon;
    changed();
    m_osdTimer.start();
}

void TrailerPlayerPageState::setTrailerVolume(double value, bool showOsd)
{
    if (m_disposed)
        return;
    const double v = qBound(0.0, value, 100.0);
    m_volume = v;
    if (v > 0)
        m_lastVolume = v;
    setVolumeNotifier(v);
    engine()->setVolume(v);
    if (showOsd) {
        if (v > 0.5)
            showTrailerOsd(QStringLiteral("Volume %1%").arg(qRound(v)),
                           v >= 50 ? QStringLiteral("volume_up") : QStringLiteral("volume_down"));
        else
            showTrailerOsd(QStringLiteral("Muted"), QStringLiteral("volume_off"));
    }
    changed();
}

void TrailerPlayerPageState::stepTrailerVolume(double delta)
{
    setTrailerVolume(m_volume + delta, true);
    showTrailerControls();
}

void TrailerPlayerPageState::toggleTrailerMute()
{
    if (m_volume > 0.5) {
        m_lastVolume = m_volume;
        setTrailerVolume(0, true);
    } else {
        setTrailerVolume(m_lastVolume > 5 ? m_lastVolume : 100, true);
    }
    showTrailerControls();
}

void TrailerPlayerPageState::seekTrailerBy(int seconds)
{
    if (m_disposed || m_duration <= 0)
        return;
    const qint64 positionMs = qint64(std::floor(m_position * 1000));
    const qint64 target = std::clamp<qint64>(positionMs + qint64(seconds) * 1000, 0, durationMs());
    m_position = double(target) / 1000.0;
    setPositionNotifier(m_position);
    engine()->seek(m_position);
    if (seconds >= 1)
        showTrailerOsd(QLatin1Char('+') + QString::number(seconds) + QLatin1Char('s'), QStringLiteral("forward"));
    else
        showTrailerOsd(QString::number(seconds) + QLatin1Char('s'), QStringLiteral("replay"));
    showTrailerControls();
}

void TrailerPlayerPageState::toggleTrailerPlayback()
{
    if (m_disposed)
        return;
    if (m_completed) {
        engine()->seek(0);
        engine()->play();
        showTrailerOsd(QStringLiteral("Replaying"), QStringLiteral("replay"));
        return;
    }
    engine()->playPause();
    showTrailerControls();
}

void TrailerPlayerPageState::cycleTrailerSpeed()
{
    if (m_disposed)
        return;
    const auto found = std::find(std::begin(trailerRates), std::end(trailerRates), m_speed);
    const int index = found == std::end(trailerRates) ? -1 : int(found - std::begin(trailerRates));
    m_speed = trailerRates[(index + 1) % int(std::size(trailerRates))];
    engine()->setRate(m_speed);
    showTrailerOsd(QStringLiteral("Speed ") + speedLabel(), QStringLiteral("speed"));
    changed();
    showTrailerControls();
}

void TrailerPlayerPageState::toggleTrailerAspect()
{
    if (m_disposed)
        return;
    m_aspectIndex = (m_aspectIndex + 1) % 2;
    // Fit keeps the whole picture inside the page, Fill crops it to cover the page.
    engine()->setProperty(QStringLiteral("panscan"), m_aspectIndex == 1 ? QStringLiteral("1.0") : QStringLiteral("0.0"));
    changed();
    showTrailerOsd(aspectLabel(), QStringLiteral("fit"));
    showTrailerControls();
}

void TrailerPlayerPageState::seekDragStart(double value)
{
    m_hideTimer.stop();
    m_seekDragging = true;
    m_seekDragValue = value;
    changed();
    Q_EMIT positionNotifierChanged();
}

void TrailerPlayerPageState::seekDragChange(double value)
{
    m_seekDragValue = value;
    m_position = double(std::llround(value * double(durationMs()))) / 1000.0;
    setPositionNotifier(m_position);
}

void TrailerPlayerPageState::seekDragEnd(double value)
{
    if (m_disposed)
        return;
    m_position = double(std::llround(value * double(durationMs()))) / 1000.0;
    setPositionNotifier(m_position);
    engine()->seek(m_position);
    m_seekDragging = false;
    changed();
    showTrailerControls();
}

void TrailerPlayerPageState::volumeSliderStart()
{
    m_volumeDragging = true;
    m_hideTimer.stop();
}

void TrailerPlayerPageState::volumeSliderChange(double value)
{
    setTrailerVolume(value);
}

void TrailerPlayerPageState::volumeSliderEnd(double value)
{
    m_volumeDragging = false;
    setTrailerVolume(value);
    showTrailerControls();
}

// ---- keys and gestures ----------------------------------------------------------------------

bool TrailerPlayerPageState::handleTrailerKey(int key, int modifiers, bool autoRepeat)
{
    Q_UNUSED(modifiers)
    if (autoRepeat || m_disposed)
        return false;
    if (key == Qt::Key_Escape || key == Qt::Key_Hangup || key == Qt::Key_Back) {
        Q_EMIT backRequested();
        return true;
    }
    // The spinner or the error card: the focused button gets the keys.
    if (m_loading || !m_errorText.isEmpty())
        return false;
    const bool hidden = !m_controlsShown;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        toggleTrailerPlayback();
        return true;
    case Qt::Key_AudioRewind:
        seekTrailerBy(-10);
        return true;
    case Qt::Key_AudioForward:
        seekTrailerBy(10);
        return true;
    case Qt::Key_M:
    case Qt::Key_VolumeMute:
        toggleTrailerMute();
        return true;
    // "+" and "-" with or without the keypad modifier: the numpad keys count too.
    case Qt::Key_VolumeUp:
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        stepTrailerVolume(10);
        return true;
    case Qt::Key_VolumeDown:
    case Qt::Key_Minus:
        stepTrailerVolume(-10);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (!hidden)
            return false; // the focused control acts on it
        toggleTrailerPlayback();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!hidden) {
            showTrailerControls();
            return false; // focus moves between the controls
        }
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            seekTrailerBy(key == Qt::Key_Left ? -10 : 10);
        else
            stepTrailerVolume(key == Qt::Key_Up ? 10 : -10);
        return true;
    default:
        return false;
    }
}

void TrailerPlayerPageState::handleTrailerTap()
{
    if (!m_controlsShown || !m_playing || m_completed) {
        showTrailerControls();
        return;
    }
    m_hideTimer.stop();
    m_controlsShown = false;
    changed();
}

void TrailerPlayerPageState::handleTrailerDoubleTap(double x, double width)
{
    if (m_loading || !m_errorText.isEmpty())
        return;
    if (width > 0 && m_duration > 0) {
        if (x < 0.34 * width) {
            seekTrailerBy(-10);
            return;
        }
        if (x > 0.66 * width) {
            seekTrailerBy(10);
            return;
        }
    }
    toggleTrailerPlayback();
}

void TrailerPlayerPageState::volumeDragStart(double x, double y, double width)
{
    if (x < width / 2)
        return;
    m_volumeDragging = true;
    m_dragStartVolume = m_volume;
    m_dragStartY = y;
    m_hideTimer.stop();
}

void TrailerPlayerPageState::volumeDragUpdate(double y, double height)
{
    if (!m_volumeDragging || height <= 0)
        return;
    setTrailerVolume(m_dragStartVolume + (m_dragStartY - y) / (0.65 * height) * 100.0, true);
}

void TrailerPlayerPageState::volumeDragEnd()
{
    if (!m_volumeDragging)
        return;
    m_volumeDragging = false;
    scheduleTrailerHide();
}

} // namespace zelvani
