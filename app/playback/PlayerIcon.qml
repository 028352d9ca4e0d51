import QtQuick

// One glyph per meaning; the icon font of the controls module can replace the table.
Text {
    id: icon
    property string name
    property real size: 18

    // Glyphs the bundled fonts (DejaVu Sans, JetBrains Mono) carry.
    readonly property var glyphs: ({
        "back": "\u2190", "guide": "\u2630", "heart": "\u2665", "heart_outline": "\u2661",
        "play": "\u25B6", "pause": "\u275A\u275A", "skip_back": "\u21E4", "skip_forward": "\u21E5",
        "seek_back": "\u21BA", "seek_forward": "\u21BB", "volume_up": "\u25C0))",
        "volume_down": "\u25C0)", "volume_off": "\u25C0\u2715", "subtitles": "\u2263",
        "reload": "\u27F3", "maximise": "\u2922", "minimise": "\u2921", "aspect": "\u2922",
        "speed": "\u00BB", "alert": "\u26A0", "tv": "\u25A0"
    })
    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.pixelSize: text.length > 1 ? size * 0.72 : size
    color: "white"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
