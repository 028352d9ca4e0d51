import QtQuick
import Zelvani.Playback
import Zelvani.Controls

// The one player of the application: one entry, its own engine and overlay, embedded as a
// preview or standalone as a whole page. Its inputs, flags and requests are in PlayerViewBase.
PlayerViewBase {
    id: playerView

    readonly property PlayerViewState viewState: playerState
    readonly property bool fullscreenUp: playerState.fullscreenUp

    function enterFullscreen() { playerState.enterFullscreen() }

    PlayerViewState {
        id: playerState
        entry: playerView.entry
        programme: playerView.programme
        isFavourite: playerView.isFavourite
        preferHls: playerView.preferHls
        autoPlay: playerView.autoPlay
        standalone: playerView.standalone
        hasPrevious: playerView.hasPrevious
        hasNext: playerView.hasNext
        onPreviousRequested: playerView.previousRequested()
        onNextRequested: playerView.nextRequested()
        onBackRequested: playerView.backRequested()
        onFullscreenRouteRequested: playerView.pushRoute()
    }

    // The one video surface of the playerView. It moves straight from the pane to the route and back
    // (same window), so its render context lives on; it is never left without a parent.
    VideoSurface {
        id: surface
        engine: playerState.engine
        parent: playerView.route ? playerView.route.videoSlot : pane
        anchors.fill: parent
        visible: playerState.hasEntry && (playerView.route !== null || !playerState.fullscreenUp)
    }

    property FullscreenPlayerLayer route: null
    Component { id: routeComponent; FullscreenPlayerLayer {} }

    function pushRoute() {
        const host = playerView.Window.window ? playerView.Window.window.contentItem : null
        if (!host || route)
            return
        route = routeComponent.createObject(host, { viewState: playerState, view: playerView,
                                                    width: Qt.binding(() => host.width), height: Qt.binding(() => host.height) })
        route.closed.connect(playerView.popRoute)
    }
    function popRoute() {
        if (!route)
            return
        const old = route
        route = null
        old.destroy()  // after the surface has moved back to the pane
        playerState.fullscreenClosed()
        if (!playerView.standalone)
            playerView.forceActiveFocus()
    }
    // A playerView that goes while its route is up takes the route with it.
    Component.onDestruction: if (route) route.destroy()

    // Frame: empty state, embedded pane or standalone page.
    Rectangle {
        objectName: "emptyState"
        anchors.fill: parent
        visible: !playerState.hasEntry
        color: "#0A090E"
        radius: playerView.standalone ? 0 : 14
        border.width: playerView.standalone ? 0 : 1
        border.color: Theme.palette.border
        Column {
            anchors.centerIn: parent
            spacing: 10
            PlayerIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "tv"; size: 34; opacity: 0.35 }
            Text { text: "Select a channel to watch"; color: Qt.rgba(1, 1, 1, 0.55); font.pixelSize: 14 }
        }
    }
    Rectangle {
        id: pane
        anchors.fill: parent
        visible: playerState.hasEntry
        color: "black"
        radius: playerView.standalone ? 0 : 14
        clip: true
        Loader {
            id: paneUi
            z: 1
            anchors.fill: parent
            active: !playerState.fullscreenUp
            focus: true
            sourceComponent: PlayerUi {
                // Qt 6.4's linter does not see outer ids inside a Component.
                // qmllint disable unqualified
                viewState: playerState
                view: playerView
                fullLayout: playerView.standalone
                // qmllint enable unqualified
            }
        }
    }
}
