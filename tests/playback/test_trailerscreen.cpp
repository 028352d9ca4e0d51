// test-labels: video net
// The trailer page in a real window with the real engine: a first candidate that answers but
// does not play gives way to the next, whose test pattern reaches the screen under the bars;
// a trailer none of whose streams plays shows the error card.
#include "fakeytdlp.h"
#include "mpvengine.h"
#include "screenshots.h"
#include "streamfixtures.h"
#include "testhttpserver.h"
#include "trailerplayerpagestate.h"
#include "trailerresolver.h"
#include "waituntil.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Zelvani_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

namespace {

// The pixel checks below compute their sample points from this window size.
const int windowWidth = 960;
const int windowHeight = 540;

class TrailerScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        // Qt requires the graphics API to be chosen before the first QQuickWindow is created.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QString error;
        ASSERT_TRUE(initialiseMediaEngine(&error)) << error.toStdString();
        ASSERT_TRUE(fx.ok) << fx.error.toStdString();
        TrailerResolver::reset();
        TrailerPlayerPageState::setEngineFactory([] {
            MediaEngineConfig config;
            config.demuxerBufferBytes = 32 * 1024 * 1024;
            config.keepOpen = true;
            auto engine = std::make_shared<MpvEngine>(config);
            // Sound goes to the null output; video still renders into the window, which the
            // screenshots check.
            engine->setOption(QStringLiteral("ao"), QStringLiteral("null"));
            return std::shared_ptr<MediaEngine>(engine);
        });
        // Serves the fixture directory, so "/media/video.mp4" and "/media/audio.m4a" are the
        // fixture files.
        server.serveDirectory("/media/", QFileInfo(fx.videoOnlyPath).absolutePath());
        // Answers the probe, but is no stream.
        server.route("/broken.m3u8", TestHttpResponse::make(200, "this is not a playlist", "application/vnd.apple.mpegurl"));
    }
    void TearDown() override
    {
        // The window goes first, while the engine factory is still set.
        window.reset();
        TrailerPlayerPageState::setEngineFactory({});
        TrailerResolver::reset();
    }

    // Builds the window from inline QML, pushes a TrailerPlayerPage for the key through Routes,
    // and returns the page's state with short test timings; returns nullptr after recording the
    // QML error.
    TrailerPlayerPageState *open(const QString &key)
    {
        const QString qml = QStringLiteral(R"(
import QtQuick
import Zelvani.Controls
import Zelvani.Playback
Window {
    width: %1; height: %2; visible: true; color: "black"
    function open(key) { return Routes.push(trailer, { trailerKey: key, title: "Zelvani Test Pattern", backdropUrl: "" }) }
    Component { id: trailer; TrailerPlayerPage {} }
    ShortcutScope {
        anchors.fill: parent
        focus: true
        PageStack { anchors.fill: parent }
    }
})")
                                .arg(windowWidth)
                                .arg(windowHeight);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/trailerscreen.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QVariant page;
        // The QML function returns the pushed page item as a QVariant.
        QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, key));
        auto *state = page.value<QQuickItem *>()->property("pageState").value<TrailerPlayerPageState *>();
        TrailerPlayerPageState::Timings timings;
        timings.errorGraceMs = 300;
        timings.watchdogMs = 4000;
        timings.hideMs = 60000; // the bars stay up for the picture
        // Only the page found here gets these timings.
        state->setTimings(timings);
        return state;
    }

    const StreamFixtures &fx = StreamFixtures::get();
    TestHttpServer server;
    FakeYtDlp ytdlp;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(TrailerScreen, FallsBackToTheNextCandidateAndShowsThePictureUnderTheBars)
{
    ytdlp.answer("android", ytDlpJson({FakeFormat::hls(server.url("/broken.m3u8")),
                                       FakeFormat::video(server.url("/media/video.mp4"), fx.height),
                                       FakeFormat::audio(server.url("/media/audio.m4a"))}));
    TrailerPlayerPageState *state = open("dQw4w9WgXcQ");
    ASSERT_TRUE(state);
    ASSERT_TRUE(waitUntil([&] { return state->started() && state->playing(); }, 20000)) << state->errorText().toStdString();
    // Index 1 means the broken hls candidate was dropped and the video-only one with its audio is
    // playing.
    EXPECT_EQ(state->candidateIndex(), 1);
    EXPECT_EQ(state->candidateLabel(), QStringLiteral("%1p").arg(fx.height));
    // Leaves time for frames to reach the window before it is grabbed.
    QTest::qWait(800);

    const QImage image = window->grabWindow();
    saveScreenshot(image, "trailer-playing.png");
    // Fit: the 4:3 picture stands centred between black bands.
    const int pictureWidth = windowHeight * fx.width / fx.height;
    const int left = (windowWidth - pictureWidth) / 2;
    const QList<QColor> bars = StreamFixtures::barColours();
    for (int i = 0; i < bars.size(); ++i) {
        // Samples the middle of bar i at 30% of the height, for example at 120 + 720 * 0.5 / n for
        // the first bar.
        const QColor got = image.pixelColor(left + int(pictureWidth * (i + 0.5) / bars.size()), int(windowHeight * 0.3));
        EXPECT_TRUE(colourNear(got, bars[i])) << "bar " << i << " got " << got.name().toStdString();
    }
    // Half of the left margin (x = 60) lies inside the black band.
    EXPECT_EQ(image.pixelColor(left / 2, windowHeight / 2), QColor(Qt::black));
}

TEST_F(TrailerScreen, NoStreamPlaysShowsTheErrorCard)
{
    // Only the broken playlist is offered: it passes the probe but cannot play, so the page runs
    // out of candidates.
    ytdlp.answer("android", ytDlpJson({FakeFormat::hls(server.url("/broken.m3u8"))}));
    TrailerPlayerPageState *state = open("dQw4w9WgXcQ");
    ASSERT_TRUE(state);
    ASSERT_TRUE(waitUntil([&] { return !state->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(state->errorText(), "Could not play trailer in-app. You can retry or open it on YouTube.");
    QTest::qWait(400);
    const QImage image = window->grabWindow();
    saveScreenshot(image, "trailer-error.png");
    // The card's dark surface in the middle of the black page.
    EXPECT_TRUE(colourNear(image.pixelColor(windowWidth / 2 - 150, windowHeight / 2 - 80), QColor(0x16, 0x14, 0x1B), 12));
}
