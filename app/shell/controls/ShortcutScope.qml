import QtQuick
import QtQuick.Window
import Zelvani.Controls

// The application-wide keys, for every key that no control inside took: arrows move focus to
// the nearest control that way, Tab and Shift+Tab cycle, and Enter, numpad Enter or Select
// press a focused toolkit button as Space does (the app's own cards handle these themselves).
FocusScope {
    id: scope

    Keys.onPressed: (event) => {
        const directions = {}
        directions[Qt.Key_Left] = FocusNavigator.Left
        directions[Qt.Key_Right] = FocusNavigator.Right
        directions[Qt.Key_Up] = FocusNavigator.Up
        directions[Qt.Key_Down] = FocusNavigator.Down
        if (event.key in directions && (event.modifiers & ~Qt.KeypadModifier) === 0) {
            event.accepted = FocusNavigator.move(scope, directions[event.key])
            return
        }
        const focused = scope.Window.activeFocusItem
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            const backwards = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
            const next = (focused ? focused : scope).nextItemInFocusChain(!backwards)
            if (next) {
                next.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            return
        }
        const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select
        if (activate && !event.isAutoRepeat)
            event.accepted = FocusNavigator.pressButton(focused)
    }
}
