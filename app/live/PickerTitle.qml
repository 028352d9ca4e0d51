import QtQuick
import Zelvani.Controls
import Zelvani.Live

// A picker's title line, with room for a control at its end.
Item {
    id: title
    property string text
    property int size: 18
    default property alias trailing: end.data

    implicitHeight: 40
    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: title.text
        color: Theme.palette.text
        font.family: Theme.bodyFamily
        font.pixelSize: title.size
        font.weight: Font.Bold
    }
    Row {
        id: end
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
