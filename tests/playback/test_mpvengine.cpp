// test-labels: video net
// The libmpv engine: its fixed options and option tables, what it refuses to open, and real
// streams from the loopback server.
#include "engineoptions.h"
#include "fakeengine.h"
#include "futurewait.h"
#include "mpvengine.h"
#include "redaction.h"
#include "streamfixtures.h"
#include "testhttpserver.h"

#include <QFile>

#include <atomic>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

using Options = QList<std::pair<QString, QString>>;

// No window here: pictures are not needed. Sound goes nowhere unless `audio` names a device.
std::unique_ptr<MpvEngine> startedPlayerEngine(const Options &audio = {{QStringLiteral("ao"), QStringLiteral("null")}})
{
    QString error;
    // The engine library is set up before any MpvEngine is made.
    EXPECT_TRUE(initialiseMediaEngine(&error)) << error.toStdString();
    auto engine = std::make_unique<MpvEngine>();
    // The player table is applied first; the video and audio outputs set after it override any
    // value it gives them.
    applyPlayerEngineOptions(*engine);
    engine->setOption(QStringLiteral("vo"), QStringLiteral("null"));
    for (const auto &[name, value] : audio)
        engine->setOption(name, value);
    // Start comes after every option, so all of them apply to the started instance.
    EXPECT_TRUE(engine->start(&error)) << error.toStdString();
    return engine;
}


// Every request the tests' server receives is expected to carry this header.
const StreamHeaders userAgent{{QStringLiteral("User-Agent"), QStringLiteral("ZelvaniPlayer/1.2")}};

} // namespace

TEST(EngineOptions, KeyValueTextsKeepCommasInsideValues)
{
    struct Case {
        const char *name;
        QString text;
        QStringList pairs;
    };
    // A piece with no "=" is joined to the value before it, so "5xx" stays inside
    // "reconnect_on_http_error=4xx,5xx"; a piece with no "=" before any key, such as "junk", is
    // dropped.
    const Case cases[] = {
        {"plain", "a=1,b=2", {"a=1", "b=2"}},
        {"comma in value", "reconnect=1,reconnect_on_http_error=4xx,5xx,rw_timeout=15000000",
         {"reconnect=1", "reconnect_on_http_error=4xx,5xx", "rw_timeout=15000000"}},
        {"empty", "", {}},
        {"leading junk", "junk,a=1", {"a=1"}},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const auto &[k, v] : splitKeyValueOptions(c.text))
            got << k + "=" + v;
        EXPECT_EQ(got, c.pairs) << c.name;
    }
}

TEST(EngineOptions, NativeEngineHoldsEveryOptionOfTheTable)
{
    auto engine = startedPlayerEngine();
    // Floating-point properties read back with six decimals (12 gives "12.000000"); 67108864 is 64
    // MiB and 16777216 is 16 MiB.
    EXPECT_EQ(engine->propertyText("hwdec"), "auto-safe");
    EXPECT_EQ(engine->propertyText("cache-secs"), "12.000000");
    EXPECT_EQ(engine->propertyText("demuxer-max-bytes"), "67108864");
    EXPECT_EQ(engine->propertyText("demuxer-max-back-bytes"), "16777216");
    EXPECT_EQ(engine->propertyText("network-timeout"), "15.000000");
    EXPECT_EQ(engine->propertyText("hls-bitrate"), "max");
    EXPECT_EQ(engine->propertyText("vd-lavc-skiploopfilter"), "nonref");
    // Passed as a map: the comma of "4xx,5xx" and the time-out after it survive.
    const QStringList lavf = engine->propertyPairs("stream-lavf-o");
    EXPECT_TRUE(lavf.contains("reconnect_on_http_error=4xx,5xx")) << lavf.join(' ').toStdString();
    EXPECT_TRUE(lavf.contains("rw_timeout=15000000")) << lavf.join(' ').toStdString();
    EXPECT_TRUE(lavf.contains("reconnect_delay_max=3"));
    // Fixed for every instance.
    EXPECT_EQ(engine->propertyText("ytdl"), "no");
    EXPECT_EQ(engine->propertyText("load-scripts"), "no");
    EXPECT_EQ(engine->propertyText("load-unsafe-playlists"), "no");
    // The protocol list stays one value of one pair: its commas do not split it.
    EXPECT_EQ(engine->propertyPairs("demuxer-lavf-o"),
              QStringList{"protocol_whitelist=udp,rtp,tcp,tls,data,file,http,https,crypto"});
}

TEST(EngineOptions, TrailerTableDiffersWhereItShould)
{
    QString error;
    ASSERT_TRUE(initialiseMediaEngine(&error));
    MediaEngineConfig config;
    // 32 * 1024 * 1024 = 33554432, the demuxer size read back below, so the config overrides the
    // table's own size.
    config.demuxerBufferBytes = 32 * 1024 * 1024;
    MpvEngine engine(config);
    applyTrailerEngineOptions(engine);
    ASSERT_TRUE(engine.start(&error));
    EXPECT_EQ(engine.propertyText("demuxer-max-bytes"), "33554432");
    EXPECT_EQ(engine.propertyText("cache-pause-wait"), "0.500000");
    EXPECT_EQ(engine.propertyText("hls-bitrate"), "max"); // mpv's own default, not set by the table
    const QStringList lavf = engine.propertyPairs("stream-lavf-o");
    // The trailer table uses a 10000000 rw_timeout instead of the player's 15000000 and drops the
    // HTTP-error reconnect.
    EXPECT_TRUE(lavf.contains("rw_timeout=10000000"));
    EXPECT_FALSE(lavf.join(',').contains("reconnect_on_http_error"));
}

TEST(EngineOptions, RejectedOptionDoesNotStopTheRestAndOtherBackEndsGetNone)
{
    FakeEngine engine;
    engine.rejectedOptions = {QStringLiteral("hls-bitrate")};
    applyPlayerEngineOptions(engine);
    // One recorded pair per table entry shows a rejected option (setOption returning false) does
    // not stop the later ones, down to the last, "stream-lavf-o".
    ASSERT_EQ(engine.options.size(), playerEngineOptions().size());
    EXPECT_EQ(engine.options.last().first, QStringLiteral("stream-lavf-o"));

    FakeEngine other;
    other.native = false;
    // isNative returning false makes applyPlayerEngineOptions set nothing.
    applyPlayerEngineOptions(other);
    EXPECT_TRUE(other.options.isEmpty());
}

TEST(MpvEngine, OpensOnlyNetworkStreamAddresses)
{
    const struct {
        const char *url;
        bool playable;
    } cases[] = {
        {"http://127.0.0.1/a.ts", true}, {"HTTPS://host/a.m3u8", true}, {"udp://@239.0.0.1:1234", true},
        {"rtp://239.0.0.1:5004", true},  {"file:///etc/passwd", false}, {"/etc/passwd", false},
        {"ytdl://abc", false},           {"av://v4l2:/dev/video0", false}, {"http:///nohost", false},
        {"edl://a.ts", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPlayableStreamUrl(QString::fromLatin1(c.url)), c.playable) << c.url;

    auto engine = startedPlayerEngine();
    // open itself refuses a file address: its future fails with a message.
    EXPECT_FALSE(futureErrorMessage(engine->open(QStringLiteral("file:///etc/passwd"), userAgent)).isEmpty());
}

TEST(MpvEngine, GoodStreamPlaysWithTheProductUserAgent)
{
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    TestHttpServer server;
    server.route(QStringLiteral("/live/1.ts"), TestHttpResponse::make(200, fixtureBytes(fx.tsPath), "video/mp2t"));
    server.serveDirectory(QStringLiteral("/hls/"), fx.hlsDir);
    auto engine = startedPlayerEngine();

    for (const QString &path : {QStringLiteral("/live/1.ts"), QStringLiteral("/hls/index.m3u8")}) {
        // The engine keeps pause and speed across files; every open resets both.
        engine->pause();
        engine->setRate(2.0);
        QSignalSpy playing(engine.get(), &MediaEngine::playingChanged);
        const QFuture<void> open = engine->open(server.url(path), userAgent);
        ASSERT_TRUE(waitForFuture(open, 15000));
        EXPECT_TRUE(futureErrorMessage(open).isEmpty()) << path.toStdString();
        // QSignalSpy::wait returns false if the signal came before the wait began, so a spy that
        // already holds it also counts.
        ASSERT_TRUE(playing.wait(10000) || !playing.isEmpty()) << path.toStdString();
        EXPECT_TRUE(playing.last().first().toBool());
        EXPECT_EQ(engine->propertyText("pause"), "no");
        EXPECT_EQ(engine->propertyText("speed"), "1.000000");
        EXPECT_FALSE(engine->audioTracks().isEmpty());
    }
    const auto requests = server.requests();
    // At least the TS file, the playlist and one segment.
    ASSERT_GE(requests.size(), 3); // the TS, the playlist, segments
    for (const TestHttpRequest &r : requests)
        EXPECT_EQ(r.header("User-Agent"), "ZelvaniPlayer/1.2") << r.path.toStdString();
    EXPECT_GE(server.requestCount(QStringLiteral("/hls/seg000.ts")), 1);
}

TEST(MpvEngine, StreamPlaysWhenNoSoundDeviceOpens)
{
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    TestHttpServer server;
    // Audio only: the sound device is all mpv has to open, so its failure would fail the stream.
    server.route(QStringLiteral("/radio.m4a"),
                 TestHttpResponse::make(200, fixtureBytes(fx.audioOnlyPath), "audio/mp4"));
    // ALSA with a device that does not exist, so the sound output cannot open.
    auto engine = startedPlayerEngine({{QStringLiteral("ao"), QStringLiteral("alsa")},
                                       {QStringLiteral("audio-device"), QStringLiteral("alsa/no-such-device")}});

    QSignalSpy playing(engine.get(), &MediaEngine::playingChanged);
    QSignalSpy errors(engine.get(), &MediaEngine::errorOccurred);
    const QFuture<void> open = engine->open(server.url(QStringLiteral("/radio.m4a")), userAgent);
    ASSERT_TRUE(waitForFuture(open, 15000));
    EXPECT_TRUE(futureErrorMessage(open).isEmpty()) << futureErrorMessage(open).toStdString();
    ASSERT_TRUE(playing.wait(10000) || !playing.isEmpty());
    EXPECT_TRUE(playing.last().first().toBool());
    // A failed sound device must not raise errorOccurred while the stream plays.
    EXPECT_TRUE(errors.isEmpty()) << errors.first().first().toString().toStdString();
}

namespace {
// A message handler is a plain function pointer that cannot capture, so the lines go to this
// global.
QStringList capturedLog;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedLog << text;
}
} // namespace

TEST(MpvEngine, MissingStreamFailsItsOpenReportsOneErrorAndLogsNoPassword)
{
    TestHttpServer server;
    auto engine = startedPlayerEngine();
    struct Case {
        QString path;
        QString redacted;
        QString source; // the configured playlist URL, when the account comes from there
    };
    const Case cases[] = {
        // An Xtream stream address: the password is the path's second segment.
        {"/live/viewer/s3cretpw/77.ts", "/live/***/***/77.ts", {}},
        // A bare stream address of a playlist whose URL carries the account in its path.
        {"/viewer/s3cretpw/78.ts", "/***/***/78.ts", "http://panel.example/playlist/viewer/s3cretpw/m3u_plus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Credentials remembered by an earlier case would affect this one's redaction, so each
        // case starts with none.
        forgetRememberedCredentials();
        // Only the second case remembers a playlist URL; its account path is what lets the bare
        // stream address be redacted.
        if (!c.source.isEmpty())
            rememberCredentialsOfUrl(c.source);
        QSignalSpy errors(engine.get(), &MediaEngine::errorOccurred);
        capturedLog.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        const QFuture<void> open = engine->open(server.url(c.path), userAgent);
        const bool finished = waitForFuture(open, 20000);
        // The extra 200 ms lets log lines that arrive after the future finished still reach the
        // capture before the old handler returns.
        QTest::qWait(200);
        qInstallMessageHandler(previous);
        ASSERT_TRUE(finished);
        EXPECT_FALSE(futureErrorMessage(open).isEmpty());
        // One failed open gives exactly one error signal.
        EXPECT_EQ(errors.count(), 1);
        EXPECT_GE(server.requestCount(c.path), 1);
        ASSERT_FALSE(capturedLog.isEmpty());
        bool redactedAddress = false;
        for (const QString &line : std::as_const(capturedLog)) {
            EXPECT_FALSE(line.contains(QLatin1String("s3cretpw"))) << line.toStdString();
            // At least one line must show the address in its redacted form, so the check cannot
            // pass on an empty log.
            redactedAddress |= line.contains(c.redacted);
        }
        EXPECT_TRUE(redactedAddress) << capturedLog.join('\n').toStdString();
    }
    // Cleared again so the remembered account does not reach later tests.
    forgetRememberedCredentials();
}

TEST(MpvEngine, StaleEventsOfAReplacedStreamAreDropped)
{
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    TestHttpServer server;
    // The first stream answers late with a 404; by then the second one has replaced it.
    TestHttpResponse late = TestHttpResponse::make(404, "gone");
    // 1500 ms delay: the 404 arrives only after the second stream has opened.
    late.delayMs = 1500;
    server.route(QStringLiteral("/late.ts"), late);
    server.route(QStringLiteral("/good.ts"), TestHttpResponse::make(200, fixtureBytes(fx.tsPath), "video/mp2t"));
    auto engine = startedPlayerEngine();
    QSignalSpy errors(engine.get(), &MediaEngine::errorOccurred);
    QSignalSpy ends(engine.get(), &MediaEngine::endOfFile);
    const QFuture<void> first = engine->open(server.url(QStringLiteral("/late.ts")), userAgent);
    // The second open is made once the first request has reached the server, so it replaces an
    // open still in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    const QFuture<void> second = engine->open(server.url(QStringLiteral("/good.ts")), userAgent);
    ASSERT_TRUE(waitForFuture(second, 15000));
    EXPECT_TRUE(futureErrorMessage(second).isEmpty());
    // The replaced open's future also finishes.
    ASSERT_TRUE(waitForFuture(first, 15000));
    // 1800 ms outlasts the 1500 ms delay, so the stale 404 has had time to come back; neither an
    // error nor an end of file may follow it.
    QTest::qWait(1800);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(ends.count(), 0);
}

TEST(MpvEngine, StreamThatDropsMidwayEnds)
{
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    TestHttpServer server;
    // The connection drops a third of the way in and the stream is gone afterwards.
    const QByteArray bytes = fixtureBytes(fx.tsPath);
    // The counter is shared and atomic because the handler is copied into the server and may run
    // off the test's thread. The first request gets a third of the bytes, every later one a 404.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route(QStringLiteral("/drop.ts"), [bytes, served](const TestHttpRequest &) {
        if ((*served)++ > 0)
            return TestHttpResponse::make(404, "gone");
        TestHttpResponse drop = TestHttpResponse::make(200, bytes, "video/mp2t");
        drop.dropAfterBytes = bytes.size() / 3;
        return drop;
    });
    auto engine = startedPlayerEngine();
    QSignalSpy ends(engine.get(), &MediaEngine::endOfFile);
    QSignalSpy errors(engine.get(), &MediaEngine::errorOccurred);
    const QFuture<void> open = engine->open(server.url(QStringLiteral("/drop.ts")), userAgent);
    ASSERT_TRUE(waitForFuture(open, 15000));
    EXPECT_TRUE(futureErrorMessage(open).isEmpty());
    // The engine retries the connection itself, then gives up: the stream ends early.
    ASSERT_TRUE(ends.wait(30000) || !ends.isEmpty() || !errors.isEmpty());
    // Two or more requests show the engine reconnected on its own.
    EXPECT_GE(server.requestCount(QStringLiteral("/drop.ts")), 2); // the engine's own retry
}

TEST(MpvEngine, OpenWaitsForTheRenderContextFromWhenItIsQueued)
{
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    TestHttpServer server;
    server.route(QStringLiteral("/live/1.ts"), TestHttpResponse::make(200, fixtureBytes(fx.tsPath), "video/mp2t"));
    const QString path = QStringLiteral("/live/1.ts");

    // A surface made long before the first open (a preview with nothing to play yet): the first
    // open still waits for its render context, not only until the surface is 1.5 s old.
    auto engine = startedPlayerEngine();
    // The engine is told a render context is coming, 1.7 s before the first open.
    engine->expectRenderContext();
    QTest::qWait(1700);
    const QFuture<void> open = engine->open(server.url(path), userAgent);
    QTest::qWait(300);
    // No request yet after 300 ms: the open is still held back even though the surface is older
    // than 1.5 s.
    EXPECT_EQ(server.requestCount(path), 0);
    // Once the context is ready, the held open goes ahead and finishes.
    engine->renderContextReady();
    ASSERT_TRUE(waitForFuture(open, 15000));
    EXPECT_TRUE(futureErrorMessage(open).isEmpty());
    EXPECT_GE(server.requestCount(path), 1);

    // A surface that is never drawn holds the open back for a short while only.
    auto undrawn = startedPlayerEngine();
    // renderContextReady is never called here, yet the open still finishes without an error.
    undrawn->expectRenderContext();
    const QFuture<void> late = undrawn->open(server.url(path), userAgent);
    ASSERT_TRUE(waitForFuture(late, 15000));
    EXPECT_TRUE(futureErrorMessage(late).isEmpty());
}
