// Xtream library from its cache files: MB/s of JSON and peak memory, each run in a fresh child.
//
//   build/bench/bench_xtream [--runs 5] [--data DIR] [--regenerate]
#include "benchchild.h"
#include "xtreamgenerator.h"
#include "xtreamlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelvani;

namespace {

struct Measure {
    double seconds = 0;
    long baseKb = 0;
    long peakKb = 0;
    long keptKb = 0; // resident after the build, library alive
    int live = 0, movies = 0, series = 0;
};

Measure runChild(const QString &folder)
{
    return bench::runInChild<Measure>([&folder] {
        QHash<QString, QString> paths;
        for (const char *name : {"auth", "live_cats", "live_streams", "vod_cats", "vod_streams", "series_cats", "series"})
            paths.insert(QString::fromLatin1(name), QDir(folder).filePath(QString::fromLatin1(name) + ".json"));
        Measure m;
        m.baseKb = bench::statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const PlaylistLibrary library = buildXtreamLibrary(QStringLiteral("http://line.example.net:8080"), true,
                                                           QStringLiteral("k29x"), paths, QStringLiteral("u7781"),
                                                           QStringLiteral("http://line.example.net:8080/xmltv.php"));
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        m.peakKb = bench::statusKb("VmHWM:");
        m.keptKb = bench::statusKb("VmRSS:");
        m.live = int(library.live.size());
        m.movies = int(library.movies.size());
        m.series = int(library.series.size());
        return m;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, bench::optionText(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    const QString data = bench::optionText(args, QStringLiteral("--data"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/data/xtream"));
    if (args.contains(QStringLiteral("--regenerate")) || !QFile::exists(data + QStringLiteral("/series.json"))) {
        std::printf("generating 250,000 live + 50,000 VOD + 10,000 series into %s\n", qPrintable(data));
        bench::XtreamGenerator().writeAccount(data, 250000, 50000, 10000);
    }
    qint64 jsonBytes = 0;
    for (const QFileInfo &file : QDir(data).entryInfoList({QStringLiteral("*.json")}, QDir::Files))
        jsonBytes += file.size();
    const double jsonMb = double(jsonBytes) / 1048576.0;
    std::printf("JSON: %.1f MB (live_streams %.1f MB)\n", jsonMb,
                double(QFileInfo(data + QStringLiteral("/live_streams.json")).size()) / 1048576.0);

    std::vector<Measure> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(runChild(data));
    std::sort(all.begin(), all.end(), [](const Measure &a, const Measure &b) { return a.seconds < b.seconds; });
    const Measure &best = all.front();
    const Measure &median = all[all.size() / 2];
    std::printf("entries: %d live, %d movies, %d series\n", best.live, best.movies, best.series);
    std::printf("speed: best %.0f MB/s (%.3f s), median %.0f MB/s (%.3f s)  [target >= 100 MB/s]\n",
                jsonMb / best.seconds, best.seconds, jsonMb / median.seconds, median.seconds);
    const double peakMb = double(median.peakKb - median.baseKb) / 1024.0;
    const double keptMb = double(median.keptKb - median.baseKb) / 1024.0;
    std::printf("memory: peak growth %.0f MB = %.2fx the JSON [target < 3x]; the finished library holds %.0f MB "
                "(%.2fx), so reading costs %.0f MB above it\n",
                peakMb, peakMb / jsonMb, keptMb, keptMb / jsonMb, peakMb - keptMb);
    return 0;
}
