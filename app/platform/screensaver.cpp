/*
 * Holds a screen saver inhibition over D-Bus as a cookie: it asks with an asynchronous Inhibit
 * call and gives the cookie back with UnInhibit. The Session is shared with the reply handler. A
 * reply that arrives after playback stopped, or after the inhibitor is gone, still finds the
 * wanted flag and releases its cookie at once.
 */
#include "screensaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zelvani {

namespace {
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

// The cookie of the current inhibition; shared with the pending reply, which may arrive after
// playback stopped (then it releases at once).
struct ScreenSaverInhibitor::Session {
    quint32 cookie = 0;
    bool pending = false;
    bool wanted = false;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QString reason) : m_reason(std::move(reason)), m_session(std::make_shared<Session>()) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // Dropping the wish on destruction releases a held cookie, or lets a pending reply release its
    // own.
    setInhibited(false);
}

static void releaseCookie(quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
#ifdef Q_OS_LINUX
    if (inhibited == m_wanted)
        return;
    m_wanted = inhibited;
    auto session = m_session;
    session->wanted = inhibited;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the wish is still recorded, but nothing is sent.
    if (!bus.isConnected())
        return;
    if (!inhibited) {
        if (session->cookie != 0) {
            releaseCookie(session->cookie);
            session->cookie = 0;
        }
        return;
    }
    // A request in flight or a cookie already held means nothing new is needed, so at most one
    // Inhibit is ever outstanding.
    if (session->pending || session->cookie != 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << m_reason;
    session->pending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [session](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        session->pending = false;
        QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            return;
        if (session->wanted)
            session->cookie = reply.value();
        else
            releaseCookie(reply.value());
    });
#else
    m_wanted = inhibited;
#endif
}

} // namespace zelvani
