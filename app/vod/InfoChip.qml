import QtQuick
import Zelvani.Controls

// A small fact of the details header: an optional icon and a bold label.
Rectangle {
    id: chip
    property string label
    property string glyph: ""
    property color iconColour: Theme.palette.text
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 26
    radius: 6
    color: Qt.rgba(Theme.palette.surface.r, Theme.palette.surface.g, Theme.palette.surface.b, 0.88)
    border.color: Theme.palette.border
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        AppIcon { visible: chip.glyph !== ""; glyph: chip.glyph; size: 14; color: chip.iconColour; anchors.verticalCenter: parent.verticalCenter }
        Text { text: chip.label; color: Theme.palette.text; font.bold: true; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
    }
}
