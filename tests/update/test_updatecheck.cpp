// test-labels: net
// The update check: the installed version, version order, the manifest's reading and its fetch
// from a loopback update host (exact headers, status, bad answers, deadline, https rule).
#include "futurewait.h"
#include "testhttpserver.h"
#include "updatecheck.h"
#include "updatecontext.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Stands for the running program in parseUpdateManifest: a manifest without a usable version or
// build keeps 1.2.0 or 3, as the cases below expect.
const platform::VersionInfo installed{QStringLiteral("1.2.0"), 3};

TEST(UpdateVersion, ProductTextAndOrder)
{
    struct Text {
        const char *text;
        const char *version;
        int build;
    };
    // The text is split at "+" and trimmed; here a missing version keeps 1.2.0, and a missing
    // build, a non-number or one too large for an int keeps 3, so "1.0+99999999999" gives 1.0 and
    // 3.
    const Text texts[] = {
        {"1.2.0+3", "1.2.0", 3}, {"1.4.1+12", "1.4.1", 12}, {"+7", "1.2.0", 7},  {"2.0.0", "2.0.0", 3},
        {"2.0.0+x", "2.0.0", 3}, {" 1.5 + 12 ", "1.5", 12},  {"", "1.2.0", 3},   {"1.0+99999999999", "1.0", 3},
    };
    for (const Text &t : texts) {
        const platform::VersionInfo info = versionFromProductText(QString::fromLatin1(t.text));
        EXPECT_EQ(info.version, QString::fromLatin1(t.version)) << t.text;
        EXPECT_EQ(info.build, t.build) << t.text;
    }

    struct Order {
        int installedBuild;
        const char *installedVersion;
        int offeredBuild;
        const char *offeredVersion;
        bool newer;
    };
    const Order orders[] = {
        {3, "1.2.0", 4, "1.1.0", true},  // the build decides first
        {3, "1.2.0", 3, "1.3.0", true},  {3, "1.2.0", 2, "1.3.0", false}, {3, "1.9.3", 3, "1.10.0", true},
        {3, "1.2", 3, "1.2.0", false},   {3, "1.2.0", 3, "1.2", false},   {3, "1.2.0", 3, "1.2.0.1", true},
        {3, "1.2.x", 3, "1.2.0", false}, {3, "1.2.0", 3, "1.2.beta", false}, {3, "", 3, "0.0.1", true},
    };
    for (const Order &o : orders)
        EXPECT_EQ(isNewerVersion(o.installedBuild, QString::fromLatin1(o.installedVersion), o.offeredBuild,
                                 QString::fromLatin1(o.offeredVersion)),
                  o.newer)
            << o.installedVersion << "+" << o.installedBuild << " vs " << o.offeredVersion << "+" << o.offeredBuild;

    // readInstalledVersion agrees with the product text the program carries.
    EXPECT_EQ(readInstalledVersion().result().version, versionFromProductText(platform::productVersionText()).version);
}

TEST(UpdateManifest, ReadsEachMember)
{
    const QString key = QStringLiteral("linux");
    struct Case {
        const char *name;
        const char *json;
        bool valid;
        const char *version = "1.2.0";
        int build = 3;
        bool force = false;
        const char *notes = "";
        bool hasPackage = false;
        bool available = false;
    };
    // Only a boolean ok of true makes a manifest valid. A build given as digit text counts, but
    // "7a" or a float keeps 3. A numeric version becomes its text, and a text force or null notes
    // are ignored.
    const Case cases[] = {
        {"full", R"({"ok":true,"version":"1.3.0","build":7,"force":true,"notes":"Fixes",
                     "downloads":{"linux":{"filename":"zp.zip","url":"https://u/zp.zip","size":"2048","sha256":"ABC"},
                                  "windows":{"url":"https://u/w.zip"}}})", true, "1.3.0", 7, true, "Fixes", true, true},
        {"build as text", R"({"ok":true,"build":"7","downloads":{"linux":{"url":"https://u"}}})", true, "1.2.0", 7, false, "", true, true},
        {"build not numeric", R"({"ok":true,"build":"7a","downloads":{"linux":{"url":"https://u"}}})", true, "1.2.0", 3, false, "", true, false},
        {"build a float", R"({"ok":true,"build":7.0})", true, "1.2.0", 3},
        {"force as text", R"({"ok":true,"build":9,"force":"true"})", true, "1.2.0", 9, false},
        {"version a number, notes null", R"({"ok":true,"version":2,"notes":null})", true, "2", 3},
        {"package without url", R"({"ok":true,"build":9,"downloads":{"linux":{"filename":"a.zip"}}})", true, "1.2.0", 9, false, "", true, false},
        {"only another platform", R"({"ok":true,"build":9,"downloads":{"windows":{"url":"https://u"}}})", true, "1.2.0", 9},
        {"downloads not an object", R"({"ok":true,"build":9,"downloads":[{"url":"https://u"}]})", true, "1.2.0", 9},
        {"package not an object", R"({"ok":true,"build":9,"downloads":{"linux":"https://u"}})", true, "1.2.0", 9},
        {"ok false", R"({"ok":false,"build":9})", false},
        {"ok as text", R"({"ok":"true","build":9})", false},
        {"ok missing", R"({"build":9})", false},
        {"an array", R"([{"ok":true}])", false},
        {"not JSON", "<html>Server busy</html>", false},
    };
    for (const Case &c : cases) {
        const auto result = parseUpdateManifest(QByteArrayView(c.json), installed, key);
        // ASSERT, so an invalid result is never dereferenced below.
        ASSERT_EQ(result.has_value(), c.valid) << c.name;
        if (!result)
            continue;
        EXPECT_EQ(result->installedVersion, QStringLiteral("1.2.0")) << c.name;
        EXPECT_EQ(result->offeredVersion, QString::fromLatin1(c.version)) << c.name;
        EXPECT_EQ(result->offeredBuild, c.build) << c.name;
        EXPECT_EQ(result->force, c.force) << c.name;
        EXPECT_EQ(result->notes, QString::fromLatin1(c.notes)) << c.name;
        EXPECT_EQ(result->package.has_value(), c.hasPackage) << c.name;
        // Available needs both a build above 3 and a package with a url: "build not numeric" has
        // the package but not the build, "package without url" has the build but not the url.
        EXPECT_EQ(isUpdateAvailable(*result), c.available) << c.name;
    }
    const auto full = parseUpdateManifest(QByteArrayView(cases[0].json), installed, key);
    // The size text "2048" becomes a number and the hash "ABC" is lowercased.
    EXPECT_EQ(*full->package, (UpdatePackage{"zp.zip", "https://u/zp.zip", 2048, "abc"}));
    // The key picks the downloads member, so the same manifest read for windows gets the other
    // url.
    const auto windows = parseUpdateManifest(QByteArrayView(cases[0].json), installed, QStringLiteral("windows"));
    EXPECT_EQ(windows->package->url, QStringLiteral("https://u/w.zip"));

    // Unusable members become neutral values: the size "12 MB" gives 0, a null hash gives an empty
    // string and the number 5 as url gives "5".
    EXPECT_EQ(parseUpdatePackage(nlohmann::json::parse(R"({"size":"12 MB","sha256":null,"url":5})")),
              (UpdatePackage{"", "5", 0, ""}));
}

TEST(UpdateManifest, Address)
{
    // Spaces and trailing slashes are trimmed before the path is added; if nothing is left, the
    // built-in default server is used.
    EXPECT_EQ(manifestUrl(" https://updates.example/base/// "), QStringLiteral("https://updates.example/base/api/player/version.php"));
    EXPECT_EQ(manifestUrl("///"), QStringLiteral(ZELVANI_DEFAULT_SERVER_URL "/api/player/version.php"));
    EXPECT_TRUE(isSecureUpdateUrl("https://updates.example/a.zip"));
    EXPECT_TRUE(isSecureUpdateUrl("http://127.0.0.1:8080/a.zip"));
    EXPECT_TRUE(isSecureUpdateUrl("http://localhost/a.zip"));
    EXPECT_TRUE(isSecureUpdateUrl("http://[::1]/a.zip"));
    EXPECT_FALSE(isSecureUpdateUrl("http://updates.example/a.zip"));
    EXPECT_FALSE(isSecureUpdateUrl("http://127.0.0.1.example/a.zip"));
    EXPECT_FALSE(isSecureUpdateUrl("ftp://127.0.0.1/a.zip"));
    EXPECT_FALSE(isSecureUpdateUrl("a.zip"));
}

// EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
// on time-out the test fails and the message is still read.
QString failureOf(QFuture<UpdateCheckResult> future)
{
    EXPECT_TRUE(waitForFuture(future, 20000));
    return futureErrorMessage(future);
}

TEST(FetchUpdateManifest, AsksWithExactHeadersAndReadsTheAnswer)
{
    TestHttpServer server;
    struct Case {
        const char *name;
        QByteArray notes;
        QByteArray contentType;
    };
    // All four must give the same notes: the declared charset is used when there is one, and
    // without one a body that is not valid UTF-8 must still come out as Latin-1 text.
    const Case cases[] = {
        {"UTF-8 without a charset", "Corrig\xC3\xA9", "application/json"},
        {"not UTF-8 without a charset", "Corrig\xE9", "application/json"},
        {"ISO-8859-1 declared", "Corrig\xE9", "text/plain; charset=iso-8859-1"},
        {"UTF-8 declared", "Corrig\xC3\xA9", "application/json; charset=UTF-8"},
    };
    // The installed values come from the running program's product text, not from the installed
    // fixture above.
    const platform::VersionInfo running = versionFromProductText(platform::productVersionText());
    for (const Case &c : cases) {
        server.route("/api/player/version.php",
                     TestHttpResponse::make(200, "{\"ok\":true,\"version\":\"1.3.0\",\"build\":7,\"notes\":\"" + c.notes + "\"}",
                                            c.contentType));
        // The trailing slashes are trimmed, which the request target checked below bears out.
        const QFuture<UpdateCheckResult> future = fetchUpdateManifest(server.baseUrl() + "//");
        ASSERT_TRUE(waitForFuture(future)) << c.name;
        ASSERT_EQ(futureErrorMessage(future), QString()) << c.name;
        const UpdateCheckResult result = future.result();
        EXPECT_EQ(result.installedVersion, running.version) << c.name;
        EXPECT_EQ(result.installedBuild, running.build) << c.name;
        EXPECT_EQ(result.offeredBuild, 7) << c.name;
        EXPECT_EQ(result.notes, QString::fromUtf8("Corrig\xC3\xA9")) << c.name;
        // The manifest has no downloads member, so there is no package.
        EXPECT_FALSE(result.package) << c.name;
    }

    // The last case's request is the one whose headers are checked.
    const auto request = server.lastRequest("/api/player/version.php");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, "/api/player/version.php");
    // Exactly the two headers, beside the transport's Host and Connection: no Accept-Encoding,
    // Accept-Language or anything else of the client's.
    EXPECT_EQ(request->headers,
              (TestHttpHeaders{{"Host", QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8()},
                               {"Accept", "application/json"},
                               {"User-Agent", "ZelvaniPlayer/1.2"},
                               {"Connection", "close"}}));
}

TEST(FetchUpdateManifest, EachFailureKeepsItsText)
{
    TestHttpServer server;
    const QString prefix = QStringLiteral("Could not check for updates: ");
    struct Case {
        const char *name;
        TestHttpResponse answer;
        QString message; // exact, or the start when it ends in "*"
    };
    // A status other than 200 fails even with a valid JSON body, and a 2 MiB body gets the same
    // invalid-manifest text as non-JSON.
    const Case cases[] = {
        {"status 500", TestHttpResponse::make(500, "oops"), prefix + "Exception: Update server returned HTTP 500"},
        {"status 404 with JSON", TestHttpResponse::json(R"({"ok":true})", 404), prefix + "Exception: Update server returned HTTP 404"},
        {"HTML with 200", TestHttpResponse::make(200, "<html>maintenance</html>", "text/html"), prefix + "Exception: Invalid update manifest"},
        {"ok false", TestHttpResponse::json(R"({"ok":false,"error":"nope"})"), prefix + "Exception: Invalid update manifest"},
        {"a huge body", TestHttpResponse::json("{\"ok\":true,\"notes\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}"),
         prefix + "Exception: Invalid update manifest"},
        {"dropped", [] { TestHttpResponse r; r.closeWithoutResponse = true; return r; }(), prefix + "Exception: *"},
    };
    for (const Case &c : cases) {
        server.route("/api/player/version.php", c.answer);
        const QString message = failureOf(fetchUpdateManifest(server.baseUrl()));
        // A trailing "*" in the expected text means only its start is compared; for the dropped
        // connection only the prefix is fixed.
        if (c.message.endsWith(u'*'))
            EXPECT_TRUE(message.startsWith(c.message.chopped(1))) << c.name << ": " << qPrintable(message);
        else
            EXPECT_EQ(message, c.message) << c.name;
    }

    // The answer comes 3 s late against a 300 ms deadline, and the message gives the deadline in
    // seconds, so 300 ms shows as 0.3 s.
    TestHttpResponse slow = TestHttpResponse::json(R"({"ok":true})");
    slow.delayMs = 3000;
    server.route("/api/player/version.php", slow);
    const QString timedOut = failureOf(fetchUpdateManifest(server.baseUrl(), 300));
    EXPECT_TRUE(timedOut.startsWith(prefix + "Exception: Timed out after 0.3 s")) << qPrintable(timedOut);

    // Cleared so the count at the end only sees the two refused fetches.
    server.clearRequests();
    // Both are plain http to a non-loopback host, the second keeping this server's port under
    // another name; the zero count shows neither fetch sent a request.
    EXPECT_EQ(failureOf(fetchUpdateManifest("http://updates.example")),
              prefix + "Exception: Updates need a secure (https) server.");
    EXPECT_EQ(failureOf(fetchUpdateManifest(server.baseUrl().replace("127.0.0.1", "127.0.0.1.nip.example"))),
              prefix + "Exception: Updates need a secure (https) server.");
    EXPECT_EQ(server.requests().size(), 0);
}

} // namespace
