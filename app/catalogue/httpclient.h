#pragma once

// The one HTTP client every caller uses. It lives on the thread that created it (the UI thread in
// the app) and answers through futures; each exchange finishes exactly once, whatever ends it.
// - The deadline covers the whole exchange (connection, head and body, every redirect hop).
// - Headers go out exactly as asked, in order, with only the transport's own "Host" and
//   "Connection: close" beside them (see HttpWire): nothing else is added.
// - A gzip or deflate Content-Encoding is inflated by the client, piece by piece as it arrives,
//   so callers always see the plain body and a compressed body cut short fails like any other.
//   Every body has a cap on its plain bytes (see maxBodyBytes).
// - Only http and https URLs are fetched. Redirects are followed for at most 10 hops, to http(s)
//   targets only, never from https to http, and only to URLs the request allows; a redirect not
//   followed is the answer (its 3xx status), never a failure.
// - Transport failures (refused, time-out, unreadable or cut answer) fail the future with an
//   AppError whose message names the URL, redacted. A status of 3xx/4xx/5xx is an answer.

#include "apperror.h"
#include "redaction.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace zelvani {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse;

// Holds a streamed body back while its consumer is behind. The consumer counts the bytes it was
// handed (add) and those it has worked off (remove), on any thread; while more than `maxPending`
// wait, the client reads no more from the socket and inflates no further (TCP then holds the
// peer back), and it goes on once they are down to half of that. A stalled consumer so costs
// `maxPending` and one piece read or inflated, whatever the server sends.
class BodyPacer
{
public:
    explicit BodyPacer(qint64 maxPending) : m_max(std::max<qint64>(1, maxPending)) {}

    void add(qint64 bytes);
    void remove(qint64 bytes);
    qint64 pending() const;
    qint64 peakPending() const; // the most that ever waited
    bool holding() const;       // the client waits for the backlog to go down

private:
    friend class HttpClient;
    // False when the backlog is within the bound; else `wake` runs (on the thread that removes,
    // under the pacer's lock) once it is down to half.
    bool holdUntilDrained(std::function<void()> wake);
    void cancel(); // the exchange ended: no wake any more

    mutable std::mutex m_mutex;
    const qint64 m_max;
    qint64 m_pending = 0;
    qint64 m_peak = 0;
    std::function<void()> m_wake;
};

struct HttpRequest {
    HttpRequest() = default;
    HttpRequest(QString url) : url(std::move(url)) {} // NOLINT: a request is often just its URL

    QString url;
    HttpHeaders headers;
    int deadlineMs = 0;      // whole exchange; 0 = no limit
    int headDeadlineMs = 0;  // until the response head arrives (connection time-out); 0 = no limit
    // Fails the exchange ("No answer within N s") once fewer than stallMinBytes body bytes arrived
    // in the last stallWindowMs; 0 = no such limit. A trickle is a stall, not a download.
    int stallWindowMs = 0;
    qint64 stallMinBytes = 1;
    // Every URL of the exchange, the first and each redirect target, must pass this when set; a
    // redirect to one that does not is not followed.
    std::function<bool(const QUrl &url)> allowUrl;
    // At most this much of the body waits unread in the socket (0: 1 MiB), so a consumer slower
    // than the network paces the transfer instead of piling it up.
    qint64 readBufferBytes = 0;
    // Paces a body given to onChunk and worked off elsewhere (see BodyPacer).
    std::shared_ptr<BodyPacer> pacer;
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
inline constexpr int kMaxRedirectHops = 10;
inline constexpr qint64 kMaxStreamedBodyBytes = qint64(4) << 30;

struct HttpResponse {
    QString url;          // as requested (redirects followed or not)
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
    void startHop(const std::shared_ptr<Exchange> &exchange);
    void takeHead(const std::shared_ptr<Exchange> &exchange, int status, const HttpHeaders &headers);
    bool takeBody(const std::shared_ptr<Exchange> &exchange, const QByteArray &piece);
    // Inflates the compressed bytes held back: all of them, or with a pacer a step at a time until
    // it holds them again.
    void inflateHeld(const std::shared_ptr<Exchange> &exchange);
    // True (and the wire paused) when the consumer is behind.
    bool holdIfBehind(const std::shared_ptr<Exchange> &exchange);
    void goOn(const std::shared_ptr<Exchange> &exchange);
    void bodyEnded(const std::shared_ptr<Exchange> &exchange);
    // The one way an exchange ends: the first call settles it, later ones do nothing.
    void complete(const std::shared_ptr<Exchange> &exchange, const QString &failure = {});

    QList<std::shared_ptr<Exchange>> m_exchanges;
};

} // namespace zelvani
