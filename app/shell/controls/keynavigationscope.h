#pragma once

// The wrapper around every text field: it sees the field's keys first, so arrow up and down move
// focus out of a single-line field (instead of the caret) and Escape takes focus from it.
// Left and right keep their editing meaning. The scope never takes focus itself.

#include <QQuickItem>
#include <QKeyEvent>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class KeyNavigationScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit KeyNavigationScope(QQuickItem *parent = nullptr);

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickItem *item);
    void fitChild();
    void forwardToAncestors(QKeyEvent *key);

    QSet<QObject *> m_watched;
};

} // namespace zelvani
