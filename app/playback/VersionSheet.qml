import QtQuick
import QtQuick.Controls
import Zelvani.Controls
import Zelvani.Playback

// "Choose Version (n)": one row per version of the title; the current one is selected and
// focused. Picking a row closes the sheet first, then switches.
AppPopup {
    id: sheet
    required property EpisodePlayerState playerState

    bottomSheet: true
    initialFocusItem: rows.selectedItem
    background: Rectangle {
        color: "#17151E"
        radius: 18
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 18; color: parent.color }
    }

    Column {
        width: sheet.availableWidth
        spacing: 12
        Row {
            spacing: 10
            AppIcon { glyph: "\ue8f4"; size: 20; color: Theme.brand; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: "Choose Version (" + sheet.playerState.choiceCount + ")"
                color: "white"; font.weight: Font.ExtraBold; font.pixelSize: 17
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Flickable {
            width: parent.width
            height: Math.min(rows.implicitHeight, sheet.areaHeight * 0.9 - 120)
            contentHeight: rows.implicitHeight
            clip: true
            Column {
                id: rows
                width: parent.width
                spacing: 8
                property Item selectedItem: null
                Repeater {
                    model: sheet.playerState.versionRows
                    delegate: FocusableCard {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "versionRow" + row.index
                        // Qt 6.4's linter does not see outer ids inside a Component.
                        width: rows.width // qmllint disable unqualified
                        implicitHeight: 58
                        radius: 12
                        Component.onCompleted: if (row.modelData.selected) rows.selectedItem = row
                        onActivated: {
                            sheet.close() // qmllint disable unqualified
                            sheet.playerState.pickVersion(row.index)
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: row.modelData.selected ? Qt.rgba(0.882, 0.114, 0.282, 0.18) : "#221F2B"
                            border.color: row.modelData.selected ? Theme.brand : Qt.rgba(1, 1, 1, 0.10)
                            Row {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                spacing: 12
                                FlagBadge { code: row.modelData.language; width: 22; height: 15; anchors.verticalCenter: parent.verticalCenter }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 22 - 36 - 24
                                    Text {
                                        text: row.modelData.subtitle
                                        color: "white"; font.weight: Font.ExtraBold; font.pixelSize: 14
                                        textFormat: Text.PlainText
                                    }
                                    Text {
                                        width: parent.width
                                        text: row.modelData.name
                                        color: Qt.rgba(1, 1, 1, 0.62); font.pixelSize: 12
                                        elide: Text.ElideRight; maximumLineCount: 1
                                        textFormat: Text.PlainText
                                    }
                                }
                                AppIcon {
                                    visible: row.modelData.selected
                                    glyph: "\ue5ca"; size: 20; color: Theme.brand
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
