import QtQuick
import Zelvani.Controls

// The library load in progress: the mark, a heading by stage, the loader's message and a bar
// (the fraction when the step has one, an indeterminate sweep otherwise).
Item {
    id: view
    property string stage
    property string message
    property real fraction: -1

    readonly property string heading: view.stage === "indexing" ? "Indexing playlist..."
        : view.stage === "cached" ? "Opening cached library..." : "Loading playlist..."

    Column {
        anchors.centerIn: parent
        width: Math.min(380, view.width - 48)
        spacing: 14

        LogoMark {
            size: 46
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            objectName: "loadingHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.heading
            color: Theme.palette.text
            font.family: Theme.displayFamily
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Text {
            objectName: "loadingMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: view.message
            color: Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 14
        }
        Rectangle {
            id: track
            objectName: "progressTrack"
            width: parent.width
            height: 4
            radius: 2
            clip: true
            color: Qt.rgba(0.882, 0.114, 0.282, 0.16)
            Rectangle {
                objectName: "progressFill"
                visible: view.fraction >= 0
                width: track.width * Math.max(0, Math.min(1, view.fraction))
                height: parent.height
                radius: 2
                color: Theme.brand
            }
            Rectangle {
                id: sweep
                visible: view.fraction < 0
                width: track.width * 0.3
                height: parent.height
                radius: 2
                color: Theme.brand
                NumberAnimation on x {
                    running: sweep.visible
                    loops: Animation.Infinite
                    from: -sweep.width
                    to: track.width
                    duration: 1200
                }
            }
        }
    }
}
