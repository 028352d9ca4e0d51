#pragma once

// Loopback stand-ins for the companion metadata service ("/api/tmdb.php") and for the Xtream
// panel's get_series_info, with answers set per action and key, delays and failures. Each owns
// a TestHttpServer; the fixtures may be changed while requests run.
//
// Keys: search: the query ("q"); details: "TYPE/ID"; season: "ID/SEASON"; discover: none.
// An answer for the key is used first, else the one set for the whole action, else an error
// answer (ok false).

#include "testhttpserver.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

namespace zelvani {

struct TestAnswer {
    QByteArray body;     // JSON
    int status = 200;
    int delayMs = 0;
    bool drop = false;   // close the connection without answering
};

// The key a request of the metadata service is looked up by (see above).
QString metadataRequestKey(const TestHttpRequest &request);

class TestMetadataService
{
public:
    TestMetadataService();

    TestHttpServer &server() { return m_server; }
    QString baseUrl() const { return m_server.baseUrl(); }

    void setAnswer(const QString &action, const QString &key, TestAnswer answer);
    void setAnswer(const QString &action, TestAnswer answer) { setAnswer(action, QString(), std::move(answer)); }
    void setJson(const QString &action, const QString &key, QByteArray json, int delayMs = 0);
    void setJson(const QString &action, QByteArray json, int delayMs = 0) { setJson(action, QString(), std::move(json), delayMs); }
    // The connection closes without an answer (as when the service is down).
    void setFailure(const QString &action, const QString &key = {}, int delayMs = 0);
    void clear();

    int requestCount(const QString &action, const QString &key = {}) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, TestAnswer> m_answers; // "action\nkey"
    // Last: it stops its thread, which reads the answers, before they go.
    TestHttpServer m_server;
};

// Serves "/player_api.php?...&action=get_series_info&series_id=N" from answers set per series id;
// other actions answer 404. Point an XtreamClient at baseUrl() with any user name and password.
class TestSeriesInfoService
{
public:
    TestSeriesInfoService();

    TestHttpServer &server() { return m_server; }
    QString baseUrl() const { return m_server.baseUrl(); }

    void setAnswer(qint64 seriesId, TestAnswer answer);
    // {"episodes":{"1":[...]}} with `count` episodes per listed season, ids "<seriesId><season><n>".
    static QByteArray episodesJson(qint64 seriesId, const QList<int> &seasons, int count);
    int requestCount(qint64 seriesId) const;

private:
    mutable QMutex m_mutex;
    QHash<qint64, TestAnswer> m_answers;
    // Last: it stops its thread, which reads the answers, before they go.
    TestHttpServer m_server;
};

} // namespace zelvani
