import QtQuick
import Zelvani.Controls

// The poster tile of one title: kind badge, rating, in-library check, title and year. It draws
// its own focus (brand border and glow) and hover looks.
FocusableCard {
    id: card
    property string title
    property string subtitle
    property string posterUrl
    property string ratingText
    property string kindBadge
    property bool isMovie: true
    property bool inLibrary: false

    readonly property bool active: card.focused || card.hovered
    readonly property var curve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]

    radius: 12
    showFocusDecoration: false
    drawsOwnState: true

    Item {
        anchors.fill: parent
        Rectangle {
            id: box
            objectName: "posterBox"
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: texts.top; bottomMargin: 8 }
            radius: 13
            color: Theme.palette.surfaceAlt
            border.width: card.focused ? 2 : 1
            border.color: card.focused ? Theme.brand : (card.hovered ? Qt.rgba(1, 1, 1, 0.32) : Theme.palette.border)
            Behavior on border.width { NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: card.curve } }

            // Shadow under the box while active.
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 8
                anchors.bottomMargin: -8
                radius: 13
                color: card.focused ? Qt.rgba(0.882, 0.114, 0.282, 0.35) : Qt.rgba(0, 0, 0, 0.42)
                opacity: card.active ? 0.6 : 0
                Behavior on opacity { NumberAnimation { duration: 160 } }
            }
            RemoteImage {
                id: poster
                anchors.fill: parent
                anchors.margins: 1
                url: card.posterUrl
                radius: 12
                zoom: card.active ? 1.05 : 1.0
                Behavior on zoom { NumberAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: card.curve } }
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !poster.ready
                glyph: "\ue3f4"
                size: 28
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: 12
                opacity: card.active ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 160 } }
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.05) }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.35) }
                }
            }
            Rectangle {
                objectName: "kindBadge"
                x: 7; y: 7
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 6
                radius: 5
                color: card.isMovie ? Qt.rgba(0.882, 0.114, 0.282, 0.92) : Qt.rgba(0.055, 0.647, 0.914, 0.92)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.kindBadge
                    color: "white"; font.pixelSize: 10; font.weight: Font.ExtraBold; font.letterSpacing: 0.4
                }
            }
            Rectangle {
                visible: card.ratingText !== ""
                anchors { right: parent.right; top: parent.top; margins: 7 }
                width: ratingRow.implicitWidth + 10
                height: 20
                radius: 5
                color: Qt.rgba(0, 0, 0, 0.74)
                Row {
                    id: ratingRow
                    anchors.centerIn: parent
                    spacing: 3
                    AppIcon { glyph: "\ue838"; size: 12; color: "#F59E0B"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: card.ratingText; color: "white"; font.pixelSize: 11; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Rectangle {
                objectName: "inLibraryMark"
                visible: card.inLibrary
                anchors { right: parent.right; bottom: parent.bottom; margins: 7 }
                width: 26; height: 26; radius: 13
                color: "#10B981"
                AppIcon { anchors.centerIn: parent; glyph: "\ue5ca"; size: 17; color: "white" }
            }
        }
        Column {
            id: texts
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            spacing: 2
            Text {
                width: parent.width
                text: card.title
                color: Theme.palette.text
                opacity: card.active ? 1 : 0.92
                font.pixelSize: 13; font.bold: true
                elide: Text.ElideRight; maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: card.subtitle
                color: Theme.palette.textMuted
                font.pixelSize: 12
                elide: Text.ElideRight; maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
