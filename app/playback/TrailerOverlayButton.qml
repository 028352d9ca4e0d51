import QtQuick
import QtQuick.Controls
import Zelvani.Controls

// A control of the trailer overlay: a rounded dark box with a white icon and an optional label,
// focusable (white ring) and with its tooltip.
FocusableCard {
    id: button
    property string icon
    property string tooltip
    property string label
    signal pressed()

    focusColor: "white"
    radius: 10
    Accessible.name: button.tooltip
    Accessible.role: Accessible.Button
    onActivated: button.pressed()

    Rectangle {
        implicitWidth: row.implicitWidth + 18
        implicitHeight: 38
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.45)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            PlayerIcon { anchors.verticalCenter: parent.verticalCenter; name: button.icon; size: 18 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.label.length > 0
                text: button.label
                color: "white"
                font.weight: Font.ExtraBold
                font.pixelSize: 11
                textFormat: Text.PlainText
            }
        }
    }

    ToolTip.visible: button.hovered && button.tooltip.length > 0
    ToolTip.text: button.tooltip
    ToolTip.delay: 500
}
