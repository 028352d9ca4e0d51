// The trailer overlay's operations on a scripted engine: the key table, taps and auto-hide,
// double taps, seeking, volume and mute, the volume gesture, speed, aspect, times and the watch
// page handed to the system browser.
#include "fakeytdlp.h"
#include "trailerpagetest.h"
#include "urlcatcher.h"
#include "waituntil.h"

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Shared by the fixture's cache seeding and by every page built on the cached path.
const QString key = QStringLiteral("dQw4w9WgXcQ");

// Seeds the resolver cache with one candidate for the key, so a page built with it starts without
// resolving. TearDown clears both the cache and the timings, so a test that shortens a timeout
// does not affect the next one.
class TrailerControlsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TrailerResolver::reset();
        TrailerResolver::store(key, {trailerCandidate("https://cdn/a")});
    }
    void TearDown() override
    {
        TrailerResolver::reset();
        // Empty braces restore default-constructed timings after DoubleTaps shortens
        // manifestTimeoutMs.
        TrailerResolver::setTimings({});
    }

    // Only the fake is on PATH: no page here may reach the real extractor.
    FakeYtDlp ytdlp;
};

} // namespace

// Each row gets a fresh playing page at volume 50, with the bars put into the wanted state. The
// row then checks the handled flag, the engine calls and how often Back was requested. "seek
// 40"/"seek 60" are 10 s either side of the position play() leaves, and "volume 40"/"volume 60"
// are 10 either side of 50.
TEST_F(TrailerControlsTest, KeyTable)
{
    enum Bars { Shown, Hidden, Card };
    const struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // The key's auto-repeat flag: a held Space that repeats must be left unhandled.
        bool repeat;
        Bars bars;
        bool handled;
        const char *call; // the engine call it makes, "" for none
    } cases[] = {
        {"space", Qt::Key_Space, {}, false, Shown, true, "playPause"},
        {"media play/pause", Qt::Key_MediaTogglePlayPause, {}, false, Hidden, true, "playPause"},
        {"held space repeats nothing", Qt::Key_Space, {}, true, Shown, false, ""},
        {"media rewind", Qt::Key_AudioRewind, {}, false, Shown, true, "seek 40"},
        {"media fast forward", Qt::Key_AudioForward, {}, false, Shown, true, "seek 60"},
        {"m", Qt::Key_M, {}, false, Shown, true, "volume 0"},
        {"volume mute", Qt::Key_VolumeMute, {}, false, Hidden, true, "volume 0"},
        {"volume up", Qt::Key_VolumeUp, {}, false, Shown, true, "volume 60"},
        {"=", Qt::Key_Equal, {}, false, Shown, true, "volume 60"},
        {"+", Qt::Key_Plus, Qt::ShiftModifier, false, Shown, true, "volume 60"},
        {"numpad +", Qt::Key_Plus, Qt::KeypadModifier, false, Shown, true, "volume 60"},
        {"volume down", Qt::Key_VolumeDown, {}, false, Shown, true, "volume 40"},
        {"-", Qt::Key_Minus, {}, false, Shown, true, "volume 40"},
        {"numpad -", Qt::Key_Minus, Qt::KeypadModifier, false, Shown, true, "volume 40"},
        {"enter, bars hidden", Qt::Key_Return, {}, false, Hidden, true, "playPause"},
        {"numpad enter, bars hidden", Qt::Key_Enter, Qt::KeypadModifier, false, Hidden, true, "playPause"},
        {"select (game pad A), bars hidden", Qt::Key_Select, {}, false, Hidden, true, "playPause"},
        {"enter, bars shown: the focused control's", Qt::Key_Return, {}, false, Shown, false, ""},
        {"left, bars hidden", Qt::Key_Left, {}, false, Hidden, true, "seek 40"},
        {"right, bars hidden", Qt::Key_Right, {}, false, Hidden, true, "seek 60"},
        {"up, bars hidden", Qt::Key_Up, {}, false, Hidden, true, "volume 60"},
        {"down, bars hidden", Qt::Key_Down, {}, false, Hidden, true, "volume 40"},
        {"right, bars shown: focus moves", Qt::Key_Right, {}, false, Shown, false, ""},
        {"other key", Qt::Key_X, {}, false, Shown, false, ""},
        {"escape", Qt::Key_Escape, {}, false, Shown, true, ""},
        {"end call", Qt::Key_Hangup, {}, false, Hidden, true, ""},
        {"browser back (game pad B)", Qt::Key_Back, {}, false, Shown, true, ""},
        {"escape on the card", Qt::Key_Escape, {}, false, Card, true, ""},
        {"space on the card: the focused button's", Qt::Key_Space, {}, false, Card, false, ""},
        {"arrows on the card", Qt::Key_Down, {}, false, Card, false, ""},
    };
    for (const Case &c : cases) {
        TrailerPage page(key);
        page.play();
        page.state->overlay()->setPlayerVolume(50);
        // A single tap while playing hides the bars at once.
        if (c.bars == Hidden)
            page.state->handleTrailerTap();
        // A stopped engine plus advancing past the only stored candidate leaves the error card up.
        // The card keeps controlsShown true, which the next assertion expects for every state
        // except Hidden.
        if (c.bars == Card) {
            page.engine->reportPlaying(false);
            page.state->advanceTrailerCandidate(page.state->loadGeneration(), page.state->attempt());
        }
        ASSERT_EQ(page.state->overlay()->controlsShown(), c.bars != Hidden) << c.name;
        // Clearing here means only the calls made by the key itself are compared.
        page.engine->calls.clear();
        int backs = 0;
        // The connection lives on this iteration's state, so it ends with the page and counts only
        // this row's requests.
        QObject::connect(page.state.get(), &TrailerPlayerPageState::backRequested, [&] { ++backs; });

        EXPECT_EQ(page.state->handleTrailerKey(c.key, c.modifiers, c.repeat), c.handled) << c.name;
        EXPECT_EQ(page.engine->calls.join(", ").toStdString(), c.call) << c.name;
        // Only Escape, Hangup and Back must request leaving, on the card too. The other handled
        // keys must not.
        const bool back = c.key == Qt::Key_Escape || c.key == Qt::Key_Hangup || c.key == Qt::Key_Back;
        EXPECT_EQ(backs, back ? 1 : 0) << c.name;
    }
}

TEST_F(TrailerControlsTest, TapsHideAtOnceWhilePlayingAndNeverWhilePaused)
{
    TrailerPage page(key);
    page.play();
    page.state->overlay()->showControls();
    // While playing, a tap with the bars shown hides them at once and the next tap shows them. The
    // auto-hide then has to hide them again within 2 s.
    page.state->handleTrailerTap();
    EXPECT_FALSE(page.state->overlay()->controlsShown());
    page.state->handleTrailerTap();
    EXPECT_TRUE(page.state->overlay()->controlsShown());
    ASSERT_TRUE(waitUntil([&] { return !page.state->overlay()->controlsShown(); }, 2000));

    // Pausing brings the bars back. A tap, pointer movement and 400 ms of waiting must all leave
    // them shown.
    page.engine->reportPlaying(false);
    EXPECT_TRUE(page.state->overlay()->controlsShown());
    page.state->handleTrailerTap();
    page.state->overlay()->showControls(); // pointer movement
    QTest::qWait(400);
    EXPECT_TRUE(page.state->overlay()->controlsShown());
}

// With width 800, x at 0.25 of the width seeks back 10 s, 0.7 seeks forward and 0.5 toggles play.
// A zero width or zero duration falls back to play/pause even at x = 10, and a loading page makes
// no call.
TEST_F(TrailerControlsTest, DoubleTaps)
{
    const struct {
        const char *name;
        double x;
        double width;
        double duration;
        bool loading;
        const char *call;
        const char *osd;
    } cases[] = {
        {"left quarter", 0.25 * 800, 800, 100, false, "seek 40", "-10s"},
        {"right side", 0.7 * 800, 800, 100, false, "seek 60", "+10s"},
        {"centre", 0.5 * 800, 800, 100, false, "playPause", ""},
        {"no width", 10, 0, 100, false, "playPause", ""},
        {"no duration", 10, 800, 0, false, "playPause", ""},
        {"while loading", 10, 800, 100, true, "", ""},
    };
    // The sleeping android client keeps the uncached page loading while it is tapped. The 300 ms
    // manifest timeout lets that load end inside the wait at the bottom of the loop.
    ytdlp.sleep("android", 5);
    TrailerResolver::Timings timings;
    timings.manifestTimeoutMs = 300;
    TrailerResolver::setTimings(timings);
    for (const auto &c : cases) {
        // A key without a cached result: the page resolves it.
        TrailerPage page(c.loading ? QStringLiteral("aaaaaaaaaaa") : key);
        ASSERT_EQ(page.state->loading(), c.loading) << c.name;
        if (!c.loading)
            page.play(50, c.duration);
        page.engine->calls.clear();
        page.state->handleTrailerDoubleTap(c.x, c.width);
        EXPECT_EQ(page.engine->calls.join(", ").toStdString(), c.call) << c.name;
        EXPECT_EQ(page.state->overlay()->osdText(), c.osd) << c.name;
        // Each case waits for its resolve to finish, so the next page starts with none in flight.
        EXPECT_TRUE(waitUntil([&] { return !page.state->loading(); }, 5000));
    }
}

// Relative seeks are clamped to the trailer: 4 - 10 gives 0 and 95.5 + 10 gives 100. 10.25 + 10
// stays unrounded at 20.25, and a zero duration makes neither a call nor an OSD message.
TEST_F(TrailerControlsTest, RelativeSeekStaysInsideTheTrailer)
{
    const struct {
        double position;
        double duration;
        int by;
        const char *call;
        const char *osd;
    } cases[] = {
        {4, 100, -10, "seek 0", "-10s"},
        {95.5, 100, 10, "seek 100", "+10s"},
        {10.25, 100, 10, "seek 20.25", "+10s"},
        {4, 0, -10, "", ""},
    };
    for (const auto &c : cases) {
        TrailerPage page(key);
        page.engine->reportDuration(c.duration);
        page.engine->reportPosition(c.position);
        page.engine->calls.clear();
        page.state->overlay()->seekRelative(c.by);
        EXPECT_EQ(page.engine->calls.join(", ").toStdString(), c.call) << c.position;
        EXPECT_EQ(page.state->overlay()->osdText(), c.osd) << c.position;
    }
}

// Unmuting returns to the level held before muting, here 40, with the volume_down icon. After a
// slider drag that ends at 3, mute then unmute comes back at 100 with volume_up instead.
TEST_F(TrailerControlsTest, MuteRestoresTheLastVolumeOrFull)
{
    TrailerPage page(key);
    page.state->overlay()->setPlayerVolume(40);
    page.state->overlay()->toggleMute();
    EXPECT_EQ(page.state->overlay()->volume(), 0);
    EXPECT_EQ(page.state->overlay()->osdText(), "Muted");
    EXPECT_EQ(page.state->overlay()->osdIcon(), "volume_off");
    page.state->overlay()->toggleMute();
    EXPECT_EQ(page.state->overlay()->volume(), 40);
    EXPECT_EQ(page.state->overlay()->osdText(), "Volume 40%");
    EXPECT_EQ(page.state->overlay()->osdIcon(), "volume_down");

    page.state->overlay()->volumeSliderStart();
    page.state->overlay()->volumeSliderChange(20);
    page.state->overlay()->volumeSliderEnd(3);
    page.state->overlay()->toggleMute();
    page.state->overlay()->toggleMute();
    EXPECT_EQ(page.state->overlay()->volume(), 100);
    EXPECT_EQ(page.state->overlay()->osdIcon(), "volume_up");
    // The notifier the slider follows must show the restored 100 as well.
    EXPECT_EQ(page.state->overlay()->volumeNotifier(), 100);
    // 0.4 counts as muted.
    page.state->overlay()->setPlayerVolume(0.4, true);
    EXPECT_EQ(page.state->overlay()->osdText(), "Muted");
}

// A drag is taken only when it starts on the right half: x = 100 of 800 is ignored and x = 500
// starts one. The finger then moves 0.65 × 400 × 0.5 = 130 px up on a height of 400, and 20 + 50 =
// 70 is expected. Half of 0.65 of the height is therefore worth 50 points.
TEST_F(TrailerControlsTest, VerticalDragOnTheRightHalfSetsTheVolume)
{
    TrailerPage page(key);
    page.state->overlay()->setPlayerVolume(20);
    page.state->volumeDragStart(100, 300, 800); // left half: nothing
    page.state->volumeDragUpdate(0, 400);
    EXPECT_EQ(page.state->overlay()->volume(), 20);

    page.state->volumeDragStart(500, 300, 800);
    EXPECT_TRUE(page.state->overlay()->volumeDragging());
    page.engine->reportVolume(90); // the engine's own report is ignored meanwhile
    page.state->volumeDragUpdate(300 - 0.65 * 400 * 0.5, 400);
    EXPECT_DOUBLE_EQ(page.state->overlay()->volume(), 70);
    EXPECT_EQ(page.state->overlay()->osdText(), "Volume 70%");
    page.state->volumeDragUpdate(-1000, 0); // no height: ignored
    EXPECT_DOUBLE_EQ(page.state->overlay()->volume(), 70);
    // A drag far past the top with a real height clamps to 100.
    page.state->volumeDragUpdate(-1000, 400);
    EXPECT_EQ(page.state->overlay()->volume(), 100);
    page.state->volumeDragEnd();
    EXPECT_FALSE(page.state->overlay()->volumeDragging());
}

// The thumb follows fractions of the duration (0.25 of 100 shows 25) while engine positions are
// ignored. A single seek is sent at release: 0.755 × 100 = 75.5.
TEST_F(TrailerControlsTest, SeekSliderDragSeeksOnlyAtTheEnd)
{
    TrailerPage page(key);
    page.play(10, 100);
    page.engine->calls.clear();
    page.state->overlay()->seekDragStart(0.5);
    EXPECT_TRUE(page.state->overlay()->seekDragging());
    page.state->overlay()->seekDragMove(0.25);
    EXPECT_EQ(page.state->overlay()->positionNotifier(), 25);
    page.engine->reportPosition(11); // the engine's position does not move the thumb meanwhile
    EXPECT_EQ(page.state->overlay()->positionNotifier(), 25);
    EXPECT_TRUE(page.engine->calls.isEmpty());
    page.state->overlay()->seekDragEnd(0.755);
    EXPECT_EQ(page.engine->calls, QStringList{"seek 75.5"});
    EXPECT_FALSE(page.state->overlay()->seekDragging());
}

// Starting from 1x, five presses step through 1.25, 1.5, 2.0 and 0.75 and back to 1x, and the last
// rate sent is 1. Aspect alternates between Fit and Fill, and the tooltip follows.
TEST_F(TrailerControlsTest, SpeedCycleAndAspect)
{
    TrailerPage page(key);
    QStringList messages;
    for (int i = 0; i < 5; ++i) {
        page.state->overlay()->cycleSpeed();
        messages << page.state->overlay()->osdText();
    }
    EXPECT_EQ(messages, (QStringList{"Speed 1.25x", "Speed 1.5x", "Speed 2.0x", "Speed 0.75x", "Speed 1x"}));
    EXPECT_EQ(page.engine->calls.filter("rate").last(), "rate 1");

    EXPECT_EQ(page.state->aspectTooltip(), "Aspect: Fit");
    page.state->overlay()->cycleAspectMode();
    EXPECT_EQ(page.state->overlay()->osdText(), "Fill");
    EXPECT_EQ(page.state->aspectTooltip(), "Aspect: Fill");
    page.state->overlay()->cycleAspectMode();
    EXPECT_EQ(page.state->overlay()->osdText(), "Fit");
}

TEST(TrailerTime, Format)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{0, "0:00"},         {545, "9:05"},        {7500, "125:00"},       {59.9, "0:59"},
                 {-5, "0:00"},        {400000, "5999:59"},  {qQNaN(), "0:00"},      {qInf(), "0:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatTrailerTime(c.seconds), c.text) << c.seconds;
}

// Each page lives in its own scope and is gone before the asserts. The key " a&b " is sent
// untrimmed and fully percent-encoded, so its & cannot split the query.
TEST_F(TrailerControlsTest, OpenYouTubeHandsTheWatchPageToTheBrowser)
{
    UrlCatcher catcher;
    {
        TrailerPage page(key);
        page.state->openTrailerOnSite();
    }
    {
        TrailerPage page(" a&b ");
        page.state->openTrailerOnSite();
    }
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString(QUrl::FullyEncoded), "https://www.youtube.com/watch?v=" + key);
    EXPECT_EQ(catcher.urls[1].toString(QUrl::FullyEncoded), "https://www.youtube.com/watch?v=%20a%26b%20");
}

