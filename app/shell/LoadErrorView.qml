import QtQuick
import Zelvani.Controls

// A failed library load: the (redacted) message and "Try Again".
Item {
    id: view
    property string message
    signal retry()

    Column {
        anchors.centerIn: parent
        width: Math.min(400, view.width - 48)
        spacing: 14

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.warning
            size: 44
            color: Theme.palette.accent
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Could not load playlist"
            color: Theme.palette.text
            font.family: Theme.displayFamily
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Text {
            objectName: "errorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: view.message
            color: Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 14
        }
        AccentButton {
            objectName: "tryAgain"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Try Again"
            autofocus: true
            glyph: Icons.refresh
            onActivated: view.retry()
        }
    }
}
