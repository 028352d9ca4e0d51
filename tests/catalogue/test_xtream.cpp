// test-labels: net
// The Xtream road against a loopback panel that answers every action the program uses.
#include "xtreamclient.h"

#include "filemode.h"
#include "futurewait.h"
#include "httpclient.h"
#include "libraryloader.h"
#include "testhttpserver.h"
#include "xtreamlibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>


using namespace zelvani;

namespace {

// The account answer mixes shapes: the expiry is a string of epoch seconds, active_cons is a
// string and max_connections is a number. The road test expects both counts to come out as
// integers (1 and 2).
const QByteArray kAuth = R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","active_cons":"1","max_connections":2}})";
// The first name has padding and an HTML entity, and the test expects the group "UK & Ireland".
// Ids come as a string and as a number, and the third category's id is empty.
const QByteArray kLiveCats = R"([{"category_id":"1","category_name":" UK &amp; Ireland "},{"category_id":2,"category_name":"Adult"},{"category_id":"","category_name":"x"}])";
// Of these seven elements the road test expects only three entries: 101, 103 and 104. The
// header-like name, the empty name, the element with no id and the bare string are all dropped.
// Category 7 matches no category, so that entry gets the default group.
const QByteArray kLive = R"([
 {"num":1,"name":"UK: BBC One &amp; Two","stream_id":101,"stream_icon":" http://logo/1.png ","epg_channel_id":"bbc1.uk","category_id":"1"},
 {"name":"#### SPORTS ####","stream_id":"102","category_id":"1"},
 {"name":"Sky Sports","stream_id":"103","category_id":7},
 {"name":"XXX Adult Channel","stream_id":104.0,"category_id":2},
 {"name":"","stream_id":105},
 {"name":"No id"},
 "not an object"])";
const QByteArray kVodCats = R"([{"category_id":"10","category_name":"French Films"}])";
// The J delimiter is needed because "(1999)" followed by a quote would otherwise end a plain R"(
// raw string early.
const QByteArray kVod = R"J([
 {"name":"FR: Am\u00e9lie 2001","stream_id":"201","category_id":"10","container_extension":"mkv","tmdb":"194"},
 {"name":"Film Two (1999)","stream_id":202,"container_extension":"  ","tmdb_id":603},
 {"name":"Film Three","stream_id":203,"category_id":"99"}])J";
const QByteArray kSeriesCats = R"([{"category_id":"20","category_name":"Drama"}])";
// The second series has an adult-looking name, and the road test expects it to be left out.
const QByteArray kSeries = R"([
 {"series_id":"301","name":"Dark","category_id":"20","cover":"http://c/d.jpg","tmdb":"70523"},
 {"series_id":302,"name":"Hot XXX Stuff","category_id":"20"}])";

// A panel at /panel with fixed answers per action; answers can be changed between loads.
class FakePanel
{
public:
    // Defaults are stored before the route exists, so the first request already finds its answer.
    // The empty action is the account request, which carries no action parameter. The live list
    // goes out gzip-compressed, and the movie list is sent as text/html, so neither the encoding
    // nor the content type may decide whether a body is read.
    FakePanel()
    {
        set("", TestHttpResponse::json(kAuth));
        set("get_live_categories", TestHttpResponse::json(kLiveCats));
        TestHttpResponse live = TestHttpResponse::json(kLive);
        live.gzip = TestHttpResponse::Gzip::WithHeader;
        set("get_live_streams", live);
        set("get_vod_categories", TestHttpResponse::json(kVodCats));
        set("get_vod_streams", TestHttpResponse::make(200, kVod, "text/html")); // no JSON type, ASCII escapes
        set("get_series_categories", TestHttpResponse::json(kSeriesCats));
        set("get_series", TestHttpResponse::json(kSeries));
        // The handler runs as the server answers while set() may be called from the test, so both
        // take m_mutex around m_answers.
        server.route("/panel/player_api.php", [this](const TestHttpRequest &r) {
            QMutexLocker lock(&m_mutex);
            // Wrong credentials get the panel's refusal shape (auth 0) instead of an HTTP error,
            // as a refusing panel answers.
            if (r.queryValue("username") != "user" || r.queryValue("password") != "pass")
                return TestHttpResponse::json(R"({"user_info":{"auth":0}})");
            // An action with no stored answer gets a 404, so a request the load should not make
            // shows up as a failed list.
            return m_answers.value(r.queryValue("action"), TestHttpResponse::make(404, "unknown action"));
        });
    }
    // Setting an action that already has an answer replaces it, which lets a test change one list
    // between two loads.
    void set(const QString &action, TestHttpResponse answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers.insert(action, std::move(answer));
    }
    QString url(const QString &user = "user", const QString &pass = "pass") const
    {
        // The user and password go into the query as given, with no percent-encoding. The tests
        // pass this M3U-style address to xtreamClientFromUrl.
        return server.url("/panel/get.php?username=" + user + "&password=" + pass + "&type=m3u_plus");
    }
    // Lists the action of each recorded player_api request in the order the server recorded them.
    // An account request shows up as an empty string.
    QStringList actions() const
    {
        QStringList list;
        for (const TestHttpRequest &r : server.requests("/panel/player_api.php"))
            list.append(r.queryValue("action"));
        return list;
    }

    // Public so tests can add routes, clear or count requests, and close connections.
    TestHttpServer server;

private:
    QMutex m_mutex;
    QHash<QString, TestHttpResponse> m_answers;
};

struct XtreamRun {
    // Each progress report as "stage|message|fraction", with -1 when no fraction was given, e.g.
    // "downloading|Connecting to your library...|0.15".
    QStringList reports;
    std::optional<PlaylistLibrary> library;
    QString error;
};

// Starts a load and waits up to waitMs. On a timeout it records a test failure and sets the error
// to "<no answer>", leaving library empty. Otherwise the error is whatever the future failed with,
// and the library is filled only when that error is empty.
XtreamRun loadXtream(const XtreamClient &client, bool force, const QString &cacheDir, int waitMs = 20000)
{
    XtreamRun run;
    QFuture<PlaylistLibrary> future = client.loadXtreamLibrary(
        force,
        [&run](const LoadProgress &p) {
            run.reports.append(p.stage + u'|' + p.message + u'|' + QString::number(p.fraction.value_or(-1)));
        },
        cacheDir);
    if (!waitForFuture(future, waitMs)) {
        ADD_FAILURE() << "the load did not end";
        run.error = "<no answer>";
        return run;
    }
    run.error = futureErrorMessage(future);
    if (run.error.isEmpty())
        run.library = future.result();
    return run;
}

// A file that cannot be opened reads as "<missing>", so a vanished cache file never compares equal
// to real content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Uses EXPECT rather than ASSERT because the ASSERT macros return from the enclosing function,
// which only works in functions returning void.
template <typename T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

// The library of a cache that holds only this live list.
PlaylistLibrary libraryOfLiveList(const QTemporaryDir &dir, const QByteArray &json)
{
    // Truncate makes each call replace the previous list in the same directory, so one
    // QTemporaryDir serves every case.
    QFile file(dir.filePath("live.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    // The library is built from the live_streams file alone. Lists absent from the map stay empty.
    return buildXtreamLibrary("http://h", true, "p", {{"live_streams", file.fileName()}}, "u", "");
}

} // namespace

TEST(XtreamClient, FromUrl)
{
    // One row per address: base and user are what the client should hold, and an empty base means
    // no client at all.
    struct Case {
        QString url;
        QString base; // empty: no client
        QString user;
    };
    // Default ports (80 for http, 443 for https) are dropped and the host is lower-cased. The
    // username is trimmed, e.g. "%20u%20" gives "u". The API file name matches case-insensitively
    // and the base ends before it. An empty or missing password, any other file name, or no scheme
    // gives no client.
    const Case cases[] = {
        {"http://host.example:8080/panel/get.php?username=u&password=p&type=m3u", "http://host.example:8080/panel", "u"},
        {"http://host.example:80/panel/get.php?username=u&password=p", "http://host.example/panel", "u"},
        {"https://host.example:443/player_api.php?username=%20u%20&password=p", "https://host.example", "u"},
        {"https://HOST.example:8443/a/b//Player_API.php?password=p&username=u", "https://host.example:8443/a/b", "u"},
        {"http://host.example/get.php?username=u&password=", "", ""},
        {"http://host.example/get.php?username=u", "", ""},
        {"http://host.example/list.m3u?username=u&password=p", "", ""},
        {"host.example/get.php?username=u&password=p", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto client = xtreamClientFromUrl(c.url);
        // Fatal, so a row that wrongly yields no client stops before it is dereferenced.
        ASSERT_EQ(bool(client), !c.base.isEmpty());
        if (client) {
            EXPECT_EQ(client->baseUrl(), c.base);
            EXPECT_EQ(client->username(), c.user);
        }
    }
}

TEST(XtreamClient, UrlFormsEncodeOnlyWhatBreaksTheUrl)
{
    const XtreamClient plain("http://h:8080", "user", "pass");
    // Extra query pairs follow username and password in the order given.
    EXPECT_EQ(plain.apiUrl({{"action", "get_short_epg"}, {"stream_id", "5"}}),
              "http://h:8080/player_api.php?username=user&password=pass&action=get_short_epg&stream_id=5");
    EXPECT_EQ(plain.xmltvUrl(), "http://h:8080/xmltv.php?username=user&password=pass");
    EXPECT_EQ(plain.liveStreamUrl(7, false), "http://h:8080/live/user/pass/7.ts");
    EXPECT_EQ(plain.liveStreamUrl(7, true), "http://h:8080/live/user/pass/7.m3u8");
    EXPECT_EQ(plain.movieUrl(8, "mkv"), "http://h:8080/movie/user/pass/8.mkv");
    EXPECT_EQ(plain.episodeUrl("9", "mp4"), "http://h:8080/series/user/pass/9.mp4");
    // The account key lower-cases the host but keeps the username's case, joining the two with
    // '|'.
    EXPECT_EQ(XtreamClient("http://H:1/x", "Me", "p").accountKey(), "http://h:1/x|Me");

    // The password holds every character that can split a path or a query, plus a non-ASCII
    // letter.
    const QString password = QString::fromUtf8("p/a?s#s%&+=\xc3\xa9!");
    const XtreamClient odd("http://h", "us er", password);
    // In the path form only space, '/', '?', '#' and '%' are escaped; '&', '+', '=', '!' and the
    // non-ASCII letter stay as typed.
    EXPECT_EQ(odd.liveStreamUrl(1, false), QString::fromUtf8("http://h/live/us%20er/p%2Fa%3Fs%23s%25&+=\xc3\xa9!/1.ts"));
    // The query form also escapes '&', '+' and '=', since in a query these would start a new field
    // or change a value.
    EXPECT_EQ(odd.apiUrl(), QString::fromUtf8("http://h/player_api.php?username=us%20er&password=p%2Fa%3Fs%23s%25%26%2B%3D\xc3\xa9!"));

    // The panel reads back exactly what was typed.
    TestHttpServer server;
    // The round trip: a real server must decode the query back to exactly the typed user and
    // password.
    server.route("/player_api.php", TestHttpResponse::json("{}"));
    HttpClient client;
    const XtreamClient live(server.baseUrl(), "us er", password);
    await(xtreamGet(client, live.apiUrl(), 5));
    const TestHttpRequest seen = *server.lastRequest();
    EXPECT_EQ(seen.queryValue("username"), "us er");
    EXPECT_EQ(seen.queryValue("password"), password);
    // Every API request carries this fixed User-Agent and asks for JSON.
    EXPECT_EQ(seen.header("User-Agent"), "ZelvaniPlayer/1.2");
    EXPECT_EQ(seen.header("Accept"), "application/json");
}

TEST(XtreamClient, LenientInt)
{
    using Json = nlohmann::ordered_json;
    struct Case {
        Json value;
        std::optional<qint64> result;
    };
    // Numbers are truncated toward zero (7.9 gives 7), and strings are trimmed and must hold a
    // whole integer (" 15 " gives 15). Decimal strings, text, null, booleans and the empty string
    // give no value.
    const Case cases[] = {
        {Json(42), 42}, {Json(-3), -3}, {Json(7.9), 7}, {Json(" 15 "), 15}, {Json("12.5"), std::nullopt},
        {Json("abc"), std::nullopt}, {Json(nullptr), std::nullopt}, {Json(true), std::nullopt}, {Json(""), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lenientInt(c.value), c.result) << c.value.dump();
}

// xtreamGet yields text only for a successful, non-empty answer that arrives within its limit.
// Every other outcome, including a refused connection, is nullopt rather than an error.
TEST(XtreamClient, XtreamGetAnswersOnlyGoodBodies)
{
    TestHttpServer server;
    server.route("/ok", TestHttpResponse::json("[1]"));
    server.route("/latin", TestHttpResponse::make(200, "caf\xe9", "text/plain"));
    server.route("/utf8json", TestHttpResponse::json("\"caf\xc3\xa9\""));
    server.route("/empty", TestHttpResponse::json(""));
    server.route("/error", TestHttpResponse::json("[1]", 500));
    TestHttpResponse slow = TestHttpResponse::json("[1]");
    // 1.5 s of delay against a limit of 1 on the request below, so this answer comes too late.
    slow.delayMs = 1500;
    server.route("/slow", slow);
    HttpClient client;
    struct Case {
        const char *path;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"/ok", QString("[1]")},
        {"/latin", QString::fromUtf8("caf\xc3\xa9")},
        {"/utf8json", QString::fromUtf8("\"caf\xc3\xa9\"")},
        {"/empty", std::nullopt},
        {"/error", std::nullopt},
        {"/slow", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(await(xtreamGet(client, server.url(c.path), 1)), c.text) << c.path;
    EXPECT_EQ(await(xtreamGet(client, TestHttpServer::refusedUrl(), 1)), std::nullopt);
}

// Each test gets a new temporary directory and a new panel. m_dir is declared before panel, so the
// panel's server is destroyed before the directory is removed.
class XtreamRoad : public testing::Test
{
protected:
    void SetUp() override { cacheDir = m_dir.filePath("cache"); }
    // Dereferencing is fine here because panel.url() always has the full get.php form with both
    // credentials.
    XtreamClient client() const { return *xtreamClientFromUrl(panel.url()); }
    QString cacheFile(const QString &name) const
    {
        // Cache files live in a folder per account, named from the account key, under cacheDir.
        return QDir(cacheDir).filePath(xtreamCacheFolderName(client().accountKey()) + "/" + name);
    }

    QTemporaryDir m_dir;
    QString cacheDir;
    FakePanel panel;
};

TEST_F(XtreamRoad, BuildsTheLibraryThenReusesTheCache)
{
    // With umask 0 a file created with default modes would be readable by everyone, so the mode
    // checks at the end prove the load sets owner-only modes itself.
    const mode_t umaskBefore = umask(0); // cache files are owner-only whatever the umask
    const XtreamRun fresh = loadXtream(client(), false, cacheDir);
    umask(umaskBefore);
    ASSERT_TRUE(fresh.library) << fresh.error.toStdString();
    // A fresh load reports connecting, downloading and indexing at fractions 0.15, 0.35 and 0.78.
    EXPECT_EQ(fresh.reports, (QStringList{"downloading|Connecting to your library...|0.15",
                                          "downloading|Loading Live TV, Movies & Series...|0.35",
                                          "indexing|Indexing Live TV, Movies & Series...|0.78"}));
    QStringList actions = panel.actions();
    // Sorted so the check holds whatever order the seven requests arrive in.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{"", "get_live_categories", "get_live_streams", "get_series", "get_series_categories",
                                    "get_vod_categories", "get_vod_streams"}));
    // Every request, the account request included, starts with the credentials in this order.
    for (const TestHttpRequest &r : panel.server.requests())
        EXPECT_TRUE(r.query.startsWith("username=user&password=pass")) << r.query.toStdString();

    const PlaylistLibrary &lib = *fresh.library;
    const QString base = panel.server.url("/panel");
    EXPECT_TRUE(lib.isXtream);
    EXPECT_FALSE(lib.fromCache);
    EXPECT_EQ(lib.epgUrl, base + "/xmltv.php?username=user&password=pass");
    ASSERT_TRUE(lib.account);
    EXPECT_EQ(lib.account->status, "Active");
    // exp_date is read as epoch seconds in UTC.
    EXPECT_EQ(lib.account->expiresAt, QDateTime::fromSecsSinceEpoch(1893456000, Qt::UTC));
    EXPECT_EQ(lib.account->activeConnections, 1);
    EXPECT_EQ(lib.account->maxConnections, 2);

    // Three live entries out of seven elements (see kLive).
    ASSERT_EQ(lib.live.size(), 3);
    const PlaylistEntry &bbc = lib.live[0];
    EXPECT_EQ(bbc.id, "xt_live_101");
    EXPECT_EQ(bbc.name, "UK: BBC One & Two");
    // The name keeps the "UK: " prefix while the title drops it, and the prefix also gives
    // regionCode.
    EXPECT_EQ(bbc.title, "BBC One & Two");
    EXPECT_EQ(bbc.url, base + "/live/user/pass/101.ts");
    // Live entries get a .ts address and an .m3u8 alternate.
    EXPECT_EQ(bbc.alternateUrl, base + "/live/user/pass/101.m3u8");
    EXPECT_EQ(bbc.logoUrl, "http://logo/1.png");
    EXPECT_EQ(bbc.group, "UK & Ireland");
    EXPECT_EQ(bbc.regionCode, "UK");
    EXPECT_EQ(bbc.epgChannelId, "bbc1.uk");
    EXPECT_EQ(bbc.epgName, bbc.name);
    EXPECT_EQ(bbc.streamId, 101);
    // Entry 103 falls back to the default group "Live TV" because its category 7 is unknown.
    EXPECT_EQ(lib.live[1].id, "xt_live_103");
    EXPECT_EQ(lib.live[1].group, "Live TV");
    EXPECT_EQ(lib.live[1].genreTag, "sports");
    EXPECT_EQ(lib.live[2].id, "xt_live_104");
    EXPECT_TRUE(lib.live[2].isAdult);

    // The year comes from the end of the name, as bare digits (2001) or in parentheses (1999). A
    // blank or missing container extension falls back to mp4, and a movie's alternate address
    // equals its main address.
    ASSERT_EQ(lib.movies.size(), 3);
    EXPECT_EQ(lib.movies[0].name, QString::fromUtf8("FR: Am\xc3\xa9lie 2001"));
    EXPECT_EQ(lib.movies[0].url, base + "/movie/user/pass/201.mkv");
    EXPECT_EQ(lib.movies[0].alternateUrl, lib.movies[0].url);
    EXPECT_EQ(lib.movies[0].year, "2001");
    EXPECT_EQ(lib.movies[0].tmdbId, 194);
    EXPECT_EQ(lib.movies[0].group, "French Films");
    EXPECT_EQ(lib.movies[0].kind, MediaKind::Movie);
    EXPECT_EQ(lib.movies[1].url, base + "/movie/user/pass/202.mp4"); // extension of spaces
    EXPECT_EQ(lib.movies[1].tmdbId, 603);
    EXPECT_EQ(lib.movies[1].year, "1999");
    EXPECT_EQ(lib.movies[2].url, base + "/movie/user/pass/203.mp4"); // no extension
    EXPECT_EQ(lib.movies[2].group, "Movies");

    ASSERT_EQ(lib.series.size(), 1); // the adult series is left out
    EXPECT_EQ(lib.series[0].id, "xt_series_301");
    EXPECT_EQ(lib.series[0].title, "Dark");
    EXPECT_EQ(lib.series[0].group, "Drama");
    EXPECT_EQ(lib.series[0].seriesId, 301);
    EXPECT_EQ(lib.series[0].tmdbId, 70523);
    // Series from the list carry no episodes yet, so they still need a series-info request.
    EXPECT_TRUE(lib.series[0].needsSeriesInfo());
    // Six ids for three live, three movie and one series entry.
    EXPECT_EQ(lib.entriesById.size(), 6);
    EXPECT_TRUE(lib.entryById(u"xt_vod_202"));
    EXPECT_GT(lib.sizeBytes, kLive.size());
    // Group texts are shared instances.
    EXPECT_TRUE(lib.live[0].group.constData() == lib.entryById(u"xt_live_101")->group.constData());

    panel.server.clearRequests();
    // Not forced, so the second load only checks the account and reads the lists from the cache.
    const XtreamRun cached = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(cached.library);
    EXPECT_EQ(cached.reports, (QStringList{"cached|Checking account & opening cached library...|0.15",
                                           "indexing|Indexing Live TV, Movies & Series...|0.78"}));
    EXPECT_EQ(panel.actions(), QStringList{""}); // the account request only
    EXPECT_TRUE(cached.library->fromCache);
    EXPECT_EQ(cached.library->live.size(), 3);
    // Mask 0x0077 holds the Qt group and other permission bits, so the cache folder must be
    // owner-only.
    EXPECT_EQ(QFile::permissions(QFileInfo(cacheFile("auth.json")).path()) & 0x0077, 0);
    // Each cache file must be mode 0600 even though the load ran under umask 0.
    for (const XtreamCacheFile &file : xtreamCacheFiles())
        EXPECT_EQ(fileMode(cacheFile(file.fileName)), 0600u) << file.fileName;
}

TEST_F(XtreamRoad, FailuresOfTheApi)
{
    struct Case {
        const char *name;
        QList<QPair<QString, TestHttpResponse>> answers;
        // Each case overrides only the listed actions on a fresh panel, and the load is forced so
        // no cached list can hide a failure.
        QString error; // empty: the load works
    };
    const TestHttpResponse down = TestHttpResponse::make(500, "down");
    const TestHttpResponse html = TestHttpResponse::make(200, "<html>maintenance</html>", "text/html");
    const TestHttpResponse empty = TestHttpResponse::json("");
    // The load fails only when no stream list works. With live and movies down, the series list
    // alone still gives a library: no live entries and one series.
    const Case cases[] = {
        {"all stream lists fail", {{"get_live_streams", down}, {"get_vod_streams", down}, {"get_series", down}},
         "Xtream API did not respond."},
        {"stream lists are not JSON", {{"get_live_streams", html}, {"get_vod_streams", empty}, {"get_series", html}},
         "Xtream API did not respond."},
        {"one list is enough", {{"get_live_streams", down}, {"get_vod_streams", down}}, ""},
        {"account refused", {{"", TestHttpResponse::json(R"({"user_info":{"auth":"0"}})")}}, "Xtream account was refused."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePanel host;
        for (const auto &answer : c.answers)
            host.set(answer.first, answer.second);
        const XtreamRun run = loadXtream(*xtreamClientFromUrl(host.url()), true, cacheDir);
        EXPECT_EQ(run.error, c.error);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(run.library);
            EXPECT_TRUE(run.library->live.isEmpty());
            EXPECT_EQ(run.library->series.size(), 1);
        }
    }
}

TEST_F(XtreamRoad, AFailedListIsNotCachedAsFresh)
{
    // The movie list fails on the first load, which still succeeds without movies.
    panel.set("get_vod_streams", TestHttpResponse::make(503, "busy"));
    const XtreamRun first = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(first.library) << first.error.toStdString();
    EXPECT_TRUE(first.library->movies.isEmpty());
    // A failed list leaves no cache file behind.
    EXPECT_FALSE(QFile::exists(cacheFile("vod_streams.json")));

    panel.set("get_vod_streams", TestHttpResponse::json(kVod));
    panel.server.clearRequests();
    const XtreamRun second = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(second.library);
    // All seven actions are asked again because the cache lacks a list, even though this load is
    // not forced.
    EXPECT_EQ(panel.actions().size(), 7); // asked again
    EXPECT_EQ(second.library->movies.size(), 3);
}

// Valid JSON that is not a list (a panel's error object, null, a number) is a failed list like
// bad JSON: the cached list stays, and a forced reload keeps its entries.
TEST_F(XtreamRoad, OnlyAListReplacesACachedList)
{
    // The first load fills the cache that every forced reload below falls back on.
    ASSERT_TRUE(loadXtream(client(), false, cacheDir).library);
    const QByteArray cachedLive = readAll(cacheFile("live_streams.json"));
    // Objects, null, a string, a number, an account answer, cut-off JSON and HTML: none of them is
    // a list.
    const QByteArray shapes[] = {R"({"error":"Temporarily unavailable"})", "{}", "null", R"("nope")", "42",
                                 R"({"user_info":{"auth":0}})", "[1,2", "<html>"};
    for (const QByteArray &shape : shapes) {
        SCOPED_TRACE(shape.toStdString());
        panel.set("get_live_streams", TestHttpResponse::json(shape));
        const XtreamRun run = loadXtream(client(), true, cacheDir);
        ASSERT_TRUE(run.library) << run.error.toStdString();
        EXPECT_EQ(run.library->live.size(), 3);
        EXPECT_EQ(run.library->movies.size(), 3);
        // The cached live file must stay byte for byte as it was.
        EXPECT_EQ(readAll(cacheFile("live_streams.json")), cachedLive);
    }
    // No stream list came back as a list: the reload fails and every file stays.
    panel.set("get_vod_streams", TestHttpResponse::json("{}"));
    panel.set("get_series", TestHttpResponse::json(R"({"error":"busy"})"));
    // An empty category list is valid JSON, yet with every stream list failing the category file
    // is not replaced either.
    panel.set("get_live_categories", TestHttpResponse::json("[]"));
    const QByteArray cachedCats = readAll(cacheFile("live_cats.json"));
    const XtreamRun failed = loadXtream(client(), true, cacheDir);
    EXPECT_EQ(failed.error, "Xtream API did not respond.");
    EXPECT_EQ(readAll(cacheFile("live_streams.json")), cachedLive);
    EXPECT_EQ(readAll(cacheFile("live_cats.json")), cachedCats);
    // No leftover .part files once the failed reload ends.
    EXPECT_TRUE(QDir(QFileInfo(cacheFile("auth.json")).path()).entryList({"*.part"}).isEmpty());
    const XtreamRun cached = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(cached.library);
    EXPECT_EQ(cached.library->live.size(), 3);
    // A later cached load still finds the kept categories, so group names resolve.
    EXPECT_EQ(cached.library->live[0].group, "UK & Ireland");
}

// One list file is capped at 1 GiB: an answer that runs past it (here a list that a megabyte of
// gzip spreads over 1.06 GiB) is not stored, and the cached list stays.
TEST_F(XtreamRoad, AListPastOneGibibyteIsNotStored)
{
    ASSERT_TRUE(loadXtream(client(), false, cacheDir).library);
    const QByteArray cachedLive = readAll(cacheFile("live_streams.json"));
    // 17 gzip members of 64 MiB of spaces unpack to 17 × 64 MiB = 1088 MiB, past the 1024 MiB cap,
    // while the body sent stays small.
    const QByteArray blanks = TestHttpServer::gzipBytes(QByteArray(64 << 20, ' ')); // gzip members follow each other
    QByteArray body = TestHttpServer::gzipBytes("[");
    for (int i = 0; i < 17; ++i)
        body += blanks;
    body += TestHttpServer::gzipBytes(R"({"stream_id":9,"name":"Late"}])");
    panel.set("get_live_streams", TestHttpResponse::make(200, body, "application/json").withHeader("Content-Encoding", "gzip"));
    // A loaded machine writes the gibibyte slowly; the load still ends within its lists' time-outs.
    const XtreamRun run = loadXtream(client(), true, cacheDir, 120000);
    ASSERT_TRUE(run.library) << run.error.toStdString();
    EXPECT_EQ(run.library->live.size(), 3);
    EXPECT_EQ(readAll(cacheFile("live_streams.json")), cachedLive);
    EXPECT_TRUE(QDir(QFileInfo(cacheFile("auth.json")).path()).entryList({"*.part"}).isEmpty());
}

// Lists go into their files as they arrive, like the playlist, instead of growing in memory.
TEST_F(XtreamRoad, ListsStreamIntoTheirFilesAsTheyArrive)
{
    QByteArray live = "[";
    // The list grows until it holds at least 400000 bytes of numbered channels.
    for (int i = 0; live.size() < 400000; ++i)
        live += (i ? "," : "") + QByteArray(R"({"name":"Channel )") + QByteArray::number(i) + R"(","stream_id":)"
              + QByteArray::number(i + 1) + "}";
    live += "]";
    TestHttpResponse stalled = TestHttpResponse::json(live);
    // The server stops sending halfway, so the answer never completes.
    stalled.stallAfterBytes = live.size() / 2;
    panel.set("get_live_streams", stalled);
    QFuture<PlaylistLibrary> future = client().loadXtreamLibrary(true, {}, cacheDir);
    const QDir folder(QFileInfo(cacheFile("auth.json")).path());
    QByteArray partial;
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms, for at most 10 s, for a partial file of the live list holding at least 4
    // KiB. That shows the bytes reached the disk before the answer ended.
    while (partial.size() < 4096 && clock.elapsed() < 10000) {
        waitForFuture(future, 50);
        const QStringList parts = folder.entryList({"live_streams.json.*"});
        partial = parts.isEmpty() ? QByteArray() : readAll(folder.filePath(parts.first()));
    }
    EXPECT_TRUE(partial.startsWith(R"([{"name":"Channel 0")")) << partial.left(20).toStdString();
    panel.server.closeAllConnections(); // the list is cut off: a failed list
    ASSERT_TRUE(waitForFuture(future));
    // The load was forced and this cache was empty, so the cut-off live list leaves no live
    // entries while the movie list still loads.
    EXPECT_EQ(future.result().live.size(), 0);
    EXPECT_EQ(future.result().movies.size(), 3);
    EXPECT_TRUE(folder.entryList({"*.part"}).isEmpty());
}

// A panel that refuses the account answers get.php with the same JSON: the user is told why.
TEST_F(XtreamRoad, ARefusedAccountIsNamedWhenThePlaylistFailsToo)
{
    // With a wrong password this get.php route answers the refusal JSON; with the right one it
    // answers a maintenance page.
    panel.server.route("/panel/get.php", [](const TestHttpRequest &r) {
        if (r.queryValue("password") != "pass")
            return TestHttpResponse::json(R"({"user_info":{"auth":0}})");
        return TestHttpResponse::make(200, "<html>maintenance</html>", "text/html");
    });
    const auto m3uFailure = [&](const QString &url) {
        QFuture<PlaylistLibrary> m3u = loadM3uLibrary(url, true, {}, cacheDir);
        EXPECT_TRUE(waitForFuture(m3u));
        return futureErrorMessage(m3u);
    };
    const QString wrong = panel.url("user", "wrong");
    EXPECT_EQ(loadXtream(*xtreamClientFromUrl(wrong), true, cacheDir).error, "Xtream account was refused.");
    // The M3U load of the same wrong address reports the same refusal instead of a generic
    // playlist error.
    EXPECT_EQ(m3uFailure(wrong), "Xtream account was refused.");
    // An accepted account whose playlist is a maintenance page: that is what the user hears.
    ASSERT_TRUE(loadXtream(client(), true, cacheDir).library);
    // With the account accepted, the M3U load reports the missing playlist instead.
    EXPECT_EQ(m3uFailure(panel.url()), "The server did not send a playlist.");
}

TEST_F(XtreamRoad, AccountAnswerRefreshesAuthFileOnlyWhenAnObject)
{
    ASSERT_TRUE(loadXtream(client(), false, cacheDir).library);
    // A JSON array is not an account object, so the cached account from the first load stays.
    panel.set("", TestHttpResponse::json("[]"));
    const XtreamRun run = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(run.library);
    ASSERT_TRUE(run.library->account); // the previous auth.json stays
    EXPECT_EQ(run.library->account->maxConnections, 2);

    // exp_date null gives no expiry, and with max_connections absent the test expects
    // maxConnections 1.
    panel.set("", TestHttpResponse::json(R"({"user_info":{"auth":1,"status":"Expired","exp_date":null}})"));
    const XtreamRun updated = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(updated.library && updated.library->account);
    EXPECT_EQ(updated.library->account->status, "Expired");
    EXPECT_EQ(updated.library->account->expiresAt, std::nullopt);
    EXPECT_EQ(updated.library->account->maxConnections, 1);

    // An account answer past 1 MB is no answer: the previous facts stay.
    panel.set("", TestHttpResponse::json(R"({"user_info":{"auth":1,"status":"Huge"},"pad":")" + QByteArray(2 << 20, 'x') + "\"}"));
    const XtreamRun huge = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(huge.library && huge.library->account);
    EXPECT_EQ(huge.library->account->status, "Expired");

    // An answer that looks like an object but is not JSON is still written: no account.
    panel.set("", TestHttpResponse::json(R"( {"user_info": )"));
    const XtreamRun broken = loadXtream(client(), false, cacheDir);
    ASSERT_TRUE(broken.library);
    EXPECT_FALSE(broken.library->account);
    EXPECT_EQ(readAll(cacheFile("auth.json")), R"( {"user_info": )");
}

// ---- short guide and series info ----

TEST(ShortEpg, DecodeText)
{
    struct Case {
        QByteArray in;
        QString out;
    };
    // Text is trimmed before decoding and is treated as Base64 only when it decodes to valid
    // UTF-8. Entities are unescaped after decoding, and blank text gives an empty string.
    const Case cases[] = {
        {"SGVsbG8=", "Hello"},
        {QByteArray("  ") + QString::fromUtf8("\xc3\x9cnic\xc3\xb8" "de").toUtf8().toBase64() + " ", QString::fromUtf8("\xc3\x9cnic\xc3\xb8" "de")},
        {"QSAmYW1wOyBC", "A & B"},           // Base64 of "A &amp; B"
        {"6Q==", "6Q=="},                     // decodes to a lone 0xE9: not UTF-8
        {"Tom &amp; Jerry", "Tom & Jerry"},   // not Base64
        {"   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeShortEpgText(QString::fromUtf8(c.in)), c.out) << c.in.toStdString();
}

TEST(ShortEpg, ListingsCacheAndFailures)
{
    TestHttpServer server;
    // Two programmes are expected from these five elements. The empty title, the unreadable times
    // and the bare string are dropped.
    const QByteArray listing = R"({"epg_listings":[
      {"title":"TW9ybmluZyBOZXdz","description":"SMOpbGxvICZhbXA7IGJ5ZQ==","start_timestamp":"1700000000","stop_timestamp":1700003600},
      {"title":"Plain &amp; Title","start_timestamp":0,"stop_timestamp":0,"start":"2024-01-01 10:00:00","end":"2024-01-01T11:30:00Z"},
      {"title":"","start_timestamp":1700000000,"stop_timestamp":1700003600},
      {"title":"Bad time","start":"soon","end":"later"},
      "junk"]})";
    server.route("/player_api.php", [listing](const TestHttpRequest &r) {
        const QString id = r.queryValue("stream_id");
        if (id == "1")
            return TestHttpResponse::json(listing);
        if (id == "2")
            return TestHttpResponse::json(R"({"epg_listings":[]})");
        if (id == "3")
            return TestHttpResponse::make(503, "busy");
        return TestHttpResponse::json("not json");
    });
    const XtreamClient client(server.baseUrl(), "user", "pass");

    const QList<EpgProgramme> programmes = await(client.fetchShortEpg(1));
    ASSERT_EQ(programmes.size(), 2);
    EXPECT_EQ(programmes[0].title, "Morning News");
    EXPECT_EQ(programmes[0].description, QString::fromUtf8("H\xc3\xa9llo & bye"));
    // Start is a string and stop a number, and both are read as epoch seconds in UTC.
    EXPECT_EQ(programmes[0].start, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(programmes[0].stop, QDateTime::fromSecsSinceEpoch(1700003600, Qt::UTC));
    EXPECT_EQ(programmes[1].title, "Plain & Title");
    // With both timestamps 0 the text times are used. A time without a zone is read as local time,
    // while a trailing Z means UTC.
    EXPECT_EQ(programmes[1].start, QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::LocalTime).toUTC());
    EXPECT_EQ(programmes[1].stop, QDateTime(QDate(2024, 1, 1), QTime(11, 30), Qt::UTC));
    const TestHttpRequest seen = *server.lastRequest();
    // The short guide asks for 8 listings.
    EXPECT_EQ(seen.query, "username=user&password=pass&action=get_short_epg&stream_id=1&limit=8");

    struct Case {
        qint64 stream;
        int requestsAfterTwoCalls; // cached answers cost one request
    };
    // A valid answer is cached even when its list is empty (stream 2). A 503 or a non-JSON body is
    // not cached, so two calls cost two requests.
    const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        await(client.fetchShortEpg(c.stream));
        EXPECT_TRUE(await(client.fetchShortEpg(c.stream)).size() == (c.stream == 1 ? 2 : 0));
        int count = 0;
        for (const TestHttpRequest &r : server.requests())
            count += r.queryValue("stream_id") == QString::number(c.stream);
        // Stream 1 was already fetched and cached above, so its count stays 1 after two more
        // calls.
        EXPECT_EQ(count, c.stream == 1 ? 1 : c.requestsAfterTwoCalls);
    }
    // A refused connection gives an empty guide, not an error.
    EXPECT_TRUE(await(XtreamClient(TestHttpServer::refusedUrl(), "u", "p").fetchShortEpg(1)).isEmpty());
}

TEST(SeriesInfo, SeasonsEpisodesAndCaching)
{
    TestHttpServer server;
    // Seasons keyed by number. Episodes are ordered by episode_num whether it is a number or a
    // string, the blank id is dropped, and the "x" season is not an array and is ignored.
    const QByteArray byObject = R"({"info":{},"episodes":{
        "1":[{"id":"5001","episode_num":2,"title":"EN: Second","container_extension":"mkv"},
             {"id":"5000","episode_num":"1","title":""},
             {"id":" ","title":"no id"}],
        "3":[{"id":"5002"}],
        "x":"not an array"}})";
    // Seasons as a list of lists, numbered by position: 1 and 2.
    const QByteArray byArray = R"({"episodes":[[{"id":"a1","episode_num":1},{"id":"a2","episode_num":2},{"id":"a3"}],
                                              [{"id":"b1","episode_num":1,"title":"Tom &amp; Jerry"}]]})";
    TestHttpResponse slowObject = TestHttpResponse::json(byObject);
    // The delay keeps the first request out while the second call is made, so the two share it.
    slowObject.delayMs = 200;
    server.route("/player_api.php", [=](const TestHttpRequest &r) {
        const QString id = r.queryValue("series_id");
        if (id == "401")
            return slowObject;
        if (id == "402")
            return TestHttpResponse::json(byArray);
        if (id == "403")
            return TestHttpResponse::json(R"({"error":"busy"})", 503);
        if (id == "405")
            return TestHttpResponse::make(503, "<html>busy</html>", "text/html");
        return TestHttpResponse::json("<html>");
    });
    const XtreamClient client(server.baseUrl(), "user", "pass");
    SeriesEntry dark;
    dark.id = "xt_series_401";
    dark.title = "Dark";
    dark.coverUrl = "http://c/d.jpg";
    dark.group = "Drama";
    dark.quality = "HD";
    dark.seriesId = 401;

    // Two callers at once share one request; a later one is answered from the cache.
    QFuture<SeriesEntry> first = client.fetchSeriesInfo(dark);
    QFuture<SeriesEntry> second = client.fetchSeriesInfo(dark);
    const SeriesEntry filled = await(first);
    EXPECT_EQ(await(second), filled);
    EXPECT_EQ(await(client.fetchSeriesInfo(dark)), filled);
    EXPECT_EQ(server.requestCount("/player_api.php"), 1);
    EXPECT_EQ(server.lastRequest()->query, "username=user&password=pass&action=get_series_info&series_id=401");

    EXPECT_EQ(filled.seasons.seasonNumbers(), (QList<int>{1, 3}));
    EXPECT_EQ(filled.episodeCount, 3);
    const QList<SeriesEpisode> one = filled.seasons.episodes(1);
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].episode, 1);
    EXPECT_EQ(one[0].entry.id, "xt_ep_5000");
    // With no title, the title and name are built from the series title and the season and episode
    // numbers.
    EXPECT_EQ(one[0].entry.title, "Dark S01E01");
    EXPECT_EQ(one[0].entry.name, "Dark S01E01");
    EXPECT_EQ(one[0].entry.url, server.baseUrl() + "/series/user/pass/5000.mp4");
    EXPECT_EQ(one[1].entry.name, "EN: Second");
    // A language prefix is stripped from the title but kept in the name.
    EXPECT_EQ(one[1].entry.title, "Second");
    EXPECT_EQ(one[1].entry.url, server.baseUrl() + "/series/user/pass/5001.mkv");
    EXPECT_EQ(one[1].entry.logoUrl, "http://c/d.jpg");
    EXPECT_EQ(one[1].entry.group, "Drama");
    EXPECT_EQ(one[1].entry.kind, MediaKind::Series);
    EXPECT_EQ(one[1].entry.streamId, 5001);
    EXPECT_EQ(filled.seasons.episodes(3).value(0).entry.title, "Dark S03E01");

    SeriesEntry other = dark;
    other.seriesId = 402;
    const SeriesEntry byArrays = await(client.fetchSeriesInfo(other));
    EXPECT_EQ(byArrays.seasons.seasonNumbers(), (QList<int>{1, 2}));
    // The third episode has no number, so it gets count so far + 1 = 3. Its id "a3" is not
    // numeric, so streamId stays empty.
    EXPECT_EQ(byArrays.seasons.episodes(1).value(2).episode, 3); // no number: count so far + 1
    EXPECT_EQ(byArrays.seasons.episodes(1).value(2).entry.streamId, std::nullopt);
    EXPECT_EQ(byArrays.seasons.episodes(2).value(0).entry.title, "Tom & Jerry");

    // A busy panel answers the series unchanged and is asked again next time.
    SeriesEntry busy = dark;
    busy.seriesId = 403;
    // A 503 with a JSON body returns the series unchanged and is not cached: after two calls the
    // count is 1 + 1 + 2 = 4.
    EXPECT_EQ(await(client.fetchSeriesInfo(busy)), busy);
    await(client.fetchSeriesInfo(busy));
    EXPECT_EQ(server.requestCount("/player_api.php"), 4);

    // A body that is not JSON fails, whatever the status.
    for (const qint64 id : {404, 405}) {
        SCOPED_TRACE(id);
        SeriesEntry broken = dark;
        broken.seriesId = id;
        QFuture<SeriesEntry> failing = client.fetchSeriesInfo(broken);
        ASSERT_TRUE(waitForFuture(failing));
        EXPECT_FALSE(futureErrorMessage(failing).isEmpty());
    }

    // Without a seriesId the entry comes back unchanged and no request is made.
    SeriesEntry local = dark;
    local.seriesId.reset();
    EXPECT_EQ(await(client.fetchSeriesInfo(local)), local);

    clearXtreamCaches();
    await(client.fetchSeriesInfo(dark));
    // After clearing, 401 is asked again: 4 requests so far, plus 404 and 405, plus this one makes
    // 7.
    EXPECT_EQ(server.requestCount("/player_api.php"), 7);
}

TEST_F(XtreamRoad, ANewerLoadStopsTheOlderAtOnce)
{
    TestHttpResponse slow = TestHttpResponse::json(kLive);
    // The live list is held back 20 s, so the older load cannot finish on its own within the
    // test's limits.
    slow.delayMs = 20000;
    panel.set("get_live_streams", slow);
    QFuture<PlaylistLibrary> older = client().loadXtreamLibrary(true, {}, cacheDir);
    // Waits until all seven requests of the older load are out before the newer load starts.
    ASSERT_TRUE(panel.server.waitForRequests(7));
    panel.server.route("/list.m3u", TestHttpResponse::make(200, "#EXTM3U\n#EXTINF:-1,One\nhttp://a/1.ts\n"));
    QElapsedTimer timer;
    timer.start();
    QFuture<PlaylistLibrary> newer = loadM3uLibrary(panel.server.url("/list.m3u"), true, {}, cacheDir);
    ASSERT_TRUE(waitForFuture(older, 5000));
    EXPECT_TRUE(older.isCanceled());
    // The older load ended as canceled without waiting for its slow list.
    EXPECT_LT(timer.elapsed(), 5000); // did not wait for the slow list
    ASSERT_TRUE(waitForFuture(newer));
    EXPECT_EQ(newer.result().live.size(), 1);
}

TEST(XtreamLibrary, SizeCountsUtf16CodeUnitsAndMissingFilesAreEmpty)
{
    QTemporaryDir dir;
    // Long enough for the counting's lanes to fill and be summed more than once.
    const QByteArray text = QByteArray("Caf\\u00e9 \xc3\xa9\xf0\x9f\x98\x80 Kan\xc3\xa4l 12345678 \xe2\x82\xac").repeated(400);
    const QByteArray live = "[{\"name\":\"" + text + "\",\"stream_id\":1}]";
    QFile file(dir.filePath("live.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(live);
    file.close();
    // The auth entry points to a file that does not exist, so the library has no account rather
    // than failing.
    const PlaylistLibrary lib = buildXtreamLibrary("http://h", true, "p", {{"live_streams", file.fileName()}, {"auth", dir.filePath("none.json")}}, "u", "");
    // sizeBytes is the UTF-16 length of the decoded file, not its byte count.
    EXPECT_EQ(lib.sizeBytes, QString::fromUtf8(live).size());
    ASSERT_EQ(lib.live.size(), 1);
    EXPECT_EQ(lib.live[0].name, QString::fromUtf8(QByteArray(text).replace("\\u00e9", "\xc3\xa9")).trimmed());
    EXPECT_TRUE(lib.movies.isEmpty());
    EXPECT_FALSE(lib.account);
    EXPECT_TRUE(lib.fromCache);
}

// Big lists are read a window at a time in slices: elements cut by a window's end, strings full
// of brackets, commas and escaped quotes, one element larger than a window, and files that are
// broken only far in must come out exactly as when read whole.
TEST(XtreamLibrary, BigListsReadInPiecesMatchTheWholeFile)
{
    QTemporaryDir dir;
    const auto build = [&](const QByteArray &json) { return libraryOfLiveList(dir, json); };
    // 40000 items fill several read windows, so items are cut at window ends.
    constexpr int count = 40000; // about 8 MB: several windows
    QByteArray json = " \n[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += i % 3 ? "," : " ,\n ";
        // As written, each name carries brackets, a comma, escaped quotes and backslashes. It must
        // decode to the text expected below.
        json += "{\"name\":\"Ch [" + QByteArray::number(i) + "], {\\\"x\\\\\\\"}\\\\\",\"stream_id\":"
            + QByteArray::number(i + 1) + ",\"stream_icon\":\"" + QByteArray(i % 97, 'p') + "\"}";
        // After item 20000 a bare 7 (not an object, skipped) and one object with nine 1 MiB texts
        // are inserted. That object is larger than a window.
        if (i == 20000) { // 9 MB in texts of 1 MiB each, the most one text may have
            json += ",7,{\"name\":\"big\",\"stream_id\":0";
            for (int k = 0; k < 9; ++k)
                json += ",\"pad" + QByteArray::number(k) + "\":\"" + QByteArray(1 << 20, 'b') + "\"";
            json += "}";
        }
    }
    json += "]\n";
    const PlaylistLibrary lib = build(json);
    EXPECT_EQ(lib.sizeBytes, json.size());
    // count + 1 entries: the large object is kept, so entries after index 20000 shift by one.
    ASSERT_EQ(lib.live.size(), count + 1);
    for (int i : {0, 1, 19999, 20000, count - 1}) {
        const PlaylistEntry &e = lib.live[i > 20000 ? i + 1 : i];
        EXPECT_EQ(e.name, QStringLiteral("Ch [%1], {\"x\\\"}\\").arg(i));
        EXPECT_EQ(e.streamId, i + 1);
        EXPECT_EQ(e.logoUrl, QString(i % 97, u'p'));
    }
    EXPECT_EQ(lib.live[20001].name, "big");

    // Each damaged copy must reject the whole list, not keep the items read before the damage.
    EXPECT_TRUE(build(json + "x").live.isEmpty());            // garbage after the array
    EXPECT_TRUE(build(json.chopped(2)).live.isEmpty());        // cut short
    QByteArray trailingComma = json;
    trailingComma.insert(json.size() - 2, ',');
    EXPECT_TRUE(build(trailingComma).live.isEmpty());
    QByteArray badLate = json;
    // Puts a raw control byte 40 bytes from the end, far past the first windows.
    badLate.replace(json.size() - 40, 1, "\x01");
    EXPECT_TRUE(build(badLate).live.isEmpty());
    EXPECT_TRUE(build(" [ ] ").live.isEmpty());
}

// The list reader's limits and shapes: an item with a text over 1 MiB as written (escapes
// count as written) or over 16 MiB in all is left out as it goes by, its neighbours stay; blank
// runs longer than a read window before or between items are passed over; only a body whose
// first byte after blanks (and a byte-order mark) is '[' is a list.
TEST(XtreamLibrary, ListLimitsAndShapes)
{
    QTemporaryDir dir;
    // Joins the names of the kept entries with commas, so each case compares one string.
    const auto names = [&](const QByteArray &json) {
        QStringList list;
        for (const PlaylistEntry &e : libraryOfLiveList(dir, json).live)
            list.append(e.name);
        return list.join(u',');
    };
    const auto item = [](const char *name, const QByteArray &extra = {}) {
        return "{\"name\":\"" + QByteArray(name) + "\",\"stream_id\":1" + extra + "}";
    };
    // Fills bytes with whole units. With the two-byte "\\n" unit, (1 << 20) + 2 bytes is 524289
    // escapes: 1 MiB + 2 as written, though fewer characters once decoded.
    const auto pad = [](qsizetype bytes, const QByteArray &unit = "p") {
        return ",\"pad\":\"" + unit.repeated(bytes / unit.size()) + "\"";
    };
    // Each of the 17 texts is exactly 1 MiB, within the text limit, but together they pass 16 MiB.
    QByteArray seventeen; // texts within the limit, 17 MiB in all
    for (int k = 0; k < 17; ++k)
        seventeen += ",\"pad" + QByteArray::number(k) + "\":\"" + QByteArray(1 << 20, 'p') + "\"";
    // 9 MiB of spaces, longer than a read window.
    const QByteArray longBlanks(9 << 20, ' ');
    const struct {
        const char *name;
        QByteArray json;
        const char *names;
    } cases[] = {
        {"text of 1 MiB", "[" + item("A") + "," + item("B", pad(1 << 20)) + "]", "A,B"},
        {"text over 1 MiB", "[" + item("A") + "," + item("B", pad((1 << 20) + 1)) + "," + item("C") + "]", "A,C"},
        {"escapes count as written", "[" + item("A", pad((1 << 20) + 2, "\\n")) + "," + item("B") + "]", "B"},
        {"a name over 1 MiB", "[" + item(QByteArray((1 << 20) + 1, 'n').constData()) + "," + item("B") + "]", "B"},
        {"item over 16 MiB", "[" + item("A") + "," + item("B", seventeen) + "," + item("C") + "]", "A,C"},
        {"byte-order mark", "\xEF\xBB\xBF [" + item("A") + "]", "A"},
        {"blanks before", longBlanks + "[" + item("A") + "]" + longBlanks, "A"},
        {"blanks between", "[" + item("A") + longBlanks + "," + longBlanks + item("B") + "]", "A,B"},
        {"tiny items", "[" + QByteArray("{},").repeated(300000) + item("A") + "]", "A"},
        {"an object holding the list", "{\"list\":[" + item("A") + "]}", ""},
        {"null", "null", ""},
        {"comma first", "[," + item("A") + "]", ""},
        {"comma last", "[" + item("A") + ",]", ""},
        {"closing brace", "[" + item("A") + "}]", ""},
        {"cut inside a skipped item", "[" + item("A") + "," + item("B", pad(2 << 20)).chopped(1), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(c.json), QString::fromUtf8(c.names));
    }
}

// One CPU: the shared pool has a single thread, and a build task that waited there for other
// tasks of the same pool would wait for ever.
TEST_F(XtreamRoad, BuildsWithAPoolOfOneThread)
{
    // Sets the global pool to a single thread for this load only.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QFuture<PlaylistLibrary> future = client().loadXtreamLibrary(false, {}, cacheDir);
    const bool finished = waitForFuture(future, 15000);
    // The thread count is restored before the assertion, so a failure cannot leave one thread for
    // later tests.
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    ASSERT_TRUE(finished);
    EXPECT_EQ(future.result().live.size(), 3);
}

// Callers that join a request in flight each get a future of their own: with one shared future,
// only one of two continuations would ever run.
TEST(SeriesInfo, JoiningCallersEachGetTheirOwnFuture)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::json(R"({"episodes":{"1":[{"id":"7","episode_num":1}]}})");
    slow.delayMs = 200;
    // Both actions are delayed 200 ms, so each second call is made while the first request is out.
    server.route("/player_api.php", [slow](const TestHttpRequest &r) {
        if (r.queryValue("action") == "get_short_epg") {
            TestHttpResponse listing = TestHttpResponse::json(
                R"({"epg_listings":[{"title":"News","start_timestamp":1700000000,"stop_timestamp":1700003600}]})");
            listing.delayMs = 200;
            return listing;
        }
        return slow;
    });
    clearXtreamCaches();
    const XtreamClient client(server.baseUrl(), "user", "pass");
    SeriesEntry series;
    series.title = "Dark";
    series.seriesId = 77;

    // Continuations run in the thread of this context object.
    QObject context;
    QList<int> seasonsSeen;
    QList<qsizetype> listingsSeen;
    QFuture<void> a = client.fetchSeriesInfo(series).then(&context, [&](const SeriesEntry &s) { seasonsSeen.append(s.episodeCount); });
    QFuture<void> b = client.fetchSeriesInfo(series).then(&context, [&](const SeriesEntry &s) { seasonsSeen.append(s.episodeCount); });
    QFuture<void> c = client.fetchShortEpg(5).then(&context, [&](const QList<EpgProgramme> &p) { listingsSeen.append(p.size()); });
    QFuture<void> d = client.fetchShortEpg(5).then(&context, [&](const QList<EpgProgramme> &p) { listingsSeen.append(p.size()); });
    for (const QFuture<void> &f : {a, b, c, d})
        EXPECT_TRUE(waitForFuture(f, 5000));
    // Each continuation ran once, and each saw the single episode or listing.
    EXPECT_EQ(seasonsSeen, (QList<int>{1, 1}));
    EXPECT_EQ(listingsSeen, (QList<qsizetype>{1, 1}));
    EXPECT_EQ(server.requestCount("/player_api.php"), 2); // one request each
}

// A forced reload empties the caches while a request is out: its late answer is not stored, so
// the next call asks the panel again.
TEST(SeriesInfo, AnAnswerAfterTheCachesWereClearedIsNotStored)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::json(R"({"episodes":[[{"id":"1"}]],"epg_listings":[]})");
    slow.delayMs = 300;
    server.route("/player_api.php", slow);
    // Cleared first so answers cached by earlier tests do not count.
    clearXtreamCaches();
    const XtreamClient client(server.baseUrl(), "user", "pass");
    SeriesEntry series;
    series.seriesId = 8;
    QFuture<SeriesEntry> info = client.fetchSeriesInfo(series);
    QFuture<QList<EpgProgramme>> guide = client.fetchShortEpg(3);
    // Both requests are out before the caches are cleared.
    ASSERT_TRUE(server.waitForRequests(2));
    clearXtreamCaches();
    EXPECT_EQ(await(info).episodeCount, 1); // the caller still gets its answer
    await(guide);
    await(client.fetchSeriesInfo(series));
    await(client.fetchShortEpg(3));
    // Neither late answer was stored, so the two later calls make requests 3 and 4.
    EXPECT_EQ(server.requestCount("/player_api.php"), 4);
}

// Answers held in memory have caps: past one, the request fails as it usually does.
TEST(SeriesInfo, AnswersPastTheirCapFail)
{
    TestHttpServer server;
    // 33 MiB of padding takes the series answer past the 33554432-byte cap. Gzip keeps the
    // transfer small.
    const QByteArray pad(33 << 20, ' ');
    TestHttpResponse bigSeries = TestHttpResponse::json(R"({"episodes":[[{"id":"1"}]]})" + pad);
    bigSeries.gzip = TestHttpResponse::Gzip::WithHeader;
    TestHttpResponse bigGuide = TestHttpResponse::json(
        R"({"epg_listings":[{"title":"News","start_timestamp":1700000000,"stop_timestamp":1700003600}]})" + pad.left(5 << 20));
    bigGuide.gzip = TestHttpResponse::Gzip::WithHeader;
    server.route("/player_api.php", [=](const TestHttpRequest &r) {
        return r.queryValue("action") == "get_short_epg" ? bigGuide : bigSeries;
    });
    clearXtreamCaches();
    const XtreamClient client(server.baseUrl(), "user", "pass");
    SeriesEntry series;
    series.seriesId = 9;
    QFuture<SeriesEntry> info = client.fetchSeriesInfo(series);
    ASSERT_TRUE(waitForFuture(info));
    EXPECT_TRUE(futureErrorMessage(info).contains("Answer larger than 33554432 bytes")) << futureErrorMessage(info).toStdString();
    EXPECT_TRUE(await(client.fetchShortEpg(1)).isEmpty());
}

// Seasons are gathered in order, each number once (a later list of the same number replaces the
// earlier one in its place), however many there are.
TEST(SeriesInfo, ManySeasons)
{
    TestHttpServer server;
    // Season "n" holds one episode with id n. A last key "0002" reads as season 2 and replaces
    // that season's list in place.
    QByteArray episodes = R"({"episodes":{)";
    constexpr int count = 5000;
    for (int i = 1; i <= count; ++i)
        episodes += "\"" + QByteArray::number(i) + R"(":[{"id":")" + QByteArray::number(i) + R"("}],)";
    episodes += R"("0002":[{"id":"x1"},{"id":"x2"}]}})";
    server.route("/player_api.php", TestHttpResponse::json(episodes));
    clearXtreamCaches();
    const XtreamClient client(server.baseUrl(), "user", "pass");
    SeriesEntry series;
    series.seriesId = 10;
    const SeriesEntry filled = await(client.fetchSeriesInfo(series));
    // Still 5000 seasons, since "0002" adds no new number.
    ASSERT_EQ(filled.seasons.size(), count);
    EXPECT_EQ(filled.seasons.seasonNumbers().first(5), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(filled.seasons.episodes(2).size(), 2);
    EXPECT_EQ(filled.seasons.episodes(2).value(1).entry.id, "xt_ep_x2");
    // 5000 seasons of one episode, with season 2 now holding two: 4999 + 2 = 5001.
    EXPECT_EQ(filled.episodeCount, count + 1);
}
