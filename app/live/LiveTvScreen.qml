import QtQuick
import QtQuick.Window
import Zelvani.Controls
import Zelvani.Live
import Zelvani.Playback

// The Live TV tab. The window's size picks the layout: compact (below 680 wide or 460 high) and
// narrow windows list the channels (a tap opens the channel page); from 760 wide a preview player
// sits beside the list; from 1120 wide a category column comes first.
FocusScope {
    id: screen
    objectName: "liveTvScreen"
    // The home shell's state (lists, switches and operations) and whether this page is shown.
    property HomeShellInterface shell: null
    property bool active: false

    readonly property real windowWidth: screen.Window.width > 0 ? screen.Window.width : screen.width
    readonly property real windowHeight: screen.Window.height > 0 ? screen.Window.height : screen.height
    readonly property bool compact: screen.windowWidth < 680 || screen.windowHeight < 460
    readonly property bool split: !screen.compact && screen.windowWidth >= 760
    readonly property bool withColumn: !screen.compact && screen.windowWidth >= 1120
    readonly property bool shortWindow: screen.windowHeight < 600
    // The linter knows Qt.inputMethod only as a QObject.
    readonly property real bottomInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type
    // One stream at a time: the preview stays idle while the channel page plays.
    property bool channelPageUp: false
    readonly property alias live: live

    LiveTvScreenState {
        id: live
        library: screen.shell ? screen.shell.libraryValue : undefined
        guide: screen.shell ? screen.shell.guideValue : undefined
        xtreamClient: screen.shell ? screen.shell.xtreamClientValue : undefined
        favouriteIds: screen.shell ? screen.shell.favouriteIdsValue : undefined
        pinnedCategories: screen.shell ? screen.shell.pinnedCategoriesValue : undefined
        customFilters: screen.shell ? screen.shell.customFiltersValue : undefined
        guideSyncing: screen.shell ? screen.shell.guideSyncing === true : false
        hideAdult: screen.shell ? screen.shell.hideAdult !== false : true
        hideOffline: screen.shell ? screen.shell.hideOffline !== false : true
        previewShown: screen.split
        playerState: preview.item ? preview.item.viewState : null // qmllint disable type
        onFavouriteToggled: (id) => screen.shell.toggleFavouriteId(id)
        onPlayed: (id) => screen.shell.recordRecentId(id)
        onPinToggled: (name) => screen.shell.togglePinnedCategory(name)
        onCustomFilterAdded: (id, name, categories, keyword) => screen.shell.addCustomFilter(id, name, categories, keyword)
        onCustomFilterRemoved: (id) => screen.shell.removeCustomFilter(id)
        onChannelViewRequested: (channel, channels) => screen.pushChannelPage(channel, channels)
    }

    Component { id: countryPicker; CountryPicker {} }
    Component { id: qualityPicker; QualityPicker {} }
    // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
    Component { id: categoryPicker; CategoryPicker { onNewFilterRequested: screen.showCustomFilterDialog() } } // qmllint disable unqualified
    Component { id: customFilterDialog; CustomFilterDialog {} }
    Component { id: guideSheet; GuideSheet {} }
    Component { id: channelPage; LiveChannelView {} }

    function openPopup(component, properties) {
        const popup = component.createObject(screen, Object.assign({ live: live, compact: screen.compact }, properties || {}))
        popup.open()
        return popup
    }
    function showCountryPicker() { return screen.openPopup(countryPicker) }
    function showQualityPicker() { return screen.openPopup(qualityPicker) }
    function showCategoryPicker() { return screen.openPopup(categoryPicker) }
    function showCustomFilterDialog() { return screen.openPopup(customFilterDialog, { compact: false }) }
    function showGuideSheet() {
        const content = live.guideSheet()
        if (content.title === undefined) // qmllint disable type
            return null
        const sheet = guideSheet.createObject(screen, { content: content })
        sheet.open()
        return sheet
    }
    function reset() {
        toolbar.clearSearch()
        live.resetFilters()
        // The chip rows back to their first chips, placed where the chips really lie (their
        // widths changed).
        regionChips.positionViewAtBeginning()
        genres.positionViewAtBeginning()
        categoryColumn.showFirstGenre()
    }
    function pushChannelPage(channel, channels) {
        screen.channelPageUp = true
        const page = Routes.push(channelPage, {
            shell: screen.shell, channel: channel, channels: channels,
            guide: screen.shell.guideValue, xtreamClient: screen.shell.xtreamClientValue,
            preferHls: screen.shell.preferHls === true
        }, (result) => {
            screen.channelPageUp = false
            live.channelViewClosed(result === undefined ? null : result)
        })
        if (!page)
            screen.channelPageUp = false
    }

    // Until the first channels are listed, a row, header and chip of every kind is drawn once out
    // of sight (LiveWarmUp), so that the first screenful finds its fonts and drawing ready. It goes
    // once every part is shown, not in the stall of the first channels. It hangs from the window,
    // since the shell hides the tab until the first library arrives and a hidden item is not drawn.
    Loader {
        id: warmUp
        objectName: "liveWarmUp"
        parent: screen.Window.contentItem ?? screen
        active: !screen.everyPartShown
        y: -10000
        sourceComponent: LiveWarmUp { live: screen.live; flagCodes: ["GB", "US", "FR", "DE", "SA", "IN"] } // qmllint disable unqualified
    }
    // The first channels are put on screen a part at a time: the rows, then the region chips,
    // then the category list, then the preview, each two drawn frames (at most 100 ms) after the
    // one before, so that no part waits for another's first drawing. The parts after the rows are
    // held from the moment that library is indexed, so that its first pass builds none of them.
    // Later libraries find every part built.
    property int partsShown: 0 // 0: no channels yet; 1: rows; 2: and chips; 3: and categories; 4: everything
    readonly property int partCount: 4
    readonly property bool everyPartShown: screen.partsShown >= screen.partCount
    readonly property bool staging: !screen.everyPartShown
        && (screen.partsShown > 0 || live.indexing || live.filteredCount > 0 || live.regionCount > 0)
    property int framesSincePart: 0
    function showNextPart() {
        if (screen.everyPartShown)
            return
        screen.partsShown += 1
        screen.framesSincePart = 0
        if (!screen.everyPartShown)
            partTimer.restart()
    }
    Connections {
        target: live
        function onPassCompleted() {
            // A library whose first pass lists no rows (a filter that matches nothing) starts it
            // too: a later pass with rows must not hold back chips that are showing.
            if (screen.partsShown === 0 && (live.filteredCount > 0 || live.regionCount > 0))
                screen.showNextPart()
        }
    }
    Connections {
        target: screen.partsShown > 0 && !screen.everyPartShown ? screen.Window.window : null
        // The next part is built in a turn of its own: the frame may have come while the UI
        // thread waited for the render thread, and input waiting since then goes first.
        function onFrameSwapped() {
            if (++screen.framesSincePart !== 2)
                return
            const part = screen.partsShown
            Qt.callLater(() => { if (screen.partsShown === part) screen.showNextPart() })
        }
    }
    Timer {
        id: partTimer
        interval: 100
        onTriggered: if (screen.partsShown > 0) screen.showNextPart()
    }

    LiveToolbar {
        id: toolbar
        anchors.top: parent.top
        anchors.topMargin: screen.compact ? 10 : 0
        width: parent.width
        height: implicitHeight
        live: live
        compact: screen.compact
        withColumn: screen.withColumn
        shortWindow: screen.shortWindow
        onCountryPickerRequested: screen.showCountryPicker()
        onCategoryPickerRequested: screen.showCategoryPicker()
        onQualityPickerRequested: screen.showQualityPicker()
        onResetRequested: screen.reset()
    }

    RegionChipRow {
        id: regionChips
        objectName: "regionChips"
        visible: !screen.compact && live.regionCount >= 2
        anchors.top: toolbar.bottom
        x: 14
        width: parent.width - 28
        height: visible ? (screen.shortWindow ? 38 : 44) : 0
        live: live
        held: screen.staging && screen.partsShown < 2
        onCountryPickerRequested: screen.showCountryPicker()
    }

    Item {
        id: body
        anchors.top: regionChips.visible ? regionChips.bottom : toolbar.bottom
        anchors.topMargin: screen.compact ? 8 : 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        readonly property real columnWidth: screen.withColumn ? 220 : 0
        readonly property real listWidth: screen.split ? (screen.withColumn ? 310 : 284) : body.width - 20

        CategoryColumn {
            id: categoryColumn
            objectName: "categoryColumnPane"
            visible: screen.withColumn
            x: 12
            width: body.columnWidth
            height: body.height - 10
            live: live
            held: screen.staging && screen.partsShown < 3
            onNewFilterRequested: screen.showCustomFilterDialog()
        }

        GenreStrip {
            id: genres
            objectName: "genreStrip"
            visible: !screen.split
            x: 14
            width: body.width - 28
            height: visible ? 38 : 0
            live: live
            spacing: 6
            allLabel: "All (" + live.filteredCount + ")"
        }

        LiveChannelList {
            id: channelList
            x: screen.withColumn ? categoryColumn.x + categoryColumn.width + 8 : 10
            y: genres.visible ? genres.height + 6 : 0
            width: body.listWidth
            height: body.height - y - (resume.visible ? resume.height + 16 : 6)
            live: live
            rowHeight: screen.split ? 64 : 66
            onResetRequested: screen.reset()
        }

        ResumeBar {
            id: resume
            objectName: "resumeBar"
            visible: !screen.split && live.lastOpenedTitle !== "" && screen.bottomInset <= 100
            x: 12
            width: body.width - 24
            height: 58
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            title: live.lastOpenedTitle
            onResume: live.openChannelView(live.lastOpenedChannel)
            onDismissed: live.clearLastOpened()
        }

        Loader {
            id: preview
            objectName: "previewPane"
            active: screen.split
            visible: active && !screen.staging
            readonly property real margin: screen.shortWindow ? 10 : 14
            x: channelList.x + channelList.width + preview.margin
            y: preview.margin - 4
            width: body.width - x - preview.margin
            height: body.height - y - preview.margin
            sourceComponent: PlayerView {
                objectName: "previewPlayer"
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                // qmllint disable unqualified
                entry: live.selectedChannel
                programme: live.previewProgramme
                isFavourite: live.selectedIsFavourite
                preferHls: screen.shell ? screen.shell.preferHls === true : false
                autoPlay: screen.active && !screen.channelPageUp
                // qmllint enable unqualified
                standalone: false
                hasPrevious: true
                hasNext: true
                showsFavourite: live.selectedChannel !== undefined && live.selectedChannel !== null // qmllint disable unqualified
                showsGuide: true
                // qmllint disable unqualified
                onFavouriteToggleRequested: live.toggleSelectedFavourite()
                onPreviousRequested: live.stepChannel(-1)
                onNextRequested: live.stepChannel(1)
                onGuideRequested: screen.showGuideSheet()
                // qmllint enable unqualified
            }
        }
    }
}
