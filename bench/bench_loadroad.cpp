// The M3U road from a fresh cache file to the "Ready · " report, as the home shell sees it.
//
//   build/bench/bench_loadroad [--runs 5] [--entries 250000]
#include "benchchild.h"
#include "libraryloader.h"
#include "m3ugenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelvani;

namespace {

// Seconds from the start of the load. A stage that is never reported stays at -1.
struct Times {
    double indexing = -1;
    double ready = -1;
};

// The progress callback stamps the moment the indexing stage is reported and the moment the ready
// message arrives. Both are measured on the same timer.
Times runChild(const QString &cacheDir, const QString &url)
{
    return bench::runInChild<Times>([&] {
        QElapsedTimer timer;
        timer.start();
        Times times;
        // false leaves the load unforced, so it reads the cache file main wrote under this URL's
        // name.
        QFuture<PlaylistLibrary> future = loadM3uLibrary(
            url, false,
            [&](const LoadProgress &p) {
                if (p.stage == QStringLiteral("indexing"))
                    times.indexing = double(timer.nsecsElapsed()) / 1e9;
                if (p.message.startsWith(QStringLiteral("Ready · ")))
                    times.ready = double(timer.nsecsElapsed()) / 1e9;
            },
            cacheDir);
        // Events are handled so that the progress callbacks are delivered. The short sleep keeps
        // the wait from spinning without pause.
        while (!future.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(100);
        }
        return times;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least one run, so front() and the median index below always exist.
    const int runs = std::max(1, bench::optionText(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    const int entries = bench::optionText(args, QStringLiteral("--entries"), QStringLiteral("250000")).toInt();

    QTemporaryDir dir;
    const QString cacheDir = dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(cacheDir);
    // The cache file is named from this URL by playlistCacheFileName, and runChild loads the same
    // URL.
    const QString url = QStringLiteral("http://line.example.net:8080/get.php?username=u7781&password=k29x&type=m3u_plus");
    const QByteArray playlist = bench::M3uGenerator().playlist(entries);
    QFile file(QDir(cacheDir).filePath(playlistCacheFileName(url)));
    file.open(QIODevice::WriteOnly);
    file.write(playlist);
    file.close();
    std::printf("playlist: %d entries, %.1f MB\n", entries, double(playlist.size()) / 1048576.0);

    std::vector<Times> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(runChild(cacheDir, url));
    // Sorted by the ready time. Runs that never reported ready carry -1 and sort first. With 5
    // runs, the median is index 2.
    std::sort(times.begin(), times.end(), [](const Times &a, const Times &b) { return a.ready < b.ready; });
    const Times &best = times.front();
    const Times &median = times[times.size() / 2];
    std::printf("to \"Ready · \": best %.3f s, median %.3f s  [target: median < 1.0 s]\n", best.ready, median.ready);
    // Both figures come from the fastest run. The parse time is its ready time minus its indexing
    // time.
    std::printf("of which before the parse starts: best %.3f s; the parse in the worker: best %.3f s\n", best.indexing,
                best.ready - best.indexing);
    return 0;
}
