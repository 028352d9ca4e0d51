import QtQuick
import Zelvani.Controls
import Zelvani.Live

// "Select Country": all countries, then the region options that the search keeps.
PickerPopup {
    id: picker
    objectName: "countryPicker"
    required property LiveTvScreenState live
    property string search: ""
    readonly property var rows: picker.live.countryRows(picker.search)

    fraction: 0.72
    dialogWidth: 400
    dialogMaxHeight: 440
    initialFocusItem: search.field

    function choose(code) {
        const live = picker.live
        picker.close()
        if (code === "ALL")
            live.pickAllRegions()
        else
            live.pickRegion(code)
    }

    Column {
        width: picker.availableWidth
        spacing: 8
        SheetHandle { visible: picker.compact; width: parent.width; sheet: picker }
        PickerTitle { width: parent.width; text: "Select Country" }
        LiveSearchField {
            id: search
            objectName: "countrySearch"
            width: parent.width
            placeholderText: "Search country..."
            onEdited: (text) => picker.search = text.trim()
        }
        ListView {
            id: list
            objectName: "countryRows"
            // The arrows belong to the focus navigator, which moves only to rows in sight.
            keyNavigationEnabled: false
            width: parent.width
            height: picker.compact ? picker.availableHeight - y : picker.dialogBodyHeight - 46
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: picker.rows
            delegate: PickerRow {
                required property var modelData
                objectName: "country_" + modelData.code
                width: ListView.view.width
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                dense: !picker.compact // qmllint disable unqualified
                showFlag: true
                flagCode: modelData.code
                title: modelData.name
                count: modelData.count
                strong: modelData.code === "ALL"
                current: modelData.code !== "ALL" && modelData.current
                checked: modelData.code === "ALL" && modelData.current
                onActivated: picker.choose(modelData.code) // qmllint disable unqualified
            }
        }
    }
}
