import QtQuick
import QtQuick.Window
import Zelvani.Controls
import Zelvani.Shell

// The home screen for the configured source: its state, its layout and the Back guard. Back
// twice on Live closes the window (after the pending writes are stored).
FocusScope {
    id: home
    required property RootAppState rootState
    readonly property alias state: shellState
    // Bottom tabs are up: the window's snack bar sits above them.
    readonly property bool compact: layout.compact

    HomeShellState {
        id: shellState
        rootState: home.rootState
        onSnackBarRequested: (text, durationMs) => SnackBar.show(text, durationMs)
        onSnackBarHidden: SnackBar.hide()
        onCloseRequested: {
            home.rootState.flushPendingWrites()
            Window.window.close()
        }
        onSettingsDialogOpened: (dialogState) => {
            settingsDialog.dialogState = dialogState
            settingsDialog.open()
        }
        onUpdateDialogOpened: (dialogState) => {
            updateDialog.dialogState = dialogState
            updateDialog.open()
        }
    }
    SettingsDialog { id: settingsDialog }
    UpdateDialog { id: updateDialog }

    HomeShellLayout {
        id: layout
        anchors.fill: parent
        focus: true
        shell: shellState
        onToggleTheme: home.rootState.toggleThemeMode()
        onOpenSettings: shellState.openSettingsDialog()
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
}
