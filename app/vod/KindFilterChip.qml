import QtQuick
import Zelvani.Controls

// One chip of the All / Movies / Series filter.
FocusableCard {
    id: chip
    property string label
    property bool selected: false
    radius: 10
    solidFill: chip.selected
    implicitWidth: chipText.implicitWidth + 28
    implicitHeight: 38
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: chip.selected ? Theme.brand : Theme.palette.surfaceAlt
        border.color: chip.selected ? Theme.brand : Theme.palette.border
        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.selected ? "white" : Theme.palette.text
            font.pixelSize: 13; font.bold: true
        }
    }
}
