pragma Singleton
import QtQuick

// The one snack bar of the window: any screen or page shows a short message through here;
// SnackBarHost draws it above everything.
QtObject {
    id: snack
    property string text: ""
    property bool shown: false

    function show(message, durationMs) {
        snack.text = message
        snack.shown = true
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        hideTimer.restart()
    }
    function hide() {
        hideTimer.stop()
        snack.shown = false
    }

    property Timer hideTimer: Timer {
        id: hideTimer
        onTriggered: snack.shown = false
    }
}
