// test-labels: gui
// The overlay's layout rules and the keys as they arrive through the window, over a scripted
// engine.
#include "fakeengine.h"
#include "playerviewstate.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

namespace {

struct Overlay {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    PlayerViewState *state = nullptr;
    QQuickItem *view = nullptr;
    FakeEngine *fake = nullptr;

    Overlay(int w, int h, const QString &kind, bool standalone, bool handlers, bool hasEntry = true)
    {
        PlayerViewState::setEngineFactory([this] {
            auto e = std::make_shared<FakeEngine>();
            fake = e.get();
            return std::shared_ptr<MediaEngine>(e);
        });
        const QString entry = hasEntry ? QStringLiteral("({ id: \"e1\", title: \"Entry\", url: \"http://p/1.ts\", kind: \"%1\" })").arg(kind)
                                       : QStringLiteral("null");
        const QString cb = handlers ? QStringLiteral("previousHandler: function() {}\n nextHandler: function() {}") : QString();
        const QString qml = QStringLiteral(R"(
import QtQuick
import Zelvani.Playback
Window {
    width: %1; height: %2; visible: true
    PlayerView { objectName: "player"; anchors.fill: parent; standalone: %3; entry: %4
        %5 }
})")
                                .arg(w)
                                .arg(h)
                                .arg(standalone ? "true" : "false", entry, cb);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/overlay.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        view = window->findChild<QQuickItem *>(QStringLiteral("player"));
        state = view->property("viewState").value<PlayerViewState *>();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (fake)
            fake->reportBuffering(false);
        QCoreApplication::processEvents();
    }
    ~Overlay()
    {
        window.reset();
        PlayerViewState::setEngineFactory({});
    }
    // Effective visibility of the pane's item of that name.
    bool shown(const char *name) const
    {
        QQuickItem *item = view->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item && item->isVisible();
    }
};

} // namespace

TEST(Overlay, NarrowPreviewMovesSpeedAspectAndReloadToTheCompactRow)
{
    Overlay o(480, 300, QStringLiteral("movie"), false, true);
    ASSERT_TRUE(o.state);
    o.fake->reportDuration(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(o.shown("speedChip"));
    EXPECT_FALSE(o.shown("aspectChip"));
    EXPECT_FALSE(o.shown("reloadButton"));
    EXPECT_TRUE(o.shown("compactRow"));
    EXPECT_TRUE(o.shown("prevEpChip"));
    EXPECT_TRUE(o.shown("nextEpChip"));
    EXPECT_TRUE(o.shown("seekRow"));
    EXPECT_TRUE(o.shown("centrePlay"));
}

TEST(Overlay, ShortViewHasNoCentrePlayAndNoCompactRow)
{
    Overlay o(480, 240, QStringLiteral("movie"), false, true);
    ASSERT_TRUE(o.state);
    EXPECT_FALSE(o.shown("centrePlay"));
    EXPECT_FALSE(o.shown("compactRow"));
}

TEST(Overlay, LiveEntryHasBadgeNoSeekRowAndPreviousNext)
{
    Overlay o(800, 450, QStringLiteral("live"), true, true);
    ASSERT_TRUE(o.state);
    o.fake->reportDuration(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(o.shown("liveBadge"));
    EXPECT_FALSE(o.shown("seekRow"));
    EXPECT_FALSE(o.shown("speedChip"));
    EXPECT_TRUE(o.shown("aspectChip"));
    QQuickItem *previous = o.view->findChild<QQuickItem *>(QStringLiteral("previousButton"));
    EXPECT_EQ(previous->property("tooltip").toString(), QStringLiteral("Previous"));
}

TEST(Overlay, MovieSwitchesToSeekButtonsOnceItsDurationIsKnown)
{
    Overlay o(800, 450, QStringLiteral("movie"), true, true);
    ASSERT_TRUE(o.state);
    QQuickItem *previous = o.view->findChild<QQuickItem *>(QStringLiteral("previousButton"));
    EXPECT_EQ(previous->property("tooltip").toString(), QStringLiteral("Previous"));
    EXPECT_FALSE(o.shown("seekRow"));
    o.fake->reportDuration(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(previous->property("tooltip").toString(), QStringLiteral("-10s"));
    EXPECT_TRUE(o.shown("seekRow"));
    // Wide: speed, aspect and Reload sit in the main row.
    EXPECT_TRUE(o.shown("speedChip"));
    EXPECT_TRUE(o.shown("reloadButton"));
    EXPECT_FALSE(o.shown("compactRow"));
}

TEST(Overlay, EmptyStateAndErrorPanel)
{
    Overlay empty(480, 300, QStringLiteral("live"), false, false, false);
    ASSERT_TRUE(empty.state);
    EXPECT_TRUE(empty.shown("emptyState"));

    Overlay o(800, 450, QStringLiteral("movie"), true, false);
    o.fake->failOpen(0);
    QTRY_VERIFY_WITH_TIMEOUT(o.shown("errorPanel"), 2000);
}

TEST(Overlay, FEntersTheFullWindowModeAndEscapeLeavesIt)
{
    Overlay o(900, 500, QStringLiteral("live"), false, false);
    ASSERT_TRUE(o.state);
    o.view->forceActiveFocus();
    QTest::keyClick(o.window.get(), Qt::Key_Escape); // passed on by the preview
    EXPECT_FALSE(o.state->fullscreenUp());
    QTest::keyClick(o.window.get(), Qt::Key_F);
    EXPECT_TRUE(o.state->fullscreenUp());
    QTRY_VERIFY_WITH_TIMEOUT(o.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("fullscreenLayer")), 2000);
    QTest::qWait(50);
    QTest::keyClick(o.window.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!o.state->fullscreenUp(), 2000);
    EXPECT_EQ(o.fake->opens.size(), 1); // never reopened

    // A standalone view ignores F.
    Overlay page(900, 500, QStringLiteral("live"), true, false);
    QTest::keyClick(page.window.get(), Qt::Key_F);
    EXPECT_FALSE(page.state->fullscreenUp());
}

TEST(Overlay, ClickOnAButtonRunsItOnceAndDoesNotReachTheGestureLayer)
{
    Overlay o(800, 450, QStringLiteral("movie"), true, false);
    ASSERT_TRUE(o.state);
    o.fake->reportPlaying(true);
    QCoreApplication::processEvents();
    QQuickItem *button = o.view->findChild<QQuickItem *>(QStringLiteral("playPause"));
    ASSERT_TRUE(button);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    o.fake->calls.clear();
    QTest::mouseClick(o.window.get(), Qt::LeftButton, {}, centre);
    QTest::qWait(400); // past the double-tap wait of the gesture layer
    EXPECT_EQ(o.fake->calls, QStringList{"playPause"});
    EXPECT_TRUE(o.state->controlsShown());

    // A click on the bare video while playing hides the controls at once.
    QTest::mouseClick(o.window.get(), Qt::LeftButton, {}, QPoint(400, 200));
    QTRY_VERIFY_WITH_TIMEOUT(!o.state->controlsShown(), 1500);
}
