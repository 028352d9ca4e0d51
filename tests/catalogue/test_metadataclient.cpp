// test-labels: net
#include "metadataclient.h"

#include "futurewait.h"
#include "testhttpserver.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace zelvani;

namespace {

const QString catalogMessage = QStringLiteral("Unable to load the catalog right now. Please check your connection and try again.");
const QString seriesMessage = QStringLiteral("Unable to load movies & series right now.");

// A stand-in for the companion service: one path, answers picked by "action".
void serveMetadata(TestHttpServer &server)
{
    // Every call arrives at the same path, and the handler branches on the decoded "action" value.
    // Any action or season combination not matched below gets ok:false with status 400, so a
    // wrongly built request shows up as a failure instead of a success.
    server.route("/api/tmdb.php", [](const TestHttpRequest &request) {
        const QString action = request.queryValue("action");
        // The discover answer mixes a usable row with an id-0 row that the list rule drops. It
        // also gives on_the_air as an object, which ReadsAnswersIntoRecords expects to read as an
        // empty list instead of failing.
        if (action == "discover")
            return TestHttpResponse::json(R"({"ok":true,
                "trending_movies":[{"id":603,"title":"The Matrix","media_type":"movie","poster_url":"https://image.tmdb.org/t/p/w342/m.jpg"},
                                   {"id":0,"title":"dropped"}],
                "now_playing":[], "trending_series":[{"id":1396,"title":"Breaking Bad","media_type":"tv"}],
                "on_the_air":{"not":"a list"}})");
        // Search echoes the decoded "q" back as the title, so a test can see the text survive
        // encoding and decoding. It sends total_pages 4 but no page, which leaves the client to
        // fill the page from the request.
        if (action == "search")
            return TestHttpResponse::json(QByteArray(R"({"ok":true,"total_pages":4,"results":[{"id":7,"title":")")
                                          + request.queryValue("q").toUtf8() + R"("}]})");
        // The title carries the UTF-8 bytes of the accented letter as raw bytes, and the JSON
        // response names no charset. Reading it as "Amélie" shows the body is decoded as UTF-8.
        if (action == "details")
            return TestHttpResponse::json(R"({"ok":true,"item":{"id":603,"title":"Am)" "\xC3\xA9" R"(lie"},
                "runtime":122,"genres":["Drama"],"cast":[{"name":"Audrey"}],"seasons":[],"similar":[],"trailer_key":"k1"})");
        // Season 2 returns a two-element list whose second entry has only a number. Any other
        // season returns "episodes" as an object, which must read as an empty list.
        if (action == "season" && request.queryValue("season") == "2")
            return TestHttpResponse::json(R"({"ok":true,"episodes":[{"episode_number":1,"name":"One"},{"episode_number":2}]})");
        if (action == "season")
            return TestHttpResponse::json(R"({"ok":true,"episodes":{"1":{}}})");
        return TestHttpResponse::json(R"({"ok":false,"error":"Unknown action"})", 400);
    });
}

// Records a test failure if the future does not finish or finishes with an error text. It returns
// a default T when there is no result, so later assertions fail on values instead of reading a
// missing result.
template <typename T>
T resultOf(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future));
    EXPECT_EQ(futureErrorMessage(future), QString());
    return future.isValid() && future.resultCount() > 0 ? future.result() : T{};
}

// Returns the error text, which is empty on success, so callers compare against the expected
// message. The 30000 ms limit leaves room for cases that wait on the client's own deadline.
template <typename T>
QString failureOf(QFuture<T> future)
{
    EXPECT_TRUE(waitForFuture(future, 30000));
    return futureErrorMessage(future);
}

// The fixture clears the process-wide last good base before and after each test. The client keeps
// this base and tries it ahead of the configured one, so without the reset one test's server would
// be asked first in the next.
class MetadataClient : public testing::Test
{
protected:
    // Clearing in SetUp also covers a base left behind by a test that ended on a failed assertion.
    void SetUp() override { resetLastGoodMetadataBase(); }
    void TearDown() override { resetLastGoodMetadataBase(); }
};

} // namespace

TEST_F(MetadataClient, SendsParametersInOrderAndEncoded)
{
    TestHttpServer server;
    serveMetadata(server);
    const QString base = server.baseUrl();

    // Each case makes one call and records the exact raw query the server should see, parameters
    // in that order.
    struct Case {
        const char *name;
        std::function<QString()> run; // returns the failure text
        QString query;
    };
    // The expected queries show the encoding rules. '+' becomes %2B, a space %20 and '&' %26. 'é'
    // goes out as its UTF-8 bytes %C3%A9, and '/', '=', '?' and '#' are encoded as well. A leading
    // space is kept, not trimmed.
    const Case cases[] = {
        {"discover", [&] { return failureOf(fetchDiscover(base)); }, "action=discover"},
        {"search", [&] { return failureOf(searchMetadata(base, "C++ & Co", "all", 2)); },
         "action=search&q=C%2B%2B%20%26%20Co&type=all&page=2"},
        {"search keeps spaces and unicode", [&] { return failureOf(searchMetadata(base, QString::fromUtf8(" Amélie/=?#"), "tv", 1)); },
         "action=search&q=%20Am%C3%A9lie%2F%3D%3F%23&type=tv&page=1"},
        {"details", [&] { return failureOf(fetchMetadataDetails(base, "movie", 603)); }, "action=details&type=movie&id=603"},
        {"season", [&] { return failureOf(fetchSeasonEpisodes(base, 1396, 2)); }, "action=season&id=1396&season=2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log per case lets requestCount prove that each call sent exactly one
        // request.
        server.clearRequests();
        EXPECT_EQ(c.run(), QString());
        ASSERT_EQ(server.requestCount("/api/tmdb.php"), 1);
        const TestHttpRequest seen = *server.lastRequest("/api/tmdb.php");
        EXPECT_EQ(seen.query, c.query);
        EXPECT_EQ(seen.header("Accept"), "application/json");
        EXPECT_EQ(seen.header("User-Agent"), "ZelvaniPlayer/1.1");
    }
    // After encoding, the server's queryValue decodes "q" back to the original text, confirming
    // the round trip.
    server.clearRequests();
    (void)failureOf(searchMetadata(base, "C++ & Co", "all", 1));
    EXPECT_EQ(server.lastRequest()->queryValue("q"), QStringLiteral("C++ & Co"));
}

TEST_F(MetadataClient, ReadsAnswersIntoRecords)
{
    TestHttpServer server;
    serveMetadata(server);
    // The base ends in "/ " to show the client trims trailing spaces and slashes. The last check
    // shows the trimmed form is what gets remembered as the last good base.
    const QString base = server.baseUrl() + "/ ";

    const DiscoverResult discover = resultOf(fetchDiscover(base));
    ASSERT_EQ(discover.trendingMovies.size(), 1);
    EXPECT_EQ(discover.trendingMovies[0].posterUrl, QStringLiteral("https://image.tmdb.org/t/p/w342/m.jpg"));
    EXPECT_EQ(discover.trendingSeries.size(), 1);
    EXPECT_TRUE(discover.onTheAir.isEmpty());

    const MetadataSearchPage page = resultOf(searchMetadata(base, "Heat", "movie", 3));
    EXPECT_EQ(page.page, 3) << "the asked page stands in for a missing one";
    EXPECT_EQ(page.totalPages, 4);
    ASSERT_EQ(page.results.size(), 1);
    EXPECT_EQ(page.results[0].title, QStringLiteral("Heat"));

    const MetadataDetails details = resultOf(fetchMetadataDetails(base, "movie", 603));
    EXPECT_EQ(details.item.title, QString::fromUtf8("Amélie")) << "JSON without a charset is UTF-8";
    EXPECT_EQ(details.runtime, 122);
    EXPECT_EQ(details.trailerKey, QStringLiteral("k1"));

    const QList<MetadataEpisode> episodes = resultOf(fetchSeasonEpisodes(base, 1396, 2));
    ASSERT_EQ(episodes.size(), 2);
    EXPECT_EQ(episodes[0].name, QStringLiteral("One"));
    EXPECT_TRUE(resultOf(fetchSeasonEpisodes(base, 1396, 1)).isEmpty()) << "episodes that are not a list";

    EXPECT_EQ(lastGoodMetadataBase(), server.baseUrl());
}

TEST_F(MetadataClient, FailureTexts)
{
    struct Case {
        const char *name;
        TestHttpResponse answer;
        QString message; // empty: success
    };
    // These rows fix the success and error-text rules. The HTTP status alone does not decide; only
    // a boolean ok:true succeeds, so 500 with ok:true passes and "true" as a string fails. Service
    // error texts are trimmed, lose an "Exception: " prefix and control characters, and are cut to
    // 300 characters. Numbers become text. A missing, null or emptied text, or a 503 naming the
    // data source, gives seriesMessage; a text containing a URL gives catalogMessage.
    const Case cases[] = {
        {"ok true with status 500 is accepted", TestHttpResponse::json(R"({"ok":true})", 500), {}},
        {"ok false keeps the service's text", TestHttpResponse::json(R"({"ok":false,"error":"  Title not found \n"})"), "Title not found"},
        {"503 naming the data source", TestHttpResponse::json(R"({"ok":false,"error":"TMDb quota exceeded"})", 503), seriesMessage},
        {"ok false without error", TestHttpResponse::json(R"({"ok":false})"), seriesMessage},
        {"null error", TestHttpResponse::json(R"({"ok":false,"error":null})", 502), seriesMessage},
        {"ok as the string true", TestHttpResponse::json(R"({"ok":"true"})"), seriesMessage},
        {"ok as the number 1", TestHttpResponse::json(R"({"ok":1,"error":"Nope"})"), "Nope"},
        {"error as a number", TestHttpResponse::json(R"({"ok":false,"error":42})"), "42"},
        {"error naming a URL", TestHttpResponse::json(R"({"ok":false,"error":"See https://status.example"})"), catalogMessage},
        {"error with an exception prefix", TestHttpResponse::json(R"({"ok":false,"error":"Exception: Server busy"})"), "Server busy"},
        {"control characters are removed", TestHttpResponse::json(R"({"ok":false,"error":"Server\u001b[2J busy\r\nnow\u0007"})"),
         "Server[2J busynow"},
        {"a long error is cut", TestHttpResponse::json(R"({"ok":false,"error":")" + QByteArray(400, 'e') + R"("})"),
         QString(300, u'e')},
        {"only control characters", TestHttpResponse::json(R"({"ok":false,"error":"\u0001\u0002"})"), seriesMessage},
        {"an answer past 8 MB", TestHttpResponse::json(R"({"ok":true,"pad":")" + QByteArray(9 << 20, 'p') + R"("})"),
         catalogMessage},
        {"a JSON array", TestHttpResponse::json(R"([{"ok":true}])"), catalogMessage},
        {"a JSON string", TestHttpResponse::json(R"("ok")"), catalogMessage},
        {"an HTML page", TestHttpResponse::make(200, "<!DOCTYPE html><html><body>Bad Gateway</body></html>", "text/html"),
         "The catalog service sent an unreadable answer."},
        {"an empty body", TestHttpResponse::make(204, "", "application/json"), "The catalog service sent an unreadable answer."},
        {"nested far too deep", TestHttpResponse::json(R"({"ok":true,"trending_movies":[{"id":1,"title":)" + QByteArray(100000, '[')
                                                       + QByteArray(100000, ']') + "}]}"),
         "The catalog service sent an unreadable answer."},
        {"brackets inside texts are not nesting",
         TestHttpResponse::json(R"({"ok":true,"title":")" + QByteArray(1000, '[') + R"(\"{"})"), {}},
    };
    // Each case gets a fresh server and a cleared last good base, so only one base is tried. The
    // last check ties success to remembering the base and failure to leaving it unset.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetLastGoodMetadataBase();
        TestHttpServer server;
        server.route("/api/tmdb.php", c.answer);
        // Body checks come before the ok check. Non-JSON, an empty body, or nesting about 100000
        // levels deep gives the "unreadable answer" text, while brackets inside strings do not
        // count as nesting. Over 8 MB, or a JSON array or string, gives catalogMessage.
        EXPECT_EQ(failureOf(fetchDiscover(server.baseUrl())), c.message);
        EXPECT_EQ(server.requestCount("/api/tmdb.php"), 1) << "no retry on the same base";
        EXPECT_EQ(lastGoodMetadataBase().has_value(), c.message.isEmpty());
    }
}

TEST_F(MetadataClient, WrongKindsInDetailsFail)
{
    TestHttpServer server;
    // A cast given as an object fails the whole details call with a message naming the field.
    // Discover instead reads a wrongly kinded list as empty.
    server.route("/api/tmdb.php", TestHttpResponse::json(R"({"ok":true,"item":{"id":1},"cast":{"name":"A"}})"));
    EXPECT_EQ(failureOf(fetchMetadataDetails(server.baseUrl(), "movie", 1)),
              QStringLiteral("The details answer is malformed: \"cast\" is not a list."));
}

TEST_F(MetadataClient, BaseUrls)
{
    // ZELVANI_DEFAULT_SERVER_URL is a build macro; the client falls back to it whenever the stored
    // URL is empty after trimming.
    const QString builtIn = QStringLiteral(ZELVANI_DEFAULT_SERVER_URL);
    struct Case {
        const char *stored;
        QStringList bases;
    };
    // Stored URLs lose surrounding spaces and trailing slashes, and "//" inside the path is only
    // removed at the end. Because "///" trims to nothing, it falls back to the built-in base.
    const Case cases[] = {
        {"  http://a.test/sub//  ", {"http://a.test/sub"}},
        {"http://a.test", {"http://a.test"}},
        {"", {builtIn}},
        {"   ", {builtIn}},
        {"///", {builtIn}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(metadataBaseUrls(QString::fromUtf8(c.stored)), c.bases) << c.stored;

    TestHttpServer server;
    serveMetadata(server);
    (void)resultOf(fetchDiscover(server.baseUrl() + "//"));
    EXPECT_EQ(metadataBaseUrls(server.baseUrl()), QStringList{server.baseUrl()}) << "listed once";
    EXPECT_EQ(metadataBaseUrls("http://other.test/"), (QStringList{server.baseUrl(), "http://other.test"}));
}

TEST_F(MetadataClient, TriesTheNextBaseAndRemembersTheOneThatAnswered)
{
    // The first server answers once and then fails; the configured one answers well.
    std::atomic<bool> firstBroken = false;
    TestHttpServer first;
    // The handler reads the flag while the test body flips it, hence the atomic.
    first.route("/api/tmdb.php", [&firstBroken](const TestHttpRequest &) {
        return firstBroken ? TestHttpResponse::json(R"({"ok":false,"error":"Maintenance"})", 503)
                           : TestHttpResponse::json(R"({"ok":true})");
    });
    TestHttpServer second;
    serveMetadata(second);

    (void)resultOf(fetchDiscover(first.baseUrl()));
    ASSERT_EQ(lastGoodMetadataBase(), first.baseUrl());
    firstBroken = true;

    // The stored URL now names the second server; the last good base is still asked first.
    const DiscoverResult discover = resultOf(fetchDiscover(second.baseUrl()));
    EXPECT_EQ(discover.trendingMovies.size(), 1);
    // The first server saw the initial success and then the failed attempt, made as the last good
    // base ahead of the configured one. The second server answered once and took over as the last
    // good base, now listed ahead of the first.
    EXPECT_EQ(first.requestCount("/api/tmdb.php"), 2);
    EXPECT_EQ(second.requestCount("/api/tmdb.php"), 1);
    EXPECT_EQ(lastGoodMetadataBase(), second.baseUrl());
    EXPECT_EQ(metadataBaseUrls(first.baseUrl()), (QStringList{second.baseUrl(), first.baseUrl()}));
}

TEST_F(MetadataClient, LastFailureDecides)
{
    std::atomic<bool> mode = false;
    TestHttpServer good;
    good.route("/api/tmdb.php", [&mode](const TestHttpRequest &) {
        return mode ? TestHttpResponse::json(R"({"ok":false,"error":"Nope"})") : TestHttpResponse::json(R"({"ok":true})");
    });
    TestHttpServer array;
    array.route("/api/tmdb.php", TestHttpResponse::json("[]"));
    const QString refused = TestHttpServer::refusedUrl().chopped(1);

    struct Case {
        const char *name;
        QString firstAnswers; // becomes the last good base, then answers "Nope"
        QString configured;
        QString message;
    };
    // Each case makes `good` the last good base first, then switches it to failing.
    const Case cases[] = {
        {"refused after a service error", good.baseUrl(), refused, catalogMessage},
        {"a JSON array keeps the earlier failure", good.baseUrl(), array.baseUrl(), "Nope"},
    };
    // When every base fails, the message comes from the last base tried. A refused connection
    // there yields catalogMessage, but a JSON array leaves no text of its own, so the earlier
    // "Nope" stands.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetLastGoodMetadataBase();
        mode = false;
        (void)resultOf(fetchDiscover(c.firstAnswers));
        mode = true;
        EXPECT_EQ(failureOf(fetchDiscover(c.configured)), c.message);
        EXPECT_EQ(lastGoodMetadataBase(), good.baseUrl()) << "a failure changes nothing";
    }

    resetLastGoodMetadataBase();
    EXPECT_EQ(failureOf(fetchDiscover(refused)), catalogMessage) << "a refused connection alone";
    EXPECT_EQ(failureOf(fetchDiscover(QString(refused).replace("http://", "HTTP://"))), catalogMessage) << "a scheme typed in capitals";
    EXPECT_EQ(failureOf(fetchDiscover(array.baseUrl())), catalogMessage) << "an array alone leaves no failure text";
}

TEST_F(MetadataClient, SlowAnswerEndsAtTheDeadline)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::json(QByteArray(R"({"ok":true,"pad":")") + QByteArray(100, 'x') + "\"}");
    // Sending one byte every 150 ms keeps the answer arriving slowly enough that the client's
    // deadline, not a broken connection, ends the call.
    slow.trickleMs = 150; // about 16 s for the whole body
    slow.trickleBytes = 1;
    server.route("/api/tmdb.php", slow);

    QElapsedTimer clock;
    clock.start();
    // The deadline gives catalogMessage and, like every failure here, sets no last good base.
    EXPECT_EQ(failureOf(fetchDiscover(server.baseUrl())), catalogMessage);
    // It waited for the deadline instead of failing at once (timer slack makes the exact moment vary).
    EXPECT_GE(clock.elapsed(), metadataDeadlineMs / 2);
    EXPECT_FALSE(lastGoodMetadataBase().has_value());
}
