#pragma once

// Watches one window's active focus item. It writes the focus log (category "zelvani.focus",
// debug level, off by default): one line per change, "focus: NAME x=X y=Y w=W h=H shown=0|1"
// or "focus: none". And it keeps the focus on a control the user can see: when the focused
// control is hidden, disabled, pooled by its list or destroyed, the focus goes at once to the
// control at the same place of the rebuilt list, else to the nearest shown control of the same
// group (page, rail, popup, player).

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QRectF>

class QQuickItem;
class QQuickWindow;

Q_DECLARE_LOGGING_CATEGORY(lcFocus)

namespace zelvani {

class FocusWatch : public QObject
{
    Q_OBJECT

public:
    // The window's watch, made on first use; it lives as long as the window.
    static FocusWatch *attach(QQuickWindow *window);
    // The log's line for `item` in `window`; null stands for no focused item.
    static QString describe(const QQuickItem *item, const QQuickWindow *window);

private:
    explicit FocusWatch(QQuickWindow *window);

    void focusChanged();
    void follow(QQuickItem *control);
    void unfollow();
    Q_SLOT void scheduleCheck();
    void check();
    QQuickItem *replacement(QQuickItem *scope);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_control;
    bool m_following = false;
    QRectF m_box;
    // The groups, fence or popup around the control, innermost first.
    QList<QPointer<QQuickItem>> m_scopes;
    QPointer<QQuickItem> m_listView;
    bool m_listIsRepeater = false;
    int m_listIndex = -1;
    QList<QMetaObject::Connection> m_connections;
    bool m_checkQueued = false;
};

} // namespace zelvani
