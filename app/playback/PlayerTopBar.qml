import QtQuick
import Zelvani.Controls

// Top bar: back, LIVE badge, flag, title block, the screen's actions, guide and save.
Item {
    id: bar
    required property Item ui
    readonly property var st: ui.viewState
    readonly property Item view: ui.view
    readonly property bool safe: ui.fullLayout
    height: (ui.short_ ? 48 : 64) + (safe ? 8 : 0)

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.75) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    // A tap on the background only shows the controls.
    // Exclusive, so the tap does not reach the gesture layer below.
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.st.overlay.showControls(false) }

    Row {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                  leftMargin: bar.safe ? 16 : 10; rightMargin: bar.safe ? 16 : 10 }
        spacing: 8

        PlayerOverlayButton {
            visible: bar.ui.fullLayout
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"; tooltip: "Back"
            onPressed: bar.ui.runBack()
            onFocused: bar.st.overlay.showControls(false)
        }
        Rectangle {
            objectName: "liveBadge"
            visible: bar.st.isLive
            anchors.verticalCenter: parent.verticalCenter
            width: liveText.implicitWidth + 10; height: 18; radius: 4
            color: Theme.brand
            Text { id: liveText; anchors.centerIn: parent; text: "LIVE"; color: "white"; font.pixelSize: 10; font.weight: Font.Black }
        }
        FlagBadge {
            visible: bar.st.entryRegionCode.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 19; height: 13; radius: 3
            code: bar.st.entryRegionCode
        }
        Column {
            id: titleBlock
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(40, row.width - x - actions.width - row.spacing)
            Text {
                width: parent.width
                text: bar.st.entryTitle
                color: "white"; font.bold: true
                font.family: Theme.displayFamily
                font.pixelSize: bar.ui.short_ ? 13 : 14.5
                elide: Text.ElideRight; maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                readonly property string line: bar.view.subtitle.length > 0 ? bar.view.subtitle
                                               : (bar.ui.fullLayout ? bar.st.programmeLine : "")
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
                visible: bar.view.showGuideHandler !== null && bar.view.showGuideHandler !== undefined
                anchors.verticalCenter: parent.verticalCenter
                icon: "guide"; tooltip: "TV Guide"
                onPressed: bar.view.showGuideHandler()
                onFocused: bar.st.overlay.showControls(false)
            }
            PlayerOverlayButton {
                visible: bar.view.toggleFavouriteHandler !== null && bar.view.toggleFavouriteHandler !== undefined
                anchors.verticalCenter: parent.verticalCenter
                icon: bar.view.isFavourite ? "heart" : "heart_outline"
                iconColor: bar.view.isFavourite ? "#FB7185" : "white"
                tooltip: "Save"
                onPressed: bar.view.toggleFavouriteHandler()
                onFocused: bar.st.overlay.showControls(false)
            }
        }
    }
}
