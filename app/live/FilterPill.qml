import QtQuick
import Zelvani.Controls
import Zelvani.Live

// A toolbar pill: an icon and a label (at most 120 wide); accent look while its filter is set.
FocusableCard {
    id: pill
    property string glyph
    property string label
    property bool active: false
    // A flag instead of the icon (the region pill).
    property string flagCode: ""

    radius: height / 2
    implicitHeight: 34
    implicitWidth: row.implicitWidth + 24

    Rectangle {
        anchors.fill: parent
        radius: pill.radius
        color: pill.active ? Theme.palette.accentSoftBackground : Theme.palette.surfaceAlt
        border.width: 1
        border.color: pill.active ? Theme.palette.accentSoftBorder : Theme.palette.border
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7
            FlagBadge {
                visible: pill.flagCode !== ""
                code: pill.flagCode
                width: 20
                height: 14
                radius: 3
                anchors.verticalCenter: parent.verticalCenter
            }
            AppIcon {
                visible: pill.flagCode === "" && pill.glyph !== ""
                glyph: pill.glyph
                size: 17
                color: pill.active ? Theme.palette.accent : Theme.palette.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: Math.min(implicitWidth, 120)
                text: pill.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: pill.active ? Theme.palette.accent : Theme.palette.text
                font.family: Theme.bodyFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
