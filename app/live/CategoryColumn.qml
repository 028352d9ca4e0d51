import QtQuick
import QtQuick.Layouts
import Zelvani.Controls
import Zelvani.Live

// The category column of the widest layout: genre chips, the group filter field with the custom
// filter button, and the categories under their pinned and region headers.
ColumnLayout {
    id: column
    required property LiveTvScreenState live
    // No category rows yet while the screen's first channels are put on screen.
    property bool held: false
    signal newFilterRequested()

    spacing: 8

    // After Reset: the genre chips from their first one again.
    function showFirstGenre() { columnGenres.positionViewAtBeginning() }

    GenreStrip {
        id: columnGenres
        objectName: "columnGenreStrip"
        Layout.fillWidth: true
        Layout.preferredHeight: 42
        live: column.live
        spacing: 5
        allLabel: "All"
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        LiveSearchField {
            objectName: "groupFilter"
            Layout.fillWidth: true
            Layout.preferredHeight: 33
            fontSize: 13
            placeholderText: "Filter " + column.live.categoryCount + " groups..."
            text: column.live.groupFilterText
            onEdited: (text) => column.live.groupFilterText = text
        }
        FocusableCard {
            objectName: "newFilterButton"
            Layout.preferredWidth: 33
            Layout.preferredHeight: 33
            radius: 10
            onActivated: column.newFilterRequested()
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Theme.palette.accentSoftBackground
                border.width: 1
                border.color: Theme.palette.accentSoftBorder
                AppIcon { anchors.centerIn: parent; glyph: Icons.add; size: 18; color: Theme.palette.accent }
            }
        }
    }
    ListView {
        id: categories
        objectName: "categoryColumn"
        // The arrows belong to the focus navigator, which moves only to rows in sight.
        keyNavigationEnabled: false
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: column.held ? null : column.live.categoryColumn
        reuseItems: true
        // Rows are cheap to make on the way: building few ahead keeps a new library's first frame short.
        cacheBuffer: 38
        delegate: CategoryColumnRow {
            width: ListView.view.width
            height: 38
            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
            live: column.live // qmllint disable unqualified
        }
    }
}
