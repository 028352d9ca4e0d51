#include "httpclient.h"

#include "gzipinflater.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace zelvani {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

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

QString decodeHttpText(const QByteArray &body, const QByteArray &contentType, bool jsonUtf8)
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
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(body);
    if (charset.isEmpty() && jsonUtf8) {
        const QByteArray type = parts.value(0).trimmed().toLower();
        if (type.endsWith("/json") || type.endsWith("+json")) {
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

QString redactUrl(const QString &text)
{
    static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@\s]+@)"));
    static const QRegularExpression secretQuery(
        QStringLiteral(R"(([?&;](?:username|user|password|pass|passwd|pwd|token|access_token|refresh_token|auth|)"
                       R"(auth_token|api_key|apikey|key|secret|signature|sig|session|sessionid|sid)=)[^&#\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression streamPath(
        QStringLiteral(R"((/(?:live|movie|series|timeshift)/)[^/?#\s]+/[^/?#\s]+/)"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(secretQuery, QStringLiteral("\\1***"));
    out.replace(streamPath, QStringLiteral("\\1***/***/"));
    return out;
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
        return failedFuture(QStringLiteral("Invalid URL (%1)").arg(redactUrl(request.url)));

    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->response.url = exchange->request.url;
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
    if (exchange->request.readBufferBytes > 0)
        reply->setReadBufferSize(exchange->request.readBufferBytes);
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
        if (!ex->request.bodyFile.isEmpty() && ex->response.isSuccess()) {
            ex->file = std::make_unique<QFile>(ex->request.bodyFile);
            if (!ex->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                ex->abortReason = QStringLiteral("Cannot write %1").arg(ex->request.bodyFile);
                ex->file.reset();
                ex->reply->abort();
                return false;
            }
        }
        return true;
    };

    auto deliver = [weak](const QByteArray &plain) -> bool {
        auto ex = weak.lock();
        if (plain.isEmpty())
            return true;
        ex->response.bodySize += plain.size();
        if (ex->request.maxBodyBytes > 0 && ex->response.bodySize > ex->request.maxBodyBytes) {
            ex->abortReason = QStringLiteral("Answer larger than %1 bytes").arg(ex->request.maxBodyBytes);
            return false;
        }
        if (ex->request.onChunk)
            ex->request.onChunk(plain);
        else if (ex->file)
            return ex->file->write(plain) == plain.size();
        else
            ex->response.body.append(plain);
        return true;
    };

    connect(reply, &QNetworkReply::metaDataChanged, this, [takeHead] { takeHead(); });
    auto drain = [weak, takeHead, deliver] {
        auto ex = weak.lock();
        if (!ex || !takeHead() || ex->reply->bytesAvailable() <= 0)
            return;
        const QByteArray data = ex->reply->readAll();
        ex->received += data.size();
        if (ex->inflater) {
            QByteArray plain;
            const bool fed = ex->inflater->feed(data.constData(), data.size(), [&plain](const char *p, qsizetype n) {
                plain.append(p, n);
                return true;
            });
            if (!fed) {
                ex->abortReason = QStringLiteral("Unreadable answer body (bad compressed data)");
                ex->reply->abort();
                return;
            }
            if (!deliver(plain)) {
                if (ex->abortReason.isEmpty())
                    ex->abortReason = QStringLiteral("Cannot write %1").arg(ex->request.bodyFile);
                ex->reply->abort();
                return;
            }
        } else if (!deliver(data)) {
            if (ex->abortReason.isEmpty())
                ex->abortReason = QStringLiteral("Cannot write %1").arg(ex->request.bodyFile);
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
            AppError(QStringLiteral("Cannot write %1 (%2)").arg(exchange->request.bodyFile, redactUrl(exchange->request.url)))));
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
    const QString message = QStringLiteral("%1 (%2)").arg(redactUrl(reason), redactUrl(exchange->request.url));
    exchange->promise.setException(std::make_exception_ptr(AppError(message)));
    exchange->promise.finish();
}

} // namespace zelvani
