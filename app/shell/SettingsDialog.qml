import QtQuick
import Zelvani.Controls
import Zelvani.Shell

// The settings dialog: the facts taken when it opened, the three playback switches (which follow
// the home shell) and "Check Updates", "Reload Playlist" and "Done". Escape, Back or a click
// outside close it; each switch is stored as it changes.
AppPopup {
    id: dialog
    objectName: "settingsDialog"
    property SettingsDialogState dialogState: null
    readonly property real bodyWidth: Math.min(420, dialog.areaWidth - 32 - dialog.leftPadding - dialog.rightPadding)

    maxDialogWidth: 420 + dialog.leftPadding + dialog.rightPadding
    height: Math.min(dialog.implicitHeight, dialog.areaHeight - 40)
    initialFocusItem: preferHls
    upDownInOrder: true
    background: Rectangle {
        color: Theme.palette.surface
        radius: 18
    }

    function runAfterClosing(action) {
        const state = dialog.dialogState
        dialog.close()
        if (state)
            action(state)
    }

    onClosed: {
        if (dialog.dialogState)
            dialog.dialogState.dialogClosed()
        dialog.dialogState = null
    }

    Column {
        id: body
        width: dialog.bodyWidth
        spacing: 12

        Text {
            id: titleText
            objectName: "settingsTitle"
            width: parent.width
            text: dialog.dialogState ? dialog.dialogState.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.palette.text
            font.family: Theme.displayFamily
            font.pixelSize: 18
            font.weight: Font.Bold
        }

        Flickable {
            id: scroller
            width: parent.width
            height: Math.min(facts.implicitHeight, Math.max(96, dialog.areaHeight - 40 - dialog.topPadding - dialog.bottomPadding
                                                            - titleText.height - actions.height - 2 * body.spacing))
            contentWidth: width
            contentHeight: facts.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: facts
                // Room for the focus ring of the switch rows inside the clip.
                x: 6
                width: scroller.width - 12
                topPadding: 6
                bottomPadding: 6

                Repeater {
                    model: dialog.dialogState ? dialog.dialogState.rows : []
                    InfoRow {
                        required property var modelData
                        objectName: "infoRow" + modelData.label
                        // Qt 6.4's linter does not see outer ids inside a delegate.
                        width: facts.width // qmllint disable unqualified
                        label: modelData.label
                        value: modelData.value
                        emphasised: modelData.emphasised
                    }
                }
                Item { width: 1; height: 10 }
                SwitchRow {
                    id: preferHls
                    objectName: "switchPreferHls"
                    width: facts.width
                    title: "Prefer HLS (.m3u8)"
                    subtitle: "Falls back to TS automatically when needed."
                    checked: dialog.dialogState ? dialog.dialogState.preferHls : false
                    onToggled: (on) => { if (dialog.dialogState) dialog.dialogState.preferHls = on }
                }
                SwitchRow {
                    objectName: "switchHideOffline"
                    width: facts.width
                    title: "Hide empty / offline channels"
                    subtitle: "Hides \"No Scheduled Event\" and \"(Sin Señal)\" rows."
                    checked: dialog.dialogState ? dialog.dialogState.hideOffline : false
                    onToggled: (on) => { if (dialog.dialogState) dialog.dialogState.hideOffline = on }
                }
                SwitchRow {
                    objectName: "switchHideAdult"
                    width: facts.width
                    title: "Hide Adult (18+ / XXX)"
                    checked: dialog.dialogState ? dialog.dialogState.hideAdult : false
                    onToggled: (on) => { if (dialog.dialogState) dialog.dialogState.hideAdult = on }
                }
            }
        }

        // One row when they fit, else stacked 6 apart.
        Grid {
            id: actions
            readonly property bool fits: checkUpdates.implicitWidth + reload.implicitWidth + done.implicitWidth + 12 <= body.width
            x: body.width - width
            columns: actions.fits ? 3 : 1
            spacing: 6
            horizontalItemAlignment: Grid.AlignRight
            AppButton {
                id: checkUpdates
                objectName: "settingsCheckUpdates"
                kind: "text"
                text: "Check Updates"
                onActivated: dialog.runAfterClosing((state) => state.checkUpdates())
            }
            AppButton {
                id: reload
                objectName: "settingsReload"
                kind: "text"
                text: "Reload Playlist"
                onActivated: dialog.runAfterClosing((state) => state.reloadPlaylist())
            }
            AccentButton {
                id: done
                objectName: "settingsDone"
                text: "Done"
                onActivated: dialog.close()
            }
        }
    }
}
