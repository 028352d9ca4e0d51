// The Xtream requests made while browsing: short guides and series episodes, with their caches.
#include "xtreamclient.h"

#include "cataloguelog.h"
#include "futureutil.h"
#include "httpclient.h"
#include "textclassify.h"
#include "xtreamlibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvani {

namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kShortEpgLifetimeSeconds = 5 * 60;

// The client of the on-demand requests (UI thread), owned by the application.
HttpClient &onDemandClient()
{
    // The QPointer turns null if the application destroys the client, and a new one is then built
    // on the next call.
    static QPointer<HttpClient> client;
    if (!client)
        client = new HttpClient(QCoreApplication::instance());
    return *client;
}

HttpHeaders apiHeaders()
{
    return {{"User-Agent", "ZelvaniPlayer/1.2"}, {"Accept", "application/json"}};
}

// A stored short guide with the UTC time until which it is served; a later successful answer
// overwrites it.
struct ShortEpgEntry {
    QDateTime expiry;
    QList<EpgProgramme> programmes;
};

// The series handed on by requestSeriesAnswer, and whether fetchSeriesInfo may store it in
// seriesResults.
struct SeriesAnswer {
    SeriesEntry series;
    bool cacheable = false; // only successful answers are kept
};

// A series request in flight: the token identifies which request owns the key, and the future is
// handed to every caller who asks meanwhile.
struct SeriesRequest {
    quint64 token;
    QFuture<SeriesEntry> future;
};

// Process-wide caches, UI thread only.
QHash<QString, ShortEpgEntry> &shortEpgCache()
{
    static QHash<QString, ShortEpgEntry> cache;
    return cache;
}

// Keyed by account key + "|" + series id. Entries last until clearXtreamCaches.
QHash<QString, SeriesEntry> &seriesResults()
{
    static QHash<QString, SeriesEntry> cache;
    return cache;
}

QHash<QString, SeriesRequest> &seriesInFlight()
{
    static QHash<QString, SeriesRequest> cache;
    return cache;
}

Json parseJson(const QString &text)
{
    // Malformed text gives a discarded value instead of an exception; requestSeriesAnswer tests
    // for it with is_discarded.
    return Json::parse(text.toStdString(), nullptr, false);
}

const Json &member(const Json &object, const char *key)
{
    // Missing keys give a shared null value, which jsonText turns into an empty string.
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// ISO 8601 with a space allowed between date and time; local time without a zone; in UTC.
std::optional<QDateTime> isoTime(QString text)
{
    text = text.trimmed();
    // A space right after the date part becomes "T", so texts that use a space between date and
    // time still parse as ISO.
    if (text.size() > 10 && text[10] == u' ')
        text[10] = u'T';
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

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
        // Epoch seconds are used only when both are present, the start is positive and the start
        // comes before the stop; anything else falls back to the ISO texts.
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
    // Zero-pads to two digits: 7 gives "07", and numbers of three or more digits stay as they are.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QFuture<SeriesAnswer> requestSeriesAnswer(const XtreamClient &client, const SeriesEntry &series, qint64 seriesId)
{
    HttpRequest request(client.apiUrl({{QStringLiteral("action"), QStringLiteral("get_series_info")},
                                       {QStringLiteral("series_id"), QString::number(seriesId)}}));
    request.headers = apiHeaders();
    // Series information gets a 15-second deadline.
    request.deadlineMs = 15 * 1000;
    return onDemandClient().get(std::move(request)).then([client, series](const HttpResponse &response) {
        // A body that is not JSON fails whatever the status; a JSON answer other than 200 leaves
        // the series as it was (and is asked again next time).
        const Json json = parseJson(response.jsonText());
        if (json.is_discarded())
            throw AppError(QStringLiteral("The series information is not readable (%1)").arg(redactUrl(response.url)));
        if (response.status != 200)
            return SeriesAnswer{series, false};
        // A 200 answer that is JSON but not an object keeps the series unchanged and is still
        // stored.
        if (!json.is_object())
            return SeriesAnswer{series, true};
        SeasonMap seasons;
        const Json &episodes = member(json, "episodes");
        if (episodes.is_object()) {
            for (const auto &[key, value] : episodes.items())
                if (value.is_array())
                    parseSeriesEpisodes(QString::fromStdString(key), value, series, client, seasons);
        } else if (episodes.is_array()) {
            // Array positions count from 1, so index 0 becomes season "1".
            for (size_t i = 0; i < episodes.size(); ++i)
                if (episodes[i].is_array())
                    parseSeriesEpisodes(QString::number(i + 1), episodes[i], series, client, seasons);
        }
        return SeriesAnswer{series.withSeasons(std::move(seasons)), true};
    });
}

} // namespace

void clearXtreamCaches()
{
    // Entries already handed out are unaffected; only later calls miss the cache.
    shortEpgCache().clear();
    seriesResults().clear();
    seriesInFlight().clear();
}

QString decodeShortEpgText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString plain = QString(utf8.decode(decoded.decoded)).trimmed();
        if (!utf8.hasError() && !plain.isEmpty())
            return decodeHtmlEntities(plain);
    }
    return decodeHtmlEntities(trimmed);
}

QFuture<QList<EpgProgramme>> XtreamClient::fetchShortEpg(qint64 streamId) const
{
    const QString key = accountKey() + u'|' + QString::number(streamId);
    const auto cached = shortEpgCache().constFind(key);
    // A fresh cache entry is served without a request.
    if (cached != shortEpgCache().constEnd() && QDateTime::currentDateTimeUtc() < cached->expiry)
        return readyFuture(cached->programmes);

    HttpRequest request(apiUrl({{QStringLiteral("action"), QStringLiteral("get_short_epg")},
                                {QStringLiteral("stream_id"), QString::number(streamId)},
                                {QStringLiteral("limit"), QStringLiteral("8")}}));
    request.headers = apiHeaders();
    request.deadlineMs = 8 * 1000;
    return onDemandClient()
        .get(std::move(request))
        .then([key](const HttpResponse &response) {
            // Non-200 answers give an empty list and are not cached.
            if (response.status != 200)
                return QList<EpgProgramme>();
            const Json json = parseJson(response.jsonText());
            if (!json.is_object() || !member(json, "epg_listings").is_array())
                return QList<EpgProgramme>();
            const QList<EpgProgramme> programmes = shortEpgProgrammes(member(json, "epg_listings"));
            // A successful answer, even an empty list, is kept for five minutes from the time it
            // arrives.
            shortEpgCache().insert(key, {QDateTime::currentDateTimeUtc().addSecs(kShortEpgLifetimeSeconds), programmes});
            return programmes;
        })
        .onFailed([](const AppError &error) {
            qCInfo(lcCatalogue) << "Short guide failed:" << error.message();
            return QList<EpgProgramme>();
        });
}

QFuture<SeriesEntry> XtreamClient::requestSeriesInfo(const SeriesEntry &series, qint64 seriesId) const
{
    return requestSeriesAnswer(*this, series, seriesId).then([](const SeriesAnswer &answer) { return answer.series; });
}

QFuture<SeriesEntry> XtreamClient::fetchSeriesInfo(const SeriesEntry &series) const
{
    if (!series.seriesId)
        return readyFuture(series);
    const QString key = accountKey() + u'|' + QString::number(*series.seriesId);
    if (const auto done = seriesResults().constFind(key); done != seriesResults().constEnd())
        return readyFuture(*done);
    // A caller arriving while the request runs gets the future already stored for that key.
    if (const auto pending = seriesInFlight().constFind(key); pending != seriesInFlight().constEnd())
        return pending->future;

    // A counter shared by all series requests, so each request gets its own token, starting at 1.
    static quint64 lastToken = 0;
    const quint64 token = ++lastToken;
    QFuture<SeriesEntry> future =
        requestSeriesAnswer(*this, series, *series.seriesId).then([key, token](QFuture<SeriesAnswer> done) {
            const auto pending = seriesInFlight().constFind(key);
            // The entry is removed only when it still belongs to this request; a newer request
            // under the same key keeps its own entry.
            if (pending != seriesInFlight().constEnd() && pending->token == token)
                seriesInFlight().remove(key);
            const SeriesAnswer answer = done.result(); // passes a failure on
            // Only answers from a 200 are stored, so a non-200 answer is asked for again next
            // time.
            if (answer.cacheable)
                seriesResults().insert(key, answer.series);
            return answer.series;
        });
    // When the future has already finished, its continuation has run, and an entry stored now
    // would never be removed.
    if (!future.isFinished())
        seriesInFlight().insert(key, {token, future});
    return future;
}

void parseSeriesEpisodes(const QString &seasonKey, const nlohmann::ordered_json &episodes, const SeriesEntry &series,
                         const XtreamClient &client, SeasonMap &seasons)
{
    bool numeric = false;
    // A season key that is not a base-10 integer, "S2" for example, counts as season 1.
    int season = seasonKey.toInt(&numeric, 10);
    if (!numeric)
        season = 1;
    QList<SeriesEpisode> list;
    for (const Json &item : episodes) {
        if (!item.is_object())
            continue;
        const QString id = jsonText(member(item, "id")).trimmed();
        if (id.isEmpty())
            continue;
        // A missing or non-numeric "episode_num" gives the episode's position among the kept ones
        // plus one.
        const int number = int(lenientInt(member(item, "episode_num")).value_or(list.size() + 1));
        const Json &extensionValue = member(item, "container_extension");
        // A missing or blank "container_extension" gives "mp4".
        QString extension = item.contains("container_extension") ? jsonText(extensionValue).trimmed()
                                                                 : QStringLiteral("mp4");
        if (extension.isEmpty())
            extension = QStringLiteral("mp4");
        const QString title = decodeHtmlEntities(jsonText(member(item, "title")).trimmed());
        // Without a title, the display name is the series title plus SxxEyy, for example " S01E04"
        // appended for season 1, episode 4.
        const QString display = title.isEmpty()
                                  ? series.title + QStringLiteral(" S") + twoDigits(season) + u'E' + twoDigits(number)
                                  : stripPattern(title, xtreamTitlePattern());
        PlaylistEntry entry;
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
        // The stream id is set only when the episode id is a whole integer.
        const qint64 streamId = id.toLongLong(&isNumber);
        if (isNumber)
            entry.streamId = streamId;
        list.append(SeriesEpisode{season, number, entry});
    }
    if (list.isEmpty())
        return;
    // Sorted by episode number; stable_sort keeps the API's order among equal numbers.
    std::stable_sort(list.begin(), list.end(), [](const SeriesEpisode &a, const SeriesEpisode &b) { return a.episode < b.episode; });
    // A season whose items were all skipped is not added.
    seasons.setSeason(season, std::move(list));
}

} // namespace zelvani
