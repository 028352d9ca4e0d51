import QtQuick
import Zelvani.Controls

// One of the three bottom tabs of small windows: an icon pill with an optional count badge and
// the label under it.
FocusableCard {
    id: tab
    property string glyph
    property string label
    property int count: 0 // 0 shows no badge
    property bool selected: false

    radius: 12
    implicitHeight: 60

    Column {
        anchors.centerIn: parent
        spacing: 3
        Rectangle {
            id: pill
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 30
            radius: height / 2
            color: tab.selected ? Theme.palette.accentSoftBackground : "transparent"
            Behavior on color { ColorAnimation { duration: 160 } }
            AppIcon {
                id: icon
                anchors.centerIn: parent
                glyph: tab.glyph
                size: 22
                color: tab.selected ? Theme.palette.accent : Theme.palette.textMuted
            }
            Rectangle {
                objectName: "tabBadge"
                visible: tab.count > 0
                x: icon.x + icon.width - 6
                y: icon.y - 5
                height: 16
                width: Math.max(16, badgeText.implicitWidth + 8)
                radius: height / 2
                color: Theme.brand
                Text {
                    id: badgeText
                    objectName: "tabBadgeText"
                    anchors.centerIn: parent
                    text: HomeFormat.badgeCount(tab.count)
                    color: "#FFFFFF"
                    font.family: Theme.bodyFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, tab.width - 8)
            horizontalAlignment: Text.AlignHCenter
            text: tab.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: tab.selected ? Theme.palette.accent : Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 12
            font.weight: tab.selected ? Font.Bold : Font.Medium
        }
    }
}
