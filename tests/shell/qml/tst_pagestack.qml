import QtQuick
import QtTest
import Zelvani.Controls

// The page stack: a pushed page holds the focus and keeps Tab and arrows inside; Escape or Back
// pops it with its result; the focus goes back to where it was.
ShortcutScope {
    id: scope
    width: 600
    height: 400
    focus: true

    FocusableCard { id: homeCard; x: 10; y: 10; width: 100; height: 40 }
    FocusableCard { id: homeOther; x: 10; y: 300; width: 100; height: 40 }

    PageStack {
        id: pages
        anchors.fill: parent
        homeItem: homeCard
    }

    Component {
        id: pageComponent
        FocusScope {
            id: page
            property string label: ""
            property alias firstCard: a
            property alias secondCard: b
            FocusableCard { id: a; x: 200; y: 100; width: 100; height: 40; focus: true }
            FocusableCard { id: b; x: 200; y: 160; width: 100; height: 40; onActivated: Routes.pop(page.label) }
        }
    }

    // A page that hands back a value of its own whichever way it is left.
    Component {
        id: leavingPage
        FocusScope {
            property string current: "opened"
            function leave() { Routes.pop(current) }
        }
    }

    TestCase {
        name: "PageStack"
        when: windowShown
        visible: true

        function cleanup() {
            while (Routes.depth > 0)
                Routes.pop()
        }

        function test_push_focus_and_pop_with_result() {
            homeCard.forceActiveFocus()
            let result = "none"
            const page = Routes.push(pageComponent, { label: "chosen" }, (value) => { result = value })
            verify(page !== null)
            compare(Routes.depth, 1)
            compare(page.label, "chosen")
            verify(page.firstCard.activeFocus)
            keyClick(Qt.Key_Down)
            verify(page.secondCard.activeFocus)
            keyClick(Qt.Key_Return)
            compare(Routes.depth, 0)
            compare(result, "chosen")
            verify(homeCard.activeFocus, "the focus is back where it was")
        }

        function test_escape_and_back_pop_the_top_page_only() {
            homeOther.forceActiveFocus()
            let results = []
            const lower = Routes.push(pageComponent, {}, (value) => results.push("lower"))
            const upper = Routes.push(pageComponent, {}, (value) => results.push(value === undefined ? "upper" : value))
            compare(Routes.depth, 2)
            keyClick(Qt.Key_Escape)
            compare(Routes.depth, 1)
            compare(results, ["upper"])
            verify(lower.firstCard.activeFocus, "the page below takes the focus")
            keyClick(Qt.Key_Back)
            compare(Routes.depth, 0)
            verify(homeOther.activeFocus)
        }

        function test_every_back_leaves_by_the_pages_own_way_out_data() {
            return [
                { tag: "Escape", back: () => keyClick(Qt.Key_Escape) },
                { tag: "Back key", back: () => keyClick(Qt.Key_Back) },
                { tag: "mouse back button", back: () => mouseClick(pages, 300, 200, Qt.BackButton) },
            ]
        }
        function test_every_back_leaves_by_the_pages_own_way_out(data) {
            homeCard.forceActiveFocus()
            let result = "none"
            const page = Routes.push(leavingPage, {}, (value) => { result = value })
            page.current = "switched"
            data.back()
            compare(Routes.depth, 0)
            compare(result, "switched")
        }

        function test_tab_and_arrows_stay_in_the_page() {
            homeCard.forceActiveFocus()
            const page = Routes.push(pageComponent, {}, null)
            keyClick(Qt.Key_Tab)
            verify(page.secondCard.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(page.firstCard.activeFocus, "Tab wraps inside the page, never reaching the shell below")
            keyClick(Qt.Key_Left)
            verify(page.firstCard.activeFocus, "the home card lies left, behind the page")
        }
    }
}
