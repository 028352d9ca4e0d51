import QtQuick
import Zelvani.Controls

// A titled horizontal row of posters with scroll arrows (from 600 wide). The window's width,
// not the row's, picks the narrow or wide sizes.
Column {
    id: row
    property string title
    property string subtitle
    property real horizontalPadding: 24
    property var model: null
    property real windowWidth: 1000
    signal open(int index)

    readonly property bool narrow: row.windowWidth < 600
    readonly property real step: 480
    readonly property var curve: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]

    spacing: 10

    Item {
        width: row.width
        height: heading.implicitHeight
        Column {
            id: heading
            x: row.horizontalPadding
            width: parent.width - 2 * row.horizontalPadding - (arrows.visible ? arrows.width + 12 : 0)
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                color: Theme.palette.text
                font.pixelSize: 18; font.bold: true
                font.family: Theme.displayFamily
                elide: Text.ElideRight; maximumLineCount: 1
            }
            Text {
                width: parent.width
                text: row.subtitle
                color: Theme.palette.textMuted
                font.pixelSize: 12
                elide: Text.ElideRight; maximumLineCount: 1
            }
        }
        Row {
            id: arrows
            visible: !row.narrow
            anchors.right: parent.right
            anchors.rightMargin: row.horizontalPadding
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            ScrollArrowButton { glyph: "\ue5cb"; onActivated: row.scrollBy(-row.step) }
            ScrollArrowButton { glyph: "\ue5cc"; onActivated: row.scrollBy(row.step) }
        }
    }

    ListView {
        id: list
        objectName: "posterList"
        width: row.width
        height: row.narrow ? 226 : 274
        orientation: ListView.Horizontal
        spacing: row.narrow ? 10 : 14
        leftMargin: row.horizontalPadding
        rightMargin: row.horizontalPadding
        clip: true
        model: row.model
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        delegate: PosterCard {
            required property int index
            required title
            required subtitle
            required posterUrl
            required ratingText
            required kindBadge
            required isMovie
            required inLibrary
            objectName: "posterCard" + index
            // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
            // qmllint disable unqualified
            width: row.narrow ? 124 : 152
            height: list.height
            onActivated: row.open(index)
            // qmllint enable unqualified
        }
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentX"
        duration: 280
        easing.type: Easing.Bezier
        easing.bezierCurve: row.curve
    }

    function scrollBy(delta) {
        if (list.contentWidth <= 0)
            return
        const min = list.originX - list.leftMargin
        const max = Math.max(min, list.originX + list.contentWidth + list.rightMargin - list.width)
        scroller.stop()
        scroller.to = Math.max(min, Math.min(list.contentX + delta, max))
        scroller.start()
    }
}
