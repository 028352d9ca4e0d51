import QtQuick

// A text chip of the overlay (speed, aspect, previous/next episode).
Rectangle {
    id: chip
    property string label
    signal pressed()

    readonly property bool isFocused: activeFocus
    implicitWidth: text.implicitWidth + 20
    implicitHeight: 30
    radius: 8
    color: isFocused ? Qt.rgba(1, 1, 1, 0.32) : Qt.rgba(1, 1, 1, 0.16)
    border.width: isFocused ? 2 : 0
    border.color: "white"
    activeFocusOnTab: true
    Accessible.name: label
    Accessible.role: Accessible.Button


    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        color: "white"
        font.bold: true
        font.pixelSize: 13
        textFormat: Text.PlainText
    }
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: chip.pressed() }
    // Key-down only: a held key runs it once; its repeats pass on.
    Keys.onPressed: event => {
        const activate = event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        event.accepted = activate && !event.isAutoRepeat
        if (event.accepted)
            chip.pressed()
    }
}
