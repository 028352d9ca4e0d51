// The Xtream requests made while browsing: short guides and series episodes, with their caches.
#include "xtreamclient.h"

#include "cataloguelog.h"
#include "futureutil.h"
#include "httpclient.h"
#include "jsonlists.h"
#include "textclassify.h"
#include "xtreamlibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QStringDecoder>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace zelvani {

namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kShortEpgLifetimeSeconds = 5 * 60;

// The client of the on-demand requests (UI thread), owned by the application.
HttpClient &onDemandClient()
{
    // The QPointer turns null if the application deletes the client, so the next call builds a
    // fresh one parented to the application instead of handing out a reference to a destroyed
    // object.
    static QPointer<HttpClient> client;
    if (!client)
        client = new HttpClient(QCoreApplication::instance());
    return *client;
}

// Every browsing request sends these headers; the Accept value asks the panel for a JSON answer.
HttpHeaders apiHeaders()
{
    return {{"User-Agent", "ZelvaniPlayer/1.2"}, {"Accept", "application/json"}};
}

// One cached short guide: its programmes are served only while the current UTC time is before
// expiry. An expired entry is not removed; it is overwritten by the next stored answer.
struct ShortEpgEntry {
    QDateTime expiry;
    QList<EpgProgramme> programmes;
};

// Body caps passed to the requests as maxBodyBytes: 4 << 20 is 4,194,304 bytes for a short guide,
// and 32 << 20 is 33,554,432 bytes for series information.
constexpr qint64 kMaxShortEpgBytes = qint64(4) << 20;
constexpr qint64 kMaxSeriesInfoBytes = qint64(32) << 20;

// What requestSeriesAnswer hands on: the series, with its seasons when the answer was a 200. The
// flag tells fetchSeriesInfo whether the series may go into seriesResults.
struct SeriesAnswer {
    SeriesEntry series;
    bool cacheable = false; // only successful answers are kept
};

// Callers asking for the same thing while its request is in flight share that request, and each
// gets a future of its own: a Qt 6.4 future keeps a single continuation, so one future handed to
// two callers that chain on it would leave one of them waiting for ever.
template <typename T>
class Flights
{
public:
    // Everyone sharing one request. Each waiter has its own promise, started at once so that its
    // future reports running until the request ends.
    struct Waiters {
        std::vector<std::shared_ptr<QPromise<T>>> promises;

        // The promise is held through a shared_ptr, so the list keeps it alive until resolve or
        // fail finishes it; the returned future belongs to this caller alone.
        QFuture<T> add()
        {
            auto promise = std::make_shared<QPromise<T>>();
            promise->start();
            promises.push_back(promise);
            return promise->future();
        }
        // Hands every waiter the same value and finishes its future. Because end() runs first in
        // both users, no caller can join this list after it has been resolved.
        void resolve(const T &value)
        {
            for (const auto &promise : promises) {
                promise->addResult(value);
                promise->finish();
            }
        }
        // Like resolve, but each future carries the same exception, so every caller's result() or
        // onFailed sees the one error.
        void fail(std::exception_ptr error)
        {
            for (const auto &promise : promises) {
                promise->setException(error);
                promise->finish();
            }
        }
    };
    // The token tells this request apart from a later one under the same key. The waiters are
    // shared, so the continuation's copy of the Flight still reaches them after the map entry is
    // gone.
    struct Flight {
        quint64 token;
        std::shared_ptr<Waiters> waiters;
    };

    // One more caller of the request in flight under `key`, if there is one.
    std::optional<QFuture<T>> join(const QString &key)
    {
        // Nothing is in flight under this key, so the caller has to begin a request of its own.
        const auto it = m_flights.find(key);
        if (it == m_flights.end())
            return std::nullopt;
        return it->waiters->add();
    }
    // A new request under `key`; its waiters outlive a clear() of the map.
    Flight begin(const QString &key)
    {
        // One counter per Flights<T> type, starting at 1. Tokens are therefore unique among the
        // requests of one kind.
        static quint64 lastToken = 0;
        Flight flight{++lastToken, std::make_shared<Waiters>()};
        // QHash::insert replaces an existing entry under the key, so after clear() and a new
        // begin() the older request no longer owns the key.
        m_flights.insert(key, flight);
        return flight;
    }
    // The request is over: its entry goes, unless a newer request took the key since.
    void end(const QString &key, quint64 token)
    {
        const auto it = m_flights.find(key);
        // Example: request 3 is cleared away and request 4 takes the same key. When 3 finishes,
        // its token does not match and the entry of 4 stays, so callers can still join 4.
        if (it != m_flights.end() && it->token == token)
            m_flights.erase(it);
    }
    // Only the entries go. Running requests carry on, and their waiters are still resolved through
    // the Flight copies held by the continuations.
    void clear() { m_flights.clear(); }

private:
    QHash<QString, Flight> m_flights;
};

// Process-wide caches, UI thread only. The epoch moves when they are cleared, so an answer to a
// request made before is not stored after (a forced reload's clear stays a clear).
quint64 s_cacheEpoch = 0;

// Keyed by account key + "|" + stream id. Entries stay until clearXtreamCaches or a newer answer
// replaces them.
QHash<QString, ShortEpgEntry> &shortEpgCache()
{
    static QHash<QString, ShortEpgEntry> cache;
    return cache;
}

// Keyed by account key + "|" + series id. It holds only cacheable answers and keeps them until
// clearXtreamCaches.
QHash<QString, SeriesEntry> &seriesResults()
{
    static QHash<QString, SeriesEntry> cache;
    return cache;
}

Flights<SeriesEntry> &seriesInFlight()
{
    static Flights<SeriesEntry> flights;
    return flights;
}

Flights<QList<EpgProgramme>> &shortEpgInFlight()
{
    static Flights<QList<EpgProgramme>> flights;
    return flights;
}

Json parseJson(const QString &text)
{
    // With no callback and exceptions turned off, malformed text gives a discarded value instead
    // of throwing. That value is not an object, so the callers' is_object checks turn it away.
    return Json::parse(text.toStdString(), nullptr, false);
}

const Json &member(const Json &object, const char *key)
{
    // A shared null is returned for a missing key, so calls such as jsonText(member(item,
    // "title")) need no checks of their own.
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// ISO 8601 with a space allowed between date and time; local time without a zone; in UTC.
std::optional<QDateTime> isoTime(QString text)
{
    text = text.trimmed();
    // A text with a space right after its ten-character date part gets a "T" there, the separator
    // Qt's ISO parser expects.
    if (text.size() > 10 && text[10] == u' ')
        text[10] = u'T';
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // A time Qt cannot read gives none, and shortEpgProgrammes then skips that programme.
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

// Each object with a non-empty decoded title becomes a programme. Times come from the epoch-second
// fields when both are usable, otherwise from the ISO "start" and "end" texts; an item with
// neither is skipped.
QList<EpgProgramme> shortEpgProgrammes(const Json &listings)
{
    QList<EpgProgramme> programmes;
    for (const Json &item : listings) {
        if (!item.is_object())
            continue;
        EpgProgramme programme;
        programme.title = decodeShortEpgText(jsonText(member(item, "title")));
        if (programme.title.isEmpty())
            continue;
        programme.description = decodeShortEpgText(jsonText(member(item, "description")));
        const std::optional<qint64> s = lenientInt(member(item, "start_timestamp"));
        const std::optional<qint64> e = lenientInt(member(item, "stop_timestamp"));
        // Example: start 1000 and stop 1000 fail the *s < *e test, and so does a start of 0, so
        // both cases fall back to the ISO fields.
        if (s && e && *s > 0 && *s < *e) {
            programme.start = QDateTime::fromSecsSinceEpoch(*s, Qt::UTC);
            programme.stop = QDateTime::fromSecsSinceEpoch(*e, Qt::UTC);
        } else {
            const std::optional<QDateTime> start = isoTime(jsonText(member(item, "start")));
            const std::optional<QDateTime> stop = isoTime(jsonText(member(item, "end")));
            if (!start || !stop)
                continue;
            programme.start = *start;
            programme.stop = *stop;
        }
        programmes.append(programme);
    }
    return programmes;
}

QString twoDigits(int n)
{
    // Pads to at least two digits: 3 gives "03", 12 gives "12", and 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Seasons gathered in the order first seen; a later list with the same number replaces the
// earlier one in its place. Linear in the number of seasons.
class SeasonGatherer
{
public:
    void setSeason(int season, QList<SeriesEpisode> episodes)
    {
        // try_emplace stores the current size only when the season is new, and that is the slot
        // emplace_back fills next. Example: seasons 1, 2, 1 give the vector [1, 2], and the second
        // list for season 1 replaces the one at position 0.
        const auto [it, added] = m_index.try_emplace(season, m_seasons.size());
        if (added)
            m_seasons.emplace_back(season, std::move(episodes));
        else
            m_seasons[it->second].second = std::move(episodes);
    }
    // Hands the seasons to SeasonMap in first-seen order, without copying the episode lists.
    SeasonMap take() { return SeasonMap(std::move(m_seasons)); }

private:
    std::vector<SeasonMap::Season> m_seasons;
    std::unordered_map<int, size_t> m_index;
};

void readSeasonEpisodes(const QString &seasonKey, simdjson::dom::array episodes, const SeriesEntry &series,
                        const XtreamClient &client, SeasonGatherer &seasons);

QFuture<SeriesAnswer> requestSeriesAnswer(const XtreamClient &client, const SeriesEntry &series, qint64 seriesId)
{
    // get_series_info for one id, with a 15-second deadline and the 32 MiB cap.
    HttpRequest request(client.apiUrl({{QStringLiteral("action"), QStringLiteral("get_series_info")},
                                       {QStringLiteral("series_id"), QString::number(seriesId)}}));
    request.headers = apiHeaders();
    request.deadlineMs = 15 * 1000;
    request.maxBodyBytes = kMaxSeriesInfoBytes;
    // The lambda captures client and series by value, so both stay usable after the caller's stack
    // is gone.
    return onDemandClient().get(std::move(request)).then([client, series](const HttpResponse &response) {
        // A body that is not JSON fails whatever the status; a JSON answer other than 200 leaves
        // the series as it was (and is asked again next time).
        const std::optional<SeasonMap> seasons = seriesInfoSeasons(response.jsonText().toUtf8(), series, client);
        if (!seasons)
            throw AppError(QStringLiteral("The series information is not readable (%1)").arg(redactUrl(response.url)));
        if (response.status != 200)
            return SeriesAnswer{series, false};
        return SeriesAnswer{series.withSeasons(*seasons), true};
    });
}

} // namespace

void clearXtreamCaches()
{
    // The epoch moves before the maps are emptied. Continuations of requests already running then
    // find it different from the one they captured and do not store their answers.
    ++s_cacheEpoch;
    shortEpgCache().clear();
    seriesResults().clear();
    seriesInFlight().clear();
    shortEpgInFlight().clear();
}

QString decodeShortEpgText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Aborting on decoding errors makes any character outside the Base64 alphabet, such as a space
    // or most punctuation, fail the decode, so ordinary text takes the fallback.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok) {
        // The decoder is stateless, so hasError reports on this one decode only.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString plain = QString(utf8.decode(decoded.decoded)).trimmed();
        // The decoded form is used only when it is valid UTF-8 and not blank; otherwise the
        // trimmed original is entity-decoded instead.
        if (!utf8.hasError() && !plain.isEmpty())
            return decodeHtmlEntities(plain);
    }
    return decodeHtmlEntities(trimmed);
}

QFuture<QList<EpgProgramme>> XtreamClient::fetchShortEpg(qint64 streamId) const
{
    // The order of the checks: a fresh cache entry, then a request already in flight, and only
    // then a new request.
    const QString key = accountKey() + u'|' + QString::number(streamId);
    const auto cached = shortEpgCache().constFind(key);
    if (cached != shortEpgCache().constEnd() && QDateTime::currentDateTimeUtc() < cached->expiry)
        return readyFuture(cached->programmes);
    if (std::optional<QFuture<QList<EpgProgramme>>> joined = shortEpgInFlight().join(key))
        return *joined;

    // Asks for at most 8 programmes, with an 8-second deadline and the 4 MiB cap.
    HttpRequest request(apiUrl({{QStringLiteral("action"), QStringLiteral("get_short_epg")},
                                {QStringLiteral("stream_id"), QString::number(streamId)},
                                {QStringLiteral("limit"), QStringLiteral("8")}}));
    request.headers = apiHeaders();
    request.deadlineMs = 8 * 1000;
    request.maxBodyBytes = kMaxShortEpgBytes;
    // The flight is registered and the first waiter added before the request starts, so callers
    // arriving meanwhile join it.
    const auto flight = shortEpgInFlight().begin(key);
    QFuture<QList<EpgProgramme>> first = flight.waiters->add();
    onDemandClient()
        .get(std::move(request))
        .then([key, epoch = s_cacheEpoch](const HttpResponse &response) {
            // A non-200 answer gives an empty list that is not cached, so the next call asks
            // again.
            if (response.status != 200)
                return QList<EpgProgramme>();
            const Json json = parseJson(response.jsonText());
            if (!json.is_object() || !member(json, "epg_listings").is_array())
                return QList<EpgProgramme>();
            const QList<EpgProgramme> programmes = shortEpgProgrammes(member(json, "epg_listings"));
            // Any 200 JSON object with a listings array is stored, even one whose list came out
            // empty.
            if (epoch == s_cacheEpoch)
                shortEpgCache().insert(key, {QDateTime::currentDateTimeUtc().addSecs(kShortEpgLifetimeSeconds), programmes});
            return programmes;
        })
        .onFailed([](const AppError &error) {
            qCInfo(lcCatalogue) << "Short guide failed:" << error.message();
            return QList<EpgProgramme>();
        })
        .then([key, flight](const QList<EpgProgramme> &programmes) {
            // The entry leaves the map before the waiters are resolved, so a later call hits the
            // cache or starts afresh rather than joining waiters already answered.
            shortEpgInFlight().end(key, flight.token);
            flight.waiters->resolve(programmes);
        });
    // Returns the first caller's own future, not the end of the chain, which carries no value.
    return first;
}

QFuture<SeriesEntry> XtreamClient::requestSeriesInfo(const SeriesEntry &series, qint64 seriesId) const
{
    // No cache and no sharing here: every call sends a request and fails the way
    // requestSeriesAnswer fails.
    return requestSeriesAnswer(*this, series, seriesId).then([](const SeriesAnswer &answer) { return answer.series; });
}

QFuture<SeriesEntry> XtreamClient::fetchSeriesInfo(const SeriesEntry &series) const
{
    // Without a series id there is nothing to ask for, so the series comes back unchanged at once.
    if (!series.seriesId)
        return readyFuture(series);
    const QString key = accountKey() + u'|' + QString::number(*series.seriesId);
    if (const auto done = seriesResults().constFind(key); done != seriesResults().constEnd())
        return readyFuture(*done);
    if (std::optional<QFuture<SeriesEntry>> joined = seriesInFlight().join(key))
        return *joined;

    const auto flight = seriesInFlight().begin(key);
    QFuture<SeriesEntry> first = flight.waiters->add();
    // The continuation takes the QFuture itself, so it runs on failure too; result() then rethrows
    // the error into the catch below.
    requestSeriesAnswer(*this, series, *series.seriesId).then([key, flight, epoch = s_cacheEpoch](QFuture<SeriesAnswer> done) {
        // Ends the flight whether the request succeeded or failed, and before resolving, for the
        // same reason as with short guides.
        seriesInFlight().end(key, flight.token);
        try {
            const SeriesAnswer answer = done.result();
            // The result is kept only when it came from a 200 answer and no clear has happened
            // since the request began.
            if (answer.cacheable && epoch == s_cacheEpoch)
                seriesResults().insert(key, answer.series);
            flight.waiters->resolve(answer.series);
        } catch (...) {
            flight.waiters->fail(std::current_exception());
        }
    });
    return first;
}

namespace {

void readSeasonEpisodes(const QString &seasonKey, simdjson::dom::array episodes, const SeriesEntry &series,
                        const XtreamClient &client, SeasonGatherer &seasons)
{
    using jsonlists::textOf;
    bool numeric = false;
    // A season key that is not a base-10 integer counts as season 1. Example: "2" gives 2, and
    // "S1" gives 1.
    int season = seasonKey.toInt(&numeric, 10);
    if (!numeric)
        season = 1;
    QList<SeriesEpisode> list;
    for (const simdjson::dom::element item : episodes) {
        if (!item.is_object())
            continue;
        const QString id = textOf(item["id"]).trimmed();
        if (id.isEmpty())
            continue;
        // An episode with no usable number takes its position among the kept episodes plus one, so
        // the third kept item without "episode_num" becomes episode 3.
        const int number = int(jsonlists::intOf(item["episode_num"]).value_or(list.size() + 1));
        // When "container_extension" is missing, or present but blank, the extension is "mp4".
        QString extension = jsonlists::has(item, "container_extension") ? textOf(item["container_extension"]).trimmed()
                                                                        : QStringLiteral("mp4");
        if (extension.isEmpty())
            extension = QStringLiteral("mp4");
        const QString title = decodeHtmlEntities(textOf(item["title"]).trimmed());
        // With no title, the display name is built from the series title. Example: season 2,
        // episode 5 of "Show" gives "Show S02E05".
        const QString display = title.isEmpty()
                                  ? series.title + QStringLiteral(" S") + twoDigits(season) + u'E' + twoDigits(number)
                                  : stripPattern(title, xtreamTitlePattern());
        PlaylistEntry entry;
        // The prefix keeps episode ids apart from other entries' ids.
        entry.id = QStringLiteral("xt_ep_") + id;
        entry.name = title.isEmpty() ? display : title;
        entry.title = display;
        entry.url = client.episodeUrl(id, extension);
        entry.alternateUrl = entry.url;
        entry.logoUrl = series.coverUrl;
        entry.group = series.group;
        entry.regionCode = series.regionCode;
        entry.regionName = series.regionName;
        entry.quality = series.quality;
        entry.epgName = display;
        entry.kind = MediaKind::Series;
        bool isNumber = false;
        // The stream id is set only when the episode id parses as a whole 64-bit integer.
        const qint64 streamId = id.toLongLong(&isNumber);
        if (isNumber)
            entry.streamId = streamId;
        list.append(SeriesEpisode{season, number, entry});
    }
    if (list.isEmpty())
        return;
    // stable_sort keeps the API's order among episodes that share a number.
    std::stable_sort(list.begin(), list.end(), [](const SeriesEpisode &a, const SeriesEpisode &b) { return a.episode < b.episode; });
    // A season left with no usable episodes was dropped above and never reaches the gatherer.
    seasons.setSeason(season, std::move(list));
}

} // namespace

std::optional<SeasonMap> seriesInfoSeasons(const QByteArray &json, const SeriesEntry &series, const XtreamClient &client)
{
    // padded_string copies the bytes and adds the trailing padding simdjson's parser requires.
    const simdjson::padded_string text(json.constData(), size_t(json.size()));
    simdjson::dom::parser parser;
    jsonlists::sizeParser(parser, text.size());
    simdjson::dom::element document;
    // Text that is not JSON gives none, and requestSeriesAnswer turns that into a failure.
    if (parser.parse(text).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    SeasonGatherer seasons;
    simdjson::dom::object byName;
    simdjson::dom::array byPosition;
    if (!document.is_object()) {
        // JSON that is not an object leaves the series' existing seasons as they were.
        return series.seasons; // another shape: the series as it was
    } else if (document["episodes"].get(byName) == simdjson::SUCCESS) {
        for (const auto field : byName) {
            simdjson::dom::array list;
            if (field.value.get(list) == simdjson::SUCCESS)
                readSeasonEpisodes(jsonlists::qs(field.key), list, series, client, seasons);
        }
    } else if (document["episodes"].get(byPosition) == simdjson::SUCCESS) {
        int index = 0;
        for (const simdjson::dom::element item : byPosition) {
            ++index;
            simdjson::dom::array list;
            if (item.get(list) == simdjson::SUCCESS)
                readSeasonEpisodes(QString::number(index), list, series, client, seasons);
        }
    }
    // When "episodes" is neither an object nor an array, the gatherer is still empty and the
    // series ends up with no seasons.
    return seasons.take();
}

} // namespace zelvani
