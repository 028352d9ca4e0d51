import QtQuick
import Zelvani.Controls

// One glyph of the bundled icon font, by meaning.
Text {
    id: icon
    property string name
    property real size: 18

    readonly property var glyphs: ({
        "back": "\ue5c4", "guide": "\ue616", "heart": "\ue87d", "heart_outline": "\ue87e",
        "play": "\ue037", "pause": "\ue034", "skip_back": "\ue045", "skip_forward": "\ue044",
        "seek_back": "\ue059", "seek_forward": "\ue056", "volume_up": "\ue050",
        "volume_down": "\ue04d", "volume_off": "\ue04f", "subtitles": "\ue048",
        "reload": "\ue5d5", "maximise": "\ue5d0", "minimise": "\ue5d1", "aspect": "\ue85b",
        "speed": "\ue9e4", "alert": "\ue000", "tv": "\ue333",
        "replay": "\ue042", "forward": "\ue01f", "fit": "\ue85b", "fill": "\ue56b",
        "open_external": "\ue89e", "error_outline": "\ue001", "movie": "\ue02c"
    })
    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: "white"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
