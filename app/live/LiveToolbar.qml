import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The tab's toolbar: the region, category and quality pills with "Reset", and the search field.
// Compact: the field across the width above the pills; wide: one row with the title (only beside
// the category column), the pills and the field.
Item {
    id: toolbar
    required property LiveTvScreenState live
    property bool compact: false
    property bool withColumn: false
    property bool shortWindow: false
    readonly property alias searchField: search

    signal countryPickerRequested()
    signal categoryPickerRequested()
    signal qualityPickerRequested()
    signal resetRequested()

    implicitHeight: toolbar.compact ? 38 + 8 + 36 : (toolbar.shortWindow ? 48 : 58)

    function clearSearch() { search.text = "" }

    component Pills: Flickable {
        id: pills
        contentWidth: pillRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: pillRow
            height: pills.height
            spacing: 8
            FilterPill {
                objectName: "regionPill"
                anchors.verticalCenter: parent.verticalCenter
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                // qmllint disable unqualified
                flagCode: toolbar.live.regionFilter
                label: toolbar.live.regionLabel
                active: toolbar.live.regionFilter !== "ALL"
                onActivated: toolbar.countryPickerRequested()
                // qmllint enable unqualified
            }
            FilterPill {
                objectName: "categoryPill"
                // Beside the category column too while custom filters exist: their chips live in
                // the category picker only.
                visible: !toolbar.withColumn || toolbar.live.customFilterChips.length > 0 // qmllint disable unqualified
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.category
                // qmllint disable unqualified
                label: toolbar.live.categoryLabel
                active: toolbar.live.categoryActive
                onActivated: toolbar.categoryPickerRequested()
                // qmllint enable unqualified
            }
            FilterPill {
                objectName: "qualityPill"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.quality
                // qmllint disable unqualified
                label: toolbar.live.qualityLabel
                active: toolbar.live.qualityFilter !== "ALL"
                onActivated: toolbar.qualityPickerRequested()
                // qmllint enable unqualified
            }
            AppButton {
                objectName: "resetButton"
                visible: toolbar.live.hasActiveFilter // qmllint disable unqualified
                implicitHeight: 32
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                text: "Reset"
                onActivated: toolbar.resetRequested() // qmllint disable unqualified
            }
        }
    }

    Text {
        id: title
        visible: !toolbar.compact && toolbar.withColumn
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "Live TV"
        color: Theme.palette.text
        font.family: Theme.displayFamily
        font.pixelSize: 22
        font.weight: Font.Bold
    }
    Pills {
        x: title.visible ? title.x + title.width + 16 : 14
        y: toolbar.compact ? search.height + 8 : (toolbar.height - height) / 2
        width: toolbar.compact ? toolbar.width - 28 : search.x - x - 12
        height: 36
    }
    LiveSearchField {
        id: search
        objectName: "liveSearch"
        x: toolbar.compact ? 14 : toolbar.width - width - 14
        y: toolbar.compact ? 0 : (toolbar.height - height) / 2
        width: toolbar.compact ? toolbar.width - 28 : (toolbar.withColumn ? 230 : 165)
        height: toolbar.compact ? 38 : 36
        placeholderText: "Search live channels..."
        clearable: toolbar.live.searchText !== ""
        onEdited: (text) => toolbar.live.scheduleLiveSearch(text)
        onCleared: toolbar.live.scheduleLiveSearch("")
    }
}
