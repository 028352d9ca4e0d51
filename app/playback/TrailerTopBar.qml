import QtQuick
import Zelvani.Controls
import Zelvani.Playback

// The trailer page's top bar: Back, the "TRAILER" badge with the quality of the stream being
// tried, the title, and the aspect toggle while a stream is on.
Item {
    id: bar
    required property TrailerPlayerPageState st
    property string title
    property bool compact: false
    signal backPressed()
    readonly property alias backButton: back
    height: 76

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.85) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    // A tap on the free space only shows the controls (and stays off the gesture layer).
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.st.showTrailerControls() }

    Row {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top
                  leftMargin: bar.compact ? 10 : 16; rightMargin: bar.compact ? 10 : 16; topMargin: 12 }
        spacing: 10

        TrailerOverlayButton {
            id: back
            objectName: "trailerBack"
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"; tooltip: "Back"
            onPressed: bar.backPressed()
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - back.width - (aspect.visible ? aspect.width + row.spacing : 0) - row.spacing
            spacing: 4
            Row {
                spacing: 6
                Rectangle {
                    width: trailerText.implicitWidth + 10; height: 17; radius: 4
                    color: Theme.brand
                    Text {
                        id: trailerText
                        anchors.centerIn: parent
                        text: "TRAILER"
                        color: "white"; font.weight: Font.ExtraBold; font.pixelSize: 10; font.letterSpacing: 0.7
                    }
                }
                Rectangle {
                    objectName: "qualityBadge"
                    visible: bar.st.candidateLabel.length > 0
                    width: qualityText.implicitWidth + 10; height: 17; radius: 4
                    color: Qt.rgba(1, 1, 1, 0.16)
                    border.color: Qt.rgba(1, 1, 1, 0.3)
                    Text {
                        id: qualityText
                        anchors.centerIn: parent
                        text: bar.st.candidateLabel
                        color: "white"; font.weight: Font.ExtraBold; font.pixelSize: 10
                        textFormat: Text.PlainText
                    }
                }
            }
            Text {
                width: parent.width
                text: bar.title
                color: "white"
                font.family: Theme.displayFamily
                font.weight: Font.ExtraBold
                font.pixelSize: bar.compact ? 14 : 15
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
        TrailerOverlayButton {
            id: aspect
            objectName: "trailerAspect"
            anchors.verticalCenter: parent.verticalCenter
            visible: !bar.st.loading && bar.st.errorText.length === 0
            icon: bar.st.overlay.aspectIndex === 0 ? "fit" : "fill"
            tooltip: bar.st.aspectTooltip
            onPressed: bar.st.toggleTrailerAspect()
        }
    }
}
