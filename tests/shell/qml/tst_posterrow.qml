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
        // Part of the card lies inside the row: a key can move to it.
        function inView(item) { return item !== null && leftOf(item) < row.width && leftOf(item) + item.width > 0 }

        // One step at a time: the row scrolls the focused card into view and creates the next
        // ones as it goes, which takes longer on a loaded machine than any fixed pause.
        function step(key, to) {
            tryVerify(() => inView(card(to)), 5000, "card " + to + " comes into view")
            keyClick(key)
            tryVerify(() => card(to).activeFocus, 5000, "card " + to + " takes the focus")
        }

        function test_inset_at_both_ends_after_keys() {
            tryVerify(() => card(0) !== null)
            card(0).forceActiveFocus()
            for (let i = 1; i <= 11; ++i)
                step(Qt.Key_Right, i)
            tryCompare(row, "width", 700)
            tryVerify(() => Math.abs(leftOf(card(11)) + card(11).width - (row.width - 24)) < 0.5, 5000,
                      "the last card ends 24 from the right edge")
            for (let i = 10; i >= 0; --i)
                step(Qt.Key_Left, i)
            tryVerify(() => Math.abs(leftOf(card(0)) - 24) < 0.5, 5000, "the first card starts 24 from the left edge")
        }
    }
}
