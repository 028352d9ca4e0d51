/*
 * Fetches HTTP(S) resources with GET, each request tracked as an Exchange that owns its wire, its
 * timers and the promise behind get()'s future. The wire's head goes to takeHead, which follows a
 * redirect, retries once with Basic credentials, or records the answer. Body pieces go to
 * takeBody, straight to the consumer through deliverPlain or through a GzipInflater in
 * inflateHeld. With a BodyPacer, holdIfBehind pauses the wire and a queued goOn resumes it once
 * the consumer drains. Each path ends in complete(), which acts once per exchange, tears down wire
 * and file and settles the promise.
 */
#include "httpclient.h"

#include "gzipinflater.h"

#include "cataloguelog.h"
#include "httpwire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <utility>

namespace zelvani {

namespace {

// Header names compare without regard to case, so "content-type" matches "Content-Type".
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Read buffer handed to the wire when the request gives no positive readBufferBytes.
constexpr qint64 kReadAheadBytes = qint64(1) << 20;
// Compressed bytes inflated between two looks at the pacer: a bomb inflates about 1,000 to 1,
// so a step adds about 2 MiB at most to what waits.
constexpr qsizetype kPacedInflateStep = 2048;
// Only these statuses are followed as redirects; any other 3xx is a final answer.
constexpr int kRedirectStatuses[] = {301, 302, 303, 307, 308};

// The first header of that name wins; an absent header and an empty value both give an empty
// array.
QByteArray headerIn(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

QString secondsText(int ms)
{
    // Whole seconds print bare, others with one decimal: 30000 gives "30", 2500 gives "2.5".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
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

// An already failed future, for the checks in get() that fail before any exchange exists.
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
    // An undeclared charset is never tried as UTF-8 here and reads as Latin-1.
    return decodeHttpText(body, header("Content-Type"), false);
}

QString HttpResponse::jsonText() const
{
    return decodeHttpText(body, header("Content-Type"), true);
}

// Only parameters after the first ';' are scanned, and the last charset wins: text/xml;
// Charset="UTF-8" gives "utf-8". Empty when none is declared.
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
    // Only the media type before any parameters counts, so "application/ld+json; charset=x" is
    // JSON.
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type.endsWith("/json") || type.endsWith("+json");
}

QString decodeHttpText(const QByteArray &body, const QByteArray &contentType, bool jsonUtf8)
{
    // Order of choice: declared UTF-8 (bad bytes become replacement characters), then undeclared
    // JSON tried as strict UTF-8, then the three UTF-16 names, then Latin-1.
    const QByteArray charset = declaredCharset(contentType);
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(body);
    if (charset.isEmpty() && jsonUtf8) {
        if (isJsonContentType(contentType)) {
            // Stateless decoding of the whole body plus hasError() lets a body with any invalid
            // sequence fall through to Latin-1 instead of carrying replacement characters.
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

void BodyPacer::add(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_pending += bytes;
    m_peak = std::max(m_peak, m_pending);
}

void BodyPacer::remove(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_pending -= bytes;
    // A hold starts above m_max but wakes only at half of it: with m_max 8 MiB, a held exchange
    // resumes once pending falls to 4 MiB. The wake is moved out before it runs, so it fires once.
    if (m_wake && m_pending <= m_max / 2)
        std::exchange(m_wake, {})(); // under the lock: cancel() waits for it, so its target is alive
}

qint64 BodyPacer::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

qint64 BodyPacer::peakPending() const
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

bool BodyPacer::holding() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_wake);
}

bool BodyPacer::holdUntilDrained(std::function<void()> wake)
{
    // At or below the limit nothing is stored and the caller goes on; above it, the wake replaces
    // any earlier one.
    std::lock_guard lock(m_mutex);
    if (m_pending <= m_max)
        return false;
    m_wake = std::move(wake);
    return true;
}

void BodyPacer::cancel()
{
    // remove() runs the wake under this same mutex, so once cancel() returns no wake is running
    // and none will run.
    std::lock_guard lock(m_mutex);
    m_wake = {};
}

// ---- exchanges ----

namespace {

// The time from which the latest `minBytes` body bytes arrived: an exchange stalls once that
// lies a whole window back.
class StallWatch
{
public:
    void start(qint64 minBytes)
    {
        m_clock.start();
        // At least one byte, so even a zero setting needs data to count as progress.
        m_minBytes = std::max<qint64>(1, minBytes);
        m_recent.clear();
        m_sum = 0;
    }
    void note(qint64 bytes)
    {
        m_recent.push_back({m_clock.elapsed(), bytes});
        m_sum += bytes;
        // Keeps the fewest newest entries that still reach m_minBytes: with a minimum of 100 and
        // notes of 60, 50 and 70, the 60 goes (120 left) but the 50 stays, since 70 alone is too
        // few.
        while (m_recent.size() > 1 && m_sum - m_recent.front().second >= m_minBytes) {
            m_sum -= m_recent.front().second;
            m_recent.pop_front();
        }
    }
    // Until m_minBytes have arrived in all, quiet time counts from start(); after that, from the
    // arrival of the oldest kept entry.
    qint64 quietForMs() const { return m_clock.elapsed() - (m_sum >= m_minBytes ? m_recent.front().first : 0); }

private:
    QElapsedTimer m_clock;
    qint64 m_minBytes = 1;
    std::deque<std::pair<qint64, qint64>> m_recent; // (ms, bytes), the fewest that reach m_minBytes
    qint64 m_sum = 0;
};

// Why a redirect is not followed; empty when it is (and `target` is where it leads).
QString redirectRefusal(const QUrl &from, const QByteArray &location, int hops, const HttpRequest &request, QUrl &target)
{
    // Checks run in order, so an over-long chain is refused before its Location is parsed.
    if (hops >= kMaxRedirectHops)
        return QStringLiteral("more than %1 hops").arg(kMaxRedirectHops);
    const QUrl relative = QUrl::fromEncoded(location.trimmed());
    if (location.trimmed().isEmpty() || !relative.isValid())
        return QStringLiteral("bad Location");
    // A relative Location resolves against the current hop, not the first URL.
    target = from.resolved(relative);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != u"http" && scheme != u"https") || target.host().isEmpty())
        return QStringLiteral("not an http(s) URL");
    // https to http is refused; http to https passes.
    if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http")
        return QStringLiteral("from https to http");
    // The request's URL filter applies to each redirect target as it does to the first URL in
    // get().
    if (request.allowUrl && !request.allowUrl(target))
        return QStringLiteral("a URL this request may not use");
    return {};
}

bool offersBasicAuth(const HttpHeaders &headers)
{
    // Any WWW-Authenticate value starting with "basic", in any case, counts.
    for (const auto &h : headers)
        if (sameName(h.first, "WWW-Authenticate") && h.second.trimmed().toLower().startsWith("basic"))
            return true;
    return false;
}

} // namespace

// Held by m_exchanges; timers and wire callbacks keep only weak_ptrs, so none of them acts on an
// exchange that is gone.
struct HttpClient::Exchange {
    HttpRequest request;
    QPromise<HttpResponse> promise;
    HttpResponse response;
    QObject *owner = nullptr; // the wire and the timers; goes when the exchange ends
    HttpWire *wire = nullptr;
    QUrl hopUrl;
    int hops = 0;
    // Set before the single retry with credentials, so a second 401 becomes the answer.
    bool authTried = false;
    QTimer *headTimer = nullptr;
    bool headSeen = false;
    bool done = false;
    std::unique_ptr<GzipInflater> inflater;
    std::unique_ptr<QFile> file;
    StallWatch stall;
    // received counts wire bytes before inflation; response.bodySize counts what reached the
    // consumer.
    qint64 received = 0;
    // -1 when Content-Length is missing or not a number.
    qint64 total = -1;
    qint64 maxBody = 0;
    QString abortReason;
    // Pacing (request.pacer): the wire is paused while the consumer is behind; compressed bytes
    // read and not yet inflated wait here, and the end of the body waits for them.
    bool holding = false;
    QByteArray held;
    // Offset in held up to which bytes were inflated; equal to held.size() when nothing waits.
    qsizetype heldAt = 0;
    bool bodyDone = false;
};

HttpClient::HttpClient(QObject *parent) : QObject(parent) {}

HttpClient::~HttpClient()
{
    abortAll();
}

void HttpClient::abortAll()
{
    // A copy, because complete() removes each exchange from m_exchanges.
    const auto exchanges = m_exchanges;
    for (const auto &exchange : exchanges)
        complete(exchange, QStringLiteral("Request cancelled"));
}

QFuture<HttpResponse> HttpClient::get(HttpRequest request)
{
    // Both checks fail before an exchange exists, so no wire or timer starts.
    if (!isHttpUrl(request.url))
        return failedFuture(QStringLiteral("Invalid URL (%1)").arg(urlForMessage(request.url)));
    if (request.allowUrl && !request.allowUrl(QUrl(request.url)))
        return failedFuture(QStringLiteral("URL not allowed (%1)").arg(urlForMessage(request.url)));

    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->response.url = exchange->request.url;
    exchange->hopUrl = QUrl(exchange->request.url);
    const bool streamed = exchange->request.onChunk || !exchange->request.bodyFile.isEmpty();
    // A positive cap in the request wins; otherwise answers streamed to onChunk or a file get the
    // streamed limit, and bodies held in memory the smaller held one.
    exchange->maxBody = exchange->request.maxBodyBytes > 0 ? exchange->request.maxBodyBytes
                      : streamed                          ? kMaxStreamedBodyBytes
                                                          : kMaxHeldBodyBytes;
    exchange->owner = new QObject(this);
    exchange->promise.start();
    QFuture<HttpResponse> future = exchange->promise.future();
    m_exchanges.append(exchange);
    std::weak_ptr<Exchange> weak = exchange;

    // Each timer is single-shot and parented to owner, so it dies with the exchange; its callback
    // runs only while the exchange lives and is not done.
    auto timer = [weak, owner = exchange->owner](int ms, std::function<void(const std::shared_ptr<Exchange> &, QTimer *)> fired) {
        auto *t = new QTimer(owner);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, owner, [weak, t, fired] {
            if (auto ex = weak.lock(); ex && !ex->done)
                fired(ex, t);
        });
        t->start(ms);
        return t;
    };
    // The overall deadline, spanning every hop and the whole body.
    if (const int ms = exchange->request.deadlineMs; ms > 0)
        timer(ms, [this, ms](const auto &ex, QTimer *) { complete(ex, QStringLiteral("Timed out after %1 s").arg(secondsText(ms))); });
    // Stopped in takeHead only at the final head, so redirects and the auth retry spend the same
    // budget.
    if (const int ms = exchange->request.headDeadlineMs; ms > 0)
        exchange->headTimer = timer(ms, [this, ms](const auto &ex, QTimer *) {
            complete(ex, QStringLiteral("No answer within %1 s").arg(secondsText(ms)));
        });
    if (const int ms = exchange->request.stallWindowMs; ms > 0) {
        exchange->stall.start(exchange->request.stallMinBytes);
        // Rearms for what is left of the window: with 10 s and 4 s quiet it fires again after 6 s;
        // only a full window of quiet fails the exchange.
        timer(ms, [this, ms](const auto &ex, QTimer *t) {
            const qint64 quiet = ex->stall.quietForMs();
            if (ex->holding) // our own consumer is behind, not the server: the window starts again on going on
                t->start(ms);
            else if (quiet < ms)
                t->start(int(ms - quiet));
            else
                complete(ex, QStringLiteral("No answer within %1 s").arg(secondsText(ms)));
        });
    }
    startHop(exchange);
    return future;
}

void HttpClient::startHop(const std::shared_ptr<Exchange> &exchange)
{
    // A redirect or the auth retry drops the previous wire before the next one starts.
    if (exchange->wire) {
        exchange->wire->abort();
        exchange->wire->deleteLater();
    }
    exchange->wire = new HttpWire(exchange->owner);
    HttpHeaders headers = exchange->request.headers;
    if (exchange->authTried) {
        // Credentials come from the current hop URL: user "a" with password "b" sends "Basic "
        // plus the base64 of "a:b".
        const QString user = exchange->hopUrl.userName(QUrl::FullyDecoded) + u':' + exchange->hopUrl.password(QUrl::FullyDecoded);
        headers.append({"Authorization", "Basic " + user.toUtf8().toBase64()});
    }
    std::weak_ptr<Exchange> weak = exchange;
    HttpWire::Callbacks callbacks;
    callbacks.head = [this, weak](const HttpWire::Head &head) {
        if (auto ex = weak.lock(); ex && !ex->done)
            takeHead(ex, head.status, head.headers);
    };
    // Reports takeBody's answer, false once the exchange is gone or ended.
    callbacks.body = [this, weak](const QByteArray &piece) {
        auto ex = weak.lock();
        return ex && takeBody(ex, piece);
    };
    callbacks.done = [this, weak](const QString &error) {
        auto ex = weak.lock();
        if (!ex || ex->done)
            return;
        // Held or uninflated bytes defer the end: bodyDone makes goOn() call bodyEnded() once they
        // are through.
        if (!error.isEmpty())
            complete(ex, error);
        else if (!ex->headSeen)
            complete(ex, QStringLiteral("No HTTP answer"));
        else if (ex->holding || ex->heldAt < ex->held.size())
            ex->bodyDone = true; // ends once what is held back went to the consumer
        else
            bodyEnded(ex);
    };
    exchange->wire->start(exchange->hopUrl, headers, std::move(callbacks),
                          exchange->request.readBufferBytes > 0 ? exchange->request.readBufferBytes : kReadAheadBytes);
}

void HttpClient::bodyEnded(const std::shared_ptr<Exchange> &ex)
{
    // A compressed body that stops before its stream end fails; one with nothing received passes,
    // as there was nothing to inflate.
    if (ex->inflater && ex->received > 0 && !ex->inflater->complete())
        complete(ex, QStringLiteral("Unreadable answer body (compressed data ends early)"));
    else
        complete(ex);
}

void HttpClient::takeHead(const std::shared_ptr<Exchange> &ex, int status, const HttpHeaders &headers)
{
    // Order: redirect, then auth retry, then the answer; only the answer stops the head timer.
    if (std::find(std::begin(kRedirectStatuses), std::end(kRedirectStatuses), status) != std::end(kRedirectStatuses)) {
        const QByteArray location = headerIn(headers, "Location");
        // A redirect status without Location falls through and is answered as it is.
        if (!location.isEmpty()) {
            QUrl target;
            const QString refusal = redirectRefusal(ex->hopUrl, location, ex->hops, ex->request, target);
            if (refusal.isEmpty()) {
                ++ex->hops;
                ex->hopUrl = target;
                startHop(ex);
                return;
            }
            // The 3xx itself is the answer.
            qCInfo(lcCatalogue).noquote() << "Redirect not followed (" + refusal + "):" << urlForMessage(ex->request.url);
        }
    }
    // Retries once, and only when the URL carries a user name and the server offers Basic.
    if (status == 401 && !ex->authTried && !ex->hopUrl.userName().isEmpty() && offersBasicAuth(headers)) {
        ex->authTried = true;
        startHop(ex);
        return;
    }
    ex->headSeen = true;
    if (ex->headTimer)
        ex->headTimer->stop();
    ex->response.status = status;
    ex->response.headers = headers;
    bool ok = false;
    const qint64 announced = ex->response.header("Content-Length").toLongLong(&ok);
    ex->total = ok ? announced : -1;
    const QByteArray encoding = ex->response.header("Content-Encoding").trimmed().toLower();
    // "deflate" uses the same inflater, which detects zlib headers as well as gzip.
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
        ex->inflater = std::make_unique<GzipInflater>();
    // onHead returning false ends the exchange successfully with only the head and an empty body.
    if (ex->request.onHead && !ex->request.onHead(ex->response)) {
        complete(ex); // the head alone is the answer
        return;
    }
    if (ex->done)
        return;
    // Skipped for compressed answers, whose announced length is the compressed size; the cap then
    // applies to inflated output in deliverPlain.
    if (!ex->inflater && ex->total > ex->maxBody) { // announced too large: not worth reading
        complete(ex, QStringLiteral("Answer larger than %1 bytes").arg(ex->maxBody));
        return;
    }
    // Only a success answer goes to the file; an error body stays in response.body.
    if (!ex->request.bodyFile.isEmpty() && ex->response.isSuccess()) {
        ex->file = std::make_unique<QFile>(ex->request.bodyFile);
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        // open() applies the permissions only when it creates the file, so setPermissions()
        // narrows an existing one too.
        if (!ex->file->open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !ex->file->setPermissions(ownerOnly)) {
            ex->file.reset();
            complete(ex, QStringLiteral("Cannot write %1").arg(ex->request.bodyFile));
        }
    }
}

namespace {

// One piece of the plain body into the exchange's sink; false (with the reason set) ends it.
template <typename Exchange> bool deliverPlain(Exchange &ex, const char *data, qsizetype size)
{
    if (ex.done)
        return false; // the consumer ended the exchange with an earlier piece
    if (size <= 0)
        return true;
    // The cap is checked before counting: with maxBody 100 and 90 delivered, a 20-byte piece is
    // refused whole.
    if (ex.response.bodySize + size > ex.maxBody) {
        ex.abortReason = QStringLiteral("Answer larger than %1 bytes").arg(ex.maxBody);
        return false;
    }
    ex.response.bodySize += size;
    // Precedence: onChunk, then the file, then memory.
    if (ex.request.onChunk) {
        ex.request.onChunk(QByteArray(data, size));
    } else if (ex.file) {
        if (ex.file->write(data, size) != size) {
            ex.abortReason = QStringLiteral("Cannot write %1").arg(ex.request.bodyFile);
            return false;
        }
    } else {
        ex.response.body.append(data, size);
    }
    return true;
}

} // namespace

bool HttpClient::takeBody(const std::shared_ptr<Exchange> &ex, const QByteArray &piece)
{
    if (ex->done)
        return false;
    ex->received += piece.size();
    if (ex->request.stallWindowMs > 0)
        ex->stall.note(piece.size());
    if (ex->inflater) {
        // Compressed bytes wait in `held` until inflated; while the pacer holds, they stay there.
        if (ex->heldAt == ex->held.size()) {
            // Once the backlog is used up, held simply shares the new piece instead of growing.
            ex->held = piece;
            ex->heldAt = 0;
        } else {
            ex->held.append(piece);
        }
        if (!ex->holding)
            inflateHeld(ex);
    } else {
        bool taken;
        // Passes the wire's own array under the same cap test as deliverPlain; a piece over the
        // cap goes to deliverPlain, which refuses it.
        if (ex->request.onChunk && ex->response.bodySize + piece.size() <= ex->maxBody) {
            ex->response.bodySize += piece.size();
            ex->request.onChunk(piece); // shared, not copied
            taken = true;
        } else {
            taken = deliverPlain(*ex, piece.constData(), piece.size());
        }
        if (ex->done)
            return false; // the consumer ended it
        if (!taken) {
            complete(ex, ex->abortReason);
            return false;
        }
        // Plain bodies look at the pacer after each piece; compressed ones do so inside
        // inflateHeld().
        if (ex->request.pacer && !ex->holding)
            holdIfBehind(ex);
    }
    if (ex->request.onProgress && !ex->done)
        ex->request.onProgress(ex->received, ex->total);
    return !ex->done;
}

void HttpClient::inflateHeld(const std::shared_ptr<Exchange> &ex)
{
    // Inflated pieces go on as they come out: a small compressed body that inflates to a huge one
    // is stopped at the cap, never held whole. With a pacer, a step at a time between looks at it.
    const bool paced = bool(ex->request.pacer);
    // Unpaced, the whole backlog goes to feed() at once; paced, 2048-byte steps with a pacer check
    // before each.
    while (ex->heldAt < ex->held.size()) {
        if (paced && holdIfBehind(ex))
            return;
        const qsizetype left = ex->held.size() - ex->heldAt;
        const qsizetype step = paced ? std::min(kPacedInflateStep, left) : left;
        const bool taken = ex->inflater->feed(ex->held.constData() + ex->heldAt, step,
                                              [&ex](const char *data, qsizetype size) { return deliverPlain(*ex, data, size); });
        ex->heldAt += step;
        if (ex->done)
            return; // the consumer ended it
        if (!taken) {
            // An abortReason from deliverPlain names the cap or a write error; otherwise the data
            // itself was bad.
            complete(ex, ex->abortReason.isEmpty() ? QStringLiteral("Unreadable answer body (bad compressed data)") : ex->abortReason);
            return;
        }
    }
    ex->held.clear();
    ex->heldAt = 0;
    // A last look, so a consumer left behind by the final pieces pauses the wire before more
    // arrives.
    if (paced)
        holdIfBehind(ex);
}

bool HttpClient::holdIfBehind(const std::shared_ptr<Exchange> &ex)
{
    if (ex->holding)
        return true;
    std::weak_ptr<Exchange> weak = ex;
    QObject *owner = ex->owner;
    // Runs on the consumer's thread, under the pacer's lock; complete() cancels it before the
    // owner goes, and an event queued for an owner that went is dropped with it.
    const bool behind = ex->request.pacer->holdUntilDrained([this, weak, owner] {
        // The wake runs on the consumer's thread, so goOn() is posted to owner's thread and first
        // checks that the exchange still lives.
        QMetaObject::invokeMethod(
            owner,
            [this, weak] {
                if (auto ex = weak.lock(); ex && !ex->done)
                    goOn(ex);
            },
            Qt::QueuedConnection);
    });
    if (!behind)
        return false;
    ex->holding = true;
    if (ex->wire)
        ex->wire->pause();
    return true;
}

void HttpClient::goOn(const std::shared_ptr<Exchange> &ex)
{
    ex->holding = false;
    // Time spent held was the consumer's, so stall measurement starts over here.
    if (ex->request.stallWindowMs > 0)
        ex->stall.start(ex->request.stallMinBytes); // a new window from here
    // May hold again at once, which leaves the wire paused.
    inflateHeld(ex);
    if (ex->done || ex->holding)
        return;
    if (ex->bodyDone)
        bodyEnded(ex);
    else if (ex->wire)
        ex->wire->resume();
}

void HttpClient::complete(const std::shared_ptr<Exchange> &exchange, const QString &failure)
{
    // done is set first, so callbacks set off by the teardown below see the exchange as ended.
    if (exchange->done)
        return;
    exchange->done = true;
    if (exchange->request.pacer)
        exchange->request.pacer->cancel();
    if (exchange->wire)
        exchange->wire->abort();
    exchange->owner->deleteLater(); // the wire and the timers, once their own signals are over
    bool written = true;
    // A failure or a failed flush removes the file, so only a fully written body stays on disk.
    if (exchange->file) {
        if (failure.isEmpty())
            written = exchange->file->flush();
        exchange->file->close();
        if (!failure.isEmpty() || !written)
            exchange->file->remove();
    }
    m_exchanges.removeOne(exchange);
    const QString url = urlForMessage(exchange->request.url);
    if (!failure.isEmpty()) {
        // Each part on its own: a redacted value runs to the end of its URL, never into the text around.
        exchange->promise.setException(std::make_exception_ptr(AppError(QStringLiteral("%1 (%2)").arg(redactUrl(failure), url))));
    } else if (!written) {
        exchange->promise.setException(
            std::make_exception_ptr(AppError(QStringLiteral("Cannot write %1 (%2)").arg(exchange->request.bodyFile, url))));
    } else {
        exchange->promise.addResult(std::move(exchange->response));
    }
    exchange->promise.finish();
}

} // namespace zelvani
