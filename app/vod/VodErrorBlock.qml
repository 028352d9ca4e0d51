import QtQuick
import Zelvani.Controls

// "Unable to load Movies & Series" with the service's message and "Try Again".
Column {
    id: block
    property string message
    signal retry()
    width: Math.min(420, parent ? parent.width - 32 : 420)
    spacing: 12
    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: "\ue2c1"; size: 54 }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Unable to load Movies & Series"
        color: Theme.palette.text; font.bold: true; font.pixelSize: 17
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: block.message
        color: Theme.palette.textMuted; font.pixelSize: 13
        textFormat: Text.PlainText
    }
    AccentButton {
        objectName: "tryAgain"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Try Again"
        onActivated: block.retry()
    }
}
