// test-labels: net
// The loopback server other tests build on: what it sends must be exactly what was asked for.
#include "testhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sends raw bytes and collects what comes back until the peer closes or `quietMs` pass silently.
struct RawReply {
    // Every byte received, joined across reads.
    QByteArray bytes;
    // True when the socket was no longer connected after the quiet period ran out.
    bool closed = false;
    // How many reads brought data, which shows whether a body came in one piece or several.
    int reads = 0;
};

// The loop ends when no data comes within quietMs, whether the peer closed or is silent; the
// socket state at that moment tells which.
RawReply exchange(quint16 port, const QByteArray &request, int quietMs = 1500)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(2000));
    socket.write(request);
    socket.waitForBytesWritten(2000);
    RawReply reply;
    while (true) {
        if (!socket.waitForReadyRead(quietMs)) {
            reply.closed = socket.state() != QAbstractSocket::ConnectedState;
            break;
        }
        reply.bytes += socket.readAll();
        ++reply.reads;
    }
    return reply;
}

QByteArray bodyOf(const QByteArray &raw)
{
    // The body is everything after the first blank line that ends the head.
    return raw.mid(raw.indexOf("\r\n\r\n") + 4);
}

// Connection: close makes the server close after answering, so exchange ends at once instead of
// waiting out the quiet period; extra headers come before it.
QByteArray get(const QByteArray &target, const QByteArray &extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "Connection: close\r\n\r\n";
}

} // namespace

// The raw query stays percent-encoded, while queryValue decodes %2B to "+" and "+" to a space;
// headers keep the order sent, so X-Custom is second after Host, and header() finds "User-Agent"
// under a lowercase name.
TEST(TestHttpServer, FixedRouteAnswersAndLogsTheRequest)
{
    TestHttpServer server;
    server.route("/list.m3u", TestHttpResponse::make(200, "#EXTM3U\n", "audio/x-mpegurl"));
    const RawReply reply = exchange(server.port(),
                                    "GET /list.m3u?user=a%2Bb&pass=c+d HTTP/1.1\r\nHost: x\r\nX-Custom: One\r\n"
                                    "User-Agent: Test/1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(reply.bytes.contains("Content-Type: audio/x-mpegurl\r\n"));
    // The body "#EXTM3U\n" is 8 bytes.
    EXPECT_TRUE(reply.bytes.contains("Content-Length: 8\r\n"));
    EXPECT_EQ(bodyOf(reply.bytes), "#EXTM3U\n");

    ASSERT_EQ(server.requests().size(), 1);
    const TestHttpRequest r = server.requests().first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/list.m3u");
    EXPECT_EQ(r.query, "user=a%2Bb&pass=c+d");
    EXPECT_EQ(r.queryValue("user"), "a+b");
    EXPECT_EQ(r.queryValue("pass"), "c d");
    ASSERT_GE(r.headers.size(), 3);
    EXPECT_EQ(r.headers[1].first, "X-Custom");
    EXPECT_EQ(r.header("user-agent"), "Test/1");
    EXPECT_EQ(server.requestCount("/list.m3u"), 1);
    EXPECT_EQ(server.url("/a?b=1"), server.baseUrl() + "/a?b=1");
}

TEST(TestHttpServer, UnknownPathIs404AndHandlersSeeTheRequest)
{
    TestHttpServer server;
    server.route("/echo/*", [](const TestHttpRequest &r) {
        return TestHttpResponse::make(201, r.path.toUtf8() + "|" + r.header("X-A"));
    });
    EXPECT_TRUE(exchange(server.port(), get("/nothing")).bytes.startsWith("HTTP/1.1 404"));
    const RawReply reply = exchange(server.port(), get("/echo/x%20y", "X-A: 7\r\n"));
    EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 201"));
    EXPECT_EQ(bodyOf(reply.bytes), "/echo/x y|7");
}

// Both routes send the same compressed bytes, which start with the gzip magic 1f 8b; only
// WithHeader adds Content-Encoding.
TEST(TestHttpServer, GzipBodiesWithAndWithoutTheHeader)
{
    TestHttpServer server;
    TestHttpResponse with = TestHttpResponse::make(200, "hello hello hello");
    with.gzip = TestHttpResponse::Gzip::WithHeader;
    TestHttpResponse without = with;
    without.gzip = TestHttpResponse::Gzip::WithoutHeader;
    server.route("/with", with);
    server.route("/without", without);

    const QByteArray a = exchange(server.port(), get("/with")).bytes;
    const QByteArray b = exchange(server.port(), get("/without")).bytes;
    EXPECT_TRUE(a.contains("Content-Encoding: gzip\r\n"));
    EXPECT_FALSE(b.contains("Content-Encoding"));
    EXPECT_TRUE(bodyOf(a).startsWith("\x1f\x8b"));
    EXPECT_EQ(bodyOf(a), bodyOf(b));
    EXPECT_EQ(bodyOf(a), TestHttpServer::gzipBytes("hello hello hello"));
}

// A trickled body arrives in several reads, a dropped one closes after 10 of the 100 promised
// bytes, a stalled one stops after 4 bytes but keeps the connection open, and closeWithoutResponse
// closes without sending anything.
TEST(TestHttpServer, TrickledDroppedAndStalledBodies)
{
    TestHttpServer server;
    TestHttpResponse trickle = TestHttpResponse::make(200, "0123456789");
    trickle.trickleMs = 30;
    server.route("/trickle", trickle);
    TestHttpResponse drop = TestHttpResponse::make(200, QByteArray(100, 'x'));
    drop.dropAfterBytes = 10;
    server.route("/drop", drop);
    TestHttpResponse stall = TestHttpResponse::make(200, QByteArray(100, 'y'));
    stall.stallAfterBytes = 4;
    server.route("/stall", stall);
    TestHttpResponse refuse;
    refuse.closeWithoutResponse = true;
    server.route("/nothing", refuse);

    const RawReply t = exchange(server.port(), get("/trickle"));
    EXPECT_EQ(bodyOf(t.bytes), "0123456789");
    EXPECT_GE(t.reads, 5); // arrived in pieces

    const RawReply d = exchange(server.port(), get("/drop"));
    EXPECT_TRUE(d.bytes.contains("Content-Length: 100\r\n"));
    EXPECT_EQ(bodyOf(d.bytes), QByteArray(10, 'x'));
    EXPECT_TRUE(d.closed);

    // The quiet period is cut to 400 ms, because the stalled connection never closes and exchange
    // only ends when nothing comes.
    const RawReply s = exchange(server.port(), get("/stall"), 400);
    EXPECT_EQ(bodyOf(s.bytes), "yyyy");
    EXPECT_FALSE(s.closed);

    const RawReply n = exchange(server.port(), get("/nothing"));
    EXPECT_TRUE(n.bytes.isEmpty());
    EXPECT_TRUE(n.closed);
}

TEST(TestHttpServer, DelayHoldsTheWholeAnswerBack)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::make(200, "late");
    slow.delayMs = 300;
    server.route("/slow", slow);
    QElapsedTimer timer;
    timer.start();
    const RawReply reply = exchange(server.port(), get("/slow"));
    // 250 rather than 300 allows for timer granularity while still proving the answer waited.
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_EQ(bodyOf(reply.bytes), "late");
}

// Two requests go down one connection: the first has no Connection header and keeps it open, and
// the second's close ends it.
TEST(TestHttpServer, ChunkedFramingAndKeepAlive)
{
    TestHttpServer server;
    TestHttpResponse chunked = TestHttpResponse::make(200, "abcdef");
    chunked.framing = TestHttpResponse::Framing::Chunked;
    chunked.trickleMs = 5;
    chunked.trickleBytes = 4;
    server.route("/c", chunked);
    const QByteArray two = "GET /c HTTP/1.1\r\nHost: x\r\n\r\nGET /c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const RawReply reply = exchange(server.port(), two);
    EXPECT_EQ(reply.bytes.count("HTTP/1.1 200"), 2);
    // trickleBytes 4 cuts "abcdef" into chunks of sizes 4 and 2, written in hex, followed by the
    // final zero-size chunk.
    EXPECT_EQ(reply.bytes.count("4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n"), 2);
    EXPECT_TRUE(reply.closed);
}

TEST(TestHttpServer, ServesFilesWithRanges)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("hls");
    QFile f(dir.filePath("hls/seg0.ts"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    TestHttpServer server;
    server.serveDirectory("/media", dir.path());

    struct Case {
        QByteArray request;
        QByteArray status;
        QByteArray body;
        QByteArray header;
    };
    const QList<Case> cases = {
        {get("/media/hls/seg0.ts"), "200", "0123456789", "Content-Type: video/mp2t"},
        {get("/media/hls/seg0.ts", "Range: bytes=2-5\r\n"), "206", "2345", "Content-Range: bytes 2-5/10"},
        {get("/media/hls/seg0.ts", "Range: bytes=7-\r\n"), "206", "789", "Content-Range: bytes 7-9/10"},
        {get("/media/hls/seg0.ts", "Range: bytes=-3\r\n"), "206", "789", "Content-Range: bytes 7-9/10"},
        {get("/media/hls/seg0.ts", "Range: bytes=20-\r\n"), "416", "", "Content-Range: bytes */10"},
        {"HEAD /media/hls/seg0.ts HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "200", "", "Content-Length: 10"},
        {get("/media/../etc/passwd"), "404", "not found", ""},
        {get("/media/hls/missing.ts"), "404", "not found", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const QByteArray raw = exchange(server.port(), c.request).bytes;
        EXPECT_TRUE(raw.startsWith("HTTP/1.1 " + c.status));
        EXPECT_EQ(bodyOf(raw), c.body);
        EXPECT_TRUE(raw.contains(c.header));
    }
}

// Qt asks for gzip on its own and decodes it, so the body read through QNetworkReply must be the
// plain text.
TEST(TestHttpServer, WorksWithQtNetworkAndRefusedUrlRefuses)
{
    TestHttpServer server;
    TestHttpResponse zipped = TestHttpResponse::make(200, "plain text after decoding");
    zipped.gzip = TestHttpResponse::Gzip::WithHeader;
    server.route("/z", zipped);

    QNetworkAccessManager manager;
    auto fetch = [&](const QString &url) {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The local event loop runs until the reply finishes.
        loop.exec();
        // deleteLater only deletes once an event loop runs again, so the reply can still be read
        // on the next line.
        reply->deleteLater();
        return std::make_pair(reply->error(), reply->readAll());
    };
    const auto ok = fetch(server.url("/z"));
    EXPECT_EQ(ok.first, QNetworkReply::NoError);
    EXPECT_EQ(ok.second, "plain text after decoding");
    // refusedUrl must point at a port where the connection is refused and not one that times out.
    EXPECT_EQ(fetch(TestHttpServer::refusedUrl("/x")).first, QNetworkReply::ConnectionRefusedError);
}
