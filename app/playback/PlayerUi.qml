import QtQuick
import QtQuick.Window
import Zelvani.Playback
import QtQuick.Controls
import Zelvani.Controls

// The player UI shared by the embedded pane, the standalone page and the full-window route:
// video slot, gestures, spinner, messages, error panel, centre Play and the fading controls.
FocusScope {
    id: ui
    required property PlayerViewState viewState
    required property PlayerViewBase view
    property bool fullLayout: false
    readonly property alias videoSlot: videoSlot
    readonly property bool wide: width >= 500
    readonly property bool short_: height < 250
    readonly property bool overlayUp: viewState.overlay.controlsShown && viewState.errorText.length === 0
    clip: true

    function runBack() { viewState.backAction(ui.fullLayout) }
    function holds(item) { return ui.inside(ui, item) }
    function inside(root, item) {
        for (let p = item; p; p = p.parent) {
            if (p === root)
                return true
        }
        return false
    }
    // Full layout: an arrow moves from the focused control to its neighbour that way and never
    // leaves the player; without a focused control it lands on Play/Pause (Retry under an error).
    function moveFocus(direction) {
        const focused = ui.Window.activeFocusItem
        if (focused && focused !== ui && ui.holds(focused))
            FocusNavigator.move(ui, direction)
        else if (errorPanel.visible)
            retry.forceActiveFocus(Qt.TabFocusReason)
        else if (ui.overlayUp)
            playPause.forceActiveFocus(Qt.TabFocusReason)
    }

    focus: true
    // The full layout keeps Tab and the arrows inside the player (a focus fence). The embedded
    // preview is one focus stop while its controls are hidden; focusing it shows them.
    // It stays one while it holds the focus itself (not one of its controls: a focus scope's
    // activeFocus covers those too), until the focus has gone on to Play/Pause.
    activeFocusOnTab: !fullLayout && (!viewState.overlay.controlsShown || Window.activeFocusItem === ui)
    onFullLayoutChanged: FocusNavigator.setFence(ui, fullLayout)
    Component.onCompleted: {
        FocusNavigator.setFence(ui, fullLayout)
        // Embedded, it is a focus group: Up from the bottom bar reaches the top bar first.
        FocusNavigator.setGroup(ui, true)
        if (fullLayout)
            ui.forceActiveFocus()
    }
    onActiveFocusChanged: {
        if (activeFocus && !fullLayout && !viewState.overlay.controlsShown)
            viewState.overlay.showControls(true)
    }
    Keys.onPressed: event => {
        const handled = viewState.handlePlayerKey(event.key, event.modifiers, event.isAutoRepeat, ui.fullLayout)
        event.accepted = handled
        const directions = {}
        directions[Qt.Key_Left] = FocusNavigator.Left
        directions[Qt.Key_Right] = FocusNavigator.Right
        directions[Qt.Key_Up] = FocusNavigator.Up
        directions[Qt.Key_Down] = FocusNavigator.Down
        if (!handled && ui.fullLayout && event.key in directions && (event.modifiers & ~Qt.KeypadModifier) === 0) {
            event.accepted = true
            if (viewState.overlay.controlsShown)
                ui.moveFocus(directions[event.key])
            return
        }
        // Toolkit buttons (the error panel's Back) take Return, Enter and Select as Space.
        const activate = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select
        if (!handled && activate && !event.isAutoRepeat)
            event.accepted = FocusNavigator.pressButton(ui.Window.activeFocusItem)
    }
    Connections {
        target: ui.viewState
        function onFocusPlayPauseRequested() {
            if (ui.overlayUp && ui.visible)
                ui.focusPlayPauseWhenShown()
        }
    }
    // A control whose bars are still fading in counts as not shown and would lose the focus
    // again at once: Play/Pause takes it once the bars are drawn, if the player still has it.
    property bool playPauseWanted: false
    function focusPlayPauseWhenShown() {
        ui.playPauseWanted = overlay.opacity < 1
        if (!ui.playPauseWanted)
            ui.playPause.forceActiveFocus()
    }
    // Every move of the focus among the overlay's controls (arrows, Tab, the screen's own
    // actions such as the version chip) keeps the controls up for another 4 s.
    Connections {
        target: ui.Window.window
        function onActiveFocusItemChanged() {
            const focused = ui.Window.activeFocusItem
            if (focused && focused !== ui && ui.overlayUp && ui.inside(overlay, focused))
                ui.viewState.overlay.showControls(false)
        }
    }

    // 1. Video.
    Item { id: videoSlot; anchors.fill: parent }

    // 2. Gestures over the whole area.
    Item {
        id: gestures
        anchors.fill: parent
        TapHandler {
            onSingleTapped: ui.viewState.tap()
            onDoubleTapped: eventPoint => ui.viewState.doubleTap(eventPoint.position.x, gestures.width, ui.fullLayout)
        }
        DragHandler {
            id: volumeDrag
            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (active)
                    ui.viewState.volumeDragStart(centroid.pressPosition.x, centroid.pressPosition.y, gestures.width)
                else
                    ui.viewState.volumeDragEnd()
            }
            onCentroidChanged: if (active) ui.viewState.volumeDragUpdate(centroid.position.y, gestures.height)
            onCanceled: ui.viewState.volumeDragEnd()
        }
        HoverHandler {
            onPointChanged: if (hovered) ui.viewState.overlay.showControls(false)
        }
    }

    // 3. Buffering.
    PlayerSpinner {
        id: spinner
        anchors.centerIn: parent
        visible: ui.viewState.buffering && ui.viewState.errorText.length === 0
    }

    // 4. On-screen message: above the centre Play and the spinner, so neither hides it.
    Rectangle {
        objectName: "osdMessage"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -((ui.short_ ? spinner.height / 2 + 8 : centrePlay.height / 2 + 12) + height / 2)
        visible: ui.viewState.overlay.osdText.length > 0
        width: osdRow.implicitWidth + 28
        height: 40
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.7)
        Row {
            id: osdRow
            anchors.centerIn: parent
            spacing: 8
            PlayerIcon { name: ui.viewState.overlay.osdIcon; visible: ui.viewState.overlay.osdIcon.length > 0; size: 16 }
            Text {
                text: ui.viewState.overlay.osdText
                color: "white"; font.bold: true; font.pixelSize: 15
                textFormat: Text.PlainText
            }
        }
    }

    // 5. Error panel.
    Rectangle {
        id: errorPanel
        objectName: "errorPanel"
        anchors.fill: parent
        visible: ui.viewState.errorText.length > 0
        color: Qt.rgba(0, 0, 0, 0.92)
        TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds }
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 420)
            spacing: 12
            PlayerIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "alert"; color: "#FB7185"; size: 30 }
            Text {
                width: parent.width
                text: ui.viewState.errorText
                color: "white"; font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                // Outlined white on the dark panel, in every theme: a flat toolkit button would
                // draw its label in the theme's window text colour.
                Button {
                    id: errorBack
                    objectName: "errorBack"
                    visible: ui.fullLayout
                    text: "Back"
                    flat: true
                    leftPadding: 16; rightPadding: 18; topPadding: 8; bottomPadding: 8
                    contentItem: Row {
                        spacing: 6
                        PlayerIcon { name: "back"; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: errorBack.text
                            color: "white"
                            font.bold: true; font.pixelSize: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 8
                        color: errorBack.down ? Qt.rgba(1, 1, 1, 0.18) : (errorBack.hovered || errorBack.activeFocus ? Qt.rgba(1, 1, 1, 0.1) : "transparent")
                        border.color: "white"
                        border.width: errorBack.activeFocus ? 2.2 : 1
                    }
                    onClicked: ui.runBack()
                }
                AccentButton {
                    id: retry
                    objectName: "errorRetry"
                    text: "Retry"
                    glyph: "\ue5d5"
                    onActivated: ui.viewState.playItem()
                }
            }
        }
    }

    // 6. Centre Play.
    PlayerOverlayButton {
        id: centrePlay
        objectName: "centrePlay"
        anchors.centerIn: parent
        visible: ui.viewState.overlay.controlsShown && !ui.viewState.buffering && ui.viewState.errorText.length === 0
                 && !ui.viewState.playing && !ui.short_
        large: true; emphasized: true
        icon: "play"; tooltip: "Play"
        activeFocusOnTab: false
        onPressed: ui.viewState.overlay.togglePlayPause()
    }

    // 7. Controls overlay.
    Item {
        id: overlay
        anchors.fill: parent
        opacity: ui.overlayUp ? 1 : 0
        visible: opacity > 0
        enabled: ui.overlayUp
        Behavior on opacity { NumberAnimation { duration: 160 } }
        onOpacityChanged: {
            if (ui.playPauseWanted && opacity === 1) {
                ui.playPauseWanted = false
                if (ui.overlayUp && ui.activeFocus)
                    ui.playPause.forceActiveFocus()
            }
        }

        PlayerTopBar {
            id: topBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            viewState: ui.viewState
            view: ui.view
            fullLayout: ui.fullLayout
            short_: ui.short_
        }
        PlayerBottomBar {
            id: bottomBar
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            viewState: ui.viewState
            view: ui.view
            fullLayout: ui.fullLayout
            wide: ui.wide
            short_: ui.short_
            onTracksRequested: ui.showTracksSheet()
        }
    }
    property alias playPause: bottomBar.playPause

    TracksSheet {
        id: tracks
        viewState: ui.viewState
    }
    function showTracksSheet() { tracks.openSheet() }
}
