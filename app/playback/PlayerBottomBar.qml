import QtQuick
import QtQuick.Controls
import Zelvani.Controls

// Bottom bar: seek row, main row and, in a narrow pane, the compact row.
Item {
    id: bar
    required property Item ui
    readonly property var st: ui.viewState
    readonly property Item view: ui.view
    readonly property bool safe: ui.fullLayout
    readonly property bool live: ui.live
    readonly property bool seekable: ui.seekControls
    readonly property bool hasPrev: view.previousHandler !== null && view.previousHandler !== undefined
    readonly property bool hasNext: view.nextHandler !== null && view.nextHandler !== undefined
    property alias playPause: playPauseButton
    height: column.implicitHeight + (safe ? 28 : 16)

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.8) }
        }
    }
    // Exclusive, so the tap does not reach the gesture layer below.
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.st.overlay.showControls(false) }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom
                  leftMargin: bar.safe ? 16 : 10; rightMargin: bar.safe ? 16 : 10; bottomMargin: bar.safe ? 14 : 8 }
        spacing: 4

        // Seek row: listens to the notifiers only.
        Row {
            objectName: "seekRow"
            visible: bar.seekable
            width: parent.width
            spacing: 10
            Text {
                id: elapsed
                anchors.verticalCenter: parent.verticalCenter
                text: bar.st.formatTime(bar.st.overlay.positionNotifier)
                color: "white"; font.family: Theme.monoFamily; font.pixelSize: 12
            }
            OverlaySlider {
                id: seek
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - elapsed.width - total.width - 2 * parent.spacing
                from: 0
                to: Math.max(1, Math.floor(bar.st.overlay.durationNotifier))
                value: bar.st.overlay.seekDragging ? bar.st.overlay.seekDragValue : Math.min(to, Math.max(0, bar.st.overlay.positionNotifier))
                onPressedChanged: pressed ? bar.st.overlay.seekDragStart(value) : bar.st.overlay.seekDragEnd(value)
                onMoved: bar.st.overlay.seekDragMove(value)
            }
            Text {
                id: total
                anchors.verticalCenter: parent.verticalCenter
                text: bar.st.formatTime(bar.st.overlay.durationNotifier)
                color: Qt.rgba(1, 1, 1, 0.6); font.family: Theme.monoFamily; font.pixelSize: 12
            }
        }

        // Main row.
        Item {
            width: parent.width
            height: 44
            Row {
                id: left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "previousButton"
                    visible: bar.seekable || bar.hasPrev
                    icon: bar.seekable ? "seek_back" : "skip_back"
                    tooltip: bar.seekable ? "-10s" : "Previous"
                    onPressed: bar.seekable ? bar.st.overlay.seekRelative(-10) : bar.view.previousHandler()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    id: playPauseButton
                    objectName: "playPause"
                    anchors.verticalCenter: parent.verticalCenter
                    emphasized: true
                    icon: bar.st.playing ? "pause" : "play"
                    tooltip: bar.st.playing ? "Pause" : "Play"
                    onPressed: bar.st.overlay.togglePlayPause()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.seekable || bar.hasNext
                    icon: bar.seekable ? "seek_forward" : "skip_forward"
                    tooltip: bar.seekable ? "+10s" : "Next"
                    onPressed: bar.seekable ? bar.st.overlay.seekRelative(10) : bar.view.nextHandler()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.seekable && bar.ui.wide && bar.hasPrev
                    icon: "skip_back"; tooltip: "Previous Episode"
                    onPressed: bar.view.previousHandler()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.seekable && bar.ui.wide && bar.hasNext
                    icon: "skip_forward"; tooltip: "Next Episode"
                    onPressed: bar.view.nextHandler()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: bar.st.overlay.volume > 0.5 ? (bar.st.overlay.volume >= 50 ? "volume_up" : "volume_down") : "volume_off"
                    tooltip: bar.st.overlay.volume > 0.5 ? "Mute" : "Unmute"
                    onPressed: bar.st.overlay.toggleMute()
                    onFocused: bar.st.overlay.showControls(false)
                }
                OverlaySlider {
                    id: volumeSlider
                    anchors.verticalCenter: parent.verticalCenter
                    width: bar.ui.wide ? 96 : 74
                    height: 36
                    from: 0; to: 100
                    value: bar.st.overlay.volumeNotifier
                    onPressedChanged: pressed ? bar.st.overlay.volumeSliderStart() : bar.st.overlay.volumeSliderEnd(value)
                    onMoved: bar.st.overlay.volumeSliderChange(value)
                }
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 8
                PlayerOverlayChip {
                    objectName: "speedChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !bar.live && bar.ui.wide
                    label: bar.st.overlay.speedLabel
                    onPressed: bar.st.overlay.cycleSpeed()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayChip {
                    objectName: "aspectChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.ui.wide
                    label: bar.st.overlay.aspectLabel
                    onPressed: bar.st.overlay.cycleAspectMode()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "tracksButton"
                    icon: "subtitles"; tooltip: "Audio & Subtitles"
                    onPressed: bar.ui.showTracksSheet()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "reloadButton"
                    visible: bar.ui.wide
                    icon: "reload"; tooltip: "Reload"
                    onPressed: bar.st.playItem()
                    onFocused: bar.st.overlay.showControls(false)
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !bar.st.standalone
                    icon: bar.ui.fullLayout ? "minimise" : "maximise"
                    tooltip: bar.ui.fullLayout ? "Exit fullscreen" : "Fullscreen"
                    onPressed: bar.ui.runBack()
                    onFocused: bar.st.overlay.showControls(false)
                }
            }
        }

        // Compact row of a narrow pane.
        Row {
            objectName: "compactRow"
            visible: !bar.ui.wide && !bar.ui.short_
            anchors.right: parent.right
            spacing: 8
            PlayerOverlayChip {
                objectName: "prevEpChip"
                visible: !bar.live && bar.hasPrev
                label: "Prev Ep"
                onPressed: bar.view.previousHandler()
                onFocused: bar.st.overlay.showControls(false)
            }
            PlayerOverlayChip {
                objectName: "nextEpChip"
                visible: !bar.live && bar.hasNext
                label: "Next Ep"
                onPressed: bar.view.nextHandler()
                onFocused: bar.st.overlay.showControls(false)
            }
            PlayerOverlayChip {
                visible: !bar.live
                label: bar.st.overlay.speedLabel
                onPressed: bar.st.overlay.cycleSpeed()
                onFocused: bar.st.overlay.showControls(false)
            }
            PlayerOverlayChip {
                label: bar.st.overlay.aspectLabel
                onPressed: bar.st.overlay.cycleAspectMode()
                onFocused: bar.st.overlay.showControls(false)
            }
            PlayerOverlayButton {
                icon: "reload"; tooltip: "Reload"
                onPressed: bar.st.playItem()
                onFocused: bar.st.overlay.showControls(false)
            }
        }
    }
}
