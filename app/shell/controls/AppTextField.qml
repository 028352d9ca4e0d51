import QtQuick
import QtQuick.Controls.Basic
import Zelvani.Controls

// A text field in the app's input look: filled with surfaceAlt, a 12-radius outline in the border
// colour, brand colour at width 2 when focused. Wrap it in a KeyNavigationScope.
TextField {
    id: field
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    color: Theme.palette.text
    placeholderTextColor: Theme.palette.textMuted
    selectionColor: Qt.rgba(0.882, 0.114, 0.282, 0.35)
    selectedTextColor: Theme.palette.text
    font.family: Theme.bodyFamily
    font.pixelSize: 15
    background: Rectangle {
        radius: 12
        color: Theme.palette.surfaceAlt
        border.width: field.activeFocus ? 2.0 : 1
        border.color: field.activeFocus ? Theme.brand : Theme.palette.border
    }
}
