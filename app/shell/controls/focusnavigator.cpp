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

// The subtree to search: the popup that holds `from`, else the window's content without popups.
QQuickItem *searchRoot(QQuickItem *from, QQuickWindow *window)
{
    for (QQuickItem *item = from; item; item = item->parentItem()) {
        if (isOverlay(item->parentItem()))
            return item;
    }
    return window->contentItem();
}

void collect(QQuickItem *item, QQuickItem *from, QList<QQuickItem *> &out)
{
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
