import QtQuick
import Zelvani.Controls

// The wordmark: the mark, then "Zelvani" in the text colour and "Player" in the accent.
Row {
    id: logo
    property real markSize: 30
    property real textSize: 16
    spacing: logo.markSize * 0.28

    LogoMark {
        size: logo.markSize
        anchors.verticalCenter: parent.verticalCenter
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "logoFirstWord"
            text: "Zelvani"
            color: Theme.palette.text
            font.family: Theme.displayFamily
            font.weight: Font.ExtraBold
            font.pixelSize: logo.textSize
            font.letterSpacing: -0.5
        }
        Text {
            objectName: "logoSecondWord"
            text: "Player"
            color: Theme.palette.accent
            font.family: Theme.displayFamily
            font.weight: Font.ExtraBold
            font.pixelSize: logo.textSize
            font.letterSpacing: -0.5
        }
    }
}
