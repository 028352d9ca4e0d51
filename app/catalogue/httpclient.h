#pragma once

// The one HTTP client every caller uses. It lives on the thread that created it (the UI thread in
// the app) and answers through futures.
// - The deadline covers the whole exchange (connection, head and body): a timer aborts the reply.
// - Headers go out exactly as asked, in order; Qt adds only its transport headers (Host,
//   Connection, Accept-Language), and the client asks for "gzip" unless the caller sets
//   Accept-Encoding.
// - The client inflates a gzip or deflate Content-Encoding itself (never Qt), so callers always see
//   the plain body and a compressed body cut short fails like any other.
// - Only http and https URLs are fetched.
// - Transport failures (refused, time-out, unreadable body) fail the future with an AppError whose
//   message names the URL, redacted. A status of 4xx/5xx is an answer, not a failure.

#include "apperror.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zelvani {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse;

struct HttpRequest {
    HttpRequest() = default;
    HttpRequest(QString url) : url(std::move(url)) {} // NOLINT: a request is often just its URL

    QString url;
    HttpHeaders headers;
    int deadlineMs = 0;      // whole exchange; 0 = no limit
    int headDeadlineMs = 0;  // until the response head arrives (connection time-out); 0 = no limit
    int idleTimeoutMs = 0;   // longest silence while the body flows; 0 = no limit
    // Largest plain (inflated) body accepted; a longer one fails the exchange. 0 = no limit.
    qint64 maxBodyBytes = 0;
    // > 0: at most this much of the body waits unread in memory; beyond it the socket is not read,
    // so a consumer slower than the network paces the transfer instead of piling it up.
    qint64 readBufferBytes = 0;
    // Write the plain body into this file as it arrives instead of keeping it (2xx answers only;
    // the file is removed again when the transfer fails).
    QString bodyFile;
    // Called once the head is in; answering false ends the exchange there (the body is not read)
    // and the future completes with the head only.
    std::function<bool(const HttpResponse &head)> onHead;
    // Receives the plain body piece by piece instead of keeping it.
    std::function<void(const QByteArray &chunk)> onChunk;
    // Bytes received on the wire so far and the announced total (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> onProgress;
};

struct HttpResponse {
    QString url;          // as requested
    int status = 0;
    HttpHeaders headers;  // as received
    QByteArray body;      // empty when the body went to a file or a chunk callback
    qint64 bodySize = 0;  // plain bytes received

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool isSuccess() const { return status >= 200 && status <= 299; }
    // The body as text in the declared charset; ISO-8859-1 when none (or an unknown one) is declared.
    QString text() const;
    // For JSON answers: as text(), except that a JSON type without a charset is read as UTF-8 when
    // the bytes are valid UTF-8 (else ISO-8859-1).
    QString jsonText() const;
};

// Decodes a body by the charset of a Content-Type value (see HttpResponse::text/jsonText).
QString decodeHttpText(const QByteArray &body, const QByteArray &contentType, bool jsonUtf8 = false);

// Removes user names, passwords and tokens from URLs inside a text: user info, credential and
// token query values, and the user/password segments of Xtream stream paths.
QString redactUrl(const QString &text);

// True for a URL that parses with the scheme http or https and a host.
bool isHttpUrl(const QString &url);

class HttpClient : public QObject
{
public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    QFuture<HttpResponse> get(HttpRequest request);
    // Ends every exchange in flight; their futures fail with a "cancelled" AppError.
    void abortAll();

private:
    struct Exchange;
    void finish(const std::shared_ptr<Exchange> &exchange);
    void fail(const std::shared_ptr<Exchange> &exchange, const QString &reason);

    QNetworkAccessManager *m_manager;
    QList<std::shared_ptr<Exchange>> m_exchanges;
};

} // namespace zelvani
