// Movies & Series over a provider-sized library (60,000 movies, 10,000 series): rows and a
// search page built and marked, a search keystroke, the UI stall while the title index is built
// again, the Saved filter over 250,000 entries, and a 2,000-poster grid through the image cache.
// Run: build/bench/bench_vod
#include "imagecache.h"
#include "moviesseriescontroller.h"
#include "savedcontroller.h"
#include "testhttpserver.h"
#include "titlelibrarygen.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using namespace zelvani;
using namespace zelvani::benchlib;

namespace {

const LibraryPtr &library()
{
    static const LibraryPtr shared = makeLibrary(60000, 10000);
    return shared;
}

const TitleIndexPtr &index()
{
    // Built once from the shared library and reused by the benchmarks that mark rows.
    static const TitleIndexPtr shared = buildTitleIndex(library());
    return shared;
}

// A row of service items: every other one a title the library holds.
QList<MetadataItem> rowItems(int row, int count)
{
    // Even positions get an id of 1000 + n % 20000, a library title and a poster URL. Odd
    // positions get an id of 900000 + n and a "Not Held" title. For example, row 1, i = 2 gives n
    // = 1074, a tv item and baseTitle(2148).
    QList<MetadataItem> items;
    for (int i = 0; i < count; ++i) {
        const int n = row * 1000 + i * 37;
        MetadataItem item;
        item.id = i % 2 ? 900000 + n : 1000 + n % 20000;
        item.mediaType = row % 2 ? QStringLiteral("tv") : QStringLiteral("movie");
        item.title = i % 2 ? QStringLiteral("Not Held %1").arg(n) : baseTitle(row % 2 ? 2 * n : n);
        if (i % 2 == 0)
            item.posterUrl = QStringLiteral("https://image.tmdb.org/t/p/w342/Poster%1abc.jpg").arg(n % 20000);
        item.rating = 7.25;
        items.append(item);
    }
    return items;
}

void BM_FourRowsAndASearchPageMarked(benchmark::State &state)
{
    const TitleIndex *idx = index().get();
    QList<QList<MetadataItem>> rows;
    // Five rows of 20 give the 100 cards in the counter.
    for (int row = 0; row < 5; ++row)
        rows.append(rowItems(row, 20));
    PosterListModel models[5];
    int marked = 0;
    for (auto _ : state) {
        for (int row = 0; row < 5; ++row)
            models[row].setItems(rows.at(row), idx);
        marked = 0;
        for (const PosterListModel &model : models)
            for (int i = 0; i < model.count(); ++i)
                marked += model.markAt(i);
    }
    state.counters["cards"] = 100;
    state.counters["inLibrary"] = marked;
}
BENCHMARK(BM_FourRowsAndASearchPageMarked)->Unit(benchmark::kMillisecond);

void BM_MarkASearchPage(benchmark::State &state)
{
    const TitleIndex *idx = index().get();
    const QList<MetadataItem> page = rowItems(3, 20);
    PosterListModel model;
    for (auto _ : state)
        model.setItems(page, idx);
}
BENCHMARK(BM_MarkASearchPage)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    MoviesSeriesController tab;
    // The three texts cycle, so each keystroke differs from the one before.
    const QString texts[] = {QStringLiteral("matr"), QStringLiteral("matri"), QStringLiteral("matrix")};
    int i = 0;
    for (auto _ : state)
        tab.onSearchTextChanged(texts[i++ % 3]);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

// The longest time the event loop is held while a new library's index is built and applied.
void BM_UiStallDuringIndexRebuild(benchmark::State &state)
{
    // A second library of the same size. Flipping between it and the shared one makes every
    // setLibrary need a fresh index.
    const LibraryPtr other = makeLibrary(60000, 10000);
    MoviesSeriesController tab;
    tab.setServerUrl(QStringLiteral("http://127.0.0.1:9")); // the rows fail at once; only the index matters
    tab.setLibrary(library());
    tab.start();
    // Waits for the first build and the failed row loads to settle before timing starts.
    while (tab.indexBuilding() || tab.rowsLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bool flip = false;
    double worst = 0;
    for (auto _ : state) {
        tab.setLibrary((flip = !flip) ? other : library());
        double longest = 0;
        QElapsedTimer total;
        total.start();
        // Each processEvents call is timed as one slice, and the longest slice is this iteration's
        // stall. The 200 µs sleep lets the background build progress between slices.
        while (tab.indexBuilding()) {
            QElapsedTimer slice;
            slice.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, slice.nsecsElapsed() / 1e9);
            QThread::usleep(200);
        }
        QElapsedTimer slice;
        slice.start();
        // One more slice after the build ends, timed as well.
        QCoreApplication::processEvents(QEventLoop::AllEvents); // the old index goes
        longest = std::max(longest, slice.nsecsElapsed() / 1e9);
        worst = std::max(worst, longest);
        // The manual time is the longest stall, not the rebuild time. rebuildMs keeps only the
        // last iteration's total.
        state.SetIterationTime(longest);
        state.counters["rebuildMs"] = total.nsecsElapsed() / 1e6;
    }
    state.counters["worstStallMs"] = worst * 1000;
}
BENCHMARK(BM_UiStallDuringIndexRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_SavedFilterKeystroke(benchmark::State &state)
{
    auto big = std::make_shared<PlaylistLibrary>();
    const QStringList groups = {"News", "Sport", "Kids", "Movies", "Documentary", "Music"};
    big->live.reserve(190000);
    // 190,000 live entries plus the 60,000 shared movies make the 250,000 entries of the header.
    for (int i = 0; i < 190000; ++i) {
        PlaylistEntry entry;
        // The index joined with i × 7919 gives a distinct id for each channel.
        entry.id = QStringLiteral("%1_%2").arg(i).arg(i * 7919);
        entry.name = entry.title = QStringLiteral("Channel %1 %2").arg(i).arg(groups.at(i % groups.size()));
        entry.group = QStringLiteral("|FR| ") + groups.at(i % groups.size());
        entry.regionCode = QStringLiteral("FR");
        big->live.append(std::move(entry));
    }
    big->movies = library()->movies;
    big->indexEntries();
    auto favourites = std::make_shared<QStringList>();
    for (int i = 0; i < 2000; ++i)
        favourites->append(i % 4 ? big->live.at(i * 91).id : big->movies.at(i * 29).id);
    SavedController saved;
    saved.setLibrary(big);
    saved.setFavouriteIds(favourites);
    // The sixth text is empty, so the cycle also times clearing the filter.
    const QString texts[] = {QStringLiteral("n"), QStringLiteral("ne"), QStringLiteral("new"), QStringLiteral("news"),
                             QStringLiteral("new"), QStringLiteral("")};
    int i = 0;
    for (auto _ : state)
        saved.setSearchText(texts[i++ % 6]);
    state.counters["entries"] = double(big->entryCount());
    state.counters["favourites"] = double(favourites->size());
}
BENCHMARK(BM_SavedFilterKeystroke)->Unit(benchmark::kMillisecond);

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is resident pages. Multiplying by the page size and dividing by 1
    // MiB gives MiB, and the result is 0 when the field is missing.
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// A grid of 2,000 posters scrolled through, 30 cards at a time, from a loopback server.
void BM_PosterGridScroll(benchmark::State &state)
{
    // One 300x450 PNG is served for every poster path and requested at 152x230.
    QImage picture(300, 450, QImage::Format_RGB32);
    picture.fill(QColor(120, 40, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TestHttpServer server;
    server.route(QStringLiteral("/poster/*"), TestHttpResponse::make(200, png, "image/png"));
    QTemporaryDir disk;
    ImageCache::Options options;
    options.diskDir = disk.path();
    const qint64 cap = options.memoryCapBytes;
    for (auto _ : state) {
        // A new cache each iteration, with an empty memory side; its disk directory comes from the
        // shared options.
        ImageCache cache(options);
        QObject receiver;
        double peakDecoded = 0;
        double residentAt200 = 0;
        double residentAt1000 = 0;
        double residentPeak = 0;
        int answered = 0;
        for (int first = 0; first < 2000; first += 30) {
            const int last = std::min(first + 30, 2000);
            for (int i = first; i < last; ++i)
                cache.request(server.url(QStringLiteral("/poster/%1.png").arg(i)), QSize(152, 230), true, &receiver,
                              [&answered](const QImage &) { ++answered; });
            // answered counts across all pages, so the wait ends when every poster requested so
            // far has called back. The last page is 1980 to 2000.
            while (answered < last)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            peakDecoded = std::max(peakDecoded, double(cache.memoryBytes()));
            // Pages start at multiples of 30, so these samples are taken at 210 and 1020 posters.
            if (first >= 200 && residentAt200 == 0)
                residentAt200 = residentMiB();
            if (first >= 1000 && residentAt1000 == 0)
                residentAt1000 = residentMiB();
            if (first >= 200)
                residentPeak = std::max(residentPeak, residentMiB());
        }
        // Waits for the cache's background work before the final resident size is read.
        cache.waitForBackgroundWork();
        state.counters["peakDecodedMiB"] = peakDecoded / (1024.0 * 1024.0);
        state.counters["capMiB"] = double(cap) / (1024.0 * 1024.0);
        state.counters["residentAt200MiB"] = residentAt200;
        state.counters["residentAt1000MiB"] = residentAt1000;
        state.counters["residentPeakMiB"] = residentPeak;
        state.counters["residentEndMiB"] = residentMiB();
    }
}
BENCHMARK(BM_PosterGridScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
