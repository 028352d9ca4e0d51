// The trailer overlay's operations, most of them the player overlay's with the trailer's times
// and texts, and the page's own keys and gestures.
#include "trailerplayerpagestate.h"

#include "playerkeys.h"

#include <algorithm>
#include <cmath>

namespace zelvani {

QString formatTrailerTime(double seconds)
{
    const qint64 s = std::clamp<qint64>(std::isfinite(seconds) ? qint64(std::floor(seconds)) : 0, 0, 359999);
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

double TrailerPlayerPageState::wholeMsDuration() const
{
    return std::floor(duration() * 1000) / 1000;
}

double TrailerPlayerPageState::seekDragValue() const
{
    const double d = wholeMsDuration();
    return d > 0 ? m_overlay.seekDragValue() / d : 0;
}

void TrailerPlayerPageState::showTrailerControls()
{
    if (!m_disposed)
        m_overlay.showControls();
}

void TrailerPlayerPageState::scheduleTrailerHide()
{
    m_overlay.scheduleControlsHide();
}

void TrailerPlayerPageState::showTrailerOsd(const QString &text, const QString &icon)
{
    m_overlay.showOsdMessage(text, icon);
}

void TrailerPlayerPageState::setTrailerVolume(double value, bool showOsd)
{
    m_overlay.setPlayerVolume(value, showOsd);
}

void TrailerPlayerPageState::stepTrailerVolume(double delta)
{
    m_overlay.stepVolume(delta);
}

void TrailerPlayerPageState::toggleTrailerMute()
{
    m_overlay.toggleMute();
}

void TrailerPlayerPageState::seekTrailerBy(int seconds)
{
    m_overlay.seekRelative(seconds);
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
    m_overlay.togglePlayPause();
}

void TrailerPlayerPageState::cycleTrailerSpeed()
{
    m_overlay.cycleSpeed();
}

void TrailerPlayerPageState::toggleTrailerAspect()
{
    m_overlay.cycleAspectMode();
}

// The seek slider runs over 0..1 of the duration in whole milliseconds.
void TrailerPlayerPageState::seekDragStart(double value)
{
    m_overlay.seekDragStart(value * wholeMsDuration());
}

void TrailerPlayerPageState::seekDragChange(double value)
{
    m_overlay.seekDragMove(value * wholeMsDuration());
}

void TrailerPlayerPageState::seekDragEnd(double value)
{
    m_overlay.seekDragEnd(value * wholeMsDuration());
}

void TrailerPlayerPageState::volumeSliderStart()
{
    m_overlay.volumeSliderStart();
}

void TrailerPlayerPageState::volumeSliderChange(double value)
{
    m_overlay.volumeSliderChange(value);
}

void TrailerPlayerPageState::volumeSliderEnd(double value)
{
    // Without the message the player's slider shows at its end.
    m_overlay.volumeDragEnd();
    m_overlay.setPlayerVolume(value);
    m_overlay.showControls();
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
    const bool hidden = !controlsShown();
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
    if (!controlsShown() || !m_playing || m_completed)
        showTrailerControls();
    else
        m_overlay.hideNow();
}

void TrailerPlayerPageState::handleTrailerDoubleTap(double x, double width)
{
    if (m_loading || !m_errorText.isEmpty())
        return;
    if (width > 0 && duration() > 0) {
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
    if (!volumeDragStartsAt(x, width))
        return;
    m_overlay.volumeDragStart(y);
    m_overlay.cancelHide();
}

void TrailerPlayerPageState::volumeDragUpdate(double y, double height)
{
    // Up by 65 % of the page raises the volume by 100 (no bounds on that span, unlike the player).
    if (height > 0)
        m_overlay.volumeDragUpdate(y, 0.65 * height);
}

void TrailerPlayerPageState::volumeDragEnd()
{
    if (m_overlay.volumeDragging())
        m_overlay.volumeDragEnd();
}

} // namespace zelvani
