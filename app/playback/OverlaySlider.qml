import QtQuick
import QtQuick.Controls
import Zelvani.Controls

// A slider for the player overlay: white track on the dark gradient, the played part solid,
// the thumb in the brand colour. It never takes focus; keys drive the player instead.
Slider {
    id: slider
    focusPolicy: Qt.NoFocus
    property real trackHeight: 4
    property real thumbRadius: 7
    property color activeColor: "white"
    property color inactiveColor: Qt.rgba(1, 1, 1, 0.28)
    property color thumbColor: Theme.brand
    // Positioners skip items without a size: give the row something to place.
    implicitWidth: 120
    implicitHeight: 24

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: slider.trackHeight
        radius: height / 2
        color: slider.inactiveColor
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: slider.activeColor
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        implicitWidth: 2 * slider.thumbRadius
        implicitHeight: 2 * slider.thumbRadius
        radius: slider.thumbRadius
        color: slider.thumbColor
    }
}
