#pragma once

// Moves keyboard focus to the nearest focusable control in an arrow's direction. Qt Quick has
// only tab-chain traversal; the arrows, the D-pad and remote controls use this.

#include "focusdirection.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace zelvani {

// Moves the active focus of the window of `from` in `direction` to a control the user can see,
// within the open popup or the focus fence (a page, the full-window player) that holds `from`.
// Inside a focus group (the rail, a page, the embedded player) the arrows look in the group
// first and leave it only for controls lying wholly beyond its edge that way. A list or page
// that holds more that way is scrolled to it first. False when nothing lies that way.
bool moveFocus(QQuickItem *from, FocusDirection direction);

// Moves the active focus to the next (or previous) control of the tab chain that lies inside the
// popup or fence holding `from`, wrapping around inside it; a control scrolled out of its list is
// scrolled into view, one the user cannot see is passed over. False when there is none.
bool moveTabFocus(QQuickItem *from, bool forward);

// Moves the active focus to the next (or previous) control of that tab chain without wrapping
// around: a dialog laid out as one column takes Down and Up this way. False at its end.
bool stepAlongChain(QQuickItem *from, bool forward);

// The first control of the tab chain inside `within` that the user can see, scrolled into view
// when its list holds it out of sight; null when there is none.
QQuickItem *firstInTabChain(QQuickItem *within);

// Marks `item` as a focus fence: arrows and Tab from inside it never leave it.
void setFocusFence(QQuickItem *item, bool on);
// Marks `item` as a focus group (see moveFocus).
void setFocusGroup(QQuickItem *item, bool on);
// A popup or a fence: it hands the focus back itself when it goes.
bool isFocusFenceOrPopup(const QQuickItem *item);
// The innermost group, fence or popup holding `item`, else the window's content.
QQuickItem *focusScopeOf(QQuickItem *item);
// The controls inside `root` that a key may move the focus to, in tree order.
QList<QQuickItem *> focusCandidates(QQuickItem *root);
// Installs the window's Tab handling (moveTabFocus for every Tab and Shift+Tab) and its focus
// watch (see focuswatch.h) on the window of `item`, now or once it has one.
void watchFocus(QQuickItem *item);

class FocusNavigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Direction { Left, Right, Up, Down };
    Q_ENUM(Direction)

    using QObject::QObject;

    // From the window's focused item, or, when nothing has focus, from the top-left of `within`.
    Q_INVOKABLE bool move(QQuickItem *within, int direction);
    // Tab / Shift+Tab from the window's focused item, kept inside its popup or fence.
    Q_INVOKABLE bool tabMove(QQuickItem *within, bool forward);
    // Down (forward) or Up along the tab chain from the window's focused item (stepAlongChain).
    Q_INVOKABLE bool step(QQuickItem *within, bool forward);
    // See firstInTabChain.
    Q_INVOKABLE QQuickItem *firstInChain(QQuickItem *within) { return firstInTabChain(within); }
    Q_INVOKABLE void setFence(QQuickItem *item, bool on) { setFocusFence(item, on); }
    Q_INVOKABLE void setGroup(QQuickItem *item, bool on) { setFocusGroup(item, on); }
    Q_INVOKABLE void watch(QQuickItem *item) { watchFocus(item); }
    // Whether the user can see `item` (the test the arrows and the focus log use).
    Q_INVOKABLE bool isShown(QQuickItem *item) const;
    // Scrolls a Flickable's content to `to` along one axis for `owner` (see animateScroll).
    Q_INVOKABLE void scrollTo(QQuickItem *flickable, bool vertical, qreal to, int durationMs, QQuickItem *owner);
    // Presses a focused toolkit button the way Space does (Enter, numpad Enter and Select reach
    // buttons through this). False for anything that is not a button.
    Q_INVOKABLE bool pressButton(QQuickItem *item);
};

} // namespace zelvani
