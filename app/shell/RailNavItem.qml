import QtQuick
import QtQuick.Controls.Basic
import Zelvani.Controls

// One item of the navigation rail: icon only when narrow (label as tooltip), icon, label and
// count when wide.
FocusableCard {
    id: item
    property string glyph
    property string label
    property int count: -1 // -1 shows no count
    property bool selected: false
    property bool expanded: true
    property bool primary: false

    autofocus: item.primary
    radius: 12
    implicitHeight: 44

    ToolTip.visible: item.visible && !item.expanded && (item.hovered || item.focused)
    ToolTip.text: item.label
    ToolTip.delay: 400

    Rectangle {
        anchors.fill: parent
        radius: item.radius
        color: item.selected ? Theme.palette.accentSoftBackground : "transparent"

        AppIcon {
            id: icon
            glyph: item.glyph
            size: 22
            color: item.selected ? Theme.palette.accent : Theme.palette.textMuted
            x: item.expanded ? 12 : (parent.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "railLabel"
            visible: item.expanded
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: countText.visible ? countText.left : parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: item.selected ? Theme.palette.accent : Theme.palette.text
            font.family: Theme.bodyFamily
            font.pixelSize: 14
            font.weight: item.selected ? Font.Bold : Font.Medium
        }
        Text {
            id: countText
            objectName: "railCount"
            visible: item.expanded && item.count >= 0
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: HomeFormat.compactCount(item.count)
            color: Theme.palette.textMuted
            font.family: Theme.monoFamily
            font.pixelSize: 12
        }
    }
}
