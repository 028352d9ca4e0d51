#pragma once

// Moves keyboard focus to the nearest focusable control in an arrow's direction. Qt Quick has
// only tab-chain traversal; the arrows, the D-pad and remote controls use this.

#include <QList>
#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zelvani {

enum class FocusDirection { Left, Right, Up, Down };

// Index of the candidate nearest to `from` in `direction`, or -1 when none lies that way.
// Candidates overlapping `from` across the direction come first, then the nearest by gap.
int pickInDirection(const QRectF &from, const QList<QRectF> &candidates, FocusDirection direction);

// Moves the active focus of the window of `from` in `direction`, within the open popup or the
// focus fence (a page, the full-window player) that holds `from`. False when nothing lies that way.
bool moveFocus(QQuickItem *from, FocusDirection direction);

// Moves the active focus to the next (or previous) control of the tab chain that lies inside the
// popup or fence holding `from`, wrapping around inside it. False when there is none.
bool moveTabFocus(QQuickItem *from, bool forward);

// Marks `item` as a focus fence: arrows and Tab from inside it never leave it.
void setFocusFence(QQuickItem *item, bool on);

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
    // The first control of the tab chain inside `within`, or null.
    Q_INVOKABLE QQuickItem *firstInChain(QQuickItem *within);
    Q_INVOKABLE void setFence(QQuickItem *item, bool on) { setFocusFence(item, on); }
    // Presses a focused toolkit button the way Space does (Enter, numpad Enter and Select reach
    // buttons through this). False for anything that is not a button.
    Q_INVOKABLE bool pressButton(QQuickItem *item);
};

} // namespace zelvani
