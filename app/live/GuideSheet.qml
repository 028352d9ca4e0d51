import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The TV guide of one channel in a bottom sheet, computed when it opens. The tab's variant has a
// close button that takes the focus, and rows the keys can move through; the channel page's has
// neither (it closes by Back, a tap outside or a drag down).
AppPopup {
    id: sheet
    objectName: "guideSheet"
    // The channel's sheet as the screen state made it (title, regionCode, rows, emptyText).
    property var content: ({})
    property bool pageVariant: false
    property real fraction: sheet.pageVariant ? 0.6 : 0.62
    readonly property real minFraction: sheet.pageVariant ? 0.35 : 0.4
    readonly property real maxFraction: sheet.pageVariant ? 0.88 : 0.9
    readonly property var rows: sheet.content.rows || []

    bottomSheet: true
    maxSheetWidth: 760
    height: sheet.areaHeight * sheet.fraction
    padding: 0
    initialFocusItem: sheet.pageVariant ? null : closeButton
    background: Rectangle {
        color: Theme.palette.surface
        radius: 20
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }
    onClosed: sheet.destroy()

    Item {
        width: sheet.availableWidth
        height: sheet.availableHeight

        SheetHandle {
            id: handle
            objectName: "guideHandle"
            width: parent.width
            sheet: sheet
        }
        Row {
            id: header
            anchors.top: handle.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            height: 44
            spacing: 10
            FlagBadge {
                code: sheet.content.regionCode || ""
                width: 22
                height: 15
                radius: 3
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "guideTitle"
                width: parent.width - 22 - (closeButton.visible ? closeButton.width + 20 : 10)
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.content.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.palette.text
                font.family: Theme.displayFamily
                font.pixelSize: sheet.pageVariant ? 16 : 17
                font.weight: Font.Bold
            }
            FocusableCard {
                id: closeButton
                objectName: "guideClose"
                visible: !sheet.pageVariant
                width: 36
                height: 36
                radius: 10
                anchors.verticalCenter: parent.verticalCenter
                onActivated: sheet.close()
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.palette.border
                    AppIcon { anchors.centerIn: parent; glyph: Icons.close; size: 18; color: Theme.palette.text }
                }
            }
        }
        ListView {
            id: list
            objectName: "guideRows"
            // The arrows belong to the focus navigator, which moves only to rows in sight.
            keyNavigationEnabled: false
            anchors.top: header.bottom
            anchors.topMargin: 6
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            // Pulled down at its top, the list drags the sheet as the handle does: the pull past
            // the top shows as an overshoot (half the pointer's travel, the toolkit's resistance
            // past the bounds) while the list itself stays put.
            boundsBehavior: Flickable.DragOverBounds
            boundsMovement: Flickable.StopAtBounds
            property real pullStartFraction: 0
            readonly property real pulled: Math.max(0, -2 * list.verticalOvershoot)
            onDraggingChanged: {
                if (list.dragging)
                    list.pullStartFraction = sheet.fraction
                else if (sheet.fraction <= sheet.minFraction && list.pulled > sheet.areaHeight * 0.08)
                    sheet.close()
            }
            onPulledChanged: {
                if (!list.dragging)
                    return
                const wanted = list.pullStartFraction - list.pulled / sheet.areaHeight
                sheet.fraction = Math.max(sheet.minFraction, Math.min(sheet.maxFraction, wanted))
            }
            model: sheet.rows
            delegate: FocusableCard {
                required property var modelData
                required property int index
                width: ListView.view.width
                height: programme.implicitHeight
                // Only so that keys can move through the list: a tap does nothing.
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                hasAction: !sheet.pageVariant // qmllint disable unqualified
                radius: 8
                ProgrammeRow {
                    id: programme
                    width: parent.width
                    // qmllint disable unqualified
                    timeRange: modelData.timeRange
                    title: modelData.title
                    description: modelData.description
                    running: modelData.running
                    // qmllint enable unqualified
                }
                Rectangle {
                    visible: index > 0 // qmllint disable unqualified
                    width: parent.width
                    height: 1
                    color: Theme.palette.border
                }
            }
        }
        Text {
            objectName: "guideEmpty"
            visible: sheet.rows.length === 0
            anchors.centerIn: list
            width: list.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: sheet.content.emptyText || ""
            color: Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 14
        }
    }
}
