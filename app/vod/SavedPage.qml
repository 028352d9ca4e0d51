import QtQuick

// The Saved tab; filled in by the movies subsystem.
Item {
    id: page
    Text {
        anchors.centerIn: parent
        text: qsTr("Saved")
        color: "#FAF9F7"
        font.pixelSize: 24
    }
}
