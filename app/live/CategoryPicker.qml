import QtQuick
import Zelvani.Controls
import Zelvani.Live

// "Live Categories": the custom filter chips, the search, "All Live Categories" and the
// categories of the tab's current region, quality and genre choices.
PickerPopup {
    id: picker
    objectName: "categoryPicker"
    required property LiveTvScreenState live
    signal newFilterRequested()

    readonly property bool customApplies: picker.live.customFilterName !== ""

    fraction: 0.76
    dialogWidth: 440
    dialogMaxHeight: 450
    initialFocusItem: search.field

    CategoryPickerModel {
        id: categories
        state: picker.live
    }

    function pickAll() {
        const live = picker.live
        picker.close()
        live.pickAllCategories()
    }

    Column {
        id: body
        width: picker.availableWidth
        spacing: 8
        SheetHandle { visible: picker.compact; width: parent.width; sheet: picker }
        PickerTitle {
            width: parent.width
            text: "Live Categories"
            size: picker.compact ? 18 : 17
            AppButton {
                objectName: "newFilter"
                kind: "text"
                glyph: Icons.add
                text: "New Filter"
                implicitHeight: 34
                onActivated: {
                    const screen = picker
                    picker.close()
                    screen.newFilterRequested()
                }
            }
        }
        Flow {
            id: chips
            visible: picker.live.customFilterChips.length > 0
            width: parent.width
            spacing: 8
            bottomPadding: 4
            Repeater {
                model: picker.live.customFilterChips
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    objectName: "customChip_" + modelData.name
                    height: 32
                    width: chipCard.width + deleteCard.width + 4
                    radius: 16
                    color: modelData.selected ? Theme.palette.accent : Theme.palette.surfaceAlt
                    FocusableCard {
                        id: chipCard
                        objectName: "customChipTap"
                        height: parent.height
                        width: chipLabel.implicitWidth + 24
                        radius: 16
                        solidFill: chip.modelData.selected
                        onActivated: {
                            const live = picker.live
                            const id = chip.modelData.id
                            picker.close()
                            live.tapCustomFilter(id)
                        }
                        Text {
                            id: chipLabel
                            anchors.centerIn: parent
                            text: chip.modelData.name
                            textFormat: Text.PlainText
                            color: chip.modelData.selected ? "#FFFFFF" : Theme.palette.text
                            font.family: Theme.bodyFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }
                    FocusableCard {
                        id: deleteCard
                        objectName: "customChipDelete"
                        anchors.left: chipCard.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26
                        height: 26
                        radius: 13
                        // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                        onActivated: picker.live.deleteCustomFilter(chip.modelData.id) // qmllint disable unqualified
                        AppIcon {
                            anchors.centerIn: parent
                            glyph: Icons.cancel
                            size: 16
                            color: chip.modelData.selected ? "#FFFFFF" : Theme.palette.textMuted
                        }
                    }
                }
            }
        }
        LiveSearchField {
            id: search
            objectName: "categorySearch"
            width: parent.width
            placeholderText: "Search categories (EPL, UEFA, FRANCE...)..."
            onEdited: (text) => categories.search = text
        }
        ListView {
            id: list
            objectName: "categoryRows"
            // The arrows belong to the focus navigator, which moves only to rows in sight.
            keyNavigationEnabled: false
            width: parent.width
            height: picker.compact ? picker.availableHeight - y
                                   : picker.dialogBodyHeight - search.height - 8 - (chips.visible ? chips.height + 8 : 0)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: categories
            header: PickerRow {
                objectName: "allCategories"
                width: ListView.view.width
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                dense: !picker.compact // qmllint disable unqualified
                title: "All Live Categories"
                strong: true
                // qmllint disable unqualified
                current: picker.live.categoryFilter === "ALL" && !picker.customApplies
                onActivated: picker.pickAll()
                // qmllint enable unqualified
            }
            delegate: PickerRow {
                required property string fullName
                required property string label
                required property string regionCode
                required count
                required current
                objectName: "categoryRow_" + fullName
                width: ListView.view.width
                dense: !picker.compact // qmllint disable unqualified
                showFlag: regionCode !== ""
                flagCode: regionCode
                flagWidth: 20
                flagHeight: 14
                title: label
                onActivated: {
                    const live = picker.live
                    const name = fullName
                    picker.close()
                    live.pickCategory(name)
                }
            }
        }
    }
}
