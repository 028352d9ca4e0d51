import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// The card shown when no stream of the trailer plays: the reason, "Retry" (resolve again,
// bypassing the cache) and "Open YouTube" (the watch page in the system browser).
Flickable {
    id: scroller
    required property TrailerPlayerPageState st
    readonly property alias retryButton: retry
    contentWidth: width
    contentHeight: Math.max(height, card.height + 32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    component CardButton: FocusableCard {
        id: cardButton
        property string text
        property string icon
        property bool filled: false
        focusColor: "white"
        radius: 20
        Rectangle {
            implicitWidth: buttonRow.implicitWidth + 36
            implicitHeight: 40
            radius: 20
            color: cardButton.filled ? Theme.brand : "transparent"
            border.width: cardButton.filled ? 0 : 1.2
            border.color: "white"
            Rectangle { anchors.fill: parent; radius: 20; color: "white"; opacity: cardButton.hovered ? 0.08 : 0 }
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 8
                PlayerIcon { anchors.verticalCenter: parent.verticalCenter; name: cardButton.icon; size: 18 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: cardButton.text
                    color: "white"; font.weight: Font.DemiBold; font.pixelSize: 14
                }
            }
        }
    }

    Rectangle {
        id: card
        objectName: "trailerErrorCard"
        x: (scroller.width - width) / 2
        y: Math.max(16, (scroller.height - height) / 2)
        width: Math.min(420, scroller.width - 32)
        height: content.implicitHeight + 48
        radius: 16
        color: "#16141B"
        border.color: Qt.rgba(1, 1, 1, 0.1)

        Column {
            id: content
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48; height: 48; radius: 24
                color: Qt.rgba(0.882, 0.114, 0.282, 0.16)
                PlayerIcon { anchors.centerIn: parent; name: "movie"; size: 24; color: Theme.brand }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Trailer unavailable in player"
                color: "white"; font.weight: Font.ExtraBold; font.pixelSize: 16
            }
            Text {
                objectName: "trailerErrorText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: scroller.st.errorText
                color: Qt.rgba(1, 1, 1, 0.72); font.pixelSize: 13
                lineHeight: 1.45
                textFormat: Text.PlainText
            }
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, retry.width + youtube.width + spacing)
                spacing: 10
                CardButton {
                    id: retry
                    objectName: "trailerRetry"
                    filled: true
                    text: "Retry"; icon: "reload"
                    onActivated: scroller.st.loadTrailer(true)
                }
                CardButton {
                    id: youtube
                    objectName: "trailerOpenYouTube"
                    text: "Open YouTube"; icon: "open_external"
                    onActivated: scroller.st.openTrailerOnSite()
                }
            }
        }
    }
}
