// test-labels: net
// Short guides from a loopback Xtream panel with delayed answers: the latest request wins, empty
// answers are not kept, channels without a stream id ask nothing, and the preview and both sheets
// use what arrived.
#include "livechannelviewstate.h"
#include "livefixtures.h"
#include "livetvscreenstate.h"
#include "testhttpserver.h"
#include "waituntil.h"
#include "xtreamclient.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

// A panel whose short guide for stream 1 answers late; stream 3 has no listings.
struct Panel {
    TestHttpServer server;
    std::shared_ptr<XtreamClient> client;
    std::atomic<int> requests{0};

    Panel()
    {
        clearXtreamCaches();
        server.route("/player_api.php", [this](const TestHttpRequest &r) {
            ++requests;
            const QString stream = r.queryValue("stream_id");
            if (stream == "3")
                return TestHttpResponse::json(R"({"epg_listings":[]})");
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            QByteArray body = "{\"epg_listings\":[";
            for (int i = 0; i < 4; ++i) {
                if (i)
                    body += ',';
                // One ended, one running, two to come.
                body += QStringLiteral(R"({"title":"Stream %1 show %2","description":"","start_timestamp":"%3","stop_timestamp":"%4"})")
                            .arg(stream).arg(i).arg(now - 5400 + i * 3600).arg(now - 1800 + i * 3600).toUtf8();
            }
            body += "]}";
            TestHttpResponse answer = TestHttpResponse::json(body);
            answer.delayMs = stream == "1" ? 600 : 0;
            return answer;
        });
        client = std::make_shared<XtreamClient>(server.baseUrl(), "user", "pass");
    }
};

LibraryPtr library()
{
    auto lib = std::make_shared<PlaylistLibrary>();
    for (int i = 1; i <= 4; ++i) {
        PlaylistEntry e = liveEntry({"Channel"}, i);
        e.title = QStringLiteral("Channel %1").arg(i);
        if (i != 4)
            e.streamId = i;
        lib->live.append(e);
    }
    return lib;
}

} // namespace

TEST(LiveShortGuide, TheLatestRequestWinsAndFeedsThePreviewAndSheet)
{
    Panel panel;
    LiveTvScreenState tab;
    tab.setXtreamClient(panel.client);
    tab.setPreviewShown(true);
    tab.setLibrary(library());
    // Start selects channel 1 and asks for its (slow) guide; channel 2 is picked before it answers.
    ASSERT_TRUE(waitUntil([&] { return tab.selected().has_value(); }));
    tab.selectChannel(1);
    ASSERT_TRUE(waitUntil([&] { return tab.shortEpgCache().contains(tab.selected()->id); }));
    waitUntil([] { return false; }, 900);
    EXPECT_EQ(tab.shortEpgCache().size(), 1); // channel 1's late answer was dropped, even for channel 1
    EXPECT_EQ(tab.shortEpgRequests(), 2);

    // The preview shows the running programme; the tab's sheet the three that have not ended.
    EXPECT_EQ(tab.previewProgramme().value<EpgProgramme>().title, "Stream 2 show 1");
    const QVariantList rows = tab.guideSheet().value("rows").toList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.first().toMap().value("running").toBool());

    // An empty answer and a channel without a stream id leave the cache alone.
    const int before = panel.requests;
    tab.selectChannel(2);
    tab.selectChannel(3);
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(panel.requests, before + 1);
    EXPECT_EQ(tab.shortEpgCache().size(), 1);
    EXPECT_EQ(tab.guideSheet().value("emptyText").toString(), "No EPG program listings for this channel.");
}

TEST(LiveShortGuide, ThePageKeepsItsOwnCacheAndListsEndedProgrammesToo)
{
    Panel panel;
    LiveChannelViewState page;
    PlaylistEntry channel = liveEntry({"Two"}, 2);
    channel.streamId = 2;
    page.setChannel(channel);
    page.setXtreamClient(panel.client);
    page.start();
    ASSERT_TRUE(waitUntil([&] { return !page.shortEpgCache().isEmpty(); }));
    EXPECT_EQ(page.currentProgramme().value<EpgProgramme>().title, "Stream 2 show 1");
    EXPECT_EQ(page.guideSheet().value("rows").toList().size(), 4);

    // A page that is gone drops its answer.
    auto *late = new LiveChannelViewState;
    PlaylistEntry slow = liveEntry({"One"}, 1);
    slow.streamId = 1;
    late->setChannel(slow);
    late->setXtreamClient(panel.client);
    late->start();
    delete late;
    waitUntil([] { return false; }, 900); // the answer arrives for a page that is gone
    SUCCEED();
}
