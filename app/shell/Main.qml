import QtQuick
import QtQuick.Window
import Zelvani.Controls
import Zelvani.Shell

// The root of the UI (the window belongs to the runner): the theme, the application-wide keys,
// and the home shell, or the first-run screen while no source is configured.
Rectangle {
    id: root
    required property RootAppState rootState
    color: Theme.palette.background

    Binding {
        target: Theme
        property: "dark"
        value: root.rootState.dark
    }

    // Keys that no control took: arrows move focus in their direction, Tab cycles, and Enter
    // or Select press a focused toolkit button as Space does.
    Keys.onPressed: (event) => {
        const directions = {}
        directions[Qt.Key_Left] = FocusNavigator.Left
        directions[Qt.Key_Right] = FocusNavigator.Right
        directions[Qt.Key_Up] = FocusNavigator.Up
        directions[Qt.Key_Down] = FocusNavigator.Down
        if (event.key in directions && (event.modifiers & ~Qt.KeypadModifier) === 0) {
            event.accepted = FocusNavigator.move(root, directions[event.key])
            return
        }
        const focused = Window.activeFocusItem
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            const backwards = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
            const next = (focused ? focused : root).nextItemInFocusChain(!backwards)
            if (next) {
                next.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            return
        }
        const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select
        if (activate && !event.isAutoRepeat && focused && typeof focused.click === "function") {
            focused.click()
            event.accepted = true
        }
    }

    Loader {
        id: screen
        anchors.fill: parent
        focus: true
        sourceComponent: root.rootState.hasSource ? homeScreen : firstRunScreen
    }
    Component {
        id: homeScreen
        HomeShell {
            rootState: root.rootState
        }
    }
    Component {
        id: firstRunScreen
        FirstRunScreen {
            rootState: root.rootState
        }
    }
    focus: true
}
