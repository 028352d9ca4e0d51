import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Zelvani.Controls

// The pages above the home shell. The top page fills the window and holds the focus; an Escape
// or Back it does not take pops it, and the focus goes back to the control that had it before
// the push. Focus moves (arrows, Tab) stay inside the top page.
FocusScope {
    id: pageStack
    readonly property int depth: views.depth
    readonly property Item topPage: views.currentItem
    // One record per page, parallel to the view's stack: {onResult, returnFocusTo}. Replaced,
    // never changed in place (a var property hands out copies of arrays).
    property var records: []
    // Where the focus goes when the last page closes and its earlier holder is gone.
    property Item homeItem: null

    visible: views.depth > 0
    enabled: views.depth > 0

    Component.onCompleted: Routes.stack = pageStack
    Component.onDestruction: if (Routes.stack === pageStack) Routes.stack = null

    function pushPage(component, properties, onResult) {
        const focused = pageStack.Window.activeFocusItem
        const page = views.push(component, properties, StackView.Immediate)
        if (!page)
            return null
        FocusNavigator.setFence(page, true)
        pageStack.records = pageStack.records.concat([{ onResult: onResult, returnFocusTo: focused }])
        page.forceActiveFocus(Qt.OtherFocusReason)
        return page
    }

    function popPage(result) {
        if (views.depth === 0)
            return
        const record = pageStack.records[pageStack.records.length - 1]
        pageStack.records = pageStack.records.slice(0, -1)
        // A StackView never pops its last item: the last page goes with clear().
        if (views.depth > 1)
            views.pop(StackView.Immediate)
        else
            views.clear(StackView.Immediate)
        const target = record.returnFocusTo
        if (views.depth > 0)
            views.currentItem.forceActiveFocus(Qt.OtherFocusReason)
        else if (target && target.visible && target.enabled)
            target.forceActiveFocus(Qt.OtherFocusReason)
        else if (pageStack.homeItem)
            pageStack.homeItem.forceActiveFocus(Qt.OtherFocusReason)
        if (record.onResult)
            record.onResult(result)
    }

    // The platform's Back (Escape, the Back key and game pad B, the mouse's back button) that the
    // top page did not take: a page with a way out of its own (`leave`, which pops it with its
    // result) leaves by it, any other page is popped without a result.
    function goBack() {
        const page = views.currentItem
        if (page && typeof page.leave === "function") // qmllint disable type
            page.leave()
        else
            pageStack.popPage(undefined)
    }

    // The page covers the shell: pointer input stops here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onClicked: (mouse) => { if (mouse.button === Qt.BackButton) pageStack.goBack() }
    }

    StackView {
        id: views
        anchors.fill: parent
        focus: true
        background: Rectangle { color: Theme.palette.background }
    }

    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Escape || event.key === Qt.Key_Back) && views.depth > 0) {
            event.accepted = true
            if (!event.isAutoRepeat)
                pageStack.goBack()
        }
    }
}
