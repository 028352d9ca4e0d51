import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Zelvani.Controls
import Zelvani.Shell
import Zelvani.Test

Item {
    id: root
    width: 1400
    height: 900

    TestHomeShell {
        id: fake
        progressStage: "cached"
        progressMessage: "Opening library..."
        liveCount: 1500
    }

    HomeShellLayout {
        id: layout
        width: 1400
        height: 900
        shell: fake
    }

    TestCase {
        name: "HomeShellLayout"
        when: windowShown
        visible: true

        function init() {
            fake.loading = false
            fake.hasLoadError = false
            fake.favouriteCount = 0
            fake.liveCount = 1500
            fake.currentPage = 0
            fake.railExpanded = true
            layout.bottomInset = 0
            layout.width = 1400
            layout.height = 900
        }
        function item(name) { return findChild(layout, name) }

        function test_breakpoints_data() {
            return [
                { tag: "679 wide", w: 679, h: 800, compact: true },
                { tag: "459 high", w: 1200, h: 459, compact: true },
                { tag: "680 x 460", w: 680, h: 460, compact: false },
            ]
        }
        function test_breakpoints(data) {
            layout.width = data.w
            layout.height = data.h
            compare(item("compactHeader").visible, data.compact)
            compare(item("bottomTabs").visible, data.compact)
            compare(item("navigationRail").visible, !data.compact)
        }

        function test_rail_width_follows_1060() {
            layout.width = 1059
            tryCompare(item("navigationRail"), "width", 68)
            verify(!item("expandRail").visible, "no expand button below 1060")
            layout.width = 1060
            tryCompare(item("navigationRail"), "width", 220)
            verify(item("collapseRail").visible)
            mouseClick(item("collapseRail"))
            verify(!fake.railExpanded)
            tryCompare(item("navigationRail"), "width", 68)
            verify(item("expandRail").visible)
            layout.width = 900
            layout.width = 1300
            tryCompare(item("navigationRail"), "width", 68, 1000, "the user's choice stays")
        }

        function test_hidden_rail_shows_no_tooltip() {
            layout.width = 900 // narrow rail: the label is a tooltip
            item("railLive").forceActiveFocus()
            tryVerify(() => item("railLive").ToolTip.visible, 2000)
            layout.width = 500
            verify(!item("railLive").ToolTip.visible, "the hidden rail keeps no tooltip on screen")
        }

        function test_keyboard_hides_bottom_tabs() {
            layout.width = 500
            layout.bottomInset = 101
            verify(!item("bottomTabs").visible)
            layout.bottomInset = 100
            verify(item("bottomTabs").visible)
        }

        function test_counts() {
            compare(item("railLive").count, 1500)
            compare(findChild(item("railLive"), "railCount").text, "1.5k")
            verify(!findChild(item("railSaved"), "railCount").visible, "no favourites: no count")
            verify(!findChild(item("tabSaved"), "tabBadge").visible)
            fake.favouriteCount = 100
            compare(findChild(item("railSaved"), "railCount").text, "100")
            compare(findChild(item("tabSaved"), "tabBadgeText").text, "99+")
            fake.loading = true
            verify(!findChild(item("railLive"), "railCount").visible, "no live count while loading")
        }

        function test_compact_count() {
            compare(HomeFormat.compactCount(999), "999")
            compare(HomeFormat.compactCount(1000), "1.0k")
            compare(HomeFormat.compactCount(1234), "1.2k")
            compare(HomeFormat.compactCount(1999), "2.0k")
            compare(HomeFormat.compactCount(15000), "15.0k")
        }

        function test_body_views() {
            fake.loading = true
            fake.progressStage = "indexing"
            verify(item("loadingView").visible)
            compare(findChild(item("loadingView"), "loadingHeading").text, "Indexing playlist...")
            fake.progressStage = "cached"
            compare(findChild(item("loadingView"), "loadingHeading").text, "Opening cached library...")
            fake.progressStage = "downloading"
            compare(findChild(item("loadingView"), "loadingHeading").text, "Loading playlist...")
            verify(!item("pages").visible)
            mouseClick(item("railReload"))
            compare(fake.reloads, 1, "reload stays usable while loading")

            fake.loading = false
            fake.hasLoadError = true
            fake.loadError = "Playlist download failed."
            verify(item("errorView").visible)
            verify(!item("pages").visible)
            const retry = findChild(item("errorView"), "tryAgain")
            mouseClick(retry)
            compare(fake.reloads, 2)

            fake.hasLoadError = false
            verify(item("pages").visible)
        }

        function test_hidden_pages_take_no_focus() {
            fake.currentPage = 1
            verify(!item("livePage").visible)
            verify(item("vodPage").visible)
            item("railLive").forceActiveFocus()
            for (let i = 0; i < 12; ++i) {
                keyClick(Qt.Key_Tab)
                let focused = root.Window.activeFocusItem
                for (let p = focused; p; p = p.parent)
                    verify(p !== item("livePage"), "Tab reached the hidden page")
            }
        }

        function test_pages_switch_from_rail_and_tabs() {
            mouseClick(item("railVod"))
            compare(fake.currentPage, 1)
            layout.width = 500
            mouseClick(item("tabSaved"))
            compare(fake.currentPage, 2)
            verify(item("tabSaved").selected)
        }
    }
}
