import QtQuick
import Zelvani.Controls
import Zelvani.Live

// A chip of the region and genre strips: solid brand colour when `solid`, accent when `chosen`.
FocusableCard {
    id: chip
    property string label
    property string glyph: ""
    property string flagCode: ""
    property bool solid: false
    property bool chosen: false
    property real flagWidth: 18
    property real flagHeight: 12.5

    radius: height / 2
    solidFill: chip.solid
    implicitWidth: row.implicitWidth + 22
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: chip.radius
        color: chip.solid ? Theme.brand : (chip.chosen ? Theme.palette.accentSoftBackground : Theme.palette.surface)
        border.width: chip.solid ? 0 : 1
        border.color: chip.chosen ? Theme.palette.accentSoftBorder : Theme.palette.border
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            FlagBadge {
                visible: chip.flagCode !== ""
                code: chip.flagCode
                width: chip.flagWidth
                height: chip.flagHeight
                radius: 2
                anchors.verticalCenter: parent.verticalCenter
            }
            AppIcon {
                visible: chip.glyph !== ""
                glyph: chip.glyph
                size: 15
                color: chip.solid ? "#FFFFFF" : (chip.chosen ? Theme.palette.accent : Theme.palette.textMuted)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: chip.label
                textFormat: Text.PlainText
                color: chip.solid ? "#FFFFFF" : (chip.chosen ? Theme.palette.accent : Theme.palette.text)
                font.family: Theme.bodyFamily
                font.pixelSize: 13
                font.weight: chip.solid || chip.chosen ? Font.Bold : Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
