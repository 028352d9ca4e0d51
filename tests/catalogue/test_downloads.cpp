// test-labels: net
#include "downloads.h"

#include "filemode.h"
#include "futurewait.h"
#include "testhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace zelvani;

namespace {

// Returns the marker text "<missing>" when the file cannot be opened, so a failed comparison
// prints a readable value instead of matching an empty expected body.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate drops whatever the file held before, so each case starts from exactly the seeded bytes.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Runs one playlist download to its end and returns its error message, which is empty when it
// succeeded; progress reports are collected only when a list is passed.
QString playlistFailure(const QString &url, const QString &target, QList<LoadProgress> *reports = nullptr)
{
    // The lambda captures the pointer by value, so a null `reports` is checked on every report
    // rather than once.
    QFuture<void> future = downloadPlaylistFile(url, target, [reports](const LoadProgress &p) {
        if (reports)
            reports->append(p);
    });
    // A wait that times out is recorded as a failure without stopping the test, and the message is
    // still read.
    EXPECT_TRUE(waitForFuture(future));
    return futureErrorMessage(future);
}

// Guide downloads give no message, only whether they worked, so this helper returns that flag.
bool guideDownload(const QString &url, const QString &target)
{
    QFuture<bool> future = downloadGuideFile(url, target);
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

// A minimal playlist: the header line, one #EXTINF line and a stream URL. The header line is 8
// bytes, which the length test relies on.
const QByteArray kPlaylist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://a/1.ts\n";

} // namespace

// Every body form must end as the same stored file: owner-only mode, no partial file left over,
// and the request headers the client always sends.
TEST(Downloads, StoresBodiesPlainOrInflated)
{
    TestHttpServer server;
    TestHttpResponse plain = TestHttpResponse::make(200, kPlaylist);
    TestHttpResponse gzipFile = plain;
    // WithoutHeader sends gzip bytes with no content encoding, so only the bytes themselves show
    // that they need inflating; WithHeader declares a gzip content encoding.
    gzipFile.gzip = TestHttpResponse::Gzip::WithoutHeader;
    TestHttpResponse gzipEncoded = plain;
    gzipEncoded.gzip = TestHttpResponse::Gzip::WithHeader;
    // A gzip file sent with a gzip content encoding: the client undoes the encoding, the sniffing the file.
    TestHttpResponse doubleZipped = TestHttpResponse::make(200, TestHttpServer::gzipBytes(kPlaylist));
    doubleZipped.gzip = TestHttpResponse::Gzip::WithHeader;
    // A first chunk of one byte decides plain mode even for gzip data. The gap keeps the client
    // from taking two bytes at once on a busy machine (a sanitized build under load did).
    TestHttpResponse oneByteFirst = gzipFile;
    // One byte every 50 ms, so the first chunk the downloader sees is a single byte.
    oneByteFirst.trickleMs = 50;
    oneByteFirst.trickleBytes = 1;
    // Chunked framing trickled in 7-byte pieces, so chunk boundaries fall inside the playlist
    // lines.
    TestHttpResponse chunked = plain;
    chunked.framing = TestHttpResponse::Framing::Chunked;
    chunked.trickleMs = 2;
    chunked.trickleBytes = 7;
    server.route("/plain", plain);
    server.route("/gzipfile", gzipFile);
    server.route("/gzipencoded", gzipEncoded);
    server.route("/double", doubleZipped);
    server.route("/onebyte", oneByteFirst);
    server.route("/chunked", chunked);

    // Two gzip members in a row are one stream.
    TestHttpResponse twoMembers =
        TestHttpResponse::make(200, TestHttpServer::gzipBytes(kPlaylist.left(20)) + TestHttpServer::gzipBytes(kPlaylist.mid(20)));
    // The first member holds the first 20 playlist bytes, the second the rest; 9-byte pieces cut
    // the compressed stream at arbitrary points.
    twoMembers.trickleMs = 1;
    twoMembers.trickleBytes = 9;
    server.route("/twomembers", twoMembers);

    struct Case {
        const char *path;
        QByteArray stored;
        bool guide = false; // gzip bytes kept as they came are no playlist: the guide downloader stores them
    };
    const Case cases[] = {
        {"/plain", kPlaylist},
        {"/gzipfile", kPlaylist},
        {"/gzipencoded", kPlaylist},
        {"/double", kPlaylist},
        {"/onebyte", TestHttpServer::gzipBytes(kPlaylist), true},
        {"/chunked", kPlaylist},
        {"/twomembers", kPlaylist},
    };
    // One directory and one target serve every case, so each case overwrites the file the one
    // before stored.
    QTemporaryDir dir;
    // Cache files hold stream URLs with passwords: owner-only even under a permissive umask.
    const mode_t umaskBefore = umask(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString target = dir.filePath("playlist.m3u");
        if (c.guide)
            EXPECT_TRUE(guideDownload(server.url(c.path), target));
        else
            EXPECT_EQ(playlistFailure(server.url(c.path), target), "");
        // Every case stores the plain playlist except "/onebyte", whose gzip bytes are kept as
        // they came.
        EXPECT_EQ(readFile(target), c.stored);
        // 0600 is read and write for the owner only.
        EXPECT_EQ(fileMode(target), 0600u);
        // The body goes to the ".downloading" file first; after success none of it may remain
        // beside the target.
        EXPECT_FALSE(QFile::exists(target + ".downloading"));
        // Dereferences the last request seen on this path, which the download has just made.
        const TestHttpRequest seen = *server.lastRequest(c.path);
        EXPECT_EQ(seen.header("user-agent"), "ZelvaniPlayer/1.1");
        EXPECT_EQ(seen.header("accept-encoding"), "gzip");
    }
    // Puts the process umask back so later tests create files as before.
    umask(umaskBefore);
}

// Each failure must return its message and leave the seeded cache file as it was, with no partial
// file beside it.
TEST(Downloads, PlaylistFailuresKeepThePreviousCache)
{
    TestHttpServer server;
    server.route("/missing", TestHttpResponse::make(404, "no"));
    server.route("/error", TestHttpResponse::make(500, "no"));
    TestHttpResponse dropped = TestHttpResponse::make(200, QByteArray(5000, 'x'));
    // The connection closes after 1200 of the 5000 announced bytes.
    dropped.dropAfterBytes = 1200;
    server.route("/dropped", dropped);
    // The body starts with bytes that make it look like gzip but cannot be inflated; the case only
    // expects "gzip" somewhere in the message.
    TestHttpResponse badGzip = TestHttpResponse::make(200, "\x1f\x8b broken");
    server.route("/badgzip", badGzip);
    // Answers with status 200 that are no playlist.
    const QByteArray html = "<html><body>Service unavailable</body></html>";
    server.route("/html", TestHttpResponse::make(200, html, "text/html"));
    server.route("/empty", TestHttpResponse::make(200, ""));
    // A JSON answer with status 200, like an account reply, is not a playlist either.
    server.route("/account", TestHttpResponse::json(R"({"user_info":{"auth":0}})"));
    TestHttpResponse zippedHtml = TestHttpResponse::make(200, html);
    zippedHtml.gzip = TestHttpResponse::Gzip::WithoutHeader;
    server.route("/zippedhtml", zippedHtml);
    // "#EXTINF" appears only in the middle of a line, which does not count as a playlist line.
    server.route("/midline", TestHttpResponse::make(200, "#EXTM3U\nsee #EXTINF lines\n"));

    struct Case {
        QString url;
        QString message; // exact, or a part when `partial`
        bool partial = false;
    };
    const Case cases[] = {
        {server.url("/missing"), "Playlist server returned HTTP 404."},
        {server.url("/error"), "Playlist server returned HTTP 500."},
        {server.url("/dropped?username=u&password=secret"), server.url("/dropped?username=***&password=***"), true},
        {server.url("/badgzip"), "gzip", true},
        {TestHttpServer::refusedUrl("/list.m3u"), "/list.m3u", true},
        {server.url("/html"), "The server did not send a playlist."},
        {server.url("/empty"), "The server did not send a playlist."},
        {server.url("/account"), "The server did not send a playlist."},
        {server.url("/zippedhtml"), "The server did not send a playlist."},
        {server.url("/midline"), "The server did not send a playlist."},
        {"ftp://127.0.0.1/list.m3u", "Invalid playlist URL."},
        {"not a url", "Invalid playlist URL."},
        {"", "Invalid playlist URL."},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath("playlist.m3u");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Reseeded in each iteration, so every case is checked against the same earlier content,
        // whatever the case before did.
        writeFile(target, "previous cache");
        const QString message = playlistFailure(c.url, target);
        if (c.partial)
            EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        else
            EXPECT_EQ(message, c.message);
        // Credentials in the URL never reach a message; the "/dropped" case expects them shown as
        // "***".
        EXPECT_FALSE(message.contains("secret"));
        EXPECT_EQ(readFile(target), "previous cache");
        EXPECT_FALSE(QFile::exists(target + ".downloading"));
    }
}

TEST(Downloads, ProgressReportsWithAndWithoutTotal)
{
    TestHttpServer server;
    // Exactly 3 × 1048576 bytes, so the total reads "3.00 MB".
    const QByteArray body = kPlaylist + QByteArray(3 * 1048576 - kPlaylist.size(), 'a');
    TestHttpResponse sized = TestHttpResponse::make(200, body);
    // 65536 bytes every 20 ms: 48 pieces, about 960 ms for the whole body.
    sized.trickleMs = 20;
    sized.trickleBytes = 65536;
    TestHttpResponse unsized = sized;
    // UntilClose sends no length, and the body ends when the connection closes, so no total is
    // known: the fraction is absent and the message shows only the bytes so far.
    unsized.framing = TestHttpResponse::Framing::UntilClose;
    server.route("/sized", sized);
    server.route("/unsized", unsized);

    QTemporaryDir dir;
    for (const char *path : {"/sized", "/unsized"}) {
        SCOPED_TRACE(path);
        const bool withTotal = QByteArray(path) == "/sized";
        QList<LoadProgress> reports;
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        QFuture<void> future = downloadPlaylistFile(server.url(path), dir.filePath("p.m3u"), [&](const LoadProgress &p) {
            reports.append(p);
            times.append(clock.elapsed());
        });
        ASSERT_TRUE(waitForFuture(future));
        const qint64 elapsed = clock.elapsed();
        EXPECT_EQ(futureErrorMessage(future), "");
        // How the body is cut into chunks depends on the machine's load, so only what holds for
        // any cutting is checked: the first chunk always reports, then at most one per 220 ms.
        ASSERT_GE(reports.size(), 1);
        // For example, 1000 ms elapsed allows at most 1000 / 220 + 1 = 5 reports.
        EXPECT_LE(reports.size(), elapsed / 220 + 1);
        // Megabytes with two decimals, with " / 3.00 MB" added only when the total is known.
        const QRegularExpression pattern(withTotal ? R"(^Downloading · \d+\.\d\d / 3\.00 MB$)" : R"(^Downloading · \d+\.\d\d MB$)");
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const LoadProgress &p = reports[i];
            EXPECT_EQ(p.stage, "downloading");
            EXPECT_TRUE(pattern.match(p.message).hasMatch()) << p.message.toStdString();
            EXPECT_EQ(p.fraction.has_value(), withTotal);
            if (p.fraction) {
                // The fraction stays at or below 0.99 even when every byte has arrived.
                EXPECT_LE(*p.fraction, 0.99);
                if (p.message.endsWith(u"3.00 / 3.00 MB")) { // the last chunk may report: limited
                    EXPECT_EQ(*p.fraction, 0.99);
                }
            }
            if (i > 0) {
                // Checked against 200 ms, 20 ms below the throttle interval.
                EXPECT_GE(times[i] - times[i - 1], 200); // throttled to one report per 220 ms
            }
        }
    }
}

// Each case seeds "previous"; only a download that worked replaces it.
TEST(Downloads, GuideAnswersOnlyWhetherItWorked)
{
    TestHttpServer server;
    // A 63-byte body fails and a 64-byte one is stored, so 64 bytes is the smallest guide body
    // accepted.
    server.route("/63", TestHttpResponse::make(200, QByteArray(63, 'g')));
    server.route("/64", TestHttpResponse::make(200, QByteArray(64, 'g')));
    // Gzip bytes without a content encoding are stored inflated as 200 'z' bytes.
    TestHttpResponse zipped = TestHttpResponse::make(200, QByteArray(200, 'z'));
    zipped.gzip = TestHttpResponse::Gzip::WithoutHeader;
    server.route("/zipped", zipped);
    server.route("/500", TestHttpResponse::make(500, QByteArray(200, 'e')));
    TestHttpResponse dropped = TestHttpResponse::make(200, QByteArray(500, 'x'));
    // Cut after 100 of 500 bytes.
    dropped.dropAfterBytes = 100;
    server.route("/dropped", dropped);

    struct Case {
        QString url;
        bool ok;
        QByteArray stored;
    };
    const Case cases[] = {
        {server.url("/63"), false, "previous"},
        {server.url("/64"), true, QByteArray(64, 'g')},
        {server.url("/zipped"), true, QByteArray(200, 'z')},
        {server.url("/500"), false, "previous"},
        {server.url("/dropped"), false, "previous"},
        {TestHttpServer::refusedUrl("/epg.xml"), false, "previous"},
        {"file:///etc/hosts", false, "previous"},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath("epg.xml");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Reseeded in each iteration so a failing case must leave exactly "previous".
        writeFile(target, "previous");
        EXPECT_EQ(guideDownload(c.url, target), c.ok);
        EXPECT_EQ(readFile(target), c.stored);
        EXPECT_FALSE(QFile::exists(target + ".downloading"));
    }
}

// The older download must end with an error, while the newer one's body ends up in the target.
TEST(Downloads, ANewerDownloadToTheSameTargetEndsTheOlder)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::make(200, QByteArray(4000, 'o'));
    slow.trickleMs = 5;
    slow.trickleBytes = 100;
    server.route("/old", slow);
    server.route("/new", TestHttpResponse::make(200, kPlaylist));
    QTemporaryDir dir;
    const QString target = dir.filePath("playlist.m3u");
    // An empty progress callback: this download's reports are not needed.
    QFuture<void> older = downloadPlaylistFile(server.url("/old"), target, {});
    // Waits until the server has the older request, so the newer one starts while the older is
    // still running (4000 bytes at 100 per 5 ms take about 200 ms).
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(playlistFailure(server.url("/new"), target), "");
    ASSERT_TRUE(waitForFuture(older));
    // The older download fails with a message instead of storing its body.
    EXPECT_FALSE(futureErrorMessage(older).isEmpty());
    // The target holds the newer playlist, not the 4000 'o' bytes.
    EXPECT_EQ(readFile(target), kPlaylist);
    // Neither download leaves a partial file behind.
    EXPECT_FALSE(QFile::exists(target + ".downloading"));
}

// A playlist line may follow white space and blank lines; only a line that begins with it counts.
TEST(Downloads, APlaylistLineAnywhereInTheBody)
{
    TestHttpServer server;
    // 300000 line feeds, then white space before the marker and CRLF line ends.
    const QByteArray late = QByteArray(300000, '\n') + "  \t#EXTINF:-1,Late\r\nhttp://a/1.ts\r\n";
    TestHttpResponse trickled = TestHttpResponse::make(200, late);
    trickled.trickleMs = 1;
    trickled.trickleBytes = 7001; // the marker is cut by chunk ends
    server.route("/late", trickled);
    QTemporaryDir dir;
    const QString target = dir.filePath("p.m3u");
    EXPECT_EQ(playlistFailure(server.url("/late"), target), "");
    // The body is stored as it came, blank lines and CRLF included.
    EXPECT_EQ(readFile(target), late);
}

// A gzip body without a content encoding is inflated as it arrives, not held until its end.
TEST(Downloads, GzipBodiesAreInflatedAsTheyArrive)
{
    TestHttpServer server;
    QByteArray guide = "<tv>";
    // Appends numbered programmes until the text reaches 400000 bytes.
    for (int i = 0; guide.size() < 400000; ++i)
        guide += "<programme channel=\"c" + QByteArray::number(i) + "\"><title>" + QByteArray::number(i * 7919)
               + "</title></programme>\n";
    const QByteArray zipped = TestHttpServer::gzipBytes(guide);
    TestHttpResponse stalled = TestHttpResponse::make(200, zipped);
    // The server sends only the first half of the compressed bytes.
    stalled.stallAfterBytes = zipped.size() / 2; // then silence, with the connection open
    server.route("/guide.xml.gz", stalled);
    QTemporaryDir dir;
    const QString target = dir.filePath("epg.xml");
    QFuture<bool> future = downloadGuideFile(server.url("/guide.xml.gz"), target);
    QByteArray partial;
    QElapsedTimer clock;
    clock.start();
    // Polls the partial file every 50 ms, for up to 10 s, until 4096 inflated bytes are on disk.
    while (partial.size() < 4096 && clock.elapsed() < 10000) {
        waitForFuture(future, 50);
        partial = readFile(target + ".downloading");
    }
    // The partial file holds XML rather than gzip bytes, which proves that inflating happens
    // before the body ends.
    EXPECT_TRUE(partial.startsWith("<tv><programme")) << partial.left(16).toHex().toStdString();
    // Closing the stalled connection ends the download; it fails and its partial file is removed.
    server.closeAllConnections();
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_FALSE(future.result());
    EXPECT_FALSE(QFile::exists(target + ".downloading"));
}

// A body that trickles in (here 2 bytes a second) fails once fewer than 1 KiB arrived in 30 s,
// instead of keeping the load going for ever; the previous files stay.
TEST(Downloads, TrickledBodiesFailAfterThirtyQuietSeconds)
{
    TestHttpServer server;
    TestHttpResponse trickle = TestHttpResponse::make(200, kPlaylist + QByteArray(4096, '#'));
    // 2 bytes a second: 60 bytes in 30 s, far below the 1 KiB needed to keep going.
    trickle.trickleMs = 1000;
    trickle.trickleBytes = 2;
    server.route("/list.m3u", trickle);
    server.route("/guide.xml", trickle);
    QTemporaryDir dir;
    const QString playlist = dir.filePath("playlist.m3u");
    const QString guide = dir.filePath("guide.xml");
    writeFile(playlist, "previous playlist");
    writeFile(guide, "previous guide");
    // Both downloads run at once, one on each route.
    QFuture<void> playlistDownload = downloadPlaylistFile(server.url("/list.m3u"), playlist, {});
    QFuture<bool> guideDownload = downloadGuideFile(server.url("/guide.xml"), guide);
    // 60 s leaves room beyond the 30 s limit.
    ASSERT_TRUE(waitForFuture(playlistDownload, 60000));
    ASSERT_TRUE(waitForFuture(guideDownload, 60000));
    // The message names the limit and the URL that stalled.
    EXPECT_EQ(futureErrorMessage(playlistDownload), QStringLiteral("No answer within 30 s (%1)").arg(server.url("/list.m3u")));
    EXPECT_FALSE(guideDownload.result());
    EXPECT_EQ(readFile(playlist), "previous playlist");
    EXPECT_EQ(readFile(guide), "previous guide");
}

// A Content-Length that does not match the body is a failed download: a cut playlist or guide
// never replaces the cache.
TEST(Downloads, LengthsThatLieFailTheDownload)
{
    TestHttpServer server;
    // A well-formed guide padded to over 200 bytes, so its size alone does not reject it.
    const QByteArray guideText = "<tv><channel id=\"a\"><display-name>A</display-name></channel>" + QByteArray(200, ' ') + "</tv>";
    for (const QByteArray &path : {QByteArray("/list.m3u"), QByteArray("/guide.xml")}) {
        // kPlaylist.mid(8) skips the 8-byte header line and repeats the entry, giving a valid
        // playlist of two entries.
        const QByteArray body = path == "/list.m3u" ? kPlaylist + kPlaylist.mid(8) : guideText;
        // Announces 30 bytes fewer than the body holds.
        server.route(path + "-short", TestHttpResponse::make(200, body).withHeader("Content-Length", QByteArray::number(body.size() - 30)));
        TestHttpResponse longer = TestHttpResponse::make(200, body).withHeader("Content-Length", QByteArray::number(body.size() + 30));
        // Closing after the body ends the transfer 30 bytes short of the announced length, instead
        // of leaving the client waiting for bytes that never come.
        longer.closeAfter = true;
        server.route(path + "-long", longer);
    }
    QTemporaryDir dir;
    const QString playlist = dir.filePath("playlist.m3u");
    const QString guide = dir.filePath("guide.xml");
    for (const char *kind : {"-short", "-long"}) {
        SCOPED_TRACE(kind);
        writeFile(playlist, "previous playlist");
        writeFile(guide, "previous guide");
        // Both kinds of mismatch return an error message.
        EXPECT_FALSE(playlistFailure(server.url(QStringLiteral("/list.m3u") + kind), playlist).isEmpty());
        EXPECT_FALSE(guideDownload(server.url(QStringLiteral("/guide.xml") + kind), guide));
        EXPECT_EQ(readFile(playlist), "previous playlist");
        EXPECT_EQ(readFile(guide), "previous guide");
    }
}

// A gzip file followed by NUL padding or other bytes is stored inflated, as gzip -d would, whether
// the body is a gzip file or carries a gzip content encoding.
TEST(Downloads, GzipWithPaddingOrTrailingBytesIsStored)
{
    // Each case sends the gzip bytes followed by the trailing bytes, with or without a gzip
    // content encoding.
    TestHttpServer server;
    const QByteArray guideText = "<tv><channel id=\"a\"><display-name>A</display-name></channel>" + QByteArray(200, ' ') + "</tv>";
    struct Case {
        const char *name;
        QByteArray trailing;
        bool encoded;
    };
    const Case cases[] = {
        {"file, NUL padding", QByteArray(1024, '\0'), false},
        {"file, trailing bytes", "\n\n<!-- cached by the panel -->\n", false},
        {"encoding, NUL padding", QByteArray(1024, '\0'), true},
        {"encoding, trailing bytes", "garbage", true},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpResponse list = TestHttpResponse::make(200, TestHttpServer::gzipBytes(kPlaylist) + c.trailing);
        TestHttpResponse guideAnswer = TestHttpResponse::make(200, TestHttpServer::gzipBytes(guideText) + c.trailing);
        if (c.encoded) {
            list.withHeader("Content-Encoding", "gzip");
            guideAnswer.withHeader("Content-Encoding", "gzip");
        }
        server.route("/list.m3u", list);
        server.route("/guide.xml", guideAnswer);
        // An empty message means the download worked.
        EXPECT_EQ(playlistFailure(server.url("/list.m3u"), dir.filePath("playlist.m3u")), QString());
        // Only the inflated playlist is stored; the trailing bytes are dropped.
        EXPECT_EQ(readFile(dir.filePath("playlist.m3u")), kPlaylist);
        EXPECT_TRUE(guideDownload(server.url("/guide.xml"), dir.filePath("guide.xml")));
        EXPECT_EQ(readFile(dir.filePath("guide.xml")), guideText);
    }
}
