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
    readonly property string download: "\ue2c4"
}
