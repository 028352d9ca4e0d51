import QtQuick
import Zelvani.Controls
import Zelvani.Playback
import Zelvani.Vod

// The details of one title: the header over its backdrop (poster, facts, actions, versions),
// then Episodes, Top Cast and More Like This, or the loading ring or the error with Retry.
FocusScope {
    id: page
    property var item
    property string serverUrl
    property titleIndexHandle titleIndex
    property xtreamClientHandle xtreamClient
    property bool preferHls: false
    // The home shell's state (recents), handed on to the pages this one opens.
    property HomeShellInterface shell: null

    readonly property real windowWidth: page.Window.window ? page.Window.window.width : page.width
    readonly property real windowHeight: page.Window.window ? page.Window.window.height : page.height
    readonly property bool wide: page.windowWidth >= 760
    readonly property bool shortMode: page.wide && page.windowHeight < 640
    readonly property real margin: page.wide ? 32 : 16
    readonly property real sectionWidth: Math.min(1180, page.width) - 2 * page.margin
    readonly property var header: details.header

    focus: true
    Rectangle { anchors.fill: parent; color: Theme.palette.background }

    TitleDetailsController {
        id: details
        item: page.item
        serverUrl: page.serverUrl
        titleIndex: page.titleIndex
        xtreamClient: page.xtreamClient
        Component.onCompleted: details.start()
        onPlayed: (id) => { if (page.shell) page.shell.recordRecentId(id) }
        onPlayerRequested: (entry, entries, choices) => page.pushLater(episodePage, {
            entry: entry, entries: entries, versionChoices: choices, preferHls: page.preferHls, shell: page.shell
        })
        onSnackRequested: (text, ms) => { SnackBar.hide(); SnackBar.show(text, ms) }
        onTrailerRequested: (key, title, backdrop) => page.openTrailerPage(key, title, backdrop)
        onSimilarRequested: (similar) => {
            const props = { item: similar, serverUrl: page.serverUrl, titleIndex: page.titleIndex,
                            xtreamClient: page.xtreamClient, preferHls: page.preferHls, shell: page.shell }
            Routes.pop()
            // The page's own file: a component cannot hold its own type.
            Routes.push(Qt.resolvedUrl("TitleDetailsPage.qml"), props)
        }
    }
    Component { id: episodePage; EpisodePlayerPage { onVersionChanged: (position) => details.versionChanged(position) } }

    function openTrailerPage(key, title, backdropUrl) {
        page.pushLater(trailerPage, { trailerKey: key, title: title, backdropUrl: backdropUrl })
    }

    // A page is pushed once the tap that asked for it has been delivered (hiding this page in the
    // middle of that delivery hands the release to the page underneath), and only while this page
    // is still there and on top: a Back or another page in between drops it.
    property var pendingPush: null
    function pushLater(component, properties) {
        page.pendingPush = { component: component, properties: properties }
        pushTimer.restart()
    }
    Timer {
        id: pushTimer
        interval: 0
        onTriggered: {
            const pending = page.pendingPush
            page.pendingPush = null
            if (pending && Routes.top === page)
                Routes.push(pending.component, pending.properties)
        }
    }
    Component { id: trailerPage; TrailerPlayerPage {} }

    function scrollToEpisodes() {
        if (!episodesSection.visible)
            return
        const target = episodesSection.mapToItem(column, 0, 0).y - scroll.height * 0.08
        scrollAnimation.to = Math.max(0, Math.min(target, scroll.contentHeight - scroll.height))
        scrollAnimation.start()
        focusSeason.start()
    }
    NumberAnimation { id: scrollAnimation; target: scroll; property: "contentY"; duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0] }
    Timer { id: focusSeason; interval: 16; onTriggered: if (seasonRepeater.count > 0) seasonRepeater.itemAt(0).forceActiveFocus() }

    Flickable {
        id: scroll
        objectName: "detailsScroll"
        anchors.fill: parent
        contentHeight: column.height
        clip: true

        Column {
            id: column
            width: scroll.width
            spacing: 24

            // Header over the backdrop band.
            Item {
                width: parent.width
                height: Math.max(band.height, heroContent.y + heroContent.height + 8)
                Item {
                    id: band
                    width: parent.width
                    height: page.shortMode ? 260 : (page.wide ? 450 : 300)
                    Rectangle { anchors.fill: parent; color: Theme.palette.surface }
                    RemoteImage { anchors.fill: parent; url: page.header.backdropUrl; alignTop: true }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.35) }
                            GradientStop { position: 0.6; color: Qt.rgba(Theme.palette.background.r, Theme.palette.background.g, Theme.palette.background.b, 0.65) }
                            GradientStop { position: 1; color: Theme.palette.background }
                        }
                    }
                }
                Column {
                    id: heroContent
                    x: (parent.width - page.sectionWidth) / 2
                    y: 16
                    width: page.sectionWidth
                    spacing: 0
                    FocusableCard {
                        objectName: "detailsBack"
                        radius: 10
                        implicitWidth: backRow.implicitWidth + 22; implicitHeight: 36
                        onActivated: Routes.pop()
                        Rectangle {
                            anchors.fill: parent; radius: 10; color: Qt.rgba(0, 0, 0, 0.58)
                            Row {
                                id: backRow; anchors.centerIn: parent; spacing: 6
                                AppIcon { glyph: "\ue5c4"; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: "Back"; color: "white"; font.bold: true; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                    Item { width: 1; height: page.shortMode ? 18 : (page.wide ? 96 : 32) }
                    Row {
                        width: parent.width
                        spacing: page.wide ? 28 : 16
                        Rectangle {
                            id: poster
                            visible: page.header.posterUrl !== ""
                            anchors.bottom: parent.bottom
                            width: page.shortMode ? 132 : (page.wide ? 180 : 104)
                            height: page.shortMode ? 198 : (page.wide ? 270 : 156)
                            radius: 12
                            color: Theme.palette.surfaceAlt
                            border.color: Qt.rgba(1, 1, 1, 0.12)
                            RemoteImage { anchors.fill: parent; anchors.margins: 1; url: page.header.posterUrl; radius: 11 }
                        }
                        Column {
                            id: info
                            anchors.bottom: parent.bottom
                            width: parent.width - (poster.visible ? poster.width + parent.spacing : 0)
                            spacing: 12
                            Flow {
                                width: parent.width
                                spacing: 8
                                Rectangle {
                                    width: kindText.implicitWidth + 14; height: 26; radius: 6; color: Theme.brand
                                    Text { id: kindText; anchors.centerIn: parent; text: page.header.kindBadge; color: "white"; font.bold: true; font.letterSpacing: 0.5; font.pixelSize: 11 }
                                }
                                InfoChip { visible: page.header.year !== ""; label: page.header.year }
                                InfoChip { visible: page.header.ratingText !== ""; label: page.header.ratingText; glyph: "\ue838"; iconColour: "#F59E0B" }
                                InfoChip { visible: page.header.runtimeText !== ""; label: page.header.runtimeText; glyph: "\ue8b5" }
                                InfoChip { visible: page.header.seasonCountText !== ""; label: page.header.seasonCountText; glyph: "\ue8f2" }
                                InfoChip { objectName: "availabilityChip"; visible: page.header.availabilityText !== ""; label: page.header.availabilityText; glyph: "\ue86c"; iconColour: "#10B981" }
                            }
                            Text {
                                objectName: "detailsTitle"
                                width: parent.width
                                text: page.header.title
                                color: Theme.palette.text
                                font.weight: Font.ExtraBold
                                font.family: Theme.displayFamily
                                font.pixelSize: page.shortMode ? 26 : (page.wide ? 34 : 22)
                                lineHeight: page.wide ? 1.12 : 1.15
                                maximumLineCount: page.shortMode ? 2 : (page.wide ? 3 : 100)
                                wrapMode: Text.Wrap; elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            Text {
                                visible: page.header.tagline !== "" && !page.shortMode
                                width: parent.width
                                text: page.header.tagline
                                color: Theme.palette.textMuted; font.italic: true; font.pixelSize: 14
                                maximumLineCount: page.wide ? 100 : 2; wrapMode: Text.Wrap; elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            Loader { active: page.wide; width: parent.width; sourceComponent: factsAndActions }
                        }
                    }
                    Item { width: 1; height: page.wide ? 0 : 18 }
                    Loader { active: !page.wide; width: parent.width; sourceComponent: factsAndActions }
                }
            }

            VodSpinner { anchors.horizontalCenter: parent.horizontalCenter; visible: details.detailsLoading }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !details.detailsLoading && details.hasError
                spacing: 12
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: details.error; color: Theme.palette.textMuted; font.pixelSize: 14; textFormat: Text.PlainText }
                AccentButton { anchors.horizontalCenter: parent.horizontalCenter; text: "Retry"; onActivated: details.loadTitleDetails() }
            }

            // Episodes.
            Column {
                id: episodesSection
                objectName: "episodesSection"
                visible: !details.detailsLoading && !details.hasError && details.showEpisodes
                x: (parent.width - page.sectionWidth) / 2
                width: page.sectionWidth
                spacing: 14
                Flow {
                    width: parent.width
                    spacing: 10
                    Text { text: "Episodes"; color: Theme.palette.text; font.bold: true; font.family: Theme.displayFamily; font.pixelSize: 22 }
                    Rectangle {
                        visible: details.episodes.count > 0
                        width: countText.implicitWidth + 14; height: 24; radius: 6; color: Theme.palette.surfaceAlt
                        Text { id: countText; anchors.centerIn: parent; text: details.episodes.count + " episodes"; color: Theme.palette.textMuted; font.pixelSize: 12; font.bold: true }
                    }
                    Rectangle {
                        visible: details.severalVersions && page.header.versionSubtitle !== ""
                        width: versionRow.implicitWidth + 16; height: 24; radius: 6
                        color: Qt.rgba(0.882, 0.114, 0.282, 0.12)
                        Row {
                            id: versionRow; anchors.centerIn: parent; spacing: 6
                            FlagBadge { code: page.header.versionLanguage; width: 15; height: 10.5; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: "Version: " + page.header.versionSubtitle; color: Theme.brand; font.pixelSize: 12; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
                Flickable {
                    width: parent.width
                    height: 38
                    contentWidth: seasonRow.implicitWidth
                    clip: true
                    Row {
                        id: seasonRow
                        spacing: 8
                        Repeater {
                            id: seasonRepeater
                            model: details.seasons
                            delegate: FocusableCard {
                                id: seasonChip
                                required property var modelData
                                readonly property bool selected: modelData.number === details.selectedSeason
                                objectName: "season" + modelData.number
                                radius: 10
                                solidFill: selected
                                implicitWidth: seasonText.implicitWidth + 28; implicitHeight: 38
                                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                                onActivated: details.selectSeason(modelData.number) // qmllint disable unqualified
                                Rectangle {
                                    anchors.fill: parent; radius: 10
                                    color: seasonChip.selected ? Theme.brand : Theme.palette.surface
                                    border.color: seasonChip.selected ? Theme.brand : Theme.palette.border
                                    Text { id: seasonText; anchors.centerIn: parent; text: seasonChip.modelData.label; color: seasonChip.selected ? "white" : Theme.palette.text; font.pixelSize: 13; font.bold: true; textFormat: Text.PlainText }
                                }
                            }
                        }
                    }
                }
                VodSpinner { visible: details.seasonLoading }
                Column {
                    visible: !details.seasonLoading && details.episodes.count > 0
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: details.episodes
                        delegate: EpisodeTile {
                            required property int index
                            required title
                            required code
                            required hasOwnEntry
                            required availability
                            required airDate
                            required runtimeText
                            required ratingText
                            required overview
                            required stillUrl
                            objectName: "episode" + index
                            width: parent.width
                            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                            // qmllint disable unqualified
                            wide: page.wide
                            thumbWidth: page.wide ? 176 : 116
                            thumbHeight: page.wide ? 99 : 68
                            overviewLines: page.wide ? 3 : 2
                            onActivated: details.playEpisode(index)
                            // qmllint enable unqualified
                        }
                    }
                }
                Rectangle {
                    visible: !details.seasonLoading && details.episodes.count === 0
                    width: parent.width; height: 56; radius: 12
                    color: "transparent"; border.color: Theme.palette.border
                    Text { anchors.centerIn: parent; text: "No episode details available for this season yet."; color: Theme.palette.textMuted; font.pixelSize: 13 }
                }
            }

            // Top Cast.
            Column {
                visible: !details.detailsLoading && !details.hasError && details.cast.length > 0
                x: (parent.width - page.sectionWidth) / 2
                width: page.sectionWidth
                spacing: 12
                Text { text: "Top Cast"; color: Theme.palette.text; font.bold: true; font.family: Theme.displayFamily; font.pixelSize: 22 }
                ListView {
                    width: parent.width; height: 124
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: details.cast
                    delegate: Column {
                        required property var modelData
                        width: 96
                        spacing: 4
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 66; height: 66; radius: 33; color: Theme.palette.surfaceAlt
                            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                            RemoteImage { id: face; anchors.fill: parent; url: modelData.profileUrl; radius: 33 } // qmllint disable unqualified
                            AppIcon { anchors.centerIn: parent; visible: !face.ready; glyph: "\ue7fd"; size: 30 }
                        }
                        // qmllint disable unqualified
                        Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.name; color: Theme.palette.text; font.bold: true; font.pixelSize: 12; elide: Text.ElideRight; textFormat: Text.PlainText }
                        Text { visible: modelData.character !== ""; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modelData.character; color: Theme.palette.textMuted; font.pixelSize: 11; elide: Text.ElideRight; textFormat: Text.PlainText }
                        // qmllint enable unqualified
                    }
                }
            }

            // More Like This.
            Column {
                visible: !details.detailsLoading && !details.hasError && details.similar.count > 0
                x: (parent.width - page.sectionWidth) / 2
                width: page.sectionWidth
                spacing: 12
                Text { text: "More Like This"; color: Theme.palette.text; font.bold: true; font.family: Theme.displayFamily; font.pixelSize: 22 }
                ListView {
                    // The arrows belong to the focus navigator, which moves only to rows in sight.
                    keyNavigationEnabled: false
                    width: parent.width; height: 248
                    orientation: ListView.Horizontal
                    spacing: 12
                    clip: true
                    model: details.similar
                    delegate: PosterCard {
                        required property int index
                        required title
                        required subtitle
                        required posterUrl
                        required kindBadge
                        required isMovie
                        width: 136; height: 248
                        // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                        onActivated: details.openSimilar(index) // qmllint disable unqualified
                    }
                }
            }
            Item { width: 1; height: 44 }
        }
    }

    Component {
        id: factsAndActions
        // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
        Column {
            spacing: 14
            Flow {
                visible: page.wide && page.header.genres.length > 0 // qmllint disable unqualified
                width: parent.width
                spacing: 6
                Repeater {
                    model: page.header.genres // qmllint disable unqualified
                    delegate: Rectangle {
                        required property string modelData
                        width: genreText.implicitWidth + 14; height: 24; radius: 12
                        color: "transparent"; border.color: Theme.palette.border
                        Text { id: genreText; anchors.centerIn: parent; text: modelData; color: Theme.palette.textMuted; font.pixelSize: 12; textFormat: Text.PlainText } // qmllint disable unqualified
                    }
                }
            }
            Text {
                visible: page.wide && page.header.overview !== "" // qmllint disable unqualified
                width: Math.min(760, parent.width)
                text: page.header.overview // qmllint disable unqualified
                color: Theme.palette.textMuted
                font.pixelSize: page.shortMode ? 13 : 14 // qmllint disable unqualified
                lineHeight: 1.5
                maximumLineCount: page.shortMode ? 3 : 100 // qmllint disable unqualified
                wrapMode: Text.Wrap; elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Flow {
                width: parent.width
                spacing: 10
                FocusableCard {
                    objectName: "playPrimary"
                    visible: details.hasPlayTarget // qmllint disable unqualified
                    autofocus: true
                    radius: 11
                    solidFill: true
                    implicitWidth: playRow.implicitWidth + 32; implicitHeight: 44
                    onActivated: details.playPrimary() // qmllint disable unqualified
                    onVisibleChanged: if (visible) forceActiveFocus()
                    Rectangle {
                        anchors.fill: parent; radius: 11; color: Theme.brand
                        Row {
                            id: playRow; anchors.centerIn: parent; spacing: 8
                            AppIcon { glyph: "\ue037"; size: 22; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: details.primaryButtonLabel; color: "white"; font.bold: true; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText } // qmllint disable unqualified
                        }
                    }
                }
                Rectangle {
                    objectName: "loadingEpisodes"
                    visible: details.showLoadingEpisodes // qmllint disable unqualified
                    width: loadingRow.implicitWidth + 28; height: 44; radius: 11
                    color: Qt.rgba(0.882, 0.114, 0.282, 0.8)
                    Row {
                        id: loadingRow; anchors.centerIn: parent; spacing: 8
                        VodSpinner { size: 16; colour: "white"; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: "Loading Episodes..."; color: "white"; font.bold: true; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                FocusableCard {
                    objectName: "episodesButton"
                    visible: details.showEpisodes && page.header.isTv // qmllint disable unqualified
                    radius: 11
                    implicitWidth: episodesRow.implicitWidth + 28; implicitHeight: 44
                    onActivated: page.scrollToEpisodes() // qmllint disable unqualified
                    Rectangle {
                        anchors.fill: parent; radius: 11; color: Theme.palette.surface; border.color: Theme.palette.borderStrong
                        Row {
                            id: episodesRow; anchors.centerIn: parent; spacing: 8
                            AppIcon { glyph: "\ue8ef"; size: 20; color: Theme.palette.text; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: "Episodes"; color: Theme.palette.text; font.bold: true; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
                FocusableCard {
                    objectName: "watchTrailer"
                    // qmllint disable unqualified
                    visible: page.header.hasTrailer
                    autofocus: !details.hasPlayTarget
                    // qmllint enable unqualified
                    radius: 11
                    implicitWidth: trailerRow.implicitWidth + 28; implicitHeight: 44
                    onActivated: details.openTrailer() // qmllint disable unqualified
                    Rectangle {
                        anchors.fill: parent; radius: 11; color: Theme.palette.surface; border.color: Theme.palette.borderStrong
                        Row {
                            id: trailerRow; anchors.centerIn: parent; spacing: 8
                            AppIcon { glyph: "\ue04b"; size: 20; color: Theme.palette.text; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: "Watch Trailer"; color: Theme.palette.text; font.bold: true; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
            }
            Column {
                visible: details.severalVersions // qmllint disable unqualified
                width: parent.width
                spacing: 8
                Row {
                    spacing: 6
                    AppIcon { glyph: "\ue8f4"; size: 16; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Choose version (" + details.versions.length + ")"; color: Theme.palette.textMuted; font.pixelSize: 13; font.bold: true; anchors.verticalCenter: parent.verticalCenter } // qmllint disable unqualified
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: details.versions // qmllint disable unqualified
                        delegate: FocusableCard {
                            id: versionTile
                            required property var modelData
                            required property int index
                            readonly property bool selected: index === details.selectedVersion // qmllint disable unqualified
                            objectName: "versionTile" + index
                            radius: 10
                            implicitWidth: tileRow.implicitWidth + 24; implicitHeight: 38
                            onActivated: details.selectVersion(index) // qmllint disable unqualified
                            Rectangle {
                                anchors.fill: parent; radius: 10
                                color: versionTile.selected ? Qt.rgba(0.882, 0.114, 0.282, 0.14) : Theme.palette.surface
                                border.color: versionTile.selected ? Theme.brand : Theme.palette.borderStrong
                                Behavior on color { ColorAnimation { duration: 140 } }
                                Row {
                                    id: tileRow; anchors.centerIn: parent; spacing: 6
                                    // qmllint disable unqualified
                                    FlagBadge { code: modelData.language; width: 17; height: 12; anchors.verticalCenter: parent.verticalCenter }
                                    Text { text: modelData.subtitle; color: versionTile.selected ? Theme.brand : Theme.palette.text; font.bold: true; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
                                    Text { visible: modelData.tag !== ""; text: "(" + modelData.tag + ")"; color: Theme.palette.textMuted; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
                                    Text { visible: modelData.episodesText !== ""; text: modelData.episodesText; color: Theme.palette.textMuted; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                                    // qmllint enable unqualified
                                    AppIcon { visible: versionTile.selected; glyph: "\ue86c"; size: 16; color: Theme.brand; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                        }
                    }
                }
            }
            Flow {
                visible: !page.wide && page.header.genres.length > 0 // qmllint disable unqualified
                width: parent.width
                spacing: 6
                Repeater {
                    model: page.wide ? [] : page.header.genres // qmllint disable unqualified
                    delegate: Rectangle {
                        required property string modelData
                        width: genreText2.implicitWidth + 14; height: 24; radius: 12
                        color: "transparent"; border.color: Theme.palette.border
                        Text { id: genreText2; anchors.centerIn: parent; text: modelData; color: Theme.palette.textMuted; font.pixelSize: 12; textFormat: Text.PlainText } // qmllint disable unqualified
                    }
                }
            }
            Text {
                visible: !page.wide && page.header.overview !== "" // qmllint disable unqualified
                width: parent.width
                text: page.header.overview // qmllint disable unqualified
                color: Theme.palette.textMuted
                font.pixelSize: 14
                lineHeight: 1.55
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
}
