// Title index over a provider-sized library: building it (60,000 movies, 10,000 series) and one
// lookup of a discover-row title. Run: build/bench/bench_titleindex
#include "titleindex.h"
#include "titlelibrarygen.h"

#include <benchmark/benchmark.h>

using namespace zelvani;
using namespace zelvani::benchlib;

namespace {

const LibraryPtr &library()
{
    // A function-local static, built on first use and shared by every benchmark in this file.
    static const LibraryPtr shared = makeLibrary(60000, 10000);
    return shared;
}

void BM_BuildTitleIndex(benchmark::State &state)
{
    const LibraryPtr &lib = library();
    // One untimed titleKey call, so any one-time set-up inside it falls outside the measured
    // builds.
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
    // The index is built outside the timed loop, so only matchMovies is measured.
    const TitleIndexPtr index = buildTitleIndex(library());
    MetadataItem item;
    item.id = 1000 + 123;
    item.title = baseTitle(123);
    // The year string is derived the same way for entry 123: 123 % 75 = 48, which gives "1998".
    item.year = QString::number(1950 + 123 % 75);
    item.posterUrl = QStringLiteral("https://image.tmdb.org/t/p/w342/Poster123abc.jpg");
    qint64 found = 0;
    for (auto _ : state) {
        const QList<PlaylistEntry> matches = index->matchMovies(item);
        found = matches.size();
        benchmark::DoNotOptimize(matches);
    }
    // Holds the match count from the last iteration; this is a sanity check that the lookup finds
    // the title.
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_MatchMovies)->Unit(benchmark::kMicrosecond);

void BM_MatchSeries(benchmark::State &state)
{
    const TitleIndexPtr index = buildTitleIndex(library());
    MetadataItem item;
    item.id = 50000 + 246;
    item.mediaType = QStringLiteral("tv");
    // The series title uses baseTitle(2 * 123), and the id is 50246.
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
    // Carries a region tag, an accented name, a year, and language and resolution tags, so every
    // part of the key work is exercised.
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
    // The other per-entry key work: movie logo URLs and series cover URLs.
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
