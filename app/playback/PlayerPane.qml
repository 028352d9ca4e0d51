import QtQuick

// Where the player view is shown; filled in by the playback subsystem.
Rectangle {
    id: pane
    color: "black"
}
