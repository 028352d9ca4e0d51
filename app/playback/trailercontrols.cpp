// The trailer page's own controls, keys and gestures; the rest of its overlay is the player's.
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

void TrailerPlayerPageState::toggleTrailerPlayback()
{
    if (m_disposed)
        return;
    if (m_completed) {
        engine()->seek(0);
        engine()->play();
        m_overlay.showOsdMessage(QStringLiteral("Replaying"), QStringLiteral("replay"));
        return;
    }
    m_overlay.togglePlayPause();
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
    const bool hidden = !m_overlay.controlsShown();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        toggleTrailerPlayback();
        return true;
    case Qt::Key_AudioRewind:
        m_overlay.seekRelative(-10);
        return true;
    case Qt::Key_AudioForward:
        m_overlay.seekRelative(10);
        return true;
    case Qt::Key_M:
    case Qt::Key_VolumeMute:
        m_overlay.toggleMute();
        return true;
    // "+" and "-" with or without the keypad modifier: the numpad keys count too.
    case Qt::Key_VolumeUp:
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        m_overlay.stepVolume(10);
        return true;
    case Qt::Key_VolumeDown:
    case Qt::Key_Minus:
        m_overlay.stepVolume(-10);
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
            m_overlay.showControls();
            return false; // focus moves between the controls
        }
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            m_overlay.seekRelative(key == Qt::Key_Left ? -10 : 10);
        else
            m_overlay.stepVolume(key == Qt::Key_Up ? 10 : -10);
        return true;
    default:
        return false;
    }
}

void TrailerPlayerPageState::handleTrailerTap()
{
    if (!m_overlay.controlsShown() || !m_playing || m_completed)
        m_overlay.showControls();
    else
        m_overlay.hideNow();
}

void TrailerPlayerPageState::handleTrailerDoubleTap(double x, double width)
{
    if (m_loading || !m_errorText.isEmpty())
        return;
    if (width > 0 && m_overlay.duration() > 0) {
        if (x < 0.34 * width) {
            m_overlay.seekRelative(-10);
            return;
        }
        if (x > 0.66 * width) {
            m_overlay.seekRelative(10);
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
