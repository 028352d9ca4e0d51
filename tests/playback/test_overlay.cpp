// test-labels: gui
// The overlay's layout rules and the keys as they arrive through the window, over a scripted
// engine.
#include "overlayharness.h"
#include "screenshots.h"
#include "spinnerarc.h"
#include "waituntil.h"

#include <QPainter>
#include <QtQml/QQmlExtensionPlugin>

// Q_IMPORT_QML_PLUGIN registers a statically linked QML plugin by its class name, so the QML types
// it provides can be resolved when the overlay is loaded; the two lines below must stay in step
// with the plugins the overlay's QML imports.
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

TEST(Overlay, NarrowPreviewMovesSpeedAspectAndReloadToTheCompactRow)
{
    Overlay o(480, 300, QStringLiteral("movie"), false, true);
    ASSERT_TRUE(o.state);
    // The seek row only appears once a duration is known (see the movie test below), and
    // processEvents lets the reported duration reach the overlay before the checks run.
    o.fake->reportDuration(100);
    QCoreApplication::processEvents();
    // At 480 wide the speed chip, aspect chip and Reload leave the main row for the compact row.
    // At 800 wide, in the movie test below, speed and Reload stay in the main row and the compact
    // row is hidden.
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
    // At 240 high, down from 300 in the test above, both the centre play button and the compact
    // row are dropped. No duration is reported, so these checks do not rely on one.
    Overlay o(480, 240, QStringLiteral("movie"), false, true);
    ASSERT_TRUE(o.state);
    EXPECT_FALSE(o.shown("centrePlay"));
    EXPECT_FALSE(o.shown("compactRow"));
}

TEST(Overlay, LiveEntryHasBadgeNoSeekRowAndPreviousNext)
{
    Overlay o(800, 450, QStringLiteral("live"), true, true);
    ASSERT_TRUE(o.state);
    // A duration is reported on purpose: even with one, a live entry shows no seek row and no
    // speed chip, and its previous button keeps the "Previous" tooltip.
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
    // The same item pointer is checked before and after the duration arrives. The button is kept,
    // and only its tooltip changes from "Previous" to "-10s".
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
    // Here the sixth constructor argument is false, and that Overlay shows the empty state on its
    // own, without any engine activity.
    Overlay empty(480, 300, QStringLiteral("live"), false, false, false);
    ASSERT_TRUE(empty.state);
    EXPECT_TRUE(empty.shown("emptyState"));

    Overlay o(800, 450, QStringLiteral("movie"), true, false);
    // The error panel appears after the scripted engine fails the open, not at once, so the test
    // waits up to 2000 ms for it.
    o.fake->failOpen(0);
    ASSERT_TRUE(waitUntil([&] { return o.shown("errorPanel"); }, 2000));
}

TEST(Overlay, FEntersTheFullWindowModeAndEscapeLeavesIt)
{
    Overlay o(900, 500, QStringLiteral("live"), false, false);
    ASSERT_TRUE(o.state);
    // The fourth constructor argument is false, so this is an embedded preview. Escape is not
    // taken by it and leaves fullscreenUp unchanged.
    o.view->forceActiveFocus();
    QTest::keyClick(o.window.get(), Qt::Key_Escape); // passed on by the preview
    EXPECT_FALSE(o.state->fullscreenUp());
    QTest::keyClick(o.window.get(), Qt::Key_F);
    EXPECT_TRUE(o.state->fullscreenUp());
    // fullscreenUp flips at once on F, but the fullscreenLayer item is created later. The test
    // waits for that item before sending Escape to it.
    ASSERT_TRUE(waitUntil([&] { return o.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("fullscreenLayer")); }, 2000));
    QTest::qWait(50);
    QTest::keyClick(o.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !o.state->fullscreenUp(); }, 2000));
    // One open in total shows that entering and leaving the full window keeps the same stream.
    EXPECT_EQ(o.fake->opens.size(), 1); // never reopened

    // A standalone view ignores F.
    Overlay page(900, 500, QStringLiteral("live"), true, false);
    // With the fourth argument true, the same F key leaves fullscreenUp false.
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
    // The button's own centre, mapped to scene coordinates, is where the click lands. For example,
    // a 40×40 button at scene (100, 300) gives (120, 320).
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    // The calls recorded during setup, such as reportPlaying, are cleared so that only the click's
    // calls are compared.
    o.fake->calls.clear();
    QTest::mouseClick(o.window.get(), Qt::LeftButton, {}, centre);
    QTest::qWait(400); // past the double-tap wait of the gesture layer
    // Exactly one "playPause" entry means the button ran once, and the gesture layer behind it did
    // not act on the same click as well.
    EXPECT_EQ(o.fake->calls, QStringList{"playPause"});
    EXPECT_TRUE(o.state->overlay()->controlsShown());

    // A click on the bare video while playing hides the controls at once.
    QTest::mouseClick(o.window.get(), Qt::LeftButton, {}, QPoint(400, 200));
    ASSERT_TRUE(waitUntil([&] { return !o.state->overlay()->controlsShown(); }, 1500));
}

TEST(Overlay, MessagesSitAboveTheCentreControlsInEveryLayout)
{
    // Each case names a layout and how to reach it. standalone goes to the fourth constructor
    // argument, and fullWindow is reached with F after the Overlay is built.
    struct Case {
        const char *name;
        bool standalone;
        bool fullWindow;
    };
    const Case cases[] = {
        {"embedded preview", false, false},
        {"standalone page", true, false},
        {"full window", false, true},
    };
    for (const Case &c : cases) {
        Overlay o(900, 500, QStringLiteral("live"), c.standalone, false);
        ASSERT_TRUE(o.state) << c.name;
        QQuickItem *ui = o.view;
        // In the full window the controls live under fullscreenLayer, so osdMessage and centrePlay
        // are looked up there instead of in the view.
        if (c.fullWindow) {
            o.view->forceActiveFocus();
            QTest::keyClick(o.window.get(), Qt::Key_F);
            ASSERT_TRUE(waitUntil([&] { return o.item("fullscreenLayer") != nullptr; }, 2000)) << c.name;
            ui = o.item("fullscreenLayer");
        }
        o.state->overlay()->showOsdMessage(QStringLiteral("Reconnecting (1/2)..."));
        // settle lets the message's layout finish before its geometry is read.
        o.settle();
        QQuickItem *message = ui->findChild<QQuickItem *>(QStringLiteral("osdMessage"));
        QQuickItem *play = ui->findChild<QQuickItem *>(QStringLiteral("centrePlay"));
        ASSERT_TRUE(message && play) << c.name;
        ASSERT_TRUE(message->isVisible() && play->isVisible()) << c.name;
        const QRectF messageRect = message->mapRectToScene(message->boundingRect());
        const QRectF playRect = play->mapRectToScene(play->boundingRect());
        // Scene y grows downward, so "above" means the message's bottom is at or above the play
        // button's top. The two horizontal centres must agree within 1 px.
        EXPECT_LE(messageRect.bottom(), playRect.top()) << c.name;
        EXPECT_NEAR(messageRect.center().x(), playRect.center().x(), 1.0) << c.name;
        // Only the full-window case saves a screenshot, under a fixed file name.
        if (c.fullWindow)
            saveScreenshot(o.window->grabWindow(), "full-window-reconnecting.png");
    }
}

TEST(Overlay, ErrorPanelBackIsOutlinedWhiteAndReadable)
{
    Overlay o(800, 450, QStringLiteral("movie"), true, false);
    ASSERT_TRUE(o.state);
    o.fake->failOpen(0);
    ASSERT_TRUE(waitUntil([&] { return o.shown("errorPanel"); }, 2000));
    QQuickItem *back = o.item("errorBack");
    ASSERT_TRUE(back && back->isVisible());
    // The 300 ms wait lets the controls fade out so they do not show in the grabbed image.
    QTest::qWait(300); // the controls fade out
    o.settle();
    const QImage image = o.window->grabWindow();
    saveScreenshot(image, "error-panel-back.png");
    // The label inside the outline: light pixels on the dark panel.
    const QRect inside = back->mapRectToScene(back->boundingRect()).toRect().adjusted(4, 4, -4, -4);
    // A pixel counts as light when its grey value is over 180. More than 30 such pixels means the
    // label is drawn light.
    int light = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) > 180)
                ++light;
    EXPECT_GT(light, 30) << "the label is drawn dark";
    // The outline itself, at the middle of the left edge.
    const QRect outer = back->mapRectToScene(back->boundingRect()).toRect();
    // Five columns are scanned, from one pixel left of the button's left edge to three inside it,
    // along the vertical middle. The brightest grey found must exceed 150.
    int edge = 0;
    for (int x = outer.left() - 1; x < outer.left() + 4; ++x)
        edge = std::max(edge, qGray(image.pixel(x, outer.center().y())));
    EXPECT_GT(edge, 150);
    // Back and Retry side by side, the pair centred on the panel.
    QQuickItem *retry = o.item("errorRetry");
    ASSERT_TRUE(retry && retry->isVisible());
    const QRectF retryRect = retry->mapRectToScene(retry->boundingRect());
    const QRectF backRect = back->mapRectToScene(back->boundingRect());
    // Back and Retry share a centre line within 1 px, and Back ends before Retry starts. The
    // midpoint of Back's left edge and Retry's right edge must match the panel's centre within 1
    // px.
    EXPECT_NEAR(backRect.center().y(), retryRect.center().y(), 1.0);
    EXPECT_LT(backRect.right(), retryRect.left());
    const QQuickItem *panel = o.item("errorPanel");
    EXPECT_NEAR((backRect.left() + retryRect.right()) / 2, panel->mapRectToScene(panel->boundingRect()).center().x(), 1.0);
}

// The buffering arc runs clockwise from three o'clock to twelve: the quarter between twelve and
// three stays open.
TEST(Overlay, SpinnerArcLeavesTheTopRightQuarterOpen)
{
    // The arc is painted into a transparent 38×38 image. A pixel counts as drawn when its alpha is
    // over 128, so red stroke pixels pass and untouched ones, at alpha 0, do not.
    SpinnerArc arc;
    arc.setSize(QSizeF(38, 38));
    arc.setColor(Qt::red);
    QImage image(38, 38, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    arc.paint(&painter);
    painter.end();
    // On the stroke's middle circle (radius 16 around the centre, 19/19).
    const auto drawn = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 128; };
    // Each point is 16 px from the centre (19, 19). For example, 19 + 16 = 35 gives three o'clock,
    // and 19 − 16 = 3 gives twelve.
    EXPECT_TRUE(drawn(35, 19)) << "three o'clock";
    EXPECT_TRUE(drawn(19, 35)) << "six";
    EXPECT_TRUE(drawn(3, 19)) << "nine";
    EXPECT_TRUE(drawn(19, 3)) << "twelve";
    // The diagonal points (8, 8) and (30, 8) are both about 15.6 px from the centre, since 11² +
    // 11² = 242. Their mirrored results show which side is open.
    EXPECT_TRUE(drawn(8, 8)) << "between nine and twelve";
    EXPECT_FALSE(drawn(30, 8)) << "between twelve and three";
    EXPECT_FALSE(drawn(19, 19)) << "the middle";
}
