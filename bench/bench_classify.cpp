// Cost of the per-entry classifiers on a generated set of provider-like names and groups.
// Entries come grouped, as playlists list them; one case shuffles them to show the cost
// without the per-thread group cache.

#include "languageregion.h"
#include "textclassify.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <random>

using namespace zelvani;

namespace {

// One playlist entry as the classifiers receive it: the raw name and group, an optional country,
// the stream URL, and the kind.
struct Sample {
    QString name;
    QString group;
    QString country;
    QString url;
    MediaKind kind;
};

const std::vector<Sample> &samples()
{
    // Built once on first use and shared by every benchmark, so generating the data is never part
    // of the timing.
    static const std::vector<Sample> made = [] {
        const char *const liveGroups[] = {
            "|FR| France FHD", "UK: Sports",       "Arabic | MBC",  "USA Entertainment", "ES| LaLiga",
            "Romania",         "DE - Nachrichten", "|AR| Channels", "Saudi Arabia",      "Sports BE",
            "IT Movies",       "24/7 Series",      "Kids",          "PPV Events",        "Latino",
            "EX-YU Sport",     "MBC Drama",        "Adult XXX",     "NL: Ziggo",         "",
        };
        const char *const liveNames[] = {
            "|FR| TF1 FHD",
            "UK: Sky Sports Main Event HD",
            "Barca vs Madrid 1080p",
            "AR: MBC Drama",
            "|F1| DE: Sky",
            "beIN Sports 1 4K",
            "CNN International",
            "Cartoon Network",
            "|FIGHT| UFC: Main Card",
            "Rock &amp; Roll TV",
            "Event 12 (offline)",
            "RTL Television",
            "[DE] ZDF HD",
            "Oman TV",
            "Qatar TV",
            "NOS Journaal",
            "Canal (VIX)",
            "HBO Max",
            "TVR 1",
            "|XK| Kanal 10",
        };
        const char *const vodGroups[] = {"VOD - Action Movies", "Series | Netflix", "|EN| Top Movies",
                                         "Movies 2024",         "FR - Films",       "Series Arabic"};
        const char *const vodNames[] = {"The Matrix (1999) [MULTI]", "EN - Breaking Bad S01 E01",
                                        "Oppenheimer (2023) 4K",     "FR: Le D&#233;part",
                                        "Dune Part Two (2024)",      "La Casa de Papel S02 E05"};
        std::vector<Sample> out;
        // The fixed seed makes each run see the same 250,000 entries, so figures from different
        // runs can be compared.
        std::mt19937 random(7);
        int serial = 0;
        while (out.size() < 250000) {
            // Runs of 20 to 300 entries share one group.
            const bool live = random() % 10 < 6;
            const QString group = QString::fromUtf8(live ? liveGroups[random() % std::size(liveGroups)]
                                                         : vodGroups[random() % std::size(vodGroups)]);
            // Runs hold 20 + (0..279) entries, so 20 to 299 in a row share one group, as grouped
            // playlists do.
            const int run = 20 + int(random() % 280);
            // The size is checked here as well so that the last run stops at exactly 250,000
            // entries.
            for (int i = 0; i < run && out.size() < 250000; ++i, ++serial) {
                const char *base =
                    live ? liveNames[random() % std::size(liveNames)] : vodNames[random() % std::size(vodNames)];
                // Two of every three entries get a number suffix, for example serial 100 gives "
                // 3". Every third entry keeps its bare base name, so many names repeat exactly.
                const QString name = QString::fromUtf8(base) + (i % 3 ? QStringLiteral(" %1").arg(serial % 97) : "");
                const QString url = QStringLiteral("http://provider.example:8080/%1/user/pass/%2.ts")
                                        .arg(live ? "live" : "movie")
                                        .arg(serial);
                // About one entry in twenty carries the country "fr", so the country path of
                // region detection is exercised too.
                out.push_back({name, group, random() % 20 == 0 ? QStringLiteral("fr") : QString(), url,
                               live ? MediaKind::Live : MediaKind::Movie});
            }
        }
        return out;
    }();
    return made;
}

// Runs one call per entry over the whole set; figures are entries per second.
template <typename PerEntry>
void overEntries(benchmark::State &state, const std::vector<Sample> &all, PerEntry &&perEntry)
{
    for (auto _ : state)
        for (const Sample &s : all)
            perEntry(s);
    // Reports iterations times entries as the item count, so the rate shown is entries per second
    // rather than passes per second.
    state.SetItemsProcessed(qint64(state.iterations()) * qint64(all.size()));
}

void BM_DetectRegion(benchmark::State &state)
{
    overEntries(state, samples(),
                [](const Sample &s) { benchmark::DoNotOptimize(detectLanguageRegion(s.group, s.name, s.country)); });
}
BENCHMARK(BM_DetectRegion)->Unit(benchmark::kMillisecond);

void BM_DetectRegionShuffled(benchmark::State &state)
{
    // Works on a copy so the shared grouped set stays ordered for the other benchmarks. The
    // shuffle breaks up the runs of one group.
    std::vector<Sample> all = samples();
    std::shuffle(all.begin(), all.end(), std::mt19937(3));
    overEntries(state, all,
                [](const Sample &s) { benchmark::DoNotOptimize(detectLanguageRegion(s.group, s.name, s.country)); });
}
BENCHMARK(BM_DetectRegionShuffled)->Unit(benchmark::kMillisecond);

void BM_ClassifyName(benchmark::State &state)
{
    overEntries(state, samples(),
                [](const Sample &s) { benchmark::DoNotOptimize(classifyName(s.name, s.group, s.kind)); });
}
BENCHMARK(BM_ClassifyName)->Unit(benchmark::kMillisecond);

// The three separate checks, set beside the single classifyName pass, show the cost of doing them
// apart.
void BM_QualityGenreAdultSeparately(benchmark::State &state)
{
    overEntries(state, samples(), [](const Sample &s) {
        benchmark::DoNotOptimize(qualityTag(s.name, s.group));
        benchmark::DoNotOptimize(genreTag(s.name, s.group, s.kind));
        benchmark::DoNotOptimize(isAdultName(s.name, s.group));
    });
}
BENCHMARK(BM_QualityGenreAdultSeparately)->Unit(benchmark::kMillisecond);

// Everything the M3U parser asks of this module for one entry.
void BM_WholeEntry(benchmark::State &state)
{
    overEntries(state, samples(), [](const Sample &s) {
        // Entities are decoded before any classifier sees the name and group, so names such as
        // "Rock &amp; Roll TV" are measured decoded.
        const QString name = decodeHtmlEntities(s.name);
        const QString group = decodeHtmlEntities(s.group);
        const LanguageRegion region = detectLanguageRegion(group, name, s.country);
        const NameClasses classes = classifyName(name, group, s.kind);
        benchmark::DoNotOptimize(isOfflineName(name));
        benchmark::DoNotOptimize(hlsVariantUrl(s.url, s.kind));
        // Only entries whose group is empty take this path; here those are the live entries drawn
        // from the "" group.
        if (group.isEmpty())
            benchmark::DoNotOptimize(displayGroup(name, region, classes.isAdult, s.kind, name, {}));
        // Keeps the region result from being dropped on entries that never reach displayGroup.
        benchmark::DoNotOptimize(region);
    });
}
BENCHMARK(BM_WholeEntry)->Unit(benchmark::kMillisecond);

void BM_StripBracketPrefix(benchmark::State &state)
{
    overEntries(state, samples(), [](const Sample &s) { benchmark::DoNotOptimize(stripBracketPrefix(s.name)); });
}
BENCHMARK(BM_StripBracketPrefix)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every registered benchmark and handles the Google Benchmark
// command-line flags.
BENCHMARK_MAIN();
