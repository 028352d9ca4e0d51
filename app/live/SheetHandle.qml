import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The pill at the top of a bottom sheet. Dragging it moves the sheet's height fraction between
// its bounds; let go well below the lower bound and the sheet closes.
Item {
    id: handle
    required property var sheet // an AppPopup with fraction, minFraction and maxFraction
    property color color: Theme.palette.border
    implicitHeight: 18

    Rectangle {
        anchors.centerIn: parent
        width: 40
        height: 4
        radius: 2
        color: handle.color
    }
    DragHandler {
        id: drag
        target: null
        yAxis.enabled: true
        xAxis.enabled: false
        property real startFraction: 0
        onActiveChanged: {
            if (drag.active) {
                drag.startFraction = handle.sheet.fraction
            } else if (handle.sheet.fraction <= handle.sheet.minFraction
                       && drag.translation.y > handle.sheet.areaHeight * 0.08) {
                handle.sheet.close()
            }
        }
        onTranslationChanged: {
            if (!drag.active)
                return
            const wanted = drag.startFraction - drag.translation.y / handle.sheet.areaHeight
            handle.sheet.fraction = Math.max(handle.sheet.minFraction, Math.min(handle.sheet.maxFraction, wanted))
        }
    }
}
