import QtQuick
import QtQuick.Controls
import Zelvani.Controls
import Zelvani.Playback

// Bottom bar: seek row, main row and, in a narrow pane, the compact row.
Item {
    id: bar
    required property PlayerViewState viewState
    required property PlayerViewBase view
    // The layout of the player UI that holds the bar.
    required property bool fullLayout
    required property bool wide
    required property bool short_
    readonly property bool safe: fullLayout
    readonly property bool live: viewState.isLive
    readonly property bool seekable: !live && viewState.hasDuration
    readonly property bool hasPrev: viewState.hasPrevious
    readonly property bool hasNext: viewState.hasNext
    property alias playPause: playPauseButton
    signal tracksRequested()
    height: column.implicitHeight + (safe ? 28 : 16)

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.8) }
        }
    }
    // Exclusive, so the tap does not reach the gesture layer below.
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.viewState.overlay.showControls(false) }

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
                text: bar.viewState.formatTime(bar.viewState.overlay.positionNotifier)
                color: "white"; font.family: Theme.monoFamily; font.pixelSize: 12
            }
            OverlaySlider {
                id: seek
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - elapsed.width - total.width - 2 * parent.spacing
                from: 0
                to: Math.max(1, Math.floor(bar.viewState.overlay.durationNotifier))
                value: bar.viewState.overlay.seekDragging ? bar.viewState.overlay.seekDragValue : Math.min(to, Math.max(0, bar.viewState.overlay.positionNotifier))
                onPressedChanged: pressed ? bar.viewState.overlay.seekDragStart(value) : bar.viewState.overlay.seekDragEnd(value)
                onMoved: bar.viewState.overlay.seekDragMove(value)
            }
            Text {
                id: total
                anchors.verticalCenter: parent.verticalCenter
                text: bar.viewState.formatTime(bar.viewState.overlay.durationNotifier)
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
                    onPressed: bar.seekable ? bar.viewState.overlay.seekRelative(-10) : bar.view.previousRequested()
                }
                PlayerOverlayButton {
                    id: playPauseButton
                    objectName: "playPause"
                    anchors.verticalCenter: parent.verticalCenter
                    emphasized: true
                    icon: bar.viewState.playing ? "pause" : "play"
                    tooltip: bar.viewState.playing ? "Pause" : "Play"
                    onPressed: bar.viewState.overlay.togglePlayPause()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.seekable || bar.hasNext
                    icon: bar.seekable ? "seek_forward" : "skip_forward"
                    tooltip: bar.seekable ? "+10s" : "Next"
                    onPressed: bar.seekable ? bar.viewState.overlay.seekRelative(10) : bar.view.nextRequested()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.seekable && bar.wide && bar.hasPrev
                    icon: "skip_back"; tooltip: "Previous Episode"
                    onPressed: bar.view.previousRequested()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.seekable && bar.wide && bar.hasNext
                    icon: "skip_forward"; tooltip: "Next Episode"
                    onPressed: bar.view.nextRequested()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: bar.viewState.overlay.volume > 0.5 ? (bar.viewState.overlay.volume >= 50 ? "volume_up" : "volume_down") : "volume_off"
                    tooltip: bar.viewState.overlay.volume > 0.5 ? "Mute" : "Unmute"
                    onPressed: bar.viewState.overlay.toggleMute()
                }
                OverlaySlider {
                    id: volumeSlider
                    anchors.verticalCenter: parent.verticalCenter
                    width: bar.wide ? 96 : 74
                    height: 36
                    from: 0; to: 100
                    value: bar.viewState.overlay.volumeNotifier
                    onPressedChanged: pressed ? bar.viewState.overlay.volumeSliderStart() : bar.viewState.overlay.volumeSliderEnd(value)
                    onMoved: bar.viewState.overlay.volumeSliderChange(value)
                }
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 8
                PlayerOverlayChip {
                    objectName: "speedChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !bar.live && bar.wide
                    label: bar.viewState.overlay.speedLabel
                    onPressed: bar.viewState.overlay.cycleSpeed()
                }
                PlayerOverlayChip {
                    objectName: "aspectChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.wide
                    label: bar.viewState.overlay.aspectLabel
                    onPressed: bar.viewState.overlay.cycleAspectMode()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "tracksButton"
                    icon: "subtitles"; tooltip: "Audio & Subtitles"
                    onPressed: bar.tracksRequested()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "reloadButton"
                    visible: bar.wide
                    icon: "reload"; tooltip: "Reload"
                    onPressed: bar.viewState.playItem()
                }
                PlayerOverlayButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !bar.viewState.standalone
                    icon: bar.fullLayout ? "minimise" : "maximise"
                    tooltip: bar.fullLayout ? "Exit fullscreen" : "Fullscreen"
                    onPressed: bar.viewState.backAction(bar.fullLayout)
                }
            }
        }

        // Compact row of a narrow pane.
        Row {
            objectName: "compactRow"
            visible: !bar.wide && !bar.short_
            anchors.right: parent.right
            spacing: 8
            PlayerOverlayChip {
                objectName: "prevEpChip"
                visible: !bar.live && bar.hasPrev
                label: "Prev Ep"
                onPressed: bar.view.previousRequested()
            }
            PlayerOverlayChip {
                objectName: "nextEpChip"
                visible: !bar.live && bar.hasNext
                label: "Next Ep"
                onPressed: bar.view.nextRequested()
            }
            PlayerOverlayChip {
                visible: !bar.live
                label: bar.viewState.overlay.speedLabel
                onPressed: bar.viewState.overlay.cycleSpeed()
            }
            PlayerOverlayChip {
                label: bar.viewState.overlay.aspectLabel
                onPressed: bar.viewState.overlay.cycleAspectMode()
            }
            PlayerOverlayButton {
                icon: "reload"; tooltip: "Reload"
                onPressed: bar.viewState.playItem()
            }
        }
    }
}
