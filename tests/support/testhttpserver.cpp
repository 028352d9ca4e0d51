#include "testhttpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <unordered_map>

namespace zelvani {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeaderIn(const TestHttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray contentTypeFor(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"m3u8")
        return "application/vnd.apple.mpegurl";
    if (suffix == u"m3u")
        return "audio/x-mpegurl";
    if (suffix == u"ts")
        return "video/mp2t";
    if (suffix == u"mp4")
        return "video/mp4";
    if (suffix == u"xml")
        return "application/xml";
    if (suffix == u"json")
        return "application/json";
    if (suffix == u"gz")
        return "application/gzip";
    return "application/octet-stream";
}

// A self-signed certificate for 127.0.0.1, 127.0.0.2 and localhost, valid from 2000 to 2100.
constexpr char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBoTCCAUegAwIBAgIBATAKBggqhkjOPQQDAjAmMSQwIgYDVQQDDBtaZWx2YW5p
UGxheWVyIGxvb3BiYWNrIHRlc3QwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEw
MDAwMDBaMCYxJDAiBgNVBAMMG1plbHZhbmlQbGF5ZXIgbG9vcGJhY2sgdGVzdDBZ
MBMGByqGSM49AgEGCCqGSM49AwEHA0IABKJFgRSq5EnOOpkRJ/MofE65ADzdnuU+
pZPnxX2Ug4+kj8Nq2BlZSqkRpLKn0GmgMntFVghI54BZHTMRuhecsBOjZDBiMCAG
A1UdEQQZMBeHBH8AAAGHBH8AAAKCCWxvY2FsaG9zdDAPBgNVHRMBAf8EBTADAQH/
MA4GA1UdDwEB/wQEAwIChDAdBgNVHQ4EFgQUxi3KKZoFdVdRpN0epNPo+FJe7Z4w
CgYIKoZIzj0EAwIDSAAwRQIgfOxrjf/SKvKLm2fkpQKvlMkeN/SItVCtZiYOB+nM
+RICIQCTDh/Eu5Z6qb5GVanIksuWW6mn5khAIOyzV2GQymSvBQ==
-----END CERTIFICATE-----
)";
constexpr char kTestKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg/cLBQaDK9K/jrjdX
i4M4b91vdem9K18IwTBbEi7/k1KhRANCAASiRYEUquRJzjqZESfzKHxOuQA83Z7l
PqWT58V9lIOPpI/DatgZWUqpEaSyp9BpoDJ7RVYISOeAWR0zEboXnLAT
-----END PRIVATE KEY-----
)";

QString formDecode(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace

QByteArray TestHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool TestHttpRequest::hasHeader(const QByteArray &name) const
{
    return hasHeaderIn(headers, name);
}

QList<QPair<QString, QString>> TestHttpRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    const QByteArray raw = query.toLatin1();
    for (const QByteArray &part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            items.append({formDecode(part), QString()});
        else
            items.append({formDecode(part.left(eq)), formDecode(part.mid(eq + 1))});
    }
    return items;
}

QString TestHttpRequest::queryValue(const QString &key) const
{
    for (const auto &item : queryItems())
        if (item.first == key)
            return item.second;
    return {};
}

TestHttpResponse TestHttpResponse::make(int status, QByteArray body, QByteArray contentType)
{
    TestHttpResponse r;
    r.status = status;
    r.body = std::move(body);
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", std::move(contentType)});
    return r;
}

TestHttpResponse TestHttpResponse::json(QByteArray body, int status)
{
    return make(status, std::move(body), "application/json");
}

TestHttpResponse &TestHttpResponse::withHeader(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
    return *this;
}

QByteArray TestHttpServer::gzipBytes(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

TestHttpResponse TestHttpServer::rangeResponse(const TestHttpRequest &request, TestHttpResponse full)
{
    const QByteArray range = request.header("Range").trimmed();
    if (!range.startsWith("bytes=") || range.contains(','))
        return full;
    const qint64 total = full.body.size();
    const QByteArray spec = range.mid(6);
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return full;
    bool okFirst = false, okLast = false;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    qint64 first = firstText.toLongLong(&okFirst);
    qint64 last = lastText.toLongLong(&okLast);
    if (firstText.isEmpty()) { // suffix range: the last N bytes
        if (!okLast)
            return full;
        first = std::max<qint64>(0, total - last);
        last = total - 1;
    } else {
        if (!okFirst)
            return full;
        if (lastText.isEmpty() || !okLast || last >= total)
            last = total - 1;
    }
    if (first >= total || first > last || total == 0) {
        TestHttpResponse none = full;
        none.status = 416;
        none.body.clear();
        none.headers.append({"Content-Range", "bytes */" + QByteArray::number(total)});
        return none;
    }
    TestHttpResponse part = std::move(full);
    part.status = 206;
    part.body = part.body.mid(first, last - first + 1);
    part.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                               + QByteArray::number(total)});
    return part;
}

// ---- the server thread ----

namespace {

// Per-connection parser state.
struct Connection {
    QByteArray buffer;
    bool busy = false;
};

struct Route {
    QString path;
    bool prefix = false;
    TestHttpServer::Handler handler;
};

} // namespace

struct TestHttpServer::State {
    mutable QMutex mutex;
    QList<Route> routes;
    Handler fallback;
    QList<TestHttpRequest> log;
    int total = 0; // requests seen since the last clear, under `mutex`

    Options options;
    QThread thread;
    QObject *core = nullptr; // lives on `thread`
    QTcpServer *server = nullptr;
    quint16 port = 0;

    Handler handlerFor(const QString &path)
    {
        QMutexLocker lock(&mutex);
        for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
            if (it->prefix ? path.startsWith(it->path) : path == it->path)
                return it->handler;
        }
        return fallback;
    }

    std::unordered_map<QTcpSocket *, Connection> connections; // server thread only
    Connection *connectionOf(QTcpSocket *socket) { return &connections[socket]; }

    void accept();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const TestHttpRequest &request, TestHttpResponse response);
    void sendNow(QTcpSocket *socket, bool headOnly, bool clientClose, TestHttpResponse response);
    void sendRaw(QTcpSocket *socket, QList<TestHttpResponse::RawPiece> pieces);
};

namespace {

bool parseRequest(QByteArray &buffer, TestHttpRequest &request, bool &bad)
{
    bad = false;
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) {
        bad = true;
        return false;
    }
    request = {};
    request.method = first[0];
    request.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const qint64 length = request.header("Content-Length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return false;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    const qsizetype question = request.target.indexOf('?');
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    request.query = question < 0 ? QString() : QString::fromLatin1(request.target.mid(question + 1));
    return true;
}

} // namespace

void TestHttpServer::State::accept()
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        connections.emplace(socket, Connection{});
        QObject::connect(socket, &QObject::destroyed, core, [this, socket] { connections.erase(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
    }
}

void TestHttpServer::State::readFrom(QTcpSocket *socket)
{
    Connection *connection = connectionOf(socket);
    connection->buffer += socket->readAll();
    if (connection->busy)
        return;
    TestHttpRequest request;
    bool bad = false;
    if (!parseRequest(connection->buffer, request, bad)) {
        if (bad) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
        return;
    }
    connection->busy = true;
    {
        QMutexLocker lock(&mutex);
        log.append(request);
        ++total;
    }
    const Handler handler = handlerFor(request.path);
    TestHttpResponse response = handler ? handler(request) : TestHttpResponse::make(404, "not found");
    respond(socket, request, std::move(response));
}

void TestHttpServer::State::respond(QTcpSocket *socket, const TestHttpRequest &request, TestHttpResponse response)
{
    const bool headOnly = request.method == "HEAD";
    const bool clientClose = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    if (response.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, socket, [this, guard, headOnly, clientClose, response] {
            if (guard)
                sendNow(guard, headOnly, clientClose, response);
        });
        return;
    }
    sendNow(socket, headOnly, clientClose, std::move(response));
}

void TestHttpServer::State::sendNow(QTcpSocket *socket, bool headOnly, bool clientClose, TestHttpResponse response)
{
    if (response.closeWithoutResponse) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!response.raw.isEmpty()) {
        sendRaw(socket, response.raw);
        return;
    }
    QByteArray body = response.body;
    if (response.gzip != TestHttpResponse::Gzip::None)
        body = gzipBytes(body);
    const bool close = response.closeAfter || clientClose || response.framing == TestHttpResponse::Framing::UntilClose;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (response.gzip == TestHttpResponse::Gzip::WithHeader && !hasHeaderIn(response.headers, "Content-Encoding"))
        head += "Content-Encoding: gzip\r\n";
    const bool chunked = response.framing == TestHttpResponse::Framing::Chunked;
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (response.framing == TestHttpResponse::Framing::ContentLength && !hasHeaderIn(response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);

    if (headOnly)
        body.clear();
    qint64 limit = body.size();
    const bool drop = response.dropAfterBytes >= 0 && response.dropAfterBytes < limit;
    const bool stall = !drop && response.stallAfterBytes >= 0 && response.stallAfterBytes < limit;
    if (drop)
        limit = response.dropAfterBytes;
    if (stall)
        limit = response.stallAfterBytes;

    auto writePiece = [socket, chunked](const QByteArray &piece) {
        if (piece.isEmpty())
            return;
        if (chunked)
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket->write(piece);
    };
    auto finish = [this, socket, chunked, close, drop, stall] {
        if (stall)
            return; // hang: the connection stays open, nothing more is sent or read
        if (drop) {
            socket->disconnectFromHost();
            return;
        }
        if (chunked)
            socket->write("0\r\n\r\n");
        if (close) {
            socket->disconnectFromHost();
            return;
        }
        connectionOf(socket)->busy = false;
        if (!connectionOf(socket)->buffer.isEmpty())
            QTimer::singleShot(0, socket, [this, socket] { readFrom(socket); });
    };

    if (response.trickleMs <= 0 || limit == 0) {
        writePiece(body.left(limit));
        finish();
        return;
    }
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    const qint64 step = std::max(1, response.trickleBytes);
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        const qint64 n = std::min(step, limit - *sent);
        writePiece(body.mid(*sent, n));
        *sent += n;
        if (*sent >= limit) {
            timer->stop();
            timer->deleteLater();
            finish();
        }
    });
    timer->start(response.trickleMs);
}

void TestHttpServer::State::sendRaw(QTcpSocket *socket, QList<TestHttpResponse::RawPiece> pieces)
{
    while (!pieces.isEmpty() && pieces.first().pauseMs <= 0) {
        socket->write(pieces.takeFirst().bytes);
    }
    if (pieces.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    const int pause = pieces.first().pauseMs;
    pieces.first().pauseMs = 0;
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(pause, socket, [this, guard, pieces] {
        if (guard)
            sendRaw(guard, pieces);
    });
}

// ---- the public face ----

TestHttpServer::TestHttpServer() : TestHttpServer(Options{}) {}

TestHttpServer::TestHttpServer(Options options) : d(std::make_unique<State>())
{
    d->options = std::move(options);
    d->thread.setObjectName(QStringLiteral("TestHttpServer"));
    d->thread.start();
    d->core = new QObject;
    d->core->moveToThread(&d->thread);
    QMetaObject::invokeMethod(
        d->core,
        [this] {
            if (d->options.tls) {
                auto *server = new QSslServer(d->core);
                QSslConfiguration config = QSslConfiguration::defaultConfiguration();
                config.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificate)));
                config.setPrivateKey(QSslKey(QByteArray(kTestKey), QSsl::Ec));
                config.setPeerVerifyMode(QSslSocket::VerifyNone);
                server->setSslConfiguration(config);
                d->server = server;
            } else {
                d->server = new QTcpServer(d->core);
            }
            // A TLS connection is pending once its handshake is over.
            QObject::connect(d->server, &QTcpServer::pendingConnectionAvailable, d->core, [this] { d->accept(); });
            if (d->server->listen(QHostAddress(d->options.address), 0))
                d->port = d->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer()
{
    QMetaObject::invokeMethod(
        d->core, [this] { delete d->core; d->core = nullptr; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

quint16 TestHttpServer::port() const
{
    return d->port;
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("%1://%2:%3").arg(d->options.tls ? "https" : "http", d->options.address).arg(d->port);
}

void TestHttpServer::trustTestCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(QSslCertificate(QByteArray(kTestCertificate)));
    QSslConfiguration::setDefaultConfiguration(config);
}

QString TestHttpServer::url(const QString &pathAndQuery) const
{
    return baseUrl() + (pathAndQuery.startsWith(u'/') ? pathAndQuery : u'/' + pathAndQuery);
}

void TestHttpServer::route(const QString &path, Handler handler)
{
    Route r;
    r.prefix = path.endsWith(u'*');
    r.path = r.prefix ? path.chopped(1) : path;
    r.handler = std::move(handler);
    QMutexLocker lock(&d->mutex);
    d->routes.append(std::move(r));
}

void TestHttpServer::route(const QString &path, TestHttpResponse fixed)
{
    route(path, [fixed](const TestHttpRequest &) { return fixed; });
}

void TestHttpServer::serveDirectory(const QString &prefix, const QString &folder, TestHttpResponse options)
{
    QString base = prefix;
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString root = QDir(folder).absolutePath();
    route(base + u'*', [base, root, options](const TestHttpRequest &request) {
        const QString relative = QDir::cleanPath(request.path.mid(base.size()));
        if (relative.startsWith(u"..") || relative.startsWith(u'/') || relative.isEmpty())
            return TestHttpResponse::make(404, "not found");
        QFile file(root + u'/' + relative);
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            return TestHttpResponse::make(404, "not found");
        if (request.method != "GET" && request.method != "HEAD")
            return TestHttpResponse::make(405, "method not allowed");
        TestHttpResponse full = options;
        full.status = 200;
        full.body = file.readAll();
        full.headers.prepend({"Accept-Ranges", "bytes"});
        full.headers.prepend({"Content-Type", contentTypeFor(relative)});
        return rangeResponse(request, std::move(full));
    });
}

void TestHttpServer::setFallback(Handler handler)
{
    QMutexLocker lock(&d->mutex);
    d->fallback = std::move(handler);
}

QList<TestHttpRequest> TestHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->log;
}

QList<TestHttpRequest> TestHttpServer::requests(const QString &path) const
{
    QList<TestHttpRequest> matching;
    QMutexLocker lock(&d->mutex);
    for (const auto &r : d->log)
        if (r.path == path)
            matching.append(r);
    return matching;
}

int TestHttpServer::requestCount(const QString &path) const
{
    return int(requests(path).size());
}

std::optional<TestHttpRequest> TestHttpServer::lastRequest(const QString &path) const
{
    const QList<TestHttpRequest> list = path.isEmpty() ? requests() : requests(path);
    if (list.isEmpty())
        return std::nullopt;
    return list.last();
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->log.clear();
    d->total = 0;
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        {
            QMutexLocker lock(&d->mutex);
            if (d->total >= count)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

void TestHttpServer::closeAllConnections()
{
    QMetaObject::invokeMethod(
        d->core,
        [this] {
            for (QTcpSocket *socket : d->server->findChildren<QTcpSocket *>())
                socket->abort();
        },
        Qt::BlockingQueuedConnection);
}

QString TestHttpServer::refusedUrl(const QString &pathAndQuery)
{
    // Bind a port, then release it: nothing listens there right after.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port)
        + (pathAndQuery.startsWith(u'/') ? pathAndQuery : u'/' + pathAndQuery);
}

} // namespace zelvani
