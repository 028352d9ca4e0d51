// test-labels: gui net video
// The Live TV preview with the real engine: the first channel's loopback stream plays and reaches
// the screen; a channel whose addresses both answer 404 ends, after the other address and two
// reconnects, in the error panel.
#include "engineoptions.h"
#include "liveapp.h"
#include "mpvengine.h"
#include "playerviewstate.h"
#include "streamfixtures.h"

#include <QSignalSpy>

using namespace zelvani;
using namespace zelvani::testing;

TEST(LivePreview, PlaysTheSelectedChannelAndReportsAFailingOne)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QString problem;
    ASSERT_TRUE(initialiseMediaEngine(&problem)) << problem.toStdString();
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    PlayerViewState::setEngineFactory([] {
        auto engine = std::make_shared<MpvEngine>();
        applyPlayerEngineOptions(*engine);
        engine->setOption(QStringLiteral("ao"), QStringLiteral("null"));
        engine->setOption(QStringLiteral("keep-open"), QStringLiteral("yes"));
        return std::shared_ptr<MediaEngine>(engine);
    });

    // Channel 0 plays the test pattern; every other address is missing.
    LiveApp app([](int n) { return n == 0 ? QStringLiteral("/ok/bars.ts") : QStringLiteral("/missing/%1.ts").arg(n); });
    app.server.route("/ok/bars.ts", TestHttpResponse::make(200, fixtureBytes(fx.tsPath), "video/mp2t"));
    ASSERT_TRUE(app.start(1200, 800));
    QQuickItem *preview = app.item("previewPlayer");
    ASSERT_TRUE(preview);
    auto *player = preview->property("viewState").value<PlayerViewState *>();
    ASSERT_TRUE(player);
    QSignalSpy frames(player->engine(), &MediaEngine::firstFrameRendered);
    ASSERT_TRUE(waitUntil([&] { return player->playing(); }, 20000)) << player->errorText().toStdString();
    EXPECT_TRUE(!frames.isEmpty() || frames.wait(10000));

    ASSERT_TRUE(app.tabTo("channelRow_1"));
    app.key(Qt::Key_Return);
    EXPECT_EQ(app.live()->selected()->name, "UK: World News");
    ASSERT_TRUE(waitUntil([&] { return player->errorText() == "Stream unavailable right now."; }, 20000));
    EXPECT_EQ(player->reconnectAttempts(), 2);
    EXPECT_TRUE(app.item("errorPanel")->isVisible());
    app.root.reset();
    PlayerViewState::setEngineFactory({});
}
