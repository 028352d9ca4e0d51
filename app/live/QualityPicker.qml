import QtQuick
import Zelvani.Controls
import Zelvani.Live

// "Stream Quality": all qualities and the five quality values; the current one is checked.
PickerPopup {
    id: picker
    objectName: "qualityPicker"
    required property LiveTvScreenState live

    fraction: 0
    dialogWidth: 260
    bottomPadding: picker.compact ? 14 : 16

    Column {
        width: picker.availableWidth
        spacing: 4
        SheetHandle { visible: picker.compact; width: parent.width; sheet: picker }
        PickerTitle { width: parent.width; text: "Stream Quality" }
        Repeater {
            model: picker.live.qualityRows()
            delegate: PickerRow {
                required property var modelData
                objectName: "quality_" + modelData.value
                width: parent.width
                // Qt 6.4's linter does not see outer ids and model roles inside a delegate or Component.
                dense: !picker.compact // qmllint disable unqualified
                title: modelData.label
                current: modelData.current
                checked: modelData.current
                onActivated: {
                    const live = picker.live
                    picker.close()
                    live.pickQuality(modelData.value)
                }
            }
        }
    }
}
