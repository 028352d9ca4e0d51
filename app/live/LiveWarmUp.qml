import QtQuick
import Zelvani.Controls
import Zelvani.Live

// Every kind of row, header and chip of the tab, drawn once where the window does not show them,
// with texts that hold the usual letters in each of their faces: the first library then finds
// their fonts, glyphs, flags and drawing ready instead of paying for all of them in one stall.
// Wide enough that no text is cut short. Nothing in it takes focus or input.
Item {
    id: warmUp
    required property LiveTvScreenState live
    // Flags of many regions, as the first screenful of a library shows them.
    property var flagCodes: []
    readonly property string letters: "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 :|-–()[]+&.,'/!?#*"

    enabled: false
    width: 3000
    height: column.implicitHeight

    Column {
        id: column
        width: parent.width


        Repeater {
            model: 2
            LiveChannelRow {
                // Qt 6.4's linter does not see the file's ids from inside a delegate; they resolve here.
                width: column.width // qmllint disable unqualified
                height: 64
                title: warmUp.letters // qmllint disable unqualified
                quality: "FHD 4K 8K UHD HD SD"
                groupLabel: warmUp.letters // qmllint disable unqualified
                logoUrl: ""
                // qmllint disable unqualified
                regionCode: warmUp.flagCodes.length > 0 ? warmUp.flagCodes[0] : "INT"
                programmeTitle: warmUp.letters
                // qmllint enable unqualified
                programmeProgress: 0.5
                hasProgramme: index === 1
                selected: index === 1
                favourite: index === 1
            }
        }
        Repeater {
            model: [
                { kind: "all", pinned: false, selected: true },
                { kind: "pinned", pinned: false, selected: false },
                { kind: "region", pinned: false, selected: false },
                { kind: "category", pinned: true, selected: false },
                { kind: "category", pinned: false, selected: false },
                { kind: "category", pinned: false, selected: true }
            ]
            CategoryColumnRow {
                required property var modelData
                width: column.width // qmllint disable unqualified
                height: 38
                live: warmUp.live // qmllint disable unqualified
                kind: modelData.kind
                // qmllint disable unqualified
                label: warmUp.letters
                fullName: warmUp.letters
                regionCode: warmUp.flagCodes.length > 0 ? warmUp.flagCodes[0] : "INT"
                // qmllint enable unqualified
                count: 1234567890
                selected: modelData.selected
                pinned: modelData.pinned
            }
        }
        Row {
            spacing: 6
            LiveChip { label: warmUp.letters; glyph: Icons.globe; solid: true }
            LiveChip { label: warmUp.letters; glyph: Icons.search }
            LiveChip { label: warmUp.letters; chosen: true; flagCode: warmUp.flagCodes.length > 0 ? warmUp.flagCodes[0] : "" }
        }
        Flow {
            width: column.width
            Repeater {
                model: warmUp.flagCodes
                FlagBadge { required property string modelData; code: modelData; width: 26; height: 18; radius: 3 }
            }
        }
    }
}
