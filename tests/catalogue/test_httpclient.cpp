// test-labels: net
#include "httpclient.h"

#include "futurewait.h"
#include "testhttpserver.h"
#include "waituntil.h"
#include "xtreamclient.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

HttpResponse fetch(HttpClient &client, HttpRequest request)
{
    QFuture<HttpResponse> future = client.get(std::move(request));
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
}

QString failureOf(HttpClient &client, HttpRequest request)
{
    QFuture<HttpResponse> future = client.get(std::move(request));
    EXPECT_TRUE(waitForFuture(future));
    return futureErrorMessage(future);
}

} // namespace

TEST(HttpClient, SendsHeadersExactlyAndInOrder)
{
    TestHttpServer server;
    server.route("/h", TestHttpResponse::make(200, "ok"));
    HttpClient client;
    HttpRequest request;
    request.url = server.url("/h?a=1");
    request.headers = {{"User-Agent", "ZelvaniPlayer/1.2"}, {"X-Second", "b"}, {"Accept", "application/json"}};
    const HttpResponse response = fetch(client, request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
    const TestHttpRequest seen = server.requests().value(0);
    EXPECT_EQ(seen.header("User-Agent"), "ZelvaniPlayer/1.2");
    EXPECT_EQ(seen.header("Accept"), "application/json");
    QList<QByteArray> order;
    for (const auto &h : seen.headers)
        if (h.first == "User-Agent" || h.first == "X-Second" || h.first == "Accept")
            order.append(h.first);
    EXPECT_EQ(order, (QList<QByteArray>{"User-Agent", "X-Second", "Accept"}));
}

TEST(HttpClient, DecodesTextByDeclaredCharset)
{
    struct Case {
        const char *name;
        QByteArray contentType;
        QByteArray body;
        QString text;
        QString jsonText;
    };
    const QString cafe = QString::fromUtf8("caf\xc3\xa9");
    const QString mojibake = QString::fromLatin1("caf\xc3\xa9");
    const Case cases[] = {
        {"utf-8 declared", "text/plain; charset=UTF-8", "caf\xc3\xa9", cafe, cafe},
        {"quoted charset", "application/json; charset=\"utf-8\"", "caf\xc3\xa9", cafe, cafe},
        {"latin-1 declared", "text/plain; charset=ISO-8859-1", "caf\xe9", cafe, cafe},
        {"none: latin-1", "text/plain", "caf\xc3\xa9", mojibake, mojibake},
        {"json none valid utf-8", "application/json", "caf\xc3\xa9", mojibake, cafe},
        {"json none not utf-8", "application/json", "caf\xe9", cafe, cafe},
        {"unknown charset", "text/plain; charset=x-weird", "caf\xe9", cafe, cafe},
        {"no content type", "", "caf\xe9", cafe, cafe},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeHttpText(c.body, c.contentType, false), c.text);
        EXPECT_EQ(decodeHttpText(c.body, c.contentType, true), c.jsonText);
    }

    TestHttpServer server;
    server.route("/j", TestHttpResponse::json("{\"n\":\"caf\xc3\xa9\"}"));
    HttpClient client;
    const HttpResponse response = fetch(client, {server.url("/j")});
    EXPECT_EQ(response.jsonText(), QString::fromUtf8("{\"n\":\"caf\xc3\xa9\"}"));
    EXPECT_EQ(response.text(), QString::fromLatin1("{\"n\":\"caf\xc3\xa9\"}"));
}

TEST(HttpClient, ErrorStatusIsAnAnswer)
{
    TestHttpServer server;
    server.route("/missing", TestHttpResponse::make(404, "gone"));
    server.route("/boom", TestHttpResponse::make(500, "{\"ok\":true}"));
    HttpClient client;
    const HttpResponse missing = fetch(client, {server.url("/missing")});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "gone");
    EXPECT_EQ(fetch(client, {server.url("/boom")}).body, "{\"ok\":true}");
}

TEST(HttpClient, TransportFailuresNameTheRedactedUrl)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::make(200, QByteArray(50, 'x'));
    slow.trickleMs = 50;
    server.route("/slow", slow);
    TestHttpResponse drop = TestHttpResponse::make(200, QByteArray(1000, 'x'));
    drop.dropAfterBytes = 100;
    server.route("/drop", drop);
    TestHttpResponse badGzip = TestHttpResponse::make(200, "\x1f\x8b not really gzip");
    badGzip.withHeader("Content-Encoding", "gzip");
    server.route("/badgzip", badGzip);
    HttpClient client;

    struct Case {
        const char *name;
        HttpRequest request;
        QString urlInText;
        QString reason;
    };
    const QString refused = TestHttpServer::refusedUrl("/api/tmdb.php?action=discover&password=hunter2");
    HttpRequest timed{server.url("/slow?username=bob&password=hunter2&x=1")};
    timed.deadlineMs = 300;
    HttpRequest dropped{server.url("/drop?token=abc")};
    HttpRequest gzipped{server.url("/badgzip")};
    gzipped.headers = {{"Accept-Encoding", "gzip"}};
    const Case cases[] = {
        {"refused", {refused}, refused.section('?', 0, 0) + "?action=discover&password=***", ""},
        {"time-out", timed, server.url("/slow?username=***&password=***&x=1"), "Timed out after 0.3 s"},
        {"dropped mid-body", dropped, server.url("/drop?token=***"), ""},
        {"bad compressed body", gzipped, server.url("/badgzip"), "Unreadable answer body"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = failureOf(client, c.request);
        EXPECT_TRUE(message.contains(c.urlInText)) << message.toStdString();
        EXPECT_FALSE(message.contains("hunter2"));
        EXPECT_FALSE(message.contains("bob"));
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
    }
}

TEST(HttpClient, OnlyHttpAndHttps)
{
    HttpClient client;
    for (const QString url : {"ftp://example.invalid/list.m3u", "file:///etc/passwd", "not a url", "http://"}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(failureOf(client, {url}).startsWith("Invalid URL"));
    }
    EXPECT_TRUE(isHttpUrl("https://a.example/x"));
    EXPECT_FALSE(isHttpUrl("HTTP:/a"));
}

TEST(HttpClient, GzipContentEncodingIsAlwaysInflated)
{
    TestHttpServer server;
    TestHttpResponse zipped = TestHttpResponse::make(200, "#EXTM3U\nplain text\n");
    zipped.gzip = TestHttpResponse::Gzip::WithHeader;
    zipped.trickleMs = 1;
    zipped.trickleBytes = 5;
    server.route("/z", zipped);
    HttpClient client;
    HttpRequest own{server.url("/z")};
    own.headers = {{"accept-encoding", "gzip"}};
    EXPECT_EQ(fetch(client, own).body, "#EXTM3U\nplain text\n");
    EXPECT_EQ(server.lastRequest()->header("Accept-Encoding"), "gzip");
    EXPECT_EQ(fetch(client, {server.url("/z")}).body, "#EXTM3U\nplain text\n");
}

TEST(HttpClient, BodiesOverTheCapFailInflatedOrNot)
{
    TestHttpServer server;
    const QByteArray big(64 * 1024, 'x');
    TestHttpResponse bomb = TestHttpResponse::make(200, big);
    bomb.gzip = TestHttpResponse::Gzip::WithHeader; // a few hundred bytes on the wire
    server.route("/plain", TestHttpResponse::make(200, big));
    server.route("/bomb", bomb);
    HttpClient client;
    for (const char *path : {"/plain", "/bomb"}) {
        HttpRequest capped{server.url(path)};
        capped.maxBodyBytes = 16 * 1024;
        EXPECT_TRUE(failureOf(client, capped).startsWith("Answer larger than 16384 bytes")) << path;
        HttpRequest roomy{server.url(path)};
        roomy.maxBodyBytes = big.size();
        EXPECT_EQ(fetch(client, roomy).body.size(), big.size()) << path;
    }
}

TEST(HttpClient, StreamsToFileAndRemovesItOnFailure)
{
    QTemporaryDir dir;
    TestHttpServer server;
    const QByteArray big(300000, 'a');
    server.route("/big", TestHttpResponse::make(200, big));
    TestHttpResponse drop = TestHttpResponse::make(200, big);
    drop.dropAfterBytes = 1000;
    server.route("/drop", drop);
    // Cut short while Qt itself inflates the content encoding (noise, so the cut is mid-stream).
    QByteArray noise(300000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    TestHttpResponse dropZipped = TestHttpResponse::make(200, noise);
    dropZipped.gzip = TestHttpResponse::Gzip::WithHeader;
    dropZipped.dropAfterBytes = 1000;
    server.route("/dropzipped", dropZipped);
    HttpClient client;

    HttpRequest request{server.url("/big")};
    request.bodyFile = dir.filePath("out.bin");
    qint64 lastReceived = 0, lastTotal = 0;
    request.onProgress = [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
    };
    const HttpResponse response = fetch(client, request);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(response.bodySize, big.size());
    EXPECT_EQ(lastReceived, big.size());
    EXPECT_EQ(lastTotal, big.size());
    QFile file(request.bodyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), big);

    for (const char *path : {"/drop", "/dropzipped"}) {
        SCOPED_TRACE(path);
        HttpRequest failing{server.url(path)};
        failing.bodyFile = dir.filePath("dropped.bin");
        EXPECT_FALSE(failureOf(client, failing).isEmpty());
        EXPECT_FALSE(QFile::exists(failing.bodyFile));
    }
}

TEST(HttpClient, HeadCallbackCanStopBeforeTheBody)
{
    TestHttpServer server;
    TestHttpResponse stalled = TestHttpResponse::make(503, "body never read");
    stalled.stallAfterBytes = 2;
    server.route("/s", stalled);
    HttpClient client;
    HttpRequest request{server.url("/s")};
    int heads = 0;
    request.onHead = [&](const HttpResponse &head) {
        ++heads;
        return head.isSuccess();
    };
    request.onChunk = [](const QByteArray &) { ADD_FAILURE() << "body read"; };
    const HttpResponse response = fetch(client, request);
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(heads, 1);
}

TEST(HttpClient, RedirectHopIsNotTheHead)
{
    TestHttpServer server;
    server.route("/final", TestHttpResponse::make(204, ""));
    server.route("/moved", TestHttpResponse::make(302, "").withHeader("Location", server.url("/final").toUtf8()));
    HttpClient client;
    HttpRequest request{server.url("/moved")};
    QList<int> heads;
    request.onHead = [&](const HttpResponse &head) {
        heads << head.status;
        return false;
    };
    EXPECT_EQ(fetch(client, request).status, 204);
    EXPECT_EQ(heads, QList<int>{204});
    EXPECT_EQ(fetch(client, {server.url("/moved")}).status, 204);
}

TEST(HttpClient, AbortAllFailsPendingExchanges)
{
    TestHttpServer server;
    TestHttpResponse hang = TestHttpResponse::make(200, "x");
    hang.stallAfterBytes = 0;
    server.route("/hang", hang);
    HttpClient client;
    QFuture<HttpResponse> future = client.get({server.url("/hang")});
    ASSERT_TRUE(server.waitForRequests(1));
    client.abortAll();
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_TRUE(futureErrorMessage(future).startsWith("Request cancelled"));
}

TEST(RedactUrl, RemovesCredentialsAndTokens)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"http://h/get.php?username=u1&password=p%2F1&type=m3u", "http://h/get.php?username=***&password=***&type=m3u"},
        {"https://bob:secret@h:8080/x", "https://***@h:8080/x"},
        {"https://bob:p@ss@h:8080/x@y", "https://***@h:8080/x@y"},
        {"failed (http://h/live/bob/secret/12.ts)", "failed (http://h/live/***/***/12.ts)"},
        {"http://h/movie/bob/secret/9.mkv and http://h/series/a/b/3.mp4",
         "http://h/movie/***/***/9.mkv and http://h/series/***/***/3.mp4"},
        {"http://h/api?Token=abc#frag", "http://h/api?Token=***#frag"},
        {"http://h/api/tmdb.php?action=search&q=C%2B%2B", "http://h/api/tmdb.php?action=search&q=C%2B%2B"},
        {"no url here", "no url here"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redactUrl(c.in), c.out) << c.in.toStdString();
}

// A small compressed body that inflates to a huge one, and plain bodies with or without a length,
// stop at the cap on the bytes they give, not on the bytes on the wire.
TEST(HttpClient, BodiesStopAtTheirCap)
{
    TestHttpServer server;
    const QByteArray spaces(3 << 20, ' '); // about 3 KB compressed
    TestHttpResponse bomb = TestHttpResponse::make(200, spaces);
    bomb.gzip = TestHttpResponse::Gzip::WithHeader;
    TestHttpResponse unsized = TestHttpResponse::make(200, spaces);
    unsized.framing = TestHttpResponse::Framing::Chunked;
    server.route("/bomb", bomb);
    server.route("/plain", TestHttpResponse::make(200, spaces));
    server.route("/unsized", unsized);
    HttpClient client;

    struct Case {
        const char *path;
        qint64 cap;
        bool fails;
        bool chunks = false; // delivered to a chunk callback instead of held
    };
    const Case cases[] = {
        {"/bomb", 1 << 20, true},       {"/bomb", 1 << 20, true, true}, {"/bomb", 3 << 20, false},
        {"/plain", 1 << 20, true},      {"/plain", 3 << 20, false},     {"/unsized", 1 << 20, true},
        {"/unsized", 1 << 20, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap) + (c.chunks ? " chunks" : ""));
        HttpRequest request{server.url(c.path)};
        request.maxBodyBytes = c.cap;
        qint64 delivered = 0;
        if (c.chunks)
            request.onChunk = [&delivered](const QByteArray &chunk) { delivered += chunk.size(); };
        const QString failure = failureOf(client, request);
        EXPECT_EQ(!failure.isEmpty(), c.fails) << failure.toStdString();
        if (c.fails) {
            EXPECT_TRUE(failure.contains(QStringLiteral("Answer larger than %1 bytes").arg(c.cap))) << failure.toStdString();
        }
        EXPECT_LE(delivered, c.cap);
    }
}

// A consumer that works the body off elsewhere and falls behind holds the transfer back: what
// it was handed and has not worked off stays within the pacer's bound and one piece read or
// inflated, whatever the server has still to send, and the whole body arrives once it catches up.
TEST(HttpClient, AConsumerThatFallsBehindHoldsTheTransferBack)
{
    TestHttpServer server;
    QByteArray body(48 << 20, ' ');
    for (qsizetype i = 0; i < body.size(); i += 4096)
        body[i] = char('a' + (i / 4096) % 26); // plain bodies are not all blanks
    TestHttpResponse chunked = TestHttpResponse::make(200, body);
    chunked.framing = TestHttpResponse::Framing::Chunked;
    TestHttpResponse bomb = TestHttpResponse::make(200, QByteArray(256 << 20, ' ')); // about 256 KB on the wire
    bomb.gzip = TestHttpResponse::Gzip::WithHeader;
    server.route("/plain", TestHttpResponse::make(200, body));
    server.route("/chunked", chunked);
    server.route("/bomb", bomb);
    HttpClient client;

    constexpr qint64 bound = 4 << 20;
    constexpr qint64 slack = 3 << 20; // one piece read (1 MiB) or one inflated step (about 2 MiB)
    const struct {
        const char *path;
        qint64 size;
    } cases[] = {{"/plain", body.size()}, {"/chunked", body.size()}, {"/bomb", qint64(256) << 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        auto pacer = std::make_shared<BodyPacer>(bound);
        HttpRequest request{server.url(c.path)};
        request.pacer = pacer;
        qint64 delivered = 0;
        request.onChunk = [&](const QByteArray &chunk) {
            delivered += chunk.size();
            pacer->add(chunk.size()); // never worked off until the test says so
        };
        QFuture<HttpResponse> future = client.get(std::move(request));
        int holds = 0;
        while (!future.isFinished()) {
            ASSERT_TRUE(waitUntil([&] { return pacer->holding() || future.isFinished(); }, 60000));
            if (future.isFinished())
                break;
            // The last piece may end over the bound: then the end of the body waits for it too.
            if (delivered < c.size)
                ++holds;
            EXPECT_LE(pacer->pending(), bound + slack);
            pacer->remove(pacer->pending()); // catches up
        }
        EXPECT_GT(holds, 2);
        EXPECT_TRUE(futureErrorMessage(future).isEmpty()) << futureErrorMessage(future).toStdString();
        EXPECT_EQ(delivered, c.size);
        EXPECT_LE(pacer->peakPending(), bound + slack);
    }
}

TEST(RedactUrl, MasksTheAccountsOwnCredentialsInEveryForm)
{
    forgetRememberedCredentials();
    rememberAccountCredentials("alice", "p@ss/w0rd");
    rememberCredentialsOfUrl("http://host/get.php?username=bob99&password=s3cr%2Bt&type=m3u");
    rememberCredentialsOfUrl("http://carol:hunter22@host/list.m3u");
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"Failed to open 'http://host/alice/p@ss/w0rd/123'", "Failed to open 'http://host/***/***/123'"},
        {"http://host/alice/p@ss%2Fw0rd/123.ts", "http://host/***/***/123.ts"},
        {"http://host/playlist/bob99/s3cr+t/m3u_plus", "http://host/playlist/***/***/m3u_plus"},
        {"http://host/x?u=alice&p=p%40ss%2Fw0rd#bob99", "http://host/x?u=***&p=***#***"},
        {"http://host/x?u=bob99&p=s3cr%2bt", "http://host/x?u=***&p=***"},
        {"http://alice:p@ss/w0rd@host/", "http://***@host/"},
        {"http://host/carol/hunter22/1.ts", "http://host/***/***/1.ts"},
        // Inside longer words they are other words: no harm done to the text.
        {"alice2 and bob999 and the password field", "alice2 and bob999 and the password field"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redactUrl(c.in), c.out) << c.in.toStdString();
    forgetRememberedCredentials();
}

namespace {

// Log lines of the catalogue while it lives.
class LogCapture
{
public:
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::take); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void take(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TestHttpResponse redirectTo(const QString &location, int status = 302)
{
    return TestHttpResponse::make(status, "moved").withHeader("Location", location.toUtf8());
}

} // namespace

// Every way a redirect chain can end: followed to its end, or its last 3xx as the answer (a
// request that stopped at such a head used to finish twice and crash). Each exchange finishes
// once and shows the caller one head.
TEST(HttpClient, RedirectChainsEndOnceFollowedOrAnswered)
{
    TestHttpServer::trustTestCertificate();
    TestHttpServer server;
    TestHttpServer secure({QStringLiteral("127.0.0.1"), true});
    server.route("/final", TestHttpResponse::make(200, "done"));
    secure.route("/final", TestHttpResponse::make(200, "done"));
    for (TestHttpServer *s : {&server, &secure}) {
        s->route("/hop", [](const TestHttpRequest &request) {
            const int left = request.queryValue("left").toInt();
            return left == 0 ? TestHttpResponse::make(200, "done") : redirectTo(QStringLiteral("/hop?left=%1").arg(left - 1));
        });
    }
    server.route("/loop", redirectTo("/loop"));
    server.route("/file", redirectTo("file:///etc/passwd"));
    server.route("/ftp", redirectTo("ftp://127.0.0.1/list.m3u"));
    server.route("/bad", redirectTo("http://[bad"));
    server.route("/refused", redirectTo(TestHttpServer::refusedUrl("/x")));
    server.route("/relative", redirectTo("final", 301));
    server.route("/see-other", redirectTo("/final", 303));
    server.route("/permanent", redirectTo(server.url("/final"), 308));
    server.route("/nolocation", TestHttpResponse::make(302, "moved"));
    server.route("/kept-out", redirectTo(server.url("/final"), 307));
    secure.route("/down", redirectTo(server.url("/final")));
    secure.route("/across", redirectTo(secure.url("/final")));

    struct Case {
        const char *name;
        QString url;
        int status;          // 0: the exchange fails
        QString failure = {};
        bool allowFinal = true;
    };
    const Case cases[] = {
        {"2 hops", server.url("/hop?left=2"), 200},
        {"10 hops", server.url("/hop?left=10"), 200},
        {"11 hops", server.url("/hop?left=11"), 302},
        {"loop", server.url("/loop"), 302},
        {"file:", server.url("/file"), 302},
        {"ftp:", server.url("/ftp"), 302},
        {"bad Location", server.url("/bad"), 302},
        {"refused host", server.url("/refused"), 0, "Connection refused"},
        {"relative", server.url("/relative"), 200},
        {"303", server.url("/see-other"), 200},
        {"308", server.url("/permanent"), 200},
        {"no Location", server.url("/nolocation"), 302},
        {"not allowed", server.url("/kept-out"), 307, {}, false},
        {"https to http", secure.url("/down"), 302},
        {"https to https", secure.url("/across"), 200},
        {"https hops", secure.url("/hop?left=3"), 200},
    };
    HttpClient client;
    for (const Case &c : cases) {
        for (const bool stopAtHead : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stopAtHead ? ", stopped at the head" : ""));
            server.clearRequests();
            HttpRequest request{c.url};
            int heads = 0;
            if (stopAtHead)
                request.onHead = [&heads](const HttpResponse &head) {
                    ++heads;
                    return head.isSuccess();
                };
            if (!c.allowFinal)
                request.allowUrl = [](const QUrl &url) { return url.path() != u"/final"; };
            QFuture<HttpResponse> future = client.get(request);
            ASSERT_TRUE(waitForFuture(future));
            const QString failure = futureErrorMessage(future);
            if (c.status == 0) {
                EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
                EXPECT_TRUE(failure.contains(c.url)) << failure.toStdString();
                continue;
            }
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_EQ(future.result().status, c.status);
            EXPECT_EQ(future.resultCount(), 1);
            if (stopAtHead) {
                EXPECT_EQ(heads, 1);
            }
            if (c.status == 200 && !stopAtHead) {
                EXPECT_EQ(future.result().body, "done");
            }
            if (c.status != 200) {
                EXPECT_EQ(server.requestCount("/final"), 0);
            }
        }
    }
}

// Only the caller's headers go out, beside the transport's own Host and Connection: no
// User-Agent, Accept-Encoding or Accept-Language of the client's.
TEST(HttpClient, SendsNothingButTheCallersHeaders)
{
    TestHttpServer server;
    server.route("/h", TestHttpResponse::make(200, "ok"));
    HttpClient client;
    auto namesSent = [&](HttpHeaders headers) {
        HttpRequest request{server.url("/h")};
        request.headers = std::move(headers);
        fetch(client, request);
        const std::optional<TestHttpRequest> seen = server.lastRequest();
        QList<QByteArray> names;
        for (const auto &h : seen->headers)
            names.append(h.first);
        return names;
    };
    EXPECT_EQ(namesSent({}), (QList<QByteArray>{"Host", "Connection"}));
    EXPECT_EQ(namesSent({{"Accept", "application/json"}, {"User-Agent", "ZelvaniPlayer/1.2"}}),
              (QList<QByteArray>{"Host", "Accept", "User-Agent", "Connection"}));
    EXPECT_EQ(server.lastRequest()->header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
}

// A body must match its framing: one that ends before its Content-Length or runs past it, bad
// chunks and conflicting lengths fail the transfer; whole chunked and close-delimited bodies pass.
TEST(HttpClient, BodiesMustMatchTheirFraming)
{
    TestHttpServer server;
    const QByteArray body(2000, 'x');
    TestHttpResponse past = TestHttpResponse::make(200, body).withHeader("Content-Length", "1000");
    TestHttpResponse early = TestHttpResponse::make(200, body).withHeader("Content-Length", "3000");
    early.closeAfter = true;
    TestHttpResponse conflicting = TestHttpResponse::make(200, body.left(10));
    conflicting.withHeader("Content-Length", "10").withHeader("Content-Length", "12");
    TestHttpResponse chunked = TestHttpResponse::make(200, body);
    chunked.framing = TestHttpResponse::Framing::Chunked;
    chunked.trickleMs = 1;
    chunked.trickleBytes = 700;
    TestHttpResponse chunkedCut = chunked;
    chunkedCut.dropAfterBytes = 1000;
    TestHttpResponse untilClose = TestHttpResponse::make(200, body);
    untilClose.framing = TestHttpResponse::Framing::UntilClose;
    TestHttpResponse badChunk = TestHttpResponse::make(200, "zz\r\nxx\r\n0\r\n\r\n").withHeader("Transfer-Encoding", "chunked");
    badChunk.framing = TestHttpResponse::Framing::UntilClose;
    TestHttpResponse notHttp = TestHttpResponse::make(200, "");
    struct Case {
        const char *name;
        TestHttpResponse response;
        QString failure; // empty: the whole body arrives
    };
    const Case cases[] = {
        {"runs past its length", past, "runs past its announced length"},
        {"ends before its length", early, "Connection closed before the whole answer arrived"},
        {"conflicting lengths", conflicting, "Unreadable answer head"},
        {"chunked", chunked, {}},
        {"chunked, cut", chunkedCut, "Connection closed before the whole answer arrived"},
        {"bad chunk size", badChunk, "bad chunk"},
        {"until close", untilClose, {}},
    };
    HttpClient client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/b", c.response);
        QFuture<HttpResponse> future = client.get({server.url("/b")});
        ASSERT_TRUE(waitForFuture(future));
        const QString failure = futureErrorMessage(future);
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            if (failure.isEmpty()) {
                EXPECT_EQ(future.result().body, body);
            }
        } else {
            EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
        }
    }
}

// A gzip body followed by NUL padding or by other bytes is read as gzip -d reads it: the padding
// ignored silently, other bytes with one log line.
TEST(HttpClient, GzipFollowedByPaddingOrGarbageIsRead)
{
    TestHttpServer server;
    const QByteArray text = "#EXTM3U\n#EXTINF:-1,One\nhttp://a/1\n";
    const QByteArray packed = TestHttpServer::gzipBytes(text);
    struct Case {
        const char *name;
        QByteArray trailing;
        int logLines;
    };
    const Case cases[] = {
        {"NUL padding", QByteArray(512, '\0'), 0},
        {"garbage", QByteArray("\r\n<html>trailing</html>"), 1},
        {"garbage after padding", QByteArray(64, '\0') + "xyz", 1},
        {"a second member", TestHttpServer::gzipBytes(text), 0},
    };
    HttpClient client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/z", TestHttpResponse::make(200, packed + c.trailing).withHeader("Content-Encoding", "gzip"));
        LogCapture log;
        const HttpResponse response = fetch(client, {server.url("/z")});
        EXPECT_EQ(response.body, c.trailing.startsWith("\x1f\x8b") ? text + text : text);
        EXPECT_EQ(LogCapture::lines().filter("Ignored bytes after the end of the compressed data").size(), c.logLines);
    }
}

// A transfer fails once fewer than the asked bytes arrived within the window: a trickle is a
// stall, a steady flow is not.
TEST(HttpClient, TrickleFailsAsAStall)
{
    TestHttpServer server;
    TestHttpResponse trickle = TestHttpResponse::make(200, QByteArray(4000, 'x'));
    trickle.trickleMs = 20;
    trickle.trickleBytes = 2; // 100 bytes a second
    TestHttpResponse steady = trickle;
    steady.trickleBytes = 400; // 20 KB a second
    server.route("/trickle", trickle);
    server.route("/steady", steady);
    HttpClient client;
    HttpRequest request{server.url("/trickle")};
    request.stallWindowMs = 400;
    request.stallMinBytes = 1024;
    EXPECT_TRUE(failureOf(client, request).startsWith(QStringLiteral("No answer within 0.4 s (%1)").arg(request.url)));
    request.url = server.url("/steady");
    EXPECT_EQ(fetch(client, request).body.size(), 4000);
}

namespace {

bool unreserved(char c)
{
    return std::isalnum(uchar(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

QString strict(const QString &v, bool lower = false)
{
    QString out;
    for (const char c : v.toUtf8())
        out += unreserved(c) ? QString(QLatin1Char(c)) : QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    if (!lower)
        for (qsizetype i = 0; i < out.size(); ++i)
            if (out[i] == u'%')
                out.replace(i + 1, 2, out.mid(i + 1, 2).toUpper());
    return out;
}

// Strict encoding with some characters left as they are.
QString partly(const QString &v, const QString &raw)
{
    QString out;
    for (const QChar c : v)
        out += raw.contains(c) || (c.unicode() < 0x80 && unreserved(char(c.unicode()))) ? QString(c) : strict(QString(c));
    return out;
}

QString formEncoded(const QString &v, bool lower = false)
{
    return strict(v, lower).replace("%20", "+");
}

} // namespace

// The configured account's user name and password are masked wherever a URL carries them: user
// info, path segments (stream, playlist and guide forms), query and fragment values under any
// name, in every way they may be written.
TEST(RedactUrl, MasksTheAccountInEveryPlaceAndForm)
{
    const QString user = QString::fromUtf8("Zo\xC3\xAB_42");
    const QString pass = QString::fromUtf8("Pa$$ w/rd+\xC3\xA9");
    struct Form {
        const char *name;
        std::function<QString(const QString &)> write;
    };
    const Form forms[] = {
        {"raw", [](const QString &v) { return v; }},
        {"percent-encoded", [](const QString &v) { return strict(v); }},
        {"lower-case hex", [](const QString &v) { return strict(v, true); }},
        {"mixed-case hex", [](const QString &v) {
             QString s = strict(v);
             for (qsizetype i = 0, n = 0; i < s.size(); ++i)
                 if (s[i] == u'%' && ++n % 2 == 0)
                     s.replace(i + 1, 2, s.mid(i + 1, 2).toLower());
             return s;
         }},
        {"partly encoded", [](const QString &v) { return partly(v, "$+"); }},
        {"partly, slash raw", [](const QString &v) { return partly(v, "$+/"); }},
        {"double-encoded", [](const QString &v) { return strict(strict(v)); }},
        {"form-encoded", [](const QString &v) { return formEncoded(v); }},
        {"form-encoded, lower hex", [](const QString &v) { return formEncoded(v, true); }},
        {"Latin-1 bytes", [](const QString &v) {
             QString out;
             for (const char c : v.toLatin1())
                 out += unreserved(c) ? QString(QLatin1Char(c)) : QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
             return out;
         }},
        {"every byte encoded", [](const QString &v) {
             QString out;
             for (const char c : v.toUtf8())
                 out += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
             return out;
         }},
        {"as the app puts it in a query", [](const QString &v) { return encodeCredentialForQuery(v); }},
        {"non-ASCII raw", [](const QString &v) { return partly(v, QString::fromUtf8("\xC3\xA9\xC3\xAB")); }},
        {"form-encoded, then encoded again", [](const QString &v) { return strict(formEncoded(v)); }},
    };
    struct Shape {
        const char *name;
        QString url;      // USER and PASS stand for the written forms
        QString redacted;
        bool slashes = true; // whether a form with a raw "/" can stand there
    };
    const Shape shapes[] = {
        {"user info", "http://USER:PASS@h.example/list.m3u", "http://***@h.example/list.m3u", false},
        {"stream path", "http://h.example:8080/live/USER/PASS/101.ts", "http://h.example:8080/live/***/***/101.ts"},
        {"bare stream path", "http://h.example:8080/USER/PASS/101.ts", "http://h.example:8080/***/***/101.ts"},
        {"playlist path", "http://h.example/playlist/USER/PASS/m3u_plus", "http://h.example/playlist/***/***/m3u_plus"},
        {"guide path", "http://h.example/xmltv/USER/PASS", "http://h.example/xmltv/***/***"},
        {"query", "http://h.example/get.php?username=USER&password=PASS&type=m3u_plus",
         "http://h.example/get.php?username=***&password=***&type=m3u_plus"},
        {"query, other names", "http://h.example/api?acct=USER&pw=PASS&x=1", "http://h.example/api?acct=***&pw=***&x=1"},
        {"fragment", "http://h.example/list.m3u#username=USER&password=PASS", "http://h.example/list.m3u#username=***&password=***"},
        {"fragment, other names", "http://h.example/list.m3u#a=USER&b=PASS", "http://h.example/list.m3u#a=***&b=***"},
    };
    forgetRememberedCredentials();
    rememberAccountCredentials(user, pass);
    for (const Form &form : forms) {
        const QString u = form.write(user);
        const QString p = form.write(pass);
        for (const Shape &shape : shapes) {
            if (!shape.slashes && p.contains(u'/') && p != pass)
                continue; // a raw "/" would end the authority: no URL carries it so
            SCOPED_TRACE(std::string(form.name) + " in " + shape.name + ": " + p.toStdString());
            QString url = shape.url;
            url.replace("USER", u).replace("PASS", p);
            const QString text = QStringLiteral("Failed to open %1.").arg(url);
            EXPECT_EQ(redactUrl(text).toStdString(), QStringLiteral("Failed to open %1.").arg(shape.redacted).toStdString());
        }
    }
    forgetRememberedCredentials();
}
