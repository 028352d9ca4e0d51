#include "httpclient.h"

#include "gzipinflater.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace zelvani {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

constexpr qint64 kReadAheadBytes = qint64(1) << 20;

QByteArray headerIn(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

QString secondsText(int ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

// Qt's codes for HTTP answers (as opposed to transport failures).
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

// The URL as failure texts name it: redacted, with the scheme in lower case as URLs print it.
QString urlForMessage(const QString &url)
{
    QString text = url;
    const qsizetype colon = text.indexOf(QStringLiteral("://"));
    if (colon > 0)
        text.replace(0, colon, text.left(colon).toLower());
    return redactUrl(text);
}

QFuture<HttpResponse> failedFuture(const QString &message)
{
    QPromise<HttpResponse> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(AppError(message)));
    promise.finish();
    return promise.future();
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return headerIn(headers, name);
}

QString HttpResponse::text() const
{
    return decodeHttpText(body, header("Content-Type"), false);
}

QString HttpResponse::jsonText() const
{
    return decodeHttpText(body, header("Content-Type"), true);
}

QByteArray declaredCharset(const QByteArray &contentType)
{
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            charset = charset.toLower();
        }
    }
    return charset;
}

bool isJsonContentType(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type.endsWith("/json") || type.endsWith("+json");
}

QString decodeHttpText(const QByteArray &body, const QByteArray &contentType, bool jsonUtf8)
{
    const QByteArray charset = declaredCharset(contentType);
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(body);
    if (charset.isEmpty() && jsonUtf8) {
        if (isJsonContentType(contentType)) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            QString text = decoder.decode(body);
            if (!decoder.hasError())
                return text;
        }
    }
    if (charset == "utf-16" || charset == "utf-16le" || charset == "utf-16be") {
        const auto encoding = charset == "utf-16be" ? QStringConverter::Utf16BE
                            : charset == "utf-16le" ? QStringConverter::Utf16LE
                                                    : QStringConverter::Utf16;
        QStringDecoder decoder(encoding);
        return decoder.decode(body);
    }
    // ISO-8859-1 and US-ASCII, and the reading for none or an unknown charset.
    return QString::fromLatin1(body);
}

bool isHttpUrl(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

// ---- exchanges ----

struct HttpClient::Exchange {
    HttpRequest request;
    QPromise<HttpResponse> promise;
    HttpResponse response;
    QNetworkReply *reply = nullptr;
    QTimer *deadline = nullptr;
    QTimer *headTimer = nullptr;
    bool headSeen = false;
    bool stoppedAtHead = false;
    bool done = false;
    std::unique_ptr<GzipInflater> inflater;
    std::unique_ptr<QFile> file;
    qint64 received = 0;
    qint64 total = -1;
    qint64 maxBody = 0;
    QString abortReason;
};

HttpClient::HttpClient(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient()
{
    abortAll();
}

void HttpClient::abortAll()
{
    const auto exchanges = m_exchanges;
    for (const auto &exchange : exchanges) {
        if (exchange->done)
            continue;
        exchange->abortReason = QStringLiteral("Request cancelled");
        exchange->reply->abort();
    }
}

QFuture<HttpResponse> HttpClient::get(HttpRequest request)
{
    if (!isHttpUrl(request.url))
        return failedFuture(QStringLiteral("Invalid URL (%1)").arg(urlForMessage(request.url)));

    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->response.url = exchange->request.url;
    const bool streamed = exchange->request.onChunk || !exchange->request.bodyFile.isEmpty();
    exchange->maxBody = exchange->request.maxBodyBytes > 0 ? exchange->request.maxBodyBytes
                      : streamed                          ? kMaxStreamedBodyBytes
                                                          : kMaxHeldBodyBytes;
    exchange->promise.start();
    QFuture<HttpResponse> future = exchange->promise.future();

    QNetworkRequest netRequest(QUrl(exchange->request.url));
    netRequest.setTransferTimeout(exchange->request.idleTimeoutMs);
    bool acceptEncodingSet = false;
    for (const auto &h : exchange->request.headers) {
        netRequest.setRawHeader(h.first, h.second);
        acceptEncodingSet = acceptEncodingSet || sameName(h.first, "Accept-Encoding");
    }
    // The client always decodes the body itself: Qt's own decoding takes a connection closed in
    // the middle of a compressed body for its end, and hides the wire length that would tell.
    if (!acceptEncodingSet)
        netRequest.setRawHeader("Accept-Encoding", "gzip");
    QNetworkReply *reply = m_manager->get(netRequest);
    // Qt's network thread reads ahead only this far: a fast server never piles a whole body up in
    // memory for the UI thread to take (and copy) in one piece.
    reply->setReadBufferSize(exchange->request.readBufferBytes > 0 ? exchange->request.readBufferBytes : kReadAheadBytes);
    exchange->reply = reply;
    m_exchanges.append(exchange);
    std::weak_ptr<Exchange> weak = exchange;

    auto abortWith = [this, weak](const QString &reason) {
        if (auto ex = weak.lock(); ex && !ex->done) {
            ex->abortReason = reason;
            ex->reply->abort();
        }
    };
    if (exchange->request.deadlineMs > 0) {
        exchange->deadline = new QTimer(reply);
        exchange->deadline->setSingleShot(true);
        const int ms = exchange->request.deadlineMs;
        connect(exchange->deadline, &QTimer::timeout, this,
                [abortWith, ms] { abortWith(QStringLiteral("Timed out after %1 s").arg(secondsText(ms))); });
        exchange->deadline->start(ms);
    }
    if (exchange->request.headDeadlineMs > 0) {
        exchange->headTimer = new QTimer(reply);
        exchange->headTimer->setSingleShot(true);
        const int ms = exchange->request.headDeadlineMs;
        connect(exchange->headTimer, &QTimer::timeout, this,
                [abortWith, ms] { abortWith(QStringLiteral("No answer within %1 s").arg(secondsText(ms))); });
        exchange->headTimer->start(ms);
    }

    // The head: taken at the first sign of it, redirect hops excluded.
    auto takeHead = [this, weak]() -> bool {
        auto ex = weak.lock();
        if (!ex || ex->done)
            return false;
        if (ex->headSeen)
            return !ex->stoppedAtHead;
        const QVariant status = ex->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        const int code = status.toInt();
        // Qt reports a hop's head before it sets the redirect target: its Location tells.
        const bool hop = ex->reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()
            || ex->reply->hasRawHeader("Location");
        if (code >= 300 && code < 400 && hop && !ex->reply->isFinished())
            return false;
        ex->headSeen = true;
        if (ex->headTimer)
            ex->headTimer->stop();
        ex->response.status = code;
        for (const auto &pair : ex->reply->rawHeaderPairs())
            ex->response.headers.append(pair);
        const QByteArray length = ex->response.header("Content-Length");
        bool ok = false;
        const qint64 announced = length.toLongLong(&ok);
        ex->total = ok ? announced : -1;
        const QByteArray encoding = ex->response.header("Content-Encoding").trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
            ex->inflater = std::make_unique<GzipInflater>();
        if (ex->request.onHead && !ex->request.onHead(ex->response)) {
            ex->stoppedAtHead = true;
            // Not from inside the reply's own signal: Qt may still be reporting on it.
            QMetaObject::invokeMethod(ex->reply, &QNetworkReply::abort, Qt::QueuedConnection);
            finish(ex);
            return false;
        }
        if (!ex->inflater && ex->total > ex->maxBody) { // announced too large: not worth reading
            ex->abortReason = QStringLiteral("Answer larger than %1 bytes").arg(ex->maxBody);
            ex->reply->abort();
            return false;
        }
        if (!ex->request.bodyFile.isEmpty() && ex->response.isSuccess()) {
            ex->file = std::make_unique<QFile>(ex->request.bodyFile);
            const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
            if (!ex->file->open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)
                || !ex->file->setPermissions(ownerOnly)) {
                ex->abortReason = QStringLiteral("Cannot write %1").arg(ex->request.bodyFile);
                ex->file.reset();
                ex->reply->abort();
                return false;
            }
        }
        return true;
    };

    // One piece of the plain body; false (with the reason set) ends the exchange.
    auto deliver = [weak](const char *data, qsizetype size) -> bool {
        auto ex = weak.lock();
        if (size <= 0)
            return true;
        if (ex->response.bodySize + size > ex->maxBody) {
            ex->abortReason = QStringLiteral("Answer larger than %1 bytes").arg(ex->maxBody);
            return false;
        }
        ex->response.bodySize += size;
        if (ex->request.onChunk) {
            ex->request.onChunk(QByteArray(data, size));
        } else if (ex->file) {
            if (ex->file->write(data, size) != size) {
                ex->abortReason = QStringLiteral("Cannot write %1").arg(ex->request.bodyFile);
                return false;
            }
        } else {
            ex->response.body.append(data, size);
        }
        return true;
    };

    connect(reply, &QNetworkReply::metaDataChanged, this, [takeHead] { takeHead(); });
    auto drain = [weak, takeHead, deliver] {
        auto ex = weak.lock();
        if (!ex || !takeHead() || ex->reply->bytesAvailable() <= 0)
            return;
        const QByteArray data = ex->reply->readAll();
        ex->received += data.size();
        // Inflated pieces go on as they come out: a small compressed body that inflates to a huge
        // one is stopped at the cap, never held whole.
        bool taken;
        if (ex->inflater) {
            taken = ex->inflater->feed(data.constData(), data.size(), deliver);
        } else if (ex->request.onChunk && ex->response.bodySize + data.size() <= ex->maxBody) {
            ex->response.bodySize += data.size();
            ex->request.onChunk(data); // shared, not copied
            taken = true;
        } else {
            taken = deliver(data.constData(), data.size());
        }
        if (!taken) {
            if (ex->abortReason.isEmpty())
                ex->abortReason = QStringLiteral("Unreadable answer body (bad compressed data)");
            ex->reply->abort();
            return;
        }
        if (ex->request.onProgress)
            ex->request.onProgress(ex->received, ex->total);
    };
    connect(reply, &QNetworkReply::readyRead, this, drain);
    connect(reply, &QNetworkReply::finished, this, [this, weak, takeHead, drain] {
        auto ex = weak.lock();
        if (!ex || ex->done)
            return;
        if (!ex->stoppedAtHead && ex->abortReason.isEmpty()) {
            takeHead();
            drain(); // whatever the reply still holds
        }
        if (ex->stoppedAtHead) {
            finish(ex);
            return;
        }
        if (!ex->abortReason.isEmpty()) {
            fail(ex, ex->abortReason);
            return;
        }
        const QNetworkReply::NetworkError error = ex->reply->error();
        if (error != QNetworkReply::NoError && !(ex->headSeen && isHttpStatusError(error))) {
            fail(ex, error == QNetworkReply::RemoteHostClosedError && ex->headSeen
                         ? QStringLiteral("Connection closed before the whole answer arrived")
                         : ex->reply->errorString());
            return;
        }
        if (!ex->headSeen) {
            fail(ex, QStringLiteral("No HTTP answer"));
            return;
        }
        // Qt sometimes takes a connection closed early for the end of the body: the announced
        // length of the bytes on the wire tells.
        if (ex->total >= 0 && ex->received < ex->total && ex->response.status != 204
            && ex->response.status != 304) {
            fail(ex, QStringLiteral("Connection closed before the whole answer arrived"));
            return;
        }
        if (ex->inflater && ex->received > 0 && !ex->inflater->complete()) {
            fail(ex, QStringLiteral("Unreadable answer body (compressed data ends early)"));
            return;
        }
        finish(ex);
    });
    return future;
}

void HttpClient::finish(const std::shared_ptr<Exchange> &exchange)
{
    exchange->done = true;
    if (exchange->deadline)
        exchange->deadline->stop();
    bool written = true;
    if (exchange->file) {
        written = exchange->file->flush();
        exchange->file->close();
    }
    m_exchanges.removeOne(exchange);
    exchange->reply->deleteLater();
    if (!written) {
        QFile::remove(exchange->request.bodyFile);
        exchange->promise.setException(std::make_exception_ptr(
            AppError(QStringLiteral("Cannot write %1 (%2)").arg(exchange->request.bodyFile, urlForMessage(exchange->request.url)))));
    } else {
        exchange->promise.addResult(std::move(exchange->response));
    }
    exchange->promise.finish();
}

void HttpClient::fail(const std::shared_ptr<Exchange> &exchange, const QString &reason)
{
    exchange->done = true;
    if (exchange->deadline)
        exchange->deadline->stop();
    if (exchange->file) {
        exchange->file->close();
        exchange->file->remove();
    }
    m_exchanges.removeOne(exchange);
    exchange->reply->deleteLater();
    // Each part on its own: a redacted value runs to the end of its URL, never into the text around.
    const QString message = QStringLiteral("%1 (%2)").arg(redactUrl(reason), urlForMessage(exchange->request.url));
    exchange->promise.setException(std::make_exception_ptr(AppError(message)));
    exchange->promise.finish();
}

} // namespace zelvani
