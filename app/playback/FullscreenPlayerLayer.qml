import QtQuick
import Zelvani.Playback

// The full-window route: black, above the window's content, showing the view's player UI in the
// full layout. The view moves its one video surface in here while the route is up.
Rectangle {
    id: layer
    required property PlayerViewState viewState
    required property PlayerViewBase view
    readonly property alias videoSlot: playerUi.videoSlot
    signal closed()
    objectName: "fullscreenLayer"
    color: "black"
    z: 10000

    function close() { layer.closed() }

    // The route swallows pointer input meant for what lies below.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }

    PlayerUi {
        id: playerUi
        anchors.fill: parent
        viewState: layer.viewState
        view: layer.view
        fullLayout: true
    }
    Connections {
        target: layer.viewState
        function onCloseFullscreenRequested() { layer.close() }
    }
}
