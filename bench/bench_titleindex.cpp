// Title index over a provider-sized library: building it (60,000 movies, 10,000 series) and one
// lookup of a discover-row title. Run: build/bench/bench_titleindex
#include "titleindex.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

using namespace zelvani;

namespace {

const QStringList words = {"the", "last", "night", "dark", "river", "king", "lost", "city", "blue", "storm",
                           "empire", "shadow", "fire", "dream", "war", "love", "ghost", "secret", "road", "star",
                           "amélie", "çava", "straße", "time", "house", "island", "winter", "game", "return", "edge"};
const QStringList prefixes = {"", "", "|FR| ", "EN: ", "[DE] ", "|EN| ", "VOSTFR - ", "4K: ", "[VIP] [UK] ", "TOP | "};
const QStringList suffixes = {"", "", " MULTI", " 1080p", " [MULTI]", " FHD", " VOSTFR 720p", " (Extended)", " 4K HDR10"};
const QStringList regions = {"EN", "FR", "DE", "ES", "IT", "AR", "TR", "MULTI", "INT", "BD"};
const QStringList qualities = {"", "SD", "HD", "FHD", "4K", "8K"};

QString baseTitle(int number)
{
    // About 20,000 distinct titles, so a title is held about three times, as in real playlists.
    std::mt19937 random(number % 20000);
    QStringList parts;
    const int count = 1 + int(random() % 4);
    for (int i = 0; i < count; ++i)
        parts.append(words.at(int(random() % words.size())));
    parts.first()[0] = parts.first().at(0).toUpper();
    return parts.join(u' ') + QStringLiteral(" %1").arg(number % 20000);
}

LibraryPtr makeLibrary(int movieCount, int seriesCount)
{
    auto library = std::make_shared<PlaylistLibrary>();
    std::mt19937 random(7);
    library->movies.reserve(movieCount);
    for (int i = 0; i < movieCount; ++i) {
        PlaylistEntry entry;
        entry.id = QStringLiteral("xt_vod_%1").arg(i);
        const QString year = random() % 3 ? QString::number(1950 + i % 75) : QString();
        entry.title = baseTitle(i) + (year.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(year));
        entry.name = prefixes.at(int(random() % prefixes.size())) + entry.title + suffixes.at(int(random() % suffixes.size()));
        entry.url = QStringLiteral("http://provider.example/movie/user/pass/%1.mkv").arg(i);
        entry.alternateUrl = entry.url;
        entry.logoUrl = random() % 2 ? QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/Poster%1abc.jpg").arg(i % 20000)
                                     : QStringLiteral("http://provider.example/images/%1.png").arg(i);
        entry.group = QStringLiteral("|FR| Films %1").arg(i % 40);
        entry.regionCode = regions.at(int(random() % regions.size()));
        entry.kind = MediaKind::Movie;
        entry.quality = qualities.at(int(random() % qualities.size()));
        entry.year = year;
        entry.isAdult = random() % 50 == 0;
        if (random() % 2)
            entry.tmdbId = 1000 + i % 20000;
        library->movies.append(std::move(entry));
    }
    library->series.reserve(seriesCount);
    for (int i = 0; i < seriesCount; ++i) {
        SeriesEntry series;
        series.id = QStringLiteral("xt_series_%1").arg(i);
        series.title = prefixes.at(int(random() % prefixes.size())) + baseTitle(i * 2) + suffixes.at(int(random() % suffixes.size()));
        series.coverUrl = QStringLiteral("https://image.tmdb.org/t/p/w500/Cover%1.jpg").arg(i);
        series.group = QStringLiteral("Series %1").arg(i % 30);
        series.regionCode = regions.at(int(random() % regions.size()));
        series.quality = qualities.at(int(random() % qualities.size()));
        series.episodeCount = int(random() % 80);
        series.seriesId = i;
        if (random() % 2)
            series.tmdbId = 50000 + i;
        library->series.append(std::move(series));
    }
    return library;
}

const LibraryPtr &library()
{
    static const LibraryPtr shared = makeLibrary(60000, 10000);
    return shared;
}

void BM_BuildTitleIndex(benchmark::State &state)
{
    const LibraryPtr &lib = library();
    titleKey(QStringLiteral("warm up the patterns (2020) MULTI"));
    for (auto _ : state) {
        TitleIndexPtr index = buildTitleIndex(lib);
        benchmark::DoNotOptimize(index);
    }
    state.counters["movies"] = double(lib->movies.size());
    state.counters["series"] = double(lib->series.size());
}
BENCHMARK(BM_BuildTitleIndex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MatchMovies(benchmark::State &state)
{
    const TitleIndexPtr index = buildTitleIndex(library());
    MetadataItem item;
    item.id = 1000 + 123;
    item.title = baseTitle(123);
    item.year = QString::number(1950 + 123 % 75);
    item.posterUrl = QStringLiteral("https://image.tmdb.org/t/p/w342/Poster123abc.jpg");
    qint64 found = 0;
    for (auto _ : state) {
        const QList<PlaylistEntry> matches = index->matchMovies(item);
        found = matches.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_MatchMovies)->Unit(benchmark::kMicrosecond);

void BM_MatchSeries(benchmark::State &state)
{
    const TitleIndexPtr index = buildTitleIndex(library());
    MetadataItem item;
    item.id = 50000 + 246;
    item.mediaType = QStringLiteral("tv");
    item.title = baseTitle(2 * 123);
    item.posterUrl = QStringLiteral("https://image.tmdb.org/t/p/w342/Cover123.jpg");
    qint64 found = 0;
    for (auto _ : state) {
        const QList<SeriesEntry> matches = index->matchSeries(item);
        found = matches.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_MatchSeries)->Unit(benchmark::kMicrosecond);

void BM_TitleKey(benchmark::State &state)
{
    const QString title = QString::fromUtf8("|FR| Amélie Poulain 2001 MULTI 1080p");
    for (auto _ : state)
        benchmark::DoNotOptimize(titleKey(title));
}
BENCHMARK(BM_TitleKey)->Unit(benchmark::kNanosecond);

// The key work of one build on its own, for orientation.
void BM_AllTitleKeys(benchmark::State &state)
{
    const LibraryPtr &lib = library();
    for (auto _ : state) {
        for (const PlaylistEntry &entry : lib->movies)
            benchmark::DoNotOptimize(titleKey(entry.title));
        for (const SeriesEntry &series : lib->series)
            benchmark::DoNotOptimize(titleKey(series.title));
    }
}
BENCHMARK(BM_AllTitleKeys)->Unit(benchmark::kMillisecond);

void BM_AllPosterKeys(benchmark::State &state)
{
    const LibraryPtr &lib = library();
    for (auto _ : state) {
        for (const PlaylistEntry &entry : lib->movies)
            benchmark::DoNotOptimize(posterFileKey(entry.logoUrl));
        for (const SeriesEntry &series : lib->series)
            benchmark::DoNotOptimize(posterFileKey(series.coverUrl));
    }
}
BENCHMARK(BM_AllPosterKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
