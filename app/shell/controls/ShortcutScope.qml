import QtQuick
import QtQuick.Window
import Zelvani.Controls

// The application-wide keys, for every key that no control inside took: arrows move focus to
// the nearest control that way, Tab and Shift+Tab cycle, and Enter, numpad Enter or Select
// press a focused toolkit button as Space does (the app's own cards handle these themselves);
// Ctrl+arrow scrolls the scrollable around the focused control by one line.
FocusScope {
    id: scope
    readonly property real lineStep: 48

    Component.onCompleted: FocusNavigator.watch(scope)

    function scrollByLine(focused, key) {
        const vertical = key === Qt.Key_Up || key === Qt.Key_Down
        const step = (key === Qt.Key_Up || key === Qt.Key_Left) ? -scope.lineStep : scope.lineStep
        for (let p = focused; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.flickableDirection === undefined)
                continue
            if (vertical && p.contentHeight > p.height) {
                p.contentY = Math.max(p.originY, Math.min(p.contentY + step, p.originY + p.contentHeight - p.height))
                return true
            }
            if (!vertical && p.contentWidth > p.width) {
                p.contentX = Math.max(p.originX, Math.min(p.contentX + step, p.originX + p.contentWidth - p.width))
                return true
            }
        }
        return false
    }

    Keys.onPressed: (event) => {
        const directions = {}
        directions[Qt.Key_Left] = FocusNavigator.Left
        directions[Qt.Key_Right] = FocusNavigator.Right
        directions[Qt.Key_Up] = FocusNavigator.Up
        directions[Qt.Key_Down] = FocusNavigator.Down
        const focused = scope.Window.activeFocusItem
        if (event.key in directions && (event.modifiers & ~Qt.KeypadModifier) === 0) {
            event.accepted = FocusNavigator.move(scope, directions[event.key])
            return
        }
        if (event.key in directions && event.modifiers === Qt.ControlModifier) {
            event.accepted = scope.scrollByLine(focused, event.key)
            return
        }
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            // Plain Tab and Shift+Tab never come here: the window takes them first (TabFilter in
            // focusnavigator.cpp). With Ctrl or Alt it lets them through, as Qt's own traversal does.
            const backwards = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
            // Kept inside the page or player layer that holds the focus.
            event.accepted = FocusNavigator.tabMove(scope, !backwards)
            return
        }
        const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select
        if (activate && !event.isAutoRepeat)
            event.accepted = FocusNavigator.pressButton(focused)
    }
}
