// The live filter pass over 100,000 generated channels: search typed a keystroke at a time
// (prepared index against a plain pass over the entries), filter and pin changes, the index build
// and its bytes per channel. Run: build/bench/bench_livefilter
#include "livechannelgen.h"
#include "livefilters.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace zelvani;

namespace {

constexpr int channelCount = 100000;

const LibraryPtr &library()
{
    static const LibraryPtr shared = bench::generateLiveLibrary(channelCount);
    return shared;
}

const LiveFilterIndexPtr &index()
{
    static const LiveFilterIndexPtr shared = buildLiveFilterIndex(library());
    return shared;
}

// Every prefix of each word, as typed: "s", "sp", ... then the next word from its first letter.
const QStringList &keystrokes()
{
    static const QStringList typed = [] {
        QStringList list;
        for (const char *word : {"sports", "bein", "news", "uk: sky", "cinema 4", "al jazeera", "kids", "zdf"}) {
            const QString w = QString::fromLatin1(word);
            for (qsizetype n = 1; n <= w.size(); ++n)
                list << w.left(n);
        }
        return list;
    }();
    return typed;
}

// Per-pass milliseconds, reported as their median alongside the mean Google Benchmark prints.
class PassTimes
{
public:
    void add(qint64 nanoseconds) { m_times.push_back(double(nanoseconds) / 1e6); }
    void report(benchmark::State &state)
    {
        std::sort(m_times.begin(), m_times.end());
        if (!m_times.empty())
            state.counters["median_ms"] = m_times[m_times.size() / 2];
    }

private:
    std::vector<double> m_times;
};

// Runs `change` then one pass per iteration, handing the previous result on as the tab does.
template <typename Change> void runPasses(benchmark::State &state, Change change)
{
    LiveFilterInputs inputs;
    inputs.index = index();
    std::optional<LiveFilterResult> previous = applyLiveFilters(inputs);
    PassTimes times;
    qsizetype step = 0;
    for (auto _ : state) {
        change(inputs, step++);
        QElapsedTimer timer;
        timer.start();
        LiveFilterResult result = applyLiveFilters(inputs, &*previous);
        times.add(timer.nsecsElapsed());
        benchmark::DoNotOptimize(result.filteredCount());
        previous = std::move(result);
    }
    times.report(state);
}

void BM_SearchKeystroke(benchmark::State &state)
{
    runPasses(state, [](LiveFilterInputs &in, qsizetype step) {
        in.choices.searchText = keystrokes().at(step % keystrokes().size());
    });
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The same keystrokes without the previous result: every pass counts and scans from scratch.
void BM_SearchKeystrokeFromScratch(benchmark::State &state)
{
    LiveFilterInputs inputs;
    inputs.index = index();
    PassTimes times;
    qsizetype step = 0;
    for (auto _ : state) {
        inputs.choices.searchText = keystrokes().at(step++ % keystrokes().size());
        QElapsedTimer timer;
        timer.start();
        const LiveFilterResult result = applyLiveFilters(inputs);
        times.add(timer.nsecsElapsed());
        benchmark::DoNotOptimize(result.filteredCount());
    }
    times.report(state);
}
BENCHMARK(BM_SearchKeystrokeFromScratch)->Unit(benchmark::kMillisecond);

// The plain reading of the search over the entries: four lower-cased copies per channel per pass.
void BM_SearchKeystrokeNaive(benchmark::State &state)
{
    const QList<PlaylistEntry> &live = library()->live;
    PassTimes times;
    qsizetype step = 0;
    for (auto _ : state) {
        const QString query = keystrokes().at(step++ % keystrokes().size()).trimmed().toLower();
        QElapsedTimer timer;
        timer.start();
        std::vector<qsizetype> filtered;
        for (qsizetype i = 0; i < live.size(); ++i) {
            const PlaylistEntry &e = live.at(i);
            if ((e.isAdult || e.isOffline))
                continue;
            if (e.name.toLower().contains(query) || e.title.toLower().contains(query) || e.group.toLower().contains(query)
                || e.regionName.toLower().contains(query))
                filtered.push_back(i);
        }
        times.add(timer.nsecsElapsed());
        benchmark::DoNotOptimize(filtered.size());
    }
    times.report(state);
}
BENCHMARK(BM_SearchKeystrokeNaive)->Unit(benchmark::kMillisecond);

void BM_RegionChange(benchmark::State &state)
{
    const QStringList codes = {"ALL", "UK", "AR", "FR", "ALL", "TR", "SA", "MULTI"};
    runPasses(state, [&](LiveFilterInputs &in, qsizetype step) {
        in.choices.regionFilter = codes.at(step % codes.size());
        in.choices.categoryFilter = allFilter;
    });
}
BENCHMARK(BM_RegionChange)->Unit(benchmark::kMillisecond);

void BM_GenreChange(benchmark::State &state)
{
    runPasses(state, [](LiveFilterInputs &in, qsizetype step) {
        in.choices.genreFilter = liveGenreChips().at(step % liveGenreChips().size()).value;
        in.choices.categoryFilter = allFilter;
    });
}
BENCHMARK(BM_GenreChange)->Unit(benchmark::kMillisecond);

void BM_CategoryChange(benchmark::State &state)
{
    const QStringList groups = {"UK | Sports", "ALL", "FR | Cinema", "SA | News", "ALL", "DE | Kids"};
    runPasses(state, [&](LiveFilterInputs &in, qsizetype step) { in.choices.categoryFilter = groups.at(step % groups.size()); });
}
BENCHMARK(BM_CategoryChange)->Unit(benchmark::kMillisecond);

void BM_PinChange(benchmark::State &state)
{
    runPasses(state, [](LiveFilterInputs &in, qsizetype step) {
        // The home shell hands over a new set on every toggle.
        QStringList pins = {"UK | Sports", "FR | Cinema"};
        if (step % 2)
            pins << "TR | News";
        in.pinnedCategories = std::make_shared<const QStringList>(pins);
    });
}
BENCHMARK(BM_PinChange)->Unit(benchmark::kMillisecond);

void BM_HideSwitchChange(benchmark::State &state)
{
    runPasses(state, [](LiveFilterInputs &in, qsizetype step) { in.hideAdult = step % 2; });
}
BENCHMARK(BM_HideSwitchChange)->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State &state)
{
    library(); // generated before the clock runs
    qint64 bytes = 0;
    for (auto _ : state) {
        const LiveFilterIndexPtr built = buildLiveFilterIndex(library());
        bytes = built->memoryBytes();
        benchmark::DoNotOptimize(built->size());
    }
    state.counters["bytes_per_channel"] = double(bytes) / channelCount;
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
