import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Zelvani.Controls

Item {
    id: root
    width: 500
    height: 500
    property var unhandled: []
    Keys.onPressed: (event) => root.unhandled.push(event.key)

    FocusableCard {
        id: card
        width: 100
        height: 40
        property int taps: 0
        property int secondary: 0
        hasSecondaryAction: true
        onActivated: card.taps++
        onSecondaryActivated: card.secondary++
        Rectangle { anchors.fill: parent; color: "gray" }
    }
    FocusableCard {
        id: inert
        y: 50
        width: 100
        height: 40
        hasAction: false
    }
    FocusableCard {
        id: plain
        y: 100
        width: 100
        height: 40
        property int taps: 0
        onActivated: plain.taps++
    }
    FocusableCard {
        id: ownLook
        x: 150
        width: 100
        height: 40
        drawsOwnState: true
        showFocusDecoration: false
    }

    KeyNavigationScope {
        id: scope
        x: 300
        y: 0
        width: 180
        TextField { id: field; width: 180; text: "abc" }
    }
    FocusableCard {
        id: belowField
        x: 300
        y: 60
        width: 180
        height: 40
    }
    KeyNavigationScope {
        id: lonelyScope
        x: 300
        y: 440
        width: 180
        TextField { id: lonelyField; width: 180 }
    }

    Flickable {
        id: flick
        x: 0
        y: 160
        width: 200
        height: 200
        contentHeight: column.height
        clip: true
        Column {
            id: column
            Repeater {
                id: rows
                model: 40
                FocusableCard {
                    required property int index
                    width: 200
                    height: 40
                }
            }
        }
    }

    TestCase {
        name: "FocusableCard"
        when: windowShown
        visible: true

        function init() {
            card.taps = 0
            card.secondary = 0
            plain.taps = 0
            root.unhandled = []
        }

        function test_activation_keys_data() {
            return [
                { tag: "enter", key: Qt.Key_Return, modifiers: Qt.NoModifier },
                { tag: "numpad enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
                { tag: "space", key: Qt.Key_Space, modifiers: Qt.NoModifier },
                { tag: "select (game pad A)", key: Qt.Key_Select, modifiers: Qt.NoModifier },
            ]
        }
        function test_activation_keys(data) {
            card.forceActiveFocus()
            keyPress(data.key, data.modifiers)
            compare(card.taps, 1)
            keyRelease(data.key, data.modifiers)
            compare(card.taps, 1, "only the key-down acts")
        }

        function test_click_activates_and_focuses() {
            plain.focus = false
            mouseClick(plain)
            compare(plain.taps, 1)
            verify(plain.activeFocus)
        }

        function test_card_without_action_takes_no_focus() {
            card.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(!inert.activeFocus)
            verify(inert.activeFocusOnTab === false)
            mouseClick(inert)
            verify(!inert.activeFocus)
        }

        function test_secondary_action() {
            card.forceActiveFocus()
            keyClick(Qt.Key_Menu)
            compare(card.secondary, 1)
            compare(card.taps, 0)
            mousePress(card)
            wait(700)
            mouseRelease(card)
            compare(card.secondary, 2, "long press")
            compare(card.taps, 0, "a long press is no tap")
        }

        function test_menu_key_without_secondary_travels_on() {
            plain.forceActiveFocus()
            keyClick(Qt.Key_Menu)
            compare(root.unhandled, [Qt.Key_Menu])
        }

        function test_focus_ring_and_hover_wash() {
            const ring = findChild(card, "focusRing")
            const wash = findChild(card, "hoverWash")
            plain.forceActiveFocus()
            mouseMove(card, 50, 20)
            tryVerify(() => wash.visible)
            verify(!ring.visible)
            card.forceActiveFocus()
            verify(ring.visible)
            verify(!wash.visible, "focus wins over hover")
            mouseMove(ownLook, 50, 20)
            verify(!findChild(ownLook, "hoverWash").visible, "content that draws its own look gets no wash")
            ownLook.forceActiveFocus()
            verify(!findChild(ownLook, "focusRing").visible)
        }

        function test_scrolls_into_view_at_035() {
            flick.contentY = 0
            const row = rows.itemAt(20)
            row.forceActiveFocus()
            // leading edge 0.35 x (viewport - card) after the viewport's leading edge
            const expected = 20 * 40 - 0.35 * (200 - 40)
            tryCompare(flick, "contentY", expected, 1000)
            const last = rows.itemAt(39)
            last.forceActiveFocus()
            tryCompare(flick, "contentY", 40 * 40 - 200, 1000, "clamped at the end")
        }

        function test_scope_arrows_move_focus_and_escape_clears() {
            field.forceActiveFocus()
            keyClick(Qt.Key_Down)
            verify(belowField.activeFocus, "arrow down leaves the field")
            field.forceActiveFocus()
            field.cursorPosition = 1
            keyClick(Qt.Key_Left)
            verify(field.activeFocus)
            compare(field.cursorPosition, 0, "left still moves the caret")
            keyClick(Qt.Key_Escape)
            verify(!field.activeFocus)
            compare(root.unhandled.indexOf(Qt.Key_Escape), -1, "Escape goes no further")
        }

        function test_scope_arrow_with_nothing_below_travels_on() {
            flick.visible = false // its rows run below the field
            lonelyField.forceActiveFocus()
            keyClick(Qt.Key_Down)
            flick.visible = true
            verify(lonelyField.activeFocus)
            verify(root.unhandled.indexOf(Qt.Key_Down) >= 0, "the key reaches the outer handler")
        }
    }
}
