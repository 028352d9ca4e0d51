import QtQuick

// The Movies & Series tab; filled in by the movies subsystem.
Item {
    id: page
    Text {
        anchors.centerIn: parent
        text: qsTr("Movies & Series")
        color: "#FAF9F7"
        font.pixelSize: 24
    }
}
