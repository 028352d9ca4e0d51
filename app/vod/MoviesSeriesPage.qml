import QtQuick
import Zelvani.Controls
import Zelvani.Vod

// The Movies & Series tab: a header with the search field, the kind chips and refresh, over
// either the discover rows (featured title first) or the search results grid.
Item {
    id: page
    // The home shell's state and whether this page is shown.
    property HomeShellInterface shell: null
    property bool active: false

    readonly property bool compact: page.width < 700
    readonly property real inset: page.compact ? 16 : 24
    readonly property real windowWidth: page.Window.window ? page.Window.window.width : page.width

    MoviesSeriesController {
        id: controller
        serverUrl: (page.shell && page.shell.serverUrl) || ""
        library: page.shell ? page.shell.libraryValue : undefined
        Component.onCompleted: controller.start()
        onClearFieldRequested: searchField.text = ""
        onDetailsRequested: (item) => page.openDetails(item)
    }

    function openDetails(item) {
        const props = {
            item: item,
            serverUrl: controller.serverUrl,
            // Bound, not copied: a page opened while the index is being built gets it when it comes.
            titleIndex: Qt.binding(() => controller.titleIndex),
            preferHls: page.shell ? page.shell.preferHls : false,
            shell: page.shell
        }
        if (page.shell)
            props.xtreamClient = page.shell.xtreamClientValue
        Routes.push(detailsPage, props)
    }
    Component { id: detailsPage; TitleDetailsPage {} }

    // Header.
    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: content.implicitHeight + 24
        color: Theme.palette.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.palette.border }

        Flow {
            id: content
            x: page.inset
            y: 12
            width: parent.width - 2 * page.inset
            spacing: page.compact ? 8 : 16
            KeyNavigationScope {
                width: page.compact ? content.width : Math.min(520, content.width - chips.implicitWidth - 16)
                height: 40
                AppTextField {
                    id: searchField
                    objectName: "vodSearchField"
                    anchors.fill: parent
                    topPadding: 8; bottomPadding: 8
                    leftPadding: 40
                    rightPadding: controller.hasQueryText ? 40 : 14
                    font.pixelSize: 14
                    placeholderText: "Search movies & series..."
                    onTextEdited: controller.onSearchTextChanged(searchField.text)
                    onAccepted: controller.submitSearch(searchField.text)
                    AppIcon { x: 12; anchors.verticalCenter: parent.verticalCenter; glyph: "\ue8b6"; size: 20 }
                    FocusableCard {
                        visible: controller.hasQueryText
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 28; implicitHeight: 28; radius: 14
                        onActivated: controller.clearSearch()
                        AppIcon { anchors.centerIn: parent; glyph: "\ue5cd"; size: 18 }
                    }
                }
            }
            Row {
                id: chips
                spacing: 8
                KindFilterChip { objectName: "chipAll"; label: "All"; selected: controller.kindFilter === "all"; onActivated: controller.setKindFilter("all") }
                KindFilterChip { objectName: "chipMovies"; label: "Movies"; selected: controller.kindFilter === "movie"; onActivated: controller.setKindFilter("movie") }
                KindFilterChip { objectName: "chipSeries"; label: "Series"; selected: controller.kindFilter === "tv"; onActivated: controller.setKindFilter("tv") }
                Item { width: 2; height: 1 }
                FocusableCard {
                    objectName: "vodRefresh"
                    implicitWidth: 38; implicitHeight: 38; radius: 10
                    onActivated: controller.loadDiscoverRows()
                    Rectangle {
                        anchors.fill: parent; radius: 10
                        color: Theme.palette.surfaceAlt; border.color: Theme.palette.border
                        AppIcon { anchors.centerIn: parent; glyph: Icons.refresh; size: 20; color: Theme.palette.text }
                    }
                }
            }
        }
    }

    // Body.
    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        // Discover rows.
        Item {
            anchors.fill: parent
            visible: controller.query === ""
            VodSpinner { anchors.centerIn: parent; visible: controller.rowsLoading }
            VodErrorBlock {
                anchors.centerIn: parent
                visible: !controller.rowsLoading && controller.hasRowsError
                message: controller.rowsError
                onRetry: controller.loadDiscoverRows()
            }
            Flickable {
                id: rowsView
                objectName: "rowsView"
                anchors.fill: parent
                visible: !controller.rowsLoading && !controller.hasRowsError
                contentHeight: rows.implicitHeight + 32
                clip: true
                onDragEnded: if (rowsView.contentY < -80) controller.loadDiscoverRows()
                // The pull-down gesture's indicator.
                VodSpinner {
                    x: (rowsView.width - width) / 2
                    y: -rowsView.contentY / 2 - height / 2 + rowsView.contentY
                    size: 26
                    visible: rowsView.contentY < -24
                    opacity: Math.min(1, -rowsView.contentY / 80)
                }
                Column {
                    id: rows
                    y: 20
                    width: rowsView.width
                    spacing: 26
                    FeaturedBanner {
                        objectName: "featuredBanner"
                        visible: controller.hasFeatured
                        x: page.inset
                        width: parent.width - 2 * page.inset
                        height: implicitHeight
                        compact: page.compact
                        item: controller.featuredItem
                        onActivated: controller.openFeatured()
                    }
                    PosterRow {
                        objectName: "rowTrendingMovies"
                        width: parent.width
                        visible: controller.allowsMovies && controller.trendingMovies.count > 0
                        title: "Trending Movies"; subtitle: "Most popular new movies this week"
                        horizontalPadding: page.inset; windowWidth: page.windowWidth
                        model: controller.trendingMovies
                        onOpen: (index) => controller.openItem(controller.trendingMovies, index)
                    }
                    PosterRow {
                        objectName: "rowTrendingSeries"
                        width: parent.width
                        visible: controller.allowsSeries && controller.trendingSeries.count > 0
                        title: "Trending Series"; subtitle: "Top new & trending TV shows"
                        horizontalPadding: page.inset; windowWidth: page.windowWidth
                        model: controller.trendingSeries
                        onOpen: (index) => controller.openItem(controller.trendingSeries, index)
                    }
                    PosterRow {
                        objectName: "rowNowPlaying"
                        width: parent.width
                        visible: controller.allowsMovies && controller.nowPlaying.count > 0
                        title: "New Movie Releases"; subtitle: "Now playing worldwide"
                        horizontalPadding: page.inset; windowWidth: page.windowWidth
                        model: controller.nowPlaying
                        onOpen: (index) => controller.openItem(controller.nowPlaying, index)
                    }
                    PosterRow {
                        objectName: "rowOnTheAir"
                        width: parent.width
                        visible: controller.allowsSeries && controller.onTheAir.count > 0
                        title: "New Episodes On Air"; subtitle: "Series airing fresh episodes"
                        horizontalPadding: page.inset; windowWidth: page.windowWidth
                        model: controller.onTheAir
                        onOpen: (index) => controller.openItem(controller.onTheAir, index)
                    }
                }
            }
        }

        // Search results.
        Item {
            anchors.fill: parent
            visible: controller.query !== ""
            VodSpinner { anchors.centerIn: parent; visible: controller.searching }
            VodErrorBlock {
                anchors.centerIn: parent
                visible: !controller.searching && controller.hasSearchError
                message: controller.searchError
                onRetry: controller.retrySearch()
            }
            Column {
                anchors.centerIn: parent
                visible: !controller.searching && !controller.hasSearchError && controller.results.count === 0
                spacing: 8
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: "\ue8b6"; size: 54 }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: controller.noResultsText; color: Theme.palette.text; font.bold: true; font.pixelSize: 17; textFormat: Text.PlainText }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Try another movie or series title."; color: Theme.palette.textMuted; font.pixelSize: 13 }
            }
            GridView {
                id: grid
                objectName: "resultsGrid"
                readonly property int columns: controller.gridColumns(width, page.inset)
                // Each cell holds a card and the 14 after it; the last gap sits in the right margin.
                readonly property real cellW: Math.floor((width - 2 * page.inset + 14) / columns) - 14
                anchors.fill: parent
                visible: !controller.searching && !controller.hasSearchError && controller.results.count > 0
                clip: true
                leftMargin: page.inset
                rightMargin: page.inset - 14
                cellWidth: grid.cellW + 14
                cellHeight: grid.cellW / 0.56 + 16
                model: controller.results
                keyNavigationEnabled: false
                header: Item {
                    // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                    width: grid.width // qmllint disable unqualified
                    height: 52
                    Text {
                        y: 18
                        text: controller.resultsHeading // qmllint disable unqualified
                        color: Theme.palette.text; font.bold: true; font.pixelSize: 16
                        textFormat: Text.PlainText
                    }
                }
                footer: Item {
                    // qmllint disable unqualified
                    width: grid.width - 2 * page.inset
                    height: controller.canLoadMore ? 80 : 24
                    // qmllint enable unqualified
                    AccentButton {
                        objectName: "loadMore"
                        anchors.centerIn: parent
                        visible: controller.canLoadMore && !controller.loadingMore // qmllint disable unqualified
                        text: "Load More Results"
                        onActivated: controller.loadMoreResults() // qmllint disable unqualified
                    }
                    VodSpinner { anchors.centerIn: parent; visible: controller.loadingMore } // qmllint disable unqualified
                }
                delegate: Item {
                    id: cell
                    required property int index
                    required property string title
                    required property string subtitle
                    required property string posterUrl
                    required property string ratingText
                    required property string kindBadge
                    required property bool isMovie
                    required property bool inLibrary
                    // qmllint disable unqualified
                    width: grid.cellWidth
                    height: grid.cellHeight
                    // qmllint enable unqualified
                    PosterCard {
                        // qmllint disable unqualified
                        width: grid.cellW
                        height: grid.cellW / 0.56
                        // qmllint enable unqualified
                        title: cell.title; subtitle: cell.subtitle; posterUrl: cell.posterUrl
                        ratingText: cell.ratingText; kindBadge: cell.kindBadge
                        isMovie: cell.isMovie; inLibrary: cell.inLibrary
                        onActivated: controller.openItem(controller.results, cell.index) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
