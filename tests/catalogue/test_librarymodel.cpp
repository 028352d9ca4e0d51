/*
 * Tests the library model: finding entries by id across the live, movie and episode lists through
 * the index built by indexEntries, and how that index behaves on duplicate ids, on large tables
 * and on copies. It also covers season bookkeeping for series, and EntryNumbers, which maps a
 * running number to its list and its rank within that list. Libraries are filled in place and must
 * be indexed after their lists are final.
 */
#include "librarymodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace zelvani;

namespace {

PlaylistEntry entry(const QString &id, MediaKind kind)
{
    PlaylistEntry e;
    e.id = id;
    e.name = id;
    e.kind = kind;
    return e;
}

SeriesEpisode episode(int season, int number)
{
    return {season, number, entry(QStringLiteral("ep_%1_%2").arg(season).arg(number), MediaKind::Series)};
}

// Seasons are appended out of order and sorted before the series takes them, so lookups must find
// episodes at their sorted positions. Indexing comes last.
PlaylistLibrary sample()
{
    PlaylistLibrary library;
    library.live = {entry("live_a", MediaKind::Live), entry("dup", MediaKind::Live)};
    library.movies = {entry("movie_a", MediaKind::Movie), entry("dup", MediaKind::Movie)};
    SeasonMap seasons;
    seasons.append(2, episode(2, 3));
    seasons.append(1, episode(1, 2));
    seasons.append(2, episode(2, 1));
    seasons.sortEpisodes();
    SeriesEntry series;
    series.id = "series_a";
    library.series = {series.withSeasons(seasons)};
    library.indexEntries();
    return library;
}

} // namespace

TEST(LibraryModel, EveryEntryIsFoundByItsIdInItsList)
{
    const PlaylistLibrary library = sample();
    // The dup id is shared by a live entry and a movie, so the index holds 6 ids while
    // forEachEntry visits all 7 entries.
    EXPECT_EQ(library.entryCount(), 6);
    EXPECT_EQ(library.entryById(u"live_a"), &library.live[0]);
    EXPECT_EQ(library.entryById(u"movie_a"), &library.movies[0]);
    // Episodes are found after their season was sorted.
    ASSERT_NE(library.entryById(u"ep_2_1"), nullptr);
    EXPECT_EQ(library.entryById(u"ep_2_1")->name, "ep_2_1");
    EXPECT_EQ(library.entryById(u"ep_1_2")->name, "ep_1_2");
    // A later entry with the same id takes the place, as in a map.
    EXPECT_EQ(library.entryById(u"dup")->kind, MediaKind::Movie);
    EXPECT_EQ(library.entryById(u"missing"), nullptr);

    int visited = 0;
    library.forEachEntry([&visited](const PlaylistEntry &) { ++visited; });
    EXPECT_EQ(visited, 7);
}

TEST(LibraryModel, ABigTableKeepsTheLastOfEachDuplicateId)
{
    // Big enough for the table's bucket sort; every id comes twice, live then movie.
    PlaylistLibrary library;
    for (int i = 0; i < 3000; ++i) {
        library.live.append(entry(QStringLiteral("id%1").arg(i), MediaKind::Live));
        // Movie ids run in reverse, so the two copies of each id sit far apart, and the later
        // movie must still win.
        library.movies.append(entry(QStringLiteral("id%1").arg(2999 - i), MediaKind::Movie));
    }
    library.indexEntries();
    EXPECT_EQ(library.entryCount(), 3000);
    for (int i = 0; i < 3000; ++i) {
        const PlaylistEntry *found = library.entryById(QStringLiteral("id%1").arg(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found, &library.movies[2999 - i]) << i;
    }
    // The index keeps its places ordered by hash.
    const auto &places = library.entriesById.places();
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end(),
                               [](const auto &a, const auto &b) { return a.hash < b.hash; }));
}

TEST(LibraryModel, TheIdTableSurvivesCopiesOfTheLibrary)
{
    PlaylistLibrary copy;
    {
        const PlaylistLibrary original = sample();
        // The original is destroyed at the end of this block, so lookups in the copy must point
        // into the copy's own data.
        copy = original;
    }
    ASSERT_NE(copy.entryById(u"ep_2_3"), nullptr);
    // Season 2 appeared first, so it sits at index 0. Its sorted episodes are 1 and then 3, which
    // puts ep_2_3 at index 1.
    EXPECT_EQ(copy.entryById(u"ep_2_3"), &copy.series[0].seasons.seasons()[0].second[1].entry);
}

TEST(LibraryModel, SeriesSeasonsAndTheirCount)
{
    const PlaylistLibrary library = sample();
    const SeriesEntry &series = library.series[0];
    EXPECT_EQ(series.episodeCount, 3);
    EXPECT_EQ(series.seasons.seasonNumbers(), QList<int>({2, 1})) << "seasons keep their first appearance";
    EXPECT_FALSE(series.needsSeriesInfo());
    SeriesEntry xtream;
    // A series with a nonzero seriesId and no seasons needs series info; giving it seasons clears
    // that.
    xtream.seriesId = 7;
    EXPECT_TRUE(xtream.needsSeriesInfo());
    EXPECT_FALSE(xtream.withSeasons(series.seasons).needsSeriesInfo());
}

TEST(LibraryModel, EntryNumbersGiveEachEntryItsPlaceInItsList)
{
    // Runs of every length across the 32-entry words, and each list alone.
    std::vector<EntryRef::List> lists;
    // A fixed-seed linear congruential generator picks a list from 0 to 2 and a run length from 0
    // to 39 at each step. The mix is the same on every run and has runs that cross 32-entry words.
    std::uint32_t state = 7;
    for (int i = 0; i < 1000; ++i) {
        state = state * 1103515245u + 12345u;
        const EntryRef::List list = EntryRef::List((state >> 16) % 3);
        for (std::uint32_t run = (state >> 8) % 40; run > 0; --run)
            lists.push_back(list);
    }
    // A final run of 70 Episode entries spans more than two whole words of one list.
    lists.insert(lists.end(), 70, EntryRef::Episode);
    EntryNumbers numbers;
    for (const EntryRef::List list : lists)
        numbers.append(list);
    ASSERT_EQ(numbers.size(), lists.size());
    size_t before[3] = {0, 0, 0};
    for (size_t n = 0; n < lists.size(); ++n) {
        ASSERT_EQ(numbers.listOf(n), lists[n]) << n;
        // An entry's rank is how many earlier entries share its list; before keeps that count.
        ASSERT_EQ(numbers.rankOf(n), before[lists[n]]++) << n;
    }
}
