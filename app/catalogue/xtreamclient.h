#pragma once

// An Xtream-style account (a get.php or player_api.php URL with user name and password): the
// library through the panel's JSON API, cached as seven JSON files for six hours; short guides
// and series episodes on demand.
//
// User names and passwords are put into URLs with the characters that would change the URL's
// structure percent-encoded ("/", "?", "#", "%", spaces and controls, and in queries also "&",
// "=" and "+"); every other character goes as typed, as panels expect.

#include "downloads.h"
#include "epgguide.h"
#include "librarymodel.h"

#include <QFuture>
#include <nlohmann/json_fwd.hpp>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace zelvani {

class HttpClient;

using QueryItems = QList<QPair<QString, QString>>;

class XtreamClient
{
public:
    XtreamClient(QString baseUrl, QString username, QString password);

    // None unless the URL is an Xtream account (see xtreamClientFromUrl).
    static std::shared_ptr<XtreamClient> fromUrl(const QString &url);

    const QString &baseUrl() const { return m_baseUrl; }
    const QString &username() const { return m_username; }
    const QString &password() const { return m_password; }

    // base + "/player_api.php?username=..&password=.." + the extra items, form-encoded.
    QString apiUrl(const QueryItems &extra = {}) const;
    QString xmltvUrl() const;
    QString accountKey() const; // lower-cased base URL + "|" + user name
    QString liveStreamUrl(qint64 streamId, bool hls) const;
    QString movieUrl(qint64 streamId, const QString &extension) const;
    QString episodeUrl(const QString &episodeId, const QString &extension) const;

    // The account request and the six lists (from cache when all are younger than six hours,
    // unless forced), then the build in the background worker. Fails when the API does not
    // answer, refuses the account ("auth": 0) or a step fails; the caller then takes the M3U road.
    QFuture<PlaylistLibrary> loadXtreamLibrary(bool force, ProgressCallback onProgress,
                                               const QString &cacheDir = {}) const;

    // The next programmes of a live stream, in the API's order; empty on any problem. Successful
    // answers (empty ones too) are kept for five minutes.
    QFuture<QList<EpgProgramme>> fetchShortEpg(qint64 streamId) const;
    // The series with its seasons; fails on a time-out, a transport error or an answer that is
    // not JSON. Answers are kept for the process, and callers asking at once share one request
    // (each with a future of its own). Short guides are shared the same way.
    QFuture<SeriesEntry> fetchSeriesInfo(const SeriesEntry &series) const;
    QFuture<SeriesEntry> requestSeriesInfo(const SeriesEntry &series, qint64 seriesId) const;

private:
    QString m_baseUrl;
    QString m_username;
    QString m_password;
};

std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &url);

// Credentials for a URL path segment / a query value (see the note at the top).
QString encodeCredentialForPath(const QString &text);
QString encodeCredentialForQuery(const QString &text);

// "xtream_v1_" + cacheNameHash(accountKey).
QString xtreamCacheFolderName(const QString &accountKey);

// The seven cache files by name ("auth", "live_cats", ...) and their file names.
struct XtreamCacheFile {
    const char *name;
    const char *fileName;
    const char *action; // empty for the account request
    int timeoutSeconds;
};
const QList<XtreamCacheFile> &xtreamCacheFiles();

// GET with the API headers within `seconds` for the whole answer: the body as text when the
// status is 200 and the body is not empty, none otherwise (also past `maxBytes`, 0 = the
// client's cap). Never fails.
QFuture<std::optional<QString>> xtreamGet(HttpClient &client, const QString &url, int seconds, qint64 maxBytes = 0);
// The same, with the body streamed as UTF-8 text into `file` as it arrives: true when it was
// stored (status 200, not empty). `file` must be the caller's own; it is removed otherwise.
QFuture<bool> xtreamGetToFile(HttpClient &client, const QString &url, int seconds, const QString &file);

// Empties the short-guide, series-result and in-flight caches (a forced load does).
void clearXtreamCaches();

// Base64 of UTF-8 decoded when it is that, else the text as sent; entity-decoded either way.
QString decodeShortEpgText(const QString &text);

// The seasons of a get_series_info answer (UTF-8 JSON), gathered in linear time; none when it
// is not JSON. An answer that is not an object keeps the series' own; one without episodes has none.
std::optional<SeasonMap> seriesInfoSeasons(const QByteArray &json, const SeriesEntry &series, const XtreamClient &client);

// An integer from an API value given as a number or as numeric text; none otherwise.
std::optional<qint64> lenientInt(const nlohmann::ordered_json &value);
std::optional<qint64> lenientIntFromText(QStringView text);
// A JSON value "as text": strings as they are, numbers and booleans as written, null as "".
QString jsonText(const nlohmann::ordered_json &value);

} // namespace zelvani
