// test-labels: gui
// The player by keyboard, remote and game pad alone: focus between the overlay's controls, the
// full-window route keeping the keys, the preview as a focus stop, key-down activation and the
// "Audio & Subtitles" sheet.
#include "overlayharness.h"
#include "waituntil.h"

#include <QtQml/QQmlExtensionPlugin>

// As in the overlay tests, this registers the statically linked plugins so the shell's imports of
// Zelvani.Playback and Zelvani.Controls resolve.
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

namespace {

// A stand-in for the home shell around an embedded preview: two cards, the preview between
// them, and a Back handler that counts what reaches it (twice on Live closes the program).
QString shellWithPreview(const QString &kind)
{
    // The returned QML has kind substituted for %1 by arg. The shell item holds the focus and
    // accepts Escape and Back itself, so a count in backs only grows for a key the player lets
    // through. The cards at x 10 and x 890 sit before and after the player, so Tab and Shift+Tab
    // cross it.
    return QStringLiteral(R"(
import QtQuick
import Zelvani.Playback
import Zelvani.Controls
Window {
    width: 1000; height: 600; visible: true
    Item {
        id: shell
        objectName: "shell"
        anchors.fill: parent
        focus: true
        property int backs: 0
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) { shell.backs++; event.accepted = true }
        }
        FocusableCard { objectName: "before"; x: 10; y: 10; width: 100; height: 40 }
        PlayerView {
            objectName: "player"
            x: 120; y: 10; width: 760; height: 430
            entry: ({ id: "e1", title: "Entry", url: "http://p/1.ts", kind: "%1" })
            showsFavourite: true
        }
        FocusableCard { objectName: "after"; x: 890; y: 10; width: 100; height: 40 }
    }
})")
        .arg(kind);
}

// This reads the shell's backs count. It only works for an Overlay built from shellWithPreview,
// because other overlays have no "shell" item.
int shellBacks(const Overlay &o)
{
    return o.item("shell")->property("backs").toInt();
}

} // namespace

TEST(PlayerFocus, ArrowsMoveFromTheFocusedControlAndStayInThePlayer)
{
    Overlay o(900, 500, QStringLiteral("movie"), true, true);
    ASSERT_TRUE(o.state);
    // The duration turns the previous and next buttons into -10s and +10s. showControls(true) with
    // the wait puts the starting focus on Play.
    o.fake->reportDuration(100);
    o.state->overlay()->showControls(true);
    ASSERT_TRUE(waitUntil([&] { return o.focusedTooltip() == "Play"; }));

    const struct {
        Qt::Key key;
        const char *lands;
    } steps[] = {
        {Qt::Key_Right, "+10s"}, {Qt::Key_Right, "Previous Episode"}, {Qt::Key_Left, "+10s"},
        {Qt::Key_Left, "Play"},  {Qt::Key_Left, "-10s"},
        {Qt::Key_Left, "-10s"}, // nothing further that way: the focus stays in the player
        {Qt::Key_Up, "Back"},    {Qt::Key_Up, "Back"},              {Qt::Key_Down, "-10s"},
    };
    for (const auto &step : steps) {
        QTest::keyClick(o.window.get(), step.key);
        EXPECT_EQ(o.focusedTooltip(), step.lands);
    }
}

TEST(PlayerFocus, FullWindowRouteKeepsTabAndArrowsAndItsBackNeverReachesTheShell)
{
    Overlay o(shellWithPreview(QStringLiteral("live")));
    ASSERT_TRUE(o.state);
    // Each leaving key gets its own round, and every round enters the full window again with F
    // from the preview.
    for (const Qt::Key leave : {Qt::Key_Escape, Qt::Key_Back}) {
        o.view->forceActiveFocus();
        QTest::keyClick(o.window.get(), Qt::Key_F);
        ASSERT_TRUE(waitUntil([&] { return o.item("fullscreenLayer"); }, 2000));
        QQuickItem *layer = o.item("fullscreenLayer");
        ASSERT_TRUE(waitUntil([&] { return o.focusInside(layer); }));
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
            // Each of the six keys is pressed 14 times. Backtab carries Shift as a real keyboard
            // would, and after every press the focus must still be inside the layer.
            for (int i = 0; i < 14; ++i) {
                QTest::keyClick(o.window.get(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                ASSERT_TRUE(o.focusInside(layer)) << "key " << key << " press " << i;
            }
        }
        QTest::keyClick(o.window.get(), leave);
        ASSERT_TRUE(waitUntil([&] { return !o.state->fullscreenUp(); }, 2000));
        // Zero backs means the full-window route took the leaving key itself, and none of it
        // reached the shell.
        EXPECT_EQ(shellBacks(o), 0) << leave;
        EXPECT_TRUE(o.focusInside(o.view)) << "the focus is back on the preview";
    }
    // After two rounds in and out of the full window, one open means the stream was never
    // reopened.
    EXPECT_EQ(o.fake->opens.size(), 1);
}

TEST(PlayerFocus, PreviewWithHiddenControlsIsAFocusStopThatShowsThem)
{
    Overlay o(shellWithPreview(QStringLiteral("live")));
    ASSERT_TRUE(o.state);
    o.fake->reportPlaying(true);
    o.state->tap(); // hides at once while playing
    ASSERT_FALSE(o.state->overlay()->controlsShown());
    // Tab from the card before the preview lands inside it and shows the hidden controls. The
    // focus then settles on Pause, because the engine reports playing.
    o.item("before")->forceActiveFocus();
    QTest::keyClick(o.window.get(), Qt::Key_Tab);
    EXPECT_TRUE(o.focusInside(o.view));
    EXPECT_TRUE(o.state->overlay()->controlsShown());
    ASSERT_TRUE(waitUntil([&] { return o.focusedTooltip() == "Pause"; }));
    // Shown, the preview's stops are its controls; Shift+Tab from the first one leaves it.
    o.item("after")->forceActiveFocus();
    QTest::keyClick(o.window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(o.focusInside(o.view));
}

// Each case builds a new Overlay, so a speed change or a reload from an earlier case cannot carry
// over.
TEST(PlayerFocus, OverlayControlsActOnKeyDownNotOnRepeats)
{
    const struct {
        const char *control;
        Qt::Key key;
    } cases[] = {
        {"speedChip", Qt::Key_Return},
        {"speedChip", Qt::Key_Select},
        {"reloadButton", Qt::Key_Enter},
        {"reloadButton", Qt::Key_Select},
    };
    for (const auto &c : cases) {
        Overlay o(900, 500, QStringLiteral("movie"), true, false);
        ASSERT_TRUE(o.state);
        o.fake->reportDuration(100);
        QCoreApplication::processEvents();
        QQuickItem *control = o.item(c.control);
        ASSERT_TRUE(control) << c.control;
        control->forceActiveFocus();
        // One real press, three auto-repeat presses (the third argument is true), then a release.
        // The expected results allow a single activation only.
        o.key(QEvent::KeyPress, c.key);
        for (int i = 0; i < 3; ++i)
            o.key(QEvent::KeyPress, c.key, true);
        o.key(QEvent::KeyRelease, c.key);
        if (QLatin1String(c.control) == QLatin1String("speedChip"))
            EXPECT_EQ(o.state->overlay()->speed(), 1.25) << c.control << " " << c.key;
        else
            EXPECT_EQ(o.fake->opens.size(), 2) << c.control << " " << c.key; // one reload
    }
}

TEST(PlayerFocus, TracksSheetWorksByKeysAndEscapeNeverReachesTheShellTwice)
{
    Overlay o(shellWithPreview(QStringLiteral("movie")));
    ASSERT_TRUE(o.state);
    o.fake->audio = {{QStringLiteral("1"), QStringLiteral("Main"), QStringLiteral("eng")},
                     {QStringLiteral("2"), {}, QStringLiteral("deu")}};
    o.fake->subs = {{QStringLiteral("no"), {}, {}}, {QStringLiteral("3"), {}, QStringLiteral("fr")}};
    o.fake->aid = QStringLiteral("1");
    o.fake->sid = QStringLiteral("no");
    QQuickItem *tracksButton = o.item("tracksButton");
    ASSERT_TRUE(tracksButton);

    // Opened by a key, the sheet holds the focus on the track in use; the arrows pick another.
    tracksButton->forceActiveFocus();
    QTest::keyClick(o.window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return o.focusedName() == QLatin1String("audioChoice"); }));
    o.settle();
    // The sheet opens with the focus on the audio track in use, aid "1", and settle lets it finish
    // laying out first.
    EXPECT_EQ(o.focused()->property("label").toString(), QStringLiteral("Main · ENG"));
    QTest::keyClick(o.window.get(), Qt::Key_Right);
    EXPECT_EQ(o.focused()->property("label").toString(), QStringLiteral("DEU"));
    QTest::keyClick(o.window.get(), Qt::Key_Down);
    EXPECT_EQ(o.focusedName(), QStringLiteral("subtitleChoice"));
    // Up from the subtitle row lands on "Main · ENG", the item above "Off", not on DEU where the
    // focus left the audio row.
    QTest::keyClick(o.window.get(), Qt::Key_Up);
    EXPECT_EQ(o.focused()->property("label").toString(), QStringLiteral("Main · ENG")); // above "Off"
    QTest::keyClick(o.window.get(), Qt::Key_Right);
    // Right moves to DEU and Select picks it. The engine receives "aid 2", and the focus goes back
    // to the button that opened the sheet.
    QTest::keyClick(o.window.get(), Qt::Key_Select);
    EXPECT_EQ(o.fake->calls.last(), QStringLiteral("aid 2"));
    ASSERT_TRUE(waitUntil([&] { return o.focused() == tracksButton; }));

    // Escape closes the sheet and goes no further; only a second one reaches the shell.
    QTest::keyClick(o.window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return o.focusedName() == QLatin1String("audioChoice"); }));
    o.settle();
    // The first Escape only closes the sheet, so backs stays 0. The second one, with the sheet
    // closed, reaches the shell and counts 1.
    QTest::keyClick(o.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return o.focused() == tracksButton; }));
    EXPECT_EQ(shellBacks(o), 0);
    QTest::keyClick(o.window.get(), Qt::Key_Escape);
    EXPECT_EQ(shellBacks(o), 1);
    // The game pad's B closes it as well.
    tracksButton->forceActiveFocus();
    QTest::keyClick(o.window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return o.focusedName() == QLatin1String("audioChoice"); }));
    o.settle();
    // Back closes the sheet the same way, leaving the shell's count at 1.
    QTest::keyClick(o.window.get(), Qt::Key_Back);
    ASSERT_TRUE(waitUntil([&] { return o.focused() == tracksButton; }));
    EXPECT_EQ(shellBacks(o), 1);
}
