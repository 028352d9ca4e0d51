pragma Singleton
import QtQuick

// The page stack above the home shell (live channel page, title details, player pages). Main
// puts one PageStack in the window and hands it to `stack`; screens push and pop through here.
QtObject {
    id: routes
    // A PageStack; not typed as one, as PageStack refers to this singleton and QML types may not
    // refer to each other in a cycle.
    property var stack: null
    readonly property int depth: routes.stack ? routes.stack.depth : 0
    readonly property Item top: routes.stack ? routes.stack.topPage : null

    // Pushes a page (an Item component) with its initial properties; `onResult` (optional) gets
    // the value the page is popped with. Returns the page, or null without a stack.
    function push(component, properties, onResult) {
        return routes.stack ? routes.stack.pushPage(component, properties || {}, onResult || null) : null
    }
    // Removes the top page and hands `result` to its result handler.
    function pop(result) {
        if (routes.stack)
            routes.stack.popPage(result)
    }
}
