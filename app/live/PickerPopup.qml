import QtQuick
import Zelvani.Controls
import Zelvani.Live

// The frame of the live pickers: a modal bottom sheet in compact windows (lifted by the on-screen
// keyboard), a dialog otherwise. The picker puts its content inside, sized by `bodyHeight`.
AppPopup {
    id: popup
    property bool compact: false
    // Sheet height as a part of the window; 0: as high as the content. A drag on the handle only
    // closes a picker's sheet.
    property real fraction: 0.72
    readonly property real minFraction: popup.fraction
    readonly property real maxFraction: popup.fraction
    property real dialogWidth: 400
    property real dialogMinHeight: 140
    property real dialogMaxHeight: 440

    // The linter knows Qt.inputMethod only as a QObject.
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type
    readonly property real usableHeight: Math.max(220, Math.min(900, popup.areaHeight - popup.keyboardHeight))
    // The height the dialog's content box gets (search field and list).
    readonly property real dialogBodyHeight: Math.max(popup.dialogMinHeight, Math.min(popup.dialogMaxHeight, 0.56 * popup.usableHeight))

    bottomSheet: popup.compact
    maxSheetWidth: 720
    leftPadding: 16
    rightPadding: 16
    topPadding: popup.compact ? 10 : 16
    bottomPadding: popup.compact ? 12 : 16
    width: popup.compact ? Math.min(popup.areaWidth, popup.maxSheetWidth)
                         : Math.min(popup.areaWidth - 24, popup.dialogWidth + popup.leftPadding + popup.rightPadding)
    height: popup.compact && popup.fraction > 0 ? popup.areaHeight * popup.fraction
                                                    : Math.min(popup.implicitHeight, popup.areaHeight - 24)
    y: popup.compact ? popup.areaHeight - popup.height - popup.keyboardHeight : Math.round((popup.areaHeight - popup.height) / 2)

    background: Rectangle {
        color: Theme.palette.surface
        radius: popup.compact ? 22 : 18
        Rectangle {
            visible: popup.compact
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }
    onClosed: popup.destroy()
}
