/*
 * Maps a key press and the page's state to one player action, and holds the geometry rules for
 * double taps and volume drags. The order of the checks settles keys that match several actions,
 * so moving a test changes behaviour.
 */
#include "playerkeys.h"

#include <QtCore/qnamespace.h>
#include <QtGlobal>

namespace zelvani {

namespace {

bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

} // namespace

PlayerKeyAction playerKeyAction(int key, int modifiers, bool autoRepeat, const PlayerKeyContext &c)
{
    using A = PlayerKeyAction;
    // Holding a key repeats nothing.
    if (autoRepeat)
        return A::None;
    // Keypad plus and minus are kept out of the volume changes below.
    const bool keypad = modifiers & Qt::KeypadModifier;
    // The arrows act directly only while the controls are hidden in the full layout.
    const bool fullHidden = c.fullLayout && !c.controlsShown;

    if (key == Qt::Key_Space || key == Qt::Key_MediaTogglePlayPause)
        return A::PlayPause;
    const bool activation = key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
    // With the controls hidden, Select or Enter, and on live channels also Left or Right, bring
    // the controls up with focus instead of acting.
    if (fullHidden && (activation || (c.live && (key == Qt::Key_Left || key == Qt::Key_Right))))
        return A::ShowControlsWithFocus;
    if (key == Qt::Key_M || key == Qt::Key_VolumeMute)
        return A::ToggleMute;
    if (key == Qt::Key_VolumeUp || key == Qt::Key_Equal || (key == Qt::Key_Plus && !keypad)
        || (!c.live && fullHidden && key == Qt::Key_Up))
        return A::VolumeUp;
    if (key == Qt::Key_VolumeDown || (key == Qt::Key_Minus && !keypad) || (!c.live && fullHidden && key == Qt::Key_Down))
        return A::VolumeDown;
    if (key == Qt::Key_F && !c.standalone)
        return A::Back;
    if (c.fullLayout && (key == Qt::Key_Escape || key == Qt::Key_Hangup || key == Qt::Key_Back))
        return A::Back;
    // On live channels Up and Down change channel; without a neighbour in that direction they fall
    // through to ShowControls in the full layout.
    if (c.hasNext && (key == Qt::Key_ChannelUp || key == Qt::Key_PageUp || (c.live && fullHidden && key == Qt::Key_Up)))
        return A::Next;
    if (c.hasPrevious
        && (key == Qt::Key_ChannelDown || key == Qt::Key_PageDown || (c.live && fullHidden && key == Qt::Key_Down)))
        return A::Previous;
    if (!c.live && (key == Qt::Key_AudioRewind || (fullHidden && key == Qt::Key_Left)))
        return A::SeekBack;
    if (!c.live && (key == Qt::Key_AudioForward || (fullHidden && key == Qt::Key_Right)))
        return A::SeekForward;
    if (c.fullLayout && isArrow(key))
        return A::ShowControls;
    return A::None;
}

// ShowControls counts as unhandled, so such an arrow is reported as not consumed.
bool playerKeyHandled(PlayerKeyAction action)
{
    return action != PlayerKeyAction::None && action != PlayerKeyAction::ShowControls;
}

// Splits the width at a third and two thirds: with width 900, x below 297 is Back and above 603 is
// Forward.
DoubleTapZone doubleTapZone(double x, double width)
{
    if (x < 0.33 * width)
        return DoubleTapZone::Back;
    if (x > 0.67 * width)
        return DoubleTapZone::Forward;
    return DoubleTapZone::Centre;
}

// Scales with the height but is clamped to 120–420: height 400 gives 260, and 1080 gives 420.
double volumeDragSpan(double height)
{
    return qBound(120.0, 0.65 * height, 420.0);
}

// Only the right half starts a volume drag; the exact middle counts.
bool volumeDragStartsAt(double x, double width)
{
    return x >= 0.5 * width;
}

} // namespace zelvani
