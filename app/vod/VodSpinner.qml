import QtQuick
import Zelvani.Controls

// A progress ring in the brand colour.
Item {
    id: spinner
    property color colour: Theme.brand
    property real size: 34
    implicitWidth: spinner.size
    implicitHeight: spinner.size
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: Math.max(2, spinner.size / 10)
        border.color: Qt.rgba(spinner.colour.r, spinner.colour.g, spinner.colour.b, 0.25)
    }
    Rectangle {
        width: Math.max(4, spinner.size / 6)
        height: width
        radius: width / 2
        color: spinner.colour
        x: spinner.width / 2 - width / 2
        y: 0
    }
    RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: spinner.visible }
}
