import QtQuick
import QtTest
import Zelvani.Controls

// Pointer input stops at the top open popup: the pointer handlers under it (a player's gestures,
// a card) get no tap, long press or drag, nor do those of a popup under another popup, while the
// cards and the list inside the top popup work; once it closes, everything under it acts again.
Item {
    id: root
    width: 600
    height: 500

    // A screen with a player's gestures. Its long press comes sooner than a card's, so it would
    // have fired by the time a card's has.
    Rectangle {
        id: screen
        anchors.fill: parent
        color: "grey"
        property int taps: 0
        property int longPresses: 0
        property int drags: 0
        TapHandler {
            longPressThreshold: 0.3
            onTapped: screen.taps++
            onLongPressed: screen.longPresses++
        }
        DragHandler {
            target: null
            onActiveChanged: if (active) screen.drags++
        }
    }

    component CountingCard: FocusableCard {
        property int hits: 0
        property int secondaries: 0
        hasSecondaryAction: true
        onActivated: hits++
        onSecondaryActivated: secondaries++
        Rectangle { anchors.fill: parent; color: "#335" }
    }

    // A dialog with a card and a list: about 520 x 368, centred.
    AppPopup {
        id: lower
        Column {
            CountingCard { id: lowerCard; width: 400; height: 200 }
            ListView {
                id: lowerList
                width: 400
                height: 120
                clip: true
                model: 60
                delegate: Text { text: "Row " + index; height: 24 }
            }
        }
    }
    // A smaller dialog over it, 520 x 128 and centred, over the lower card: a card, and beside it
    // an area whose long press comes later than a card's.
    AppPopup {
        id: upper
        Row {
            CountingCard { id: upperCard; width: 200; height: 80 }
            Rectangle {
                id: upperHold
                width: 200
                height: 80
                property int longPresses: 0
                TapHandler { longPressThreshold: 0.8; onLongPressed: upperHold.longPresses++ }
            }
        }
    }

    TestCase {
        name: "PopupPointer"
        when: windowShown
        visible: true

        function init() {
            screen.taps = screen.longPresses = screen.drags = 0
            upperHold.longPresses = 0
            for (const card of [lowerCard, upperCard])
                card.hits = card.secondaries = 0
        }
        function cleanup() {
            upper.close()
            lower.close()
            tryVerify(() => !upper.visible && !lower.visible)
        }
        function open(popup) {
            popup.open()
            tryVerify(() => popup.opened)
            waitForRendering(popup.contentItem)
        }
        function at(item, x, y) { return item.mapToItem(root, x, y) }
        function click(p) { mouseClick(root, p.x, p.y) }
        // Held until `done` (the long press of what lies under the pointer in the top popup).
        function longPress(p, done) {
            mousePress(root, p.x, p.y)
            tryVerify(done)
            mouseRelease(root, p.x, p.y)
        }
        function drag(p, dy) {
            mousePress(root, p.x, p.y)
            for (let d = 10; Math.abs(d) <= Math.abs(dy); d += 10)
                mouseMove(root, p.x, p.y + Math.sign(dy) * d, 10)
            mouseRelease(root, p.x, p.y + dy)
        }

        function test_nothing_under_an_open_popup_gets_pointer_input() {
            open(lower)
            const onCard = at(lowerCard, 300, 100)
            click(onCard)
            longPress(onCard, () => lowerCard.secondaries === 1)
            drag(onCard, 120)
            drag(at(lowerList, 300, 100), -80)
            compare([screen.taps, screen.longPresses, screen.drags], [0, 0, 0])
            compare(lowerCard.hits, 1, "the popup's card takes its click")
            verify(lowerList.contentY > 20, "the popup's list flicks")
            verify(lower.opened)
        }

        function test_a_popup_under_another_gets_none_until_the_top_one_closes() {
            open(lower)
            open(upper)
            // Both lie over the lower card.
            const onCard = at(upperCard, 100, 40)
            const beside = at(upperHold, 100, 40)
            for (const p of [onCard, beside])
                verify(lowerCard.contains(lowerCard.mapFromItem(root, p)))
            click(onCard)
            click(beside)
            longPress(beside, () => upperHold.longPresses === 1)
            drag(beside, 60)
            compare(upperCard.hits, 1, "the top popup's card takes its click")
            compare([lowerCard.hits, lowerCard.secondaries], [0, 0], "the lower popup's card got nothing")
            compare([screen.taps, screen.longPresses, screen.drags], [0, 0, 0])

            upper.close()
            tryVerify(() => !upper.visible)
            click(at(lowerCard, 300, 100))
            compare(lowerCard.hits, 1, "the lower popup acts again once it is on top")
            lower.close()
            tryVerify(() => !lower.visible)
            click(Qt.point(20, 20))
            drag(Qt.point(20, 100), 100)
            compare([screen.taps, screen.drags], [1, 1], "the screen acts again")
            compare(root.clip, false, "and what was shut is as it was")
            compare(root.containmentMask, null)
        }
    }
}
