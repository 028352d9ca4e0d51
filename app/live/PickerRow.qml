import QtQuick
import Zelvani.Controls
import Zelvani.Live

// One row of the live pickers: an optional flag, the title (bold accent when it is the current
// choice, always bold when `strong`), a count and a check mark at the end.
FocusableCard {
    id: row
    property string title
    property string flagCode: ""
    property real flagWidth: 24
    property real flagHeight: 16
    property bool showFlag: false
    property int count: -1
    property bool current: false
    property bool checked: false
    property bool strong: false
    property bool dense: true

    radius: 10
    implicitHeight: row.dense ? 44 : 52

    FlagBadge {
        id: flag
        visible: row.showFlag
        x: 12
        width: row.flagWidth
        height: row.flagHeight
        radius: 3
        code: row.flagCode
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        anchors.left: row.showFlag ? flag.right : parent.left
        anchors.leftMargin: 12
        anchors.right: trailer.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: row.current ? Theme.palette.accent : Theme.palette.text
        font.family: Theme.bodyFamily
        font.pixelSize: 14
        font.weight: row.current || row.strong ? Font.Bold : Font.Medium
    }
    Row {
        id: trailer
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            visible: row.count >= 0
            text: row.count
            color: Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: row.checked
            glyph: Icons.check
            size: 16
            color: Theme.palette.accent
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
