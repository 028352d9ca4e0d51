import QtQuick
import Zelvani.Controls

// One fact of the settings dialog: its label, a gap, its value (emphasised in the mono face and
// the accent colour).
Item {
    id: row
    property string label
    property string value
    property bool emphasised: false

    implicitWidth: labelText.implicitWidth + valueText.implicitWidth + 16
    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 8

    Text {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        color: Theme.palette.textMuted
        font.family: Theme.bodyFamily
        font.pixelSize: 13
    }
    Text {
        id: valueText
        objectName: "value"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width - labelText.implicitWidth - 16)
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        text: row.value
        textFormat: Text.PlainText
        color: row.emphasised ? Theme.palette.accent : Theme.palette.text
        font.family: row.emphasised ? Theme.monoFamily : Theme.bodyFamily
        font.pixelSize: 13
        font.weight: row.emphasised ? Font.Bold : Font.DemiBold
    }
}
