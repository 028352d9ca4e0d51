import QtQuick
import Zelvani.Controls

// The Live TV tab; filled in by the live subsystem.
Item {
    id: page
    // The home shell's state (lists, switches and callbacks) and whether this page is shown.
    property QtObject shell
    property bool active: false
    Text {
        anchors.centerIn: parent
        text: qsTr("Live TV")
        color: Theme.palette.text
        font.pixelSize: 24
    }
}
