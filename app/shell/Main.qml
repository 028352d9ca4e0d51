import QtQuick
import Zelvani.Live
import Zelvani.Vod

// The root of the UI; the window itself belongs to the runner.
Rectangle {
    id: root
    color: "#0E0D12"

    LiveTvPage {
        anchors.fill: parent
    }
}
