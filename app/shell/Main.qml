import QtQuick
import QtQuick.Window
import Zelvani.Controls
import Zelvani.Shell

// The root of the UI (the window belongs to the runner): the theme, the application-wide keys
// (ShortcutScope), the home shell (or the first-run screen while no source is configured), the
// page stack above it and the window's snack bar.
Rectangle {
    id: root
    required property RootAppState rootState
    color: Theme.palette.background

    Binding {
        target: Theme
        property: "dark"
        value: root.rootState.dark
    }

    ShortcutScope {
        anchors.fill: parent
        focus: true
        Loader {
            id: screen
            anchors.fill: parent
            focus: true
            // Under a page the shell takes no input: a tap that opens a page must not also
            // reach what lies below it.
            enabled: pages.depth === 0
            sourceComponent: root.rootState.hasSource ? homeScreen : firstRunScreen
        }
        PageStack {
            id: pages
            anchors.fill: parent
            homeItem: screen
        }
    }
    SnackBarHost {
        // The loaded screen comes as a QObject: only the home shell has compact.
        bottomMargin: screen.item && screen.item.compact ? 80 : 24 // qmllint disable type
    }
    Component {
        id: homeScreen
        HomeShell {
            focus: true
            // Qt 6.4's linter does not see outer ids inside a Component.
            rootState: root.rootState // qmllint disable unqualified
        }
    }
    Component {
        id: firstRunScreen
        FirstRunScreen {
            focus: true
            rootState: root.rootState // qmllint disable unqualified
        }
    }
}
