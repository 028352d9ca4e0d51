// test-labels: net
// The trailer page's loading and candidate logic on a scripted engine: the cached start, grace
// and watchdog, the error card, Retry, leaving during a resolve, and the separate audio. The
// resolves go through a fake yt-dlp and probes against a loopback server.
#include "fakeytdlp.h"
#include "futurewait.h"
#include "testhttpserver.h"
#include "trailerpagetest.h"
#include "waituntil.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

const QString key = QStringLiteral("dQw4w9WgXcQ");
const QString allFailed = QStringLiteral("Could not play trailer in-app. You can retry or open it on YouTube.");

class TrailerPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TrailerResolver::reset();
        server.route("/a", TestHttpResponse::make(200, "a"));
        server.route("/b", TestHttpResponse::make(200, "b"));
        ytdlp.answer("android", ytDlpJson({FakeFormat::hls(server.url("/a")), FakeFormat::muxed(server.url("/b"))}));
    }
    void TearDown() override { TrailerResolver::reset(); }

    void resolveOnce()
    {
        QFuture<TrailerCandidates> f = TrailerResolver::resolveTrailerStreams(key);
        ASSERT_TRUE(waitForFuture(f));
        ASSERT_TRUE(futureErrorMessage(f).isEmpty()) << futureErrorMessage(f).toStdString();
    }

    TestHttpServer server;
    FakeYtDlp ytdlp;
};

} // namespace

TEST_F(TrailerPageTest, CachedResultStartsAtOnceAndRetryResolvesAgain)
{
    resolveOnce();
    TrailerPage page(key);
    EXPECT_FALSE(page.state->loading());
    EXPECT_EQ(page.engine->openedUrls(), QStringList{server.url("/a")});
    EXPECT_TRUE(page.engine->opens[0].headers.isEmpty());
    EXPECT_TRUE(page.state->buffering());
    EXPECT_EQ(page.state->candidateLabel(), "720p");
    EXPECT_EQ(ytdlp.calls().size(), 1);

    page.state->loadTrailer(true);
    EXPECT_TRUE(page.state->loading());
    ASSERT_TRUE(waitUntil([&] { return page.engine->opens.size() == 2; }));
    EXPECT_FALSE(page.state->loading());
    EXPECT_EQ(ytdlp.calls().size(), 2);
}

TEST_F(TrailerPageTest, WithoutACachedResultItLoadsFirst)
{
    TrailerPage page(key);
    EXPECT_TRUE(page.state->loading());
    EXPECT_TRUE(page.engine->opens.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !page.engine->opens.isEmpty(); }));
    EXPECT_FALSE(page.state->loading());
    EXPECT_EQ(page.state->candidates().size(), 2);
}

TEST_F(TrailerPageTest, ResolveFailuresBecomeTheCardsText)
{
    const struct {
        QString key;
        const char *message;
    } cases[] = {
        {"  ", "Missing trailer key."},
        {"bad key", "Could not load trailer stream: Invalid trailer key."},
    };
    for (const auto &c : cases) {
        TrailerPage page(c.key);
        ASSERT_TRUE(waitUntil([&] { return !page.state->loading(); }));
        EXPECT_EQ(page.state->errorText(), c.message);
        EXPECT_TRUE(page.engine->opens.isEmpty());
    }
}

TEST_F(TrailerPageTest, GraceAfterAnErrorAndTheWatchdog)
{
    TrailerResolver::store(key, {trailerCandidate("https://cdn/a"), trailerCandidate("https://cdn/b"), trailerCandidate("https://cdn/c"),
                                 trailerCandidate("https://cdn/d")});
    TrailerPage page(key);
    ASSERT_EQ(page.engine->opens.size(), 1);

    // An error: the candidate gets its grace, a second error changes nothing.
    page.engine->reportError("loading failed");
    QTest::qWait(60);
    page.engine->reportError("again");
    EXPECT_EQ(page.engine->opens.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return page.engine->opens.size() == 2; }, 2000));

    // Silence: left when the watchdog fires, counted from the open request.
    QTest::qWait(250);
    EXPECT_EQ(page.engine->opens.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return page.engine->opens.size() == 3; }, 2000));

    // A failed open counts as an error; a position within the grace keeps it.
    page.engine->failOpen(2);
    QTest::qWait(50);
    page.engine->reportPosition(0.4);
    QTest::qWait(500);
    EXPECT_EQ(page.engine->opens.size(), 3);
    EXPECT_TRUE(page.state->started());
    EXPECT_TRUE(page.state->errorText().isEmpty());
    EXPECT_EQ(page.engine->openedUrls(), (QStringList{"https://cdn/a", "https://cdn/b", "https://cdn/c"}));
}

TEST_F(TrailerPageTest, EveryCandidateFailingShowsTheCard)
{
    TrailerResolver::store(key, {trailerCandidate("https://cdn/a"), trailerCandidate("https://cdn/b"), trailerCandidate("https://cdn/c")});
    TrailerPage page(key);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] { return page.engine->opens.size() == i + 1; }, 2000));
        page.engine->reportError("loading failed");
    }
    ASSERT_TRUE(waitUntil([&] { return !page.state->errorText().isEmpty(); }, 2000));
    EXPECT_EQ(page.state->errorText(), allFailed);
    EXPECT_FALSE(page.state->buffering());
    EXPECT_TRUE(page.state->overlay()->controlsShown());
    EXPECT_EQ(page.engine->openedUrls(), (QStringList{"https://cdn/a", "https://cdn/b", "https://cdn/c"}));
}

TEST_F(TrailerPageTest, RetryWhileACandidateIsTriedSilencesItsTimers)
{
    resolveOnce();
    TrailerPage page(key);
    ASSERT_EQ(page.engine->opens.size(), 1);
    page.engine->reportError("loading failed"); // grace running
    ytdlp.sleep("android", 1);
    page.state->loadTrailer(true);
    // Past the old grace and the old watchdog: neither moves on to the next candidate.
    QTest::qWait(600);
    EXPECT_EQ(page.engine->opens.size(), 1);
    EXPECT_TRUE(page.state->loading());
    EXPECT_TRUE(page.state->errorText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return page.engine->opens.size() == 2; }, 5000));
    EXPECT_EQ(page.engine->openedUrls(), (QStringList{server.url("/a"), server.url("/a")}));
    EXPECT_EQ(ytdlp.calls().size(), 2);
}

TEST_F(TrailerPageTest, LeavingDuringAResolveDropsTheAnswerButTheResolverKeepsIt)
{
    ytdlp.sleep("android", 1);
    auto page = std::make_unique<TrailerPage>(key);
    std::shared_ptr<FakeEngine> engine = page->engine;
    ASSERT_TRUE(page->state->loading());
    page->state.reset(); // the page goes: its state is disposed
    EXPECT_EQ(engine->calls.mid(engine->calls.size() - 2), (QStringList{"volume 0", "pause"}));
    ASSERT_TRUE(waitUntil([&] { return TrailerResolver::cachedTrailerStreams(key).has_value(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(engine->opens.isEmpty());
    EXPECT_EQ(engine->calls.mid(engine->calls.size() - 2), (QStringList{"stop", "dispose"}));
    // Reports of the released engine reach nobody.
    engine->reportPlaying(true);
}

TEST_F(TrailerPageTest, SeparateAudioGoesIntoTheAudioFilesListThenAsATrackOnce)
{
    TrailerResolver::store(key, {trailerCandidate("https://cdn/v", "https://cdn/a.m4a"), trailerCandidate("https://cdn/m")});
    TrailerPage page(key);
    const QStringList first = page.engine->calls;
    const qsizetype cleared = first.indexOf("audio-files ");
    ASSERT_GE(cleared, 0) << first.join(", ").toStdString();
    EXPECT_EQ(first.indexOf("change-list audio-files append https://cdn/a.m4a"), cleared + 1);

    // No real audio track once the duration is known: the audio is added as a track, once.
    page.engine->audio = {{"auto", {}, {}}, {"no", {}, {}}};
    page.engine->reportDuration(12);
    QTest::qWait(20);
    page.engine->reportDuration(12);
    QTest::qWait(20);
    EXPECT_EQ(page.engine->calls.count("audio-add https://cdn/a.m4a"), 1);
    EXPECT_TRUE(page.state->audioAttached());

    // The next candidate carries its sound: the list is cleared, nothing appended or added.
    page.engine->calls.clear();
    page.state->playTrailerCandidate(1, page.state->loadGeneration());
    EXPECT_EQ(page.engine->calls, QStringList{"audio-files "});
    EXPECT_FALSE(page.state->audioAttached());
    page.engine->reportDuration(30);
    QTest::qWait(20);
    EXPECT_FALSE(page.engine->calls.join(',').contains("audio-add"));
}

// The track list of a stream can come well after its duration: the audio is added as a track of
// its own only once the grace has passed without one, never at the duration itself.
TEST_F(TrailerPageTest, SeparateAudioWaitsOutTheGraceForALateTrackList)
{
    TrailerResolver::store(key, {trailerCandidate("https://cdn/v", "https://cdn/a.m4a")});
    TrailerPlayerPageState::Timings timings = shortTrailerTimings();
    timings.audioGraceMs = 400;
    TrailerPage late(key, timings);   // its track list arrives during the grace
    TrailerPage silent(key, timings); // its never does
    late.engine->audio = {{"auto", {}, {}}, {"no", {}, {}}};
    silent.engine->audio = late.engine->audio;
    late.engine->reportDuration(12);
    silent.engine->reportDuration(12);
    QTimer::singleShot(timings.audioGraceMs / 4, late.state.get(), [&late] { late.engine->audio.append({"1", {}, "en"}); });
    EXPECT_FALSE(late.engine->calls.join(',').contains("audio-add"));
    EXPECT_FALSE(silent.engine->calls.join(',').contains("audio-add"));

    // The late page's grace began first, so it is over once the silent page's is.
    ASSERT_TRUE(waitUntil([&] { return silent.engine->calls.contains("audio-add https://cdn/a.m4a"); }, 5000));
    EXPECT_FALSE(late.engine->calls.join(',').contains("audio-add"));
    EXPECT_FALSE(late.state->audioAttached());
}

TEST_F(TrailerPageTest, AudioAlreadyThereIsNotAddedAgainAndOtherBackEndsGetNoAudioFiles)
{
    TrailerResolver::store(key, {trailerCandidate("https://cdn/v", "https://cdn/a.m4a")});
    {
        TrailerPage page(key);
        page.engine->audio = {{"1", {}, "en"}};
        page.engine->reportDuration(12);
        QTest::qWait(20);
        EXPECT_FALSE(page.engine->calls.join(',').contains("audio-add"));
        EXPECT_FALSE(page.state->audioAttached());
    }
    TrailerPage other(key, shortTrailerTimings(), false);
    EXPECT_FALSE(other.engine->calls.join(',').contains("audio-files"));
    EXPECT_EQ(other.engine->opens.size(), 1);
}

TEST_F(TrailerPageTest, CompletedShowsReplayWhichSeeksAndPlays)
{
    TrailerResolver::store(key, {trailerCandidate("https://cdn/a")});
    TrailerPage page(key);
    page.play(4, 5);
    page.engine->reportPlaying(false);
    page.engine->reportCompleted(true);
    EXPECT_TRUE(page.state->completed());
    EXPECT_TRUE(page.state->overlay()->controlsShown());
    page.engine->calls.clear();
    page.state->toggleTrailerPlayback();
    EXPECT_EQ(page.engine->calls, (QStringList{"seek 0", "play"}));
    EXPECT_EQ(page.state->overlay()->osdText(), "Replaying");
    page.engine->reportCompleted(false);
    page.engine->reportPlaying(true);
    EXPECT_FALSE(page.state->completed());
}
