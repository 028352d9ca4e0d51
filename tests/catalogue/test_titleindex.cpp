/*
 * Tests title keys and the title index built from a playlist library. titleKey is checked against
 * a table and, with random titles, against titleKeyByPatterns, which runs the same clean-up steps
 * with regular expressions. The index tests build a library through indexOf and query it with
 * MetadataItem values made by query. These cover matches by TMDB id, by poster file key and by
 * title key, and check the ranked, de-duplicated order of the results. The movie and series
 * helpers set a fixed group and kind, and movie also builds a URL from the id.
 */
#include "titleindex.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using namespace zelvani;

namespace {

// Name and title are the same, and the URL built from the id also serves as the alternate URL;
// distinct ids thus give distinct URLs unless a test overrides one.
PlaylistEntry movie(const QString &id, const QString &title, const QString &region = "EN", const QString &quality = {},
                    const QString &year = {})
{
    PlaylistEntry entry;
    entry.id = id;
    entry.name = title;
    entry.title = title;
    entry.url = "http://provider.test/movie/" + id + ".mkv";
    entry.alternateUrl = entry.url;
    entry.group = "Movies";
    entry.regionCode = region;
    entry.kind = MediaKind::Movie;
    entry.quality = quality;
    entry.year = year;
    return entry;
}

SeriesEntry series(const QString &id, const QString &title, const QString &region, int episodes, const QString &quality = {})
{
    SeriesEntry entry;
    entry.id = id;
    entry.title = title;
    entry.group = "Series";
    entry.regionCode = region;
    entry.quality = quality;
    entry.episodeCount = episodes;
    return entry;
}

// With id 0 and no poster, only the title key can match, as the year-filter cases show.
MetadataItem query(qint64 id, const QString &title, const QString &year = {}, const QString &poster = {})
{
    MetadataItem item;
    item.id = id;
    item.title = title;
    item.year = year;
    item.posterUrl = poster;
    return item;
}

// Wraps the lists in a shared library and indexes it; the index keeps its own reference to the
// library.
TitleIndexPtr indexOf(QList<PlaylistEntry> movies, QList<SeriesEntry> seriesList = {})
{
    auto library = std::make_shared<PlaylistLibrary>();
    library->movies = std::move(movies);
    library->series = std::move(seriesList);
    return buildTitleIndex(library);
}

QStringList ids(const QList<PlaylistEntry> &entries)
{
    QStringList result;
    for (const PlaylistEntry &entry : entries)
        result.append(entry.id);
    return result;
}

QStringList ids(const QList<SeriesEntry> &entries)
{
    QStringList result;
    for (const SeriesEntry &entry : entries)
        result.append(entry.id);
    return result;
}

} // namespace

TEST(TitleKey, Cases)
{
    struct Case {
        const char *title;
        const char *key;
    };
    // Leading language or quality tags with a separator, bracketed tags, a trailing year and
    // trailing release words are removed. Accents are folded, "&" becomes "and", and everything
    // but a–z and 0–9 is dropped, so Cyrillic and Japanese titles give an empty key. The
    // apostrophe in "Director's Cut" keeps it from being read as a release tag.
    const Case cases[] = {
        {"The Matrix (1999)", "thematrix"},
        {"FR: Amélie 2001 MULTI 1080p", "amelie"},
        {"Spider-Man: No Way Home (2021) [MULTI]", "spidermannowayhome"},
        {"Fast & Furious", "fastandfurious"},
        {"2012 (2009)", "2012"},
        {"2012", "2012"},
        {"(2012)", ""}, // a bracketed tag alone leaves nothing
        {"|EN| Inception 2010 4K", "inception"},
        {"[UK] [VIP] Heat (1995)", "heat"},
        {"VOSTFR - Parasite", "parasite"},
        {"EN – Dune", "dune"},
        {"Blade Runner Director's Cut", "bladerunnerdirectorscut"},
        {"Blade Runner - Directors Cut", "bladerunner"},
        {"Alien [1979] (Remastered)", "alien"},
        {"Alien REMASTERED 1979", "alien"},
        {"Avatar (2009) 4K HDR10 HEVC", "avatar"},
        {"  Crème Brûlée ", "cremebrulee"},
        {"Straße", "strasse"},
        {"Hello Dolly!", "hellodolly"},
        {"Прекрасный фильм", ""},
        {"東京物語", ""},
        {"Mission Impossible web-dl", "missionimpossible"},
        {"Tenet 2020 multi", "tenet"},
        {"\xEF\xBB\xBF" "EN: Up (2009)", "up"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titleKey(QString::fromUtf8(c.title)), QString::fromUtf8(c.key)) << c.title;
}

namespace {

// The key steps written with the patterns themselves, to hold the hand-written matchers to them.
QString titleKeyByPatterns(const QString &title)
{
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression leading(QString::fromUtf8(
        R"(^(?:[\|\[\(]\s*[A-Za-z0-9\-\s]{2,12}\s*[\|\]\)]\s*|(?:en|us|uk|fr|de|ar|es|it|nl|be|pt|tr|ca|au|br|mx|in|pk|ru|ua|pl|ro|se|no|dk|fi|gr|ch|at|ie|multi|vostfr|truefrench|french|german|arabic|spanish|italian|turkish|sub|dub|4k|uhd|fhd|hd|sd|vod|top)\s*[:\|\-–—]\s*)+)"), ci);
    static const QRegularExpression release(QString::fromUtf8(
        R"((?:[\s\-\|\(\[]+(?:repack|proper|extended|uncut|unrated|remastered|imax|multi|vostfr|truefrench|vff|vfq|french|german|arabic|spanish|italian|turkish|dutch|sub|dub|subbed|dubbed|cam|hdcam|ts|hdrip|webrip|web\-dl|bluray|bdrip|dvdrip|4k|8k|uhd|fhd|hd|sd|hdr|hdr10|dv|hevc|h265|x265|h264|x264|1080p|2160p|720p|directors?\s*cut|theatrical\s*cut)[\)\]]*)+\s*$)"), ci);
    static const QRegularExpression year(QStringLiteral(R"(\s+[\(\[]?(19|20)\d{2}[\)\]]?\s*$)"));
    const auto removeFirst = [](QString text, const QRegularExpression &pattern) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            text.remove(match.capturedStart(), match.capturedLength());
        return text.trimmed();
    };
    // Lower case first, so the [^a-z0-9] strip and the patterns see one case; then accents are
    // folded.
    QString text = foldAccents(title.toLower().trimmed());
    text = removeFirst(text, leading);
    // The release tail at the end goes first, then a trailing year, then any release words that
    // the year had hidden.
    const QString r = removeFirst(text, release);
    text = removeFirst(r, year);
    if (text.isEmpty())
        text = r;
    // Trace for "Alien REMASTERED 1979": the first pass finds no release word at the end, the year
    // step leaves "alien remastered", and this pass cuts it to "alien".
    text = removeFirst(text, release);
    // "&" becomes "and" before the strip below would delete it: "Fast & Furious" keys as
    // "fastandfurious".
    text.replace(u'&', QStringLiteral("and"));
    text.remove(QRegularExpression(QStringLiteral("[^a-z0-9]+")));
    return text;
}

} // namespace

TEST(TitleKey, AgreesWithThePatterns)
{
    const QStringList pieces = {
        "|FR|", "[UK]", "(VIP 4K)", "| EN |", "[ab-cd efgh]", "[ThisIsThirteen]", "[ ]", "[x]", "||", "FR:", "fr -",
        "en –", "TOP|", "french:", "fre:", "multi -", "de-", "4K :", "truefrench|", "vod—", "The", "Matrix", "Amélie",
        "Spider-Man:", "No", "Way", "&", "Home", "2012", "(1999)", "[2005]", "1899", "2100", "(20011)", "MULTI", "[MULTI]",
        "(vostfr)", "1080p", "HDR10", "hdr", "web-dl", "WEB-DL", "x-dl", "HDCAM", "cam", "Directors Cut", "director's cut",
        "DirectorsCut", "theatrical  cut", "-", "|", "(", ")", "]", "[", "  ", "x265", "4k)", "HD]", "FHD", "uhd",
        "ts", "Cats", "Прекрасный", "東京", "ß", "Ünïcödé", "a", "Z9",
    };
    // Seed 2024 keeps the 20000 rounds reproducible. Each title joins one to seven pieces, with a
    // space between pieces in about three of four joins.
    std::mt19937 random(2024);
    for (int round = 0; round < 20000; ++round) {
        QString title;
        const int count = 1 + int(random() % 7);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && random() % 4)
                title += u' ';
            title += pieces.at(int(random() % pieces.size()));
        }
        ASSERT_EQ(titleKey(title), titleKeyByPatterns(title)) << qPrintable(title);
    }
}

TEST(TitleKey, FoldAccentsAndQualityRank)
{
    // Folding covers lower-case letters, and ß becomes "ss".
    EXPECT_EQ(foldAccents(QString::fromUtf8("àáâãäå èéêë ìíîï òóôõöø ùúûü ñ ç ýÿ ß")),
              QStringLiteral("aaaaaa eeee iiii oooooo uuuu n c yy ss"));
    EXPECT_EQ(foldAccents(QString::fromUtf8("ÀÉ")), QString::fromUtf8("ÀÉ")) << "upper case stays";
    // qualityRank matches the exact upper-case tags, so "hd" and "UHD" rank 0.
    const std::pair<const char *, int> ranks[] = {{"8K", 5}, {"4K", 4}, {"FHD", 3}, {"HD", 2}, {"SD", 1}, {"", 0}, {"hd", 0}, {"UHD", 0}};
    for (const auto &[quality, rank] : ranks)
        EXPECT_EQ(qualityRank(QString::fromLatin1(quality)), rank) << quality;
}

TEST(TitleKey, PosterFileKey)
{
    struct Case {
        const char *url;
        std::optional<QString> key;
    };
    // A key is the lower-cased file name without the query, given only for the lower-case
    // image.tmdb.org host with a size segment such as w500 or original. Here .jpg, .jpeg and .webp
    // pass, while .gif, a missing size segment and a hyphen in the file name give no key.
    const Case cases[] = {
        {"https://image.tmdb.org/t/p/w500/AbC_1.JPG", QStringLiteral("abc_1.jpg")},
        {"https://image.tmdb.org/t/p/original/AbC_1.jpg", QStringLiteral("abc_1.jpg")},
        {"http://IMAGE.TMDB.ORG/t/p/w92/x.webp?lang=en", std::nullopt}, // the domain test is case-sensitive
        {"http://image.tmdb.org/t/p/w92/x.webp?lang=en", QStringLiteral("x.webp")},
        {"https://image.tmdb.org/t/p/w342/poster.jpeg", QStringLiteral("poster.jpeg")},
        {"https://image.tmdb.org/t/p/w342/poster.gif", std::nullopt},
        {"https://image.tmdb.org/t/p/poster.jpg", std::nullopt},
        {"https://image.tmdb.org/t/p/w342/poster-1.jpg", std::nullopt},
        {"https://cdn.example.com/t/p/w500/AbC_1.jpg", std::nullopt},
        {"https://api.tmdb.org/t/p/w500/AbC_1.jpg", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(posterFileKey(QString::fromUtf8(c.url)), c.key) << c.url;
}

TEST(TitleIndex, MatchesMoviesByIdPosterAndTitle)
{
    PlaylistEntry byId = movie("a", "Totally Different Name");
    byId.tmdbId = 603;
    PlaylistEntry adult = movie("adult", "The Matrix");
    adult.tmdbId = 603;
    adult.isAdult = true;
    PlaylistEntry byPoster = movie("p", "Matrix, The");
    byPoster.logoUrl = "https://image.tmdb.org/t/p/w185/matrix.jpg";
    PlaylistEntry both = movie("both", "The Matrix (1999)");
    both.logoUrl = "https://image.tmdb.org/t/p/w500/matrix.jpg";
    PlaylistEntry sameUrl = movie("dup", "The Matrix");
    sameUrl.url = both.url;
    // byId matches only by TMDB id, and byPoster and both by the poster file name matrix.jpg at
    // different sizes. Both and sameUrl also share the title key. The adult entry shares the id,
    // and sameUrl shares both's URL.
    const TitleIndexPtr index = indexOf({byId, adult, byPoster, both, sameUrl, movie("other", "Heat")});

    const MetadataItem item = query(603, "The Matrix", "1999", "https://image.tmdb.org/t/p/w92/matrix.jpg");
    // Names order the list: "Matrix, The" < "The Matrix (1999)" < "Totally Different Name". For
    // the shared URL, "both" is kept and "dup" dropped.
    EXPECT_EQ(ids(index->matchMovies(item)), (QStringList{"p", "both", "a"})) << "ranked by name; adult left out; one per URL";
    EXPECT_EQ(index->findMovie(item)->id, QStringLiteral("p"));
    // The id map holds only byId; the adult entry with the same id is not in it.
    EXPECT_EQ(index->moviesByTmdbId().value(603).size(), 1);

    EXPECT_TRUE(index->matchMovies(query(0, "Прекрасный")).isEmpty()) << "id 0, no poster, empty key";
    EXPECT_FALSE(index->findMovie(query(0, "")).has_value());
    EXPECT_TRUE(indexOf({})->matchMovies(item).isEmpty());
    // A null library still yields an index that answers with empty lists.
    EXPECT_TRUE(buildTitleIndex(nullptr)->matchSeries(item).isEmpty());
}

TEST(TitleIndex, YearFilterOnTitleMatches)
{
    PlaylistEntry byId = movie("id", "Dune Part One");
    byId.tmdbId = 438631;
    const QList<PlaylistEntry> movies = {byId, movie("d84", "Dune (1984)", "EN", "", "1984"),
                                         movie("d00", "Dune 2000", "EN", "", "2000")};
    const TitleIndexPtr index = indexOf(movies);

    struct Case {
        const char *name;
        MetadataItem item;
        QStringList expected;
    };
    // An id match makes title matches with other years drop out. Without an id match, title
    // matches come back even when none has the query year. With the same year, the title match and
    // the id entry are ordered by name.
    const Case cases[] = {
        {"other years beside an id match add nothing", query(438631, "Dune", "2021"), {"id"}},
        {"other years with nothing else return all title entries", query(1, "Dune", "2021"), {"d84", "d00"}},
        {"the same year keeps only that entry", query(438631, "Dune", "1984"), {"d84", "id"}},
        {"no year takes the whole title list", query(0, "Dune"), {"d84", "d00"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(index->matchMovies(c.item)), c.expected) << c.name;

    // Among title matches, an entry without a year stays, while one with a different year is
    // dropped.
    const TitleIndexPtr undated = indexOf({movie("u", "Dune"), movie("d84", "Dune", "EN", "", "1984")});
    EXPECT_EQ(ids(undated->matchMovies(query(0, "Dune", "2021"))), QStringList{"u"}) << "an entry without a year stays";
}

TEST(TitleIndex, MovieRanking)
{
    const TitleIndexPtr index = indexOf({
        movie("int", "Heat", "INT", "8K"),
        movie("multi", "Heat", "MULTI", "8K"),
        movie("fr-none", "Heat", "FR"),
        movie("fr-fhd", "Heat", "FR", "FHD"),
        movie("fr-4k", "Heat", "FR", "4K"),
        movie("en-sd", "Heat", "en", "SD"),
        movie("bd", "Heat", "BD", "HD"),
    });
    // Region outranks quality here. The lower-case "en" leads despite SD, the FR entries follow by
    // quality rank 4, 3, 0, then BD, and MULTI and INT come last even at 8K.
    EXPECT_EQ(ids(index->matchMovies(query(0, "Heat"))),
              (QStringList{"en-sd", "fr-4k", "fr-fhd", "fr-none", "bd", "multi", "int"}));

    // Equal in every key: the order of adding stays; otherwise names (not titles) decide.
    PlaylistEntry zeta = movie("zeta", "Heat");
    zeta.name = "zeta Heat";
    PlaylistEntry alpha = movie("alpha", "Heat");
    alpha.name = "Alpha Heat";
    // alpha first, then the two plain "Heat" names in the order added, then zeta.
    EXPECT_EQ(ids(indexOf({zeta, alpha, movie("same1", "Heat"), movie("same2", "Heat")})->matchMovies(query(0, "Heat"))),
              (QStringList{"alpha", "same1", "same2", "zeta"}));
}

TEST(TitleIndex, SeriesMatchingAndRanking)
{
    SeriesEntry byId = series("xt_series_1", "Breaking Bad", "FR", 10, "4K");
    byId.tmdbId = 1396;
    SeriesEntry withCover = series("en::breaking bad", "|EN| Breaking Bad", "EN", 10, "HD");
    withCover.coverUrl = "https://image.tmdb.org/t/p/w500/bb.jpg";
    withCover.tmdbId = 1396; // found by id, poster and title: listed once
    const TitleIndexPtr index = indexOf({}, {
        byId, withCover,
        series("fr-40", "Breaking Bad (2008)", "FR", 40, "SD"),
        series("multi", "Breaking Bad", "MULTI", 62, "8K"),
        series("other", "Better Call Saul", "EN", 63),
    });
    const MetadataItem item = query(1396, "Breaking Bad", "2008", "https://image.tmdb.org/t/p/w92/bb.jpg");
    // Among the French entries, fr-40 (SD, 40 episodes) ranks above xt_series_1 (4K, 10 episodes),
    // so episode count comes before quality there. MULTI is last, and "other" has a different key.
    EXPECT_EQ(ids(index->matchSeries(item)), (QStringList{"en::breaking bad", "fr-40", "xt_series_1", "multi"}));
    // findSeries gives the first entry of the ranked list.
    EXPECT_EQ(index->findSeries(item)->id, QStringLiteral("en::breaking bad"));
    EXPECT_FALSE(index->findSeries(query(0, "Lost")).has_value());
}

TEST(TitleIndex, KeepsTheLibraryAlive)
{
    auto library = std::make_shared<PlaylistLibrary>();
    library->movies = {movie("m", "Heat")};
    TitleIndexPtr index = buildTitleIndex(library);
    library.reset(); // a reload drops the shell's library while a page still holds the index
    // The index's own reference keeps the entries alive for this lookup.
    const std::optional<PlaylistEntry> found = index->findMovie(query(0, "Heat"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, QStringLiteral("m"));
    EXPECT_EQ(index->library()->movies.size(), 1);
}

TEST(TitleIndex, BestEpisodeItem)
{
    SeasonMap seasons;
    const auto add = [&](int season, int number, const QString &id, const QString &quality) {
        PlaylistEntry entry = movie(id, "Show", "EN", quality);
        entry.kind = MediaKind::Series;
        seasons.append(season, SeriesEpisode{season, number, entry});
    };
    add(1, 1, "s1e1-hd", "HD");
    add(1, 1, "s1e1-fhd", "FHD");
    add(1, 1, "s1e1-fhd2", "FHD");
    add(1, 2, "s1e2", "");
    add(2, 1, "s2e1", "SD");
    seasons.sortEpisodes();
    const SeriesEntry show = series("show", "Show", "EN", 0).withSeasons(seasons);

    // FHD outranks HD, and of the two FHD entries the first added wins. A lone entry without
    // quality is still returned, and a missing season or episode gives nullopt.
    EXPECT_EQ(bestEpisodeItem(show, 1, 1)->id, QStringLiteral("s1e1-fhd"));
    EXPECT_EQ(bestEpisodeItem(show, 1, 2)->id, QStringLiteral("s1e2"));
    EXPECT_EQ(bestEpisodeItem(show, 2, 1)->id, QStringLiteral("s2e1"));
    EXPECT_FALSE(bestEpisodeItem(show, 3, 1).has_value());
    EXPECT_FALSE(bestEpisodeItem(show, 1, 9).has_value());
}
