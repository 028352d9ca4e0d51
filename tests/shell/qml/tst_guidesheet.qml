import QtQuick
import QtTest
import Zelvani.Controls
import Zelvani.Live

// The guide sheet's list drags the sheet when it is pulled down at its top, as the handle does;
// pulled far below the lowest height, the sheet closes. A list scrolled down scrolls back first.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: sheetComponent
        GuideSheet {}
    }

    function content(count) {
        const rows = []
        for (let i = 0; i < count; ++i)
            rows.push({ timeRange: "20:00 – 21:00", title: "Programme " + i, description: "", running: i === 0 })
        return { title: "News · TV Guide", regionCode: "UK", rows: rows, emptyText: "" }
    }

    TestCase {
        name: "GuideSheet"
        when: windowShown
        visible: true

        function openSheet(count) {
            const sheet = createTemporaryObject(sheetComponent, root, { content: root.content(count), pageVariant: true })
            sheet.open()
            tryCompare(sheet, "opened", true)
            const list = findChild(sheet.contentItem, "guideRows")
            verify(list)
            waitForRendering(list)
            return { sheet: sheet, list: list }
        }
        // A pointer drag down from 40 below the list's top, in steps, in window coordinates (the
        // list moves with the sheet); returns where it ends.
        function pullDown(list, distance) {
            const start = list.mapToItem(root, list.width / 2, 40)
            mousePress(root, start.x, start.y)
            for (let d = 10; d <= distance; d += 10)
                mouseMove(root, start.x, start.y + d, 10)
            return Qt.point(start.x, start.y + distance)
        }

        function test_pull_down_at_the_top_drags_the_sheet() {
            const s = openSheet(20)
            const before = s.sheet.fraction
            compare(before, 0.6)
            const end = pullDown(s.list, 100)
            const atHundred = s.sheet.fraction
            verify(atHundred < before, "the sheet follows the pull")
            // Once the drag runs, the sheet follows the pointer one to one.
            for (let d = 10; d <= 60; d += 10)
                mouseMove(root, end.x, end.y + d, 10)
            compare(Math.round((atHundred - s.sheet.fraction) * s.sheet.areaHeight), 60)
            mouseRelease(root, end.x, end.y + 60)
            verify(s.sheet.fraction >= s.sheet.minFraction)
            compare(s.list.contentY, s.list.originY, "the list itself stays at its top")
            verify(s.sheet.opened)
        }

        function test_pull_far_down_closes_the_sheet() {
            const s = openSheet(20)
            const end = pullDown(s.list, 260)
            mouseRelease(root, end.x, end.y)
            tryCompare(s.sheet, "visible", false)
        }

        function test_a_scrolled_list_scrolls_back_first() {
            const s = openSheet(40)
            s.list.contentY = s.list.originY + 200
            const end = pullDown(s.list, 100)
            mouseRelease(root, end.x, end.y)
            compare(s.sheet.fraction, 0.6, "the list scrolled, the sheet kept its height")
            verify(s.list.contentY < s.list.originY + 200)
        }
    }
}
