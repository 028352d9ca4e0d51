#include "focuswatch.h"

#include "focusnavigator.h"
#include "focusvisibility.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcFocus, "zelvani.focus", QtInfoMsg)

namespace zelvani {

namespace {

// The QML type of an object: "FocusableCard" for an instance of FocusableCard.qml or of a
// delegate declared on it, "TextField" for QQuickTextField.
QString qmlTypeName(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (const qsizetype cut = name.indexOf(QLatin1String("_QML")); cut > 0)
        name.truncate(cut);
    if (const qsizetype scope = name.lastIndexOf(QLatin1String("::")); scope >= 0)
        name = name.mid(scope + 2);
    if (name.startsWith(QLatin1String("QQuick")))
        name.remove(0, 6);
    return name;
}

// The gap between two boxes (0 when they touch or overlap), then the distance of their centres:
// a neighbour beside a wide control is nearer than a small one that happens to lie by its middle.
std::pair<qreal, qreal> distance(const QRectF &a, const QRectF &b)
{
    const qreal dx = std::max<qreal>({0, a.left() - b.right(), b.left() - a.right()});
    const qreal dy = std::max<qreal>({0, a.top() - b.bottom(), b.top() - a.bottom()});
    const QPointF d = a.center() - b.center();
    return {std::hypot(dx, dy), std::hypot(d.x(), d.y())};
}

QQuickItem *nearestTo(const QRectF &box, const QList<QQuickItem *> &items)
{
    QQuickItem *best = nullptr;
    std::pair<qreal, qreal> bestDistance{std::numeric_limits<qreal>::max(), 0};
    for (QQuickItem *item : items) {
        const auto d = distance(box, focusBox(item));
        if (d < bestDistance) {
            best = item;
            bestDistance = d;
        }
    }
    return best;
}

// Shown, or on its way into view (a card scrolls itself in when it gains the focus), and enabled.
bool isStillThere(const QQuickItem *item)
{
    return item->isEnabled() && shownState(item) != ItemShown::Hidden;
}

int rowCount(QQuickItem *view)
{
    return view->property("count").toInt();
}

QQuickItem *rowAt(QQuickItem *view, bool repeater, int index)
{
    QQuickItem *row = nullptr;
    if (!repeater) {
        // ListView.Contain: the row comes into view without a jump when it is shown already.
        stopScroll(view);
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
        view->ensurePolished();
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    } else {
        QMetaObject::invokeMethod(view, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    }
    return row;
}

} // namespace

FocusWatch *FocusWatch::attach(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    if (auto *watch = window->findChild<FocusWatch *>(QString(), Qt::FindDirectChildrenOnly))
        return watch;
    return new FocusWatch(window);
}

FocusWatch::FocusWatch(QQuickWindow *window) : QObject(window), m_window(window)
{
    connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] {
        if (lcFocus().isDebugEnabled())
            qCDebug(lcFocus).noquote() << describe(m_window->activeFocusItem(), m_window);
        focusChanged();
    });
    // The focus the window got before the watch came (an autofocused control).
    QMetaObject::invokeMethod(this, &FocusWatch::focusChanged, Qt::QueuedConnection);
}

QString FocusWatch::describe(const QQuickItem *item, const QQuickWindow *window)
{
    if (!item || (window && item == window->contentItem()))
        return QStringLiteral("focus: none");
    const QString name = item->objectName().isEmpty() ? qmlTypeName(item) : item->objectName();
    const QRectF box = focusBox(item);
    return QStringLiteral("focus: %1 x=%2 y=%3 w=%4 h=%5 shown=%6")
        .arg(name)
        .arg(qRound(box.x()))
        .arg(qRound(box.y()))
        .arg(qRound(box.width()))
        .arg(qRound(box.height()))
        .arg(isShownToUser(item) ? 1 : 0);
}

void FocusWatch::focusChanged()
{
    QQuickItem *now = m_window->activeFocusItem();
    if (now == m_window->contentItem())
        now = nullptr;
    if (now && now->activeFocusOnTab()) {
        if (now != m_control || !m_following)
            follow(now);
        // Focus given to a control that is not there (the rail's first item autofocused while the
        // window is too small for the rail) moves on like focus whose control went.
        if (!isStillThere(now))
            scheduleCheck();
        return;
    }
    // The focus left for a container (a page, a field's scope) or nowhere: on purpose when the
    // control is still there once the change has run its course (Escape in a field, the window
    // losing the keyboard), else because the control went (a loader letting it go first takes
    // the focus, then destroys it).
    if (m_following)
        scheduleCheck();
}

void FocusWatch::follow(QQuickItem *control)
{
    unfollow();
    m_following = true;
    m_control = control;
    m_box = focusBox(control);
    // The scopes around it, innermost first: focus scopes (a list, a player, a page), groups,
    // up to its popup, fence or the window's content.
    m_scopes.clear();
    for (QQuickItem *p = control->parentItem(); p; p = p->parentItem()) {
        const bool fenceOrPopup = isFocusFenceOrPopup(p);
        if (fenceOrPopup || (p->flags() & QQuickItem::ItemIsFocusScope) || focusScopeOf(p) == p
            || p == control->window()->contentItem())
            m_scopes.append(p);
        // A popup or a page shown over the window hands the focus back itself when it goes.
        if (fenceOrPopup)
            break;
    }
    const ListPlace place = listPlaceOf(control);
    m_listView = place.view;
    m_listIsRepeater = place.repeater;
    m_listIndex = place.index;

    const auto check = [this] { scheduleCheck(); };
    m_connections << connect(control, &QQuickItem::visibleChanged, this, check)
                  << connect(control, &QQuickItem::enabledChanged, this, check)
                  << connect(control, &QQuickItem::opacityChanged, this, check)
                  << connect(control, &QQuickItem::widthChanged, this, check)
                  << connect(control, &QQuickItem::heightChanged, this, check)
                  << connect(control, &QQuickItem::parentChanged, this, check)
                  << connect(control, &QObject::destroyed, this, check);
    if (place.view) {
        // A list that shrinks or is rebuilt pools or drops its rows without hiding them.
        m_connections << connect(place.view, SIGNAL(countChanged()), this, SLOT(scheduleCheck()));
        if (auto *model = place.view->property("model").value<QAbstractItemModel *>()) {
            m_connections << connect(model, &QAbstractItemModel::modelReset, this, check)
                          << connect(model, &QAbstractItemModel::rowsRemoved, this, check)
                          << connect(model, &QAbstractItemModel::layoutChanged, this, check);
        }
    }
}

void FocusWatch::unfollow()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_following = false;
}

void FocusWatch::scheduleCheck()
{
    // Where it stood, while it still stands somewhere.
    if (m_control && m_control->window() == m_window && m_control->parentItem())
        m_box = focusBox(m_control);
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    // After the change that set it off has run to its end (a list rebuilt, a layout redone).
    QMetaObject::invokeMethod(this, &FocusWatch::check, Qt::QueuedConnection);
}

void FocusWatch::check()
{
    m_checkQueued = false;
    if (!m_window || !m_following)
        return;
    QQuickItem *now = m_window->activeFocusItem();
    if (now == m_window->contentItem())
        now = nullptr;
    if (m_control && isStillThere(m_control)) {
        if (now != m_control)
            unfollow(); // the focus left it on purpose
        return;
    }
    if (now && now != m_control && now->activeFocusOnTab() && isStillThere(now))
        return; // another control took it
    // The innermost scope still shown; a screen that went away as a whole (a closed popup, a
    // popped page) hands the focus on itself.
    for (const QPointer<QQuickItem> &scope : std::as_const(m_scopes)) {
        if (!scope || !scope->isVisible() || scope->window() != m_window)
            continue;
        if (QQuickItem *target = replacement(scope)) {
            target->forceActiveFocus(Qt::OtherFocusReason);
        } else if (m_control && m_control->hasActiveFocus()) {
            // Nothing to go to in it (a player whose controls faded): the scope itself takes the
            // keys, not the hidden control.
            m_control->setFocus(false);
        }
        return;
    }
    unfollow();
}

QQuickItem *FocusWatch::replacement(QQuickItem *scope)
{
    if (m_listView && m_listIndex >= 0 && m_listView->isVisible()) {
        const int count = rowCount(m_listView);
        if (count > 0) {
            QQuickItem *row = rowAt(m_listView, m_listIsRepeater, std::min(m_listIndex, count - 1));
            if (row) {
                QList<QQuickItem *> inRow = focusCandidates(row);
                if (isFocusCandidate(row))
                    inRow.prepend(row);
                if (QQuickItem *found = nearestTo(m_box, inRow))
                    return found;
            }
        }
    }
    return nearestTo(m_box, focusCandidates(scope));
}

} // namespace zelvani
