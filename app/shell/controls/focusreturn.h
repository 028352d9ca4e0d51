#pragma once

// Where a popup hands the keyboard focus back when it closes. It remembers the control that had
// the focus and the items around it: when that control went while the popup was open (a row
// rebuilt, a player's action recreated by a version switch), the focus goes to the nearest of
// those items still shown, at its first control, rather than to nowhere, where no key would
// reach the screen.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zelvani {

class FocusReturn : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The focused item, and each item above it.
    Q_INVOKABLE void remember(QQuickItem *focused);
    // Gives the focus back, never to `stopAt` (the popup's layer) or anything above it: to the
    // control if it is still shown; if it is only hidden, to its nearest shown ancestor; if it
    // went, to the first control of that ancestor (else the ancestor itself). False when nothing
    // of the chain is left. Forgets the chain either way.
    Q_INVOKABLE bool restore(QQuickItem *stopAt);

private:
    QList<QPointer<QQuickItem>> m_chain;
};

} // namespace zelvani
