import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// The trailer page's bottom bar: the seek row and the control row (play/pause, back and forward
// 10 s, speed, volume). The seek row and the volume listen to their notifiers only.
Item {
    id: bar
    required property TrailerPlayerPageState st
    property bool compact: false
    readonly property alias playPause: playPauseButton
    height: column.implicitHeight + (compact ? 16 : 24)

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.9) }
        }
    }
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.st.showTrailerControls() }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom
                  leftMargin: bar.compact ? 10 : 18; rightMargin: bar.compact ? 10 : 18; bottomMargin: bar.compact ? 8 : 14 }
        spacing: 6

        Row {
            id: seekRow
            objectName: "trailerSeekRow"
            width: parent.width
            spacing: 10
            // Whole milliseconds of the duration. The times use the monospaced font: tabular figures.
            readonly property real durationMs: Math.floor(bar.st.overlay.durationNotifier * 1000)
            readonly property real shownSeconds: bar.st.overlay.seekDragging
                ? Math.round(bar.st.overlay.seekDragValue * durationMs) / 1000 : bar.st.overlay.positionNotifier
            Text {
                id: elapsed
                objectName: "trailerElapsed"
                anchors.verticalCenter: parent.verticalCenter
                text: bar.st.formatTime(seekRow.shownSeconds)
                color: "white"; font.weight: Font.Bold; font.pixelSize: 12
                font.family: Theme.monoFamily
            }
            OverlaySlider {
                id: seek
                objectName: "trailerSeek"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - elapsed.width - total.width - 2 * parent.spacing
                enabled: seekRow.durationMs >= 1
                from: 0; to: 1
                trackHeight: 4; thumbRadius: 7
                activeColor: Theme.brand; inactiveColor: Qt.rgba(1, 1, 1, 0.24)
                value: bar.st.overlay.seekDragging ? bar.st.overlay.seekDragValue
                     : (seekRow.durationMs < 1 ? 0 : Math.min(1, Math.max(0, bar.st.overlay.positionNotifier * 1000 / seekRow.durationMs)))
                onPressedChanged: pressed ? bar.st.overlay.seekDragStart(value) : bar.st.overlay.seekDragEnd(value)
                onMoved: bar.st.overlay.seekDragMove(value)
            }
            Text {
                id: total
                anchors.verticalCenter: parent.verticalCenter
                text: bar.st.formatTime(bar.st.overlay.durationNotifier)
                color: Qt.rgba(1, 1, 1, 0.78); font.weight: Font.DemiBold; font.pixelSize: 12
                font.family: Theme.monoFamily
            }
        }

        Item {
            width: parent.width
            height: 40
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                TrailerOverlayButton {
                    id: playPauseButton
                    objectName: "trailerPlayPause"
                    icon: bar.st.completed ? "replay" : (bar.st.playing ? "pause" : "play")
                    tooltip: bar.st.completed ? "Replay" : (bar.st.playing ? "Pause" : "Play")
                    onPressed: bar.st.toggleTrailerPlayback()
                }
                TrailerOverlayButton {
                    icon: "replay"; tooltip: "Back 10s"; label: bar.compact ? "" : "10"
                    onPressed: bar.st.seekTrailerBy(-10)
                }
                TrailerOverlayButton {
                    icon: "forward"; tooltip: "Forward 10s"; label: bar.compact ? "" : "10"
                    onPressed: bar.st.seekTrailerBy(10)
                }
                TrailerOverlayButton {
                    objectName: "trailerSpeed"
                    icon: "speed"; tooltip: "Playback speed"; label: bar.st.overlay.speedLabel
                    onPressed: bar.st.cycleTrailerSpeed()
                }
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 4
                TrailerOverlayButton {
                    objectName: "trailerMute"
                    readonly property real level: bar.st.overlay.volumeNotifier
                    icon: level <= 0.5 ? "volume_off" : (level < 50 ? "volume_down" : "volume_up")
                    tooltip: level > 0.5 ? "Mute" : "Unmute"
                    onPressed: bar.st.toggleTrailerMute()
                }
                OverlaySlider {
                    objectName: "trailerVolume"
                    anchors.verticalCenter: parent.verticalCenter
                    width: bar.compact ? 74 : 104
                    from: 0; to: 100
                    trackHeight: 3.5; thumbRadius: 6.5
                    thumbColor: "white"; activeColor: "white"; inactiveColor: Qt.rgba(1, 1, 1, 0.28)
                    value: bar.st.overlay.volumeNotifier
                    onPressedChanged: pressed ? bar.st.overlay.volumeSliderStart() : bar.st.overlay.volumeSliderEnd(value)
                    onMoved: bar.st.overlay.volumeSliderChange(value)
                }
            }
        }
    }
}
