// test-labels: net
// The trailer resolver over a fake yt-dlp (the whole PATH) and a loopback server that holds the
// streams and the probe answers: arguments, failures of each kind, sharing and caching counted in
// the fake's log, profile order, time-outs that leave no process behind.
#include "fakeytdlp.h"
#include "futurewait.h"
#include "streamfixtures.h"
#include "testhttpserver.h"
#include "trailerextractor.h"
#include "trailerresolver.h"
#include "waituntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Eleven characters of the key alphabet, so isValidTrailerKey accepts it and a real yt-dlp run is
// started for it.
const QString key = QStringLiteral("dQw4w9WgXcQ");

// Flattens each candidate to its video URL, with " + audio URL" when it has separate audio, so
// both the order and the pairing can be compared as plain text.
QStringList videoUrls(const TrailerCandidates &candidates)
{
    QStringList out;
    for (const TrailerStreamCandidate &c : candidates)
        out << c.videoUrl + (c.hasSeparateAudio() ? QStringLiteral(" + ") + c.audioUrl : QString());
    return out;
}

// Joins with " | " into one std::string so a failed EXPECT_EQ prints the whole list side by side.
std::string text(const QStringList &list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

class TrailerResolverTest : public testing::Test
{
protected:
    // The stream routes in SetUp serve the fixture files, so without them every test would fail
    // for an unrelated reason; the suite stops once with the fixture's own error.
    static void SetUpTestSuite() { ASSERT_TRUE(StreamFixtures::get().ok) << StreamFixtures::get().error.toStdString(); }

    void SetUp() override
    {
        const StreamFixtures &fx = StreamFixtures::get();
        server.route("/muxed.mp4", TestHttpResponse::make(200, fixtureBytes(fx.mp4Path), "video/mp4"));
        server.route("/video.mp4", TestHttpResponse::make(200, fixtureBytes(fx.videoOnlyPath), "video/mp4"));
        server.route("/audio.m4a", TestHttpResponse::make(200, fixtureBytes(fx.audioOnlyPath), "audio/mp4"));
        server.serveDirectory("/hls/", fx.hlsDir);
        // Every status gets a "/s<status>" route; 204 gets an empty body because that status
        // carries no content.
        for (int status : {200, 204, 206, 403, 404})
            server.route(QStringLiteral("/s%1").arg(status), TestHttpResponse::make(status, status == 204 ? "" : "x"));
        // The resolver's state is static and shared by all tests, so a cached result from an
        // earlier test would hide the fake's call count here.
        TrailerResolver::reset();
        TrailerResolver::Timings timings;
        timings.manifestTimeoutMs = 8000;
        // Kept well under the 3000 ms delay of the "/slow" route, so that probe counts as
        // unreachable.
        timings.probeTimeoutMs = 1000;
        // Cache age is read from nowMs, so a test moves time by adding to it instead of sleeping.
        timings.clock = [this] { return nowMs; };
        TrailerResolver::setTimings(timings);
    }
    void TearDown() override
    {
        // Reset first, then default timings, so the clock lambda that captures this fixture is
        // dropped before the fixture is destroyed.
        TrailerResolver::reset();
        TrailerResolver::setTimings({});
    }

    // Returns an empty list on error instead of reading the result of a failed future; the EXPECTs
    // above already record the failure.
    TrailerCandidates resolve(bool force = false)
    {
        QFuture<TrailerCandidates> f = TrailerResolver::resolveTrailerStreams(key, force);
        EXPECT_TRUE(waitForFuture(f));
        const QString error = futureErrorMessage(f);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return error.isEmpty() ? f.result() : TrailerCandidates{};
    }
    // Returns the future's error text, which is empty when the resolve succeeded.
    QString failure(const QString &k = key)
    {
        QFuture<TrailerCandidates> f = TrailerResolver::resolveTrailerStreams(k);
        EXPECT_TRUE(waitForFuture(f));
        return futureErrorMessage(f);
    }

    TestHttpServer server;
    FakeYtDlp ytdlp;
    // Starts above zero; the entry cached at this time is aged against later values of this field.
    qint64 nowMs = 1000;
};

} // namespace

TEST_F(TrailerResolverTest, OneRequestsArgumentsAndItsResult)
{
    // The manifest lists its formats in the order hls, video, audio, muxed; the expected
    // candidates below keep the hls, video-with-audio, muxed order.
    ytdlp.answer("android", ytDlpJson({FakeFormat::hls(server.url("/hls/index.m3u8")), FakeFormat::video(server.url("/video.mp4")),
                                       FakeFormat::audio(server.url("/audio.m4a")), FakeFormat::muxed(server.url("/muxed.mp4"))}));
    // Surrounding spaces and the tab are trimmed; the recorded call carries the bare key.
    QFuture<TrailerCandidates> f = TrailerResolver::resolveTrailerStreams("  " + key + "\t");
    ASSERT_TRUE(waitForFuture(f));
    ASSERT_TRUE(futureErrorMessage(f).isEmpty()) << futureErrorMessage(f).toStdString();
    EXPECT_EQ(text(videoUrls(f.result())), text({server.url("/hls/index.m3u8"), server.url("/video.mp4") + " + " + server.url("/audio.m4a"),
                                                 server.url("/muxed.mp4")}));
    EXPECT_EQ(f.result().at(1).label, "1080p");

    const QList<QStringList> calls = ytdlp.calls();
    ASSERT_EQ(calls.size(), 1);
    // The "--" ends yt-dlp's options, so the watch URL that follows can never be read as an
    // option.
    EXPECT_EQ(calls[0], (QStringList{"--ignore-config", "--no-playlist", "-J", "--extractor-args",
                                     "youtube:player_client=android;player_skip=webpage", "--",
                                     "https://www.youtube.com/watch?v=" + key}));
    EXPECT_FALSE(calls[0].contains("-U") || calls[0].contains("--update"));
    // Each probe asked once: the streams were reachable.
    EXPECT_EQ(server.requestCount("/video.mp4"), 1);
    EXPECT_EQ(server.requestCount("/audio.m4a"), 1);
}

TEST_F(TrailerResolverTest, KeysThatStartNoProcess)
{
    // Blank keys fail with the bare "Missing trailer key." message, while a key of the wrong shape
    // fails with the "Could not load trailer stream:" prefix; neither kind starts yt-dlp.
    const struct {
        QString key;
        const char *message;
    } cases[] = {
        {" \t ", "Missing trailer key."},
        {"", "Missing trailer key."},
        {"abc", "Could not load trailer stream: Invalid trailer key."},
        {"dQw4w9WgXcQ; rm -rf ~", "Could not load trailer stream: Invalid trailer key."},
        {"--exec=rm -", "Could not load trailer stream: Invalid trailer key."},
        {"dQw4w9WgXc?", "Could not load trailer stream: Invalid trailer key."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(failure(c.key), c.message) << c.key.toStdString();
        // A rejected key leaves no cache entry behind.
        EXPECT_FALSE(TrailerResolver::cachedTrailerStreams(c.key));
    }
    // Prefetch applies the same key check, so the fake's log stays empty.
    TrailerResolver::prefetchTrailer("   ");
    TrailerResolver::prefetchTrailer("not a key");
    EXPECT_TRUE(ytdlp.calls().isEmpty());
}

TEST_F(TrailerResolverTest, MissingYtDlp)
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    // An empty directory as the whole PATH makes the fake yt-dlp impossible to find.
    qputenv("PATH", empty.path().toLocal8Bit());
    EXPECT_EQ(failure(), "Could not load trailer stream: yt-dlp is not installed.");
    // EXPECT_EQ does not return on failure, so PATH is always restored for the later tests.
    qputenv("PATH", path);
}

TEST_F(TrailerResolverTest, SharedFetchCacheExpiryAndForcedRefresh)
{
    ytdlp.answer("android", ytDlpJson({FakeFormat::muxed(server.url("/s200"))}));
    // The prefetch and both resolves, one of them with a leading space, share one run: the fake
    // logs a single call.
    TrailerResolver::prefetchTrailer(key);
    QFuture<TrailerCandidates> second = TrailerResolver::resolveTrailerStreams(key);
    QFuture<TrailerCandidates> third = TrailerResolver::resolveTrailerStreams(" " + key);
    ASSERT_TRUE(waitForFuture(second) && waitForFuture(third));
    EXPECT_EQ(second.result(), third.result());
    EXPECT_EQ(ytdlp.calls().size(), 1);

    // The entry was stored at nowMs 1000; an age of 899999 ms is still inside the 15-minute life,
    // so neither resolve nor prefetch runs yt-dlp again.
    nowMs += 15 * 60 * 1000 - 1;
    EXPECT_TRUE(TrailerResolver::cachedTrailerStreams(key));
    EXPECT_EQ(resolve().size(), 1);
    TrailerResolver::prefetchTrailer(key);
    EXPECT_EQ(ytdlp.calls().size(), 1);

    // At an age of exactly 900000 ms the entry is expired, so the next resolve runs yt-dlp again.
    nowMs += 1;
    EXPECT_FALSE(TrailerResolver::cachedTrailerStreams(key));
    resolve();
    EXPECT_EQ(ytdlp.calls().size(), 2);
    // force skips the fresh entry that was cached a moment ago.
    resolve(true);
    EXPECT_EQ(ytdlp.calls().size(), 3);
}

TEST_F(TrailerResolverTest, UnreachableFirstProfileGivesWayToTheSecondsReachableCandidates)
{
    // Both android streams answer 403 or 404, so android gives nothing reachable and the next
    // profile is asked.
    ytdlp.answer("android", ytDlpJson({FakeFormat::hls(server.url("/s403")), FakeFormat::muxed(server.url("/s404"))}));
    // The muxed stream again (already seen), and new streams that answer.
    ytdlp.answer("ios", ytDlpJson({FakeFormat::muxed(server.url("/s404")), FakeFormat::video(server.url("/video.mp4")),
                                   FakeFormat::audio(server.url("/audio.m4a")), FakeFormat::hls(server.url("/s206"))}));
    ytdlp.answer("android_vr", ytDlpJson({FakeFormat::muxed(server.url("/s200"))}));
    // The ios muxed URL was already seen and is dropped, and the "/s206" hls stream counts as
    // reachable; android_vr is never asked.
    EXPECT_EQ(text(videoUrls(resolve())), text({server.url("/s206"), server.url("/video.mp4") + " + " + server.url("/audio.m4a")}));
    EXPECT_EQ(ytdlp.clients(), (QStringList{"android", "ios"}));
}

TEST_F(TrailerResolverTest, WhenNothingAnswersEveryDistinctCandidateIsLeftToTry)
{
    // Nothing answers with 2xx, so every profile is asked and all the distinct candidates are
    // returned in the order they were first seen, with "/s404" listed only once.
    const QByteArray dead = ytDlpJson({FakeFormat::hls(server.url("/s403")), FakeFormat::muxed(server.url("/s404"))});
    ytdlp.answer("android", dead);
    ytdlp.answer("ios", "{\"formats\":[]}");
    ytdlp.answer("android_vr", dead);
    ytdlp.answer("web", ytDlpJson({FakeFormat::muxed(server.url("/s404")), FakeFormat::video(server.url("/s200")),
                                   FakeFormat::audio(server.url("/s403"))}));
    EXPECT_EQ(text(videoUrls(resolve())),
              text({server.url("/s403"), server.url("/s404"), server.url("/s200") + " + " + server.url("/s403")}));
    EXPECT_EQ(ytdlp.clients(), (QStringList{"android", "ios", "android_vr", "web"}));
}

TEST_F(TrailerResolverTest, FailedProfilesAndTheMessageOfTheLast)
{
    for (const char *client : {"android", "ios", "android_vr", "web"})
        ytdlp.answer(client, "{\"formats\":[]}");
    EXPECT_EQ(failure(), "No playable trailer stream was found for this title.");

    ytdlp.fail("android", "ERROR: [youtube] " + key.toUtf8() + ": Video unavailable\n");
    // Only the last ERROR line of web's stderr is kept, without "ERROR: "; it wins over android's
    // earlier message.
    ytdlp.fail("web", "WARNING: slow\nERROR: first\nERROR: [youtube] " + key.toUtf8() + ": Sign in to confirm your age\n", 1);
    EXPECT_EQ(failure(), "Could not load trailer stream: [youtube] " + key + ": Sign in to confirm your age");
    EXPECT_FALSE(TrailerResolver::cachedTrailerStreams(key));
    // Four calls in each of the two runs: a failure is not cached.
    EXPECT_EQ(ytdlp.calls().size(), 8);
}

// Each way a single request fails, as the resolver's last error would show it.
TEST_F(TrailerResolverTest, ExtractorFailures)
{
    const QByteArray good = ytDlpJson({FakeFormat::muxed(server.url("/s200"))});
    ytdlp.fail("android", "WARNING: x\nERROR: [youtube] k: Private video\n", 1);
    // A warning that the client is unsupported counts as a failure even though the JSON would
    // parse.
    ytdlp.warnUnsupported("android_vr", good);
    // With empty stderr, the message falls back to the exit code.
    ytdlp.fail("ios", "", 3);
    ytdlp.answer("web", "<html>not json</html>");
    const struct {
        TrailerClientProfile profile;
        const char *message;
    } cases[] = {
        {TrailerClientProfile::AndroidApp, "[youtube] k: Private video"},
        {TrailerClientProfile::AndroidVr, "[youtube] Skipping unsupported client android_vr"},
        {TrailerClientProfile::IosApp, "yt-dlp ended with exit code 3."},
        {TrailerClientProfile::Web, "yt-dlp gave an answer that could not be read."},
    };
    TrailerExtractor extractor;
    for (const auto &c : cases) {
        QFuture<TrailerManifest> f = extractor.fetchManifest(key, c.profile, 5000);
        ASSERT_TRUE(waitForFuture(f));
        EXPECT_EQ(futureErrorMessage(f), c.message) << trailerClientName(c.profile).toStdString();
    }
    // After close, a new fetch still returns, but with an error.
    extractor.close();
    EXPECT_FALSE(futureErrorMessage(extractor.fetchManifest(key, TrailerClientProfile::Web, 5000)).isEmpty());
}

TEST_F(TrailerResolverTest, EveryProfileTimesOutAndNoProcessOutlivesItsFetch)
{
    for (const char *client : {"android", "ios", "android_vr", "web"})
        ytdlp.sleep(client, 30);
    TrailerResolver::Timings timings = TrailerResolver::timings();
    timings.manifestTimeoutMs = 300;
    TrailerResolver::setTimings(timings);
    // The 300 ms timeout is shown in seconds, as "0.3".
    EXPECT_EQ(failure(), "Could not load trailer stream: yt-dlp did not answer within 0.3 seconds.");
    EXPECT_EQ(ytdlp.clients(), (QStringList{"android", "ios", "android_vr", "web"}));
    // The fake records the pids of its shell and of the sleeping process that shell started, one
    // of each per profile.
    const QList<qint64> shells = ytdlp.pids("sh");
    const QList<qint64> sleeps = ytdlp.pids("child");
    ASSERT_EQ(shells.size(), 4);
    ASSERT_EQ(sleeps.size(), 4);
    // The shell is the direct child, so it must already be reaped.
    for (qint64 pid : shells)
        EXPECT_FALSE(processExists(pid)) << "yt-dlp left unreaped: " << pid;
    // Killed with the group; a busy machine may take a moment to finish them off.
    for (qint64 pid : sleeps)
        EXPECT_TRUE(waitUntil([pid] { return !processRunning(pid); }, 2000)) << "a process yt-dlp started still runs: " << pid;
}

TEST_F(TrailerResolverTest, ProbesCountOnlyASuccessfulStatus)
{
    // The redirect leads to "/s200", and the probe follows it to a 200.
    server.route("/moved", TestHttpResponse::make(302, "").withHeader("Location", server.url("/s200").toUtf8()));
    server.route("/slow", [](const TestHttpRequest &) {
        TestHttpResponse r = TestHttpResponse::make(200, "late");
        r.delayMs = 3000;
        return r;
    });
    const struct {
        QString url;
        bool reachable;
    } cases[] = {
        {server.url("/s200"), true},   {server.url("/s204"), true},  {server.url("/s206"), true},
        {server.url("/moved"), true},  {server.url("/s403"), false}, {server.url("/s404"), false},
        {server.url("/slow"), false},  {TestHttpServer::refusedUrl("/x"), false},
        {"file:///etc/passwd", false},
    };
    for (const auto &c : cases) {
        QFuture<bool> f = TrailerResolver::probeStreamUrl(c.url);
        ASSERT_TRUE(waitForFuture(f));
        EXPECT_EQ(f.result(), c.reachable) << c.url.toStdString();
    }
    // A probe sends no header of its own: only the transport's Host and Connection (no
    // User-Agent, no Accept-Encoding).
    for (const TestHttpRequest &request : server.requests()) {
        QList<QByteArray> names;
        for (const auto &h : request.headers)
            names.append(h.first);
        EXPECT_EQ(names, (QList<QByteArray>{"Host", "Connection"})) << request.target.toStdString();
    }

    const auto probe = [](const TrailerStreamCandidate &c) {
        QFuture<bool> f = TrailerResolver::probeTrailerCandidate(c);
        EXPECT_TRUE(waitForFuture(f));
        return f.result();
    };
    // A candidate with separate audio is reachable only when both of its URLs are.
    EXPECT_TRUE(probe({server.url("/video.mp4"), server.url("/audio.m4a"), "1080p", {}}));
    EXPECT_FALSE(probe({server.url("/video.mp4"), server.url("/s404"), "1080p", {}}));
    server.clearRequests();
    // The video is probed first, and its 403 stops the probe before the audio is requested.
    EXPECT_FALSE(probe({server.url("/s403"), server.url("/audio.m4a"), "1080p", {}}));
    EXPECT_EQ(server.requestCount("/audio.m4a"), 0);
}
