/*
 * Mirrors the desktop portal's color-scheme setting onto an X11 window's _GTK_THEME_VARIANT
 * property. The constructor subscribes to SettingChanged, then reads the current value
 * asynchronously. Both paths go through colorSchemeFromPortal into setColorScheme, which applies
 * only on a change. apply needs the native window, so the event filter calls it again when the
 * platform surface is created; this covers a scheme that arrived before the window existed.
 */
#include "titlebartheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace zelvani::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // A blocking round trip to the X server. The reply is allocated by xcb and released with free,
    // and a failed request yields XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

ColorScheme colorSchemeFromPortal(const QVariant &value)
{
    QVariant inner = value;
    // The portal's Read returns the value as a variant inside a variant, so every QDBusVariant
    // layer is peeled off. For example, variant(variant(uint 1)) ends as uint 1, which is Dark.
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    // Only an unsigned 32-bit number counts; a signed number or any other type means no
    // preference.
    if (inner.metaType() != QMetaType::fromType<uint>())
        return ColorScheme::NoPreference;
    switch (inner.toUInt()) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::NoPreference;
    }
}

TitleBarTheme::TitleBarTheme(QWindow *window) : QObject(window), m_window(window)
{
    // Only X11 sessions with a session bus are watched; otherwise the object stays inert at
    // NoPreference.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The filter catches the creation of the window's native surface, which is when apply can
    // first reach the window.
    m_window->installEventFilter(this);
    // Subscribed before asking, so that a change in between is not lost.
    // QtDBus finds the slot's parameter types by name; Qt 6.4 names QDBusVariant only once it
    // has been registered.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // The watcher is a child of this object and the lambda uses this as its context, so a reply
    // that comes after destruction runs nothing.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // No portal, or one without the setting: the title bar stays as the window manager has it.
        if (reply.isValid())
            setColorScheme(colorSchemeFromPortal(QVariant::fromValue(reply.value())));
    });
}

bool TitleBarTheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
        apply();
    return QObject::eventFilter(watched, event);
}

void TitleBarTheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        setColorScheme(colorSchemeFromPortal(QVariant::fromValue(value)));
}

void TitleBarTheme::setColorScheme(ColorScheme scheme)
{
    // Because an unchanged scheme is skipped, the starting NoPreference applies nothing until the
    // portal reports something else.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    apply();
}

void TitleBarTheme::apply()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !m_window->handle())
        return; // applied once the native window exists
    xcb_connection_t *connection = x11->connection();
    const auto window = xcb_window_t(m_window->winId());
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    if (m_scheme == ColorScheme::NoPreference) {
        // With no preference the property is removed, so the window manager uses its default.
        xcb_delete_property(connection, window, variant);
    } else {
        const QByteArray text = m_scheme == ColorScheme::Dark ? "dark" : "light";
        // Replaces the property with the bare text in 8-bit format, typed UTF8_STRING: 4 bytes for
        // "dark", 5 for "light".
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, variant, internAtom(connection, "UTF8_STRING"),
                            8, uint32_t(text.size()), text.constData());
    }
    xcb_flush(connection);
}

} // namespace zelvani::platform
