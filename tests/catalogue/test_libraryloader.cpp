// test-labels: net
// The M3U road and guide fetching against loopback playlist and guide hosts.
#include "libraryloader.h"

#include "futurewait.h"
#include "redaction.h"
#include "testhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Builds an M3U text with the given number of live channels, each an EXTINF line with tvg-id cN
// and group News, followed by its stream URL. The done reports count these as Live entries.
QByteArray playlistOf(int channels)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < channels; ++i)
        text += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"News\",News " + QByteArray::number(i)
              + "\nhttp://streams.example/live/" + QByteArray::number(i) + ".ts\n";
    return text;
}

// Writes the bytes, then backdates the modification time by ageSeconds; this is how the cache
// tests make a file young or stale. An ASSERT failure here ends only this helper, not the calling
// test.
void writeFile(const QString &path, const QByteArray &data, int ageSeconds = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.flush(); // before the time is set, or closing would touch it again
    f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

// Returns a marker instead of empty data when the file cannot be opened, so a missing cache file
// never equals an expected body.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Gathers what one load produced: every progress report in order, the library only on success, the
// error text and whether the future ended cancelled.
struct LoadRun {
    QList<LoadProgress> reports;
    std::optional<PlaylistLibrary> library;
    QString error;
    bool cancelled = false;
};

// Starts a load, blocks until its future finishes and fills a LoadRun. The result is read only
// when there is no error and no cancellation, because only then does the future hold a library.
LoadRun runLoad(const QString &url, bool force, const QString &cacheDir)
{
    LoadRun run;
    QFuture<PlaylistLibrary> future =
        loadM3uLibrary(url, force, [&run](const LoadProgress &p) { run.reports.append(p); }, cacheDir);
    EXPECT_TRUE(waitForFuture(future));
    run.cancelled = future.isCanceled();
    run.error = futureErrorMessage(future);
    if (run.error.isEmpty() && !run.cancelled)
        run.library = future.result();
    return run;
}

// Formats each report as stage|message|fraction, with - when there is no fraction. Download
// reports are dropped by default so the expected lists need not include them.
QStringList messages(const QList<LoadProgress> &reports, bool dropDownloads = true)
{
    QStringList list;
    for (const LoadProgress &p : reports)
        if (!dropDownloads || !p.message.startsWith(u"Downloading · "))
            list.append(p.stage + u'|' + p.message + u'|' + (p.fraction ? QString::number(*p.fraction) : QString("-")));
    return list;
}

// A fixture that gives each test its own temporary directory and a loopback HTTP server. The cache
// path points into that directory, but SetUp does not create it; tests call mkpath where they need
// it.
class M3uRoad : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        cacheDir = m_dir.filePath("cache");
    }
    // The file where the loader caches the playlist of this URL.
    QString cacheFile(const QString &url) const { return QDir(cacheDir).filePath(playlistCacheFileName(url)); }

    QTemporaryDir m_dir;
    QString cacheDir;
    TestHttpServer server;
};

} // namespace

// Cache file names embed this hash, so these values fix which file belongs to which URL. The guide
// name trims surrounding spaces before hashing, so "abc" and "  abc " give the same number.
TEST(CacheNames, HashAndNames)
{
    EXPECT_EQ(cacheNameHash("abc"), "193409669");
    EXPECT_EQ(cacheNameHash(""), "5381");
    EXPECT_EQ(playlistCacheFileName("abc"), "playlist_v3_193409669.m3u");
    EXPECT_EQ(epgCacheFileName("  abc "), "epg_v2_193409669.xml");
    // Long texts keep 31 bits and stay positive.
    const QString hash = cacheNameHash(QString(5000, QChar(0xFFFF)));
    EXPECT_LT(hash.toLongLong(), 0x80000000LL);
    EXPECT_GE(hash.toLongLong(), 0);
}

// Only a get.php path (in any case) whose type is exactly m3u gets a variant. The value is
// replaced by m3u_plus in place, and other parameters and a fragment stay. A URL already on
// m3u_plus, one without a type, or one with another path gives nullopt.
TEST(M3uPlusVariant, OnlyGetPhpWithTypeM3u)
{
    struct Case {
        QString url;
        std::optional<QString> variant;
    };
    const Case cases[] = {
        {"http://h:8080/get.php?username=a&password=b&type=m3u&output=ts",
         "http://h:8080/get.php?username=a&password=b&type=m3u_plus&output=ts"},
        {"http://h/GET.PHP?type=M3U", "http://h/GET.PHP?type=m3u_plus"},
        {"http://h/get.php?type=m3u_plus", std::nullopt},
        {"http://h/get.php?username=a", std::nullopt},
        {"http://h/list.m3u?type=m3u", std::nullopt},
        {"http://h/get.php?type=m3u#x", "http://h/get.php?type=m3u_plus#x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m3uPlusVariant(c.url), c.variant) << c.url.toStdString();
}

// The path ending in get.php becomes xmltv.php, and only username and password remain, in that
// order. A fragment is kept, percent escapes are kept and surrounding spaces are trimmed. A
// get.php that is not last in the path is left as it is. The result is empty when either
// credential is missing or blank, when the path has no get.php, or when the text has no scheme.
TEST(DeriveXmltvUrl, GetPhpWithCredentials)
{
    struct Case {
        QString url;
        QString xmltv;
    };
    const Case cases[] = {
        {"http://h:8080/get.php?username=a&password=b&type=m3u_plus&output=ts",
         "http://h:8080/xmltv.php?username=a&password=b"},
        {" https://h/panel/Get.php?type=m3u&password=p%23&username=u ", "https://h/panel/xmltv.php?username=u&password=p%23"},
        {"http://h/get.php?username=a&password=", ""},
        {"http://h/get.php?username=a", ""},
        {"http://h/playlist.m3u?username=a&password=b", ""},
        {"h/get.php?username=a&password=b", ""},
        {"http://h/get.php/list?username=a&password=b&type=m3u", "http://h/get.php/list?username=a&password=b"},
        {"http://h/get.php?username=a&password=b#top", "http://h/xmltv.php?username=a&password=b#top"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deriveXmltvUrl(c.url), c.xmltv) << c.url.toStdString();
}

// The first load downloads the playlist and writes the cache. The second reads the cache without a
// request. The reports also pin the stage sequence of each path, ending with a fraction of 1.
TEST_F(M3uRoad, DownloadsThenReusesTheCache)
{
    const QByteArray body = playlistOf(3);
    server.route("/list.m3u", TestHttpResponse::make(200, body));
    const QString url = server.url("/list.m3u");

    const LoadRun fresh = runLoad(url, false, cacheDir);
    ASSERT_TRUE(fresh.library) << fresh.error.toStdString();
    EXPECT_EQ(messages(fresh.reports), (QStringList{"downloading|Connecting to your playlist...|-",
                                                    "indexing|Indexing library (0.0 MB)...|-",
                                                    "done|Ready · 3 Live · 0 Movies · 0 Series|1"}));
    EXPECT_FALSE(fresh.library->fromCache);
    EXPECT_EQ(fresh.library->sizeBytes, body.size());
    EXPECT_EQ(readFile(cacheFile(url)), body);
    EXPECT_EQ(QFileInfo(cacheDir).permissions() & 0x0077, 0); // owner only

    const LoadRun cached = runLoad(url, false, cacheDir);
    ASSERT_TRUE(cached.library);
    EXPECT_EQ(messages(cached.reports, false), (QStringList{"cached|Opening cached playlist (0.0 MB)...|-",
                                                            "indexing|Indexing library (0.0 MB)...|-",
                                                            "done|Ready · 3 Live · 0 Movies · 0 Series|1"}));
    EXPECT_TRUE(cached.library->fromCache);
    EXPECT_EQ(server.requestCount("/list.m3u"), 1);
}

TEST_F(M3uRoad, CacheReuseRules)
{
    struct Case {
        const char *name;
        QByteArray cached;
        int ageSeconds;
        bool force;
        bool downloads;
    };
    // A cache of 64 bytes is rejected, while 65 bytes (8 for the header line plus 57) is reused.
    // An age just under six hours is reused, and one second past six hours is downloaded again.
    // Force always downloads.
    const Case cases[] = {
        {"64 bytes is too small", QByteArray(64, '#'), 0, false, true},
        {"65 bytes young is reused", "#EXTM3U\n" + QByteArray(57, '#'), 0, false, false},
        {"just under six hours", "#EXTM3U\n" + QByteArray(57, '#'), 6 * 3600 - 60, false, false},
        {"six hours old", "#EXTM3U\n" + QByteArray(57, '#'), 6 * 3600 + 1, false, true},
        {"forced", "#EXTM3U\n" + QByteArray(57, '#'), 0, true, true},
    };
    server.route("/list.m3u", TestHttpResponse::make(200, playlistOf(2)));
    const QString url = server.url("/list.m3u");
    QDir().mkpath(cacheDir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are counted per case, so each expectation sees only its own load.
        server.clearRequests();
        // The cache is rewritten before every case, because a case that downloads replaces it with
        // the served playlist.
        writeFile(cacheFile(url), c.cached, c.ageSeconds);
        const LoadRun run = runLoad(url, c.force, cacheDir);
        ASSERT_TRUE(run.library) << run.error.toStdString();
        EXPECT_EQ(server.requestCount("/list.m3u"), c.downloads ? 1 : 0);
        EXPECT_EQ(run.library->fromCache, !c.downloads);
    }
}

TEST_F(M3uRoad, PlusVariantFirstThenThePlainUrl)
{
    struct Case {
        const char *name;
        TestHttpResponse variant;
        QByteArray stored;
        int plainRequests;
    };
    const QByteArray plus = playlistOf(4);
    const QByteArray plain = playlistOf(2);
    // The route answers the m3u_plus query with the case's response and any other query with the
    // plain playlist. A 40-byte variant counts as too short, just like a failing one, and both
    // lead to a single request for the plain URL.
    const Case cases[] = {
        {"variant works", TestHttpResponse::make(200, plus), plus, 0},
        {"variant too short", TestHttpResponse::make(200, QByteArray(40, '#')), plain, 1},
        {"variant fails", TestHttpResponse::make(500, "no"), plain, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer host;
        host.route("/get.php", [&](const TestHttpRequest &r) {
            return r.queryValue("type") == "m3u_plus" ? c.variant : TestHttpResponse::make(200, plain);
        });
        const QString url = host.url("/get.php?username=u&password=p&type=m3u");
        const LoadRun run = runLoad(url, true, cacheDir);
        ASSERT_TRUE(run.library) << run.error.toStdString();
        EXPECT_EQ(readFile(cacheFile(url)), c.stored);
        const QList<TestHttpRequest> requests = host.requests("/get.php");
        ASSERT_EQ(requests.size(), 1 + c.plainRequests);
        EXPECT_EQ(requests[0].query, "username=u&password=p&type=m3u_plus");
        if (c.plainRequests) {
            EXPECT_EQ(requests[1].query, "username=u&password=p&type=m3u");
        }
        // No file with the .variant suffix may remain after any outcome.
        EXPECT_FALSE(QFile::exists(cacheFile(url) + ".variant"));
    }
}

TEST_F(M3uRoad, FailuresKeepThePreviousCache)
{
    server.route("/missing.m3u", TestHttpResponse::make(404, "no"));
    struct Case {
        QString url;
        QString error;
    };
    server.route("/page.m3u", TestHttpResponse::make(200, "<html>Please log in</html>", "text/html"));
    // Each case starts from a cache seven hours old, past the six-hour limit, so the loader really
    // attempts a download. The error texts differ for an HTTP status, an HTML page, a non-HTTP
    // scheme and an empty URL, and the old cache must survive every one of them.
    const Case cases[] = {
        {server.url("/missing.m3u"), "Playlist server returned HTTP 404."},
        {server.url("/page.m3u"), "The server did not send a playlist."},
        {"rtsp://127.0.0.1/list.m3u", "Invalid playlist URL."},
        {"", "Invalid playlist URL."},
    };
    QDir().mkpath(cacheDir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        writeFile(cacheFile(c.url), "#EXTM3U old", 7 * 3600);
        const LoadRun run = runLoad(c.url, false, cacheDir);
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(readFile(cacheFile(c.url)), "#EXTM3U old");
    }
    // A transfer failure names the URL (credentials redacted).
    const LoadRun refused = runLoad(TestHttpServer::refusedUrl("/get.php?username=u&password=secret"), true, cacheDir);
    EXPECT_TRUE(refused.error.contains("password=***")) << refused.error.toStdString();
    EXPECT_FALSE(refused.error.contains("secret"));
}

// A downloaded playlist that gives no entry at all (names without stream URLs, here two hundred
// thousand of them) fails and leaves a cache that gives entries in place, also through the
// m3u_plus variant, after which the plain URL is tried.
TEST_F(M3uRoad, APlaylistWithoutEntriesKeepsTheCache)
{
    // Two hundred thousand EXTINF lines with no URL line after any of them, so parsing yields no
    // entry at all.
    QByteArray names = "#EXTM3U\n";
    for (int i = 0; i < 200000; ++i)
        names += "#EXTINF:-1,Name " + QByteArray::number(i) + "\n";
    server.route("/names.m3u", TestHttpResponse::make(200, names));
    server.route("/get.php", [names](const TestHttpRequest &) { return TestHttpResponse::make(200, names); });
    QDir().mkpath(cacheDir);
    // With get.php, the forced load tries the m3u_plus variant and then the plain URL. The later
    // unforced load reads the cache, so after the last clear the count is 2.
    for (const QString &url : {server.url("/names.m3u"), server.url("/get.php?username=u&password=p&type=m3u")}) {
        SCOPED_TRACE(url.toStdString());
        server.clearRequests();
        writeFile(cacheFile(url), playlistOf(3));
        const LoadRun run = runLoad(url, true, cacheDir);
        EXPECT_EQ(run.error, "The server did not send a playlist.");
        EXPECT_EQ(readFile(cacheFile(url)), playlistOf(3));
        const LoadRun cached = runLoad(url, false, cacheDir);
        ASSERT_TRUE(cached.library) << cached.error.toStdString();
        EXPECT_EQ(cached.library->live.size(), 3);
    }
    EXPECT_EQ(server.requestCount("/get.php"), 2); // the variant, then the plain URL
}

TEST_F(M3uRoad, ANewerLoadSupersedesTheOlder)
{
    // The slow answer is held back 400 ms so the newer load starts while the older one is in
    // flight. Waiting for the first request makes sure the older load has really begun.
    TestHttpResponse slow = TestHttpResponse::make(200, playlistOf(5));
    slow.delayMs = 400;
    server.route("/slow.m3u", slow);
    server.route("/fast.m3u", TestHttpResponse::make(200, playlistOf(1)));
    QList<LoadProgress> olderReports;
    QFuture<PlaylistLibrary> older = loadM3uLibrary(
        server.url("/slow.m3u"), true, [&](const LoadProgress &p) { olderReports.append(p); }, cacheDir);
    ASSERT_TRUE(server.waitForRequests(1));
    const LoadRun newer = runLoad(server.url("/fast.m3u"), true, cacheDir);
    ASSERT_TRUE(newer.library);
    EXPECT_EQ(newer.library->live.size(), 1);
    ASSERT_TRUE(waitForFuture(older));
    EXPECT_TRUE(older.isCanceled());
    EXPECT_EQ(olderReports.size(), 1); // only its first report; nothing after it was superseded
}

// A load of another URL ends the older download at once: its temporary file goes long before the
// slow body would have ended.
TEST_F(M3uRoad, ANewerLoadStopsTheOlderDownload)
{
    // Well over a hundred kilobytes sent at 1000 bytes per 50 ms, so a transfer that is not
    // stopped would run for seconds.
    TestHttpResponse endless = TestHttpResponse::make(200, playlistOf(2000));
    endless.trickleMs = 50;
    endless.trickleBytes = 1000; // many seconds
    server.route("/endless.m3u", endless);
    server.route("/fast.m3u", TestHttpResponse::make(200, playlistOf(1)));
    const QString slowUrl = server.url("/endless.m3u");
    QFuture<PlaylistLibrary> older = loadM3uLibrary(slowUrl, true, {}, cacheDir);
    // The loader writes into this temporary name beside the cache file. Its presence shows the
    // older download is running, and its removal shows it was stopped.
    const QString olderTemp = cacheFile(slowUrl) + ".new.downloading";
    QElapsedTimer clock;
    clock.start();
    // Polls through waitForFuture in 20 ms steps, for at most ten seconds.
    while (!QFile::exists(olderTemp) && clock.elapsed() < 10000)
        waitForFuture(older, 20);
    ASSERT_TRUE(QFile::exists(olderTemp));
    const LoadRun newer = runLoad(server.url("/fast.m3u"), true, cacheDir);
    ASSERT_TRUE(newer.library);
    clock.restart();
    // Once the newer load is done, the temporary file must vanish within three seconds, far sooner
    // than the trickle would end, and no cache file for the slow URL may appear.
    while (QFile::exists(olderTemp) && clock.elapsed() < 3000)
        waitForFuture(older, 20);
    EXPECT_FALSE(QFile::exists(olderTemp)) << "the older download still runs";
    EXPECT_TRUE(older.isCanceled());
    EXPECT_FALSE(QFile::exists(cacheFile(slowUrl)));
}

namespace {

// A one-programme guide whose programme began ten minutes ago and ends in thirty, built from the
// current UTC time so it is airing whenever the test runs. Stamps carry an explicit +0000 offset.
QByteArray guideXml()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto stamp = [](const QDateTime &t) { return t.toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"c0\"><display-name>News 0</display-name></channel>\n"
           "<programme start=\"" + stamp(now.addSecs(-600)) + "\" stop=\"" + stamp(now.addSecs(1800))
         + "\" channel=\"c0\"><title>Morning News</title><desc>Headlines</desc></programme>\n</tv>\n";
}

// Guide failures are expected to return the empty guide, not a future error, which is why an empty
// message is required even for failing URLs.
GuidePtr runFetchGuide(const QString &url, bool force, const QString &cacheDir)
{
    QFuture<GuidePtr> future = fetchGuide(url, force, cacheDir);
    EXPECT_TRUE(waitForFuture(future));
    EXPECT_EQ(futureErrorMessage(future), "");
    return future.result();
}

} // namespace

TEST_F(M3uRoad, GuideFetchingAndItsCache)
{
    server.route("/epg.xml", TestHttpResponse::make(200, guideXml()));
    server.route("/broken.xml", TestHttpResponse::make(500, "no"));
    const QString url = server.url("/epg.xml");

    // A blank URL, a file URL and a server error all give emptyGuide().
    EXPECT_EQ(runFetchGuide("  ", false, cacheDir), emptyGuide());
    EXPECT_EQ(runFetchGuide("file:///etc/passwd", false, cacheDir), emptyGuide());
    EXPECT_EQ(runFetchGuide(server.url("/broken.xml"), false, cacheDir), emptyGuide());

    // Surrounding spaces are trimmed, so this URL and the plain one below share one cache file;
    // the unchanged request count then proves it.
    const GuidePtr fresh = runFetchGuide(" " + url + " ", false, cacheDir);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, emptyGuide());
    EXPECT_EQ(fresh->programmeCount, 1);
    EXPECT_EQ(server.requestCount("/epg.xml"), 1);

    const GuidePtr cached = runFetchGuide(url, false, cacheDir);
    EXPECT_EQ(cached->programmeCount, 1);
    EXPECT_EQ(server.requestCount("/epg.xml"), 1);

    // A cached guide of 128 bytes is downloaded again; with force always.
    const QString file = QDir(cacheDir).filePath(epgCacheFileName(url));
    writeFile(file, QByteArray(128, ' '));
    runFetchGuide(url, false, cacheDir);
    EXPECT_EQ(server.requestCount("/epg.xml"), 2);
    runFetchGuide(url, true, cacheDir);
    EXPECT_EQ(server.requestCount("/epg.xml"), 3);

    // A failed download gives the empty guide, even with a usable cache file of another run.
    server.route("/epg.xml", TestHttpResponse::make(404, "gone"));
    EXPECT_EQ(runFetchGuide(url, true, cacheDir), emptyGuide());
}

namespace {

// Collects every logged text while keepLog is installed, so the test can scan what the guide fetch
// wrote.
QStringList s_log;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    s_log.append(text);
}

} // namespace

// A configured source that carries its account anywhere in its URL (path, query, fragment, user
// info) never shows it: not in the load's error text, not in the guide's log line.
TEST_F(M3uRoad, FailuresNeverShowTheAccount)
{
    // The refused base URL without its trailing slash; each source appends its own path to it.
    const QString refused = TestHttpServer::refusedUrl("/").chopped(1);
    const QString user = QStringLiteral("acct77");
    // The password has a space, a slash and a percent sign, so its raw form and its encoded form
    // pa%20ss%2Fw%25rd differ, as do the partial forms w%rd and w%25rd checked below.
    const QString pass = QStringLiteral("pa ss/w%rd");
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(pass));
    const QStringList sources = {
        refused + "/playlist/" + user + "/" + encoded + "/m3u_plus",
        refused + "/get.php?username=" + user + "&password=" + encoded + "&type=m3u_plus",
        refused + "/list.m3u#username=" + user + "&password=" + encoded,
        refused.left(7) + user + ":" + encoded + "@" + refused.mid(7) + "/list.m3u",
    };
    for (const QString &source : sources) {
        SCOPED_TRACE(source.toStdString());
        // Called before each source and around the guide fetch, so every case starts from the same
        // remembered state.
        forgetRememberedCredentials();
        const LoadRun run = runLoad(source, true, cacheDir);
        EXPECT_TRUE(run.error.contains("***")) << run.error.toStdString();
        for (const QString &secret : {user, pass, encoded, QString("w%rd"), QString("w%25rd")})
            EXPECT_FALSE(run.error.contains(secret)) << run.error.toStdString();
    }
    // A guide URL with the account in its path, and stream URLs of its own account in the log.
    forgetRememberedCredentials();
    s_log.clear();
    // The handler is restored before any ASSERT, because a failing ASSERT returns from the test
    // and would leave keepLog installed.
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    QFuture<GuidePtr> guide = fetchGuide(refused + "/xmltv/" + user + "/" + encoded, true, cacheDir);
    const bool answered = waitForFuture(guide);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(answered);
    ASSERT_FALSE(s_log.isEmpty());
    for (const QString &line : std::as_const(s_log)) {
        EXPECT_FALSE(line.contains(user) || line.contains(encoded)) << line.toStdString();
        // Each log line must name the guide URL with both account segments replaced by ***.
        EXPECT_TRUE(line.contains("/xmltv/***/***")) << line.toStdString();
    }
    // Redacting a stream URL masks the two segments before the file name.
    EXPECT_EQ(redactUrl(refused + "/" + user + "/" + encoded + "/101.ts"), refused + "/***/***/101.ts");
    forgetRememberedCredentials();
}
