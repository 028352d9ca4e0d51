import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// The official trailer of a title over the whole window, pushed through Routes with
// { trailerKey, title, backdropUrl }. Its own engine, overlay and keys; Back pops it.
FocusScope {
    id: page
    property string trailerKey
    property string title
    property string backdropUrl
    readonly property TrailerPlayerPageState pageState: st
    readonly property bool compact: width < 460
    objectName: "trailerPlayerPage"
    focus: true

    TrailerPlayerPageState {
        id: st
        trailerKey: page.trailerKey
        onBackRequested: page.close()
    }
    Component.onDestruction: st.dispose()

    function close() {
        if (Routes.top === page)
            Routes.pop()
    }

    // Unhandled key-downs of the focused control end up here.
    Keys.onPressed: event => { event.accepted = st.handleTrailerKey(event.key, event.modifiers, event.isAutoRepeat) }

    // Whether the window's focused item lies inside `item`.
    function holdsFocus(item) {
        for (let it = page.Window.activeFocusItem; it; it = it.parent)
            if (it === item)
                return true
        return false
    }

    Rectangle { anchors.fill: parent; color: "black" }

    // 1. Video.
    VideoSurface {
        anchors.fill: parent
        engine: st.engine
    }

    // 2. Backdrop until the trailer starts (http(s) images only).
    Image {
        anchors.fill: parent
        visible: !st.started && status === Image.Ready
        source: /^https?:\/\//i.test(page.backdropUrl) ? page.backdropUrl : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: Math.max(1, page.width)
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.65) }
    }

    // 3. Gestures.
    Item {
        id: gestures
        anchors.fill: parent
        TapHandler {
            onSingleTapped: st.handleTrailerTap()
            onDoubleTapped: eventPoint => st.handleTrailerDoubleTap(eventPoint.position.x, gestures.width)
        }
        DragHandler {
            target: null
            xAxis.enabled: false
            onActiveChanged: active ? st.volumeDragStart(centroid.pressPosition.x, centroid.pressPosition.y, gestures.width)
                                    : st.volumeDragEnd()
            onCentroidChanged: if (active) st.volumeDragUpdate(centroid.position.y, gestures.height)
            onCanceled: st.volumeDragEnd()
        }
        HoverHandler {
            onPointChanged: if (hovered) st.showTrailerControls()
        }
    }

    // 4. Loading or buffering.
    Column {
        objectName: "trailerLoading"
        anchors.centerIn: parent
        visible: st.loading || (st.buffering && st.errorText.length === 0)
        spacing: 14
        PlayerSpinner { anchors.horizontalCenter: parent.horizontalCenter; strokeWidth: 3 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: st.loading ? "Loading official trailer..." : "Buffering..."
            color: Qt.rgba(1, 1, 1, 0.9); font.weight: Font.DemiBold; font.pixelSize: 14
        }
    }

    // 5. Error card.
    TrailerErrorCard {
        id: errorCard
        anchors.fill: parent
        st: st
        visible: st.errorText.length > 0 && !st.playing && !st.started
        // Keys go to the focused button; Retry first.
        onVisibleChanged: if (visible) errorCard.retryButton.forceActiveFocus()
    }

    // 6. On-screen message.
    Rectangle {
        objectName: "trailerOsd"
        anchors.centerIn: parent
        visible: st.overlay.osdText.length > 0
        width: osdRow.implicitWidth + 30
        height: 42
        radius: 21
        color: Qt.rgba(0, 0, 0, 0.78)
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Row {
            id: osdRow
            anchors.centerIn: parent
            spacing: 8
            PlayerIcon { anchors.verticalCenter: parent.verticalCenter; name: st.overlay.osdIcon; visible: st.overlay.osdIcon.length > 0; size: 17 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: st.overlay.osdText
                color: "white"; font.weight: Font.Bold; font.pixelSize: 14
                textFormat: Text.PlainText
            }
        }
    }

    // 7. Centre Play, or Replay at the end.
    FocusableCard {
        id: centre
        objectName: "trailerCentre"
        anchors.centerIn: parent
        width: 68; height: 68
        radius: 34
        focusColor: "white"
        visible: st.overlay.controlsShown && !st.loading && !st.buffering && st.errorText.length === 0
                 && (!st.playing || st.completed)
        onActivated: st.toggleTrailerPlayback()
        // Focused at the end of the trailer, unless a control of the bars has the focus.
        readonly property bool replay: visible && st.completed
        onReplayChanged: if (replay && !page.holdsFocus(bars)) centre.forceActiveFocus()
        Item {
            Rectangle { x: 0; y: 3; width: 68; height: 68; radius: 34; color: Qt.rgba(0, 0, 0, 0.35) }
            Rectangle {
                width: 68; height: 68; radius: 34
                color: Theme.brand
                PlayerIcon { anchors.centerIn: parent; name: st.completed ? "replay" : "play"; size: 34 }
            }
        }
    }

    // 8, 9. The bars, fading together; hidden they take neither pointer nor focus.
    Item {
        id: bars
        anchors.fill: parent
        opacity: st.overlayVisible ? 1 : 0
        visible: opacity > 0
        enabled: st.overlayVisible
        Behavior on opacity { NumberAnimation { duration: 200 } }

        TrailerTopBar {
            id: top
            anchors { left: parent.left; right: parent.right; top: parent.top }
            st: st
            title: page.title
            compact: page.compact
            onBackPressed: page.close()
        }
        TrailerBottomBar {
            id: bottom
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            visible: !st.loading && st.errorText.length === 0
            st: st
            compact: page.compact
        }
    }
}
