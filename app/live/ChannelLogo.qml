import QtQuick
import Zelvani.Controls
import Zelvani.Live

// A channel's logo through the image cache, fitted in its box and decoded 96 pixels wide; the
// region's flag while there is none (no URL, a scheme other than http(s), or an image that failed).
Item {
    id: logo
    // Only http(s) addresses reach here (the model drops the rest; the image cache checks again).
    property string source: ""
    property string regionCode: ""

    RemoteImage {
        id: image
        anchors.fill: parent
        url: logo.source
        displayWidth: 96
        cover: false
        visible: image.ready
    }
    FlagBadge {
        anchors.centerIn: parent
        visible: !image.ready
        code: logo.regionCode
        width: 26
        height: 18
        radius: 3
    }
}
