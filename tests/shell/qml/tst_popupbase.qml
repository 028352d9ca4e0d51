import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Zelvani.Controls

// The popup base: focus in on open and back on close, keys kept inside, Escape and Back close.
ShortcutScope {
    id: scope
    width: 600
    height: 500
    focus: true

    FocusableCard { id: opener; x: 10; y: 10; width: 100; height: 40 }
    FocusableCard { id: other; x: 200; y: 10; width: 100; height: 40 }
    // A screen whose control fades out while a popup is open (a player's overlay).
    FocusScope {
        id: screen
        x: 10; y: 300; width: 300; height: 100
        property int escapes: 0
        Keys.onPressed: (event) => { if (event.key === Qt.Key_Escape) { screen.escapes++; event.accepted = true } }
        FocusableCard { id: fading; width: 100; height: 40 }
    }
    // A screen whose control is made anew while a popup is open (a player's action after a
    // version switch).
    FocusScope {
        id: rebuilt
        x: 10; y: 420; width: 300; height: 60
        property int escapes: 0
        Keys.onPressed: (event) => { if (event.key === Qt.Key_Escape) { rebuilt.escapes++; event.accepted = true } }
        Row {
            Repeater {
                id: rebuiltActions
                model: 1
                delegate: FocusableCard { width: 100; height: 40 }
            }
        }
    }

    AppPopup {
        id: dialog
        Column {
            spacing: 8
            FocusableCard { id: first; width: 120; height: 40; property int hits: 0; onActivated: first.hits++ }
            FocusableCard { id: second; width: 120; height: 40 }
            Button {
                id: button
                text: "Press"
                property int clicks: 0
                onClicked: button.clicks++
            }
        }
    }
    AppPopup {
        id: sheet
        bottomSheet: true
        initialFocusItem: sheetSecond
        Row {
            FocusableCard { width: 80; height: 40 }
            FocusableCard { id: sheetSecond; width: 80; height: 40 }
        }
    }

    TestCase {
        name: "AppPopup"
        when: windowShown
        visible: true

        function openDialog(popup) {
            opener.forceActiveFocus()
            popup.open()
            tryVerify(() => popup.opened)
        }
        function cleanup() {
            dialog.close()
            sheet.close()
            tryVerify(() => !dialog.visible && !sheet.visible)
        }

        function test_focus_moves_in_on_open_and_back_on_close() {
            openDialog(dialog)
            verify(first.activeFocus, "the first control takes the focus")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            verify(opener.activeFocus, "the opener has it again")
        }

        function test_focus_goes_to_a_shown_ancestor_when_the_opener_faded() {
            fading.visible = true
            fading.forceActiveFocus()
            dialog.open()
            tryVerify(() => dialog.opened)
            fading.visible = false
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            verify(screen.activeFocus, "the screen under the popup has the focus")
            keyClick(Qt.Key_Escape)
            compare(screen.escapes, 1, "the next Escape reaches the screen")
            fading.visible = true
        }

        function test_focus_goes_to_the_control_made_anew_when_the_opener_went() {
            rebuiltActions.itemAt(0).forceActiveFocus()
            dialog.open()
            tryVerify(() => dialog.opened)
            rebuiltActions.model = 0
            rebuiltActions.model = 1
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            verify(rebuiltActions.itemAt(0).activeFocus, "the control made anew has the focus")
            keyClick(Qt.Key_Escape)
            compare(rebuilt.escapes, 1, "the next Escape reaches the screen")
        }

        function test_initial_focus_item_wins() {
            openDialog(sheet)
            verify(sheetSecond.activeFocus)
            compare(sheet.y + sheet.height, scope.height, "a sheet sits on the bottom edge")
        }

        function test_back_closes_like_escape() {
            openDialog(dialog)
            keyClick(Qt.Key_Back)
            tryVerify(() => !dialog.visible)
            verify(opener.activeFocus)
        }

        function test_tab_and_arrows_stay_inside() {
            openDialog(dialog)
            keyClick(Qt.Key_Tab)
            verify(second.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(button.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(first.activeFocus, "Tab wraps inside the popup")
            keyClick(Qt.Key_Backtab)
            verify(button.activeFocus, "Shift+Tab wraps back")
            first.forceActiveFocus()
            keyClick(Qt.Key_Up)
            verify(first.activeFocus, "nothing above inside: the focus stays, never reaching the page")
            keyClick(Qt.Key_Right)
            verify(first.activeFocus)
            keyClick(Qt.Key_Down)
            verify(second.activeFocus)
        }

        function test_controls_act_on_confirm_keys() {
            openDialog(dialog)
            first.hits = 0
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(first.hits, 2, "Return and Space act")
            button.forceActiveFocus()
            button.clicks = 0
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            keyClick(Qt.Key_Select)
            compare(button.clicks, 3, "toolkit buttons take Return, Enter and Select as Space")
            verify(dialog.visible)
        }
    }
}
