import QtQuick
import Zelvani.Controls

// Draws the shared snack bar at the bottom of the window, above pages and the shell.
Rectangle {
    id: host
    objectName: "snackBar"
    // Lifts the bar above bottom tabs when the shell shows them.
    property real bottomMargin: 24
    readonly property string text: SnackBar.text
    visible: SnackBar.shown
    z: 9000
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: host.bottomMargin
    width: Math.min(snackText.implicitWidth + 40, parent.width - 32)
    height: Math.max(44, snackText.implicitHeight + 20)
    radius: 10
    color: Theme.palette.isDark ? "#FAF9F7" : "#121116"
    Text {
        id: snackText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, host.parent ? host.parent.width - 72 : implicitWidth)
        text: SnackBar.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.palette.isDark ? "#121116" : "#FAF9F7"
        font.family: Theme.bodyFamily
        font.pixelSize: 14
    }
}
