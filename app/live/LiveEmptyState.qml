import QtQuick
import Zelvani.Controls
import Zelvani.Live

// No channel passes the filters; "Reset Filters" while any is set.
Item {
    id: empty
    property bool canReset: false
    signal reset()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        spacing: 12
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.tvOff
            size: 40
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "No live channels match your filter"
            color: Theme.palette.textMuted
            font.family: Theme.bodyFamily
            font.pixelSize: 14
        }
        AppButton {
            objectName: "resetFilters"
            visible: empty.canReset
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "text"
            text: "Reset Filters"
            onActivated: empty.reset()
        }
    }
}
