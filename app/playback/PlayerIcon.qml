import QtQuick

// One glyph per meaning; the icon font of the controls module can replace the table.
Text {
    id: icon
    property string name
    property real size: 18

    readonly property var glyphs: ({
        "back": "\u2190", "guide": "\u2630", "heart": "\u2665", "heart_outline": "\u2661",
        "play": "\u25B6", "pause": "\u23F8", "skip_back": "\u23EE", "skip_forward": "\u23ED",
        "seek_back": "\u21BA", "seek_forward": "\u21BB", "volume_up": "\uD83D\uDD0A",
        "volume_down": "\uD83D\uDD09", "volume_off": "\uD83D\uDD07", "subtitles": "\u2263",
        "reload": "\u27F3", "maximise": "\u26F6", "minimise": "\u2922", "aspect": "\u26F6",
        "speed": "\u23F2", "alert": "\u26A0", "tv": "\uD83D\uDCFA"
    })
    text: glyphs[name] !== undefined ? glyphs[name] : ""
    font.pixelSize: size
    color: "white"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
