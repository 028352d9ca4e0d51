import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// Top bar: back, LIVE badge, flag, title block, the screen's actions, guide and save.
Item {
    id: bar
    required property PlayerViewState viewState
    required property PlayerViewBase view
    // The layout of the player UI that holds the bar.
    required property bool fullLayout
    required property bool short_
    readonly property bool safe: fullLayout
    height: (short_ ? 48 : 64) + (safe ? 8 : 0)

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.75) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    // A tap on the background only shows the controls.
    // Exclusive, so the tap does not reach the gesture layer below.
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.viewState.overlay.showControls(false) }

    Row {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                  leftMargin: bar.safe ? 16 : 10; rightMargin: bar.safe ? 16 : 10 }
        spacing: 8

        PlayerOverlayButton {
            visible: bar.fullLayout
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"; tooltip: "Back"
            onPressed: bar.viewState.backAction(bar.fullLayout)
        }
        Rectangle {
            objectName: "liveBadge"
            visible: bar.viewState.isLive
            anchors.verticalCenter: parent.verticalCenter
            width: liveText.implicitWidth + 10; height: 18; radius: 4
            color: Theme.brand
            Text { id: liveText; anchors.centerIn: parent; text: "LIVE"; color: "white"; font.pixelSize: 10; font.weight: Font.Black }
        }
        FlagBadge {
            visible: bar.viewState.entryRegionCode.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 19; height: 13; radius: 3
            code: bar.viewState.entryRegionCode
        }
        Column {
            id: titleBlock
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(40, row.width - x - actions.width - row.spacing)
            Text {
                width: parent.width
                text: bar.viewState.entryTitle
                color: "white"; font.bold: true
                font.family: Theme.displayFamily
                font.pixelSize: bar.short_ ? 13 : 14.5
                elide: Text.ElideRight; maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                readonly property string line: bar.view.subtitle.length > 0 ? bar.view.subtitle
                                               : (bar.fullLayout ? bar.viewState.programmeLine : "")
                visible: line.length > 0
                width: parent.width
                text: line
                color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 12
                elide: Text.ElideRight; maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
        Row {
            id: actions
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: bar.view.overlayActions
                delegate: Loader {
                    required property var modelData
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: modelData
                }
            }
            PlayerOverlayButton {
                visible: bar.view.showsGuide
                anchors.verticalCenter: parent.verticalCenter
                icon: "guide"; tooltip: "TV Guide"
                onPressed: bar.view.guideRequested()
            }
            PlayerOverlayButton {
                visible: bar.view.showsFavourite
                anchors.verticalCenter: parent.verticalCenter
                icon: bar.view.isFavourite ? "heart" : "heart_outline"
                iconColor: bar.view.isFavourite ? "#FB7185" : "white"
                tooltip: "Save"
                onPressed: bar.view.favouriteToggleRequested()
            }
        }
    }
}
