import QtQuick
import Zelvani.Controls

// One episode of the selected season: still with its number, a play disc when the current
// version holds it, the title with "PLAY" or "In ..." and the facts and overview.
FocusableCard {
    id: tile
    property string title
    property string code
    property bool hasOwnEntry: false
    property string availability
    property string airDate
    property string runtimeText
    property string ratingText
    property string overview
    property string stillUrl
    property bool wide: true
    property real thumbWidth: 176
    property real thumbHeight: 99
    property int overviewLines: 3
    readonly property bool active: tile.focused || tile.hovered

    radius: 12
    showFocusDecoration: false
    drawsOwnState: true
    implicitHeight: Math.max(tile.thumbHeight, textColumn.implicitHeight) + 24

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tile.active ? Theme.palette.surfaceAlt : Theme.palette.surface
        border.width: tile.focused ? 1.8 : 1
        border.color: tile.focused ? Theme.brand : (tile.hovered ? Theme.palette.borderStrong : Theme.palette.border)
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            id: thumb
            x: 12; y: 12
            width: tile.thumbWidth; height: tile.thumbHeight
            radius: 8
            color: Theme.palette.surfaceAlt
            clip: true
            RemoteImage {
                id: still
                anchors.fill: parent
                url: tile.stillUrl
                radius: 8
                zoom: tile.active ? 1.04 : 1.0
                Behavior on zoom { NumberAnimation { duration: 200 } }
            }
            AppIcon { anchors.centerIn: parent; visible: tile.stillUrl === ""; glyph: "\ue04a"; size: 26 }
            Rectangle {
                x: 6; y: 6
                width: codeText.implicitWidth + 10; height: 18; radius: 4
                color: Qt.rgba(0, 0, 0, 0.76)
                Text { id: codeText; anchors.centerIn: parent; text: tile.code; color: "white"; font.pixelSize: 10; font.bold: true }
            }
            Rectangle {
                visible: tile.hasOwnEntry
                anchors.centerIn: parent
                width: 34; height: 34; radius: 17
                color: Theme.brand
                AppIcon { anchors.centerIn: parent; glyph: "\ue037"; size: 22; color: "white" }
            }
        }
        Column {
            id: textColumn
            anchors { left: thumb.right; leftMargin: 14; right: parent.right; rightMargin: 14; top: thumb.top }
            spacing: 6
            Row {
                width: parent.width
                spacing: 8
                Text {
                    width: Math.min(implicitWidth, parent.width - badge.width - 8)
                    text: tile.title
                    color: Theme.palette.text
                    font.bold: true
                    font.pixelSize: tile.wide ? 15 : 13.5
                    maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Rectangle {
                    id: badge
                    visible: tile.availability !== ""
                    width: visible ? badgeText.implicitWidth + 12 : 0
                    height: 20; radius: 5
                    color: tile.hasOwnEntry ? Theme.brand : Theme.palette.surfaceAlt
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: tile.availability
                        color: tile.hasOwnEntry ? "white" : Theme.palette.textMuted
                        font.pixelSize: 11; font.bold: true
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 10
                Text { visible: tile.airDate !== ""; text: tile.airDate; color: Theme.palette.textMuted; font.pixelSize: 12; textFormat: Text.PlainText }
                Text { visible: tile.runtimeText !== ""; text: tile.runtimeText; color: Theme.palette.textMuted; font.pixelSize: 12 }
                Text { visible: tile.ratingText !== ""; text: "★ " + tile.ratingText; color: "#F59E0B"; font.bold: true; font.pixelSize: 12 }
            }
            Text {
                visible: tile.overview !== ""
                width: parent.width
                text: tile.overview
                color: Theme.palette.textMuted
                font.pixelSize: 13
                lineHeight: 1.45
                maximumLineCount: tile.overviewLines; wrapMode: Text.Wrap; elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }
}
