pragma Singleton
import QtQuick

// Glyphs of the bundled icon font (Material Icons), by what they show.
QtObject {
    readonly property string television: "\ue639"
    readonly property string film: "\ue02c"
    readonly property string heartOutline: "\ue87e"
    readonly property string heart: "\ue87d"
    readonly property string refresh: "\ue5d5"
    readonly property string lightMode: "\ue518"
    readonly property string darkMode: "\ue51c"
    readonly property string gear: "\ue8b8"
    readonly property string collapse: "\ue9bd"
    readonly property string expand: "\ue5d2"
    readonly property string warning: "\ue002"
    readonly property string globe: "\ue80b"
    readonly property string languages: "\ue8e2"
    readonly property string playlist: "\ue05f"
    readonly property string search: "\ue8b6"
    readonly property string check: "\ue5ca"
    readonly property string close: "\ue5cd"
    readonly property string play: "\ue037"
    readonly property string pin: "\uf10d"
    readonly property string list: "\ue896"
    readonly property string add: "\ue145"
    readonly property string tune: "\ue429"
    readonly property string cancel: "\ue5c9"
    readonly property string tvOff: "\ue647"
    readonly property string checkBox: "\ue834"
    readonly property string checkBoxBlank: "\ue835"
    readonly property string quality: "\ue024"
    readonly property string category: "\ue574"
}
