// test-labels: net
// The Movies & Series tab's controller against a loopback metadata service: rows, featured
// title, marks, the debounced search with its generations, the kind filter and paging.
#include "moviesseriescontroller.h"

#include "futurewait.h"
#include "metadataclient.h"
#include "testmetadataservice.h"
#include "vodfixtures.h"
#include "waituntil.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::vodtest;

namespace {

// Tests MoviesSeriesController against TestMetadataService, a loopback service whose answers per
// endpoint and query each test sets, including delays and failures. The controller loads the
// discover rows once a library is set, builds a title index from the library to mark posters, and
// runs searches either debounced from typing or sent at once by submitSearch. An answer to
// anything older than the newest request is dropped. Tests drive the controller through its
// setters, wait with waitUntil on its loading, searching and index flags, then check the models,
// the request counts and the last request's query. catalogMessage is the text shown both for
// failed rows and for a failed first search page.
const QString catalogMessage = QStringLiteral("Unable to load the catalog right now. Please check your connection and try again.");

// withMovies false empties trending_movies only; now_playing still holds one movie and
// trending_series one series.
QByteArray discoverJson(bool withMovies = true)
{
    const QByteArray movies = withMovies ? "[" + itemJson(603, "movie", "The Matrix") + "," + itemJson(604, "movie", "Unheld") + "]"
                                         : QByteArray("[]");
    return R"({"ok":true,"trending_movies":)" + movies + R"(,"now_playing":[)" + itemJson(605, "movie", "Dune")
         + R"(],"trending_series":[)" + itemJson(1396, "tv", "Dark") + R"(],"on_the_air":[]})";
}

// page and total_pages drive paging. The single result gets id 700 + page, so each page's item is
// distinct.
QByteArray searchJson(const QString &title, int page, int totalPages)
{
    return QStringLiteral(R"({"ok":true,"page":%1,"total_pages":%2,"results":[%3]})")
        .arg(page).arg(totalPages).arg(QString::fromUtf8(itemJson(700 + page, "movie", title))).toUtf8();
}

class MoviesSeries : public testing::Test
{
protected:
    // Cleared before each test, so nothing remembered by an earlier test carries over. The library
    // holds one movie and one series that match discover items.
    void SetUp() override
    {
        resetLastGoodMetadataBase();
        service.setJson("discover", discoverJson());
        controller.setServerUrl(service.baseUrl());
        controller.setLibrary(libraryOf({movieEntry("m1", "The Matrix (1999)", "EN", "FHD")},
                                        {seriesEntry("s1", "Dark", "DE", {1}, 2)}));
    }
    // Both flags must settle, because the rows come from the network and the marks from the index
    // built off the library.
    void startAndWait()
    {
        controller.start();
        ASSERT_TRUE(waitUntil([this] { return !controller.rowsLoading() && !controller.indexBuilding(); }));
    }
    // Waits until the debounce has fired and the request has finished.
    void typeAndWait(const QString &text)
    {
        controller.onSearchTextChanged(text);
        ASSERT_TRUE(waitUntil([this] { return !controller.isSearchPending() && !controller.searching(); }));
    }

    TestMetadataService service;
    MoviesSeriesController controller;
};

} // namespace

TEST_F(MoviesSeries, RowsAreMarkedAndTheFeaturedTitleFollowsTheFilter)
{
    startAndWait();
    EXPECT_FALSE(controller.hasRowsError());
    ASSERT_EQ(controller.trendingMovies()->count(), 2);
    EXPECT_TRUE(controller.trendingMovies()->markAt(0));  // The Matrix is in the library
    EXPECT_FALSE(controller.trendingMovies()->markAt(1));
    EXPECT_TRUE(controller.trendingSeries()->markAt(0));  // Dark, a series
    EXPECT_FALSE(controller.nowPlaying()->markAt(0));
    const QModelIndex first = controller.trendingMovies()->index(0);
    EXPECT_EQ(first.data(PosterListModel::RatingTextRole).toString(), "7.3");
    EXPECT_EQ(first.data(PosterListModel::KindBadgeRole).toString(), "MOVIE");

    struct Case {
        const char *filter;
        bool withMovies;
        QString featured; // "" = none
    };
    // The featured title is the first trending movie the filter allows, else the first trending
    // series. now_playing is not used: movie-only with no trending movies features nothing, even
    // though now_playing has a movie.
    const Case cases[] = {
        {"all", true, "The Matrix"}, {"tv", true, "Dark"},  {"movie", true, "The Matrix"},
        {"movie", false, ""},        {"all", false, "Dark"},
    };
    for (const Case &c : cases) {
        service.setJson("discover", discoverJson(c.withMovies));
        controller.loadDiscoverRows();
        ASSERT_TRUE(waitUntil([this] { return !controller.rowsLoading(); }));
        // The filter is set after the rows load, so the featured item is derived again from the
        // loaded rows in each case.
        controller.setKindFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(controller.featuredItem().value("title").toString(), c.featured) << c.filter << c.withMovies;
        EXPECT_EQ(controller.hasFeatured(), !c.featured.isEmpty()) << c.filter;
    }
}

TEST_F(MoviesSeries, OnlyTheNewestDiscoverLoadApplies)
{
    // A slow failure started first must not hide the rows of the load after it.
    service.setFailure("discover", {}, 400);
    controller.start();
    // Waits until the slow failing request has reached the server before the second load starts,
    // so the two loads truly overlap.
    ASSERT_TRUE(service.server().waitForRequests(1));
    service.setJson("discover", discoverJson());
    controller.loadDiscoverRows();
    ASSERT_TRUE(waitUntil([this] { return !controller.rowsLoading(); }));
    QTest::qWait(600); // the failure arrives meanwhile
    EXPECT_FALSE(controller.hasRowsError());
    EXPECT_FALSE(controller.rowsLoading());
    EXPECT_EQ(controller.trendingMovies()->count(), 2);

    // And the other way round: a slow success does not clear the newest failure.
    service.setAnswer("discover", TestAnswer{discoverJson(), 200, 400, false});
    const int asked = service.requestCount("discover");
    controller.loadDiscoverRows();
    // Waits until the slow request has been sent before the failing load starts, so the slow one
    // is the older of the two.
    ASSERT_TRUE(waitUntil([&] { return service.requestCount("discover") > asked; }));
    service.setFailure("discover");
    controller.loadDiscoverRows();
    ASSERT_TRUE(waitUntil([this] { return !controller.rowsLoading(); }));
    QTest::qWait(600);
    // The slow success arrived during the wait and was dropped.
    EXPECT_EQ(controller.rowsError(), catalogMessage);
}

// hasQueryText shows the clear button at once, but query() and the request wait for the debounce.
// The second edit 100 ms later restarts the wait, so one request goes out, with the trailing space
// trimmed.
TEST_F(MoviesSeries, TypingIsDebouncedAndTheClearButtonShowsAtOnce)
{
    service.setJson("search", searchJson("The Matrix", 1, 1));
    startAndWait();
    controller.onSearchTextChanged("mat");
    EXPECT_TRUE(controller.hasQueryText());
    EXPECT_EQ(controller.query(), ""); // the results view waits for the request
    QTest::qWait(100);
    controller.onSearchTextChanged("matrix ");
    ASSERT_TRUE(waitUntil([this] { return !controller.isSearchPending() && !controller.searching(); }));
    EXPECT_EQ(service.requestCount("search"), 1);
    // The query filter confirms that the only request was for the trimmed text.
    EXPECT_EQ(service.requestCount("search", "matrix"), 1);
    EXPECT_EQ(controller.query(), "matrix");
    EXPECT_EQ(controller.results()->count(), 1);
    EXPECT_EQ(controller.resultsHeading(), "Search results for \"matrix\" (1)");
    // The result is marked because its title matches the library movie.
    EXPECT_TRUE(controller.results()->markAt(0));
}

// submitSearch sends at once. clearSearch must reset the query, searching and the field, and the
// answer arriving 300 ms later must add nothing.
TEST_F(MoviesSeries, ClearingDropsTheAnswerInFlight)
{
    service.setAnswer("search", TestAnswer{searchJson("Late", 1, 1), 200, 300, false});
    startAndWait();
    QSignalSpy cleared(&controller, &MoviesSeriesController::clearFieldRequested);
    controller.submitSearch("late");
    EXPECT_TRUE(controller.searching());
    controller.clearSearch();
    // clearFieldRequested asks the view to empty its text field, once per clear.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(controller.query(), "");
    EXPECT_FALSE(controller.searching());
    EXPECT_FALSE(controller.hasQueryText());
    QTest::qWait(500);
    EXPECT_EQ(controller.results()->count(), 0);
    EXPECT_EQ(controller.query(), "");
}

TEST_F(MoviesSeries, StaleSearchAnswersAndFailuresAreDropped)
{
    startAndWait();
    // A slow failure of an older query, then the newest query answers: no error block.
    service.setFailure("search", "old", 300);
    service.setJson("search", "new", searchJson("New", 1, 1));
    controller.submitSearch("old");
    // Two submits in a row: "old" fails after 300 ms while "new" answers at once, and the later
    // failure must not raise the error block.
    controller.submitSearch("new");
    ASSERT_TRUE(waitUntil([this] { return !controller.searching(); }));
    QTest::qWait(500);
    EXPECT_FALSE(controller.hasSearchError());
    ASSERT_EQ(controller.results()->count(), 1);
    EXPECT_EQ(controller.results()->itemAt(0).title, "New");

    // A page 2 still on its way when a new first page is asked for never joins its results.
    service.setAnswer("search", "new", TestAnswer{searchJson("Page", 2, 3), 200, 300, false});
    // Page 2 is requested with a 300 ms delay, then the filter change starts a fresh page 1 for
    // the same query.
    controller.loadMoreResults();
    service.setJson("search", "new", searchJson("Fresh", 1, 1));
    controller.setKindFilter("movie");
    ASSERT_TRUE(waitUntil([this] { return !controller.searching() && !controller.loadingMore(); }));
    QTest::qWait(500);
    ASSERT_EQ(controller.results()->count(), 1);
    EXPECT_EQ(controller.results()->itemAt(0).title, "Fresh");
    const auto last = service.server().lastRequest("/api/tmdb.php");
    ASSERT_TRUE(last);
    // The newest request carries the filter as type.
    EXPECT_EQ(last->queryValue("type"), "movie");
}

TEST_F(MoviesSeries, NewestFirstPageFailureShowsTheErrorBlockAndTryAgainRepeatsIt)
{
    service.setJson("search", searchJson("Kept", 1, 2));
    startAndWait();
    controller.submitSearch("kept");
    ASSERT_TRUE(waitUntil([this] { return !controller.searching(); }));
    ASSERT_EQ(controller.results()->count(), 1);

    // "Load More" failing is silent: the spinner stops, the results stay.
    service.setFailure("search");
    controller.loadMoreResults();
    ASSERT_TRUE(waitUntil([this] { return !controller.loadingMore(); }));
    EXPECT_FALSE(controller.hasSearchError());
    EXPECT_EQ(controller.results()->count(), 1);

    // A failed first page: the error block, no old results under the new heading.
    controller.submitSearch("kept");
    ASSERT_TRUE(waitUntil([this] { return !controller.searching(); }));
    EXPECT_EQ(controller.searchError(), catalogMessage);
    // The earlier results are cleared, not kept under the new heading.
    EXPECT_EQ(controller.results()->count(), 0);

    service.setJson("search", searchJson("Back", 1, 1));
    // retrySearch repeats the failed request, which is now answered with one item.
    controller.retrySearch();
    ASSERT_TRUE(waitUntil([this] { return !controller.searching(); }));
    EXPECT_FALSE(controller.hasSearchError());
    EXPECT_EQ(controller.results()->count(), 1);
}

// setKindFilter without a query sends no search; with a query it repeats the search from page 1.
// canLoadMore follows the page count: page 1 of 2 allows more, page 2 of 2 does not.
TEST_F(MoviesSeries, FilterRepeatsTheSearchAndLoadMoreAppends)
{
    service.setJson("search", searchJson("One", 1, 2));
    startAndWait();
    controller.setKindFilter("movie"); // no query: rows only
    EXPECT_EQ(service.requestCount("search"), 0);
    controller.setKindFilter("all");

    typeAndWait("one");
    EXPECT_TRUE(controller.canLoadMore());
    service.setJson("search", searchJson("Two", 2, 2));
    controller.loadMoreResults();
    ASSERT_TRUE(waitUntil([this] { return !controller.loadingMore(); }));
    ASSERT_EQ(controller.results()->count(), 2);
    // Load more appends page 2 after page 1's item.
    EXPECT_EQ(controller.results()->itemAt(1).title, "Two");
    EXPECT_FALSE(controller.canLoadMore());

    service.setJson("search", searchJson("Series", 1, 1));
    controller.setKindFilter("tv");
    ASSERT_TRUE(waitUntil([this] { return !controller.searching(); }));
    const auto last = service.server().lastRequest("/api/tmdb.php");
    EXPECT_EQ(last->queryValue("type"), "tv");
    EXPECT_EQ(last->queryValue("page"), "1");
    EXPECT_EQ(controller.results()->count(), 1);
}

// A new library rebuilds the index and marks the existing row items again without a second
// discover request, while the old index stays usable.
TEST_F(MoviesSeries, ANewLibraryMarksThePostersAgainWithoutReloadingTheRows)
{
    startAndWait();
    ASSERT_TRUE(controller.trendingMovies()->markAt(0));
    // Kept so the old index can be checked after the swap.
    const TitleIndexPtr oldIndex = controller.titleIndex();
    controller.setLibrary(libraryOf({movieEntry("m9", "Unheld", "EN", "HD")}, {}));
    ASSERT_TRUE(waitUntil([this] { return !controller.indexBuilding(); }));
    EXPECT_FALSE(controller.trendingMovies()->markAt(0));
    EXPECT_TRUE(controller.trendingMovies()->markAt(1));
    EXPECT_FALSE(controller.trendingSeries()->markAt(0));
    EXPECT_EQ(service.requestCount("discover"), 1);
    // A details page opened before keeps the index it was given.
    EXPECT_TRUE(oldIndex->findMovie(metadataItem(603, "movie", "The Matrix")).has_value());
}

// Discover waits for a usable library. Starting without one, then a null library, sends nothing.
// The first real library triggers one request, and a later library only marks the rows again.
TEST_F(MoviesSeries, DiscoverIsAskedOnceALibraryIsThere)
{
    MoviesSeriesController tab;
    tab.setServerUrl(service.baseUrl());
    tab.start();              // the library is still loading
    tab.setLibrary(nullptr);  // the load failed
    ASSERT_TRUE(waitUntil([&] { return !tab.indexBuilding(); }));
    // A 150 ms margin, so a late request would have been counted.
    QTest::qWait(150);
    EXPECT_EQ(service.requestCount("discover"), 0);

    tab.setLibrary(libraryOf({movieEntry("m1", "The Matrix (1999)", "EN", "FHD")}, {}));
    ASSERT_TRUE(waitUntil([&] { return !tab.rowsLoading() && !tab.indexBuilding(); }));
    EXPECT_EQ(service.requestCount("discover"), 1);
    EXPECT_TRUE(tab.trendingMovies()->markAt(0));

    // A reloaded library marks the rows again without asking for them.
    tab.setLibrary(libraryOf({movieEntry("m9", "Unheld", "EN", "HD")}, {}));
    ASSERT_TRUE(waitUntil([&] { return !tab.indexBuilding(); }));
    QTest::qWait(150);
    EXPECT_EQ(service.requestCount("discover"), 1);
}

// Column counts for given widths and insets, from 2 at the narrow end to 7 at the wide end. Widths
// of 200 and 3000 still give 2 and 7.
TEST(MoviesSeriesGrid, ColumnsFollowTheWidth)
{
    struct Case {
        qreal width, inset;
        int columns;
    };
    const Case cases[] = {{500, 16, 2}, {1000, 24, 5}, {1600, 24, 7}, {200, 16, 2}, {3000, 24, 7}};
    for (const Case &c : cases)
        EXPECT_EQ(MoviesSeriesController::gridColumns(c.width, c.inset), c.columns) << c.width;
}
