#pragma once

// The one HTTP client every caller uses. It lives on the thread that created it (the UI thread in
// the app) and answers through futures.
// - The deadline covers the whole exchange (connection, head and body): a timer aborts the reply.
// - Headers go out exactly as asked, in order; Qt adds only its transport headers (Host,
//   Connection, Accept-Language), and the client asks for "gzip" unless the caller sets
//   Accept-Encoding.
// - The client inflates a gzip or deflate Content-Encoding itself (never Qt), piece by piece as it
//   arrives, so callers always see the plain body and a compressed body cut short fails like any
//   other. Every body has a cap on its plain bytes (see maxBodyBytes).
// - Only http and https URLs are fetched.
// - Transport failures (refused, time-out, unreadable body) fail the future with an AppError whose
//   message names the URL, redacted. A status of 4xx/5xx is an answer, not a failure.

#include "apperror.h"
#include "redaction.h"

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
    // At most this much of the body waits unread in memory (0: 1 MiB); beyond it the socket is not
    // read, so a consumer slower than the network paces the transfer instead of piling it up.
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
    // Most plain (inflated) body bytes taken; past it the exchange fails ("Answer larger than N
    // bytes"). 0: kMaxHeldBodyBytes for a body kept in memory, kMaxStreamedBodyBytes for one
    // written to a file or to onChunk.
    qint64 maxBodyBytes = 0;
};

inline constexpr qint64 kMaxHeldBodyBytes = qint64(64) << 20;
inline constexpr qint64 kMaxStreamedBodyBytes = qint64(4) << 30;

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

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when none.
QByteArray declaredCharset(const QByteArray &contentType);
// A JSON media type ("application/json", "…+json").
bool isJsonContentType(const QByteArray &contentType);
// Decodes a body by the charset of a Content-Type value (see HttpResponse::text/jsonText).
QString decodeHttpText(const QByteArray &body, const QByteArray &contentType, bool jsonUtf8 = false);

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
