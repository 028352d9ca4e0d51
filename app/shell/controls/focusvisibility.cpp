#include "focusvisibility.h"

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace zelvani {

namespace {

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

QQuickItem *contentItemOf(const QQuickItem *flickable)
{
    return flickable->property("contentItem").value<QQuickItem *>();
}

// The item view whose content item `parent` is, or null.
QQuickItem *itemViewOf(const QQuickItem *parent)
{
    QQuickItem *view = parent ? parent->parentItem() : nullptr;
    if (!view || !view->inherits("QQuickItemView") || contentItemOf(view) != parent)
        return nullptr;
    return view;
}

// The row index of a direct child of an item view's content, or -1 for a row the view has let
// go of (pooled for reuse, or on its way out). Headers and footers belong to the view.
int liveRowIndex(QQuickItem *view, const QQuickItem *child)
{
    for (const char *name : {"headerItem", "footerItem", "highlightItem"}) {
        if (view->property(name).value<QQuickItem *>() == child)
            return -2;
    }
    const QPointF centre = child->position() + QPointF(child->width() / 2, child->height() / 2);
    int index = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, centre.x()), Q_ARG(qreal, centre.y()));
    if (index < 0)
        return -1;
    QQuickItem *live = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, live), Q_ARG(int, index));
    return live == child ? index : -1;
}

qreal number(const QQuickItem *item, const char *name)
{
    return item->property(name).toReal();
}

// How far a viewport of that length must move along its axis so that [lead, trail] (in its own
// coordinates) lies inside it, before its content's range is taken into account.
qreal deltaInto(qreal viewport, qreal lead, qreal trail)
{
    qreal delta = 0;
    if (trail > viewport)
        delta = trail - viewport;
    if (lead - delta < 0)
        delta = lead;
    return std::abs(delta) < 0.5 ? 0 : delta;
}

qreal viewportLength(const QQuickItem *flickable, bool vertical)
{
    return vertical ? flickable->height() : flickable->width();
}

// Scrolls `flickable` along one axis so that [lead, trail] (in its own coordinates) lies inside
// its viewport, as far as its content allows.
void scrollInto(QQuickItem *flickable, bool vertical, qreal lead, qreal trail)
{
    const qreal delta = deltaInto(viewportLength(flickable, vertical), lead, trail);
    if (delta == 0)
        return;
    const ScrollRange range = scrollRange(flickable, vertical);
    const qreal target = std::clamp(number(flickable, range.position) + delta, range.low, range.high);
    stopScroll(flickable);
    flickable->setProperty(range.position, target);
    flickable->ensurePolished();
}

// The focus scroll of one view and axis. Each step first checks that it still serves its owner:
// the owner keeps the focus (a window without the keyboard has no focused item, which is no
// move of the focus). When the owner has moved in the content (a list rebuilt, chips that change
// width as one is chosen) or the content no longer reaches the target, the owner aims again from
// where it stands now.
class FocusScroll : public QPropertyAnimation
{
public:
    FocusScroll(QQuickItem *flickable, bool vertical)
        : QPropertyAnimation(flickable, vertical ? "contentY" : "contentX", flickable), m_flickable(flickable),
          m_vertical(vertical)
    {
        setObjectName(QLatin1String(vertical ? "_zelvaniScrollY" : "_zelvaniScrollX"));
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
        setEasingCurve(curve);
    }

    void run(qreal to, int durationMs, QQuickItem *owner)
    {
        stop();
        if (owner != m_owner)
            m_reaims = 0;
        m_owner = owner;
        m_lead = owner ? leadOf(owner) : 0;
        setDuration(durationMs);
        setStartValue(m_flickable->property(m_vertical ? "contentY" : "contentX"));
        setEndValue(to);
        start();
    }

protected:
    void updateCurrentValue(const QVariant &value) override
    {
        if (!ownerHasFocus()) {
            stop();
            return;
        }
        if (!stillOnTarget()) {
            stop();
            // A card aims through its own ensureVisible(); a few times at most, so that content
            // that keeps moving cannot keep the view busy.
            if (m_reaims++ < 3 && m_owner->metaObject()->indexOfMethod("ensureVisible()") >= 0)
                QMetaObject::invokeMethod(m_owner, "ensureVisible", Qt::QueuedConnection);
            return;
        }
        QPropertyAnimation::updateCurrentValue(value);
    }

private:
    qreal leadOf(const QQuickItem *item) const
    {
        const QPointF at = item->mapToItem(contentItemOf(m_flickable), QPointF(0, 0));
        return m_vertical ? at.y() : at.x();
    }
    bool ownerHasFocus() const
    {
        if (!m_owner)
            return false;
        const QQuickWindow *window = m_owner->window();
        const QQuickItem *now = window ? window->activeFocusItem() : nullptr;
        return !now || now == m_owner || now == window->contentItem();
    }
    bool stillOnTarget() const
    {
        const ScrollRange range = scrollRange(m_flickable, m_vertical);
        const qreal end = endValue().toReal();
        return end >= range.low - 0.5 && end <= range.high + 0.5 && std::abs(leadOf(m_owner) - m_lead) <= 0.5;
    }

    QQuickItem *m_flickable;
    bool m_vertical;
    QPointer<QQuickItem> m_owner;
    qreal m_lead = 0;
    int m_reaims = 0;
};

FocusScroll *focusScroll(QQuickItem *flickable, bool vertical, bool create)
{
    const QString name = QLatin1String(vertical ? "_zelvaniScrollY" : "_zelvaniScrollX");
    // Only FocusScroll objects carry these names.
    auto *animation = static_cast<FocusScroll *>(flickable->findChild<QPropertyAnimation *>(name, Qt::FindDirectChildrenOnly));
    if (!animation && create)
        animation = new FocusScroll(flickable, vertical);
    return animation;
}

} // namespace

ScrollRange scrollRange(const QQuickItem *flickable, bool vertical)
{
    const qreal viewport = vertical ? flickable->height() : flickable->width();
    const qreal origin = number(flickable, vertical ? "originY" : "originX");
    const qreal low = origin - number(flickable, vertical ? "topMargin" : "leftMargin");
    const qreal high = std::max(low, origin + number(flickable, vertical ? "contentHeight" : "contentWidth")
                                         + number(flickable, vertical ? "bottomMargin" : "rightMargin") - viewport);
    return {vertical ? "contentY" : "contentX", low, high};
}

QRectF focusBox(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

namespace {

// A move of a view's content position (contentX, contentY) that has not been made.
struct PlannedScroll {
    const QQuickItem *flickable;
    QPointF by;
};

// The item's state as it would be with the views scrolled by `scrolls` (none: as it is now). A
// view's scroll moves what its content holds, not the view itself or anything around it.
ItemShown shownStateAfter(const QQuickItem *item, const QList<PlannedScroll> &scrolls)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return ItemShown::Hidden;
    const QQuickWindow *window = item->window();
    QPointF shift;
    for (const PlannedScroll &scroll : scrolls)
        shift += scroll.by;
    QRectF area = focusBox(item).translated(-shift).intersected(QRectF(0, 0, window->width(), window->height()));
    qreal opacity = 1;
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        opacity *= p->opacity();
        if (opacity < 0.01)
            return ItemShown::Hidden;
        if (QQuickItem *view = itemViewOf(p->parentItem()); view && liveRowIndex(view, p) == -1)
            return ItemShown::Hidden;
        for (const PlannedScroll &scroll : scrolls)
            if (scroll.flickable == p)
                shift -= scroll.by;
        if (p != item && (p->clip() || isFlickable(p)))
            area = area.intersected(focusBox(p).translated(-shift));
    }
    return area.width() >= 1 && area.height() >= 1 ? ItemShown::Shown : ItemShown::Clipped;
}

// What scrollInto would move `flickable` by along one axis.
qreal plannedDelta(const QQuickItem *flickable, bool vertical, qreal lead, qreal trail)
{
    const qreal delta = deltaInto(viewportLength(flickable, vertical), lead, trail);
    if (delta == 0)
        return 0;
    const ScrollRange range = scrollRange(flickable, vertical);
    const qreal at = number(flickable, range.position);
    return std::clamp(at + delta, range.low, range.high) - at;
}

} // namespace

ItemShown shownState(const QQuickItem *item)
{
    return shownStateAfter(item, {});
}

bool isFocusCandidate(const QQuickItem *item)
{
    return item && item->activeFocusOnTab() && item->isEnabled() && isShownToUser(item);
}

QQuickItem *enclosingFlickable(const QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (isFlickable(p))
            return p;
    }
    return nullptr;
}

bool revealItem(QQuickItem *item)
{
    for (QQuickItem *flickable = enclosingFlickable(item); flickable; flickable = enclosingFlickable(flickable)) {
        const QRectF box = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
        scrollInto(flickable, true, box.top(), box.bottom());
        scrollInto(flickable, false, box.left(), box.right());
    }
    return isShownToUser(item);
}

bool canReveal(const QQuickItem *item)
{
    const ItemShown now = shownState(item);
    if (now != ItemShown::Clipped)
        return now == ItemShown::Shown;
    // The moves revealItem would make, innermost view first: each one carries the item along
    // within the views around it.
    QList<PlannedScroll> scrolls;
    QPointF moved;
    for (QQuickItem *flickable = enclosingFlickable(item); flickable; flickable = enclosingFlickable(flickable)) {
        const QRectF box = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height())).translated(-moved);
        const QPointF by(plannedDelta(flickable, false, box.left(), box.right()),
                         plannedDelta(flickable, true, box.top(), box.bottom()));
        scrolls.append({flickable, by});
        moved += by;
    }
    return shownStateAfter(item, scrolls) == ItemShown::Shown;
}

void animateScroll(QQuickItem *flickable, bool vertical, qreal to, int durationMs, QQuickItem *owner)
{
    if (flickable)
        focusScroll(flickable, vertical, true)->run(to, durationMs, owner);
}

void settleScrolls(const QQuickItem *item)
{
    for (QQuickItem *flickable = enclosingFlickable(item); flickable; flickable = enclosingFlickable(flickable)) {
        for (const bool vertical : {true, false}) {
            FocusScroll *animation = focusScroll(flickable, vertical, false);
            if (!animation || animation->state() != QAbstractAnimation::Running)
                continue;
            const qreal to = animation->endValue().toReal();
            animation->stop();
            const ScrollRange range = scrollRange(flickable, vertical);
            flickable->setProperty(range.position, std::clamp(to, range.low, range.high));
            flickable->ensurePolished();
        }
    }
}

void stopScroll(QQuickItem *flickable)
{
    for (const bool vertical : {true, false})
        if (FocusScroll *animation = flickable ? focusScroll(flickable, vertical, false) : nullptr)
            animation->stop();
}

ListPlace listPlaceOf(const QQuickItem *item)
{
    for (const QQuickItem *row = item; row && row->parentItem(); row = row->parentItem()) {
        QQuickItem *parent = row->parentItem();
        if (QQuickItem *view = itemViewOf(parent)) {
            const int index = liveRowIndex(view, row);
            if (index >= 0)
                return {view, false, index};
            continue;
        }
        for (QQuickItem *sibling : parent->childItems()) {
            if (!sibling->inherits("QQuickRepeater"))
                continue;
            const int count = sibling->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                QQuickItem *at = nullptr;
                QMetaObject::invokeMethod(sibling, "itemAt", Q_RETURN_ARG(QQuickItem *, at), Q_ARG(int, i));
                if (at == row)
                    return {sibling, true, i};
            }
        }
    }
    return {};
}

} // namespace zelvani
