import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The channel page's "Channels" sheet: the page's channels that the search keeps; a row switches
// to its channel after the sheet has closed.
AppPopup {
    id: sheet
    objectName: "quickSwitchSheet"
    required property LiveChannelViewState pageState
    readonly property QuickSwitchModel channels: sheet.pageState.quickSwitch
    // The linter knows Qt.inputMethod only as a QObject.
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type
    property real fraction: 0.72
    readonly property real minFraction: 0.72
    readonly property real maxFraction: 0.72

    bottomSheet: true
    maxSheetWidth: 760
    padding: 0
    height: sheet.areaHeight * 0.72
    y: sheet.areaHeight - sheet.height - sheet.keyboardHeight
    background: Rectangle {
        color: Qt.rgba(0x11 / 255, 0x12 / 255, 0x16 / 255, 0.96)
        radius: 20
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }
    onAboutToShow: sheet.channels.query = ""
    onClosed: sheet.destroy()

    function choose(row) {
        const state = sheet.pageState
        sheet.close()
        state.switchToQuickSwitchRow(row)
    }

    Item {
        width: sheet.availableWidth
        height: sheet.availableHeight
        SheetHandle {
            id: handle
            width: parent.width
            sheet: sheet
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        Item {
            id: header
            anchors.top: handle.bottom
            width: parent.width
            height: 44
            Text {
                objectName: "quickSwitchTitle"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Channels (" + sheet.channels.count + ")"
                color: "#FFFFFF"
                font.family: Theme.displayFamily
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            FocusableCard {
                objectName: "quickSwitchClose"
                width: 36
                height: 36
                radius: 18
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                onActivated: sheet.close()
                AppIcon { anchors.centerIn: parent; glyph: Icons.close; size: 18; color: "#FFFFFF" }
            }
        }
        LiveSearchField {
            id: search
            objectName: "quickSwitchSearch"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: 40
            filled: true
            placeholderText: "Quick switch channel..."
            onEdited: (text) => sheet.channels.query = text
        }
        ListView {
            id: list
            objectName: "quickSwitchRows"
            // The arrows belong to the focus navigator, which moves only to rows in sight.
            keyNavigationEnabled: false
            anchors.top: search.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            clip: true
            spacing: 4
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            model: sheet.channels
            delegate: FocusableCard {
                id: row
                required property int index
                required property string title
                required property string groupLabel
                required property string quality
                required property string regionCode
                required property bool current
                width: ListView.view.width
                height: 58
                radius: 12
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                onActivated: sheet.choose(row.index) // qmllint disable unqualified
                Rectangle {
                    anchors.fill: parent
                    radius: row.radius
                    color: row.current ? Qt.rgba(0.882, 0.114, 0.282, 0.22) : Qt.rgba(1, 1, 1, 0.04)
                    border.width: row.current ? 1 : 0
                    border.color: Theme.brand
                    FlagBadge {
                        id: flag
                        x: 12
                        width: 22
                        height: 15
                        radius: 3
                        code: row.regionCode
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        anchors.left: flag.right
                        anchors.leftMargin: 12
                        anchors.right: qualityText.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: "#FFFFFF"
                            font.family: Theme.bodyFamily
                            font.pixelSize: 14
                            font.weight: row.current ? Font.Bold : Font.Medium
                        }
                        Text {
                            width: parent.width
                            text: row.groupLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Qt.rgba(1, 1, 1, 0.55)
                            font.family: Theme.bodyFamily
                            font.pixelSize: 12
                        }
                    }
                    Text {
                        id: qualityText
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.quality !== ""
                        text: row.quality
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.family: Theme.monoFamily
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
