import QtQuick
import QtTest
import Zelvani.Shell

Item {
    id: root
    width: 800
    height: 700

    QtObject {
        id: fakeRoot
        property var calls: []
        property string answer: ""
        function configureSource(label, url, guide) {
            fakeRoot.calls.push([label, url, guide])
            return fakeRoot.answer
        }
    }

    FirstRunScreen {
        id: screen
        anchors.fill: parent
        focus: true
        rootState: fakeRoot
    }

    TestCase {
        name: "FirstRunScreen"
        when: windowShown
        visible: true

        function typeText(text) {
            for (const ch of text)
                keyClick(ch)
        }

        function test_keyboard_only_entry() {
            const label = findChild(screen, "labelField")
            const url = findChild(screen, "urlField")
            const guide = findChild(screen, "guideField")
            tryVerify(() => label.activeFocus, 2000, "the form starts in its first field")
            typeText("Home")
            keyClick(Qt.Key_Tab)
            verify(url.activeFocus, "Tab moves to the playlist URL")
            typeText("ftp://x")
            keyClick(Qt.Key_Down)
            verify(guide.activeFocus, "arrow down leaves the field")
            keyClick(Qt.Key_Up)
            verify(url.activeFocus)

            fakeRoot.answer = "The playlist URL must start with http:// or https://."
            keyClick(Qt.Key_Return)
            compare(fakeRoot.calls.length, 1)
            compare(fakeRoot.calls[0], ["Home", "ftp://x", ""])
            const problem = findChild(screen, "problemText")
            verify(problem.visible)
            compare(problem.text, "The playlist URL must start with http:// or https://.")

            fakeRoot.answer = ""
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            verify(findChild(screen, "saveSource").activeFocus, "the save button is reachable by arrows")
            keyClick(Qt.Key_Space)
            compare(fakeRoot.calls.length, 2)
            verify(!problem.visible)
        }
    }
}
