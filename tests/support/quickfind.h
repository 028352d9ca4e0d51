#pragma once

// An item by object name through the visual tree: the delegates of views and repeaters and the
// pages of a stack view have no object parent to search.

#include <QQuickItem>
#include <QString>

namespace zelvani::testing {

inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace zelvani::testing
