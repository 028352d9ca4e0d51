#pragma once

// What the user can see of an item. The directional navigator takes only controls that pass
// isShownToUser as targets, and the focus log reports the same test, so a key never lands on a
// control that is hidden, pooled by its list or scrolled out of sight.

#include <QRectF>

class QQuickItem;

namespace zelvani {

// The item's own box (0, 0, width, height) in window coordinates. (A text field's
// boundingRect() is its cursor, not the field.)
QRectF focusBox(const QQuickItem *item);

enum class ItemShown {
    Shown,
    Hidden,  // not visible, transparent, empty, pooled by its list, or in no window
    Clipped, // drawn, but outside the window or the visible area of a view around it
};

// Effectively visible and opaque, a live row of every list around it (not a pooled one), not
// empty, and inside the window and the visible area of every enclosing Flickable, list or
// clipping item.
ItemShown shownState(const QQuickItem *item);
inline bool isShownToUser(const QQuickItem *item) { return shownState(item) == ItemShown::Shown; }

// A control a key may move the focus to: it takes Tab focus, is enabled and is shown.
bool isFocusCandidate(const QQuickItem *item);

// The Flickable (list, grid) that `item` is scrolled by, or null.
QQuickItem *enclosingFlickable(const QQuickItem *item);

// Scrolls the views around `item` at once so that its box is inside each of them. True when the
// item is shown afterwards.
bool revealItem(QQuickItem *item);
// Whether revealItem would leave `item` shown, worked out without scrolling anything: a search
// over many controls must not move the lists it looks through.
bool canReveal(const QQuickItem *item);

// The range of `flickable`'s content position along one axis (contentY or contentX), margins
// included.
struct ScrollRange {
    const char *position;
    qreal low;
    qreal high;
};
ScrollRange scrollRange(const QQuickItem *flickable, bool vertical);

// Animates `flickable`'s content position along one axis to `to` (ease-out cubic) to bring
// `owner` into view. One such animation runs per view and axis: a new one, or a jump of the view
// by the navigator, takes over from the one running; and it stops when `owner` loses the focus
// or goes or the content shrinks below the target, so quick keys or a list rebuilt under the
// focus never leave a view drifting to an older target.
void animateScroll(QQuickItem *flickable, bool vertical, qreal to, int durationMs, QQuickItem *owner);
// Puts the views around `item` where their running animations of animateScroll were going: a
// key pressed while a view still moves is measured against where the view comes to rest, so
// that a quick Right at the end of a row does not see the next row's cards beside it.
void settleScrolls(const QQuickItem *item);
// Stops the animations of animateScroll on `flickable`.
void stopScroll(QQuickItem *flickable);

// The row of an item view (ListView, GridView) or Repeater that `item` stands in: the view and
// the row's index, or null and -1.
struct ListPlace {
    QQuickItem *view = nullptr;
    bool repeater = false;
    int index = -1;
};
ListPlace listPlaceOf(const QQuickItem *item);

} // namespace zelvani
