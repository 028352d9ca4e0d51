// M3U parse speed and memory on a generated provider playlist.
//   bench_m3u [--entries N] [--runs R] [--file PATH]   parse and print figures
//   bench_m3u --write PATH [--entries N]               only write the generated playlist
// Memory is the process's peak resident size during the first parse, above what it held
// before; time is the whole parse (reading, classifying, building the library).

#include "m3ugenerator.h"
#include "m3ulinereader.h"
#include "m3uparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <time.h>

namespace {

// A field of /proc/self/status in KiB (VmRSS, VmHWM), 0 when unreadable.
long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return 0;
}

// Starts a new peak measurement (the kernel resets VmHWM to the current size).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU time of this thread: steadier than wall time while other work shares the machine.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString option(const QStringList &args, const char *name, const QString &fallback = {})
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int entries = option(args, "--entries", QStringLiteral("250000")).toInt();
    const int runs = std::max(1, option(args, "--runs", QStringLiteral("5")).toInt());

    const QString writePath = option(args, "--write");
    QString path = option(args, "--file");
    const bool generated = path.isEmpty();
    if (generated) {
        path = writePath.isEmpty() ? QDir::temp().filePath(QStringLiteral("bench_m3u_%1.m3u").arg(entries)) : writePath;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        out.write(zelvani::bench::M3uGenerator().playlist(entries));
    }
    if (!writePath.isEmpty()) {
        std::printf("wrote %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(QFileInfo(path).size()));
        return 0;
    }
    const qint64 size = QFileInfo(path).size();

    const long baseline = statusKb("VmRSS");
    resetPeak();
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    qsizetype count = 0;
    long peakAbove = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadSeconds();
        {
            const zelvani::PlaylistLibrary library = zelvani::parseM3uPlaylist(path, false, size);
            seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
            cpuSeconds.push_back(threadSeconds() - cpuStart);
            if (run == 0) {
                peakAbove = statusKb("VmHWM") - baseline;
                qsizetype episodes = 0;
                for (const auto &series : library.series)
                    episodes += series.episodeCount;
                count = library.entryCount();
                std::printf("entries %lld: live %lld, movies %lld, series %lld with %lld episodes\n",
                            static_cast<long long>(count), static_cast<long long>(library.live.size()),
                            static_cast<long long>(library.movies.size()),
                            static_cast<long long>(library.series.size()), static_cast<long long>(episodes));
            }
        }
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double best = sorted.front();
    const double median = sorted[sorted.size() / 2];
    const double n = double(std::max<qsizetype>(count, 1));
    std::printf("file %.1f MB, %d runs on cpu %d; machine has %u cores\n", double(size) / 1e6, runs, sched_getcpu(),
                std::thread::hardware_concurrency());
    const double bestCpu = *std::min_element(cpuSeconds.begin(), cpuSeconds.end());
    std::printf("first %.3f s, best %.3f s, median %.3f s (cpu: first %.3f s, best %.3f s)\n", seconds.front(), best,
                median, cpuSeconds.front(), bestCpu);
    std::printf("speed: %.0f entries/s best, %.0f median, first %.0f (%.0f MB/s best); by cpu time %.0f best, "
                "%.0f first\n",
                n / best, n / median, n / seconds.front(), double(size) / 1e6 / best, n / bestCpu,
                n / cpuSeconds.front());
    std::printf("peak memory above start: %.1f MB = %.0f B/entry; above start + file size: %.0f B/entry\n",
                double(peakAbove) / 1024.0, double(peakAbove) * 1024.0 / n,
                (double(peakAbove) * 1024.0 - double(size)) / n);
    // Floor of this run for comparison: only splitting the file into lines, through the same
    // buffer (the machine notes give 0.7-1.2 GB/s for such a scan on a quiet machine).
    double scanBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            break;
        zelvani::M3uLineReader reader;
        qint64 lines = 0;
        QElapsedTimer timer;
        timer.start();
        reader.read(file, [&lines](QByteArrayView, bool) { ++lines; });
        scanBest = std::min(scanBest, double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("line scan floor: %.0f MB/s\n", double(size) / 1e6 / scanBest);

    // The id table on its own, built by hashing from the finished lists as the Xtream road builds
    // it (the M3U reader fills its table by entry number while it reads, at no extra cost).
    {
        zelvani::PlaylistLibrary library = zelvani::parseM3uPlaylist(path, false, size);
        QElapsedTimer timer;
        timer.start();
        library.indexEntries();
        const double tableSeconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("id table by hashing: %.3f s for %lld entries (%.0f%% of the best parse)\n", tableSeconds,
                    static_cast<long long>(library.entryCount()), 100.0 * tableSeconds / best);
    }
    if (generated && writePath.isEmpty())
        QFile::remove(path);
    return 0;
}
