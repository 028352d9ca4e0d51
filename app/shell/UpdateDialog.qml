import QtQuick
import Zelvani.Controls
import Zelvani.Shell

// The update offer and its run: versions, size and notes; progress while downloading, verifying
// and launching the installer; the notice (green) or the failure (red). While busy, and always
// for a forced update, Back, Escape and a click outside do not close it.
AppPopup {
    id: dialog
    objectName: "updateDialog"
    property UpdateDialogState dialogState: null
    readonly property bool busy: dialog.dialogState ? dialog.dialogState.busy : false
    readonly property real bodyWidth: Math.min(420, dialog.areaWidth - 32 - dialog.leftPadding - dialog.rightPadding)

    maxDialogWidth: 420 + dialog.leftPadding + dialog.rightPadding
    closeOnBack: dialog.dialogState ? dialog.dialogState.canClose : false
    initialFocusItem: primary

    // The button that had the focus may go with the state: the one that stays takes it.
    // The linter takes Qt.callLater for a QJSValue property.
    onBusyChanged: if (dialog.opened) Qt.callLater(() => (dialog.busy ? cancel : primary).forceActiveFocus()) // qmllint disable
    onClosed: {
        if (dialog.dialogState)
            dialog.dialogState.dialogClosed()
        dialog.dialogState = null
    }
    Connections {
        target: dialog.dialogState
        function onCloseRequested() { dialog.close() }
    }
    Connections {
        target: dialog
        function onOpened() { console.info("zelvani: update dialog shown") }
    }

    Column {
        id: body
        width: dialog.bodyWidth
        spacing: 14

        Item {
            width: parent.width
            height: Math.max(tile.height, heading.implicitHeight)
            Rectangle {
                id: tile
                width: 44
                height: 44
                radius: 12
                color: Theme.brand
                AppIcon {
                    anchors.centerIn: parent
                    glyph: Icons.download
                    size: 24
                    color: "#FFFFFF"
                }
            }
            Column {
                id: heading
                anchors.left: tile.right
                anchors.leftMargin: 12
                anchors.right: badge.visible ? badge.left : parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    text: "Update Available"
                    color: Theme.palette.text
                    font.family: Theme.displayFamily
                    font.pixelSize: 17
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "updateVersions"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: dialog.dialogState ? "v" + dialog.dialogState.installedVersion + " → v" + dialog.dialogState.offeredVersion : ""
                    color: Theme.palette.accent
                    font.family: Theme.monoFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
            }
            Rectangle {
                id: badge
                objectName: "updateSize"
                visible: dialog.dialogState !== null && dialog.dialogState.sizeText !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 16
                height: 24
                radius: 12
                color: Theme.palette.surfaceAlt
                border.width: 1
                border.color: Theme.palette.border
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: dialog.dialogState ? dialog.dialogState.sizeText : ""
                    color: Theme.palette.textMuted
                    font.family: Theme.monoFamily
                    font.pixelSize: 12
                }
            }
        }

        Rectangle {
            objectName: "updateNotes"
            visible: dialog.dialogState !== null && dialog.dialogState.notes !== ""
            width: parent.width
            height: notesText.implicitHeight + 20
            radius: 12
            color: Theme.palette.surfaceAlt
            Text {
                id: notesText
                x: 12
                y: 10
                width: parent.width - 24
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.dialogState ? dialog.dialogState.notes : ""
                color: Theme.palette.textMuted
                font.family: Theme.bodyFamily
                font.pixelSize: 13
            }
        }

        Column {
            objectName: "updateProgress"
            visible: dialog.dialogState !== null && dialog.dialogState.showsProgress
            width: parent.width
            spacing: 8
            Rectangle {
                id: track
                width: parent.width
                height: 6
                radius: 3
                color: Theme.palette.surfaceAlt
                clip: true
                readonly property real fraction: dialog.dialogState ? dialog.dialogState.progressFraction : -1
                Rectangle {
                    visible: track.fraction >= 0
                    width: track.width * Math.max(0, track.fraction)
                    height: parent.height
                    radius: 3
                    color: Theme.palette.accent
                }
                // No value: a segment that keeps moving.
                Rectangle {
                    id: sweep
                    visible: track.fraction < 0
                    width: track.width * 0.3
                    height: parent.height
                    radius: 3
                    color: Theme.palette.accent
                    NumberAnimation on x {
                        running: sweep.visible
                        from: -sweep.width
                        to: track.width
                        duration: 1100
                        loops: Animation.Infinite
                    }
                }
            }
            Item {
                width: parent.width
                height: stageText.implicitHeight
                Text {
                    id: stageText
                    objectName: "updateStage"
                    text: dialog.dialogState ? dialog.dialogState.stageText : ""
                    color: Theme.palette.text
                    font.family: Theme.bodyFamily
                    font.pixelSize: 13
                }
                Text {
                    objectName: "updateAmount"
                    anchors.right: parent.right
                    text: dialog.dialogState ? dialog.dialogState.progressAmount : ""
                    color: Theme.palette.textMuted
                    font.family: Theme.monoFamily
                    font.pixelSize: 12
                }
            }
        }

        MessageBox {
            objectName: "updateInfo"
            width: parent.width
            text: dialog.dialogState ? dialog.dialogState.info : ""
            tint: "#10B981"
        }
        MessageBox {
            objectName: "updateError"
            width: parent.width
            text: dialog.dialogState ? dialog.dialogState.error : ""
            tint: Theme.brand
            textColor: Theme.palette.accent
        }

        Row {
            x: body.width - width
            spacing: 8
            AppButton {
                id: later
                objectName: "updateLater"
                visible: !dialog.busy && dialog.dialogState !== null && !dialog.dialogState.force
                kind: "outlined"
                text: "Later"
                onActivated: if (dialog.dialogState) dialog.dialogState.later()
            }
            AccentButton {
                id: primary
                objectName: "updatePrimary"
                visible: !dialog.busy
                glyph: Icons.download
                text: dialog.dialogState ? dialog.dialogState.primaryLabel : "Update Now"
                onActivated: if (dialog.dialogState) dialog.dialogState.downloadAndInstall()
            }
            AppButton {
                id: cancel
                objectName: "updateCancel"
                visible: dialog.busy
                kind: "outlined"
                text: "Cancel"
                onActivated: if (dialog.dialogState) dialog.dialogState.cancel()
            }
        }
    }

    component MessageBox: Rectangle {
        id: box
        property string text
        property color tint
        property color textColor: box.tint
        visible: box.text !== ""
        height: boxText.implicitHeight + 20
        radius: 12
        color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.12)
        border.width: 1
        border.color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.45)
        Text {
            id: boxText
            x: 12
            y: 10
            width: parent.width - 24
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: box.text
            color: box.textColor
            font.family: Theme.bodyFamily
            font.pixelSize: 13
        }
    }
}
