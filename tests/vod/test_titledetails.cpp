// test-labels: net
// The title details controller against a loopback metadata service and a loopback Xtream
// panel: versions and labels, Play and its choices, the initial season, season loads, the
// series-info batches with their generations, and the episode tiles.
#include "titledetailscontroller.h"

#include "episodeplayerstate.h"
#include "metadataclient.h"
#include "testmetadataservice.h"
#include "vodfixtures.h"
#include "waituntil.h"
#include "xtreamclient.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::vodtest;

namespace {

// Builds a details answer from the given item: runtime 60, number_of_seasons set to the size of
// `seasons`, one genre, one cast member, one season object per number with an empty name, and a
// single similar item (id 42, a movie). For seasons {1, 2} this gives number_of_seasons 2 and two
// season objects; an empty list gives 0 and "seasons":[].
QByteArray detailsJson(qint64 id, const QString &type, const QString &title, const QList<int> &seasons,
                       const QString &trailer = {})
{
    QStringList seasonItems;
    for (const int s : seasons)
        seasonItems.append(QStringLiteral(R"({"season_number":%1,"name":""})").arg(s));
    // The chained arg calls fill the placeholders in order: the item JSON takes %1, the int takes
    // %2, and the last call fills %3, %4 and %5 with the seasons, the similar item and the trailer
    // key.
    return QStringLiteral(R"({"ok":true,"item":%1,"runtime":60,"number_of_seasons":%2,"genres":["Drama"],)"
                          R"("cast":[{"name":"Ann","character":"Eve"}],"seasons":[%3],"similar":[%4],"trailer_key":"%5"})")
        .arg(QString::fromUtf8(itemJson(id, type, title)))
        .arg(seasons.size())
        .arg(seasonItems.join(u','), QString::fromUtf8(itemJson(42, "movie", "Other")), trailer)
        .toUtf8();
}

// Builds a season answer with episodes 1 to `count`, each 50 minutes long; a count of 0 gives an
// empty episodes list.
QByteArray seasonJson(int season, int count)
{
    QStringList episodes;
    for (int n = 1; n <= count; ++n)
        episodes.append(QStringLiteral(R"({"episode_number":%1,"season_number":%2,"name":"Ep %1","runtime":50})").arg(n).arg(season));
    return QStringLiteral(R"({"ok":true,"episodes":[%1]})").arg(episodes.join(u',')).toUtf8();
}

// Each test gets its own loopback metadata service, and every controller it opens is pointed at
// that service's base URL.
class TitleDetails : public testing::Test
{
protected:
    // Runs before each test, so whatever state this call resets starts fresh in every test.
    void SetUp() override { resetLastGoodMetadataBase(); }

    // A controller for `item` over `library`, started, with the details answered.
    std::unique_ptr<TitleDetailsController> open(const MetadataItem &item, LibraryPtr library,
                                                 std::shared_ptr<XtreamClient> client = {})
    {
        // The inputs are set before start(), in this order, so the first details request already
        // has the item, the URL, the index and the client.
        auto controller = std::make_unique<TitleDetailsController>();
        controller->setItem(item);
        controller->setServerUrl(service.baseUrl());
        controller->setTitleIndex(buildTitleIndex(std::move(library)));
        controller->setXtreamClient(std::move(client));
        controller->start();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A timeout is still reported, and the controller is returned anyway.
        EXPECT_TRUE(waitUntil([&] { return !controller->detailsLoading(); }));
        return controller;
    }

    TestMetadataService service;
};

} // namespace

TEST_F(TitleDetails, MovieVersionsGiveTheLabelAndOneChoiceEach)
{
    // An empty seasons list gives a movie answer with number_of_seasons 0.
    service.setJson("details", detailsJson(603, "movie", "The Matrix", {}));
    // Two library versions of the same title, so the controller must match both and offer a
    // choice.
    auto controller = open(metadataItem(603, "movie", "The Matrix"),
                           libraryOf({movieEntry("fr", "The Matrix", "FR", "FHD"), movieEntry("en", "The Matrix", "EN", "HD")}, {}));
    ASSERT_EQ(controller->versionLabels().size(), 2);
    EXPECT_TRUE(controller->hasPlayTarget());
    // The test does not assume which version the controller lists first; it only checks that the
    // button names whichever one is first.
    const QString first = controller->versionLabels().first().subtitle;
    EXPECT_EQ(controller->primaryButtonLabel(), "Play Movie · " + first);
    EXPECT_EQ(controller->header().value("availabilityText").toString(), "2 Versions Available");
    // The runtime of 60 from detailsJson is shown as hours and minutes.
    EXPECT_EQ(controller->header().value("runtimeText").toString(), "1h 0m");
    const QList<VersionChoice> choices = controller->movieVersionChoices();
    ASSERT_EQ(choices.size(), 2);
    // Each choice's position matches its index, and a movie choice's entries list holds only that
    // choice's own entry.
    EXPECT_EQ(choices[0].position, 0);
    EXPECT_EQ(choices[1].position, 1);
    EXPECT_EQ(choices[1].entries, QList<PlaylistEntry>{choices[1].entry});

    QSignalSpy played(controller.get(), &TitleDetailsController::played);
    QSignalSpy pushed(controller.get(), &TitleDetailsController::playerRequested);
    // Choosing version 1 before Play makes the pushed entry and the played id those of the second
    // choice, not the default.
    controller->selectVersion(1);
    controller->playPrimary();
    ASSERT_EQ(pushed.count(), 1);
    EXPECT_EQ(pushed[0][0].value<PlaylistEntry>().id, choices[1].entry.id);
    EXPECT_EQ(played[0][0].toString(), choices[1].entry.id);

    // A movie the library lacks: no play target, no availability; the details still load.
    service.setJson("details", detailsJson(5, "movie", "Absent", {}));
    // With an empty library nothing matches, but the details request still runs and succeeds.
    auto missing = open(metadataItem(5, "movie", "Absent"), libraryOf({}, {}));
    EXPECT_TRUE(missing->hasDetails());
    EXPECT_FALSE(missing->hasPlayTarget());
    EXPECT_EQ(missing->header().value("availabilityText").toString(), "");
    EXPECT_EQ(missing->primaryButtonLabel(), "Play Movie");
}

TEST_F(TitleDetails, InitialSeasonFollowsWhatTheVersionHolds)
{
    // listed holds the season numbers in the details answer, series holds the library versions,
    // and season is the one expected to be selected first.
    struct Case {
        const char *name;
        QList<int> listed;
        QList<SeriesEntry> series;
        int season;
    };
    // A version that holds only season 2 picks 2. With no version, or a version still loading, the
    // choice is 1 rather than the 0 listed first. When only season 0 is listed, it is chosen even
    // though the version holds season 1.
    const Case cases[] = {
        {"version with season 2 only", {0, 1, 2}, {seriesEntry("a", "Show", "EN", {2}, 2)}, 2},
        {"no version", {0, 1, 2}, {}, 1},
        {"version still loading", {0, 1, 2}, {seriesEntry("a", "Show", "EN", {}, 0, 77)}, 1},
        {"only season 0", {0}, {seriesEntry("a", "Show", "EN", {1}, 2)}, 0},
    };
    for (const Case &c : cases) {
        // Clears the answers of the previous case so no case sees another one's details.
        service.clear();
        service.setJson("details", detailsJson(10, "tv", "Show", c.listed));
        // The same two-episode answer is set for every season request, so whichever season is
        // selected, its load ends.
        service.setJson("season", seasonJson(1, 2));
        auto controller = open(metadataItem(10, "tv", "Show"), libraryOf({}, c.series));
        EXPECT_EQ(controller->selectedSeason(), c.season) << c.name;
        // No request left running when the program ends: its answer would be posted to a loop
        // that has stopped, and the leak check would report that.
        EXPECT_TRUE(waitUntil([&] { return !controller->seasonLoading(); })) << c.name;
    }
}

TEST_F(TitleDetails, SeasonsInFlightAreNotAskedAgainAndFailuresAreNotKept)
{
    service.setJson("details", detailsJson(10, "tv", "Show", {1, 2}));
    // The answer for season 1 is set up to still be pending after season 2 has been chosen and has
    // failed. That pending answer is what this test checks.
    service.setAnswer("season", "10/1", TestAnswer{seasonJson(1, 3), 200, 300, false});
    service.setFailure("season", "10/2");
    auto controller = open(metadataItem(10, "tv", "Show"), libraryOf({}, {seriesEntry("a", "Show", "EN", {1}, 3)}));
    // Right after opening, the initial season 1 (the one the version holds) is loading.
    EXPECT_TRUE(controller->seasonLoading());
    controller->selectSeason(2);
    ASSERT_TRUE(waitUntil([&] { return !controller->seasonLoading(); }));
    // The failed season 2 leaves the list empty; its failure is not stored as a result.
    EXPECT_EQ(controller->episodes()->count(), 0); // failed: no episode details
    // Choosing season 1 again while its first request is pending joins that request: the count
    // checked below stays at 1.
    controller->selectSeason(1); // still in flight: not asked again
    EXPECT_TRUE(controller->seasonLoading());
    ASSERT_TRUE(waitUntil([&] { return !controller->seasonLoading(); }));
    EXPECT_EQ(service.requestCount("season", "10/1"), 1);
    EXPECT_EQ(controller->episodes()->count(), 3);
    // The late first answer landed under its own season; season 2 is asked again when chosen.
    const int asked = service.requestCount("season", "10/2");
    service.setJson("season", "10/2", seasonJson(2, 1));
    controller->selectSeason(2);
    ASSERT_TRUE(waitUntil([&] { return !controller->seasonLoading(); }));
    EXPECT_EQ(service.requestCount("season", "10/2"), asked + 1);
    EXPECT_EQ(controller->episodes()->count(), 1);
    controller->selectSeason(1);
    // No wait is needed: the answer that arrived late was kept under season 1, so no new request
    // goes out.
    EXPECT_EQ(service.requestCount("season", "10/1"), 1); // cached
}

TEST_F(TitleDetails, EpisodeTilesPlayTheirOwnEntryOrAnotherVersionOrSaySo)
{
    service.setJson("details", detailsJson(10, "tv", "Show", {1}));
    // The metadata lists five episodes, one more than any version holds.
    service.setJson("season", seasonJson(1, 5));
    // EN holds episodes 1-3 of season 1, DE holds 1-4; nobody holds 5.
    auto controller = open(metadataItem(10, "tv", "Show"),
                           libraryOf({}, {seriesEntry("en", "Show", "EN", {1}, 3), seriesEntry("de", "Show", "DE", {1}, 4)}));
    ASSERT_TRUE(waitUntil([&] { return controller->episodes()->count() == 5; }));
    // Which version is selected first depends on the controller, so the test works out both
    // languages from the current label.
    const QString ownLanguage = controller->currentVersionLabel()->language;
    const QString otherLanguage = ownLanguage == "EN" ? "DE" : "EN";
    const int ownEpisodes = ownLanguage == "EN" ? 3 : 4;
    const QList<EpisodeTile> tiles = controller->episodes()->tiles();
    // Tile 0 is held by the current version, and tile 4 by none. Tile 3 names the other language
    // only when the current version is EN, which lacks episode 4.
    EXPECT_EQ(tiles[0].availability(), "PLAY");
    EXPECT_EQ(tiles[4].availability(), "");
    if (ownEpisodes == 3) {
        EXPECT_EQ(tiles[3].availability(), "In " + otherLanguage);
    }

    QSignalSpy snack(controller.get(), &TitleDetailsController::snackRequested);
    QSignalSpy pushed(controller.get(), &TitleDetailsController::playerRequested);
    // Index 4 is episode 5, which nobody holds: a snack message and no player.
    controller->playEpisode(4);
    ASSERT_EQ(snack.count(), 1);
    EXPECT_EQ(snack[0][0].toString(), "S1E5 is not available in your playlist.");
    EXPECT_EQ(pushed.count(), 0);

    // Index 1 is episode 2. The player gets the entry, the current version's full episode list (3
    // or 4 entries) and both version choices.
    controller->playEpisode(1);
    ASSERT_EQ(pushed.count(), 1);
    const auto entries = *pushed[0][1].value<std::shared_ptr<const QList<PlaylistEntry>>>();
    EXPECT_EQ(entries.size(), ownEpisodes);
    EXPECT_EQ(pushed[0][2].value<std::shared_ptr<const QList<VersionChoice>>>()->size(), 2);

    if (ownEpisodes == 3) {
        // Episode 4 lives only in the other version: it is selected and plays from its list.
        const int before = controller->selectedVersion();
        // Index 3 is episode 4. Playing it switches the selected version, and the list pushed with
        // it is DE's four entries.
        controller->playEpisode(3);
        EXPECT_NE(controller->selectedVersion(), before);
        ASSERT_EQ(pushed.count(), 2);
        EXPECT_EQ(pushed[1][1].value<std::shared_ptr<const QList<PlaylistEntry>>>()->size(), 4);
    }
}

TEST_F(TitleDetails, PlayRunsSeasonsInAscendingOrder)
{
    service.setJson("details", detailsJson(10, "tv", "Show", {1, 2}));
    service.setJson("season", seasonJson(1, 2));
    // Seasons stored as they first appeared: 2 before 1.
    auto controller = open(metadataItem(10, "tv", "Show"), libraryOf({}, {seriesEntry("a", "Show", "EN", {2, 1}, 2)}));
    // Although season 2 is stored first, Play starts at the lowest season and episode.
    EXPECT_EQ(controller->primaryButtonLabel(), "Play S01E01");
    QSignalSpy pushed(controller.get(), &TitleDetailsController::playerRequested);
    controller->playPrimary();
    ASSERT_EQ(pushed.count(), 1);
    // The three pushed arguments are fed into an EpisodePlayerState, as the player page would
    // receive them. Two next() calls move from S1E1 through S1E2 to S2E1, which shows the list is
    // in ascending season order.
    EpisodePlayerState page;
    page.setInputs(pushed[0][0].value<PlaylistEntry>(), *pushed[0][1].value<std::shared_ptr<const QList<PlaylistEntry>>>(),
                   *pushed[0][2].value<std::shared_ptr<const QList<VersionChoice>>>());
    page.start();
    EXPECT_EQ(page.subtitle(), "Episode 1 of 4");
    page.next();
    page.next();
    EXPECT_EQ(page.currentEntry().id, "a_s2e1");
}

TEST_F(TitleDetails, SeriesInfoComesInBatchesOfSixAndAChosenVersionEndsThem)
{
    TestSeriesInfoService panel;
    QList<SeriesEntry> series;
    for (int i = 0; i < 14; ++i) {
        // Fourteen versions with no seasons loaded. Each has its own panel series id, 100 to 113,
        // and its own episodes answer.
        series.append(seriesEntry(QStringLiteral("x%1").arg(i), "Show", "EN", {}, 0, 100 + i));
        panel.setAnswer(100 + i, TestAnswer{TestSeriesInfoService::episodesJson(100 + i, {1}, 2), 200, 400, false});
    }
    auto client = std::make_shared<XtreamClient>(panel.baseUrl(), QStringLiteral("u"), QStringLiteral("p"));
    // Drops series info cached by earlier tests, so every version has to be requested here.
    clearXtreamCaches();
    service.setJson("details", detailsJson(10, "tv", "Show", {1}));
    service.setJson("season", seasonJson(1, 2));

    auto controller = std::make_unique<TitleDetailsController>();
    controller->setItem(metadataItem(10, "tv", "Show"));
    controller->setServerUrl(service.baseUrl());
    controller->setTitleIndex(buildTitleIndex(libraryOf({}, series)));
    controller->setXtreamClient(client);
    controller->start();
    EXPECT_TRUE(controller->seriesInfoLoading());
    EXPECT_TRUE(controller->showLoadingEpisodes());
    // After six requests the test waits another 150 ms and still sees six: the next batch only
    // starts once the first has answered.
    ASSERT_TRUE(panel.server().waitForRequests(6));
    QTest::qWait(150);
    EXPECT_EQ(panel.server().requests().size(), 6); // the second batch waits for the first
    // A longer timeout, because three batches (6, 6 and 2) run one after another.
    ASSERT_TRUE(waitUntil([&] { return !controller->seriesInfoLoading(); }, 15000));
    QSet<QString> asked;
    for (const TestHttpRequest &request : panel.server().requests())
        asked.insert(request.queryValue("series_id"));
    // Every one of the fourteen series ids was requested, and each version ended up with seasons.
    EXPECT_EQ(asked.size(), 14);
    for (const SeriesEntry &s : controller->seriesVersions())
        EXPECT_FALSE(s.seasons.isEmpty()) << qPrintable(s.id);
    EXPECT_TRUE(controller->hasPlayTarget());

    // Again, choosing a version that lacks episodes while the first batch runs.
    clearXtreamCaches();
    // Clearing both the caches and the request log lets the second controller's requests be
    // counted from zero.
    panel.server().clearRequests();
    auto second = std::make_unique<TitleDetailsController>();
    second->setItem(metadataItem(10, "tv", "Show"));
    second->setServerUrl(service.baseUrl());
    second->setTitleIndex(buildTitleIndex(libraryOf({}, series)));
    second->setXtreamClient(client);
    second->start();
    ASSERT_TRUE(waitUntil([&] { return !second->detailsLoading(); }));
    ASSERT_TRUE(panel.server().waitForRequests(6));
    // Version 10 (series id 110) is not in the first batch (ids 100 to 105). Choosing it while
    // that batch runs requests it on its own.
    second->selectVersion(10);
    ASSERT_TRUE(waitUntil([&] { return !second->seriesInfoLoading(); }, 15000));
    QTest::qWait(600);
    // Six requests from the first batch and one for the chosen version; no later batch starts.
    EXPECT_EQ(panel.server().requests().size(), 7); // the first batch and the chosen one, no more
    int loaded = 0;
    for (const SeriesEntry &s : second->seriesVersions())
        loaded += s.seasons.isEmpty() ? 0 : 1;
    // The first batch's answers are not kept here: only the chosen version ends up with seasons.
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(second->seriesVersions().at(10).seasons.isEmpty());
}

TEST_F(TitleDetails, AFailedSeriesInfoKeepsTheOtherAnswersAndStopsTheBatches)
{
    TestSeriesInfoService panel;
    QList<SeriesEntry> series;
    for (int i = 0; i < 8; ++i) {
        series.append(seriesEntry(QStringLiteral("x%1").arg(i), "Show", "FR", {}, 0, 200 + i));
        // Slow answers: the rematch that the details answer starts joins the first batch still
        // in flight instead of finding five of it cached and filling its batch with the rest.
        panel.setAnswer(200 + i, i == 0 ? TestAnswer{"<html>busy</html>", 200, 300, false}
                                       : TestAnswer{TestSeriesInfoService::episodesJson(200 + i, {1}, 2), 200, 300, false});
    }
    clearXtreamCaches();
    service.setJson("details", detailsJson(10, "tv", "Show", {1}));
    service.setJson("season", seasonJson(1, 2));
    auto controller = open(metadataItem(10, "tv", "Show"), libraryOf({}, series),
                           std::make_shared<XtreamClient>(panel.baseUrl(), QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(waitUntil([&] { return !controller->seriesInfoLoading(); }));
    // The extra wait gives any second batch time to show up in the request log.
    QTest::qWait(300);
    // The first batch only.
    QSet<QString> asked;
    for (const TestHttpRequest &request : panel.server().requests())
        asked.insert(request.queryValue("series_id"));
    // Only the first batch was asked; ids 206 and 207 never were, because the failure stops the
    // batches.
    EXPECT_EQ(asked, (QSet<QString>{"200", "201", "202", "203", "204", "205"}));
    // The failed version stays empty while the others in its batch keep their seasons. With the
    // failed one selected, there is no play target and no loading placeholder.
    EXPECT_TRUE(controller->seriesVersions().at(0).seasons.isEmpty()); // the failed one
    EXPECT_FALSE(controller->seriesVersions().at(1).seasons.isEmpty());
    EXPECT_FALSE(controller->hasPlayTarget());
    EXPECT_FALSE(controller->showLoadingEpisodes());
    // Its episodes then tell the user which episode cannot play.
    ASSERT_TRUE(waitUntil([&] { return controller->episodes()->count() == 2; }));
    // The tile names the languages of the versions that did load the episode, here two FR ones.
    EXPECT_EQ(controller->episodes()->tiles().at(0).availability(), "In FR, FR");
}

TEST_F(TitleDetails, M3uSeriesNeedNoSeriesInfoAndLoadedEpisodesSurviveTheRematch)
{
    TestSeriesInfoService panel;
    service.setJson("details", detailsJson(10, "tv", "Show", {1}));
    service.setJson("season", seasonJson(1, 2));
    // This M3U version already knows its seasons, so no series-info request goes to the panel.
    auto controller = open(metadataItem(10, "tv", "Show"), libraryOf({}, {seriesEntry("m", "Show", "EN", {1}, 2)}),
                           std::make_shared<XtreamClient>(panel.baseUrl(), QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_EQ(panel.server().requests().size(), 0);
    EXPECT_FALSE(controller->seriesInfoLoading());

    // Xtream: loaded before the details answer, kept by the match that the details start.
    clearXtreamCaches();
    panel.setAnswer(300, TestAnswer{TestSeriesInfoService::episodesJson(300, {1}, 2), 200, 0, false});
    service.setAnswer("details", TestAnswer{detailsJson(10, "tv", "Show", {1}), 200, 400, false});
    auto xtream = std::make_unique<TitleDetailsController>();
    xtream->setItem(metadataItem(10, "tv", "Show"));
    xtream->setServerUrl(service.baseUrl());
    xtream->setTitleIndex(buildTitleIndex(libraryOf({}, {seriesEntry("x", "Show", "EN", {}, 0, 300)})));
    xtream->setXtreamClient(std::make_shared<XtreamClient>(panel.baseUrl(), QStringLiteral("u"), QStringLiteral("p")));
    xtream->start();
    ASSERT_TRUE(waitUntil([&] { return !xtream->seriesInfoLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return !xtream->detailsLoading(); }));
    EXPECT_FALSE(xtream->seriesVersions().first().seasons.isEmpty());
    // A single request shows the match started by the late details answer reused the loaded
    // seasons instead of asking again.
    EXPECT_EQ(panel.requestCount(300), 1);
}

TEST_F(TitleDetails, APageOpenedBeforeTheIndexMatchesOnceItArrives)
{
    struct Case {
        const char *type;
        LibraryPtr library;
        QString availability;
        int versions;
    };
    // The movie case expects both versions matched. The TV case only checks the prefix "In ",
    // since the rest of the text is not pinned down here.
    const Case cases[] = {
        {"movie", libraryOf({movieEntry("fr", "Show", "FR", "FHD"), movieEntry("en", "Show", "EN", "HD")}, {}),
         "2 Versions Available", 2},
        {"tv", libraryOf({}, {seriesEntry("s", "Show", "EN", {1}, 2)}), "In ", 1},
    };
    for (const Case &c : cases) {
        service.setJson("details", detailsJson(10, c.type, "Show", {1}));
        service.setJson("season", seasonJson(1, 2));
        auto controller = std::make_unique<TitleDetailsController>();
        controller->setItem(metadataItem(10, c.type, "Show"));
        controller->setServerUrl(service.baseUrl());
        // No title index has been set yet, so the details load with nothing to match against.
        controller->start(); // the tab's index is still being built
        ASSERT_TRUE(waitUntil([&] { return !controller->detailsLoading() && !controller->seasonLoading(); })) << c.type;
        EXPECT_FALSE(controller->hasPlayTarget()) << c.type;

        // Setting the index matches at once: the checks below run without waiting.
        controller->setTitleIndex(buildTitleIndex(c.library));
        EXPECT_TRUE(controller->hasPlayTarget()) << c.type;
        EXPECT_EQ(controller->versionLabels().size(), c.versions) << c.type;
        EXPECT_TRUE(controller->header().value("availabilityText").toString().startsWith(c.availability)) << c.type;
        // The title from the details answer survives the late match.
        EXPECT_EQ(controller->header().value("title").toString(), "Show") << c.type;
    }
}

TEST_F(TitleDetails, FailedDetailsShowTheMessageAndRetryLoadsAgain)
{
    QStringList prefetched;
    // Records every trailer key handed to the prefetch hook.
    setTrailerPrefetchHook([&prefetched](const QString &key) { prefetched.append(key); });
    service.setFailure("details");
    // The details request fails, so the page shows the error text instead of details.
    auto controller = open(metadataItem(10, "movie", "Gone"), libraryOf({}, {}));
    EXPECT_EQ(controller->error(), "Unable to load the catalog right now. Please check your connection and try again.");
    // The key comes with spaces around it; the hook is expected to receive "key1" trimmed.
    service.setJson("details", detailsJson(10, "movie", "Gone", {}, " key1 "));
    // A retry goes back into the loading state at once, before any answer arrives.
    controller->loadTitleDetails();
    EXPECT_TRUE(controller->detailsLoading());
    ASSERT_TRUE(waitUntil([&] { return !controller->detailsLoading(); }));
    EXPECT_FALSE(controller->hasError());
    EXPECT_EQ(prefetched, QStringList{"key1"});
    // Resets the hook, because its lambda refers to a local list that is gone once the test
    // returns.
    setTrailerPrefetchHook({});
}
