// test-labels: video net
// The trailer page with the real engine: a video-only stream with its separate audio, both from
// the loopback server through the fake yt-dlp, plays with an audio track; at its end it stays
// open, and Replay plays it again.
#include "engineoptions.h"
#include "fakeytdlp.h"
#include "mpvengine.h"
#include "streamfixtures.h"
#include "testhttpserver.h"
#include "trailerplayerpagestate.h"
#include "trailerresolver.h"
#include "waituntil.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelvani;

TEST(TrailerVideo, VideoOnlyCandidatePlaysWithItsAudioAndReplaysAfterTheEnd)
{
    const StreamFixtures &fx = StreamFixtures::get();
    ASSERT_TRUE(fx.ok) << fx.error.toStdString();
    QString error;
    ASSERT_TRUE(initialiseMediaEngine(&error)) << error.toStdString();
    TestHttpServer server;
    server.serveDirectory("/media/", QFileInfo(fx.videoOnlyPath).absolutePath());
    const QString videoUrl = server.url("/media/video.mp4");
    const QString audioUrl = server.url("/media/audio.m4a");
    FakeYtDlp ytdlp;
    ytdlp.answer("android", ytDlpJson({FakeFormat::video(videoUrl, fx.height), FakeFormat::audio(audioUrl)}));
    TrailerResolver::reset();

    std::shared_ptr<MpvEngine> engine;
    TrailerPlayerPageState::setEngineFactory([&engine] {
        MediaEngineConfig config;
        config.demuxerBufferBytes = 32 * 1024 * 1024;
        config.keepOpen = true;
        engine = std::make_shared<MpvEngine>(config);
        // No window and no sound card here.
        engine->setOption("vo", "null");
        engine->setOption("ao", "null");
        return std::shared_ptr<MediaEngine>(engine);
    });
    auto page = std::make_unique<TrailerPlayerPageState>();
    page->setTrailerKey("dQw4w9WgXcQ");
    page->initialise();

    ASSERT_TRUE(waitUntil([&] { return page->started() && page->playing(); }, 20000))
        << page->errorText().toStdString();
    ASSERT_EQ(page->candidates().size(), 1);
    EXPECT_TRUE(page->candidates()[0].hasSeparateAudio());
    ASSERT_TRUE(waitUntil([&] { return !engine->audioTracks().isEmpty(); }, 5000));
    // Through the "audio-files" list, so no track was added as well.
    QTest::qWait(300);
    EXPECT_EQ(engine->audioTracks().size(), 1);
    EXPECT_FALSE(page->audioAttached());
    // Cleared, then the one URL whole.
    EXPECT_EQ(engine->propertyText("audio-files"), audioUrl);
    EXPECT_GE(server.requestCount("/media/audio.m4a"), 2); // the probe and the engine

    // To the end: it stays open there and shows Replay.
    page->overlay()->seekRelative(10);
    ASSERT_TRUE(waitUntil([&] { return page->completed(); }, 15000));
    EXPECT_FALSE(page->playing());
    EXPECT_TRUE(page->overlay()->controlsShown());

    page->toggleTrailerPlayback();
    EXPECT_EQ(page->overlay()->osdText(), "Replaying");
    ASSERT_TRUE(waitUntil([&] { return page->playing() && !page->completed(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return page->overlay()->position() > 0 && page->overlay()->position() < fx.seconds - 1; }, 5000));

    page.reset();
    TrailerPlayerPageState::setEngineFactory({});
    TrailerResolver::reset();
    waitUntil([] { return false; }, 200); // the release finishes
}
