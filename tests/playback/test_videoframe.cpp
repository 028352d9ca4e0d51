// test-labels: video net
// The player view in a real window: the test pattern reaches the screen through the video
// surface, in the pane and in the full-window route.
#include "engineoptions.h"
#include "mpvengine.h"
#include "screenshots.h"
#include "playerviewstate.h"
#include "streamfixtures.h"
#include "testhttpserver.h"
#include "waituntil.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// Links in the statically built QML plugins so that the harness's Zelvani.Playback import resolves
// when the document is compiled.
Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

namespace {


// Owns a QML engine and the window built from an inline document. The state and view pointers
// point into that window and are valid only while it lives.
struct Harness {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;
    PlayerViewState *state = nullptr;
    QQuickItem *view = nullptr;

    // Compiles the document under a qrc URL so imports resolve against qrc:/qt/qml. It finds the
    // item named "player" and reads its viewState, returning true only when a PlayerViewState was
    // found.
    bool load(const QString &qml)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/harness.qml")));
        root.reset(component.create());
        if (!root) {
            // Only a failed creation records a test failure here; a missing player or state just
            // returns false for the caller's ASSERT.
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        // The window takes over the created root object, and the release leaves root without a
        // claim, so the object is deleted exactly once.
        window.reset(qobject_cast<QQuickWindow *>(root.get()));
        root.release();
        view = window->findChild<QQuickItem *>(QStringLiteral("player"));
        state = view ? view->property("viewState").value<PlayerViewState *>() : nullptr;
        return state != nullptr;
    }
    // Destroys the window while the engine it was created from still exists.
    ~Harness()
    {
        window.reset();
    }
};

// Each of the seven bars of the upper part, sampled at its centre. The pattern's lower quarter
// is dark, so a picture upside down fails here too.
void expectBars(const QImage &image, const QRect &area, const char *where)
{
    // Samples at 22% of the height, inside the upper bars. Each x is the centre of bar i: bar 0 of
    // 7 across 640 px is at int(640 * 0.5 / 7) = 45.
    const QList<QColor> bars = StreamFixtures::barColours();
    const int y = area.top() + int(area.height() * 0.22);
    for (int i = 0; i < bars.size(); ++i) {
        const int x = area.left() + int(area.width() * (i + 0.5) / bars.size());
        const QColor got = image.pixelColor(x, y);
        EXPECT_TRUE(colourNear(got, bars[i])) << where << " bar " << i << " got " << got.name().toStdString()
                                              << " want " << bars[i].name().toStdString();
    }
}

class VideoFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        // The graphics API only takes effect for windows created after it is set, so it comes
        // before any harness is loaded.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QString error;
        ASSERT_TRUE(initialiseMediaEngine(&error)) << error.toStdString();
        ASSERT_TRUE(fx.ok) << fx.error.toStdString();
        // Every PlayerViewState made during a test gets an mpv engine with the player's options
        // and audio output set to null.
        PlayerViewState::setEngineFactory([] {
            auto engine = std::make_shared<MpvEngine>();
            applyPlayerEngineOptions(*engine);
            engine->setOption(QStringLiteral("ao"), QStringLiteral("null"));
            // The test pattern is a few seconds long: keep its last picture up.
            engine->setOption(QStringLiteral("keep-open"), QStringLiteral("yes"));
            return std::shared_ptr<MediaEngine>(engine);
        });
        // The MPEG-TS fixture is served whole from one path, and the HLS playlist and its segments
        // come from the fixture directory.
        server.route(QStringLiteral("/live/bars.ts"), TestHttpResponse::make(200, fixtureBytes(fx.tsPath), "video/mp2t"));
        server.serveDirectory(QStringLiteral("/hls/"), fx.hlsDir);
    }
    // Clears the factory so no later test inherits this mpv setup.
    void TearDown() override { PlayerViewState::setEngineFactory({}); }

    // The first arg fills %1 to %3 with the url, the standalone flag and the kind. The next calls
    // fill %4 and %5 with the window size, then %6 (both x and y) with the margin: 0 standalone,
    // 40 in a pane.
    QString harness(const QString &url, bool standalone, const QString &kind, int w, int h) const
    {
        return QStringLiteral(R"(
import QtQuick
import Zelvani.Playback
Window {
    width: %4; height: %5; visible: true; color: "#0E0D12"
    PlayerView {
        objectName: "player"
        x: %6; y: %6; width: parent.width - 2 * x; height: parent.height - 2 * y
        standalone: %2
        subtitle: "Colour bars · 440 Hz tone"
        entry: ({ id: "bars", title: "Zelvani Test Pattern", url: "%1", kind: "%3", regionCode: "UK" })
        showsFavourite: true
        showsGuide: true
        hasNext: true
        hasPrevious: true
    }
})")
            .arg(url, standalone ? QStringLiteral("true") : QStringLiteral("false"), kind)
            .arg(w)
            .arg(h)
            .arg(standalone ? 0 : 40);
    }

    // Waits for the first picture, then for the window to show it.
    static bool waitForPicture(Harness &h)
    {
        // Waits up to 15 s for the engine's first rendered frame, then 400 ms more for the scene
        // graph to draw it into the window.
        QSignalSpy frames(h.state->engine(), &MediaEngine::firstFrameRendered);
        if (!frames.wait(15000) && frames.isEmpty())
            return false;
        QTest::qWait(400);
        return true;
    }

    const StreamFixtures &fx = StreamFixtures::get();
    TestHttpServer server;
};

} // namespace

TEST_F(VideoFrame, TestPatternReachesTheScreen)
{
    Harness h;
    // Standalone in 640 x 480, so a 4:3 picture fills the whole window and the bars are checked
    // across all of it.
    ASSERT_TRUE(h.load(harness(server.url(QStringLiteral("/live/bars.ts")), true, QStringLiteral("live"), 640, 480)));
    ASSERT_TRUE(waitForPicture(h));
    const QImage image = h.window->grabWindow();
    saveScreenshot(image, "player-live-standalone.png");
    expectBars(image, QRect(0, 0, 640, 480), "standalone");
}

TEST_F(VideoFrame, FullWindowModeMovesThePictureWithoutReopening)
{
    Harness h;
    // In a pane with a 40 px margin, the player is 1200 x 640 inside the 1280 x 720 window.
    ASSERT_TRUE(h.load(harness(server.url(QStringLiteral("/hls/index.m3u8")), false, QStringLiteral("movie"), 1280, 720)));
    ASSERT_TRUE(waitForPicture(h));
    saveScreenshot(h.window->grabWindow(), "player-movie-embedded.png");
    // Taken before entering full-window mode; it must be unchanged afterwards, showing the stream
    // was never reopened.
    const int generation = h.state->generation();

    h.state->enterFullscreen();
    // Waits up to 2 s until an item appears under the window's content item, then 600 ms for the
    // picture to be redrawn there.
    ASSERT_TRUE(waitUntil([&] { return h.window->contentItem()->findChild<QQuickItem *>() != nullptr; }, 2000));
    QTest::qWait(600);
    const QImage full = h.window->grabWindow();
    saveScreenshot(full, "player-movie-fullwindow.png");
    // 4:3 picture centred in the 16:9 window.
    expectBars(full, QRect(160, 0, 960, 720), "full window");

    // Escape closes the route; the stream goes on.
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !h.state->fullscreenUp(); }, 2000));
    QTest::qWait(400);
    EXPECT_EQ(h.state->generation(), generation);
    // In the 1200 x 640 pane at (40, 40), a 4:3 picture is about 853 px wide, which leaves about
    // 173 px on each side.
    expectBars(h.window->grabWindow(), QRect(40 + 173, 40, 1200 - 346, 640), "pane again");
}
