/*
 * Each of the two services answers from a fixture table that the test fills. A route handler on
 * its TestHttpServer builds a lookup key from the request's query. It reads the table under the
 * same mutex the setters take, so fixtures can change while the server thread serves. It turns the
 * stored TestAnswer into a response through responseFor. Request counts come from the server's
 * record of requests for the path, not from the table.
 */
#include "testmetadataservice.h"

namespace zelvani {

namespace {

// Built through json(), so every fixture answer is sent as JSON whatever its status; the delay and
// the drop flag are copied onto it afterwards.
TestHttpResponse responseFor(const TestAnswer &answer)
{
    TestHttpResponse response = TestHttpResponse::json(answer.body, answer.status);
    response.delayMs = answer.delayMs;
    response.closeWithoutResponse = answer.drop;
    return response;
}

} // namespace

// Any other action, discover included, gets an empty key, so it can only match the answer set for
// the whole action; for example action=details&type=tv&id=42 gives "tv/42".
QString metadataRequestKey(const TestHttpRequest &request)
{
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action == QLatin1String("search"))
        return request.queryValue(QStringLiteral("q"));
    if (action == QLatin1String("details"))
        return request.queryValue(QStringLiteral("type")) + u'/' + request.queryValue(QStringLiteral("id"));
    if (action == QLatin1String("season"))
        return request.queryValue(QStringLiteral("id")) + u'/' + request.queryValue(QStringLiteral("season"));
    return {};
}

TestMetadataService::TestMetadataService()
{
    // Looks up "action\nkey" first, then "action\n", which is what the setters store for a null
    // key; the lock guards the read against setters called from the test's thread.
    m_server.route(QStringLiteral("/api/tmdb.php"), [this](const TestHttpRequest &request) {
        const QString action = request.queryValue(QStringLiteral("action"));
        QMutexLocker lock(&m_mutex);
        auto it = m_answers.constFind(action + u'\n' + metadataRequestKey(request));
        if (it == m_answers.constEnd())
            it = m_answers.constFind(action + u'\n');
        if (it == m_answers.constEnd())
            return TestHttpResponse::json(R"({"ok":false,"error":"No fixture for this request"})", 404);
        return responseFor(*it);
    });
}

void TestMetadataService::setAnswer(const QString &action, const QString &key, TestAnswer answer)
{
    QMutexLocker lock(&m_mutex);
    // A second answer for the same action and key replaces the first.
    m_answers.insert(action + u'\n' + key, std::move(answer));
}

void TestMetadataService::setJson(const QString &action, const QString &key, QByteArray json, int delayMs)
{
    setAnswer(action, key, TestAnswer{std::move(json), 200, delayMs, false});
}

void TestMetadataService::setFailure(const QString &action, const QString &key, int delayMs)
{
    // The body and status are never used because drop makes responseFor ask for the connection to
    // be closed without a response.
    setAnswer(action, key, TestAnswer{{}, 200, delayMs, true});
}

void TestMetadataService::clear()
{
    QMutexLocker lock(&m_mutex);
    m_answers.clear();
}

// A null key, the default, counts every request of the action; an empty but non-null key counts
// only requests whose key is empty.
int TestMetadataService::requestCount(const QString &action, const QString &key) const
{
    int count = 0;
    for (const TestHttpRequest &request : m_server.requests(QStringLiteral("/api/tmdb.php")))
        if (request.queryValue(QStringLiteral("action")) == action && (key.isNull() || metadataRequestKey(request) == key))
            ++count;
    return count;
}

TestSeriesInfoService::TestSeriesInfoService()
{
    m_server.route(QStringLiteral("/player_api.php"), [this](const TestHttpRequest &request) {
        // Other actions answer 404 before the table is touched.
        if (request.queryValue(QStringLiteral("action")) != QLatin1String("get_series_info"))
            return TestHttpResponse::make(404, "not found");
        // A missing or non-numeric series_id parses to 0, so it looks up series 0.
        const qint64 id = request.queryValue(QStringLiteral("series_id")).toLongLong();
        QMutexLocker lock(&m_mutex);
        const auto it = m_answers.constFind(id);
        if (it == m_answers.constEnd())
            return TestHttpResponse::json("{}", 404);
        return responseFor(*it);
    });
}

void TestSeriesInfoService::setAnswer(qint64 seriesId, TestAnswer answer)
{
    QMutexLocker lock(&m_mutex);
    m_answers.insert(seriesId, std::move(answer));
}

// Each id is the decimal series id, season and episode number written back to back: seriesId 7,
// seasons {1, 2} and count 2 give ids "711" and "712" under "1", and "721" and "722" under "2",
// with episode_num 1 and 2. An empty season list gives {"episodes":{}}.
QByteArray TestSeriesInfoService::episodesJson(qint64 seriesId, const QList<int> &seasons, int count)
{
    QByteArray json = R"({"episodes":{)";
    for (qsizetype s = 0; s < seasons.size(); ++s) {
        const int season = seasons.at(s);
        json += (s ? "," : "") + QByteArray("\"") + QByteArray::number(season) + "\":[";
        for (int n = 1; n <= count; ++n)
            json += (n > 1 ? "," : "") + QByteArray(R"({"id":")") + QByteArray::number(seriesId)
                  + QByteArray::number(season) + QByteArray::number(n) + R"(","episode_num":)" + QByteArray::number(n)
                  + R"(,"container_extension":"mkv"})";
        json += "]";
    }
    return json + "}}";
}

// Matches on series_id alone, so requests for other actions that carry the same id count too.
int TestSeriesInfoService::requestCount(qint64 seriesId) const
{
    int count = 0;
    for (const TestHttpRequest &request : m_server.requests(QStringLiteral("/player_api.php")))
        if (request.queryValue(QStringLiteral("series_id")).toLongLong() == seriesId)
            ++count;
    return count;
}

} // namespace zelvani
