import QtQuick
import Zelvani.Controls
import Zelvani.Live

// A channel's logo, fitted in its box and decoded 96 pixels wide; the region's flag while there
// is none (no URL, a scheme other than http(s), or an image that failed).
Item {
    id: logo
    // Only http(s) addresses reach here (the model drops the rest).
    property string source: ""
    property string regionCode: ""

    Image {
        id: image
        anchors.fill: parent
        source: logo.source
        sourceSize.width: 96
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        visible: image.status === Image.Ready
    }
    FlagBadge {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        code: logo.regionCode
        width: 26
        height: 18
        radius: 3
    }
}
