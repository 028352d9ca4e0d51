// Xtream library from its cache files against a simdjson on-demand pass over the same files:
// time and peak memory, each run in a fresh child, the two taken in turns.
//
//   build/bench/bench_xtream [--runs 5] [--data DIR] [--regenerate]
//   build/bench/bench_xtream --ondemand DIR   (the on-demand pass alone, to time as a whole process)
#include "benchchild.h"
#include "benchstats.h"
#include "xtreamgenerator.h"
#include "xtreamlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

using namespace zelvani;
using bench::median;

namespace {

// The category lists that each case loads besides its own stream lists; caseFiles maps each to
// "<name>.json" in the folder.
const char *const kCategoryLists[] = {"live_cats", "vod_cats", "series_cats"};

// Trivially copyable, so runInChild can send it through the pipe as raw bytes. A child that fails
// to report comes back as an all-zero Measure.
struct Measure {
    double seconds = 0;
    long baseKb = 0;
    long peakKb = 0;
    long keptKb = 0; // resident after the build, library alive
    qint64 items = 0;
};

// The files of one case: the account, the category lists and the chosen stream lists.
QStringList caseFiles(const QString &folder, const QStringList &lists)
{
    QStringList names{QStringLiteral("auth")};
    for (const char *name : kCategoryLists)
        names.append(QString::fromLatin1(name));
    names += lists;
    QStringList files;
    for (const QString &name : names)
        files.append(QDir(folder).filePath(name + QStringLiteral(".json")));
    return files;
}

// The files are keyed by base name without extension, so ".../vod_cats.json" is keyed "vod_cats".
// The map exists before the RSS baseline, so its memory counts in that baseline.
Measure loaderChild(const QStringList &files)
{
    return bench::runInChild<Measure>([&files] {
        QHash<QString, QString> paths;
        for (const QString &file : files)
            paths.insert(QFileInfo(file).completeBaseName(), file);
        Measure m;
        m.baseKb = bench::statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        // Only this build call is timed; the server, key and user are fixed strings.
        const PlaylistLibrary library = buildXtreamLibrary(QStringLiteral("http://line.example.net:8080"), true,
                                                           QStringLiteral("k29x"), paths, QStringLiteral("u7781"),
                                                           QStringLiteral("http://line.example.net:8080/xmltv.php"));
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        m.peakKb = bench::statusKb("VmHWM:");
        m.keptKb = bench::statusKb("VmRSS:");
        // items sums live, movie and series entries.
        m.items = library.live.size() + library.movies.size() + library.series.size();
        return m;
    });
}

// One on-demand pass: every element of every list, the fields the loader reads taken as values
// (strings unescaped), the rest stepped over.
qint64 onDemandPass(const QStringList &files)
{
    // Keys are matched by a linear search of these eleven names; any other field is skipped
    // without reading its value.
    static constexpr std::string_view wanted[] = {"name", "stream_id", "series_id", "category_id", "category_name",
                                                  "stream_icon", "epg_channel_id", "container_extension", "tmdb",
                                                  "tmdb_id", "cover"};
    simdjson::ondemand::parser parser;
    qint64 touched = 0;
    for (const QString &file : files) {
        simdjson::padded_string json;
        if (simdjson::padded_string::load(QFile::encodeName(file).toStdString()).get(json) != simdjson::SUCCESS)
            continue;
        simdjson::ondemand::document document;
        simdjson::ondemand::array array;
        if (parser.iterate(json).get(document) != simdjson::SUCCESS || document.get_array().get(array) != simdjson::SUCCESS)
            continue; // the account answer
        // Each object adds 1 plus the length of its wanted values: unescaped length for strings,
        // raw token length otherwise. For example, {"name":"A B","stream_id":17} adds 3 + 2 + 1 =
        // 6.
        for (auto element : array) {
            simdjson::ondemand::object object;
            // Elements that are not objects are skipped and not counted.
            if (element.get_object().get(object) != simdjson::SUCCESS)
                continue;
            for (auto field : object) {
                std::string_view key;
                // A key that cannot be unescaped ends this object's fields, but the object is
                // still counted.
                if (field.unescaped_key().get(key) != simdjson::SUCCESS)
                    break;
                if (std::find(std::begin(wanted), std::end(wanted), key) == std::end(wanted))
                    continue;
                simdjson::ondemand::value value = field.value();
                std::string_view text;
                if (value.get_string().get(text) == simdjson::SUCCESS)
                    touched += qint64(text.size());
                else
                    touched += qint64(value.raw_json_token().size());
            }
            ++touched;
        }
    }
    return touched;
}

// Nothing outlives the pass, so keptKb just repeats the peak; runCase reads keptKb only from the
// loader.
Measure onDemandChild(const QStringList &files)
{
    return bench::runInChild<Measure>([&files] {
        Measure m;
        m.baseKb = bench::statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        m.items = onDemandPass(files);
        m.seconds = double(timer.nsecsElapsed()) / 1e9;
        m.peakKb = bench::statusKb("VmHWM:");
        m.keptKb = m.peakKb;
        return m;
    });
}

// A missing file adds 0 bytes, since QFileInfo::size gives 0 for it.
qint64 bytesOf(const QStringList &files)
{
    qint64 bytes = 0;
    for (const QString &file : files)
        bytes += QFileInfo(file).size();
    return bytes;
}

// Loader and on-demand pass in turns; prints time, ratio and peak per MB of JSON.
void runCase(const char *label, const QString &folder, const QStringList &lists, int runs)
{
    const QStringList files = caseFiles(folder, lists);
    // Divides by 1,048,576, so the "MB" figures printed below are MiB.
    const double mb = double(bytesOf(files)) / 1048576.0;
    std::vector<double> loader, onDemand, ratio, peak, kept;
    qint64 items = 0;
    // Loader and pass alternate within each run. The ratio is taken pair by pair and its median
    // reported, which is not the ratio of the medians: pairs 1.0/0.8 and 2.0/1.0 give ratios 1.25
    // and 2.0.
    for (int i = 0; i < runs; ++i) {
        const Measure l = loaderChild(files);
        const Measure o = onDemandChild(files);
        loader.push_back(l.seconds);
        onDemand.push_back(o.seconds);
        ratio.push_back(l.seconds / o.seconds);
        // Peak and kept are growth over each child's own starting RSS, so memory present at fork
        // is left out.
        peak.push_back(double(l.peakKb - l.baseKb) / 1024.0);
        kept.push_back(double(l.keptKb - l.baseKb) / 1024.0);
        // The item count printed is the last run's.
        items = l.items;
    }
    const double peakMb = median(peak);
    std::printf("%-13s %6.1f MB JSON, %6lld items: loader %.3f s (%3.0f MB/s), on-demand %.3f s, ratio %.2f "
                "[target <= 1.25]; peak %4.0f MB = %.2fx the JSON [target <= 2x], library %4.0f MB (%.2fx)\n",
                label, mb, static_cast<long long>(items), median(loader), mb / median(loader), median(onDemand),
                median(ratio), peakMb, peakMb / mb, median(kept), median(kept) / mb);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList all{QStringLiteral("live_streams"), QStringLiteral("vod_streams"), QStringLiteral("series")};
    // With --ondemand DIR, the pass runs in this process over all lists and prints its sum,
    // leaving the timing of the whole process to the caller.
    if (const QString only = bench::optionText(args, QStringLiteral("--ondemand")); !only.isEmpty()) {
        std::printf("%lld\n", static_cast<long long>(onDemandPass(caseFiles(only, all))));
        return 0;
    }
    // A missing or non-numeric value reads as 0 and is raised to 1.
    const int runs = std::max(1, bench::optionText(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    const QString data = bench::optionText(args, QStringLiteral("--data"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/data/xtream"));
    // Generation is triggered only by the absence of series.json; the other files are not checked.
    if (args.contains(QStringLiteral("--regenerate")) || !QFile::exists(data + QStringLiteral("/series.json"))) {
        std::printf("generating 250,000 live + 50,000 VOD + 10,000 series into %s\n", qPrintable(data));
        bench::XtreamGenerator().writeAccount(data, 250000, 50000, 10000);
    }
    std::printf("medians of %d runs, each in a fresh child; ratio = loader / on-demand pass, pair by pair\n", runs);
    // Every case also loads auth and the three category lists, so the single-list cases still
    // parse those files.
    runCase("whole account", data, all, runs);
    runCase("live", data, {QStringLiteral("live_streams")}, runs);
    runCase("vod", data, {QStringLiteral("vod_streams")}, runs);
    runCase("series", data, {QStringLiteral("series")}, runs);
    return 0;
}
