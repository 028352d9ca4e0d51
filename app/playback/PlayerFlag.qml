import QtQuick

// Stand-in for the flag badge of the controls module: the region code in a small box.
Rectangle {
    id: flag
    property string code
    width: 19
    height: 13
    radius: 3
    color: Qt.rgba(1, 1, 1, 0.2)
    Text {
        anchors.centerIn: parent
        text: flag.code.slice(0, 2)
        color: "white"
        font.pixelSize: 8
        font.bold: true
        textFormat: Text.PlainText
    }
}
