import QtQuick
import QtQuick.Controls
import Zelvani.Controls

// A round icon button of the overlay. It never takes focus by itself; the activation keys run it.
Rectangle {
    id: button
    property string icon
    property color iconColor: "white"
    property bool emphasized: false
    property bool large: false
    property string tooltip
    signal pressed()

    readonly property bool isFocused: activeFocus
    width: large ? 62 : (emphasized ? 40 : 36)
    height: width
    radius: width / 2
    color: emphasized ? Theme.brand : (isFocused ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(0, 0, 0, 0.45))
    border.width: isFocused ? 2 : 0
    border.color: "white"
    activeFocusOnTab: true
    Accessible.name: tooltip
    Accessible.role: Accessible.Button


    PlayerIcon {
        anchors.centerIn: parent
        name: button.icon
        color: button.iconColor
        size: button.large ? 28 : 17
    }
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: button.pressed() }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && button.tooltip.length > 0
    ToolTip.text: button.tooltip
    ToolTip.delay: 500

    // Key-down only: a held key runs it once; its repeats pass on.
    Keys.onPressed: event => {
        const activate = event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        event.accepted = activate && !event.isAutoRepeat
        if (event.accepted)
            button.pressed()
    }
}
