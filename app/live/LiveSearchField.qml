import QtQuick
import QtQuick.Controls.Basic
import Zelvani.Controls
import Zelvani.Live

// A single-line search field with a search icon before the text and, while `clearable`, a clear
// button after it; inside a KeyNavigationScope so the arrows leave it and Escape drops its focus.
KeyNavigationScope {
    id: scope
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias field: field
    property bool clearable: false
    property int fontSize: 14
    property bool filled: false

    signal edited(string text)
    signal cleared()

    implicitHeight: 38

    AppTextField {
        id: field
        anchors.fill: parent
        leftPadding: 36
        rightPadding: scope.clearable ? 34 : 12
        topPadding: 6
        bottomPadding: 6
        font.pixelSize: scope.fontSize
        onTextEdited: scope.edited(field.text)
        background: Rectangle {
            radius: 12
            color: Theme.palette.surfaceAlt
            border.width: field.activeFocus ? 2.0 : (scope.filled ? 0 : 1)
            border.color: field.activeFocus ? Theme.brand : Theme.palette.border
        }
        AppIcon {
            glyph: Icons.search
            size: 17
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        FocusableCard {
            objectName: "clearSearch"
            visible: scope.clearable
            activeFocusOnTab: false
            width: 26
            height: 26
            radius: 13
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            onActivated: {
                field.clear()
                scope.cleared()
            }
            AppIcon { anchors.centerIn: parent; glyph: Icons.close; size: 16 }
        }
    }
}
