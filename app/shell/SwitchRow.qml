import QtQuick
import Zelvani.Controls

// A playback switch of the settings dialog: title, optional subtitle and the switch on the
// trailing side (brand colour when on). The whole row is the tap target: Enter, Space, Select
// or a click flips it.
FocusableCard {
    id: row
    property string title
    property string subtitle
    property bool checked: false
    signal toggled(bool checked)

    radius: 10
    implicitWidth: 320
    implicitHeight: Math.max(texts.implicitHeight, track.height) + 12
    onActivated: row.toggled(!row.checked)

    Item {
        anchors.fill: parent
        Column {
            id: texts
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.right: track.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                color: Theme.palette.text
                font.family: Theme.bodyFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                visible: row.subtitle !== ""
                width: parent.width
                text: row.subtitle
                wrapMode: Text.Wrap
                color: Theme.palette.textMuted
                font.family: Theme.bodyFamily
                font.pixelSize: 12
            }
        }
        Rectangle {
            id: track
            objectName: "track"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 22
            radius: height / 2
            color: row.checked ? Theme.brand : Theme.palette.surfaceAlt
            border.width: row.checked ? 0 : 1
            border.color: Theme.palette.borderStrong
            Behavior on color { ColorAnimation { duration: 120 } }
            Rectangle {
                width: 16
                height: 16
                radius: 8
                anchors.verticalCenter: parent.verticalCenter
                x: row.checked ? parent.width - width - 3 : 3
                color: row.checked ? "#FFFFFF" : Theme.palette.textMuted
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
    }
}
