import QtQuick
import Zelvani.Controls

// The filled button of every screen (the accent button style): dialog confirm buttons,
// "Try Again", "Retry" and the like.
AppButton {
    kind: "filled"
}
