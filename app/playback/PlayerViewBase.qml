import QtQuick

// What a player view takes from its screen and tells it: the inputs, which of the optional
// controls the screen has, and the requests those controls make. The player UI inside the view
// names this type rather than PlayerView, as QML types may not refer to each other in a cycle.
FocusScope {
    property var entry: null
    property var programme: null
    property bool isFavourite: false
    property bool preferHls: false
    property bool autoPlay: true
    property bool standalone: false
    property string subtitle: ""
    property list<Component> overlayActions
    // The screen has a previous / next entry, a "Save" and a guide for this view.
    property bool hasPrevious: false
    property bool hasNext: false
    property bool showsFavourite: false
    property bool showsGuide: false

    // Back in a standalone view: the page leaves.
    signal backRequested()
    signal previousRequested()
    signal nextRequested()
    signal favouriteToggleRequested()
    signal guideRequested()
}
