// test-labels: gui net
// The whole UI on a loopback playlist and guide with a scripted engine, driven by the mouse: an
// open sheet takes the pointer, and nothing under it does. On the channel page the guide sheet's
// list, pulled down at its top, drags the sheet as its handle does, and the player's volume under
// it stays; on the Live TV tab a click or a long press on the guide sheet never reaches the
// channel row under it.
#include "../playback/fakeengine.h"
#include "liveapp.h"
#include "playerviewstate.h"
#include "quickfind.h"

#include <QPointer>
#include <QSignalSpy>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

class LiveSheetPointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlayerViewState::setEngineFactory([] { return std::shared_ptr<MediaEngine>(std::make_shared<FakeEngine>()); });
    }
    void TearDown() override { PlayerViewState::setEngineFactory({}); }

    // The loopback guide has been read, so a sheet lists its programmes.
    static bool guideLoaded(LiveTvScreenState *live)
    {
        return waitUntil([live] {
            const GuidePtr guide = live->property("guide").value<GuideHandle>().ptr;
            return guide && !guide->isGuideEmpty() && !live->guideSyncing();
        });
    }
    // Opens the guide sheet of `screen` (the tab or the channel page) and waits until it is up.
    static QObject *openGuide(QQuickItem *screen)
    {
        QMetaObject::invokeMethod(screen, "showGuideSheet");
        QObject *sheet = nullptr;
        waitUntil([&] {
            sheet = screen->findChild<QObject *>(QStringLiteral("guideSheet"));
            return sheet && sheet->property("opened").toBool();
        });
        // The next frame: the sheet is laid out where the pointer goes.
        QSignalSpy frame(screen->window(), &QQuickWindow::frameSwapped);
        screen->window()->update();
        frame.wait(2000);
        return sheet;
    }
};

QPoint scenePoint(const QQuickItem *item, qreal x, qreal y)
{
    return item->mapToScene(QPointF(x, y)).toPoint();
}

} // namespace

TEST_F(LiveSheetPointer, ChannelPageGuideSheetFollowsItsDragsAndThePlayerKeepsItsVolume)
{
    LiveApp app;
    ASSERT_TRUE(app.start(700, 800));
    LiveTvScreenState *live = app.live();
    ASSERT_TRUE(guideLoaded(live));
    live->openChannelView(QVariant::fromValue(live->channels()->entryAt(0)));
    ASSERT_TRUE(waitUntil([&] { return app.item("liveChannelView") != nullptr; }));
    QQuickItem *page = app.item("liveChannelView");
    auto *player = page->findChild<QQuickItem *>("channelPagePlayer")->property("viewState").value<PlayerViewState *>();
    ASSERT_TRUE(player && player->hasEntry());
    const double volume = player->overlay()->volume();

    struct Case {
        const char *name;
        const char *grip;
        qreal y; // where the press lands in the grip
        int distance;
        bool closes;
    };
    const Case cases[] = {
        {"list pulled down at its top", "guideRows", 40, 100, false},
        {"handle", "guideHandle", 9, 100, false},
        {"list pulled past the bottom", "guideRows", 40, 340, true},
        {"handle past the bottom", "guideHandle", 9, 340, true},
    };
    for (const Case &c : cases) {
        QPointer<QObject> sheet = openGuide(page);
        ASSERT_TRUE(sheet) << c.name;
        auto *grip = sheet->findChild<QQuickItem *>(c.grip);
        ASSERT_TRUE(grip) << c.name;
        const double before = sheet->property("fraction").toDouble();
        // On the right half, where a drag over the player sets its volume.
        const QPoint start = scenePoint(grip, grip->width() * 0.75, c.y);
        QTest::mousePress(app.window.get(), Qt::LeftButton, {}, start);
        bool volumeDragged = false;
        for (int d = 10; d <= c.distance; d += 10) {
            QTest::mouseMove(app.window.get(), start + QPoint(0, d), 10);
            volumeDragged = volumeDragged || player->overlay()->volumeDragging();
        }
        const bool wentDuringDrag = !sheet;
        const double pulled = sheet ? sheet->property("fraction").toDouble() : 0;
        QTest::mouseRelease(app.window.get(), Qt::LeftButton, {}, start + QPoint(0, c.distance), 10);
        ASSERT_FALSE(wentDuringDrag) << c.name << ": the sheet went while the pointer was down";

        EXPECT_FALSE(volumeDragged) << c.name;
        EXPECT_EQ(player->overlay()->volume(), volume) << c.name;
        if (c.closes) {
            EXPECT_DOUBLE_EQ(pulled, 0.35) << c.name << ": the lowest height";
            EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->property("visible").toBool(); })) << c.name;
        } else {
            // 100 px of 800 less the drag threshold.
            EXPECT_LT(pulled, before - 0.06) << c.name;
            EXPECT_TRUE(sheet->property("opened").toBool()) << c.name;
            QMetaObject::invokeMethod(sheet, "close");
        }
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !sheet;
        })) << c.name;
    }
    // The player takes a drag again once the sheet is gone.
    const QPoint start = scenePoint(page, page->width() * 0.75, page->height() * 0.4);
    QTest::mousePress(app.window.get(), Qt::LeftButton, {}, start);
    for (int d = 10; d <= 100; d += 10)
        QTest::mouseMove(app.window.get(), start + QPoint(0, d), 10);
    EXPECT_TRUE(player->overlay()->volumeDragging());
    QTest::mouseRelease(app.window.get(), Qt::LeftButton, {}, start + QPoint(0, 100), 10);
    EXPECT_LT(player->overlay()->volume(), volume);
}

TEST_F(LiveSheetPointer, ClickAndLongPressOnTheTabsGuideSheetNeverReachTheRowUnderIt)
{
    LiveApp app;
    ASSERT_TRUE(app.start(1200, 800));
    LiveTvScreenState *live = app.live();
    ASSERT_TRUE(guideLoaded(live));
    live->selectChannel(0);
    QObject *sheet = openGuide(app.item("liveTvScreen"));
    ASSERT_TRUE(sheet);
    auto *rows = sheet->findChild<QQuickItem *>("guideRows");
    ASSERT_TRUE(rows);
    const QRectF sheetRows = rows->mapRectToScene(QRectF(0, 0, rows->width(), rows->height()));

    // A channel row under the sheet's list, and the sheet's own row card over it.
    QQuickItem *under = nullptr;
    QPoint point;
    for (int i = 0; i < live->filteredCount() && !under; ++i) {
        QQuickItem *row = findItem(app.window->contentItem(), QStringLiteral("channelRow_%1").arg(i));
        if (!row || !row->isVisible())
            continue;
        const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())) & sheetRows;
        if (box.height() >= 20 && box.width() >= 40 && box.top() < sheetRows.top() + 100) {
            under = row;
            point = box.center().toPoint();
        }
    }
    ASSERT_TRUE(under) << "no channel row lies under the sheet";
    QObject *sheetTap = nullptr;
    const std::function<void(QQuickItem *)> findTap = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible() || !child->mapRectToScene(QRectF(0, 0, child->width(), child->height())).contains(point))
                continue;
            for (QObject *handler : child->children())
                if (handler->inherits("QQuickTapHandler"))
                    sheetTap = handler;
            findTap(child);
        }
    };
    findTap(rows);
    ASSERT_TRUE(sheetTap) << "no row of the sheet lies under the pointer";
    const QStringList favourites = app.store->favorites();
    const QString selected = live->selected()->id;

    QTest::mouseClick(app.window.get(), Qt::LeftButton, {}, point);
    // Held on the sheet's row well past the long press of a row (0.5 s).
    QTest::mousePress(app.window.get(), Qt::LeftButton, {}, point, 300);
    EXPECT_TRUE(waitUntil([&] { return sheetTap->property("timeHeld").toDouble() > 0.8; }));
    QTest::mouseRelease(app.window.get(), Qt::LeftButton, {}, point);

    EXPECT_EQ(app.store->favorites(), favourites) << "the long press saved the row under the sheet";
    EXPECT_EQ(live->selected()->id, selected) << "the click picked the row under the sheet";
    EXPECT_TRUE(sheet->property("opened").toBool());
}
