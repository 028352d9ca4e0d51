// Fetching from a loopback server, as a load does it: the Xtream lists of a big account fetched
// fresh against the same load from its cache, a gzip guide sent without a content encoding, and
// the seasons of a series-info answer with very many seasons. The server runs in a child process
// of its own and every measurement in another, so each peak memory figure is the load's alone.
//
//   build/bench/bench_fetch [--runs 3] [--data DIR] [--regenerate]
#include "benchchild.h"
#include "benchhost.h"
#include "benchstats.h"
#include "downloads.h"
#include "httpclient.h"
#include "testhttpserver.h"
#include "xmltvguidegen.h"
#include "xtreamclient.h"
#include "xtreamgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace zelvani;

namespace {

struct Measure {
    double seconds = 0;
    double longestGapMs = 0; // of a 5 ms timer on the UI thread while the work ran
    long baseKb = 0;
    long peakKb = 0;
    int entries = 0;
};

// Runs `start` in a fresh child and waits for its future on this thread's event loop, with a
// 5 ms ticker noting the longest gap between its ticks.
template <typename Start>
Measure measure(Start start)
{
    return bench::runInChild<Measure>([&start] {
        Measure m;
        m.baseKb = bench::statusKb("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            m.longestGapMs = std::max(m.longestGapMs, double(now - lastTick));
            lastTick = now;
        });
        ticker.start(5);
        auto future = start(m);
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m.seconds = double(clock.nsecsElapsed()) / 1e9;
        m.peakKb = bench::statusKb("VmHWM:");
        return m;
    });
}

// The loopback server, in a child process: a panel answering from the generated list files and
// the guide file at /guide.xml.gz. Answers the port.
pid_t startServer(const QString &data, const QString &guide, quint16 &port)
{
    return bench::startHost(
        [&data, &guide](TestHttpServer &server) {
            bench::servePanel(server, data);
            server.route("/guide.xml.gz", [guide](const TestHttpRequest &) {
                QFile file(guide);
                file.open(QIODevice::ReadOnly);
                return TestHttpResponse::make(200, file.readAll(), "application/octet-stream");
            });
        },
        port);
}

template <typename Field>
double medianOf(const std::vector<Measure> &runs, Field field)
{
    std::vector<double> values;
    for (const Measure &m : runs)
        values.push_back(field(m));
    return bench::median(values);
}

// A get_series_info answer with one episode in each of `seasons` seasons.
QByteArray seriesAnswer(int seasons)
{
    QByteArray json = R"({"info":{"name":"Long Runner"},"episodes":{)";
    for (int i = 1; i <= seasons; ++i)
        json += (i > 1 ? "," : "") + QByteArray("\"") + QByteArray::number(i) + R"(":[{"id":")" + QByteArray::number(i)
              + R"(","episode_num":1,"title":"Episode","container_extension":"mkv"}])";
    return json + "}}";
}

// The seasons gathered as they were before: nlohmann's ordered object, then a search per season.
int seasonsAsBefore(const QByteArray &json)
{
    const auto document = nlohmann::ordered_json::parse(json.constData(), json.constData() + json.size());
    std::vector<std::pair<int, int>> seasons;
    for (const auto &[key, value] : document["episodes"].items()) {
        const int number = std::stoi(key);
        const auto found = std::find_if(seasons.begin(), seasons.end(), [number](const auto &s) { return s.first == number; });
        if (found == seasons.end())
            seasons.emplace_back(number, int(value.size()));
        else
            found->second = int(value.size());
    }
    return int(seasons.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, bench::optionText(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt());
    const QString data = bench::optionText(args, QStringLiteral("--data"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/data/xtream"));
    const bool regenerate = args.contains(QStringLiteral("--regenerate"));
    if (regenerate || !QFile::exists(data + QStringLiteral("/series.json"))) {
        std::printf("generating 250,000 live + 50,000 VOD + 10,000 series into %s\n", qPrintable(data));
        bench::XtreamGenerator().writeAccount(data, 250000, 50000, 10000);
    }
    const QString guide = QCoreApplication::applicationDirPath() + QStringLiteral("/data/guide-2000x7.xml.gz");
    if (regenerate || !QFile::exists(guide)) {
        std::printf("generating %s\n", qPrintable(guide));
        QDir().mkpath(QFileInfo(guide).path());
        xmltvgen::writeGuide(guide.toStdString(), xmltvgen::Shape(), true);
    }
    qint64 jsonBytes = 0;
    for (const QFileInfo &file : QDir(data).entryInfoList({QStringLiteral("*.json")}, QDir::Files))
        jsonBytes += file.size();
    const double jsonMb = double(jsonBytes) / 1048576.0;

    quint16 port = 0;
    const pid_t server = startServer(data, guide, port);
    if (server < 0) {
        std::fprintf(stderr, "cannot start the loopback server\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QTemporaryDir cache;

    // Xtream: a forced load fetches and stores every list; an unforced one then reads the cache.
    const auto xtreamLoad = [&](bool force) {
        return measure([&, force](Measure &m) {
            const auto client = xtreamClientFromUrl(base + QStringLiteral("/panel/get.php?username=u7781&password=k29x"));
            return client->loadXtreamLibrary(force, {}, cache.path()).then([&m](const PlaylistLibrary &library) {
                m.entries = int(library.live.size() + library.movies.size() + library.series.size());
            });
        });
    };
    // The transfer alone: the six lists fetched into files at the same time, as a forced load does.
    const auto transfer = [&] {
        return measure([&](Measure &m) {
            auto http = std::make_shared<HttpClient>();
            const auto client = xtreamClientFromUrl(base + QStringLiteral("/panel/get.php?username=u7781&password=k29x"));
            QList<QFuture<bool>> lists;
            for (const XtreamCacheFile &file : xtreamCacheFiles())
                if (qstrlen(file.action) > 0)
                    lists.append(xtreamGetToFile(*http, client->apiUrl({{QStringLiteral("action"), QString::fromLatin1(file.action)}}),
                                                 file.timeoutSeconds, cache.filePath(QString::fromLatin1(file.fileName) + ".t")));
            return QtFuture::whenAll(lists.begin(), lists.end()).then([&m, http](const QList<QFuture<bool>> &done) {
                for (const QFuture<bool> &list : done)
                    m.entries += list.result();
            });
        });
    };
    std::vector<Measure> fresh, warm, bare;
    for (int i = 0; i < runs; ++i) { // in turns, so a busy moment of the machine hits all
        fresh.push_back(xtreamLoad(true));
        warm.push_back(xtreamLoad(false));
        bare.push_back(transfer());
    }
    const auto seconds = [](const Measure &m) { return m.seconds; };
    const auto peakMb = [](const Measure &m) { return double(m.peakKb - m.baseKb) / 1024.0; };
    const auto gap = [](const Measure &m) { return m.longestGapMs; };
    std::printf("Xtream account: %.1f MB of JSON, %d entries\n", jsonMb, fresh.front().entries);
    std::printf("  fresh (forced) load: median %.2f s, peak growth %.0f MB = %.2fx the JSON, longest UI gap %.0f ms\n",
                medianOf(fresh, seconds), medianOf(fresh, peakMb), medianOf(fresh, peakMb) / jsonMb, medianOf(fresh, gap));
    std::printf("  from the cache:      median %.2f s, peak growth %.0f MB = %.2fx the JSON, longest UI gap %.0f ms\n",
                medianOf(warm, seconds), medianOf(warm, peakMb), medianOf(warm, peakMb) / jsonMb, medianOf(warm, gap));
    std::printf("  the six lists fetched alone: median %.2f s (%d of 6 stored)\n", medianOf(bare, seconds), bare.front().entries);
    std::printf("  fresh / cached time %.2fx; fresh / (cached + lists alone) %.2fx [target <= 1.2]\n",
                medianOf(fresh, seconds) / medianOf(warm, seconds),
                medianOf(fresh, seconds) / (medianOf(warm, seconds) + medianOf(bare, seconds)));

    // A gzip guide sent as a file (no content encoding): inflated into the cache as it arrives.
    std::vector<Measure> guides;
    for (int i = 0; i < runs; ++i)
        guides.push_back(measure([&](Measure &m) {
            return downloadGuideFile(base + QStringLiteral("/guide.xml.gz"), cache.filePath(QStringLiteral("epg.xml")))
                .then([&m](bool ok) { m.entries = ok; });
        }));
    std::printf("gzip guide (%.1f MB sent, %.1f MB stored): median %.2f s, peak growth %.0f MB, longest UI gap %.0f ms%s\n",
                double(QFileInfo(guide).size()) / 1048576.0,
                double(QFileInfo(cache.filePath(QStringLiteral("epg.xml"))).size()) / 1048576.0, medianOf(guides, seconds),
                medianOf(guides, peakMb), medianOf(guides, gap), guides.front().entries ? "" : "  (FAILED)");

    // Series info: time per season should not grow with the number of seasons.
    const XtreamClient client(base, QStringLiteral("u7781"), QStringLiteral("k29x"));
    SeriesEntry series;
    series.title = QStringLiteral("Long Runner");
    series.seriesId = 1;
    // Linear: ten times the seasons, ten times the time (best of the runs, each run whole).
    std::printf("series info (one episode per season), best of %d:\n", runs);
    for (const int count : {1000, 10000, 40000}) {
        const QByteArray answer = seriesAnswer(count);
        double now = 1e300, before = 1e300;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const qsizetype got = seriesInfoSeasons(answer, series, client)->size();
            now = std::min(now, double(timer.nsecsElapsed()) / 1e6);
            if (got != count)
                std::printf("  wrong season count %lld\n", static_cast<long long>(got));
            if (count <= 10000) { // the quadratic reading takes minutes beyond
                timer.restart();
                seasonsAsBefore(answer);
                before = std::min(before, double(timer.nsecsElapsed()) / 1e6);
            }
        }
        std::printf("  %6d seasons: %8.1f ms (%.1f us per season)", count, now, now * 1000 / count);
        if (before < 1e300)
            std::printf("; as before, the ordered JSON object and a search per season alone: %8.1f ms", before);
        std::printf("\n");
    }

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
