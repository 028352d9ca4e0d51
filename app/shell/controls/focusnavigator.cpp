#include "focusnavigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <limits>

namespace zelvani {

namespace {

bool isOverlay(const QQuickItem *item)
{
    return item && qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0;
}

const char *const fenceProperty = "_zelvaniFocusFence";

// The subtree to search: the popup or fence that holds `from`, else the window's content
// without popups.
QQuickItem *searchRoot(QQuickItem *from, QQuickWindow *window)
{
    for (QQuickItem *item = from; item; item = item->parentItem()) {
        if (isOverlay(item->parentItem()) || item->property(fenceProperty).toBool())
            return item;
    }
    return window->contentItem();
}

bool isInside(const QQuickItem *item, const QQuickItem *root)
{
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (p == root)
            return true;
        // Reaching the overlay first: the item is in a popup that the root does not hold.
        if (isOverlay(p))
            return false;
    }
    return false;
}

void collect(QQuickItem *item, QQuickItem *from, QList<QQuickItem *> &out)
{
    // A positioner or layout that has not run since its content changed (a sheet that has just
    // opened) still holds its children at stale places: lay it out before reading them.
    item->ensurePolished();
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible() || !child->isEnabled() || isOverlay(child))
            continue;
        if (child != from && child->activeFocusOnTab() && child->width() > 0 && child->height() > 0)
            out.append(child);
        collect(child, from, out);
    }
}

} // namespace

int pickInDirection(const QRectF &from, const QList<QRectF> &candidates, FocusDirection direction)
{
    const bool vertical = direction == FocusDirection::Up || direction == FocusDirection::Down;
    const bool forward = direction == FocusDirection::Down || direction == FocusDirection::Right;
    int best = -1;
    bool bestInBand = false;
    qreal bestPrimary = std::numeric_limits<qreal>::max();
    qreal bestCross = std::numeric_limits<qreal>::max();
    const qreal fromCentre = vertical ? from.center().y() : from.center().x();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates[i];
        const qreal centre = vertical ? c.center().y() : c.center().x();
        // Only what lies beyond the focused control's centre in that direction counts.
        if (forward ? centre <= fromCentre + 0.5 : centre >= fromCentre - 0.5)
            continue;
        if (forward ? (vertical ? c.top() < from.top() : c.left() < from.left())
                    : (vertical ? c.bottom() > from.bottom() : c.right() > from.right()))
            continue;
        const qreal gap = forward ? (vertical ? c.top() - from.bottom() : c.left() - from.right())
                                  : (vertical ? from.top() - c.bottom() : from.left() - c.right());
        const qreal primary = std::max<qreal>(0, gap);
        const qreal crossLow = vertical ? std::max(from.left(), c.left()) : std::max(from.top(), c.top());
        const qreal crossHigh = vertical ? std::min(from.right(), c.right()) : std::min(from.bottom(), c.bottom());
        const bool inBand = crossHigh > crossLow;
        const qreal cross = inBand ? std::abs(vertical ? c.center().x() - from.center().x()
                                                       : c.center().y() - from.center().y())
                                   : crossLow - crossHigh;
        bool better;
        if (inBand != bestInBand)
            better = inBand;
        else if (inBand)
            better = primary < bestPrimary || (primary == bestPrimary && cross < bestCross);
        else
            better = primary + 2 * cross < bestPrimary + 2 * bestCross;
        if (best < 0 || better) {
            best = i;
            bestInBand = inBand;
            bestPrimary = primary;
            bestCross = cross;
        }
    }
    return best;
}

bool moveFocus(QQuickItem *from, FocusDirection direction)
{
    if (!from || !from->window())
        return false;
    QQuickWindow *window = from->window();
    QList<QQuickItem *> items;
    collect(searchRoot(from, window), from, items);
    // Focus inside a card (a text field's inner item) moves from the card's box.
    QList<QRectF> rects;
    rects.reserve(items.size());
    for (QQuickItem *item : items)
        rects.append(item->mapRectToScene(item->boundingRect()));
    const QRectF origin = from == window->contentItem() ? QRectF(0, 0, 0, 0) : from->mapRectToScene(from->boundingRect());
    const int picked = pickInDirection(origin, rects, direction);
    if (picked < 0)
        return false;
    items[picked]->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

// The next control of the tab chain after `from` that lies inside `root`. The chain spans the
// whole window: step along it at most once round (an item outside the chain never comes back
// to itself).
QQuickItem *nextInChainWithin(QQuickItem *from, QQuickItem *root, bool forward)
{
    QQuickItem *first = nullptr;
    QQuickItem *item = from;
    for (int step = 0; step < 100000; ++step) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == from || item == first)
            return nullptr;
        if (!first)
            first = item;
        if (item != root && item->activeFocusOnTab() && isInside(item, root))
            return item;
    }
    return nullptr;
}

bool moveTabFocus(QQuickItem *from, bool forward)
{
    if (!from || !from->window())
        return false;
    QQuickItem *next = nextInChainWithin(from, searchRoot(from, from->window()), forward);
    if (next)
        next->forceActiveFocus(Qt::TabFocusReason);
    return next != nullptr;
}

namespace {

bool insideFence(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (isOverlay(p->parentItem()))
            return false; // popups keep Tab inside themselves
        if (p->property(fenceProperty).toBool())
            return true;
    }
    return false;
}

// Controls that take focus on Tab move it along the whole window's chain themselves before any
// key handler above them sees the key, so a fence catches Tab at the window, ahead of them.
class FenceTabFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        auto *window = qobject_cast<QQuickWindow *>(watched);
        QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
        if (!focused || !insideFence(focused))
            return false;
        const bool backwards = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        moveTabFocus(focused, !backwards);
        return true;
    }
};

void watchWindow(QQuickWindow *window)
{
    const char *const watchedProperty = "_zelvaniFenceFilter";
    if (!window || window->property(watchedProperty).toBool())
        return;
    window->setProperty(watchedProperty, true);
    window->installEventFilter(new FenceTabFilter(window));
}

} // namespace

void setFocusFence(QQuickItem *item, bool on)
{
    if (!item)
        return;
    item->setProperty(fenceProperty, on);
    if (!on)
        return;
    watchWindow(item->window());
    QObject::connect(item, &QQuickItem::windowChanged, item, [](QQuickWindow *window) { watchWindow(window); });
}

bool FocusNavigator::tabMove(QQuickItem *within, bool forward)
{
    if (!within || !within->window())
        return false;
    QQuickItem *from = within->window()->activeFocusItem();
    return moveTabFocus(from ? from : within, forward);
}

QQuickItem *FocusNavigator::firstInChain(QQuickItem *within)
{
    return within && within->window() ? nextInChainWithin(within, within, true) : nullptr;
}

bool FocusNavigator::move(QQuickItem *within, int direction)
{
    if (!within || !within->window())
        return false;
    QQuickItem *from = within->window()->activeFocusItem();
    if (!from || from == within->window()->contentItem())
        from = within->window()->contentItem();
    return moveFocus(from, FocusDirection(direction));
}

bool FocusNavigator::pressButton(QQuickItem *item)
{
    if (!item || !item->hasActiveFocus() || !item->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(item, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(item, &release);
    return press.isAccepted();
}

} // namespace zelvani
