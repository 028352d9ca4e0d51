import QtQuick

// The Live TV tab; filled in by the live subsystem.
Item {
    id: page
    Text {
        anchors.centerIn: parent
        text: qsTr("Live TV")
        color: "#FAF9F7"
        font.pixelSize: 24
    }
}
