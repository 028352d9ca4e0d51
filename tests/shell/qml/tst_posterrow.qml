import QtQuick
import QtTest
import Zelvani.Controls
import Zelvani.Vod

// A poster row moved along by keys keeps its inset at both ends: the first and the last card
// stop `horizontalPadding` from the row's edges.
ShortcutScope {
    id: scope
    width: 700
    height: 400
    focus: true

    ListModel {
        id: posters
        Component.onCompleted: {
            for (let i = 0; i < 12; ++i)
                posters.append({ title: "Title " + i, subtitle: "2020", posterUrl: "", ratingText: "",
                                 kindBadge: "MOVIE", isMovie: true, inLibrary: false })
        }
    }

    PosterRow {
        id: row
        width: 700
        windowWidth: 1000
        horizontalPadding: 24
        title: "Trending Movies"
        model: posters
    }

    TestCase {
        name: "PosterRow"
        when: windowShown
        visible: true

        function card(index) {
            const items = findChild(row, "posterList").contentItem.children
            for (let i = 0; i < items.length; ++i) {
                if (items[i].objectName === "posterCard" + index)
                    return items[i]
            }
            return null
        }
        function leftOf(item) { return item.mapToItem(row, 0, 0).x }

        function test_inset_at_both_ends_after_keys() {
            tryVerify(() => card(0) !== null)
            card(0).forceActiveFocus()
            for (let i = 0; i < 11; ++i) {
                keyClick(Qt.Key_Right)
                wait(160) // the row scrolls the focused card into view, creating the next ones
            }
            tryVerify(() => card(11) !== null && card(11).activeFocus)
            tryCompare(row, "width", 700)
            tryVerify(() => Math.abs(leftOf(card(11)) + card(11).width - (row.width - 24)) < 0.5, 1000,
                      "the last card ends 24 from the right edge")
            for (let i = 0; i < 11; ++i) {
                keyClick(Qt.Key_Left)
                wait(160)
            }
            tryVerify(() => card(0).activeFocus)
            tryVerify(() => Math.abs(leftOf(card(0)) - 24) < 0.5, 1000, "the first card starts 24 from the left edge")
        }
    }
}
