import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Zelvani.Controls

// The base of every sheet and dialog. It takes the focus when it opens and gives it back to the
// control that had it when it closes; Tab and the arrows stay inside; Escape, Back and the game
// pad's B close it; toolkit buttons inside act on Return, Enter and Select as on Space (the app's
// own cards do that themselves). While it is open, nothing under it gets pointer input
// (ModalPopups). Content goes in as children; do not replace contentItem, which carries the key
// handling.
Popup {
    id: popup

    // Along the bottom edge (pickers in small windows, player sheets), else a centred dialog.
    property bool bottomSheet: false
    property real maxSheetWidth: 720
    property real maxDialogWidth: 520
    // Focused on open; else the first control of the tab chain inside.
    property Item initialFocusItem: null
    property bool closeOnBack: true
    // A dialog laid out as one column: Down and Up go through its controls in order (rows, then
    // the buttons of its last line), Left and Right move by the layout.
    property bool upDownInOrder: false
    // The control that had the focus before the popup opened, and the items around it.
    readonly property FocusReturn focusReturn: FocusReturn {}

    readonly property real areaWidth: parent ? parent.width : 400
    readonly property real areaHeight: parent ? parent.height : 400

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: popup.closeOnBack ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    padding: 24

    width: popup.bottomSheet ? Math.min(popup.areaWidth, popup.maxSheetWidth)
                             : Math.min(popup.areaWidth - 32, popup.maxDialogWidth)
    height: Math.min(popup.implicitHeight, popup.areaHeight * (popup.bottomSheet ? 0.9 : 0.86))
    x: Math.round((popup.areaWidth - popup.width) / 2)
    y: popup.bottomSheet ? popup.areaHeight - popup.height : Math.round((popup.areaHeight - popup.height) / 2)

    background: Rectangle {
        color: Theme.palette.surface
        radius: 18
        border.width: popup.bottomSheet ? 0 : 1
        border.color: Theme.palette.border
        // A sheet has rounded top corners only.
        Rectangle {
            visible: popup.bottomSheet
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    onAboutToShow: {
        popup.focusReturn.remember(popup.parent ? popup.parent.Window.activeFocusItem : null)
        if (popup.modal)
            ModalPopups.opened(scope.parent)
    }
    onOpened: {
        if (popup.initialFocusItem && popup.initialFocusItem.visible && popup.initialFocusItem.enabled) {
            popup.initialFocusItem.forceActiveFocus(Qt.PopupFocusReason)
            return
        }
        const first = FocusNavigator.firstInChain(scope)
        if (first)
            first.forceActiveFocus(Qt.PopupFocusReason)
        else
            scope.forceActiveFocus(Qt.PopupFocusReason)
    }
    onClosed: {
        ModalPopups.closed(scope.parent)
        // A control that has faded out meanwhile (a player's overlay button) or gone hands the
        // focus to the nearest shown item around it, so the keys still reach the screen under
        // the popup.
        popup.focusReturn.restore(popup.parent)
    }

    contentItem: FocusScope {
        id: scope
        implicitWidth: scope.childrenRect.width
        implicitHeight: scope.childrenRect.height
        focus: true

        Keys.onPressed: (event) => {
            const directions = {}
            directions[Qt.Key_Left] = FocusNavigator.Left
            directions[Qt.Key_Right] = FocusNavigator.Right
            directions[Qt.Key_Up] = FocusNavigator.Up
            directions[Qt.Key_Down] = FocusNavigator.Down
            if (event.key in directions && (event.modifiers & ~Qt.KeypadModifier) === 0) {
                // Nothing that way: the focus stays, the key never leaves the popup.
                if (popup.upDownInOrder && (event.key === Qt.Key_Down || event.key === Qt.Key_Up))
                    FocusNavigator.step(scope, event.key === Qt.Key_Down)
                else
                    FocusNavigator.move(scope, directions[event.key])
                event.accepted = true
                return
            }
            if (event.key === Qt.Key_Back) {
                event.accepted = true
                if (popup.closeOnBack && !event.isAutoRepeat)
                    popup.close()
                return
            }
            // Only with Ctrl or Alt: the window takes plain Tab first (see ShortcutScope).
            if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                const backwards = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
                FocusNavigator.tabMove(scope, !backwards)
                event.accepted = true
                return
            }
            const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select
            if (activate && !event.isAutoRepeat)
                event.accepted = FocusNavigator.pressButton(scope.Window.activeFocusItem)
        }
    }
}
