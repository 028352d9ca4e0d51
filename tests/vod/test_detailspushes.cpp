// test-labels: gui
// The details page pushes the player and trailer pages a moment after the tap that asks for
// them: a Back in that moment, or another page pushed on top, drops the push.
#include "../playback/fakeengine.h"
#include "playerviewstate.h"
#include "quickfind.h"
#include "titledetailscontroller.h"
#include "vodfixtures.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// Checks that a player or trailer page requested by the details page is pushed only if the details
// page is still on top when the deferred push runs. For each case a fresh QML engine loads a small
// Window harness: a PageStack plus helper functions that go through Routes. The test opens the
// details page and asks for the player through its controller or for a trailer through the page.
// In the same event-loop turn it may pop, or push another page. After a 200 ms wait it reads the
// stack depth and which items exist. The engine factory is replaced by a fake engine for the test
// and cleared at the end.
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_VodPlugin)

using namespace zelvani;
using namespace zelvani::testing;
using namespace zelvani::vodtest;

namespace {

// Its functions are invoked from C++; openDetails returns the pushed page item, so the test can
// find the page's controller.
const char *const harness = R"(
import QtQuick
import Zelvani.Controls
import Zelvani.Vod
Window {
    width: 1000; height: 700; visible: true
    property var item
    property titleIndexHandle titleIndex
    PageStack { anchors.fill: parent }
    Component { id: details; TitleDetailsPage {} }
    Component { id: cover; FocusScope { objectName: "cover" } }
    function openDetails() { return Routes.push(details, { item: item, titleIndex: titleIndex, serverUrl: "http://127.0.0.1:9" }) }
    function coverIt() { Routes.push(cover, {}) }
    function back() { Routes.pop() }
    function depth() { return Routes.depth }
}
)";

} // namespace

TEST(DetailsPushes, ADeferredPushIsDroppedWhenItsPageIsGoneOrCovered)
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Player pages get a FakeEngine, so no real media engine is created.
    PlayerViewState::setEngineFactory([] { return std::shared_ptr<MediaEngine>(std::make_shared<FakeEngine>()); });
    // The trailer prefetch hook is cleared for the test.
    setTrailerPrefetchHook({});
    struct Case {
        const char *name;
        const char *ask;         // "player" or "trailer"
        const char *then;        // what happens before the event loop runs again
        const char *pageOnTop;   // object name of the top page afterwards
    };
    // The expected depth is 2 when a top page is named (details plus that page) and 0 otherwise,
    // since Back pops the details page itself.
    const Case cases[] = {
        {"player, nothing in between", "player", "", "episodePlayer"},
        {"player, then Back", "player", "back", ""},
        {"player, then another page", "player", "cover", "cover"},
        {"trailer, then Back", "trailer", "back", ""},
        {"trailer, then another page", "trailer", "cover", "cover"},
    };
    for (const Case &c : cases) {
        // A new engine and window for each case, so no page or pending push carries over between
        // cases.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(harness, QUrl(QStringLiteral("qrc:/detailspushes.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << qPrintable(component.errorString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->setProperty("item", QVariant::fromValue(metadataItem(603, "movie", "The Matrix")));
        window->setProperty("titleIndex", QVariant::fromValue(TitleIndexHandle(buildTitleIndex(libraryOf({movieEntry("m1", "The Matrix", "EN", "HD")}, {})))));
        QVariant page;
        QMetaObject::invokeMethod(window.get(), "openDetails", Q_RETURN_ARG(QVariant, page));
        auto *details = page.value<QQuickItem *>();
        ASSERT_TRUE(details) << c.name;
        auto *controller = details->findChild<TitleDetailsController *>();
        // Asserted first, because the player cases only mean something when the controller has a
        // title to play.
        ASSERT_TRUE(controller && controller->hasPlayTarget()) << c.name;

        if (QByteArray(c.ask) == "player")
            controller->playPrimary();
        else
            QMetaObject::invokeMethod(details, "openTrailerPage", Q_ARG(QVariant, QStringLiteral("key")),
                                      Q_ARG(QVariant, QStringLiteral("The Matrix")), Q_ARG(QVariant, QString()));
        // Back or cover runs before the event loop turns again, while the requested push is still
        // pending.
        if (QByteArray(c.then) == "back")
            QMetaObject::invokeMethod(window.get(), "back");
        else if (QByteArray(c.then) == "cover")
            QMetaObject::invokeMethod(window.get(), "coverIt");
        // 200 ms gives the deferred push time to run or to be dropped.
        QTest::qWait(200);

        QVariant depth;
        QMetaObject::invokeMethod(window.get(), "depth", Q_RETURN_ARG(QVariant, depth));
        const QString top = QString::fromLatin1(c.pageOnTop);
        EXPECT_EQ(depth.toInt(), top.isEmpty() ? 0 : 2) << c.name;
        if (!top.isEmpty()) {
            EXPECT_TRUE(findItem(window->contentItem(), top)) << c.name;
        }
        // No case may leave a trailer page; the one case without Back or cover asks for the
        // player.
        EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("trailerPlayerPage"))) << c.name;
        // Only the uninterrupted player case may show the player page.
        if (top != QLatin1String("episodePlayer")) {
            EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("episodePlayer"))) << c.name;
        }
    }
    // Clears the factory set at the start.
    PlayerViewState::setEngineFactory({});
}
