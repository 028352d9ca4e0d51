import QtQuick
import Zelvani.Controls
import Zelvani.Live

// One channel of a channel list: logo (or flag), title and quality, the current programme with
// its progress (else the group), and the heart. The heart takes no keyboard focus: by keys the
// row's secondary action toggles the favourite.
FocusableCard {
    id: row
    required property int index
    required property string title
    required property string quality
    required property string groupLabel
    required property string logoUrl
    required property string regionCode
    required property string programmeTitle
    required property real programmeProgress
    required property bool hasProgramme
    required property bool selected
    required property bool favourite

    objectName: "channelRow_" + row.index

    signal tapped(int index)
    signal favouriteTapped(int index)

    radius: 11
    hasSecondaryAction: true
    onActivated: row.tapped(row.index)
    onSecondaryActivated: row.favouriteTapped(row.index)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: row.radius
        color: row.selected ? Theme.palette.accentSoftBackground : "transparent"
        border.width: row.selected ? 1 : 0
        border.color: Theme.palette.accentSoftBorder

        ChannelLogo {
            id: logo
            x: 10
            width: 40
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            source: row.logoUrl
            regionCode: row.regionCode
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.right: heart.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Row {
                width: parent.width
                spacing: 6
                Text {
                    width: Math.min(implicitWidth, parent.width - (qualityText.visible ? qualityText.width + 6 : 0))
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.selected ? Theme.palette.accent : Theme.palette.text
                    font.family: Theme.bodyFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Text {
                    id: qualityText
                    visible: row.quality !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.quality
                    textFormat: Text.PlainText
                    color: Theme.palette.textMuted
                    font.family: Theme.monoFamily
                    font.pixelSize: 10
                    font.bold: true
                }
            }
            Text {
                width: parent.width
                text: row.hasProgramme ? row.programmeTitle : row.groupLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.palette.textMuted
                font.family: Theme.bodyFamily
                font.pixelSize: 12
            }
            Rectangle {
                visible: row.hasProgramme
                width: parent.width
                height: 2
                radius: 1
                color: Theme.palette.border
                Rectangle {
                    width: parent.width * row.programmeProgress
                    height: parent.height
                    radius: 1
                    color: Theme.brand
                }
            }
        }
        // Outside the focus chain: a tap target for the pointer only.
        Item {
            id: heart
            width: 36
            height: 36
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                anchors.centerIn: parent
                glyph: row.favourite ? Icons.heart : Icons.heartOutline
                size: 20
                color: row.favourite ? Theme.brand : Theme.palette.textMuted
            }
            TapHandler { onTapped: row.favouriteTapped(row.index) }
        }
    }
}
