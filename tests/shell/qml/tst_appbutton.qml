import QtQuick
import QtTest
import Zelvani.Controls

Item {
    width: 400
    height: 200

    AccentButton { id: filled; text: "Try Again"; property int taps: 0; onActivated: filled.taps++ }
    AppButton { id: outlined; y: 50; kind: "outlined"; text: "Cancel" }
    AppButton { id: flat; y: 100; kind: "text"; text: "More" }
    AppButton { id: round; x: 200; kind: "icon"; glyph: Icons.gear }

    TestCase {
        name: "AppButton"
        when: windowShown
        visible: true

        function background(button) { return button.children[0].children[0] }

        function test_filled_button_style() {
            Theme.setDarkImmediately(true)
            const box = background(filled)
            compare(box.color, "#e11d48")
            compare(box.border.width, 0)
            filled.forceActiveFocus()
            compare(box.border.width, 2.2)
            compare(box.border.color, "#ffffff")
            fuzzyCompare(findChild(filled, "overlay").opacity, 0.10, 0.001)
            Theme.setDarkImmediately(false)
            compare(box.border.color, Theme.palette.text, "the text colour in the light theme")
            compare(box.color, "#e11d48", "brand colour in both themes")
            Theme.setDarkImmediately(true)
            keyClick(Qt.Key_Return)
            compare(filled.taps, 1)
        }

        function test_outlined_text_and_icon_focus() {
            compare(background(outlined).border.width, 1.0)
            compare(background(outlined).border.color, Theme.palette.borderStrong)
            outlined.forceActiveFocus()
            compare(background(outlined).border.width, 2.2)
            compare(background(outlined).border.color, "#e11d48")
            flat.forceActiveFocus()
            compare(background(flat).border.width, 2.0)
            fuzzyCompare(findChild(flat, "overlay").opacity, 0.14, 0.001)
            round.forceActiveFocus()
            fuzzyCompare(findChild(round, "overlay").opacity, 0.18, 0.001)
        }
    }
}
