import QtQuick
import Zelvani.Controls

// The buffering spinner: an arc drawn once and turned by an animator on the render thread, so
// waiting for a stream costs the UI thread nothing per frame.
Item {
    id: spinner
    property color color: Theme.brand
    property real strokeWidth: 4
    width: 38
    height: 38

    Canvas {
        id: arc
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.strokeWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - spinner.strokeWidth + 1, 0, Math.PI * 1.5)
            ctx.stroke()
        }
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
