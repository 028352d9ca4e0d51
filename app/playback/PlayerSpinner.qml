import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// The buffering spinner: an arc drawn once and turned by an animator on the render thread, so
// waiting for a stream costs the UI thread nothing per frame.
Item {
    id: spinner
    property color color: Theme.brand
    property real strokeWidth: 4
    width: 38
    height: 38

    SpinnerArc {
        id: arc
        anchors.fill: parent
        color: spinner.color
        strokeWidth: spinner.strokeWidth
    }
    RotationAnimator {
        target: arc
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: spinner.visible
    }
}
