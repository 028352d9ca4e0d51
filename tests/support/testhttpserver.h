#pragma once

// A loopback HTTP/1.1 server for tests. It listens on 127.0.0.1 (or another loopback address) with
// a port the OS picks and runs on its own thread, so a test may block on a future while the server
// answers. Handlers therefore run on the server thread: keep what they capture thread-safe
// (atomics, or fixed data). With `tls` it speaks https with a certificate of its own, which
// trustTestCertificate() makes the process's clients accept.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

using TestHttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct TestHttpRequest {
    QByteArray method;
    QByteArray target;  // the request line's target, exactly as sent
    QString path;       // target before "?", percent-decoded
    QString query;      // target after "?", exactly as sent (still percent-encoded)
    TestHttpHeaders headers; // in the order and case they were sent
    QByteArray body;

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Query items decoded the way a PHP server does: "+" is a space, then percent-decoding.
    QList<QPair<QString, QString>> queryItems() const;
    QString queryValue(const QString &key) const;
};

struct TestHttpResponse {
    enum class Gzip { None, WithHeader, WithoutHeader };
    // Bytes sent exactly as they are, after a pause of their own.
    struct RawPiece {
        QByteArray bytes;
        int pauseMs = 0;
    };
    enum class Framing { ContentLength, Chunked, UntilClose };

    int status = 200;
    TestHttpHeaders headers; // sent as given; Content-Length is added unless present
    QByteArray body;

    int delayMs = 0;               // wait before sending anything
    int trickleMs = 0;             // > 0: send the body trickleBytes at a time, this often
    int trickleBytes = 1;
    qint64 dropAfterBytes = -1;    // >= 0: close the connection after this many body bytes
    qint64 stallAfterBytes = -1;   // >= 0: send this many body bytes, then hang with the connection open
    bool closeWithoutResponse = false; // read the request, then close without a byte
    bool closeAfter = false;       // "Connection: close" and close once sent
    Gzip gzip = Gzip::None;        // compress the body, with or without "Content-Encoding: gzip"
    Framing framing = Framing::ContentLength;
    // When not empty, the whole answer: these pieces go out as they are (no head or framing of
    // the server's), then the connection closes. For hostile and malformed answers.
    QList<RawPiece> raw;

    static TestHttpResponse make(int status, QByteArray body, QByteArray contentType = "text/plain");
    static TestHttpResponse json(QByteArray body, int status = 200);
    TestHttpResponse &withHeader(QByteArray name, QByteArray value);
};

class TestHttpServer
{
public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &)>;
    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        bool tls = false;
    };

    TestHttpServer();
    explicit TestHttpServer(Options options);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT" ("https://" with tls)
    // The full URL of a path (may hold a query): url("/get.php?x=1").
    QString url(const QString &pathAndQuery) const;

    // Exact path, or a prefix when the path ends in "*". Later routes win over earlier ones.
    void route(const QString &path, Handler handler);
    void route(const QString &path, TestHttpResponse fixed);
    // Files under `folder` at `prefix` + relative path (GET and HEAD, Range requests, content
    // types for playlists, HLS and MPEG-TS). `options` supplies delays, trickling and the like.
    void serveDirectory(const QString &prefix, const QString &folder, TestHttpResponse options = {});
    // Answers requests no route takes (default: 404 "not found").
    void setFallback(Handler handler);

    QList<TestHttpRequest> requests() const;
    QList<TestHttpRequest> requests(const QString &path) const;
    int requestCount(const QString &path) const;
    std::optional<TestHttpRequest> lastRequest(const QString &path = {}) const;
    void clearRequests();
    // Spins the caller's event loop until `count` requests arrived in all; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    // Drops every open connection (stalled ones included).
    void closeAllConnections();

    // A URL on 127.0.0.1 where nothing listens: connections are refused.
    static QString refusedUrl(const QString &pathAndQuery = QStringLiteral("/"));
    // The Range reply for a whole body: 206 with the slice, 416 when unsatisfiable, `full` when no
    // (or an unreadable) Range header.
    static TestHttpResponse rangeResponse(const TestHttpRequest &request, TestHttpResponse full);
    static QByteArray gzipBytes(const QByteArray &data);
    // Clients of this process created from now on accept the tls servers' certificate.
    static void trustTestCertificate();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace zelvani

using zelvani::TestHttpRequest;
using zelvani::TestHttpResponse;
using zelvani::TestHttpServer;
