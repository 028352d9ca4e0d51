import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The lazily built channel list of the tab (fixed row height), or the empty state. Up and Down,
// Page Up and Page Down, Home and End move the focus through the rows; Up on the first row and
// the side arrows leave the list.
FocusScope {
    id: list
    required property LiveTvScreenState live
    property real rowHeight: 66
    readonly property alias view: view

    ListView {
        id: view
        objectName: "channelList"
        anchors.fill: parent
        visible: view.count > 0
        clip: true
        model: list.live.channels
        reuseItems: true
        cacheBuffer: list.rowHeight
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        delegate: LiveChannelRow {
            width: ListView.view.width
            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
            height: list.rowHeight // qmllint disable unqualified
            onTapped: (index) => list.live.selectChannel(index)
            onFavouriteTapped: (index) => list.live.toggleFavouriteAt(index)
            onActiveFocusChanged: if (activeFocus) view.currentIndex = index // qmllint disable unqualified
        }

        // A new list starts at its top.
        Connections {
            target: list.live.channels // qmllint disable type
            function onListReplaced() { view.positionViewAtBeginning() }
        }

        function focusRow(row) {
            const target = Math.max(0, Math.min(view.count - 1, row))
            view.currentIndex = target
            view.positionViewAtIndex(target, ListView.Contain)
            const item = view.itemAtIndex(target)
            if (item)
                item.forceActiveFocus(Qt.OtherFocusReason)
        }

        Keys.onPressed: (event) => {
            if (event.modifiers & ~Qt.KeypadModifier)
                return
            const page = Math.max(1, Math.floor(view.height / list.rowHeight) - 1)
            const at = view.currentIndex
            let target = -1
            if (event.key === Qt.Key_Down && at < view.count - 1)
                target = at + 1
            else if (event.key === Qt.Key_Up && at > 0)
                target = at - 1
            else if (event.key === Qt.Key_PageDown)
                target = at + page
            else if (event.key === Qt.Key_PageUp)
                target = at - page
            else if (event.key === Qt.Key_Home)
                target = 0
            else if (event.key === Qt.Key_End)
                target = view.count - 1
            if (target < 0)
                return
            event.accepted = true
            view.focusRow(target)
        }
    }

    LiveEmptyState {
        anchors.fill: parent
        visible: view.count === 0 && !list.live.indexing
        canReset: list.live.hasActiveFilter
        onReset: list.resetRequested()
    }
    signal resetRequested()
}
