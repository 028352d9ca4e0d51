import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// One entry of a list over the whole window, with previous/next and "Save". The favourites are
// read from the home shell's current set, so the button follows every toggle.
FocusScope {
    id: page
    // A QList<PlaylistEntry> or a single PlaylistEntry.
    property var entries
    property int startIndex: 0
    property bool preferHls: false
    // The home shell: favourites and recents.
    property HomeShellInterface shell: null

    focus: true
    Rectangle { anchors.fill: parent; color: "black" }

    ItemListPlayerState {
        id: playerState
        entries: page.entries
        startIndex: page.startIndex
        // The home shell's state is a type of a module above this one: it comes as a QtObject.
        favouriteIds: page.shell ? page.shell.favouriteIdsValue : undefined
        onPlayed: (id) => { if (page.shell) page.shell.recordRecentId(id) }
        onToggleFavouriteRequested: (id) => { if (page.shell) page.shell.toggleFavouriteId(id) }
    }

    PlayerView {
        objectName: "itemListPlayer"
        anchors.fill: parent
        focus: true
        entry: playerState.currentEntry
        isFavourite: playerState.isFavourite
        preferHls: page.preferHls
        autoPlay: true
        standalone: true
        subtitle: playerState.subtitle
        hasPrevious: playerState.hasPrevious
        hasNext: playerState.hasNext
        showsFavourite: true
        onBackRequested: Routes.pop()
        onFavouriteToggleRequested: playerState.toggleFavourite()
        onPreviousRequested: playerState.stepEntry(-1)
        onNextRequested: playerState.stepEntry(1)
    }
}
