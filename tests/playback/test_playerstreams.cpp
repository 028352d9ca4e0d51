// test-labels: video net
// The player view with the real engine against loopback streams: open order, messages, the
// User-Agent the server saw, drops and stalls.
#include "engineoptions.h"
#include "mpvengine.h"
#include "playerviewstate.h"
#include "streamfixtures.h"
#include "testhttpserver.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace zelvani;

namespace {



// Player engines without a window; `overrides` shorten time-outs where a test needs it.
void useHeadlessEngines(EngineOptionTable overrides = {})
{
    // The factory captures `overrides` by value, so every engine the view creates later gets the
    // same options. Overrides are set after the shared player options and the null outputs, so an
    // override with the same name is set last.
    PlayerViewState::setEngineFactory([overrides] {
        auto engine = std::make_shared<MpvEngine>();
        applyPlayerEngineOptions(*engine);
        // The null video and audio outputs let the engine decode and report playback without a
        // window or sound device.
        engine->setOption(QStringLiteral("vo"), QStringLiteral("null"));
        engine->setOption(QStringLiteral("ao"), QStringLiteral("null"));
        for (const auto &[name, value] : overrides)
            engine->setOption(name, value);
        // The factory hands back the engine as the base `MediaEngine` pointer that the view's
        // factory returns.
        return std::shared_ptr<MediaEngine>(engine);
    });
}

// The entry is always live with a fixed id and title. Passing an empty `alt` leaves the view no
// other URL to fail over to.
PlaylistEntry entry(const QString &url, const QString &alt)
{
    PlaylistEntry e;
    e.id = QStringLiteral("ch-1");
    e.title = QStringLiteral("Test Channel");
    e.url = url;
    e.alternateUrl = alt;
    e.kind = MediaKind::Live;
    return e;
}

// Consecutive distinct paths of the request log: the opens, without the engine's own retries
// and without HLS segments.
QStringList openOrder(const TestHttpServer &server)
{
    // Segment requests are dropped before the duplicate check. So a log of /a.ts, /a.ts, /b.m3u8,
    // /seg1.ts, /b.m3u8 gives [/a.ts, /b.m3u8]: the retry of /a.ts and the playlist reread after a
    // segment both collapse.
    QStringList order;
    for (const TestHttpRequest &r : server.requests()) {
        if (r.path.contains(QLatin1String("/seg")))
            continue;
        if (order.isEmpty() || order.last() != r.path)
            order << r.path;
    }
    return order;
}

// Owns the view state and records, in order, each OSD text it shows.
struct View {
    std::unique_ptr<PlayerViewState> state = std::make_unique<PlayerViewState>();
    QStringList messages;

    explicit View(const PlaylistEntry &e)
    {
        // The lambda only appends a non-empty text that differs from the last one recorded. A
        // message cleared and then shown again with the same text is recorded once. The state is
        // the connection context, so the lambda goes away with it.
        QObject::connect(state.get(), &PlayerViewState::uiChanged, state.get(), [this] {
            if (!state->overlay()->osdText().isEmpty() && (messages.isEmpty() || messages.last() != state->overlay()->osdText()))
                messages << state->overlay()->osdText();
        });
        // The entry is set before `initialise`, so the view's first open uses this entry.
        state->setEntry(QVariant::fromValue(e));
        state->initialise();
    }
};

class PlayerStreams : public testing::Test
{
protected:
    // The media engine must initialise before any engine is made. The fixtures must have been
    // built, because the routes serve their bytes.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(initialiseMediaEngine(&error)) << error.toStdString();
        ASSERT_TRUE(fx.ok) << fx.error.toStdString();
        useHeadlessEngines();
    }
    // Clearing the factory keeps this test's headless engines from being used after the test ends.
    void TearDown() override { PlayerViewState::setEngineFactory({}); }

    // A reference to one shared `StreamFixtures` instance, not a per-test copy.
    const StreamFixtures &fx = StreamFixtures::get();
    // Each test gets its own server, so request counts and the open order start from an empty log.
    TestHttpServer server;
};

} // namespace

TEST_F(PlayerStreams, GoodStreamPlays)
{
    server.route(QStringLiteral("/live/1.ts"), TestHttpResponse::make(200, fixtureBytes(fx.tsPath), "video/mp2t"));
    View view(entry(server.url(QStringLiteral("/live/1.ts")), {}));
    // Fifteen seconds allows for the real engine's open and first frames on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return view.state->playing(); }, 15000));
    EXPECT_FALSE(view.state->buffering());
    EXPECT_TRUE(view.state->errorText().isEmpty());
    // The server must have seen the User-Agent the view passes to the engine's open.
    EXPECT_EQ(server.lastRequest(QStringLiteral("/live/1.ts"))->header("User-Agent"), "ZelvaniPlayer/1.2");
}

TEST_F(PlayerStreams, LiveChannelWhoseUrlsAreMissing)
{
    // Neither path is routed, so both opens fail at the server.
    View view(entry(server.url(QStringLiteral("/missing.ts")), server.url(QStringLiteral("/missing.m3u8"))));
    // The long wait covers the failover plus the delays of two reconnects.
    ASSERT_TRUE(waitUntil([&] { return !view.state->errorText().isEmpty(); }, 60000));
    EXPECT_EQ(view.state->errorText(), QStringLiteral("Stream unavailable right now."));
    EXPECT_EQ(view.messages, (QStringList{"Reconnecting (1/2)...", "Reconnecting (2/2)..."}));
    // The TS URL, the other URL, then the reconnects of the URL open last.
    const QStringList order = openOrder(server);
    ASSERT_FALSE(order.isEmpty());
    // The reconnects reopen /missing.m3u8 back to back, so `openOrder` folds them into its last
    // entry.
    EXPECT_EQ(order, (QStringList{"/missing.ts", "/missing.m3u8"}));
    // The generation counts opens: the TS URL, the other URL and two reconnects make 4.
    EXPECT_EQ(view.state->generation(), 4);
    // Every request, reconnects included, must carry the same User-Agent.
    for (const TestHttpRequest &r : server.requests())
        EXPECT_EQ(r.header("User-Agent"), "ZelvaniPlayer/1.2");
}

TEST_F(PlayerStreams, DeadTsUrlFailsOverToWorkingHlsWithoutAReconnect)
{
    // The engine reports the dead URL twice (the open's failure and an error event): the second
    // report must not arm a reconnect that reopens the working stream.
    server.serveDirectory(QStringLiteral("/hls/"), fx.hlsDir);
    View view(entry(server.url(QStringLiteral("/dead.ts")), server.url(QStringLiteral("/hls/index.m3u8"))));
    ASSERT_TRUE(waitUntil([&] { return view.state->playing(); }, 15000));
    // This count is taken once playback runs; any later reopen would read the playlist again and
    // raise it.
    const int playlistReads = server.requestCount(QStringLiteral("/hls/index.m3u8"));
    // Longer than the reconnect delay: a reconnect armed by mistake would have reopened by now.
    QElapsedTimer t;
    t.start();
    // The wait's result is ignored: it only spends the time, up to 5 s.
    waitUntil([&] { return t.elapsed() > 2 * reconnectDelayMs; }, 5000);
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join(' ').toStdString();
    // Two opens, the dead URL and the HLS one, so the generation stops at 2.
    EXPECT_EQ(view.state->generation(), 2);
    EXPECT_EQ(view.state->reconnectAttempts(), 0);
    EXPECT_TRUE(view.state->isHls());
    EXPECT_EQ(server.requestCount(QStringLiteral("/hls/index.m3u8")), playlistReads);
    EXPECT_EQ(openOrder(server).mid(0, 2), (QStringList{"/dead.ts", "/hls/index.m3u8"}));
}

TEST_F(PlayerStreams, LiveStreamThatDropsGoesToTheReconnects)
{
    const QByteArray bytes = fixtureBytes(fx.tsPath);
    // The counter is shared and atomic because the route lambda keeps its own copy of the pointer
    // and may run outside the test thread.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route(QStringLiteral("/drop.ts"), [bytes, served](const TestHttpRequest &) {
        // The post-increment lets only the first request through; every later request, the
        // reconnects included, gets 404.
        if ((*served)++ > 0)
            return TestHttpResponse::make(404, "gone");
        TestHttpResponse drop = TestHttpResponse::make(200, bytes, "video/mp2t");
        // Cutting the body at a third lets playback start before the stream ends early.
        drop.dropAfterBytes = bytes.size() / 3;
        return drop;
    });
    View view(entry(server.url(QStringLiteral("/drop.ts")), {}));
    ASSERT_TRUE(waitUntil([&] { return view.state->playing(); }, 15000));
    // The wait covers the engine noticing the drop after playing what it already has.
    ASSERT_TRUE(waitUntil([&] { return !view.messages.isEmpty(); }, 40000));
    EXPECT_EQ(view.messages.first(), QStringLiteral("Reconnecting (1/2)..."));
    // Taken after the first message, so a later rise can only come from the reconnect's open.
    const int before = server.requestCount(QStringLiteral("/drop.ts"));
    // Generation 2 is the reconnect's open, the second after the first.
    ASSERT_TRUE(waitUntil([&] { return view.state->generation() == 2; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/drop.ts")) > before; }, 5000));
}

TEST_F(PlayerStreams, StalledStreamFailsOverToTheOtherUrl)
{
    // Short time-outs so that the stall is noticed within seconds, not the real fifteen.
    useHeadlessEngines({{QStringLiteral("network-timeout"), QStringLiteral("2")},
                        {QStringLiteral("stream-lavf-o"), QStringLiteral("reconnect=0,rw_timeout=2000000")}});
    const QByteArray bytes = fixtureBytes(fx.tsPath);
    TestHttpResponse stall = TestHttpResponse::make(200, bytes, "video/mp2t");
    // After 2000 bytes the connection stays open but sends nothing more, so only a time-out can
    // end the open.
    stall.stallAfterBytes = 2000;
    server.route(QStringLiteral("/stall.ts"), stall);
    server.serveDirectory(QStringLiteral("/hls/"), fx.hlsDir);
    View view(entry(server.url(QStringLiteral("/stall.ts")), server.url(QStringLiteral("/hls/index.m3u8"))));
    // A playlist request shows the view has failed over from the stalled TS URL.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/hls/index.m3u8")) > 0; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return view.state->playing(); }, 15000));
    EXPECT_TRUE(view.state->isHls());
    EXPECT_EQ(openOrder(server).mid(0, 2), (QStringList{"/stall.ts", "/hls/index.m3u8"}));
    // Ends the stalled connection, which would otherwise stay open with no data.
    server.closeAllConnections();
}
