/*
 * Builds a shared PlaylistLibrary of movies and series from fixed word, tag, region and quality
 * lists. baseTitle seeds its own std::mt19937 from the title number, so one number always yields
 * the same words. makeLibrary draws prefixes, suffixes, years, regions, qualities and flags from
 * one generator seeded with 7. Because std::mt19937 output is fixed by the standard, equal counts
 * give the same library on every call.
 */
#pragma once

// A provider-sized library of movies and series for the title index and Movies & Series
// benchmarks: about three entries per title, tag prefixes and release suffixes, TMDB ids and
// posters for some.

#include "librarymodel.h"

#include <QStringList>

#include <random>

namespace zelvani::benchlib {

// Some words hold non-ASCII letters, so some titles built from them do too.
inline const QStringList words = {"the", "last", "night", "dark", "river", "king", "lost", "city", "blue", "storm",
                           "empire", "shadow", "fire", "dream", "war", "love", "ghost", "secret", "road", "star",
                           "amélie", "çava", "straße", "time", "house", "island", "winter", "game", "return", "edge"};
// Empty strings fill two of the ten prefix slots, so about one name in five gets no prefix. The
// suffix list does the same with two of nine.
inline const QStringList prefixes = {"", "", "|FR| ", "EN: ", "[DE] ", "|EN| ", "VOSTFR - ", "4K: ", "[VIP] [UK] ", "TOP | "};
inline const QStringList suffixes = {"", "", " MULTI", " 1080p", " [MULTI]", " FHD", " VOSTFR 720p", " (Extended)", " 4K HDR10"};
inline const QStringList regions = {"EN", "FR", "DE", "ES", "IT", "AR", "TR", "MULTI", "INT", "BD"};
inline const QStringList qualities = {"", "SD", "HD", "FHD", "4K", "8K"};

// Numbers are reduced modulo 20000 both for the seed and for the trailing number. So baseTitle(5)
// and baseTitle(20005) return the same text, for example "Lost river 5".
inline QString baseTitle(int number)
{
    // About 20,000 distinct titles, so a title is held about three times, as in real playlists.
    std::mt19937 random(number % 20000);
    QStringList parts;
    const int count = 1 + int(random() % 4);
    for (int i = 0; i < count; ++i)
        parts.append(words.at(int(random() % words.size())));
    // count is at least 1, so parts always has a first word. Only that word's first letter is
    // uppercased.
    parts.first()[0] = parts.first().at(0).toUpper();
    return parts.join(u' ') + QStringLiteral(" %1").arg(number % 20000);
}

// Counts of zero leave the movie or series list empty.
inline LibraryPtr makeLibrary(int movieCount, int seriesCount)
{
    auto library = std::make_shared<PlaylistLibrary>();
    std::mt19937 random(7);
    library->movies.reserve(movieCount);
    for (int i = 0; i < movieCount; ++i) {
        PlaylistEntry entry;
        entry.id = QStringLiteral("xt_vod_%1").arg(i);
        // Two movies in three get the year 1950 plus i modulo 75. That year goes into the title in
        // parentheses and into the year field, and both stay empty for the rest.
        const QString year = random() % 3 ? QString::number(1950 + i % 75) : QString();
        entry.title = baseTitle(i) + (year.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(year));
        entry.name = prefixes.at(int(random() % prefixes.size())) + entry.title + suffixes.at(int(random() % suffixes.size()));
        entry.url = QStringLiteral("http://provider.example/movie/user/pass/%1.mkv").arg(i);
        entry.alternateUrl = entry.url;
        // Half the movies get an image.tmdb.org poster URL numbered by i modulo 20000, and the
        // other half get a provider image numbered by i.
        entry.logoUrl = random() % 2 ? QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/Poster%1abc.jpg").arg(i % 20000)
                                     : QStringLiteral("http://provider.example/images/%1.png").arg(i);
        entry.group = QStringLiteral("|FR| Films %1").arg(i % 40);
        entry.regionCode = regions.at(int(random() % regions.size()));
        entry.kind = MediaKind::Movie;
        entry.quality = qualities.at(int(random() % qualities.size()));
        entry.year = year;
        entry.isAdult = random() % 50 == 0;
        // Half the movies get a tmdbId of 1000 plus i modulo 20000. Movies that share a base title
        // therefore also share that id.
        if (random() % 2)
            entry.tmdbId = 1000 + i % 20000;
        library->movies.append(std::move(entry));
    }
    library->series.reserve(seriesCount);
    for (int i = 0; i < seriesCount; ++i) {
        SeriesEntry series;
        series.id = QStringLiteral("xt_series_%1").arg(i);
        // Series use title number 2i. Series 3, for example, takes baseTitle(6), which overlaps
        // the movie at index 6.
        series.title = prefixes.at(int(random() % prefixes.size())) + baseTitle(i * 2) + suffixes.at(int(random() % suffixes.size()));
        series.coverUrl = QStringLiteral("https://image.tmdb.org/t/p/w500/Cover%1.jpg").arg(i);
        series.group = QStringLiteral("Series %1").arg(i % 30);
        series.regionCode = regions.at(int(random() % regions.size()));
        series.quality = qualities.at(int(random() % qualities.size()));
        // Episode counts run from 0 to 79, so some series have none.
        series.episodeCount = int(random() % 80);
        series.seriesId = i;
        if (random() % 2)
            series.tmdbId = 50000 + i;
        library->series.append(std::move(series));
    }
    return library;
}

} // namespace zelvani::benchlib
