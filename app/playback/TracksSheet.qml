import QtQuick
import Zelvani.Playback
import QtQuick.Controls
import Zelvani.Controls

// "Audio & Subtitles": the engine's track lists as read when the sheet opens.
Popup {
    id: sheet
    required property PlayerViewState viewState
    readonly property color surfaceColor: Theme.palette.surface
    readonly property color textColor: Theme.palette.text
    readonly property color mutedColor: Theme.palette.textMuted
    property var audio: []
    property var subtitles: []

    function openSheet() {
        audio = viewState.audioTrackChoices()
        subtitles = viewState.subtitleTrackChoices()
        open()
    }

    parent: Overlay.overlay
    modal: true
    width: parent ? parent.width : 400
    height: Math.min(content.implicitHeight + 48, parent ? parent.height * 0.7 : 400)
    x: 0
    y: parent ? parent.height - height : 0
    padding: 24
    background: Rectangle {
        color: sheet.surfaceColor
        radius: 18
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 18; color: parent.color }
    }

    component Choice: Rectangle {
        id: choice
        property string label
        property bool selected
        signal picked()
        implicitWidth: choiceText.implicitWidth + 24
        implicitHeight: 32
        radius: 16
        color: selected ? "#E11D48" : Qt.rgba(1, 1, 1, activeFocus ? 0.16 : 0.06)
        activeFocusOnTab: true
        Text {
            id: choiceText
            anchors.centerIn: parent
            text: choice.label
            color: choice.selected ? "white" : sheet.textColor
            font.pixelSize: 13
            textFormat: Text.PlainText
        }
        TapHandler { onTapped: choice.picked() }
        Keys.onReturnPressed: choice.picked()
        Keys.onEnterPressed: choice.picked()
    }

    contentItem: Flickable {
        contentHeight: content.implicitHeight
        clip: true
        Column {
            id: content
            width: parent.width
            spacing: 10
            Text { text: "Audio & Subtitles"; color: sheet.textColor; font.bold: true; font.pixelSize: 18; font.family: Theme.displayFamily }
            Text { text: "AUDIO"; color: sheet.mutedColor; font.bold: true; font.pixelSize: 11 }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: sheet.audio
                    delegate: Choice {
                        required property var modelData
                        label: modelData.label
                        selected: modelData.selected
                        onPicked: { sheet.viewState.selectAudioTrack(modelData.id); sheet.close() }
                    }
                }
            }
            Text { visible: sheet.audio.length === 0; text: "Default audio track"; color: sheet.mutedColor; font.pixelSize: 13 }
            Text { text: "SUBTITLES"; color: sheet.mutedColor; font.bold: true; font.pixelSize: 11 }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: sheet.subtitles
                    delegate: Choice {
                        required property var modelData
                        label: modelData.label
                        selected: modelData.selected
                        onPicked: { sheet.viewState.selectSubtitleTrack(modelData.id); sheet.close() }
                    }
                }
            }
            Text { visible: sheet.subtitles.length === 0; text: "No embedded subtitle tracks"; color: sheet.mutedColor; font.pixelSize: 13 }
        }
    }
}
