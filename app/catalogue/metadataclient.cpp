/*
 * Fetches catalogue metadata (discover lists, search pages, details, a season's episodes) from a
 * server's metadata endpoint, trying one base URL after another. metadataRequest puts a promise,
 * the candidate bases and the query parameters into a shared PendingRequest, and tryBase sends one
 * GET per base, moving on to the next base whenever an answer does not complete the request. When
 * every base has failed, the future fails with an AppError whose message is meant for the user.
 * The last base that answered "ok" is kept file-wide; metadataBaseUrls puts it first for later
 * requests. The public fetchers wrap metadataRequest and turn the JSON into their result type in a
 * synchronous continuation.
 */
#include "metadataclient.h"

#include "apperror.h"
#include "cataloguelog.h"
#include "httpclient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace zelvani {

using nlohmann::json;

namespace {

// Set only when an answer carries a boolean true "ok", and cleared by resetLastGoodMetadataBase.
std::optional<QString> s_lastGoodBase;

HttpClient &metadataHttp()
{
    // Owned by the application object so that it goes before the event loop's machinery does.
    static QPointer<HttpClient> client;
    // A QPointer goes null if the application object deletes the client, so the next call creates
    // a new one.
    if (!client)
        client = new HttpClient(QCoreApplication::instance());
    return *client;
}

// Held through shared_ptr by every pending continuation, so it outlives each attempt. lastFailure
// holds the message of the most recent failed base; finalMessage turns it into the user-facing
// text.
struct PendingRequest {
    QPromise<json> promise;
    QStringList bases;
    MetadataParams params;
    std::optional<QString> lastFailure;
};

bool mentionsService(const QString &text)
{
    // Case-insensitive, so any capitalisation of the data source's name is caught.
    return text.toLower().contains(QLatin1String("tmdb"));
}

// The message a failure from the service or the transport ends in.
QString finalMessage(const std::optional<QString> &lastFailure)
{
    const QString message = userMessage(lastFailure.value_or(QString()));
    // With no recorded failure, userMessage gets an empty string. A message that is empty, names
    // the source or holds a URL becomes the generic catalog message.
    if (message.isEmpty() || mentionsService(message) || message.contains(QLatin1String("http://"))
        || message.contains(QLatin1String("https://")))
        return catalogUnavailableMessage();
    return message;
}

// The service's own words as the screens show them: control characters (line breaks, escapes
// that could redraw a terminal or a log) removed, at most 300 characters.
QString serviceErrorText(const QString &error)
{
    constexpr qsizetype maxLength = 300;
    QString text;
    text.reserve(error.size());
    for (const QChar c : error)
        if (c.category() != QChar::Other_Control)
            text += c;
    text = text.trimmed();
    if (text.size() > maxLength) {
        text.truncate(maxLength);
        // A cut that would leave a lone high surrogate drops it, so the result can be 299
        // characters long.
        if (text.back().isHighSurrogate())
            text.chop(1); // never half a character
    }
    return text;
}

// 8 << 20 = 8,388,608 bytes, the limit on an answer's body.
constexpr qint64 maxAnswerBytes = qint64(8) << 20;

// Far deeper than any answer of the service. Copying, printing or comparing a JSON value recurses
// once per level, so a hostile answer nested a hundred thousand levels deep would overflow the stack.
constexpr int maxAnswerDepth = 256;

bool nestedTooDeep(const QByteArray &bytes)
{
    // Brackets inside strings are not counted. A backslash escapes the next byte, so \" does not
    // end a string. The scan stops as soon as the depth passes 256.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxAnswerDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

void tryBase(const std::shared_ptr<PendingRequest> &pending, qsizetype index);

// One answer of one base URL: true when it completed the request.
bool takeAnswer(PendingRequest &pending, const QString &base, const HttpResponse &response)
{
    const QByteArray bytes = response.jsonText().toUtf8();
    // With exceptions off, parse gives a discarded value for bad JSON. Mapping "too deep" to
    // discarded reports it as the same unreadable-answer failure, without parsing at all.
    json value = nestedTooDeep(bytes) ? json(json::value_t::discarded)
                                      : json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded()) {
        qCWarning(lcCatalogue) << "metadata answer is not JSON, status" << response.status;
        pending.lastFailure = QStringLiteral("The catalog service sent an unreadable answer.");
        return false;
    }
    if (!value.is_object())
        return false; // not an answer of the service at all; the last failure stays
    const auto ok = value.find("ok");
    // Only a JSON boolean true counts; "ok": 1 or "ok": "true" fall through to the error branch.
    if (ok != value.end() && ok->is_boolean() && ok->get<bool>()) {
        s_lastGoodBase = base;
        pending.promise.addResult(std::move(value));
        pending.promise.finish();
        return true;
    }
    // The service's own words, unless they are empty or name the data source behind it.
    const QString error = jsonText(value, "error").value_or(QString());
    const QString shown = serviceErrorText(error);
    // mentionsService is checked on the raw error, so a source name that the cleanup would not
    // remove still hides the text.
    pending.lastFailure = shown.isEmpty() || mentionsService(error) ? metadataUnavailableMessage() : shown;
    return false;
}

void tryBase(const std::shared_ptr<PendingRequest> &pending, qsizetype index)
{
    // Past the last base, the promise fails with an exception carrying finalMessage of the last
    // recorded failure.
    if (index >= pending->bases.size()) {
        pending->promise.setException(std::make_exception_ptr(AppError(finalMessage(pending->lastFailure))));
        pending->promise.finish();
        return;
    }
    const QString base = pending->bases.at(index);
    HttpRequest request(metadataRequestUrl(base, pending->params));
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "ZelvaniPlayer/1.1"}};
    request.deadlineMs = metadataDeadlineMs;
    request.maxBodyBytes = maxAnswerBytes;
    // Launch::Sync runs the continuation where the HTTP future completes. Capturing pending keeps
    // the request alive. A transport or parse exception is recorded as the last failure before the
    // next base is tried.
    metadataHttp().get(std::move(request)).then(QtFuture::Launch::Sync, [pending, base, index](QFuture<HttpResponse> answer) {
        try {
            if (takeAnswer(*pending, base, answer.result()))
                return;
        } catch (const AppError &error) {
            pending->lastFailure = error.message();
        } catch (const std::exception &error) {
            pending->lastFailure = QString::fromUtf8(error.what());
        }
        tryBase(pending, index + 1);
    });
}

template <typename T, typename Read>
QFuture<T> readAnswer(const QString &serverUrl, const MetadataParams &params, Read read)
{
    // An exception thrown by read, such as the AppError in fetchMetadataDetails, fails the
    // returned future.
    return metadataRequest(serverUrl, params).then(QtFuture::Launch::Sync, [read](const json &answer) { return read(answer); });
}

} // namespace

QString metadataUnavailableMessage()
{
    return QStringLiteral("Unable to load movies & series right now.");
}

QString catalogUnavailableMessage()
{
    return QStringLiteral("Unable to load the catalog right now. Please check your connection and try again.");
}

std::optional<QString> lastGoodMetadataBase()
{
    return s_lastGoodBase;
}

void resetLastGoodMetadataBase()
{
    s_lastGoodBase.reset();
}

QStringList metadataBaseUrls(const QString &serverUrl)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString base = serverUrl.trimmed();
    // For example, a server URL of "x//" becomes "x"; an empty result falls back to the built-in
    // default server.
    base.remove(trailingSlashes);
    if (base.isEmpty())
        base = QStringLiteral(ZELVANI_DEFAULT_SERVER_URL);
    QStringList bases;
    if (s_lastGoodBase && !s_lastGoodBase->isEmpty())
        bases.append(*s_lastGoodBase);
    // If the last good base equals this server, the list holds it once. Otherwise it is [last
    // good, server], e.g. ["y", "x"].
    if (bases.isEmpty() || bases.first() != base)
        bases.append(base);
    return bases;
}

QString metadataRequestUrl(const QString &base, const MetadataParams &params)
{
    QByteArray query;
    for (const auto &[name, value] : params) {
        if (!query.isEmpty())
            query += '&';
        // Names and values are percent-encoded, for example q = "a b" gives "q=a%20b". The query
        // is then ASCII, so fromLatin1 is enough.
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return base + QStringLiteral("/api/tmdb.php?") + QString::fromLatin1(query);
}

QFuture<json> metadataRequest(const QString &serverUrl, const MetadataParams &params)
{
    auto pending = std::make_shared<PendingRequest>();
    pending->bases = metadataBaseUrls(serverUrl);
    pending->params = params;
    pending->promise.start();
    // The future is taken before the first attempt, which can complete the promise.
    QFuture<json> future = pending->promise.future();
    tryBase(pending, 0);
    return future;
}

QFuture<DiscoverResult> fetchDiscover(const QString &serverUrl)
{
    return readAnswer<DiscoverResult>(serverUrl, {{"action", "discover"}},
                                      [](const json &answer) { return discoverResultFromJson(answer); });
}

QFuture<MetadataSearchPage> searchMetadata(const QString &serverUrl, const QString &query, const QString &type, int page)
{
    const MetadataParams params{{"action", "search"}, {"q", query}, {"type", type}, {"page", QString::number(page)}};
    return readAnswer<MetadataSearchPage>(serverUrl, params,
                                          [page](const json &answer) { return metadataSearchPageFromJson(answer, page); });
}

QFuture<MetadataDetails> fetchMetadataDetails(const QString &serverUrl, const QString &mediaType, qint64 id)
{
    const MetadataParams params{{"action", "details"}, {"type", mediaType}, {"id", QString::number(id)}};
    return readAnswer<MetadataDetails>(serverUrl, params, [](const json &answer) {
        QString error;
        std::optional<MetadataDetails> details = metadataDetailsFromJson(answer, &error);
        // A failed conversion reports its own error text through the future.
        if (!details)
            throw AppError(error);
        return std::move(*details);
    });
}

QFuture<QList<MetadataEpisode>> fetchSeasonEpisodes(const QString &serverUrl, qint64 id, int seasonNumber)
{
    const MetadataParams params{{"action", "season"}, {"id", QString::number(id)}, {"season", QString::number(seasonNumber)}};
    return readAnswer<QList<MetadataEpisode>>(serverUrl, params, [](const json &answer) {
        const auto episodes = answer.find("episodes");
        // A missing "episodes" key gives an empty list, not a failure.
        return episodes == answer.end() ? QList<MetadataEpisode>() : metadataEpisodesFromJson(*episodes);
    });
}

} // namespace zelvani
