import QtQuick
import Zelvani.Controls

// The small button that scrolls a poster row.
FocusableCard {
    id: arrow
    property string glyph
    radius: 8
    implicitWidth: 30
    implicitHeight: 30
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.palette.surfaceAlt
        border.color: Theme.palette.border
        AppIcon { anchors.centerIn: parent; glyph: arrow.glyph; size: 15; color: Theme.palette.text }
    }
}
