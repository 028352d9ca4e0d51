import QtQuick
import Zelvani.Playback
import Zelvani.Controls

// "Audio & Subtitles": the engine's track lists as read when the sheet opens. Built on the popup
// base, so it takes the focus (on the selected track), keeps Tab and the arrows inside, and
// Escape or Back close it without reaching the screen behind.
AppPopup {
    id: sheet
    required property PlayerViewState viewState
    property var audio: []
    property var subtitles: []

    bottomSheet: true

    function openSheet() {
        sheet.audio = sheet.viewState.audioTrackChoices()
        sheet.subtitles = sheet.viewState.subtitleTrackChoices()
        sheet.initialFocusItem = sheet.selectedChip()
        sheet.open()
    }
    function selectedChip() {
        for (const list of [{ model: sheet.audio, repeater: audioChips }, { model: sheet.subtitles, repeater: subtitleChips }]) {
            for (let i = 0; i < list.model.length; ++i) {
                if (list.model[i].selected)
                    return list.repeater.itemAt(i)
            }
        }
        return null
    }

    // The controls behind stay up while the sheet is open, so the focus can go back to the
    // button that opened it.
    onAboutToHide: sheet.viewState.overlay.showControls(false)

    component Choice: FocusableCard {
        id: choice
        property string label
        property bool selected
        radius: 16
        solidFill: choice.selected
        implicitWidth: choiceText.implicitWidth + 24
        implicitHeight: 32
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: choice.selected ? Theme.brand : Qt.rgba(Theme.palette.text.r, Theme.palette.text.g, Theme.palette.text.b, 0.06)
            Text {
                id: choiceText
                anchors.centerIn: parent
                text: choice.label
                color: choice.selected ? "white" : Theme.palette.text
                font.pixelSize: 13
                textFormat: Text.PlainText
            }
        }
    }

    Flickable {
        id: scroller
        width: sheet.availableWidth
        height: Math.min(content.implicitHeight, sheet.areaHeight * 0.9 - sheet.topPadding - sheet.bottomPadding)
        contentHeight: content.implicitHeight
        clip: true
        Column {
            id: content
            width: scroller.width
            spacing: 10
            Text {
                text: "Audio & Subtitles"
                color: Theme.palette.text
                font.bold: true; font.pixelSize: 18; font.family: Theme.displayFamily
            }
            Text { text: "AUDIO"; color: Theme.palette.textMuted; font.bold: true; font.pixelSize: 11 }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    id: audioChips
                    model: sheet.audio
                    delegate: Choice {
                        required property var modelData
                        objectName: "audioChoice"
                        label: modelData.label
                        selected: modelData.selected
                        // Qt 6.4's linter does not see outer ids inside a Component.
                        onActivated: { sheet.viewState.selectAudioTrack(modelData.id); sheet.close() } // qmllint disable unqualified
                    }
                }
            }
            Text {
                visible: sheet.audio.length === 0
                text: "Default audio track"
                color: Theme.palette.textMuted; font.pixelSize: 13
            }
            Text { text: "SUBTITLES"; color: Theme.palette.textMuted; font.bold: true; font.pixelSize: 11 }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    id: subtitleChips
                    model: sheet.subtitles
                    delegate: Choice {
                        required property var modelData
                        objectName: "subtitleChoice"
                        label: modelData.label
                        selected: modelData.selected
                        // Qt 6.4's linter does not see outer ids inside a Component.
                        onActivated: { sheet.viewState.selectSubtitleTrack(modelData.id); sheet.close() } // qmllint disable unqualified
                    }
                }
            }
            Text {
                visible: sheet.subtitles.length === 0
                text: "No embedded subtitle tracks"
                color: Theme.palette.textMuted; font.pixelSize: 13
            }
        }
    }
}
