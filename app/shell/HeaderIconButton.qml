import QtQuick
import QtQuick.Controls.Basic
import Zelvani.Controls

// A 36 x 36 bordered icon button of the compact header, its label as tooltip.
FocusableCard {
    id: button
    property string glyph
    property string label

    radius: 10
    implicitWidth: 36
    implicitHeight: 36
    ToolTip.visible: button.visible && (button.hovered || button.focused)
    ToolTip.text: button.label
    ToolTip.delay: 400

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.palette.border
        AppIcon {
            anchors.centerIn: parent
            glyph: button.glyph
            size: 20
            color: Theme.palette.text
        }
    }
}
