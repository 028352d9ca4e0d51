import QtQuick
import Zelvani.Controls

// The featured title above the rows: its backdrop under two gradients, its badge, year and
// rating, title, overview and a "View Details" pill.
FocusableCard {
    id: banner
    property var item: ({})
    property bool compact: false
    readonly property bool active: banner.focused || banner.hovered
    readonly property var curve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]

    radius: 12
    showFocusDecoration: false
    drawsOwnState: true
    implicitHeight: banner.compact ? 196 : 310
    Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: banner.curve } }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.palette.surface
        border.width: banner.focused ? 2 : 1
        border.color: banner.focused ? Theme.brand : (banner.hovered ? Qt.rgba(1, 1, 1, 0.22) : Theme.palette.border)
        RemoteImage {
            anchors.fill: parent
            anchors.margins: 1
            url: banner.item.backdropUrl || ""
            radius: 17
            alignTop: true
            zoom: banner.active ? 1.025 : 1.0
            Behavior on zoom { NumberAnimation { duration: 260; easing.type: Easing.Bezier; easing.bezierCurve: banner.curve } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.78) }
                GradientStop { position: 0.65; color: Qt.rgba(0, 0, 0, 0.1) }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            gradient: Gradient {
                GradientStop { position: 0.4; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
            }
        }
        Column {
            anchors { left: parent.left; bottom: parent.bottom; margins: banner.compact ? 16 : 28 }
            width: Math.min(580, parent.width - 40)
            spacing: 10
            Flow {
                width: parent.width
                spacing: 10
                Rectangle {
                    width: featuredText.implicitWidth + 14; height: 22; radius: 5; color: Theme.brand
                    Text { id: featuredText; anchors.centerIn: parent; text: banner.item.badge || ""; color: "white"; font.pixelSize: 11; font.weight: Font.ExtraBold }
                }
                Text { visible: (banner.item.year || "") !== ""; text: banner.item.year || ""; color: "white"; font.pixelSize: 13; height: 22; verticalAlignment: Text.AlignVCenter }
                Row {
                    visible: (banner.item.ratingText || "") !== ""
                    height: 22
                    spacing: 3
                    AppIcon { glyph: "\ue838"; size: 14; color: "#F59E0B"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: banner.item.ratingText || ""; color: "white"; font.pixelSize: 13; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Text {
                width: parent.width
                text: banner.item.title || ""
                color: "white"
                font.weight: Font.ExtraBold
                font.family: Theme.displayFamily
                font.pixelSize: banner.compact ? 22 : 30
                maximumLineCount: banner.compact ? 1 : 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                visible: (banner.item.overview || "") !== ""
                width: Math.min(540, parent.width)
                text: banner.item.overview || ""
                color: Qt.rgba(1, 1, 1, 0.82)
                font.pixelSize: 13
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Rectangle {
                width: pill.implicitWidth + 26; height: 34; radius: 17; color: Theme.brand
                Row {
                    id: pill
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon { glyph: "\ue88e"; size: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "View Details"; color: "white"; font.bold: true; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
}
