// test-labels: net
// Every request road of the program against a host that redirects: each road times each way a
// redirect chain can end. A chain that is not followed to its end gives the road's usual failure
// (a request that stopped at such an answer used to finish twice and crash the program), a good
// chain the road's usual result. Update files are held to their trusted hosts on every hop.
#include "downloads.h"
#include "futurewait.h"
#include "httpclient.h"
#include "imagecache.h"
#include "libraryloader.h"
#include "metadataclient.h"
#include "roadanswers.h"
#include "testhttpserver.h"
#include "trailerresolver.h"
#include "updatecheck.h"
#include "updatedownload.h"
#include "waituntil.h"
#include "xtreamclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zelvani;

namespace {

// Only `GoodTwoHops` is expected to succeed. Every other kind must end in the road's failure.
enum class Kind { Loop, File, Ftp, BadLocation, RefusedHost, HttpsToHttp, ElevenHops, GoodTwoHops };

struct KindCase {
    Kind kind;
    const char *name;
};
// These names label each road and kind pair in `SCOPED_TRACE`.
const KindCase kKinds[] = {
    {Kind::Loop, "loop"},
    {Kind::File, "file:"},
    {Kind::Ftp, "ftp:"},
    {Kind::BadLocation, "bad Location"},
    {Kind::RefusedHost, "refused host"},
    {Kind::HttpsToHttp, "https to http"},
    {Kind::ElevenHops, "11 hops"},
    {Kind::GoodTwoHops, "good 2-hop chain"},
};

// What the hosts answer at the end of a chain.
TestHttpResponse goodAnswer(const QString &path, const QString &action)
{
    // Both hosts, and the end of a hop chain, give the same bodies the roads check for.
    return httpfuzz::goodRoadAnswer(path, action);
}

TestHttpResponse redirectTo(const QByteArray &location)
{
    // The Location value is sent unchanged, so relative, malformed and foreign-scheme targets all
    // reach the client as written.
    return TestHttpResponse::make(302, "moved").withHeader("Location", location);
}

// The hosts: every request to `secure` that the current road makes answers the current kind's
// redirect; hops and the plain host lead back to the good answer of the request they started from.
class RedirectHosts
{
public:
    // The test certificate is trusted before any client talks to `secure`. Every path on `secure`
    // goes through `answer`. `plain` always answers well, so any request that reaches it is caught
    // by the count in the test.
    RedirectHosts()
    {
        TestHttpServer::trustTestCertificate();
        secure.setFallback([this](const TestHttpRequest &r) { return answer(r); });
        plain.setFallback([](const TestHttpRequest &r) { return goodAnswer(r.path, r.queryValue("action")); });
    }

    // `answer` reads these fields under the same mutex, so a change of aim and a request being
    // answered do not interleave.
    void aim(Kind kind, const QString &path, std::optional<QString> action)
    {
        QMutexLocker lock(&m_mutex);
        m_kind = kind;
        m_path = path;
        m_action = action;
    }

    // The second argument makes this host serve https on 127.0.0.1. `plain` serves http.
    TestHttpServer secure{{QStringLiteral("127.0.0.1"), true}};
    TestHttpServer plain;

private:
    TestHttpResponse answer(const TestHttpRequest &r)
    {
        // Hops are handled before the aim check, so a chain keeps going whatever is aimed.
        // ElevenHops counts its redirects like this: the first 302, then hop left=10 down to
        // left=1, eleven redirects in all, and left=0 gives the good answer. GoodTwoHops starts at
        // left=1, which makes two redirects.
        if (r.path == u"/hop") {
            const int left = r.queryValue("left").toInt();
            const QByteArray to = r.queryValue("to").toUtf8();
            if (left > 0)
                return redirectTo("/hop?left=" + QByteArray::number(left - 1) + "&to=" + QUrl::toPercentEncoding(to));
            // `to` carries the first request's target, meaning path and query. Decoded as a
            // relative URL, its path and action choose the good answer.
            const QUrl original(QString::fromUtf8(to));
            return goodAnswer(original.path(), QUrlQuery(original).queryItemValue("action"));
        }
        Kind kind;
        bool aimed;
        {
            QMutexLocker lock(&m_mutex);
            kind = m_kind;
            // Only the road's own request is aimed: the path must match and, when an action is
            // set, the action too. An empty but set action matches only requests whose action
            // value is empty.
            aimed = r.path == m_path && (!m_action || r.queryValue("action") == *m_action);
        }
        if (!aimed)
            return goodAnswer(r.path, r.queryValue("action"));
        // Percent-encoded so the whole target, query included, fits inside the `to=` parameter.
        const QByteArray target = QUrl::toPercentEncoding(QString::fromLatin1(r.target));
        switch (kind) {
        case Kind::Loop:
            // The request is sent back to itself, so the chain never ends.
            return redirectTo(r.target);
        case Kind::File:
            return redirectTo("file:///etc/passwd");
        case Kind::Ftp:
            return redirectTo("ftp://127.0.0.1/list.m3u");
        case Kind::BadLocation:
            return redirectTo("http://[bad");
        case Kind::RefusedHost:
            // https, so that no other rule stops it before the connection is tried.
            return redirectTo(TestHttpServer::refusedUrl(QString::fromLatin1(r.target)).replace("http://", "https://").toUtf8());
        case Kind::HttpsToHttp:
            // `plain` would answer well here. A client that followed this redirect would succeed,
            // and the request would show up in `plain`'s count.
            return redirectTo(plain.url(QString::fromLatin1(r.target)).toUtf8());
        case Kind::ElevenHops:
            return redirectTo("/hop?left=10&to=" + target);
        case Kind::GoodTwoHops:
            return redirectTo("/hop?left=1&to=" + target);
        }
        // Reached only for a value outside the listed kinds.
        return goodAnswer(r.path, {});
    }

    QMutex m_mutex;
    Kind m_kind = Kind::GoodTwoHops;
    QString m_path;
    std::optional<QString> m_action;
};

struct Outcome {
    bool ok = false;
    QString text; // the failure's message, when the road has one
};

// Waits up to 60 s. A timeout sets "<no answer>". An error message or a cancel gives nothing, and
// otherwise the result is returned. `error` is written on every path and is empty on success.
template <typename T> std::optional<T> resultOf(QFuture<T> future, QString &error)
{
    if (!waitForFuture(future, 60000)) {
        error = QStringLiteral("<no answer>");
        return std::nullopt;
    }
    error = futureErrorMessage(future);
    if (!error.isEmpty() || future.isCanceled())
        return std::nullopt;
    return future.result();
}

// `path` and `action` choose which request the secure host redirects. Every other request of the
// road gets the good answer.
struct Road {
    const char *name;
    QString path;
    std::optional<QString> action; // for the Xtream API: the request of this road
    std::function<Outcome()> run;
};

} // namespace

TEST(RedirectRoads, EveryRoadTimesEveryRedirectKind)
{
    RedirectHosts hosts;
    QTemporaryDir dir;
    const QString base = hosts.secure.baseUrl();
    const XtreamClient account(base, QStringLiteral("user"), QStringLiteral("pass"));

    // One Xtream load in which only the road's own request redirects; `holds` reads the library.
    auto xtreamRoad = [&](std::function<bool(const PlaylistLibrary &)> holds) {
        // The static counter gives each run its own directory name, x1, x2 and so on, so no run
        // shares a directory with an earlier one.
        return [&account, &dir, holds] {
            static int run = 0;
            QString error;
            const auto library = resultOf(account.loadXtreamLibrary(true, {}, dir.filePath(QStringLiteral("x%1").arg(++run))), error);
            return library ? Outcome{holds(*library), {}} : Outcome{false, error};
        };
    };
    // An empty list gives an empty group, so the check fails instead of reading the first entry of
    // nothing.
    auto groupOf = [](const QList<PlaylistEntry> &entries) { return entries.isEmpty() ? QString() : entries.first().group; };
    SeriesEntry show;
    show.title = QStringLiteral("A Show");
    show.seriesId = 3;

    const Road roads[] = {
        {"playlist", "/list.m3u", {}, [&] {
             QString error;
             // The good playlist holds exactly one live entry.
             const auto library = resultOf(loadM3uLibrary(base + "/list.m3u", true, {}, dir.filePath("m3u")), error);
             return library ? Outcome{library->live.size() == 1, {}} : Outcome{false, error};
         }},
        {"account", "/player_api.php", QString(), xtreamRoad([](const PlaylistLibrary &l) { return l.account.has_value(); })},
        {"live categories", "/player_api.php", "get_live_categories",
         xtreamRoad([&](const PlaylistLibrary &l) { return groupOf(l.live) == u"News"; })},
        {"live streams", "/player_api.php", "get_live_streams", xtreamRoad([](const PlaylistLibrary &l) { return l.live.size() == 1; })},
        {"movie categories", "/player_api.php", "get_vod_categories",
         xtreamRoad([&](const PlaylistLibrary &l) { return groupOf(l.movies) == u"Films"; })},
        {"movies", "/player_api.php", "get_vod_streams", xtreamRoad([](const PlaylistLibrary &l) { return l.movies.size() == 1; })},
        {"series categories", "/player_api.php", "get_series_categories",
         xtreamRoad([](const PlaylistLibrary &l) { return !l.series.isEmpty() && l.series.first().group == u"Shows"; })},
        {"series", "/player_api.php", "get_series", xtreamRoad([](const PlaylistLibrary &l) { return l.series.size() == 1; })},
        {"guide", "/xmltv.php", {}, [&] {
             QString error;
             const auto guide = resultOf(fetchGuide(account.xmltvUrl(), true, dir.filePath("guide")), error);
             return Outcome{guide && (*guide)->programmeCount == 1, error};
         }},
        {"short guide", "/player_api.php", "get_short_epg", [&] {
             clearXtreamCaches();
             QString error;
             const auto listings = resultOf(account.fetchShortEpg(1), error);
             return Outcome{listings && listings->size() == 1, error};
         }},
        {"series info", "/player_api.php", "get_series_info", [&] {
             clearXtreamCaches();
             QString error;
             const auto series = resultOf(account.fetchSeriesInfo(show), error);
             return Outcome{series && !series->seasons.isEmpty(), error};
         }},
        {"metadata", "/api/tmdb.php", {}, [&] {
             resetLastGoodMetadataBase();
             QString error;
             const auto answer = resultOf(metadataRequest(base, {{"action", "discover"}}), error);
             return Outcome{answer.has_value(), error};
         }},
        {"image", "/img.png", {}, [&] {
             ImageCache::Options options;
             // Default options are used: no disk directory is set here.
             ImageCache cache(options);
             QObject receiver;
             std::optional<QImage> image;
             cache.request(base + "/img.png", {8, 8}, false, &receiver, [&image](const QImage &i) { image = i; });
             // The return value is not checked. If no answer comes within 30 s, `image` stays
             // empty and the outcome is false.
             waitUntil([&image] { return image.has_value(); }, 30000);
             return Outcome{image && !image->isNull(), {}};
         }},
        {"trailer probe", "/trailer.mp4", {}, [&] {
             QString error;
             const auto reachable = resultOf(TrailerResolver::probeStreamUrl(base + "/trailer.mp4"), error);
             // A failure or a timeout counts as not reachable.
             return Outcome{reachable.value_or(false), error};
         }},
        {"manifest", "/api/player/version.php", {}, [&] {
             QString error;
             const auto result = resultOf(fetchUpdateManifest(base), error);
             return Outcome{result && result->offeredBuild == 99, error};
         }},
        {"package", "/pkg.zip", {}, [&] {
             const QByteArray package = httpfuzz::roadPackage();
             // The checksum is taken from the same bytes the host serves. A good chain then passes
             // the check, and only the redirect decides the outcome.
             const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
             QString error;
             // The cancel callback always returns false, so the download is never cancelled.
             const auto file = resultOf(downloadUpdatePackage({"zp.zip", base + "/pkg.zip", package.size(), sha}, [] { return false; },
                                                              {}, {dir.filePath("updates"), 30000}),
                                        error);
             return Outcome{file.has_value(), error};
         }},
    };

    for (const Road &road : roads) {
        for (const KindCase &kind : kKinds) {
            SCOPED_TRACE(std::string(road.name) + " × " + kind.name);
            hosts.aim(kind.kind, road.path, road.action);
            // Cleared for each pair, so the count below covers only this road and this kind.
            hosts.plain.clearRequests();
            const Outcome outcome = road.run();
            // A pass on any kind other than `GoodTwoHops` means a chain that should have stopped
            // was followed.
            const bool good = kind.kind == Kind::GoodTwoHops;
            EXPECT_EQ(outcome.ok, good) << outcome.text.toStdString();
            EXPECT_EQ(hosts.plain.requests().size(), 0); // never followed down to plain http
            // The usual failure texts: the 302 that ended the chain, or the transport's own words.
            const QByteArray name = road.name;
            // An empty expectation skips the exact text check. Only the playlist, package and
            // manifest roads have fixed texts, and none applies to a refused host.
            const QString expected = kind.kind == Kind::RefusedHost ? QString()
                                   : name == "playlist"             ? QStringLiteral("Playlist server returned HTTP 302.")
                                   : name == "package"              ? QStringLiteral("Download failed (HTTP 302)")
                                   : name == "manifest" ? QStringLiteral("Could not check for updates: Exception: Update server returned HTTP 302")
                                                        : QString();
            if (!good && !expected.isEmpty()) {
                EXPECT_EQ(outcome.text, expected);
            }
            // The refused-host message names the URL first asked for, which starts with the secure
            // host's base.
            if (kind.kind == Kind::RefusedHost && name == "playlist") {
                EXPECT_TRUE(outcome.text.startsWith("Connection refused (" + base)) << outcome.text.toStdString();
            }
        }
    }
}

// The manifest and the package are held to https (or this machine itself, where tests serve them)
// on every hop: a loopback host that sends them on to another host over plain http, here
// 127.0.0.2 serving a package whose checksum matches, is not followed.
TEST(RedirectRoads, UpdateFilesStayOnTrustedHosts)
{
    TestHttpServer local;
    // A second plain-http host on 127.0.0.2. The assertion stops the test if that address could
    // not be bound.
    TestHttpServer other({QStringLiteral("127.0.0.2"), false});
    ASSERT_NE(other.port(), 0);
    // The checksum is taken from these bytes, so the checksum alone would let the package through.
    // Only the host rule on the hop can stop it.
    const QByteArray evil(2048, 'e');
    other.route("/api/player/version.php", TestHttpResponse::json(R"({"ok":true,"version":"6.6.6","build":666})"));
    other.route("/evil.zip", TestHttpResponse::make(200, evil));
    local.route("/api/player/version.php", redirectTo(other.url("/api/player/version.php").toUtf8()));
    local.route("/pkg.zip", redirectTo(other.url("/evil.zip").toUtf8()));

    QFuture<UpdateCheckResult> manifest = fetchUpdateManifest(local.baseUrl());
    ASSERT_TRUE(waitForFuture(manifest));
    // The manifest ends at the 302 and is never fetched from the other host.
    EXPECT_EQ(futureErrorMessage(manifest), "Could not check for updates: Exception: Update server returned HTTP 302");

    QTemporaryDir dir;
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(evil, QCryptographicHash::Sha256).toHex());
    QFuture<QString> package = downloadUpdatePackage({"zp.zip", local.url("/pkg.zip"), evil.size(), sha}, [] { return false; }, {},
                                                     {dir.filePath("updates"), 30000});
    ASSERT_TRUE(waitForFuture(package));
    EXPECT_EQ(futureErrorMessage(package), "Download failed (HTTP 302)");
    // Nothing is left in the update folder, and the other host was never asked, not even for the
    // package.
    EXPECT_TRUE(QDir(dir.filePath("updates")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(other.requests().size(), 0);
}
