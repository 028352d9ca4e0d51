import QtQuick
import Zelvani.Controls
import Zelvani.Live

// One programme of the guide sheet: its time range (accent while it runs), title and description.
Item {
    id: row
    property string timeRange
    property string title
    property string description
    property bool running: false

    implicitHeight: Math.max(times.implicitHeight, texts.implicitHeight) + 20

    Text {
        id: times
        x: 16
        y: 10
        width: 92
        text: row.timeRange
        color: row.running ? Theme.palette.accent : Theme.palette.textMuted
        font.family: Theme.monoFamily
        font.pixelSize: 11
        font.bold: true
    }
    Column {
        id: texts
        anchors.left: times.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 10
        spacing: 3
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.palette.text
            font.family: Theme.bodyFamily
            font.pixelSize: 14
            font.weight: row.running ? Font.Bold : Font.Medium
        }
        Text {
            width: parent.width
            visible: row.description !== ""
            text: row.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 13
        }
    }
}
