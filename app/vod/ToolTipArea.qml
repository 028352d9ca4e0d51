import QtQuick
import QtQuick.Controls

// A tooltip over its parent while the pointer rests on it.
Item {
    id: area
    property string text
    anchors.fill: parent
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: area.text
    ToolTip.delay: 500
}
