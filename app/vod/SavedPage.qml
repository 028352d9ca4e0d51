import QtQuick
import Zelvani.Controls
import Zelvani.Playback
import Zelvani.Vod

// The Saved tab: the favourites found in the library, live channels first, narrowed as the
// user types; a row opens the entry in the item-list player, its heart takes it off.
Item {
    id: page
    // The home shell's state and whether this page is shown.
    property HomeShellInterface shell: null
    property bool active: false

    readonly property bool compact: page.width < 600

    SavedController {
        id: saved
        library: page.shell ? page.shell.libraryValue : undefined
        favouriteIds: page.shell ? page.shell.favouriteIdsValue : undefined
        onPlayed: (id) => { if (page.shell) page.shell.recordRecentId(id) }
        onOpenRequested: (entry) => Routes.push(playerPage, {
            entries: entry, startIndex: 0, preferHls: page.shell ? page.shell.preferHls : false, shell: page.shell
        })
        onToggleFavouriteRequested: (id) => { if (page.shell) page.shell.toggleFavouriteId(id) }
    }
    Component { id: playerPage; ItemListPlayerPage {} }

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: page.compact ? 108 : 68
        color: Theme.palette.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.palette.border }
        Row {
            id: titleRow
            x: 20
            y: page.compact ? 12 : (header.height - height) / 2
            spacing: 10
            Text { text: "Saved"; color: Theme.palette.text; font.bold: true; font.family: Theme.displayFamily; font.pixelSize: 22; anchors.verticalCenter: parent.verticalCenter }
            Rectangle {
                objectName: "savedCount"
                width: countText.implicitWidth + 14; height: 22; radius: 11
                color: Theme.palette.surfaceAlt
                anchors.verticalCenter: parent.verticalCenter
                Text { id: countText; anchors.centerIn: parent; text: saved.shownCount; color: Theme.palette.textMuted; font.bold: true; font.pixelSize: 12 }
            }
        }
        KeyNavigationScope {
            x: page.compact ? 20 : parent.width - width - 20
            y: page.compact ? titleRow.y + titleRow.height + 10 : (header.height - height) / 2
            width: page.compact ? parent.width - 40 : 220
            height: 40
            AppTextField {
                id: searchField
                objectName: "savedSearchField"
                anchors.fill: parent
                topPadding: 8; bottomPadding: 8
                leftPadding: 40
                rightPadding: saved.searchText !== "" ? 40 : 14
                font.pixelSize: 14
                placeholderText: "Search saved..."
                onTextEdited: saved.searchText = searchField.text
                AppIcon { x: 12; anchors.verticalCenter: parent.verticalCenter; glyph: "\ue8b6"; size: 20 }
                FocusableCard {
                    visible: saved.searchText !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 28; implicitHeight: 28; radius: 14
                    onActivated: { searchField.text = ""; saved.clearSavedSearch() }
                    AppIcon { anchors.centerIn: parent; glyph: "\ue5cd"; size: 18 }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "savedList"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        anchors.margins: 16
        visible: saved.shownCount > 0
        clip: true
        spacing: 8
        model: saved.rows
        keyNavigationEnabled: false
        delegate: Loader {
            id: rowLoader
            required property int index
            required property string kind
            required property string heading
            required property string title
            required property string group
            required property string regionCode
            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
            width: list.width // qmllint disable unqualified
            sourceComponent: rowLoader.kind === "heading" ? headingRow : entryRow
            Component {
                id: headingRow
                Text {
                    topPadding: 10
                    text: rowLoader.heading // qmllint disable unqualified
                    color: Theme.palette.textMuted; font.bold: true; font.pixelSize: 13
                }
            }
            Component {
                id: entryRow
                FocusableCard {
                    objectName: "savedRow" + rowLoader.index // qmllint disable unqualified
                    implicitHeight: 60
                    radius: 12
                    onActivated: saved.openSavedItem(rowLoader.index) // qmllint disable unqualified
                    Rectangle {
                        anchors.fill: parent; radius: 12
                        color: Theme.palette.surface; border.color: Theme.palette.border
                        FlagBadge { id: flag; x: 14; anchors.verticalCenter: parent.verticalCenter; code: rowLoader.regionCode; width: 24; height: 16 } // qmllint disable unqualified
                        Column {
                            anchors { left: flag.right; leftMargin: 12; right: removeButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                            // qmllint disable unqualified
                            Text { width: parent.width; text: rowLoader.title; color: Theme.palette.text; font.bold: true; font.pixelSize: 14; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
                            Text { width: parent.width; text: rowLoader.group; color: Theme.palette.textMuted; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
                            // qmllint enable unqualified
                        }
                        // Reached with the pointer only: keyboard focus goes from row to row.
                        Item {
                            id: removeButton
                            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                            width: 36; height: 36
                            AppIcon { anchors.centerIn: parent; glyph: Icons.heart; size: 22; color: Theme.brand }
                            ToolTipArea { text: "Remove from Saved" }
                            TapHandler { onTapped: saved.removeSavedItem(rowLoader.index) } // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        visible: saved.shownCount === 0
        spacing: 8
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: Icons.heartOutline; size: 54 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Nothing saved yet"; color: Theme.palette.text; font.bold: true; font.pixelSize: 17 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Tap the heart icon on any live channel, movie, or series."; color: Theme.palette.textMuted; font.pixelSize: 13 }
    }
}
