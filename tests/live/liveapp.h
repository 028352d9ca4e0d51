/*
 * Runs the whole QML UI in a real window against a loopback HTTP server that serves a generated
 * playlist and guide, and drives it with key clicks. The constructor registers the server routes,
 * points a settings store at them and builds the root state. open() loads Main.qml with that state
 * and places it in a new window. start() also waits until the live tab has every channel part
 * shown. The lookup and key helpers dereference root and window, so open() or start() must succeed
 * before they are used. Every key helper first re-activates the window so that the events reach
 * it.
 */
#pragma once

// The whole UI (Main.qml with the real root app and home shell) in a window, on a playlist and
// guide that a loopback server hands out, driven by keys.

#include "homeloader.h"
#include "livechannelviewstate.h"
#include "livefixtures.h"
#include "livetvscreenstate.h"
#include "rootappstate.h"
#include "settingsstore.h"
#include "testhttpserver.h"
#include "waituntil.h"
#include "windowactive.h"

#include <QDateTime>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Zelvani_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_LivePlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

namespace zelvani::testing {

class LiveApp
{
public:
    // Declared before store and rootState, so it is destroyed after them, and the URLs they hold
    // stay served while they shut down.
    TestHttpServer server;
    QTemporaryDir home;
    std::unique_ptr<SettingsStore> store;
    // Holds store.get() as a raw pointer. Because it is declared after store, it is destroyed
    // first.
    std::unique_ptr<RootAppState> rootState;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;

    explicit LiveApp(const std::function<QString(int)> &streamFor = {})
    {
        // Initialised only once per process, however many LiveApps are built. The style has to be
        // set before any Controls QML is loaded.
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Basic"));
            return true;
        }();
        Q_UNUSED(styled);
        // The library caches go to this test's own folder.
        m_cacheHome = qgetenv("XDG_CACHE_HOME");
        QDir().mkpath(home.path() + "/cache");
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        // By default, channel 3 streams from "/stream/3.ts" on the server.
        const auto stream = streamFor ? streamFor : [](int n) { return QStringLiteral("/stream/%1.ts").arg(n); };
        server.route("/list.m3u", TestHttpResponse::make(200, livePlaylist(server.baseUrl(), stream), "audio/x-mpegurl"));
        // Gives guide data to the first 10 channels only (ch0–ch9). The rest have none.
        server.route("/guide.xml", TestHttpResponse::make(200, liveGuide(10), "application/xml"));
        store = std::make_unique<SettingsStore>(home.path() + "/config");
        store->setPlaylistSource({"Loopback", server.url("/list.m3u"), server.url("/guide.xml")});
        rootState = std::make_unique<RootAppState>(store.get(), makeCatalogueLoader);
    }
    ~LiveApp()
    {
        // The root item goes before the window, so that it leaves the window's content item while
        // that item still exists.
        root.reset();
        window.reset();
        if (m_cacheHome.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", m_cacheHome);
    }

    // The window shown; the library may still be on its way.
    bool open(int width, int height)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvani/Shell/Main.qml")));
        // Null if Main.qml failed to load or its root is not a QQuickItem. Either way the
        // component's error text is reported as a test failure.
        root.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("rootState"), QVariant::fromValue(rootState.get())}})));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        // Only a visual parent. The window does not own the root, which is why the root has its
        // own unique_ptr.
        root->setParentItem(window->contentItem());
        resize(width, height);
        window->show();
        window->requestActivate();
        // True only if the window is exposed within QTest's default wait.
        return QTest::qWaitForWindowExposed(window.get());
    }

    bool start(int width, int height)
    {
        if (!open(width, height))
            return false;
        // And every part of the tab shown: the first channels come a part at a time.
        return waitUntil([this] {
            // A non-null live() already means the screen item was found, so the item() lookup
            // after it is not null. The wait gives up after 20000 ms.
            return live() && live()->filteredCount() > 0 && !live()->indexing()
                && item(QStringLiteral("liveTvScreen"))->property("everyPartShown").toBool();
        }, 20000);
    }

    void resize(int width, int height)
    {
        window->resize(width, height);
        root->setSize(QSizeF(width, height));
        // The predicate is never true, so this just runs the event loop for 150 ms to let the new
        // size lay out.
        waitUntil([] { return false; }, 150);
    }

    // Searches all QObject descendants of the root recursively and returns the first item with
    // that object name.
    QQuickItem *item(const QString &name) const { return root->findChild<QQuickItem *>(name); }
    LiveTvScreenState *live() const
    {
        QQuickItem *screen = item(QStringLiteral("liveTvScreen"));
        return screen ? screen->property("live").value<LiveTvScreenState *>() : nullptr;
    }
    QQuickItem *focused()
    {
        ensureActive();
        return window->activeFocusItem();
    }
    // The focused item or the nearest enclosing item with an object name.
    QString focusedName()
    {
        // Walks up the visual parents. Returns an empty string when nothing has focus or no
        // ancestor is named.
        for (QQuickItem *i = focused(); i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName();
        return {};
    }

    void ensureActive() { ensureWindowActive(*window); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ensureActive();
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
        // Delivers the work the key queued, so callers can inspect the result straight away.
        QCoreApplication::processEvents();
    }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            ensureActive();
            QTest::keyClick(window.get(), c.toLatin1());
        }
        QCoreApplication::processEvents();
    }
    // Tab through the window until the focus reaches what `wanted` accepts.
    bool tabTo(const std::function<bool(QQuickItem *)> &wanted, int presses = 400)
    {
        // Checks before each press, so a match that already has focus costs no key. After the last
        // press it checks once more.
        for (int i = 0; i < presses; ++i) {
            if (focused() && wanted(focused()))
                return true;
            key(Qt::Key_Tab);
        }
        return focused() && wanted(focused());
    }
    bool tabTo(const QString &name)
    {
        // The lambda holds name by reference. This only works because tabTo runs to completion
        // inside this call.
        return tabTo([&](QQuickItem *) { return focusedName() == name; });
    }
    static void spin(int ms) { waitUntil([] { return false; }, ms); }

private:
    QByteArray m_cacheHome;
};

} // namespace zelvani::testing
