#include "focusnavigator.h"

#include "focusvisibility.h"
#include "focuswatch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace zelvani {

namespace {

bool isOverlay(const QQuickItem *item)
{
    return item && qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0;
}

const char *const fenceProperty = "_zelvaniFocusFence";
const char *const groupProperty = "_zelvaniFocusGroup";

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
        if (child != from && isFocusCandidate(child))
            out.append(child);
        collect(child, from, out);
    }
}

QList<QRectF> boxesOf(const QList<QQuickItem *> &items)
{
    QList<QRectF> boxes;
    boxes.reserve(items.size());
    for (const QQuickItem *item : items)
        boxes.append(focusBox(item));
    return boxes;
}

// The origin of a move: the focused control's box; from a container that kept the focus (a
// page, the window), its edge facing away from the direction.
QRectF originOf(QQuickItem *from, QQuickWindow *window, FocusDirection d)
{
    if (from == window->contentItem())
        return QRectF(0, 0, 0, 0);
    const QRectF box = focusBox(from);
    if (from->activeFocusOnTab())
        return box;
    switch (d) {
    case FocusDirection::Down:
        return QRectF(box.left(), box.top(), box.width(), 0);
    case FocusDirection::Up:
        return QRectF(box.left(), box.bottom(), box.width(), 0);
    case FocusDirection::Right:
        return QRectF(box.left(), box.top(), 0, box.height());
    case FocusDirection::Left:
        return QRectF(box.right(), box.top(), 0, box.height());
    }
    return box;
}

int pickFrom(QQuickItem *from, QQuickWindow *window, const QList<QQuickItem *> &items, FocusDirection d)
{
    return pickInDirection(originOf(from, window, d), boxesOf(items), d);
}

bool canScroll(const QQuickItem *flickable, FocusDirection d)
{
    const ScrollRange axis = scrollRange(flickable, isVertical(d));
    const qreal at = flickable->property(axis.position).toReal();
    return isForward(d) ? at < axis.high - focusSlack : at > axis.low + focusSlack;
}

// Scrolls `flickable` step by step that way until a control lies beyond `from` in it; puts it
// back and gives null when its end comes first.
QQuickItem *revealAlong(QQuickItem *flickable, QQuickItem *from, QQuickWindow *window, FocusDirection d)
{
    const bool vertical = isVertical(d);
    const char *position = scrollRange(flickable, vertical).position;
    const qreal start = flickable->property(position).toReal();
    const qreal viewport = vertical ? flickable->height() : flickable->width();
    const qreal extent = vertical ? from->height() : from->width();
    const qreal step = std::clamp<qreal>(extent, 48, std::max<qreal>(48, viewport * 0.8));
    stopScroll(flickable);
    qreal at = start;
    for (int i = 0; i < 500; ++i) {
        // A list's content extent is an estimate that grows as it builds rows: read it each time.
        const ScrollRange axis = scrollRange(flickable, vertical);
        const qreal next = std::clamp(at + (isForward(d) ? step : -step), axis.low, axis.high);
        if (std::abs(next - at) < focusSlack)
            break;
        at = next;
        flickable->setProperty(position, at);
        QList<QQuickItem *> items;
        collect(flickable, from, items);
        const int picked = pickFrom(from, window, items, d);
        if (picked >= 0)
            return items[picked];
    }
    flickable->setProperty(position, start);
    flickable->ensurePolished();
    return nullptr;
}

// The control to move to inside `level`; `inner`, when set, is the group already searched, and
// only what lies wholly beyond it that way counts.
QQuickItem *pickWithin(QQuickItem *level, QQuickItem *inner, QQuickItem *from, QQuickWindow *window, FocusDirection d)
{
    QList<QQuickItem *> items;
    collect(level, from, items);
    if (inner) {
        const QRectF edge = focusBox(inner);
        items.removeIf([&](QQuickItem *item) { return isInside(item, inner) || !whollyBeyond(edge, focusBox(item), d); });
    }
    const int picked = pickFrom(from, window, items, d);
    QQuickItem *found = picked >= 0 ? items[picked] : nullptr;
    if (inner)
        return found;
    // A list or page around `from` that holds more that way goes first: scroll it there.
    for (QQuickItem *flickable = enclosingFlickable(from); flickable && isInside(flickable, level);
         flickable = enclosingFlickable(flickable)) {
        if (found && isInside(found, flickable))
            break;
        if (!canScroll(flickable, d))
            continue;
        if (QQuickItem *revealed = revealAlong(flickable, from, window, d))
            return revealed;
    }
    return found;
}

} // namespace

bool moveFocus(QQuickItem *from, FocusDirection direction)
{
    if (!from || !from->window())
        return false;
    QQuickWindow *window = from->window();
    settleScrolls(from);
    QQuickItem *root = searchRoot(from, window);
    // Innermost first: each focus group around `from`, then the popup, fence or window.
    QList<QQuickItem *> levels;
    for (QQuickItem *p = from; p && p != root; p = p->parentItem()) {
        if (p->property(groupProperty).toBool())
            levels.append(p);
    }
    levels.append(root);
    QQuickItem *inner = nullptr;
    for (QQuickItem *level : std::as_const(levels)) {
        if (QQuickItem *target = pickWithin(level, inner, from, window, direction)) {
            target->forceActiveFocus(Qt::OtherFocusReason);
            return true;
        }
        inner = level;
    }
    return false;
}

namespace {

// A control of the chain that Tab may land on: one the user can see, or one that scrolling its
// list would bring into view. Only worked out: the control chosen in the end is scrolled to
// alone (focusInView), so a search along the chain never moves the lists it passes.
bool reachableByTab(const QQuickItem *item)
{
    return item->isEnabled() && canReveal(item);
}

void focusInView(QQuickItem *item, Qt::FocusReason reason)
{
    revealItem(item);
    item->forceActiveFocus(reason);
}

} // namespace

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
        if (item != root && item->activeFocusOnTab() && isInside(item, root) && reachableByTab(item))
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
        focusInView(next, Qt::TabFocusReason);
    return next != nullptr;
}

bool stepAlongChain(QQuickItem *from, bool forward)
{
    if (!from || !from->window())
        return false;
    QQuickItem *root = searchRoot(from, from->window());
    // The chain inside the root, in order; the step stops at its ends.
    QList<QQuickItem *> chain;
    for (QQuickItem *item = nextInChainWithin(root, root, true); item && !chain.contains(item);
         item = nextInChainWithin(item, root, true))
        chain.append(item);
    const qsizetype at = chain.indexOf(from);
    const qsizetype next = at < 0 ? (forward ? 0 : chain.size() - 1) : at + (forward ? 1 : -1);
    if (next < 0 || next >= chain.size())
        return false;
    focusInView(chain.at(next), Qt::TabFocusReason);
    return true;
}

QQuickItem *firstInTabChain(QQuickItem *within)
{
    QQuickItem *first = within && within->window() ? nextInChainWithin(within, within, true) : nullptr;
    if (first)
        revealItem(first);
    return first;
}

QList<QQuickItem *> focusCandidates(QQuickItem *root)
{
    QList<QQuickItem *> items;
    if (root)
        collect(root, nullptr, items);
    return items;
}

bool isFocusFenceOrPopup(const QQuickItem *item)
{
    return item && (isOverlay(item->parentItem()) || item->property(fenceProperty).toBool());
}

QQuickItem *focusScopeOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (isOverlay(p->parentItem()) || p->property(fenceProperty).toBool() || p->property(groupProperty).toBool())
            return p;
    }
    return item && item->window() ? item->window()->contentItem() : nullptr;
}

namespace {

// Controls that take focus on Tab move it along the whole window's chain themselves, before any
// key handler above them sees the key, and that chain holds rows a list keeps out of sight. The
// window catches Tab ahead of them and moves along the chain of the popup, fence or window that
// holds the focus, over controls the user can see.
class TabFilter : public QObject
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
        if (!focused)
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
    window->installEventFilter(new TabFilter(window));
    FocusWatch::attach(window);
}

} // namespace

void watchFocus(QQuickItem *item)
{
    if (!item)
        return;
    watchWindow(item->window());
    if (item->property("_zelvaniWatchesWindow").toBool())
        return;
    item->setProperty("_zelvaniWatchesWindow", true);
    QObject::connect(item, &QQuickItem::windowChanged, item, [](QQuickWindow *window) { watchWindow(window); });
}

void setFocusFence(QQuickItem *item, bool on)
{
    if (!item)
        return;
    item->setProperty(fenceProperty, on);
    watchFocus(item);
}

void setFocusGroup(QQuickItem *item, bool on)
{
    if (!item)
        return;
    item->setProperty(groupProperty, on);
    watchFocus(item);
}

bool FocusNavigator::tabMove(QQuickItem *within, bool forward)
{
    if (!within || !within->window())
        return false;
    QQuickItem *from = within->window()->activeFocusItem();
    return moveTabFocus(from ? from : within, forward);
}

bool FocusNavigator::step(QQuickItem *within, bool forward)
{
    if (!within || !within->window())
        return false;
    QQuickItem *from = within->window()->activeFocusItem();
    return stepAlongChain(from ? from : within, forward);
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

bool FocusNavigator::isShown(QQuickItem *item) const
{
    return isShownToUser(item);
}

void FocusNavigator::scrollTo(QQuickItem *flickable, bool vertical, qreal to, int durationMs, QQuickItem *owner)
{
    animateScroll(flickable, vertical, to, durationMs, owner);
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
