/*
 * Every item added under the scope, its descendants and those added later, gets the scope as event
 * filter, so a key press on the focused field reaches eventFilter before the field sees it. Up and
 * Down first go to moveFocus; when that returns false the key is offered, as a copy, to each
 * ancestor in turn, and the field never gets it. Escape takes focus from the window's focused
 * item. The scope's implicit size follows its first child.
 */
#include "keynavigationscope.h"

#include "focusnavigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

namespace zelvani {

KeyNavigationScope::KeyNavigationScope(QQuickItem *parent) : QQuickItem(parent)
{
    // The scope is neither a tab stop nor a focus scope, so focus lands on the field inside it.
    setActiveFocusOnTab(false);
    setFlag(ItemIsFocusScope, false);
}

void KeyNavigationScope::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange && value.item) {
        watch(value.item);
        fitChild();
    }
}

void KeyNavigationScope::watch(QQuickItem *item)
{
    // The childrenChanged handler calls watch for every child, old ones included; without this
    // check each watched child would get its connections again each time.
    if (m_watched.contains(item))
        return;
    m_watched.insert(item);
    item->installEventFilter(this);
    // The set holds raw pointers, so a destroyed item is dropped from it here.
    connect(item, &QObject::destroyed, this, [this, item] { m_watched.remove(item); });
    connect(item, &QQuickItem::implicitWidthChanged, this, &KeyNavigationScope::fitChild);
    connect(item, &QQuickItem::implicitHeightChanged, this, &KeyNavigationScope::fitChild);
    // Children added later under a watched item are watched too.
    connect(item, &QQuickItem::childrenChanged, this, [this, item] {
        for (QQuickItem *child : item->childItems())
            watch(child);
    });
    for (QQuickItem *child : item->childItems())
        watch(child);
}

// The scope takes the size of its field unless given one.
void KeyNavigationScope::fitChild()
{
    const auto children = childItems();
    if (children.isEmpty())
        return;
    // Only the first child counts; any other child does not change the size.
    setImplicitSize(children.first()->implicitWidth(), children.first()->implicitHeight());
}

void KeyNavigationScope::forwardToAncestors(QKeyEvent *key)
{
    for (QQuickItem *item = parentItem(); item; item = item->parentItem()) {
        // A new copy for each ancestor, marked not accepted, so one ancestor's answer does not
        // carry over to the next or to the original event.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        copy.setAccepted(false);
        QCoreApplication::sendEvent(item, &copy);
        if (copy.isAccepted()) {
            key->accept();
            return;
        }
    }
    // No ancestor took it, so the event is ignored; eventFilter still returns true, so the field
    // does not get it.
    key->ignore();
}

bool KeyNavigationScope::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *item = qobject_cast<QQuickItem *>(watched);
    // Held-down keys and presses on watched items without active focus go on to the item
    // unfiltered.
    if (key->isAutoRepeat() || !item || !item->hasActiveFocus())
        return false;
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (moveFocus(item, key->key() == Qt::Key_Down ? FocusDirection::Down : FocusDirection::Up)) {
            key->accept();
            return true;
        }
        // Nothing that way: the key travels on to the outer handlers, not into the field.
        forwardToAncestors(key);
        return true;
    case Qt::Key_Escape: {
        // Escape clears focus on the window's focused item, which may be deeper than `item`;
        // without a window it is `item` itself.
        QQuickItem *focused = item->window() ? item->window()->activeFocusItem() : item;
        if (focused)
            focused->setFocus(false);
        key->accept();
        return true;
    }
    default:
        // Left, Right and typing keep their meaning in the field.
        return false;
    }
}

} // namespace zelvani
