// The player view's state against a scripted engine: opens, failover, reconnects, generations,
// inputs, controls, keys and gestures.
#include "epgguide.h"
#include "fakeengine.h"
#include "waituntil.h"
#include "playerviewstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Runs at least one pass of the event loop even when `ms` is 0. With a positive `ms` it keeps
// processing, sleeping 2 ms between passes, until that much time has passed, so timers come due
// without a busy loop.
void settle(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ms > 0)
            QThread::msleep(2);
    } while (t.elapsed() < ms);
}


// By default a live entry with a TS URL and an HLS alternate, the pair the failover tests need.
PlaylistEntry liveEntry(QString url = QStringLiteral("http://p/live/1.ts"),
                        QString alt = QStringLiteral("http://p/live/1.m3u8"))
{
    PlaylistEntry e;
    e.id = QStringLiteral("live-1");
    e.title = QStringLiteral("News One");
    e.url = std::move(url);
    e.alternateUrl = std::move(alt);
    e.kind = MediaKind::Live;
    return e;
}

// Built from `liveEntry` with no alternate, then given its own id and the Movie kind.
PlaylistEntry movieEntry()
{
    PlaylistEntry e = liveEntry(QStringLiteral("http://p/movie/9.mkv"), {});
    e.id = QStringLiteral("movie-9");
    e.kind = MediaKind::Movie;
    return e;
}

// The fake engine is set on the state before `initialise`, so the first open goes to it and can be
// failed or completed by hand.
struct Harness {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::unique_ptr<PlayerViewState> state = std::make_unique<PlayerViewState>();
    QStringList messages;

    explicit Harness(std::optional<PlaylistEntry> entry, bool autoPlay = true, bool preferHls = false)
    {
        state->setEngine(engine);
        // With no entry given, initialise has nothing to open.
        if (entry)
            state->setEntry(QVariant::fromValue(*entry));
        state->setAutoPlay(autoPlay);
        state->setPreferHls(preferHls);
        // Same recorder as in the stream tests: each distinct non-empty OSD text, in order.
        QObject::connect(state.get(), &PlayerViewState::uiChanged, state.get(), [this] {
            if (!state->overlay()->osdText().isEmpty() && (messages.isEmpty() || messages.last() != state->overlay()->osdText()))
                messages << state->overlay()->osdText();
        });
        state->initialise();
    }
    // Reports playback as running and then a position. Tests pass a position past the start where
    // an error while playing must be ignored.
    void playing(double position = 1.0)
    {
        engine->reportPlaying(true);
        engine->reportPosition(position);
    }
};

} // namespace

TEST(PlayerViewState, PreferredUrlOfTheFirstOpen)
{
    struct Case {
        const char *name;
        bool preferHls;
        QString url, alt;
        QString opened;
        bool isHls;
    };
    // The "other alternate" case shows that with HLS preferred the alternate is opened even when
    // it is not HLS. `isHls` follows the opened URL, and the upper-case case shows the .m3u8 check
    // ignores case.
    const Case cases[] = {
        {"ts by default", false, "http://p/1.ts", "http://p/1.m3u8", "http://p/1.ts", false},
        {"hls preferred", true, "http://p/1.ts", "http://p/1.m3u8", "http://p/1.m3u8", true},
        {"hls preferred, other alternate", true, "http://p/1.ts", "http://p/2.ts", "http://p/2.ts", false},
        {"hls preferred, no alternate", true, "http://p/1.ts", "", "http://p/1.ts", false},
        {"hls preferred, same non-hls alternate", true, "http://p/1.ts", "http://p/1.ts", "http://p/1.ts", false},
        {"hls preferred, same hls alternate", true, "http://p/1.M3U8", "http://p/1.M3U8", "http://p/1.M3U8", true},
    };
    for (const Case &c : cases) {
        Harness h(liveEntry(c.url, c.alt), true, c.preferHls);
        ASSERT_EQ(h.engine->opens.size(), 1) << c.name;
        EXPECT_EQ(h.engine->opens[0].url, c.opened) << c.name;
        EXPECT_EQ(h.state->isHls(), c.isHls) << c.name;
        // The open must carry exactly one header, the player's User-Agent.
        const StreamHeaders ua{{QStringLiteral("User-Agent"), QStringLiteral("ZelvaniPlayer/1.2")}};
        EXPECT_EQ(h.engine->opens[0].headers, ua) << c.name;
        EXPECT_TRUE(h.state->buffering()) << c.name;
    }
}

TEST(PlayerViewState, LiveFailureOrderIsOtherUrlThenTwoReconnectsThenMessage)
{
    Harness h(liveEntry());
    // Every later open fails with this text; `failOpen(0)` fails the first open, which was made
    // during construction.
    h.engine->failOpensWith = QStringLiteral("loading failed");
    h.engine->failOpen(0);
    ASSERT_TRUE(waitUntil([&] { return !h.state->errorText().isEmpty(); }, 6000));
    // Failover goes to the other URL once; both reconnects then reopen that last URL, making four
    // opens in all.
    EXPECT_EQ(h.engine->openedUrls(),
              (QStringList{"http://p/live/1.ts", "http://p/live/1.m3u8", "http://p/live/1.m3u8", "http://p/live/1.m3u8"}));
    EXPECT_EQ(h.messages, (QStringList{"Reconnecting (1/2)...", "Reconnecting (2/2)..."}));
    EXPECT_EQ(h.state->errorText(), QStringLiteral("Stream unavailable right now."));
    EXPECT_FALSE(h.state->buffering());
    EXPECT_TRUE(h.state->overlay()->controlsShown());

    // Retry starts over from the preferred URL with a fresh failover.
    h.engine->failOpensWith.clear();
    // `playItem` starts again from the preferred TS URL and clears the failover flag, so a later
    // failure can fail over again.
    h.state->playItem();
    EXPECT_EQ(h.engine->opens.last().url, QStringLiteral("http://p/live/1.ts"));
    EXPECT_TRUE(h.state->errorText().isEmpty());
    EXPECT_FALSE(h.state->alternateTried());
}

TEST(PlayerViewState, HlsFirstFailsOverToTheTsUrlNeverTheSameOne)
{
    // The URL is the HLS one here: the other URL is the alternate, not the URL again.
    Harness h(liveEntry(QStringLiteral("http://p/1.m3u8"), QStringLiteral("http://p/1.ts")));
    h.engine->failOpen(0);
    // The failover to the TS URL happens without any reconnect wait.
    ASSERT_TRUE(waitUntil([&] { return h.engine->opens.size() == 2; }));
    EXPECT_EQ(h.engine->opens[1].url, QStringLiteral("http://p/1.ts"));
    EXPECT_FALSE(h.state->isHls());
    // Reconnects reopen the URL that was open last.
    h.engine->failOpen(1);
    ASSERT_TRUE(waitUntil([&] { return h.engine->opens.size() == 3; }));
    EXPECT_EQ(h.engine->opens[2].url, QStringLiteral("http://p/1.ts"));
}

TEST(PlayerViewState, MovieWithoutOtherUrlGoesStraightToTheMessage)
{
    Harness h(movieEntry());
    // A movie with no alternate gets no failover and no reconnect messages, only the error.
    h.engine->failOpen(0);
    ASSERT_TRUE(waitUntil([&] { return !h.state->errorText().isEmpty(); }));
    EXPECT_EQ(h.engine->opens.size(), 1);
    EXPECT_TRUE(h.messages.isEmpty());
}

TEST(PlayerViewState, OneFailureArrivingTwiceIsHandledOnce)
{
    // Both orders of the two reports of one dead URL: the engine sends the open's failure first
    // and the error event after it, when the failover has already opened the other URL.
    for (const bool errorFirst : {true, false}) {
        Harness h(liveEntry());
        if (errorFirst)
            h.engine->reportError(QStringLiteral("Playback failed: loading failed"));
        h.engine->failOpen(0);
        if (!errorFirst)
            h.engine->reportError(QStringLiteral("Playback failed: loading failed"));
        settle(50);
        EXPECT_EQ(h.engine->opens.size(), 2) << errorFirst;
        EXPECT_EQ(h.state->generation(), 2) << errorFirst;
        EXPECT_TRUE(h.messages.isEmpty()) << errorFirst;
    }
    Harness h(liveEntry());
    h.engine->failOpen(0);
    settle(50);
    ASSERT_EQ(h.engine->opens.size(), 2);
    // The second URL's failure, again twice: one reconnect, not two.
    h.engine->failOpen(1);
    h.engine->reportError(QStringLiteral("Playback failed: loading failed"));
    settle(50);
    EXPECT_EQ(h.state->reconnectAttempts(), 1);
    EXPECT_EQ(h.messages, QStringList{"Reconnecting (1/2)..."});
}

TEST(PlayerViewState, StaleResultsOfAReplacedOpenChangeNothing)
{
    Harness h(liveEntry());
    PlaylistEntry other = liveEntry(QStringLiteral("http://p/live/2.ts"), QStringLiteral("http://p/live/2.m3u8"));
    other.id = QStringLiteral("live-2");
    // The new entry opens at once; open 0 becomes stale.
    h.state->setEntry(QVariant::fromValue(other));
    h.state->applyInputs();
    ASSERT_EQ(h.engine->opens.size(), 2);
    const QStringList callsBefore = h.engine->calls;
    // Results of the replaced open 0 must neither fail over nor show an error. The current open 1
    // succeeds.
    h.engine->failOpen(0);
    h.engine->succeedOpen(1);
    settle(50);
    EXPECT_EQ(h.engine->opens.size(), 2);
    EXPECT_FALSE(h.state->alternateTried());
    EXPECT_TRUE(h.state->errorText().isEmpty());
    // Only the latest open sets the volume.
    EXPECT_EQ(h.engine->calls, callsBefore + QStringList{"volume 100"});
}

TEST(PlayerViewState, ChannelPickedDuringReconnectWaitCancelsIt)
{
    Harness h(liveEntry(QStringLiteral("http://p/live/1.ts"), {}));
    // No alternate, so the failure arms the first reconnect at once.
    h.engine->failOpen(0);
    settle(20);
    EXPECT_EQ(h.state->reconnectAttempts(), 1);
    PlaylistEntry other = liveEntry(QStringLiteral("http://p/live/2.ts"), {});
    other.id = QStringLiteral("live-2");
    h.state->setEntry(QVariant::fromValue(other));
    h.state->applyInputs();
    // Long enough for a pending reconnect to fire; the list shows no third open of live/1.ts.
    settle(1500);
    EXPECT_EQ(h.engine->openedUrls(), (QStringList{"http://p/live/1.ts", "http://p/live/2.ts"}));
}

TEST(PlayerViewState, ErrorWhilePlayingPastStartIsIgnoredUntilPlaybackStops)
{
    Harness h(liveEntry(QStringLiteral("http://p/live/1.ts"), {}));
    h.engine->failOpen(0);
    ASSERT_TRUE(waitUntil([&] { return h.engine->opens.size() == 2; }));
    h.engine->succeedOpen(1);
    // A position of 5.0 puts playback past its start; the later error while playing then changes
    // nothing.
    h.playing(5.0);
    EXPECT_EQ(h.state->reconnectAttempts(), 0);
    h.engine->reportError(QStringLiteral("demuxer error"));
    settle(20);
    EXPECT_EQ(h.state->reconnectAttempts(), 0);
    // Stopped first: the failure path resumes with two fresh reconnects.
    h.engine->reportPlaying(false);
    h.engine->reportError(QStringLiteral("demuxer error"));
    settle(20);
    EXPECT_EQ(h.state->reconnectAttempts(), 1);
}

TEST(PlayerViewState, LiveEndOfFileGoesToTheReconnects)
{
    Harness h(liveEntry(QStringLiteral("http://p/live/1.ts"), {}));
    h.engine->succeedOpen(0);
    h.playing();
    // For live, end of file stops the playing flag at once and shows the first reconnect message
    // synchronously.
    h.engine->reportEndOfFile();
    EXPECT_FALSE(h.state->playing());
    EXPECT_EQ(h.messages, QStringList{"Reconnecting (1/2)..."});
    ASSERT_TRUE(waitUntil([&] { return h.engine->opens.size() == 2; }));

    // A movie that ends just stops.
    Harness movie(movieEntry());
    movie.engine->succeedOpen(0);
    movie.playing();
    movie.engine->reportEndOfFile();
    // The movie's end of file and stop must show neither an error nor a message.
    movie.engine->reportPlaying(false);
    settle(20);
    EXPECT_TRUE(movie.state->errorText().isEmpty());
    EXPECT_TRUE(movie.messages.isEmpty());
}

TEST(PlayerViewState, InputsDecideWhetherPlaybackRestarts)
{
    // With autoplay off, `initialise` opens nothing.
    Harness h(liveEntry(), false);
    EXPECT_TRUE(h.engine->opens.isEmpty());
    h.state->setAutoPlay(true);
    h.state->applyInputs();
    ASSERT_EQ(h.engine->opens.size(), 1);

    // The same entry again: nothing restarts.
    h.state->setEntry(QVariant::fromValue(liveEntry()));
    h.state->applyInputs();
    EXPECT_EQ(h.engine->opens.size(), 1);
    // Same id, other URL: restarts.
    h.state->setEntry(QVariant::fromValue(liveEntry(QStringLiteral("http://p/live/1b.ts"))));
    h.state->applyInputs();
    EXPECT_EQ(h.engine->opens.size(), 2);

    // autoPlay off stops and drops the open in flight.
    const int generation = h.state->generation();
    // Turning autoplay off stops the engine and raises the generation. So the later failure of
    // open 1 is stale and starts no failover.
    h.state->setAutoPlay(false);
    h.state->applyInputs();
    EXPECT_TRUE(h.engine->calls.contains(QStringLiteral("stop")));
    EXPECT_GT(h.state->generation(), generation);
    h.engine->failOpen(1);
    settle(20);
    EXPECT_EQ(h.engine->opens.size(), 2);

    // No entry: stopped, nothing opened.
    h.state->setAutoPlay(true);
    // An empty entry with autoplay on still opens nothing.
    h.state->setEntry(QVariant());
    h.state->applyInputs();
    EXPECT_EQ(h.engine->opens.size(), 2);

    // Inputs set in a row are acted on once, on the next turn of the event loop.
    h.state->setEntry(QVariant::fromValue(movieEntry()));
    h.state->setPreferHls(true);
    settle();
    EXPECT_EQ(h.engine->opens.size(), 3);
}

TEST(PlayerViewState, OpenResetsSpeedAndAppliesUserChangesMadeMeanwhile)
{
    Harness h(movieEntry());
    // The speed change is made before the open completes.
    h.state->overlay()->cycleSpeed(); // 1.25 while the open is in flight
    h.engine->succeedOpen(0);
    settle(20);
    // The completed open applies the user's speed change and sets the volume to 100.
    EXPECT_TRUE(h.engine->calls.contains(QStringLiteral("rate 1.25")));
    EXPECT_EQ(h.engine->calls.filter(QStringLiteral("volume")).last(), QStringLiteral("volume 100"));
    h.state->playItem();
    // A new `playItem` resets the speed to 1.0.
    EXPECT_EQ(h.state->overlay()->speed(), 1.0);
}

TEST(PlayerViewState, ReportsUpdateStateAndNotifiers)
{
    Harness h(movieEntry());
    QSignalSpy positions(h.state->overlay(), &PlayerOverlayState::positionNotifierChanged);
    QSignalSpy ui(h.state.get(), &PlayerViewState::uiChanged);
    // A duration of 120 rebuilds the UI once. Moving to 121 rebuilds nothing.
    h.engine->reportDuration(120);
    EXPECT_TRUE(h.state->hasDuration());
    EXPECT_EQ(ui.count(), 1); // crossing one second rebuilds
    h.engine->reportDuration(121);
    EXPECT_EQ(ui.count(), 1);
    positions.clear();
    // Ten reports in quick succession emit the position notifier once, yet the stored position is
    // the latest, 0.09.
    for (int i = 0; i < 10; ++i)
        h.engine->reportPosition(i * 0.01);
    EXPECT_EQ(positions.count(), 1); // at most every 250 ms
    EXPECT_EQ(h.state->overlay()->position(), 0.09);

    // Volume: clamped, small moves ignored, ignored while dragging.
    h.engine->reportVolume(130);
    EXPECT_EQ(h.state->overlay()->volume(), 100);
    h.engine->reportVolume(40);
    EXPECT_EQ(h.state->overlay()->volume(), 40);
    h.engine->reportVolume(40.3);
    EXPECT_EQ(h.state->overlay()->volume(), 40);
    h.state->overlay()->volumeSliderStart();
    h.engine->reportVolume(10);
    EXPECT_EQ(h.state->overlay()->volume(), 40);

    // Live entries never move the seek bar.
    Harness live(liveEntry());
    QSignalSpy livePositions(live.state->overlay(), &PlayerOverlayState::positionNotifierChanged);
    live.engine->reportDuration(100);
    livePositions.clear();
    // On a live entry a position report leaves the position notifier silent even with a duration.
    live.engine->reportPosition(3);
    EXPECT_EQ(livePositions.count(), 0);
}

TEST(PlayerViewState, ControlsHideAfterFourSecondsOnlyWhilePlaying)
{
    Harness h(movieEntry());
    h.engine->succeedOpen(0);
    // 4.2 s have passed, but the controls stay up because the movie is buffering, not playing.
    settle(4200);
    EXPECT_TRUE(h.state->overlay()->controlsShown()); // buffering, not playing
    h.playing();
    // Once playing, the controls hide within about four seconds. Stopping brings them back at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !h.state->overlay()->controlsShown(); }, 4500));
    h.engine->reportPlaying(false);
    EXPECT_TRUE(h.state->overlay()->controlsShown());
}

TEST(PlayerViewState, VolumeMuteSpeedAspectAndSeek)
{
    Harness h(movieEntry());
    // The call with the second argument true shows "Muted".
    h.state->overlay()->setPlayerVolume(0.4, true);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("Muted"));
    h.state->overlay()->setPlayerVolume(3);
    h.state->overlay()->toggleMute();
    h.state->overlay()->toggleMute();
    EXPECT_EQ(h.state->overlay()->volume(), 100); // muted from 3 %: back to 100
    h.state->overlay()->setPlayerVolume(40);
    // Muting from 40 gives 0, and unmuting restores 40 with a "Volume 40%" message.
    h.state->overlay()->toggleMute();
    EXPECT_EQ(h.state->overlay()->volume(), 0);
    h.state->overlay()->toggleMute();
    EXPECT_EQ(h.state->overlay()->volume(), 40);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("Volume 40%"));
    // -50 from 40 is clamped at 0.
    h.state->overlay()->stepVolume(-50);
    EXPECT_EQ(h.state->overlay()->volume(), 0);

    QStringList speeds;
    // Five presses go 1.25, 1.5, 2.0, 0.75 and back to 1, so the cycle has five speeds.
    for (int i = 0; i < 5; ++i) {
        h.state->overlay()->cycleSpeed();
        speeds << h.state->overlay()->osdText();
    }
    EXPECT_EQ(speeds, (QStringList{"Speed 1.25x", "Speed 1.5x", "Speed 2.0x", "Speed 0.75x", "Speed 1x"}));

    QStringList aspects;
    for (int i = 0; i < 3; ++i) {
        h.state->overlay()->cycleAspectMode();
        aspects << h.state->overlay()->osdText();
    }
    EXPECT_EQ(aspects, (QStringList{"Aspect: Fill", "Aspect: Stretch", "Aspect: Fit"}));

    // No duration: relative seeking does nothing.
    h.state->overlay()->seekRelative(10);
    EXPECT_FALSE(h.engine->calls.contains(QStringLiteral("seek 10")));
    h.engine->reportDuration(100);
    h.engine->reportPosition(4);
    // From position 4, a -10 s seek is clamped to 0. From 95.5, +10 s is clamped to the duration
    // 100. The OSD shows the step asked for, not the clamped one.
    h.state->overlay()->seekRelative(-10);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("-10s"));
    EXPECT_EQ(h.engine->calls.last(), QStringLiteral("seek 0"));
    h.engine->reportPosition(95.5);
    h.state->overlay()->seekRelative(10);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("+10s"));
    EXPECT_EQ(h.engine->calls.last(), QStringLiteral("seek 100"));
}

TEST(PlayerViewState, MessagesReplaceEachOtherAndLastTheirOwnTime)
{
    Harness h(movieEntry());
    // The second message replaces the first and starts its own time. It is still shown 800 ms
    // later, when the first would have been 1600 ms old. It clears within the next second.
    h.state->overlay()->showOsdMessage(QStringLiteral("one"));
    settle(800);
    h.state->overlay()->showOsdMessage(QStringLiteral("two"));
    settle(800);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("two"));
    ASSERT_TRUE(waitUntil([&] { return h.state->overlay()->osdText().isEmpty(); }, 1000));
}

TEST(PlayerViewState, TimeAndRateTexts)
{
    // 307 s is 5 min 7 s. 3907.9 s is 1 h 5 min 7 s, with the fraction dropped and the hour
    // unpadded. Zero gives "00:00".
    EXPECT_EQ(formatPlaybackTime(307), QStringLiteral("05:07"));
    EXPECT_EQ(formatPlaybackTime(3907.9), QStringLiteral("1:05:07"));
    EXPECT_EQ(formatPlaybackTime(0), QStringLiteral("00:00"));
    // Whole 1.0 prints as "1x" while 2.0 keeps its ".0".
    EXPECT_EQ(formatPlaybackRate(1.0), QStringLiteral("1x"));
    EXPECT_EQ(formatPlaybackRate(0.75), QStringLiteral("0.75x"));
    EXPECT_EQ(formatPlaybackRate(1.5), QStringLiteral("1.5x"));
    EXPECT_EQ(formatPlaybackRate(2.0), QStringLiteral("2.0x"));
}

TEST(PlayerViewState, ProgrammeLineFromTheGuideRecordOrAMap)
{
    Harness h(liveEntry());
    EpgProgramme p;
    p.title = QStringLiteral("Evening News");
    p.start = QDateTime(QDate(2026, 1, 5), QTime(18, 0), Qt::UTC);
    p.stop = QDateTime(QDate(2026, 1, 5), QTime(18, 30), Qt::UTC);
    // A guide record gives its title, a middle dot and its time range. A map gives only its title.
    // An empty variant clears the line.
    h.state->setProgramme(QVariant::fromValue(p));
    EXPECT_EQ(h.state->programmeLine(), QStringLiteral("Evening News · ") + p.timeRangeText());
    h.state->setProgramme(QVariantMap{{QStringLiteral("title"), QStringLiteral("Sport")}});
    EXPECT_EQ(h.state->programmeLine(), QStringLiteral("Sport"));
    h.state->setProgramme(QVariant());
    EXPECT_TRUE(h.state->programmeLine().isEmpty());
}

TEST(PlayerViewState, TrackChoices)
{
    Harness h(movieEntry());
    // The audio "no" entry is left out of the audio choices, while the subtitle "no" becomes
    // "Off".
    h.engine->audio = {{QStringLiteral("no"), {}, {}}, {QStringLiteral("1"), QStringLiteral("Main"), QStringLiteral("eng")},
                       {QStringLiteral("2"), {}, {}}};
    h.engine->subs = {{QStringLiteral("no"), {}, {}}, {QStringLiteral("3"), {}, QStringLiteral("de")}, {QStringLiteral("4"), {}, {}}};
    h.engine->aid = QStringLiteral("2");
    h.engine->sid = QStringLiteral("no");
    QStringList audio, subs;
    for (const QVariant &v : h.state->audioTrackChoices())
        audio << v.toMap()[QStringLiteral("label")].toString() + (v.toMap()[QStringLiteral("selected")].toBool() ? "*" : "");
    for (const QVariant &v : h.state->subtitleTrackChoices())
        subs << v.toMap()[QStringLiteral("label")].toString() + (v.toMap()[QStringLiteral("selected")].toBool() ? "*" : "");
    // A title and a language give "title · LANG" in upper case. A language alone gives it
    // upper-cased. Neither gives "Track"/"Sub" and the id. The `aid`/`sid` values mark the
    // selected entry with "*".
    EXPECT_EQ(audio, (QStringList{"Main · ENG", "Track 2*"}));
    EXPECT_EQ(subs, (QStringList{"Off*", "DE", "Sub 4"}));
}

TEST(PlayerViewState, Keys)
{
    enum Layout { Embedded, Full };
    struct Case {
        const char *name;
        bool live, shown, standalone, hasNext;
        Layout layout;
        int key;
        int modifiers;
        bool handled;
        const char *effect; // last engine call, osd text, or signal name
    };
    // Each effect is checked as a fullscreen flag, shown controls, one emitted signal, or an
    // engine call or OSD text. An empty effect means no engine call and no signal.
    const Case cases[] = {
        {"space toggles", true, true, false, false, Embedded, Qt::Key_Space, 0, true, "playPause"},
        {"m mutes", false, true, false, false, Embedded, Qt::Key_M, 0, true, "Muted"},
        {"equals raises", false, true, false, false, Embedded, Qt::Key_Equal, 0, true, "volume 60"},
        {"numpad plus is no volume key", false, true, false, false, Embedded, Qt::Key_Plus, Qt::KeypadModifier, false, ""},
        {"minus lowers", false, true, false, false, Embedded, Qt::Key_Minus, 0, true, "volume 40"},
        {"f in preview enters full window", true, true, false, false, Embedded, Qt::Key_F, 0, true, "fullscreen"},
        {"f in route leaves it", true, true, false, false, Full, Qt::Key_F, 0, true, "close"},
        {"f ignored when standalone", true, true, true, false, Full, Qt::Key_F, 0, false, ""},
        {"escape passed on in preview", true, true, false, false, Embedded, Qt::Key_Escape, 0, false, ""},
        {"escape on page goes back", true, true, true, false, Full, Qt::Key_Escape, 0, true, "back"},
        {"hidden live up is next", true, false, true, true, Full, Qt::Key_Up, 0, true, "next"},
        {"hidden live up without next only shows", true, false, true, false, Full, Qt::Key_Up, 0, false, "shown"},
        {"page up is next", true, true, false, true, Embedded, Qt::Key_PageUp, 0, true, "next"},
        {"hidden movie right seeks", false, false, true, false, Full, Qt::Key_Right, 0, true, "+10s"},
        {"shown movie right passes on", false, true, true, false, Full, Qt::Key_Right, 0, false, ""},
        {"hidden movie up raises volume", false, false, true, false, Full, Qt::Key_Up, 0, true, "volume 60"},
        {"hidden live left shows controls", true, false, true, false, Full, Qt::Key_Left, 0, true, "shown"},
        {"hidden enter shows controls", false, false, true, false, Full, Qt::Key_Return, 0, true, "shown"},
        {"arrows in preview pass on", false, false, false, false, Embedded, Qt::Key_Right, 0, false, ""},
        {"rewind on live does nothing", true, true, false, false, Embedded, Qt::Key_AudioRewind, 0, false, ""},
    };
    for (const Case &c : cases) {
        PlaylistEntry entry = c.live ? liveEntry() : movieEntry();
        Harness h(entry);
        h.state->setStandalone(c.standalone);
        h.state->setHasNext(c.hasNext);
        h.engine->reportDuration(100);
        h.engine->reportPosition(50);
        // The volume is set to 50 so one volume key step gives 60 or 40.
        h.state->overlay()->setPlayerVolume(50);
        h.playing(50);
        // While playing, one tap hides the controls at once.
        if (!c.shown)
            h.state->tap(); // hides at once while playing
        ASSERT_EQ(h.state->overlay()->controlsShown(), c.shown) << c.name;
        QStringList signalsSeen;
        QObject::connect(h.state.get(), &PlayerViewState::nextRequested, [&] { signalsSeen << "next"; });
        QObject::connect(h.state.get(), &PlayerViewState::backRequested, [&] { signalsSeen << "back"; });
        QObject::connect(h.state.get(), &PlayerViewState::closeFullscreenRequested, [&] { signalsSeen << "close"; });
        // Clearing the calls keeps the open's and the setup's calls out of the effect check.
        h.engine->calls.clear();
        // The fourth argument is true for the full-window layout.
        const bool handled = h.state->handlePlayerKey(c.key, c.modifiers, false, c.layout == Full);
        EXPECT_EQ(handled, c.handled) << c.name;
        const QString effect = QString::fromLatin1(c.effect);
        if (effect == "fullscreen")
            EXPECT_TRUE(h.state->fullscreenUp()) << c.name;
        else if (effect == "shown")
            EXPECT_TRUE(h.state->overlay()->controlsShown()) << c.name;
        else if (effect == "next" || effect == "back" || effect == "close")
            EXPECT_EQ(signalsSeen, QStringList{effect}) << c.name;
        else if (!effect.isEmpty())
            EXPECT_TRUE(h.engine->calls.contains(effect) || h.state->overlay()->osdText() == effect) << c.name;
        else
            EXPECT_TRUE(h.engine->calls.isEmpty() && signalsSeen.isEmpty()) << c.name;
    }

    // Held keys repeat nothing.
    Harness h(movieEntry());
    // With the third argument true, a held volume key is not handled and adds no further volume
    // call.
    EXPECT_FALSE(h.state->handlePlayerKey(Qt::Key_VolumeUp, 0, true, false));
    EXPECT_TRUE(h.engine->calls.filter(QStringLiteral("volume 100")).size() <= 1);
}

TEST(PlayerViewState, TapsAndVolumeDrag)
{
    Harness h(movieEntry());
    h.engine->reportDuration(100);
    h.playing();
    // Each tap toggles the controls while playing.
    h.state->tap();
    EXPECT_FALSE(h.state->overlay()->controlsShown());
    h.state->tap();
    EXPECT_TRUE(h.state->overlay()->controlsShown());

    // On a width of 300, x 10 seeks back and x 290 seeks forward. The middle, 150, toggles play
    // and pause.
    h.state->doubleTap(10, 300, false);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("-10s"));
    h.state->doubleTap(290, 300, false);
    EXPECT_EQ(h.state->overlay()->osdText(), QStringLiteral("+10s"));
    h.engine->calls.clear();
    h.state->doubleTap(150, 300, false);
    EXPECT_EQ(h.engine->calls.first(), QStringLiteral("playPause"));

    struct Drag {
        double height;
        double span;
    };
    // Each span is the upward drag that covers the full volume at that height. Dragging half of it
    // from 0 must give 50, e.g. 97.5 px at height 300.
    for (const Drag d : {Drag{300, 195}, Drag{800, 420}, Drag{150, 120}}) {
        h.state->overlay()->setPlayerVolume(0);
        h.state->volumeDragStart(250, 200, 300);
        h.state->volumeDragUpdate(200 - d.span / 2, d.height);
        EXPECT_NEAR(h.state->overlay()->volume(), 50, 0.01) << d.height;
        h.state->volumeDragEnd();
    }
    h.state->overlay()->setPlayerVolume(20);
    // A drag that starts in the left half leaves the volume at 20.
    h.state->volumeDragStart(100, 200, 300); // left half
    h.state->volumeDragUpdate(0, 300);
    EXPECT_EQ(h.state->overlay()->volume(), 20);

    // A live double tap in the preview enters the full-window mode; standalone it does nothing.
    Harness live(liveEntry());
    // On a live entry, the same left-edge double tap that seeks a movie enters the full-window
    // mode.
    live.state->doubleTap(10, 300, false);
    EXPECT_TRUE(live.state->fullscreenUp());
}

TEST(PlayerViewState, FullWindowModeFlagAndCounter)
{
    Harness standalone(liveEntry());
    standalone.state->setStandalone(true);
    // In standalone mode, entering the full-window mode does nothing.
    standalone.state->enterFullscreen();
    EXPECT_FALSE(standalone.state->fullscreenUp());

    Harness h(liveEntry());
    QSignalSpy route(h.state.get(), &PlayerViewState::fullscreenRouteRequested);
    h.state->enterFullscreen();
    EXPECT_TRUE(h.state->fullscreenUp());
    // What comes "after the frame" comes from the event loop: one pass of it need not reach a
    // zero timer on a loaded machine, so each is waited for.
    EXPECT_TRUE(waitUntil([&] { return route.count() == 1; }));
    // A second enter while up requests no second route.
    h.state->enterFullscreen();
    settle();
    EXPECT_EQ(route.count(), 1);

    // While up, every state change ticks the counter; a new entry does too, after the frame.
    const int before = h.state->changeCounter();
    // While up, an OSD message raises the counter at once. The favourite change raises it only
    // after the frame and opens nothing.
    h.state->overlay()->showOsdMessage(QStringLiteral("x"));
    EXPECT_GT(h.state->changeCounter(), before);
    const int beforeFavourite = h.state->changeCounter();
    h.state->setIsFavourite(true);
    EXPECT_TRUE(waitUntil([&] { return h.state->changeCounter() > beforeFavourite; }));
    EXPECT_EQ(h.engine->opens.size(), 1); // no reopen

    // The flag stays set for one more frame, then clears.
    h.state->fullscreenClosed();
    EXPECT_TRUE(h.state->fullscreenUp()); // one more frame
    EXPECT_TRUE(waitUntil([&] { return !h.state->fullscreenUp(); }));
}

TEST(PlayerViewState, DisposalReleasesTheEngineInOrderAndDropsTheOpen)
{
    auto h = std::make_unique<Harness>(liveEntry());
    // The copy of the engine pointer keeps the fake alive after the harness's state is reset.
    auto engine = h->engine;
    h->state.reset();
    // Destroying the state mutes and pauses at once. The stop and the dispose wait for the open in
    // flight to finish.
    EXPECT_EQ(engine->calls, (QStringList{"volume 0", "pause"}));
    engine->failOpen(0);
    ASSERT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("dispose")); }));
    EXPECT_EQ(engine->calls, (QStringList{"volume 0", "pause", "stop", "dispose"}));
    // The failed open starts no failover, so one open remains.
    EXPECT_EQ(engine->opens.size(), 1);
}
