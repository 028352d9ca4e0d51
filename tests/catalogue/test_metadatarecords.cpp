/*
 * Checks the JSON-to-record converters used by the metadata client. The tests parse literal JSON
 * with nlohmann::json and pass it straight in, with no network. Item fields are checked one case
 * per row, and list, discover, search-page, details and episode conversion is fed mixed and
 * wrongly typed values. Details is the converter here that can fail: it returns an empty optional
 * and fills an error text when a field has the wrong kind. The other converters fall back to
 * defaults or empty lists.
 */
#include "metadatarecords.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zelvani;
using nlohmann::json;

namespace {

// json::parse throws on malformed text, so every case below is valid JSON.
MetadataItem item(const char *text)
{
    return metadataItemFromJson(json::parse(text));
}

} // namespace

TEST(MetadataRecords, FieldConversions)
{
    struct Case {
        const char *name;
        const char *json;
        qint64 id;
        const char *mediaType;
        const char *title;
        const char *year;
        double rating;
    };
    // Rows fix the item rules. An id is read from an integer, negative included, or a digit-only
    // string; fractional reals, even 8.0, booleans, other text and values past 64 bits give 0. A
    // missing or null media_type becomes "movie", but an empty one stays empty. Title and year
    // turn numbers and booleans into text, a real keeping its ".0". Rating takes numbers or
    // numeric strings, otherwise 0.
    const Case cases[] = {
        {"plain movie", R"({"id":603,"media_type":"movie","title":"The Matrix","year":"1999","rating":8.2})", 603, "movie", "The Matrix", "1999", 8.2},
        {"missing media_type is a movie", R"({"id":1,"title":"A"})", 1, "movie", "A", "", 0.0},
        {"empty media_type stays empty", R"({"id":1,"media_type":"","title":"A"})", 1, "", "A", "", 0.0},
        {"null media_type is a movie", R"({"id":1,"media_type":null})", 1, "movie", "", "", 0.0},
        {"id as digit string", R"({"id":"42"})", 42, "movie", "", "", 0.0},
        {"id with fraction", R"({"id":7.5})", 0, "movie", "", "", 0.0},
        {"id with .0 fraction", R"({"id":8.0})", 0, "movie", "", "", 0.0},
        {"id as words", R"({"id":"abc"})", 0, "movie", "", "", 0.0},
        {"id as empty text", R"({"id":""})", 0, "movie", "", "", 0.0},
        {"id true", R"({"id":true})", 0, "movie", "", "", 0.0},
        {"negative id", R"({"id":-4})", -4, "movie", "", "", 0.0},
        {"id beyond 64 bits", R"({"id":18446744073709551615})", 0, "movie", "", "", 0.0},
        {"year as number", R"({"year":2021})", 0, "movie", "", "2021", 0.0},
        {"year as real keeps its fraction", R"({"year":8.0})", 0, "movie", "", "8.0", 0.0},
        {"title as number", R"({"title":8})", 0, "movie", "8", "", 0.0},
        {"title true", R"({"title":true})", 0, "movie", "true", "", 0.0},
        {"rating numeric string", R"({"rating":"7.25"})", 0, "movie", "", "", 7.25},
        {"rating null", R"({"rating":null})", 0, "movie", "", "", 0.0},
        {"rating words", R"({"rating":"good"})", 0, "movie", "", "", 0.0},
        {"rating integer", R"({"rating":7})", 0, "movie", "", "", 7.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MetadataItem read = item(c.json);
        EXPECT_EQ(read.id, c.id);
        EXPECT_EQ(read.mediaType, QString::fromUtf8(c.mediaType));
        EXPECT_EQ(read.title, QString::fromUtf8(c.title));
        EXPECT_EQ(read.year, QString::fromUtf8(c.year));
        EXPECT_DOUBLE_EQ(read.rating, c.rating);
    }
}

TEST(MetadataRecords, SeriesFlagAndImages)
{
    // The series check is an exact, case-sensitive match on "tv".
    EXPECT_TRUE(item(R"({"media_type":"tv"})").isSeries());
    EXPECT_FALSE(item(R"({"media_type":"TV"})").isSeries());
    EXPECT_FALSE(item(R"({"media_type":""})").isSeries());
    EXPECT_FALSE(item(R"({})").isSeries());

    struct Case {
        const char *name;
        const char *json;
        const char *poster;
        const char *large;
    };
    // The large poster falls back to the small one only when poster_large is missing or null; an
    // empty string is kept. Paths are kept as sent, not resolved.
    const Case cases[] = {
        {"both", R"({"poster_url":"https://i/s.jpg","poster_large":"https://i/l.jpg"})", "https://i/s.jpg", "https://i/l.jpg"},
        {"empty large wins", R"({"poster_url":"https://i/s.jpg","poster_large":""})", "https://i/s.jpg", ""},
        {"null large falls back", R"({"poster_url":"https://i/s.jpg","poster_large":null})", "https://i/s.jpg", "https://i/s.jpg"},
        {"missing large falls back", R"({"poster_url":"https://i/s.jpg"})", "https://i/s.jpg", "https://i/s.jpg"},
        {"relative paths are kept as sent", R"({"poster_url":"/abc.jpg"})", "/abc.jpg", "/abc.jpg"},
        {"none", R"({})", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MetadataItem read = item(c.json);
        EXPECT_EQ(read.posterUrl, QString::fromUtf8(c.poster));
        EXPECT_EQ(read.posterLargeUrl, QString::fromUtf8(c.large));
    }
}

TEST(MetadataRecords, ListRuleKeepsObjectsWithIdAndTitle)
{
    // Only objects with a nonzero id and non-empty title survive. Non-objects, id 0, an empty
    // title and id 2.0, which reads as 0, are dropped, while the string id "3" is kept. Input that
    // is not an array, such as an object or null, gives an empty list.
    const json row = json::parse(R"([
        {"id":1,"title":"One"}, 5, "text", null, [1],
        {"id":0,"title":"No id"}, {"id":2,"title":""}, {"id":2.0,"title":"Fraction id"},
        {"id":"3","title":"Three","release_date":"2020-01-01","vote_count":10}
    ])");
    const QList<MetadataItem> items = metadataItemsFromJson(row);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("One"));
    EXPECT_EQ(items[1].id, 3);
    EXPECT_TRUE(metadataItemsFromJson(json::parse(R"({"id":1,"title":"x"})")).isEmpty());
    EXPECT_TRUE(metadataItemsFromJson(json()).isEmpty());
}

TEST(MetadataRecords, DiscoverAndSearchPage)
{
    // Each discover list follows the list rule; a list given as an object or null reads as empty
    // instead of failing.
    const DiscoverResult discover = discoverResultFromJson(json::parse(R"({
        "trending_movies":[{"id":1,"title":"M"}], "now_playing":{"id":2,"title":"not a list"},
        "trending_series":[{"id":3,"title":"S","media_type":"tv"}], "on_the_air":null})"));
    EXPECT_EQ(discover.trendingMovies.size(), 1);
    EXPECT_TRUE(discover.nowPlaying.isEmpty());
    ASSERT_EQ(discover.trendingSeries.size(), 1);
    EXPECT_TRUE(discover.trendingSeries[0].isSeries());
    EXPECT_TRUE(discover.onTheAir.isEmpty());

    struct Case {
        const char *json;
        qint64 page;
        qint64 totalPages;
    };
    // The requested page, 3, replaces a missing, null, non-numeric or fractional page, and
    // total_pages falls back to 1 in the same cases. A string "5" is read, and total_pages 0 is
    // kept as sent.
    const Case cases[] = {
        {R"({})", 3, 1},
        {R"({"page":2,"total_pages":9})", 2, 9},
        {R"({"page":null,"total_pages":null})", 3, 1},
        {R"({"page":"x","total_pages":"many"})", 3, 1},
        {R"({"page":"5","total_pages":0})", 5, 0},
        {R"({"page":1.5,"total_pages":2.0})", 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const MetadataSearchPage page = metadataSearchPageFromJson(json::parse(c.json), 3);
        EXPECT_EQ(page.page, c.page);
        EXPECT_EQ(page.totalPages, c.totalPages);
    }
}

TEST(MetadataRecords, DetailsAnswer)
{
    // Details fields convert like item fields: "136" gives runtime 136, and null number_of_seasons
    // gives 0. Genres turn every entry into text, with null becoming "". Cast and seasons skip
    // non-objects but keep empty objects, and seasons stay in the order sent. Similar drops the
    // non-object 9 but skips the id-and-title rule.
    const std::optional<MetadataDetails> details = metadataDetailsFromJson(json::parse(R"({
        "ok":true, "item":{"id":"603","media_type":"movie","title":"The Matrix"},
        "tagline":"Free your mind", "runtime":"136", "number_of_seasons":null,
        "genres":["Action", 12, 1.0, null], "status":"Released", "number_of_episodes":0,
        "cast":[{"name":"Keanu","character":"Neo","profile_url":"https://i/k.jpg"}, "skip", {}],
        "seasons":[{"season_number":2,"name":"Two","episode_count":8}, {"season_number":1}, 7],
        "trailer_key":"abc123",
        "similar":[{"id":0,"title":""}, {"id":5,"title":"Kept"}, 9]})"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->item.id, 603);
    EXPECT_EQ(details->tagline, QStringLiteral("Free your mind"));
    EXPECT_EQ(details->runtime, 136);
    EXPECT_EQ(details->numberOfSeasons, 0);
    EXPECT_EQ(details->genres, (QStringList{"Action", "12", "1.0", ""}));
    ASSERT_EQ(details->cast.size(), 2);
    EXPECT_EQ(details->cast[0], (CastMember{"Keanu", "Neo", "https://i/k.jpg"}));
    EXPECT_EQ(details->cast[1], CastMember{});
    ASSERT_EQ(details->seasons.size(), 2);
    EXPECT_EQ(details->seasons[0], (MetadataSeason{2, "Two"}));
    EXPECT_EQ(details->seasons[1].seasonNumber, 1);
    EXPECT_EQ(details->trailerKey, QStringLiteral("abc123"));
    ASSERT_EQ(details->similar.size(), 2) << "similar keeps items without id or title";
    EXPECT_EQ(details->similar[0].id, 0);

    // A bare answer, or one whose containers are null, still succeeds with a default item whose
    // mediaType is "movie".
    const std::optional<MetadataDetails> bare = metadataDetailsFromJson(json::parse(R"({"ok":true})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->item, MetadataItem{});
    EXPECT_EQ(bare->item.mediaType, QStringLiteral("movie"));
    EXPECT_TRUE(metadataDetailsFromJson(json::parse(R"({"item":null,"genres":null,"cast":null})")));
}

TEST(MetadataRecords, DetailsWithWrongKindsFail)
{
    // Each answer gives a container the wrong kind: item not an object, or a list field sent as
    // text, an object or a number. Each must fail and set the error text.
    const char *answers[] = {
        R"({"item":[1]})", R"({"item":"x"})", R"({"genres":"Drama"})", R"({"cast":{"name":"A"}})",
        R"({"seasons":3})", R"({"similar":{}})",
    };
    for (const char *answer : answers) {
        SCOPED_TRACE(answer);
        QString error;
        EXPECT_FALSE(metadataDetailsFromJson(json::parse(answer), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(MetadataRecords, Episodes)
{
    // Non-object entries are skipped, but every object is kept, since episodes do not use the list
    // rule. A fractional episode_number reads as 0, and season_number and rating are read from
    // strings. Passing an object instead of a list gives an empty result.
    const QList<MetadataEpisode> episodes = metadataEpisodesFromJson(json::parse(R"([
        {"episode_number":1,"season_number":"2","name":"Pilot","overview":"o","still_url":"https://i/e.jpg",
         "air_date":"2008-01-20","runtime":58,"rating":"8.5"},
        "x", {"episode_number":1.5}, {}])"));
    ASSERT_EQ(episodes.size(), 3) << "no id or title rule for episodes";
    EXPECT_EQ(episodes[0], (MetadataEpisode{1, 2, "Pilot", "o", "https://i/e.jpg", "2008-01-20", 58, 8.5}));
    EXPECT_EQ(episodes[1].episodeNumber, 0);
    EXPECT_TRUE(metadataEpisodesFromJson(json::parse(R"({"episodes":[]})")).isEmpty());
}
