import QtQuick
import Zelvani.Controls
import Zelvani.Live

// One entry of the category column: the all-channels row, the "PINNED" header, a region header
// (picks that region) or a category (picks it; its secondary action pins or unpins it).
FocusableCard {
    id: entry
    required property LiveTvScreenState live
    required property string kind
    required property string label
    required property string fullName
    required property string regionCode
    required property int count
    required property bool selected
    required property bool pinned

    readonly property bool isHeader: entry.kind === "pinned"
    readonly property bool isRegion: entry.kind === "region"
    objectName: entry.kind === "all" ? "allChannelsRow" : (entry.kind === "category" ? "category_" + entry.fullName : "")

    hasAction: !entry.isHeader
    hasSecondaryAction: entry.kind === "category"
    radius: 9
    onActivated: {
        if (entry.kind === "all")
            entry.live.pickAllCategories()
        else if (entry.isRegion)
            entry.live.pickRegionHeader(entry.regionCode)
        else
            entry.live.pickCategory(entry.fullName)
    }
    onSecondaryActivated: entry.live.togglePinnedCategory(entry.fullName)

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        radius: entry.radius
        color: entry.selected ? Theme.palette.accentSoftBackground : "transparent"

        Loader {
            anchors.fill: parent
            // Only the look of this entry's kind is built.
            sourceComponent: entry.isHeader ? pinnedHeader : (entry.isRegion ? regionHeader : categoryLook)
        }
    }

    Component {
        id: pinnedHeader
        Item {
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                spacing: 5
                AppIcon { glyph: Icons.pin; size: 12; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "PINNED"
                    color: Theme.palette.textMuted
                    font.family: Theme.bodyFamily
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.letterSpacing: 0.8
                }
            }
        }
    }
    Component {
        id: regionHeader
        Item {
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                FlagBadge { code: entry.regionCode; width: 16; height: 11; radius: 2; anchors.verticalCenter: parent.verticalCenter } // qmllint disable unqualified
                Text {
                    text: entry.regionCode // qmllint disable unqualified
                    color: Theme.palette.accent
                    font.family: Theme.bodyFamily
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    width: parent.width - 80
                    text: entry.label // qmllint disable unqualified
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.palette.textMuted
                    font.family: Theme.bodyFamily
                    font.pixelSize: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
    Component {
        id: categoryLook
        // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
        Item {
            AppIcon {
                id: pinIcon
                x: 8
                visible: entry.pinned // qmllint disable unqualified
                glyph: Icons.pin
                size: 14
                color: Theme.palette.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            FlagBadge {
                id: flag
                x: 8
                // qmllint disable unqualified
                visible: !entry.pinned && entry.kind === "category" && entry.regionCode !== ""
                code: visible ? entry.regionCode : ""
                // qmllint enable unqualified
                width: 17
                height: 12
                radius: 2
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: pinIcon.visible || flag.visible ? 32 : 8
                anchors.right: countText.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: entry.label // qmllint disable unqualified
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: entry.selected ? Theme.palette.accent : Theme.palette.text // qmllint disable unqualified
                font.family: Theme.bodyFamily
                font.pixelSize: 13
                font.weight: entry.selected ? Font.Bold : Font.Medium // qmllint disable unqualified
            }
            Text {
                id: countText
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                text: entry.count
                color: entry.selected ? Theme.palette.accent : Theme.palette.textMuted
                // qmllint enable unqualified
                font.family: Theme.monoFamily
                font.pixelSize: 11
            }
        }
    }
}
