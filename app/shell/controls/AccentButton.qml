import QtQuick
import Zelvani.Controls

// The filled button of every screen (the accent button style): the brand colour in both themes,
// white text, a white overlay when pressed, hovered or focused, and the filled buttons' focus
// outline (white in the dark theme, the text colour in the light one).
FocusableCard {
    id: button
    property string text
    property string glyph

    radius: height / 2
    showFocusDecoration: false
    drawsOwnState: true
    implicitWidth: row.implicitWidth + 48
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: "#E11D48"
        border.width: button.focused ? 2.2 : 0
        border.color: Theme.palette.isDark ? "#FFFFFF" : Theme.palette.text

        Rectangle {
            objectName: "overlay"
            anchors.fill: parent
            radius: button.radius
            color: "#FFFFFF"
            opacity: button.pressed ? 0.10 : (button.hovered ? 0.08 : (button.focused ? 0.10 : 0))
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                visible: button.glyph !== ""
                glyph: button.glyph
                size: 18
                color: "#FFFFFF"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: "#FFFFFF"
                font.family: Theme.bodyFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
