import QtQuick
import QtQuick.Window
import Zelvani.Controls
import Zelvani.Shell

// The home screen for the configured source: its state, its layout, the Back guard and the
// snack bar. Back twice on Live closes the window (after the pending writes are stored).
FocusScope {
    id: home
    required property RootAppState rootState
    readonly property alias state: shellState

    signal openSettings()

    HomeShellState {
        id: shellState
        rootState: home.rootState
        onSnackBarRequested: (text, durationMs) => snack.show(text, durationMs)
        onSnackBarHidden: snack.hide()
        onCloseRequested: {
            home.rootState.flushPendingWrites()
            Window.window.close()
        }
    }

    HomeShellLayout {
        id: layout
        anchors.fill: parent
        focus: true
        shell: shellState
        onToggleTheme: home.rootState.toggleThemeMode()
        onOpenSettings: home.openSettings()
    }

    // The platform's Back: the Back key (game pad B), Escape that nothing else took, the mouse's
    // back button.
    Keys.onPressed: (event) => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
            event.accepted = true
            shellState.backRequested()
        }
    }
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: shellState.backRequested()
    }

    Rectangle {
        id: snack
        objectName: "snackBar"
        property string text
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: layout.compact ? 80 : 24
        width: Math.min(snackText.implicitWidth + 40, parent.width - 32)
        height: 44
        radius: 10
        color: Theme.palette.isDark ? "#FAF9F7" : "#121116"
        Text {
            id: snackText
            anchors.centerIn: parent
            text: snack.text
            color: Theme.palette.isDark ? "#121116" : "#FAF9F7"
            font.family: Theme.bodyFamily
            font.pixelSize: 14
        }
        Timer {
            id: snackTimer
            onTriggered: snack.visible = false
        }
        function show(text, durationMs) {
            snack.text = text
            snack.visible = true
            snackTimer.interval = durationMs
            snackTimer.restart()
        }
        function hide() {
            snackTimer.stop()
            snack.visible = false
        }
    }
}
