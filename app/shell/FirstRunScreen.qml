import QtQuick
import QtQuick.Layouts
import Zelvani.Controls
import Zelvani.Shell

// Shown while no source is configured: a label, the playlist URL and an optional guide URL.
// Usable by keyboard alone: Tab and the arrows move between the fields, Enter saves.
FocusScope {
    id: screen
    // The RootAppState. Untyped: the tests give a plain stand-in with configureSource.
    required property var rootState
    property string problem

    function submit() {
        screen.problem = screen.rootState.configureSource(labelField.text, urlField.text, guideField.text)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.palette.background
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(height, form.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            width: Math.min(460, flick.width - 48)
            x: (flick.width - width) / 2
            y: Math.max(32, (flick.contentHeight - implicitHeight) / 2)
            spacing: 12

            LogoMark {
                size: 46
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Add your playlist"
                color: Theme.palette.text
                font.family: Theme.displayFamily
                font.pixelSize: 26
                font.weight: Font.ExtraBold
            }
            Text {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Enter the M3U or Xtream playlist address your provider gave you. The guide address is optional."
                color: Theme.palette.textMuted
                font.family: Theme.bodyFamily
                font.pixelSize: 14
            }

            Text { text: "Name"; color: Theme.palette.textMuted; font.family: Theme.bodyFamily; font.pixelSize: 13 }
            KeyNavigationScope {
                Layout.fillWidth: true
                AppTextField {
                    id: labelField
                    objectName: "labelField"
                    width: parent.width
                    focus: true
                    placeholderText: "My provider"
                    activeFocusOnTab: true
                    onAccepted: screen.submit()
                }
            }
            Text { text: "Playlist URL"; color: Theme.palette.textMuted; font.family: Theme.bodyFamily; font.pixelSize: 13 }
            KeyNavigationScope {
                Layout.fillWidth: true
                AppTextField {
                    id: urlField
                    objectName: "urlField"
                    width: parent.width
                    placeholderText: "http://provider.example/get.php?username=...&password=...&type=m3u"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    activeFocusOnTab: true
                    onAccepted: screen.submit()
                }
            }
            Text { text: "Guide URL (optional)"; color: Theme.palette.textMuted; font.family: Theme.bodyFamily; font.pixelSize: 13 }
            KeyNavigationScope {
                Layout.fillWidth: true
                AppTextField {
                    id: guideField
                    objectName: "guideField"
                    width: parent.width
                    placeholderText: "http://provider.example/xmltv.php"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    activeFocusOnTab: true
                    onAccepted: screen.submit()
                }
            }
            Text {
                objectName: "problemText"
                Layout.fillWidth: true
                visible: screen.problem !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: screen.problem
                color: "#DC2626"
                font.family: Theme.bodyFamily
                font.pixelSize: 13
            }
            AccentButton {
                objectName: "saveSource"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "Save and Load"
                glyph: Icons.playlist
                onActivated: screen.submit()
            }
        }
    }
}
