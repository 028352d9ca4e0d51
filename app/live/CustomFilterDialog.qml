import QtQuick
import Zelvani.Controls
import Zelvani.Live

// "New Custom Filter": a name, an optional keyword and ticked categories of the tab's current
// choices. "Save" needs a name and a category or a keyword; it hands the filter to the home shell
// and selects it.
PickerPopup {
    id: dialog
    objectName: "customFilterDialog"
    required property LiveTvScreenState live

    compact: false
    dialogWidth: 440
    dialogMinHeight: 160
    dialogMaxHeight: 430

    CategoryPickerModel {
        id: categories
        state: dialog.live
    }

    function save() {
        if (dialog.live.saveCustomFilter(nameField.text, keywordField.text, categories.selectedCategories))
            dialog.close()
    }

    component FieldLabel: Text {
        color: Theme.palette.textMuted
        font.family: Theme.bodyFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }

    Column {
        width: dialog.availableWidth
        spacing: 12
        PickerTitle { width: parent.width; text: "New Custom Filter" }
        Column {
            id: box
            width: parent.width
            height: dialog.dialogBodyHeight
            FieldLabel { text: "Filter name"; bottomPadding: 4 }
            KeyNavigationScope {
                width: parent.width
                AppTextField {
                    id: nameField
                    objectName: "filterName"
                    width: parent.width
                    topPadding: 9
                    bottomPadding: 9
                    placeholderText: "e.g. Weekend Football"
                }
            }
            Item { width: 1; height: 10 }
            FieldLabel { text: "Optional keyword"; bottomPadding: 4 }
            KeyNavigationScope {
                width: parent.width
                AppTextField {
                    id: keywordField
                    objectName: "filterKeyword"
                    width: parent.width
                    topPadding: 9
                    bottomPadding: 9
                    placeholderText: "e.g. BEIN, DAZN, 4K"
                }
            }
            Item { width: 1; height: 10 }
            LiveSearchField {
                id: search
                objectName: "filterCategorySearch"
                width: parent.width
                placeholderText: "Select categories (" + categories.selectedCount + ")..."
                onEdited: (text) => categories.search = text
            }
            Item { width: 1; height: 8 }
            ListView {
                id: list
                objectName: "filterCategories"
                // The arrows belong to the focus navigator, which moves only to rows in sight.
                keyNavigationEnabled: false
                width: parent.width
                height: box.height - y
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: categories
                delegate: FocusableCard {
                    id: tickRow
                    required property string fullName
                    required property bool ticked
                    objectName: "tick_" + fullName
                    width: ListView.view.width
                    height: 40
                    radius: 8
                    // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                    onActivated: categories.toggle(tickRow.fullName) // qmllint disable unqualified
                    AppIcon {
                        id: tick
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: tickRow.ticked ? Icons.checkBox : Icons.checkBoxBlank
                        size: 20
                        color: Theme.brand
                    }
                    Text {
                        anchors.left: tick.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: tickRow.fullName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.palette.text
                        font.family: Theme.bodyFamily
                        font.pixelSize: 13
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppButton {
                objectName: "filterCancel"
                kind: "text"
                text: "Cancel"
                onActivated: dialog.close()
            }
            AccentButton {
                objectName: "filterSave"
                text: "Save"
                onActivated: dialog.save()
            }
        }
    }
}
