// test-labels: gui net
// The Live TV tab in the whole UI on a loopback playlist and guide, with a scripted engine, driven
// by keys alone: a region chip, a category from the column and from the picker, the search, the
// guide sheet, and in a narrow window the channel page with its way back to the resume bar.
#include "../playback/fakeengine.h"
#include "../playback/screenshots.h"
#include "gamepadbridge.h"
#include "liveapp.h"
#include "playerviewstate.h"
#include "quickfind.h"

#include <SDL.h>

#include <algorithm>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

class LiveTvScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlayerViewState::setEngineFactory([] { return std::shared_ptr<MediaEngine>(std::make_shared<FakeEngine>()); });
    }
    void TearDown() override { PlayerViewState::setEngineFactory({}); }

    QStringList titles(LiveTvScreenState *live) const
    {
        QStringList out;
        for (int row = 0; row < live->channels()->rowCount(); ++row)
            out << live->channels()->entryAt(row).name;
        return out;
    }
};

// The playlist comes 1.5 s after the window opens, so the tab waits for its first library.
void serveLatePlaylist(LiveApp &app)
{
    TestHttpResponse late = TestHttpResponse::make(200, livePlaylist(app.server.baseUrl(), [](int n) {
        return QStringLiteral("/stream/%1.ts").arg(n);
    }), "audio/x-mpegurl");
    late.delayMs = 1500;
    app.server.route("/list.m3u", late);
}

} // namespace

TEST_F(LiveTvScreen, FiltersSearchAndGuideByKeys)
{
    LiveApp app;
    ASSERT_TRUE(app.start(1200, 800));
    LiveTvScreenState *live = app.live();
    EXPECT_EQ(live->filteredCount(), 28); // the adult and the offline rows are hidden
    EXPECT_EQ(live->regionCount(), 5);    // UK, FR, DE, AR (for SA) and SA
    EXPECT_TRUE(app.item("categoryColumnPane")->isVisible());
    EXPECT_FALSE(app.item("categoryPill")->isVisible());

    // A region chip, then a category of the column.
    ASSERT_TRUE(app.tabTo("region_UK"));
    app.key(Qt::Key_Return);
    EXPECT_EQ(live->regionFilter(), "UK");
    EXPECT_EQ(live->filteredCount(), 7);
    ASSERT_TRUE(app.tabTo("category_UK | News"));
    app.key(Qt::Key_Return);
    EXPECT_EQ(live->categoryFilter(), "UK | News");
    EXPECT_EQ(titles(live), (QStringList{"UK: News 24", "UK: World News", "UK: Info Live"}));

    // The search commits after its debounce and narrows the category's rows.
    ASSERT_TRUE(app.tabTo("liveSearch"));
    app.type("news");
    EXPECT_EQ(live->searchText(), "");
    ASSERT_TRUE(waitUntil([&] { return live->searchText() == "news"; }));
    EXPECT_EQ(titles(live), (QStringList{"UK: News 24", "UK: World News", "UK: Info Live"}));
    app.type(" 24");
    ASSERT_TRUE(waitUntil([&] { return live->searchText() == "news 24"; }));
    EXPECT_EQ(titles(live), QStringList{"UK: News 24"});

    // The guide sheet of the preview: its close button has the focus, Return closes it.
    ASSERT_TRUE(app.tabTo([](QQuickItem *i) { return i->property("tooltip").toString() == "TV Guide"; }));
    app.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.focusedName() == "guideClose"; }));
    QQuickItem *rows = app.item("guideRows");
    ASSERT_TRUE(rows);
    EXPECT_GE(rows->property("count").toInt(), 1);
    app.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.focused() && app.focused()->property("tooltip").toString() == "TV Guide"; }));

    // Narrower: the category pill opens the picker; its search and rows by keys.
    app.resize(1000, 800);
    ASSERT_TRUE(app.item("categoryPill")->isVisible());
    ASSERT_TRUE(app.tabTo("categoryPill"));
    app.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.focusedName() == "categorySearch"; }));
    app.type("sport");
    app.key(Qt::Key_Down);
    EXPECT_EQ(app.focusedName(), "allCategories");
    app.key(Qt::Key_Down);
    EXPECT_EQ(app.focusedName(), "categoryRow_UK | Sports");
    app.key(Qt::Key_Return);
    EXPECT_EQ(live->categoryFilter(), "UK | Sports");
    EXPECT_EQ(live->regionFilter(), "UK");
    ASSERT_TRUE(waitUntil([&] { return app.focusedName() == "categoryPill"; }));

    // Reset by keys brings every channel back.
    ASSERT_TRUE(app.tabTo("resetButton"));
    app.key(Qt::Key_Return);
    EXPECT_EQ(live->filteredCount(), 28);
    EXPECT_FALSE(live->hasActiveFilter());
}

// The shell hides the tab until its first library arrives; the rows' warm-up is drawn meanwhile,
// and goes once the tab shows every part.
TEST_F(LiveTvScreen, WarmUpIsDrawnWhileTheTabWaitsForItsFirstLibrary)
{
    LiveApp app;
    serveLatePlaylist(app);
    ASSERT_TRUE(app.open(1200, 800));
    auto *warmUp = app.item("liveWarmUp");
    ASSERT_TRUE(warmUp);
    ASSERT_TRUE(waitUntil([&] { return warmUp->property("item").value<QQuickItem *>() != nullptr; }));
    EXPECT_FALSE(app.item("livePage")->isVisible());
    EXPECT_TRUE(warmUp->property("item").value<QQuickItem *>()->isVisible()) << "a hidden warm-up is never drawn";
    ASSERT_TRUE(waitUntil([&] { return app.item("liveTvScreen")->property("everyPartShown").toBool(); }, 20000));
    EXPECT_EQ(warmUp->property("item").value<QQuickItem *>(), nullptr);
}

// The first library's pass builds the rows alone: the region chips, the category column and the
// preview come after it, a part at a time, and none of them is there before its part.
TEST_F(LiveTvScreen, FirstLibraryComesAPartAtATime)
{
    LiveApp app;
    serveLatePlaylist(app);
    ASSERT_TRUE(app.open(1200, 800));
    ASSERT_TRUE(waitUntil([&] { return app.live() != nullptr; }));
    LiveTvScreenState *live = app.live();
    QQuickItem *screen = app.item("liveTvScreen");
    QQuickItem *chips = app.item("regionChips");
    QQuickItem *column = app.item("categoryColumn");
    QQuickItem *preview = app.item("previewPane");
    ASSERT_TRUE(chips && column && preview);
    // Looked at after every change of the tab's state once the library has rows, the bindings
    // having followed it.
    int rowsAtFirstPass = -1;
    int chipsEarly = 0;
    int categoriesEarly = 0;
    bool previewEarly = false;
    const auto look = [&] {
        if (live->filteredCount() == 0)
            return;
        const int part = screen->property("partsShown").toInt();
        if (rowsAtFirstPass < 0)
            rowsAtFirstPass = app.item("channelList")->property("count").toInt();
        if (part < 2)
            chipsEarly = std::max(chipsEarly, chips->property("count").toInt());
        if (part < 3)
            categoriesEarly = std::max(categoriesEarly, column->property("count").toInt());
        if (part < 4)
            previewEarly = previewEarly || preview->isVisible();
    };
    QObject::connect(live, &LiveTvScreenState::changed, chips, look);
    QObject::connect(live, &LiveTvScreenState::passCompleted, chips, look);
    ASSERT_TRUE(waitUntil([&] { return screen->property("everyPartShown").toBool(); }, 20000));
    EXPECT_GT(rowsAtFirstPass, 0);
    EXPECT_EQ(chipsEarly, 0);
    EXPECT_EQ(categoriesEarly, 0);
    EXPECT_FALSE(previewEarly);
    EXPECT_GT(chips->property("count").toInt(), 0);
    EXPECT_GT(column->property("count").toInt(), 0);
    EXPECT_TRUE(preview->isVisible());
}

TEST_F(LiveTvScreen, ChannelPageReturnsItsChannelToTheResumeBar)
{
    LiveApp app;
    ASSERT_TRUE(app.start(700, 800));
    LiveTvScreenState *live = app.live();
    EXPECT_FALSE(app.item("previewPane")->isVisible());
    EXPECT_TRUE(app.item("regionChips")->isVisible());
    EXPECT_FALSE(app.item("resumeBar")->isVisible());

    ASSERT_TRUE(app.tabTo("channelRow_0"));
    app.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app.item("liveChannelView") != nullptr; }));
    QQuickItem *page = app.item("liveChannelView");
    auto *pageState = page->property("pageState").value<LiveChannelViewState *>();
    ASSERT_TRUE(pageState);
    EXPECT_EQ(pageState->currentChannel().name, "UK: News 24");

    // One stream at a time: a window widened under the page gets a preview that stays idle.
    app.resize(1200, 800);
    ASSERT_TRUE(waitUntil([&] { return app.item("previewPlayer") != nullptr; }));
    auto *preview = app.item("previewPlayer")->property("viewState").value<PlayerViewState *>();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->autoPlay());
    app.resize(700, 800);

    // Page Up is the player's next channel; Back leaves with that one.
    QQuickItem *player = page->findChild<QQuickItem *>("channelPagePlayer");
    ASSERT_TRUE(waitUntil([&] { return app.focused() && player->isAncestorOf(app.focused()); }));
    app.key(Qt::Key_PageUp);
    EXPECT_EQ(pageState->currentChannel().name, "UK: World News");
    app.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return app.item("liveChannelView") == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return app.item("resumeBar")->isVisible(); }));
    EXPECT_EQ(live->lastOpenedTitle(), "World News");
    EXPECT_EQ(app.focusedName(), "channelRow_0");

    // Both channels were recorded as played (the newest first).
    ASSERT_TRUE(waitUntil([&] { return app.store->recents().size() == 2; }));
    EXPECT_EQ(app.store->recents().first(), live->lastOpenedChannel().value<PlaylistEntry>().id);
}

TEST_F(LiveTvScreen, EveryWayOutOfTheChannelPageReturnsTheCurrentChannel)
{
    LiveApp app;
    ASSERT_TRUE(app.start(700, 800));
    LiveTvScreenState *live = app.live();
    GamepadBridge pad(app.window.get());
    const auto centreOf = [](QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    struct Case {
        const char *name;
        std::function<void(QQuickItem *page)> leave;
    };
    const Case cases[] = {
        {"Escape", [&](QQuickItem *) { app.key(Qt::Key_Escape); }},
        {"Back key", [&](QQuickItem *) { app.key(Qt::Key_Back); }},
        {"game pad B", [&](QQuickItem *) {
             pad.sendButton(SDL_CONTROLLER_BUTTON_B, true);
             pad.sendButton(SDL_CONTROLLER_BUTTON_B, false);
         }},
        {"mouse back button", [&](QQuickItem *page) {
             QTest::mouseClick(app.window.get(), Qt::BackButton, {}, centreOf(page));
         }},
        {"on-screen Back", [&](QQuickItem *page) {
             QQuickItem *back = nullptr;
             for (QQuickItem *item : page->findChildren<QQuickItem *>())
                 if (item->property("tooltip").toString() == "Back" && item->isVisible())
                     back = item;
             ASSERT_TRUE(back);
             QTest::mouseClick(app.window.get(), Qt::LeftButton, {}, centreOf(back));
         }},
    };
    for (const Case &c : cases) {
        live->clearLastOpened();
        live->openChannelView(QVariant::fromValue(live->channels()->entryAt(0)));
        ASSERT_TRUE(waitUntil([&] { return app.item("liveChannelView") != nullptr; })) << c.name;
        QQuickItem *page = app.item("liveChannelView");
        auto *pageState = page->property("pageState").value<LiveChannelViewState *>();
        QQuickItem *player = page->findChild<QQuickItem *>("channelPagePlayer");
        ASSERT_TRUE(waitUntil([&] { return app.focused() && player->isAncestorOf(app.focused()); })) << c.name;
        app.key(Qt::Key_PageUp);
        ASSERT_EQ(pageState->currentChannel().name, "UK: World News") << c.name;
        c.leave(page);
        ASSERT_TRUE(waitUntil([&] { return app.item("liveChannelView") == nullptr; })) << c.name;
        EXPECT_EQ(live->lastOpenedTitle(), "World News") << c.name;
    }
}

TEST_F(LiveTvScreen, CustomFiltersBringTheCategoryPillBesideTheColumn)
{
    LiveApp app;
    ASSERT_TRUE(app.start(1366, 820));
    LiveTvScreenState *live = app.live();
    QQuickItem *pill = app.item("categoryPill");
    EXPECT_TRUE(app.item("categoryColumnPane")->isVisible());
    EXPECT_FALSE(pill->isVisible());

    ASSERT_TRUE(live->saveCustomFilter("Weekend", "", {"UK | News"}));
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible(); }));
    EXPECT_EQ(pill->property("label").toString(), "Weekend");
    ASSERT_TRUE(app.tabTo("categoryPill"));
    app.key(Qt::Key_Return);
    const auto find = [&](const QString &name) { return findItem(app.window->contentItem(), name); };
    ASSERT_TRUE(waitUntil([&] { return find("customChip_Weekend") && find("customChip_Weekend")->isVisible(); }));
    LiveApp::spin(300);
    saveScreenshot(app.window->grabWindow(), "custom-filter-chip-1366x820.png");

    // Deleting the last filter hides the pill again.
    live->deleteCustomFilter(live->customFilterId());
    ASSERT_TRUE(waitUntil([&] { return !pill->isVisible(); }));
}

TEST_F(LiveTvScreen, ChipRowsStartAtTheirFirstChipAfterReset)
{
    struct Case {
        const char *row, *first;
        bool genre;
        int width, height;
    };
    const Case cases[] = {
        {"regionChips", "regionAll", false, 700, 800},
        {"columnGenreStrip", "genre_ALL", true, 1366, 820},
    };
    for (const Case &c : cases) {
        LiveApp app;
        ASSERT_TRUE(app.start(c.width, c.height)) << c.row;
        LiveTvScreenState *live = app.live();
        const QString far = c.genre ? "genre_" + live->genreChips().constLast().toMap().value("value").toString()
                                    : QStringLiteral("region_SA");
        const auto filter = [&] { return c.genre ? live->genreFilter() : live->regionFilter(); };
        QQuickItem *row = app.item(c.row);
        ASSERT_TRUE(row && row->isVisible()) << c.row;
        const auto firstChipOffset = [&] {
            QQuickItem *contentItem = row->property("contentItem").value<QQuickItem *>();
            QQuickItem *first = nullptr;
            for (QQuickItem *item : contentItem->childItems())
                if (item->objectName() == QLatin1String(c.first))
                    first = item;
            return first ? first->mapToItem(row, QPointF(0, 0)).x() : -1000.0;
        };
        // A chip at the far end: the row scrolls to it, and the chips change width as it is chosen.
        ASSERT_TRUE(app.tabTo(far)) << c.row;
        app.key(Qt::Key_Return);
        ASSERT_NE(filter(), "ALL") << c.row;
        LiveApp::spin(300);
        ASSERT_LT(firstChipOffset(), -50.0) << c.row;
        ASSERT_TRUE(app.tabTo("resetButton")) << c.row;
        LiveApp::spin(300); // the chips passed on the way have scrolled the row to its end
        ASSERT_LT(firstChipOffset(), -50.0) << c.row;
        app.key(Qt::Key_Return);
        EXPECT_EQ(filter(), "ALL") << c.row;
        LiveApp::spin(300);
        EXPECT_NEAR(firstChipOffset(), 0.0, 0.5) << c.row;
    }
}
