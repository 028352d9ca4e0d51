// test-labels: net
// zelvani-probe load against a loopback Xtream panel: the reports of a first and a cached run, and
// the requests the panel saw.
#include "libraryloader.h"
#include "probepath.h"
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

// The probe's JSON lines; runs it while this thread's event loop keeps going.
QList<Json> runProbe(const QStringList &args, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // The probe inherits the given environment and gets 30 seconds; a time-out only records a
    // failure, and whatever it printed to standard output is still parsed below.
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(probePath(), args);
    EXPECT_TRUE(probe.waitForFinished(30000));
    QList<Json> lines;
    // Splitting on '\n' leaves an empty piece after the last newline, and blank pieces are skipped
    // so they are never parsed.
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.append(Json::parse(line.toStdString(), nullptr, false));
    return lines;
}

// Keeps the "message" texts in the order printed and skips lines without that key; a "message"
// that is not a string makes get<std::string> throw.
QStringList messagesOf(const QList<Json> &lines)
{
    QStringList messages;
    for (const Json &line : lines)
        if (line.contains("message"))
            messages.append(QString::fromStdString(line["message"].get<std::string>()));
    return messages;
}

} // namespace

// The same arguments and cache folder are used twice: the first run must fetch everything from the
// panel, the second must come from the cache and ask the panel only about the account.
TEST(ProbeLoad, XtreamPanelThenItsCache)
{
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    TestHttpServer panel;
    // A request without an action gets the account answer, two actions get one live stream in one
    // category, and every other action gets an empty array.
    panel.route("/player_api.php", [](const TestHttpRequest &r) {
        const QString action = r.queryValue("action");
        if (action.isEmpty())
            return TestHttpResponse::json(R"({"user_info":{"auth":1,"status":"Active","max_connections":"3"}})");
        if (action == "get_live_streams")
            return TestHttpResponse::json(R"([{"name":"UK: News One","stream_id":"7","category_id":"1"}])");
        if (action == "get_live_categories")
            return TestHttpResponse::json(R"([{"category_id":"1","category_name":"UK News"}])");
        return TestHttpResponse::json("[]");
    });
    // The guide answers 200 with a body of 200 spaces, so the probe gets a reply and the test can
    // count the request.
    panel.route("/xmltv.php", TestHttpResponse::make(200, QByteArray(200, ' ')));
    QTemporaryDir dir;
    // The get.php URL carries a username and password, and the report must mark the source as
    // Xtream.
    const QString url = panel.url("/get.php?username=user&password=pass&type=m3u_plus");
    const QStringList args{"load", url, "--cache-dir", dir.path()};

    const QList<Json> first = runProbe(args);
    EXPECT_EQ(messagesOf(first), (QStringList{"Opening library...", "Connecting to your library...",
                                              "Loading Live TV, Movies & Series...", "Indexing Live TV, Movies & Series..."}));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.last()["live"], 1);
    EXPECT_EQ(first.last()["isXtream"], true);
    EXPECT_EQ(first.last()["fromCache"], false);
    EXPECT_EQ(first.last()["account"]["maxConnections"], 3);
    // The guide address in the report is built on the panel, with both credentials shown as ***
    // rather than "user" and "pass".
    EXPECT_EQ(first.last()["epgUrl"], panel.url("/xmltv.php?username=***&password=***").toStdString());
    // The panel counts requests over the server's lifetime, so the cached run below must raise the
    // seven seen here by exactly one.
    EXPECT_EQ(panel.requestCount("/player_api.php"), 7);
    EXPECT_EQ(panel.requestCount("/xmltv.php"), 1);

    // The cache folder in dir now holds what the first run wrote.
    const QList<Json> cached = runProbe(args);
    EXPECT_EQ(messagesOf(cached), (QStringList{"Opening library...", "Checking account & opening cached library...",
                                               "Indexing Live TV, Movies & Series..."}));
    ASSERT_FALSE(cached.isEmpty());
    EXPECT_EQ(cached.last()["fromCache"], true);
    EXPECT_EQ(panel.requestCount("/player_api.php"), 8); // the account request only
}

// Without --cache-dir the probe reads and writes the program's own cache folder.
TEST(ProbeLoad, UsesTheProgramsCacheFolder)
{
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    TestHttpServer host;
    host.route("/list.m3u", TestHttpResponse::make(200, "#EXTM3U\n#EXTINF:-1,One\nhttp://a/1.ts\n"));
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    const QString url = host.url("/list.m3u");
    const QList<Json> lines = runProbe({"load", url}, environment);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last()["live"], 1);
    EXPECT_TRUE(QFileInfo::exists(home.filePath("cache/Zelvani/ZelvaniPlayer/" + zelvani::playlistCacheFileName(url))));
}

// The probe's output never shows the account of the source it loads, wherever the URL carries
// it: here in the path of a playlist and of its guide, on a host that refuses the connection.
TEST(ProbeLoad, OutputNeverShowsTheAccount)
{
    if (!QFileInfo::exists(probePath()))
        GTEST_SKIP() << "zelvani-probe not built";
    TestHttpServer host;
    host.route("/playlist/acct77/s3cr%2Ft/m3u_plus", TestHttpResponse::make(500, "down"));
    const QString refused = TestHttpServer::refusedUrl("/").chopped(1);
    QTemporaryDir dir;
    for (const QString &url : {refused + "/playlist/acct77/s3cr%2Ft/m3u_plus", host.url("/playlist/acct77/s3cr%2Ft/m3u_plus")}) {
        SCOPED_TRACE(url.toStdString());
        QProcess probe;
        probe.start(probePath(), {"load", url, "--guide", refused + "/xmltv/acct77/s3cr%2Ft", "--cache-dir", dir.path()});
        ASSERT_TRUE(probe.waitForFinished(30000));
        const QString output = QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError());
        EXPECT_TRUE(output.contains("\"error\"")) << output.toStdString();
        EXPECT_FALSE(output.contains("acct77")) << output.toStdString();
        EXPECT_FALSE(output.contains("s3cr")) << output.toStdString();
    }
}
