#include "modalpopups.h"

#include <QPointF>
#include <QQuickItem>

#include <algorithm>

namespace zelvani {

namespace {

// The mask of a shut item: it contains no point.
class NoPoint : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE bool contains(const QPointF &) const { return false; }
};

} // namespace

ModalPopups::ModalPopups(QObject *parent) : QObject(parent), m_noPoint(new NoPoint(this)) {}

ModalPopups::~ModalPopups()
{
    m_open.clear();
    update();
}

void ModalPopups::opened(QQuickItem *popupItem)
{
    if (!popupItem || m_open.contains(popupItem))
        return;
    m_open.append(popupItem);
    // A popup that goes without closing (the page under it popped) opens again what it shut.
    connect(popupItem, &QObject::destroyed, this, &ModalPopups::update, Qt::UniqueConnection);
    update();
}

void ModalPopups::closed(QQuickItem *popupItem)
{
    if (m_open.removeAll(popupItem) > 0)
        update();
}

void ModalPopups::update()
{
    m_open.removeAll(nullptr);

    // Under the top popup: the overlay's siblings (the window's content, the full-window player)
    // and the other open popups in the overlay.
    QList<QQuickItem *> under;
    QQuickItem *top = m_open.isEmpty() ? nullptr : m_open.constLast().data();
    QQuickItem *overlay = top ? top->parentItem() : nullptr;
    QQuickItem *content = overlay ? overlay->parentItem() : nullptr;
    if (content) {
        for (QQuickItem *child : content->childItems())
            if (child != overlay)
                under << child;
        for (const QPointer<QQuickItem> &popup : std::as_const(m_open))
            if (popup != top && popup->parentItem() == overlay)
                under << popup.data();
    }

    for (qsizetype i = m_shut.size() - 1; i >= 0; --i) {
        const Shut &shut = m_shut.at(i);
        if (shut.item && under.contains(shut.item.data()))
            continue;
        if (shut.item) {
            shut.item->setContainmentMask(shut.mask);
            shut.item->setClip(shut.clip);
        }
        m_shut.removeAt(i);
    }
    for (QQuickItem *item : std::as_const(under)) {
        const auto isShut = [item](const Shut &shut) { return shut.item == item; };
        if (std::any_of(m_shut.cbegin(), m_shut.cend(), isShut))
            continue;
        m_shut.append({item, item->clip(), item->containmentMask()});
        item->setClip(true);
        item->setContainmentMask(m_noPoint);
    }

    // A screen put beside the overlay while a popup is open (the full-window player) is shut too.
    disconnect(m_contentWatch);
    if (content)
        m_contentWatch = connect(content, &QQuickItem::childrenChanged, this, &ModalPopups::update);
}

} // namespace zelvani

#include "modalpopups.moc"
