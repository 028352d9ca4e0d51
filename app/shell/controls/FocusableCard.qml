import QtQuick
import QtQuick.Window
import Zelvani.Controls

// The one tap target of the app. It takes focus only when it has an action, shows a focus ring
// or a hover wash, activates on key-down of Enter, numpad Enter, Space, Select (game pad A) or a
// click, runs its secondary action on the context-menu key or a long press, and scrolls itself
// into view (alignment 0.35, 140 ms) whenever it gains focus.
Item {
    id: card

    property bool hasAction: true
    property bool hasSecondaryAction: false
    readonly property bool actionable: card.hasAction || card.hasSecondaryAction
    property real radius: 12
    property bool showFocusDecoration: true
    // Content that draws its own focus and hover look (it reads `focused` and `hovered`).
    property bool drawsOwnState: false
    property color focusColor: Theme.brand
    // The content is a solid fill in the brand colour (a chosen chip, a primary button), which a
    // brand-coloured ring would vanish into: the ring is then white in the dark theme and the text
    // colour in the light one (as on the filled buttons), apart from both the fill and the page.
    property bool solidFill: false
    readonly property color ringColor: card.solidFill ? (Theme.palette.isDark ? "#FFFFFF" : Theme.palette.text)
                                                      : card.focusColor
    property bool autofocus: false

    readonly property bool focused: card.activeFocus
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed

    // Where the focus gain scrolls the card to in each enclosing viewport.
    readonly property real scrollAlignment: 0.35
    readonly property int scrollDuration: 140

    default property alias content: body.data

    signal activated()
    signal secondaryActivated()

    implicitWidth: body.children.length > 0 ? body.children[0].implicitWidth : 0
    implicitHeight: body.children.length > 0 ? body.children[0].implicitHeight : 0
    activeFocusOnTab: card.actionable

    Component.onCompleted: {
        if (!card.autofocus || !card.actionable)
            return
        // Never from a control the user is on: a screen that builds its layout anew (a page under
        // another page, as the window narrows) would take the focus out of sight.
        const holder = card.Window.activeFocusItem
        if (holder && holder.activeFocusOnTab && FocusNavigator.isShown(holder))
            return
        card.forceActiveFocus()
    }

    Keys.onPressed: (event) => {
        event.accepted = false
        if (event.isAutoRepeat)
            return
        const confirm = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
            || event.key === Qt.Key_Space || event.key === Qt.Key_Select
        if (confirm && card.hasAction) {
            event.accepted = true
            card.activated()
        } else if (event.key === Qt.Key_Menu && card.hasSecondaryAction) {
            event.accepted = true
            card.secondaryActivated()
        }
    }

    onActiveFocusChanged: if (card.activeFocus) scrollLater.restart()

    Item {
        id: body
        anchors.fill: parent
    }

    Rectangle {
        id: hoverWash
        objectName: "hoverWash"
        anchors.fill: parent
        radius: card.radius
        visible: !card.drawsOwnState && hover.hovered && !card.activeFocus
        color: Qt.rgba(Theme.palette.text.r, Theme.palette.text.g, Theme.palette.text.b, 0.045)
    }

    Item {
        id: focusRing
        objectName: "focusRing"
        anchors.fill: parent
        visible: card.showFocusDecoration && card.activeFocus
        // The glow: a few widening outlines fading out, in the focus colour at alpha 0.28. Plain
        // items rather than a Repeater: long lists create many cards, and a Repeater costs more.
        component GlowRing: Rectangle {
            property int step: 0
            property real cardRadius: 0
            property color ringColor: "transparent"
            anchors.fill: parent
            anchors.margins: -(1.5 + step * 1.6)
            radius: cardRadius + 1.5 + step * 1.6
            color: "transparent"
            border.width: 1.6
            border.color: Qt.rgba(ringColor.r, ringColor.g, ringColor.b, 0.28 * (1 - step / 4))
        }
        GlowRing { step: 0; cardRadius: card.radius; ringColor: card.ringColor }
        GlowRing { step: 1; cardRadius: card.radius; ringColor: card.ringColor }
        GlowRing { step: 2; cardRadius: card.radius; ringColor: card.ringColor }
        GlowRing { step: 3; cardRadius: card.radius; ringColor: card.ringColor }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.width: 2.2
            border.color: card.ringColor
        }
    }

    TapHandler {
        id: tap
        enabled: card.actionable
        acceptedButtons: Qt.LeftButton
        longPressThreshold: 0.5
        // A release after a long press is no tap.
        property bool wasLongPress: false
        onPressedChanged: if (tap.pressed) tap.wasLongPress = false
        onTapped: {
            if (tap.wasLongPress)
                return
            card.forceActiveFocus(Qt.MouseFocusReason)
            if (card.hasAction)
                card.activated()
        }
        onLongPressed: {
            tap.wasLongPress = true
            if (card.hasSecondaryAction)
                card.secondaryActivated()
        }
    }

    HoverHandler {
        id: hover
        cursorShape: card.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    Timer {
        id: scrollLater
        interval: 0
        onTriggered: card.ensureVisible()
    }

    // The content position at which the card stands at `scrollAlignment` of the viewport, kept
    // within the scroll range, which takes in the viewport's margins (a row inset at both ends
    // keeps its inset at its first and last card).
    function scrollTarget(flick, vertical) {
        const pos = card.mapToItem(flick.contentItem, 0, 0)
        const lead = vertical ? pos.y : pos.x
        const viewport = vertical ? flick.height : flick.width
        const extent = vertical ? card.height : card.width
        const first = vertical ? flick.originY - flick.topMargin : flick.originX - flick.leftMargin
        const last = first + Math.max(0, card.scrollLength(flick, vertical) - viewport)
        const wanted = lead - card.scrollAlignment * (viewport - extent)
        return Math.max(first, Math.min(wanted, last))
    }
    // The content's length with the margins before and after it.
    function scrollLength(flick, vertical) {
        return vertical ? flick.topMargin + flick.contentHeight + flick.bottomMargin
                        : flick.leftMargin + flick.contentWidth + flick.rightMargin
    }

    function ensureVisible() {
        for (let p = card.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.flickableDirection === undefined)
                continue
            // One animation per view: a later focus takes it over.
            if (card.scrollLength(p, true) > p.height)
                FocusNavigator.scrollTo(p, true, card.scrollTarget(p, true), card.scrollDuration, card)
            if (card.scrollLength(p, false) > p.width)
                FocusNavigator.scrollTo(p, false, card.scrollTarget(p, false), card.scrollDuration, card)
        }
    }
}
