import QtQuick
import Zelvani.Controls
import Zelvani.Live
import Zelvani.Playback

// The full-page player of one live channel, pushed on the page stack. Previous and next step
// through the list it was opened with, "Channels" switches by search, the guide button opens the
// page's guide sheet. Every way out returns the channel current at that moment.
FocusScope {
    id: page
    objectName: "liveChannelView"
    // The home shell's state: favourites are read from its current set, operations go to it.
    required property HomeShellInterface shell
    required property playlistEntry channel
    required property channelListHandle channels
    property guideHandle guide
    property xtreamClientHandle xtreamClient
    property bool preferHls: false

    readonly property alias pageState: pageState

    LiveChannelViewState {
        id: pageState
        channel: page.channel
        channels: page.channels
        guide: page.guide
        xtreamClient: page.xtreamClient
        favouriteIds: page.shell ? page.shell.favouriteIdsValue : undefined
        onPlayed: (id) => page.shell.recordRecentId(id)
        onFavouriteToggled: (id) => page.shell.toggleFavouriteId(id)
    }

    function leave() { Routes.pop(pageState.currentChannel) }

    Component { id: quickSwitchComponent; QuickSwitchSheet {} }
    Component { id: guideSheetComponent; GuideSheet {} }

    function showQuickSwitch() {
        quickSwitchComponent.createObject(page, { pageState: pageState }).open() // qmllint disable type
    }
    function showGuideSheet() {
        guideSheetComponent.createObject(page, { content: pageState.guideSheet(), pageVariant: true }).open() // qmllint disable type
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    PlayerView {
        id: player
        objectName: "channelPagePlayer"
        anchors.fill: parent
        focus: true
        entry: pageState.currentChannel
        programme: pageState.currentProgramme
        isFavourite: pageState.isFavourite
        preferHls: page.preferHls
        autoPlay: true
        standalone: true
        subtitle: pageState.subtitle
        overlayActions: [channelsButton]
        hasPrevious: pageState.canStep
        hasNext: pageState.canStep
        showsFavourite: true
        showsGuide: true
        onBackRequested: page.leave()
        onFavouriteToggleRequested: pageState.toggleFavourite()
        onPreviousRequested: pageState.stepChannel(-1)
        onNextRequested: pageState.stepChannel(1)
        onGuideRequested: page.showGuideSheet()
    }
    Component {
        id: channelsButton
        FocusableCard {
            objectName: "channelsButton"
            implicitWidth: channelsRow.implicitWidth + 24
            implicitHeight: 34
            radius: 17
            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
            onActivated: page.showQuickSwitch() // qmllint disable unqualified
            Rectangle {
                anchors.fill: parent
                radius: 17
                color: Qt.rgba(1, 1, 1, 0.16)
                Row {
                    id: channelsRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon { glyph: Icons.list; size: 17; color: "#FFFFFF"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: "Channels"
                        color: "#FFFFFF"
                        font.family: Theme.bodyFamily
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    // Back that the player did not take leaves with the current channel too.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            if (!event.isAutoRepeat)
                page.leave()
        }
    }
}
