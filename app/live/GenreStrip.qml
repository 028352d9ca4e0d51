import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The genre chips in a sideways-scrolling strip; the chosen one solid in the brand colour.
// `allLabel` is what the "ALL" chip reads.
ListView {
    id: strip
    required property LiveTvScreenState live
    property string allLabel: "All"
    property bool focusable: true

    // The arrows belong to the focus navigator, which moves only to rows in sight.
    keyNavigationEnabled: false

    orientation: ListView.Horizontal
    spacing: 6
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: strip.live.genreChips
    delegate: LiveChip {
        required property var modelData
        objectName: "genre_" + modelData.value
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        label: modelData.value === "ALL" ? strip.allLabel : modelData.label
        // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
        // qmllint disable unqualified
        solid: strip.live.genreFilter === modelData.value
        activeFocusOnTab: strip.focusable
        onActivated: strip.live.pickGenre(modelData.value)
        // qmllint enable unqualified
    }
}
