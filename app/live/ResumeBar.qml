import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The last opened channel under the list: play (or its texts) opens the channel page again; the
// close button drops it.
Rectangle {
    id: bar
    property string title
    signal resume()
    signal dismissed()

    implicitHeight: 58
    radius: 14
    color: Theme.palette.surface
    border.width: 1
    border.color: Theme.palette.border

    FocusableCard {
        id: resumeCard
        objectName: "resumeButton"
        anchors.left: parent.left
        anchors.right: closeCard.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 4
        radius: 10
        onActivated: bar.resume()
        Rectangle {
            id: play
            x: 6
            width: 34
            height: 34
            radius: 17
            color: Theme.brand
            anchors.verticalCenter: parent.verticalCenter
            AppIcon { anchors.centerIn: parent; glyph: Icons.play; size: 20; color: "#FFFFFF" }
        }
        Column {
            anchors.left: play.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: bar.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.palette.text
                font.family: Theme.bodyFamily
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            Text {
                text: "Tap to resume live stream"
                color: Theme.palette.textMuted
                font.family: Theme.bodyFamily
                font.pixelSize: 12
            }
        }
    }
    FocusableCard {
        id: closeCard
        objectName: "resumeClose"
        width: 36
        height: 36
        radius: 18
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        onActivated: bar.dismissed()
        AppIcon { anchors.centerIn: parent; glyph: Icons.close; size: 18 }
    }
}
