#pragma once

// The open modal popups of the application (every sheet and dialog, through AppPopup), the top
// one last. Qt 6.4 still hands pointer events to the pointer handlers (TapHandler, DragHandler,
// HoverHandler) of items under a modal popup, even after the popup has taken the press: a drag on
// a sheet moved the player's volume below it, a long press saved the channel row below it. So
// while a modal popup is open, everything under the top one is shut off from pointer input: the
// window's content beside the overlay and the popups below the top one. A shut item clips and has
// a mask that holds no point, and Qt passes over a clipping item, with all that is inside it,
// for every point that the item does not contain (presses, moves, hover, wheel, cursor shape).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zelvani {

class ModalPopups : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ModalPopups(QObject *parent = nullptr);
    ~ModalPopups() override;

    // `popupItem` is the popup's own item in the window's overlay (its contentItem's parent).
    Q_INVOKABLE void opened(QQuickItem *popupItem);
    Q_INVOKABLE void closed(QQuickItem *popupItem);

private:
    void update();

    // A shut item and what it had before.
    struct Shut {
        QPointer<QQuickItem> item;
        bool clip = false;
        QPointer<QObject> mask;
    };
    QList<QPointer<QQuickItem>> m_open;
    QList<Shut> m_shut;
    QObject *m_noPoint;
    QMetaObject::Connection m_contentWatch;
};

} // namespace zelvani
