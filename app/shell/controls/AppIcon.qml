import QtQuick
import Zelvani.Controls

// One glyph of the icon font.
Text {
    id: icon
    property string glyph
    property real size: 22
    text: icon.glyph
    font.family: Theme.iconFamily
    font.pixelSize: icon.size
    color: Theme.palette.textMuted
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
