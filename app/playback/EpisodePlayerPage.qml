import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// A movie or an episode over the whole window: previous/next through the watched version's
// episodes, "Episode n of m" under the title, a version chip that opens the version sheet, and
// "Save" for the playing entry.
FocusScope {
    id: page
    // A PlaylistEntry, a QList<PlaylistEntry> and a QList<VersionChoice> from the details page.
    property var entry
    property var entries
    property var versionChoices
    property bool preferHls: false
    // The position of a version the user switched to.
    signal versionChanged(int position)
    // The home shell: "Save" reads its current set.
    property HomeShellInterface shell: null
    // Through a property of its own: the state's one change signal would otherwise make the chip
    // anew on every switch, taking the focus from it.
    readonly property bool versionChipShown: playerState.showVersionChip

    focus: true
    Rectangle { anchors.fill: parent; color: "black" }

    EpisodePlayerState {
        id: playerState
        entry: page.entry
        entries: page.entries
        versionChoices: page.versionChoices
        // The home shell's state is a type of a module above this one: it comes as a QtObject.
        favouriteIds: page.shell ? page.shell.favouriteIdsValue : undefined
        Component.onCompleted: playerState.start()
        onVersionChanged: (position) => page.versionChanged(position)
        onToggleFavouriteRequested: (id) => { if (page.shell) page.shell.toggleFavouriteId(id) }
    }

    PlayerView {
        id: player
        objectName: "episodePlayer"
        anchors.fill: parent
        focus: true
        entry: playerState.currentEntry
        isFavourite: playerState.isFavourite
        preferHls: page.preferHls
        autoPlay: true
        standalone: true
        subtitle: playerState.subtitle
        overlayActions: page.versionChipShown ? [versionChip] : []
        hasPrevious: playerState.hasPrevious
        hasNext: playerState.hasNext
        showsFavourite: page.shell !== null
        onBackRequested: Routes.pop()
        onFavouriteToggleRequested: playerState.toggleFavourite()
        onPreviousRequested: playerState.previous()
        onNextRequested: playerState.next()
    }

    Component {
        id: versionChip
        FocusableCard {
            objectName: "versionChip"
            radius: 10
            implicitWidth: chipRow.implicitWidth + 20
            implicitHeight: 32
            // Qt 6.4's linter does not see outer ids inside a Component.
            onActivated: sheet.open() // qmllint disable unqualified
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.12)
                border.color: Qt.rgba(1, 1, 1, 0.28)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    FlagBadge { code: playerState.chipLanguage; width: 16; height: 11; anchors.verticalCenter: parent.verticalCenter } // qmllint disable unqualified
                    Text {
                        text: playerState.chipSubtitle // qmllint disable unqualified
                        color: "white"; font.bold: true; font.pixelSize: 12
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    AppIcon { glyph: "\ue5cf"; size: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }

    VersionSheet {
        id: sheet
        playerState: playerState
    }
}
