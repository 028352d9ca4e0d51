import QtQuick
import Zelvani.Controls

// The brand mark as a square of `size` logical pixels.
LogoPainter {
    id: mark
    property real size: 32
    width: mark.size
    height: mark.size
    implicitWidth: mark.size
    implicitHeight: mark.size
}
