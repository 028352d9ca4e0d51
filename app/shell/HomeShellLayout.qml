import QtQuick
import QtQuick.Layouts
import Zelvani.Controls
import Zelvani.Live
import Zelvani.Vod

// The home shell's layout, rebuilt from its state: a navigation rail beside the body in larger
// windows, a compact header and bottom tabs in small ones; the body is the loading view, the
// pages or the error view. The three pages stay alive; hidden ones take no focus.
Rectangle {
    id: layout

    // The HomeShellState; the tests give a stand-in of the interface.
    required property HomeShellInterface shell
    // The on-screen keyboard's height over the window (the linter knows Qt.inputMethod only as a
    // QObject).
    property real bottomInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type

    signal toggleTheme()
    signal openSettings()

    readonly property bool compact: layout.width < 680 || layout.height < 460
    readonly property bool keyboardOpen: layout.bottomInset > 100
    readonly property bool canExpand: !layout.compact && layout.width >= 1060
    readonly property bool wide: layout.canExpand && layout.shell.railExpanded
    readonly property bool showingPages: !layout.shell.loading && !layout.shell.hasLoadError
    readonly property string themeLabel: Theme.palette.isDark ? "Light Mode" : "Dark Mode"
    readonly property string themeGlyph: Theme.palette.isDark ? Icons.lightMode : Icons.darkMode

    color: Theme.palette.background

    onShowingPagesChanged: if (layout.showingPages) console.info("zelvani: tab frame shown")

    // The rail, the compact header, the bottom tabs and each page are focus groups: the arrows
    // stay inside a page and reach the rail only by Left from its leftmost controls.
    Component.onCompleted: {
        for (const group of [rail, header, tabs, livePage, vodPage, savedPage])
            FocusNavigator.setGroup(group, true)
    }

    // Navigation rail (larger windows).
    FocusScope {
        id: rail
        objectName: "navigationRail"
        visible: !layout.compact
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: layout.wide ? 220 : 68
        Behavior on width {
            NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0] }
        }

        Rectangle {
            anchors.fill: parent
            color: Theme.palette.surface
            clip: true
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.palette.border
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                anchors.rightMargin: 11
                spacing: 6

                RowLayout {
                    visible: layout.wide
                    Layout.fillWidth: true
                    Layout.bottomMargin: 10
                    AppLogo {
                        markSize: 30
                        textSize: 16
                        Layout.leftMargin: 4
                    }
                    Item { Layout.fillWidth: true }
                    FocusableCard {
                        objectName: "collapseRail"
                        implicitWidth: 32
                        implicitHeight: 32
                        radius: 8
                        onActivated: layout.shell.railExpanded = false
                        AppIcon { anchors.centerIn: parent; glyph: Icons.collapse; size: 20 }
                    }
                }
                LogoMark {
                    visible: !layout.wide
                    size: 32
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    Layout.bottomMargin: layout.canExpand ? 0 : 10
                }
                FocusableCard {
                    objectName: "expandRail"
                    visible: !layout.wide && layout.canExpand
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 10
                    implicitWidth: 32
                    implicitHeight: 32
                    radius: 8
                    onActivated: layout.shell.railExpanded = true
                    AppIcon { anchors.centerIn: parent; glyph: Icons.expand; size: 20 }
                }

                RailNavItem {
                    objectName: "railLive"
                    Layout.fillWidth: true
                    glyph: Icons.television
                    label: "Live TV"
                    count: layout.shell.loading ? -1 : layout.shell.liveCount
                    selected: layout.shell.currentPage === 0
                    expanded: layout.wide
                    primary: true
                    onActivated: layout.shell.showPage(0)
                }
                RailNavItem {
                    objectName: "railVod"
                    Layout.fillWidth: true
                    glyph: Icons.film
                    label: "Movies & Series"
                    selected: layout.shell.currentPage === 1
                    expanded: layout.wide
                    onActivated: layout.shell.showPage(1)
                }
                RailNavItem {
                    objectName: "railSaved"
                    Layout.fillWidth: true
                    glyph: Icons.heartOutline
                    label: "Saved"
                    count: layout.shell.favouriteCount > 0 ? layout.shell.favouriteCount : -1
                    selected: layout.shell.currentPage === 2
                    expanded: layout.wide
                    onActivated: layout.shell.showPage(2)
                }

                Item { Layout.fillHeight: true }
                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: Theme.palette.border
                }
                RailNavItem {
                    objectName: "railReload"
                    Layout.fillWidth: true
                    glyph: Icons.refresh
                    label: "Reload"
                    expanded: layout.wide
                    onActivated: layout.shell.reloadLibrary()
                }
                RailNavItem {
                    objectName: "railTheme"
                    Layout.fillWidth: true
                    glyph: layout.themeGlyph
                    label: layout.themeLabel
                    expanded: layout.wide
                    onActivated: layout.toggleTheme()
                }
                RailNavItem {
                    objectName: "railSettings"
                    Layout.fillWidth: true
                    glyph: Icons.gear
                    label: "Settings"
                    expanded: layout.wide
                    onActivated: layout.openSettings()
                }
            }
        }
    }

    // Compact header (small windows).
    Rectangle {
        id: header
        objectName: "compactHeader"
        visible: layout.compact
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 52
        color: Theme.palette.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.palette.border
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 10
            spacing: 8
            AppLogo {
                markSize: 26
                textSize: 15.5
            }
            Item { Layout.fillWidth: true }
            HeaderIconButton {
                objectName: "headerReload"
                glyph: Icons.refresh
                label: "Reload Playlist"
                onActivated: layout.shell.reloadLibrary()
            }
            HeaderIconButton {
                objectName: "headerTheme"
                glyph: layout.themeGlyph
                label: layout.themeLabel
                onActivated: layout.toggleTheme()
            }
            HeaderIconButton {
                objectName: "headerSettings"
                glyph: Icons.gear
                label: "Settings"
                onActivated: layout.openSettings()
            }
        }
    }

    // Bottom tabs (small windows, hidden while the on-screen keyboard is up).
    FocusScope {
        id: tabs
        objectName: "bottomTabs"
        visible: layout.compact && !layout.keyboardOpen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 64
        Rectangle {
            anchors.fill: parent
            color: Theme.palette.surface
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.palette.border
            }
            Row {
                anchors.fill: parent
                anchors.topMargin: 2
                BottomTabItem {
                    objectName: "tabLive"
                    width: parent.width / 3
                    height: parent.height
                    glyph: Icons.television
                    label: "Live TV"
                    selected: layout.shell.currentPage === 0
                    onActivated: layout.shell.showPage(0)
                }
                BottomTabItem {
                    objectName: "tabVod"
                    width: parent.width / 3
                    height: parent.height
                    glyph: Icons.film
                    label: "Movies & Series"
                    selected: layout.shell.currentPage === 1
                    onActivated: layout.shell.showPage(1)
                }
                BottomTabItem {
                    objectName: "tabSaved"
                    width: parent.width / 3
                    height: parent.height
                    glyph: Icons.heartOutline
                    label: "Saved"
                    count: layout.shell.favouriteCount
                    selected: layout.shell.currentPage === 2
                    onActivated: layout.shell.showPage(2)
                }
            }
        }
    }

    Item {
        id: body
        objectName: "body"
        anchors.left: layout.compact ? parent.left : rail.right
        anchors.right: parent.right
        anchors.top: layout.compact ? header.bottom : parent.top
        anchors.bottom: tabs.visible ? tabs.top : parent.bottom
        clip: true

        LoadingView {
            objectName: "loadingView"
            anchors.fill: parent
            visible: layout.shell.loading
            stage: layout.shell.progressStage
            message: layout.shell.progressMessage
            fraction: layout.shell.progressFraction
        }

        Loader {
            objectName: "errorView"
            anchors.fill: parent
            active: !layout.shell.loading && layout.shell.hasLoadError
            visible: active
            sourceComponent: LoadErrorView {
                // Qt 6.4's linter does not see outer ids inside a Component.
                // qmllint disable unqualified
                message: layout.shell.loadError
                onRetry: layout.shell.reloadLibrary()
                // qmllint enable unqualified
            }
        }

        // The pages stack: only the current page shows; all three keep their state.
        Item {
            id: pages
            objectName: "pages"
            anchors.fill: parent
            visible: layout.showingPages

            FocusScope {
                id: livePage
                objectName: "livePage"
                anchors.fill: parent
                visible: layout.shell.currentPage === 0
                LiveTvScreen {
                    anchors.fill: parent
                    shell: layout.shell
                    active: layout.shell.currentPage === 0
                }
            }
            FocusScope {
                id: vodPage
                objectName: "vodPage"
                anchors.fill: parent
                visible: layout.shell.currentPage === 1
                MoviesSeriesPage {
                    anchors.fill: parent
                    shell: layout.shell
                    active: layout.shell.currentPage === 1
                }
            }
            FocusScope {
                id: savedPage
                objectName: "savedPage"
                anchors.fill: parent
                visible: layout.shell.currentPage === 2
                SavedPage {
                    anchors.fill: parent
                    shell: layout.shell
                    active: layout.shell.currentPage === 2
                }
            }
        }
    }
}
