// test-labels: net
// The package download from a loopback update host: the stored name, progress reports, the
// checksum, cancel on a stalled server, and no file left by any failure.
#include "futurewait.h"
#include "testhttpserver.h"
#include "updatedownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Tests the package download against a loopback HTTP server. Each test routes a response with its
// own framing, trickle, drop, stall or delay, then calls the fixture's download helper. The helper
// runs downloadUpdatePackage, waits on its future, and records every progress report with the
// milliseconds since the call started. The checks cover the stored file name, the stored content
// and the staging listing after success, how far apart and in what order reports come, the exact
// error text of each failure, and an empty staging folder after every failure or cancel. Each
// fixture owns its own temporary folder and server, so tests share no state.
QByteArray packageBytes(int size)
{
    // Every byte is written by the loop below, so the uninitialised allocation is never read.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131) % 251);
    return data;
}

// Gives lowercase hex from toHex. package() upper-cases it, and the success tests pass, so the
// download's checksum comparison accepts upper case.
QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// One progress callback as the test saw it, with its arrival time, so the spacing between reports
// can be checked.
struct Report {
    UpdateProgress progress;
    // Milliseconds since download() started its clock.
    qint64 atMs;
};

// What download() collects: the stored path on success, otherwise the error message, plus every
// report in arrival order.
struct DownloadRun {
    // Stays empty whenever error is set, because the future's result is read only when there is no
    // error.
    QString file;
    QString error;
    QList<Report> reports;
};

class UpdateDownloadTest : public testing::Test
{
protected:
    // Downloads into staging() and blocks up to 30 s for the future. A missing cancelled function
    // becomes one that never cancels. headDeadlineMs goes into the options; only the delayed-head
    // case lowers it, to 300.
    DownloadRun download(const UpdatePackage &package, std::function<bool()> cancelled = {}, int headDeadlineMs = 30000)
    {
        DownloadRun run;
        // Started before the call, so report times are measured from the request itself.
        QElapsedTimer clock;
        clock.start();
        PackageDownloadOptions options{staging(), headDeadlineMs};
        // The progress lambda holds references to run and clock. Both live until download()
        // returns, which happens only after the wait.
        QFuture<QString> future = downloadUpdatePackage(
            package, cancelled ? cancelled : [] { return false; },
            [&run, &clock](const UpdateProgress &p) { run.reports.append({p, clock.elapsed()}); }, options);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value. A timeout is recorded, and the run still reads whatever the future
        // holds.
        EXPECT_TRUE(waitForFuture(future, 30000));
        // The reports were posted before the result: they are all in the queue by now.
        QCoreApplication::processEvents();
        // An empty message is taken as success, and result() is read only then.
        run.error = futureErrorMessage(future);
        if (run.error.isEmpty())
            run.file = future.result();
        return run;
    }
    // Lies under the fixture's temporary folder, so each test starts without a staging folder
    // unless it creates one.
    QString staging() const { return dir.filePath("cache/updates"); }
    // Hidden is included, so leftover dot-files also count against the no-leftovers checks.
    QStringList stagedFiles() const { return QDir(staging()).entryList(QDir::Files | QDir::Hidden); }
    // Builds a manifest entry that matches body exactly: served from path on the loopback server,
    // with the body's size and its digest in upper case.
    UpdatePackage package(const QString &path, const QByteArray &body, const QString &name = "zp-1.3.0.zip") const
    {
        return {name, server.url(path), body.size(), sha256(body).toUpper()};
    }

    QTemporaryDir dir;
    TestHttpServer server;
};

// A bare file name is kept as given. An empty name, any slash or backslash, a drive prefix, or a
// name that is only . or .. falls back to the fixed update file name. "..zip" shows that leading
// dots alone are no reason to refuse.
TEST(PackageFileName, OnlyPlainNames)
{
    struct Case {
        const char *filename;
        const char *stored;
    };
    const Case cases[] = {
        {"ZelvaniPlayer-1.3.0.zip", "ZelvaniPlayer-1.3.0.zip"}, {"", "ZelvaniPlayer-Update.bin"},
        {"../evil.zip", "ZelvaniPlayer-Update.bin"},            {"a/b.zip", "ZelvaniPlayer-Update.bin"},
        {"a\\b.zip", "ZelvaniPlayer-Update.bin"},               {"C:evil.zip", "ZelvaniPlayer-Update.bin"},
        {".", "ZelvaniPlayer-Update.bin"},                      {"..", "ZelvaniPlayer-Update.bin"},
        {"..zip", "..zip"},
    };
    // Only the name is filled in; the other fields are left empty.
    for (const Case &c : cases)
        EXPECT_EQ(packageFileName(UpdatePackage{c.filename, {}, 0, {}}), QString::fromLatin1(c.stored)) << c.filename;
}

TEST_F(UpdateDownloadTest, StreamsIntoTheStagingFolderWithSpacedReports)
{
    const QByteArray body = packageBytes(240 * 1024);
    // 240 KiB sent as 8 KiB pieces every 25 ms: 30 pieces over about 750 ms, long enough to tell
    // throttled reports from one report per piece.
    TestHttpResponse trickled = TestHttpResponse::make(200, body, "application/zip");
    trickled.trickleMs = 25;
    trickled.trickleBytes = 8 * 1024;
    server.route("/zp.zip", trickled);
    // A leftover .part file from an earlier attempt must be replaced, not appended to. If it were
    // appended to, the content check would fail, and if it stayed, the one-file listing would
    // fail.
    QDir().mkpath(staging());
    QFile stale(staging() + "/zp-1.3.0.zip.part");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale bytes of an earlier attempt");
    stale.close();

    const DownloadRun run = download(package("/zp.zip", body));
    ASSERT_EQ(run.error, QString());
    EXPECT_EQ(run.file, staging() + "/zp-1.3.0.zip");
    QFile stored(run.file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), body);
    // Exactly one file: the .part name no longer exists and only the final name remains.
    EXPECT_EQ(stagedFiles(), QStringList{"zp-1.3.0.zip"});
    EXPECT_EQ(server.lastRequest("/zp.zip")->header("User-Agent"), "ZelvaniPlayer/1.1");

    // At least one report during the transfer, then the report at the total, then the verifying
    // one.
    ASSERT_GE(run.reports.size(), 3);
    const Report &last = run.reports.last();
    EXPECT_EQ(last.progress, (UpdateProgress{"verifying", body.size(), body.size()}));
    // The second-to-last report is the transfer at its total, just before verification begins.
    const Report &done = run.reports[run.reports.size() - 2];
    EXPECT_EQ(done.progress, (UpdateProgress{"downloading", body.size(), body.size()})) << "the report at the total";
    // About 30 chunks over about 750 ms: reports more than 99 ms apart are far fewer than chunks.
    const qint64 spanMs = done.atMs - run.reports.first().atMs;
    // These are all reports except the final two. With spanMs near 750, the bound spanMs / 99 + 2
    // comes to 7 + 2 = 9, far below the 30 pieces, so reports must be held to roughly one per 100
    // ms.
    const qsizetype during = run.reports.size() - 2;
    EXPECT_GE(during, 3);
    EXPECT_LE(during, spanMs / 99 + 2) << "over " << spanMs << " ms";
    // Each report from the second up to the one at the total must be a downloading report with
    // more bytes than the one before, so no count repeats or goes back.
    for (qsizetype i = 1; i + 1 < run.reports.size(); ++i) {
        EXPECT_EQ(run.reports[i].progress.stage, QStringLiteral("downloading"));
        EXPECT_GT(run.reports[i].progress.received, run.reports[i - 1].progress.received);
        EXPECT_EQ(run.reports[i].progress.total, body.size());
    }
}

// Chunked framing sends no length and the manifest size is set to zero, so no total is known
// anywhere. Every report, the verifying one included, must carry total 0.
TEST_F(UpdateDownloadTest, WithoutAnyTotalEveryReportCarriesZero)
{
    const QByteArray body = packageBytes(60 * 1024);
    TestHttpResponse chunked = TestHttpResponse::make(200, body, "application/zip");
    chunked.framing = TestHttpResponse::Framing::Chunked;
    chunked.trickleMs = 40;
    chunked.trickleBytes = 6 * 1024;
    server.route("/zp.zip", chunked);
    UpdatePackage pkg = package("/zp.zip", body);
    pkg.size = 0;
    const DownloadRun run = download(pkg);
    ASSERT_EQ(run.error, QString());
    ASSERT_GE(run.reports.size(), 2);
    for (const Report &r : run.reports)
        EXPECT_EQ(r.progress.total, 0);
}

TEST_F(UpdateDownloadTest, PastTheExpectedSizeEveryChunkReports)
{
    const QByteArray body = packageBytes(40 * 1024);
    TestHttpResponse chunked = TestHttpResponse::make(200, body, "application/zip");
    chunked.framing = TestHttpResponse::Framing::Chunked;
    chunked.trickleMs = 15;
    chunked.trickleBytes = 1024;
    server.route("/zp.zip", chunked);
    UpdatePackage pkg = package("/zp.zip", body);
    pkg.size = 4 * 1024; // the manifest says less than the server sends
    const DownloadRun run = download(pkg);
    ASSERT_EQ(run.error, QString());
    int pastTotal = 0;
    bool closeTogether = false;
    // Counts the downloading reports whose predecessor had already reached pkg.size, that is, the
    // reports sent after the expected total was passed.
    for (qsizetype i = 1; i < run.reports.size(); ++i) {
        if (run.reports[i].progress.stage != u"downloading" || run.reports[i - 1].progress.received < pkg.size)
            continue;
        ++pastTotal;
        closeTogether = closeTogether || run.reports[i].atMs - run.reports[i - 1].atMs < 99;
    }
    // 40 KiB in 1 KiB pieces leaves about 36 pieces past the 4 KiB mark, so at least ten reports
    // means reporting is no longer throttled there.
    EXPECT_GE(pastTotal, 10);
    EXPECT_TRUE(closeTogether) << "reports past the total are not held back";
}

// Each case must end with its own error text and an empty staging folder. The failures are a bad
// status, a wrong checksum, a missing checksum, a cut connection, a late response head and a
// plain-http URL.
TEST_F(UpdateDownloadTest, FailuresLeaveNoFile)
{
    const QByteArray body = packageBytes(64 * 1024);
    server.route("/zp.zip", TestHttpResponse::make(200, body, "application/zip"));
    server.route("/missing.zip", TestHttpResponse::make(404, "not here"));
    TestHttpResponse dropped = TestHttpResponse::make(200, body, "application/zip");
    // The server closes the connection after 10 KiB of the 64 KiB body.
    dropped.dropAfterBytes = 10 * 1024;
    server.route("/dropped.zip", dropped);
    TestHttpResponse slowHead = TestHttpResponse::make(200, body, "application/zip");
    // The head comes after 3 s, while this case's deadline is 300 ms.
    slowHead.delayMs = 3000;
    server.route("/slow.zip", slowHead);

    const QString checksum = QStringLiteral("Checksum verification failed. Please retry the download.");
    struct Case {
        const char *name;
        UpdatePackage package;
        QString error; // exact, or the start when it ends in "*"
        // Stays at the fixture's default except in the one case that sets it.
        int headDeadlineMs = 30000;
    };
    UpdatePackage wrongHash = package("/zp.zip", body);
    // A well-formed digest, but of other bytes than the body's.
    wrongHash.sha256 = sha256("other bytes");
    UpdatePackage noHash = package("/zp.zip", body);
    // An empty checksum is refused with the same message as a wrong one; the check is not skipped.
    noHash.sha256.clear();
    UpdatePackage plainHttp = package("/zp.zip", body);
    // Only the scheme differs from a good package, and the expected message speaks of https.
    plainHttp.url = "http://updates.example/zp.zip";
    const Case cases[] = {
        {"404", package("/missing.zip", body), "Download failed (HTTP 404)"},
        {"wrong hash", wrongHash, checksum},
        {"no hash in the manifest", noHash, checksum},
        {"dropped", package("/dropped.zip", body), "Connection closed before the whole answer arrived*"},
        {"no head in time", package("/slow.zip", body), "No answer within 0.3 s*", 300},
        {"plain http", plainHttp, "Updates need a secure (https) server."},
    };
    for (const Case &c : cases) {
        const DownloadRun run = download(c.package, {}, c.headDeadlineMs);
        // A trailing * marks a prefix match, used for messages whose tail the case does not fix.
        if (c.error.endsWith(u'*'))
            EXPECT_TRUE(run.error.startsWith(c.error.chopped(1))) << c.name << ": " << qPrintable(run.error);
        else
            EXPECT_EQ(run.error, c.error) << c.name;
        // Checked after each case, so any leftover is reported under the name of the case that
        // left it.
        EXPECT_EQ(stagedFiles(), QStringList()) << c.name;
    }
}

// The server sends 16 KiB and then stops without closing. The cancel flag turns true at 400 ms,
// and the download must end within 1000 ms of that.
TEST_F(UpdateDownloadTest, CancelLeavesAStalledServerAtOnce)
{
    const QByteArray body = packageBytes(64 * 1024);
    TestHttpResponse stalled = TestHttpResponse::make(200, body, "application/zip");
    stalled.stallAfterBytes = 16 * 1024;
    server.route("/zp.zip", stalled);
    bool cancel = false;
    QElapsedTimer sinceCancel;
    // The user presses Cancel a little after the bytes stopped coming.
    QTimer::singleShot(400, [&] {
        cancel = true;
        sinceCancel.start();
    });
    // The cancelled callback reads the flag that the timer sets.
    const DownloadRun run = download(package("/zp.zip", body), [&] { return cancel; });
    EXPECT_EQ(run.error, QStringLiteral("Download cancelled"));
    // Measured from the moment cancel was set, so the stall before it does not count.
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_EQ(stagedFiles(), QStringList());
    ASSERT_FALSE(run.reports.isEmpty());
    // The first report shows the 16 KiB that were sent before the stall.
    EXPECT_EQ(run.reports.first().progress.received, 16 * 1024);
    // Closes the connection that the stalled route left open.
    server.closeAllConnections();
}

} // namespace
