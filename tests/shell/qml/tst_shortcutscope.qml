import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Zelvani.Controls

ShortcutScope {
    id: scope
    width: 400
    height: 300
    focus: true

    FocusableCard { id: topLeft; x: 10; y: 10; width: 100; height: 40 }
    FocusableCard { id: topRight; x: 200; y: 10; width: 100; height: 40 }
    FocusableCard { id: bottomLeft; x: 10; y: 120; width: 100; height: 40 }
    Button {
        id: button
        x: 200
        y: 120
        text: "Press"
        property int clicks: 0
        onClicked: button.clicks++
    }

    Flickable {
        id: list
        x: 10
        y: 180
        width: 150
        height: 100
        contentHeight: 1000
        FocusableCard { id: inList; width: 150; height: 40 }
    }

    TestCase {
        name: "ShortcutScope"
        when: windowShown
        visible: true

        function test_arrows_move_to_the_nearest_control() {
            topLeft.forceActiveFocus()
            keyClick(Qt.Key_Right)
            verify(topRight.activeFocus)
            keyClick(Qt.Key_Down)
            verify(button.activeFocus)
            keyClick(Qt.Key_Left)
            verify(bottomLeft.activeFocus)
            keyClick(Qt.Key_Up)
            verify(topLeft.activeFocus)
            keyClick(Qt.Key_Up)
            verify(topLeft.activeFocus, "nothing above: focus stays")
        }

        function test_ctrl_arrow_scrolls_by_a_line() {
            inList.forceActiveFocus()
            list.contentY = 0
            keyClick(Qt.Key_Down, Qt.ControlModifier)
            compare(list.contentY, 48)
            keyClick(Qt.Key_Up, Qt.ControlModifier)
            keyClick(Qt.Key_Up, Qt.ControlModifier)
            compare(list.contentY, 0, "clamped at the start")
            verify(inList.activeFocus, "focus stays")
        }

        function test_confirm_keys_press_toolkit_buttons_data() {
            return [
                { tag: "enter", key: Qt.Key_Return, modifiers: Qt.NoModifier },
                { tag: "numpad enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
                { tag: "select", key: Qt.Key_Select, modifiers: Qt.NoModifier },
                { tag: "space", key: Qt.Key_Space, modifiers: Qt.NoModifier },
            ]
        }
        function test_confirm_keys_press_toolkit_buttons(data) {
            button.clicks = 0
            button.forceActiveFocus()
            keyClick(data.key, data.modifiers)
            compare(button.clicks, 1)
        }
    }
}
