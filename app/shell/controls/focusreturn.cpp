/*
 * Keeps the focused item and its ancestors as weak pointers; restoring walks them outward from the
 * control, skips any that went or are hidden or disabled, stops at the popup's layer, and focuses
 * the first one left.
 */
#include "focusreturn.h"

#include "focusnavigator.h"

#include <QQuickItem>

#include <utility>

namespace zelvani {

void FocusReturn::remember(QQuickItem *focused)
{
    m_chain.clear();
    for (QQuickItem *item = focused; item; item = item->parentItem())
        m_chain.append(item);
}

bool FocusReturn::restore(QQuickItem *stopAt)
{
    // Taken out first, so the chain is forgotten on every path.
    const QList<QPointer<QQuickItem>> chain = std::exchange(m_chain, {});
    if (chain.isEmpty())
        return false;
    // Taken out of the window counts as gone: a list lets its rows go that way before it
    // deletes them.
    const auto gone = [](const QQuickItem *item) { return !item || !item->window(); };
    // Only when the control itself went does an ancestor hand on to its first tab-chain control.
    const bool controlGone = gone(chain.first());
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QQuickItem *item = chain.at(i);
        if (gone(item))
            continue;
        if (item == stopAt)
            return false;
        if (!item->isVisible() || !item->isEnabled())
            continue;
        QQuickItem *target = item;
        if (i > 0 && controlGone) {
            if (QQuickItem *first = firstInTabChain(item))
                target = first;
        }
        target->forceActiveFocus(Qt::PopupFocusReason);
        return true;
    }
    return false;
}

} // namespace zelvani
