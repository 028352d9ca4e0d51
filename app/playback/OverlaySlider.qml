import QtQuick
import QtQuick.Controls

// A slider for the player overlay: white track on the dark gradient, the played part solid,
// the thumb in the brand colour. It never takes focus; keys drive the player instead.
Slider {
    id: slider
    focusPolicy: Qt.NoFocus
    // Positioners skip items without a size: give the row something to place.
    implicitWidth: 120
    implicitHeight: 24

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.28)
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: "white"
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        implicitWidth: 14
        implicitHeight: 14
        radius: 7
        color: "#E11D48"
    }
}
