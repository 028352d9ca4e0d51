import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The region chips: "All", the first 14 region options, and a last chip that opens the country
// picker; in a sideways-scrolling row.
ListView {
    id: chips
    required property LiveTvScreenState live
    // No chips yet while the screen's first channels are put on screen.
    property bool held: false
    signal countryPickerRequested()

    readonly property var options: chips.held ? [] : chips.live.regionOptions.slice(0, 14) // qmllint disable type

    // The arrows belong to the focus navigator, which moves only to rows in sight.
    keyNavigationEnabled: false

    orientation: ListView.Horizontal
    spacing: 6
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: chips.held ? 0 : chips.options.length + 2
    delegate: LiveChip {
        required property int index
        readonly property bool isAll: index === 0
        // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
        // qmllint disable unqualified
        readonly property bool isMore: index === chips.options.length + 1
        readonly property var option: isAll || isMore ? null : chips.options[index - 1]
        // qmllint enable unqualified
        objectName: isAll ? "regionAll" : (isMore ? "regionMore" : "region_" + option.code)
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        label: isAll ? "All" : (isMore ? "All " + chips.live.regionCount + " Countries" : option.name) // qmllint disable unqualified
        glyph: isAll ? Icons.globe : (isMore ? Icons.search : "")
        flagCode: option ? option.code : ""
        // qmllint disable unqualified
        solid: isAll && chips.live.regionFilter === "ALL"
        chosen: option !== null && chips.live.regionFilter === option.code
        // qmllint enable unqualified
        onActivated: {
            if (isAll)
                chips.live.pickAllRegions() // qmllint disable unqualified
            else if (isMore)
                chips.countryPickerRequested()
            else
                chips.live.pickRegion(option.code)
        }
    }
}
