// The update package download as the dialog runs it: a large package from a loopback host,
// written and hashed on the side while the UI thread keeps its event loop turning.
//
//   build/bench/bench_update [--runs 5] [--megabytes 256]
//
// Prints MB/s (best and median), the child's peak memory growth against the package size, the
// longest stall of a 10 ms timer on the UI thread during the download, and two floors of the same
// run: the bare transfer (chunks dropped) and SHA-256 over the bytes in memory.
#include "benchchild.h"
#include "httpclient.h"
#include "testhttpserver.h"
#include "updatedownload.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelvani;

namespace {

// seconds is -1 when the download future gave no result. growthKb is VmHWM after the run minus
// VmRSS before it.
struct Figures {
    double seconds = -1;
    long growthKb = 0;
    double longestStallMs = 0;
};

template <typename T>
void spin(const QFuture<T> &future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(50);
    }
}

Figures download(const UpdatePackage &package, const QString &staging)
{
    // The measurement runs through bench::runInChild, and the Figures come back as its result.
    return bench::runInChild<Figures>([&] {
        Figures figures;
        const long before = bench::statusKb("VmRSS:");
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // The timer is set to 10 ms, so anything past 10 ms since the last tick counts as a
            // stall. For example, a tick arriving 23 ms after the previous one records 13 ms.
            figures.longestStallMs = std::max(figures.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6 - 10);
            sinceTick.start();
        });
        tick.start(10);
        QElapsedTimer timer;
        timer.start();
        // The cancel callback always returns false, so the download is never cancelled.
        QFuture<QString> future = downloadUpdatePackage(package, [] { return false; }, {}, {staging, 30000});
        spin(future);
        figures.seconds = future.resultCount() > 0 ? double(timer.nsecsElapsed()) / 1e9 : -1;
        // Peak resident size against resident size before the download, so the figure covers
        // buffers the download held at any point.
        figures.growthKb = bench::statusKb("VmHWM:") - before;
        return figures;
    });
}

Figures transferOnly(const QString &url)
{
    return bench::runInChild<Figures>([&] {
        Figures figures;
        HttpClient client;
        HttpRequest request(url);
        // Each chunk is dropped, so this times only the transfer, with no write or hash.
        request.onChunk = [](const QByteArray &) {};
        QElapsedTimer timer;
        timer.start();
        QFuture<HttpResponse> future = client.get(request);
        spin(future);
        figures.seconds = double(timer.nsecsElapsed()) / 1e9;
        return figures;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, bench::optionText(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    const int megabytes = std::max(1, bench::optionText(args, QStringLiteral("--megabytes"), QStringLiteral("256")).toInt());

    // Fills megabytes × 1048576 bytes, with each byte computed from its position so the body is
    // not a constant run.
    QByteArray body(qsizetype(megabytes) * 1048576, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 2654435761u) >> 13);
    QElapsedTimer hashTimer;
    hashTimer.start();
    // A single in-memory hash gives both the SHA-256 floor and the digest the download is checked
    // against.
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    const double hashSeconds = double(hashTimer.nsecsElapsed()) / 1e9;

    TestHttpServer server;
    server.route(QStringLiteral("/zp.zip"), TestHttpResponse::make(200, body, "application/zip"));
    const UpdatePackage package{QStringLiteral("zp.zip"), server.url(QStringLiteral("/zp.zip")), body.size(),
                                QString::fromLatin1(digest)};
    QTemporaryDir dir;

    std::vector<Figures> downloads, transfers;
    // Downloads and bare transfers alternate, so both floors come from the same conditions.
    for (int i = 0; i < runs; ++i) {
        downloads.push_back(download(package, dir.filePath(QStringLiteral("updates"))));
        transfers.push_back(transferOnly(package.url));
    }
    auto bySeconds = [](const Figures &a, const Figures &b) { return a.seconds < b.seconds; };
    // After sorting, the front is the best run and the middle element is the median; with 5 runs
    // that is index 2.
    std::sort(downloads.begin(), downloads.end(), bySeconds);
    std::sort(transfers.begin(), transfers.end(), bySeconds);
    const double mb = double(megabytes);
    const Figures &median = downloads[downloads.size() / 2];
    double worstStall = 0;
    long worstGrowth = 0;
    // Stall and memory growth are reported as the worst over all runs, not the median.
    for (const Figures &f : downloads) {
        worstStall = std::max(worstStall, f.longestStallMs);
        worstGrowth = std::max(worstGrowth, f.growthKb);
    }
    std::printf("package: %d MB\n", megabytes);
    std::printf("download, write and SHA-256: best %.0f MB/s, median %.0f MB/s\n", mb / downloads.front().seconds,
                mb / median.seconds);
    std::printf("peak memory growth: %.1f MB at most (%.1f%% of the package)\n", double(worstGrowth) / 1024.0,
                100.0 * double(worstGrowth) / 1024.0 / mb);
    std::printf("longest UI-thread stall of a 10 ms timer: %.1f ms\n", worstStall);
    std::printf("floors: bare transfer best %.0f MB/s, median %.0f MB/s; SHA-256 in memory %.0f MB/s\n",
                mb / transfers.front().seconds, mb / transfers[transfers.size() / 2].seconds, mb / hashSeconds);
    return 0;
}
