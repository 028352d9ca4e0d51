#pragma once

// The player's key table and the geometry of its gestures, as plain functions: what a key-down
// means for the view in its current situation, where a double tap lands, how far the vertical
// volume gesture reaches. The view state turns the answers into its operations.

namespace zelvani {

enum class PlayerKeyAction {
    None,                  // passed on
    ShowControls,          // shows the controls, and is still passed on (focus traversal moves)
    PlayPause,
    ShowControlsWithFocus, // focus lands on Play/Pause
    ToggleMute,
    VolumeUp,
    VolumeDown,
    Back,                  // the layout's back action
    Next,
    Previous,
    SeekBack,
    SeekForward,
};

struct PlayerKeyContext {
    bool live = false;
    bool controlsShown = true;
    // The standalone view or the full-window route.
    bool fullLayout = false;
    bool standalone = false;
    bool hasNext = false;
    bool hasPrevious = false;
};

// Key-down only: a repeat or a release is always None.
PlayerKeyAction playerKeyAction(int key, int modifiers, bool autoRepeat, const PlayerKeyContext &context);
// Whether the action stops the event (every action but None and ShowControls).
bool playerKeyHandled(PlayerKeyAction action);

enum class DoubleTapZone { Back, Centre, Forward };
// The left third seeks back, the right third forward, the middle toggles.
DoubleTapZone doubleTapZone(double x, double width);

// The drag height that changes the volume by 100: 0.65 of the view, within 120..420.
double volumeDragSpan(double height);
// The gesture starts only on the right half of the view.
bool volumeDragStartsAt(double x, double width);

} // namespace zelvani
