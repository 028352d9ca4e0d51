import QtQuick
import Zelvani.Controls

// The app's buttons with the theme's focus looks, by `kind`:
// "filled" (the accent button style: brand colour, white text, a white overlay when pressed,
// hovered or focused, and a focus outline white in the dark theme, the text colour in the light),
// "outlined" (brand outline 2.2 when focused, borderStrong 1.0 otherwise), "text" (brand outline
// 2.0 and a 14 % brand overlay when focused) and "icon" (the same with an 18 % overlay).
FocusableCard {
    id: button
    property string kind: "filled"
    property string text
    property string glyph

    readonly property bool filled: button.kind === "filled"
    readonly property color foreground: button.filled ? "#FFFFFF"
        : (button.kind === "outlined" ? Theme.palette.text : Theme.brand)

    radius: button.kind === "icon" ? width / 2 : height / 2
    // The card's ring colour, drawn here as the button's own outline.
    solidFill: button.filled
    showFocusDecoration: false
    drawsOwnState: true
    implicitWidth: button.kind === "icon" ? 40 : row.implicitWidth + (button.kind === "text" ? 24 : 48)
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.filled ? Theme.brand : "transparent"
        border.width: button.focused ? (button.filled || button.kind === "outlined" ? 2.2 : 2.0)
                                     : (button.kind === "outlined" ? 1.0 : 0)
        border.color: button.focused ? button.ringColor : Theme.palette.borderStrong

        Rectangle {
            objectName: "overlay"
            anchors.fill: parent
            radius: button.radius
            color: button.filled ? "#FFFFFF" : Theme.brand
            opacity: button.filled
                ? (button.pressed ? 0.10 : (button.hovered ? 0.08 : (button.focused ? 0.10 : 0)))
                : (button.focused && button.kind !== "outlined" ? (button.kind === "icon" ? 0.18 : 0.14)
                   : (button.pressed ? 0.12 : (button.hovered ? 0.06 : 0)))
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                visible: button.glyph !== ""
                glyph: button.glyph
                size: button.kind === "icon" ? 22 : 18
                color: button.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: button.text !== ""
                text: button.text
                color: button.foreground
                font.family: Theme.bodyFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
