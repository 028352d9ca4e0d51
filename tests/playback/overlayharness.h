#pragma once

// A window with player views over the scripted engine: the QML given, or one PlayerView built
// from a few switches. `fake` is the engine of the view made last.

#include "fakeengine.h"
#include "playerviewstate.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvani {

struct Overlay {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    PlayerViewState *state = nullptr;
    QQuickItem *view = nullptr;
    FakeEngine *fake = nullptr;

    // A window whose PlayerView has the objectName "player".
    explicit Overlay(const QString &qml) { load(qml); }

    Overlay(int w, int h, const QString &kind, bool standalone, bool handlers, bool hasEntry = true)
    {
        const QString entry = hasEntry ? QStringLiteral("({ id: \"e1\", title: \"Entry\", url: \"http://p/1.ts\", kind: \"%1\" })").arg(kind)
                                       : QStringLiteral("null");
        const QString cb = handlers ? QStringLiteral("hasPrevious: true; hasNext: true") : QString();
        load(QStringLiteral(R"(
import QtQuick
import Zelvani.Playback
Window {
    width: %1; height: %2; visible: true
    PlayerView { objectName: "player"; anchors.fill: parent; standalone: %3; entry: %4
        %5 }
})")
                 .arg(w)
                 .arg(h)
                 .arg(standalone ? "true" : "false", entry, cb));
    }

    ~Overlay()
    {
        window.reset();
        PlayerViewState::setEngineFactory({});
    }

    // Effective visibility of the view's item of that name.
    bool shown(const char *name) const
    {
        QQuickItem *item = view->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    QQuickItem *item(const char *name) const
    {
        return window->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    QQuickItem *focused() const { return window->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The tooltip of the focused overlay control, empty for anything else.
    std::string focusedTooltip() const
    {
        return focused() ? focused()->property("tooltip").toString().toStdString() : std::string();
    }
    // Whether the focused item lies inside `ancestor`.
    bool focusInside(const QQuickItem *ancestor) const
    {
        for (QQuickItem *p = focused(); p; p = p->parentItem()) {
            if (p == ancestor)
                return true;
        }
        return false;
    }
    // Waits for the next frame: what has just opened has been laid out and drawn (under load a key
    // sent at once would meet a sheet whose chips still wait for their positions).
    void settle()
    {
        QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        frames.wait(2000);
    }
    // A key event as the window gets it, repeats included.
    void key(QEvent::Type type, int key, bool autoRepeat = false)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(window.get(), &event);
    }

private:
    void load(const QString &qml)
    {
        PlayerViewState::setEngineFactory([this] {
            auto e = std::make_shared<FakeEngine>();
            fake = e.get();
            return std::shared_ptr<MediaEngine>(e);
        });
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/overlay.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        view = window->findChild<QQuickItem *>(QStringLiteral("player"));
        state = view ? view->property("viewState").value<PlayerViewState *>() : nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (fake)
            fake->reportBuffering(false);
        QCoreApplication::processEvents();
    }
};

} // namespace zelvani
