#include "xtreamclient.h"

#include "cataloguelog.h"
#include "futureutil.h"
#include "httpclient.h"
#include "libraryloader.h"
#include "platformpaths.h"
#include "xtreamlibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace zelvani {

namespace {

QString percentEncodeWhere(const QString &text, bool (*mustEncode)(char32_t))
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const QString piece = QString::fromUcs4(&c, 1);
        if (!mustEncode(c)) {
            out += piece;
            continue;
        }
        for (const char byte : piece.toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

bool breaksPath(char32_t c)
{
    return c == U'/' || c == U'?' || c == U'#' || c == U'%' || c <= 0x20 || c == 0x7f
        || (c >= 0x80 && c <= 0x9f) || QChar::isSpace(c);
}

bool breaksQuery(char32_t c)
{
    return breaksPath(c) || c == U'&' || c == U'=' || c == U'+';
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, space is "+".
QString formEncode(const QString &text)
{
    QString out;
    for (const char byte : text.toUtf8()) {
        const uchar c = uchar(byte);
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += QChar(c);
        else if (c == ' ')
            out += u'+';
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

bool endsWithFile(const QString &path, const QString &file)
{
    return path.endsWith(file, Qt::CaseInsensitive);
}

} // namespace

// ---- the account and its URLs ----

XtreamClient::XtreamClient(QString baseUrl, QString username, QString password)
    : m_baseUrl(std::move(baseUrl)), m_username(std::move(username)), m_password(std::move(password))
{
}

std::shared_ptr<XtreamClient> XtreamClient::fromUrl(const QString &url)
{
    return xtreamClientFromUrl(url);
}

std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return nullptr;
    const QUrlQuery query(parsed);
    const QString user = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed();
    const QString pass = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).trimmed();
    if (user.isEmpty() || pass.isEmpty())
        return nullptr;
    const QString lowerPath = parsed.path().toLower();
    if (!lowerPath.contains(u"get.php") && !lowerPath.contains(u"player_api.php"))
        return nullptr;
    const QString scheme = parsed.scheme().toLower();
    const int port = parsed.port();
    const bool defaultPort = port < 0 || (scheme == u"http" && port == 80) || (scheme == u"https" && port == 443);
    QString path = parsed.path(QUrl::FullyEncoded);
    for (const QString &file : {QStringLiteral("/get.php"), QStringLiteral("/player_api.php")}) {
        if (endsWithFile(path, file)) {
            path.chop(file.size());
            break;
        }
    }
    while (path.endsWith(u'/'))
        path.chop(1);
    QString host = parsed.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const QString base = scheme + QStringLiteral("://") + host + (defaultPort ? QString() : u':' + QString::number(port))
                       + path;
    return std::make_shared<XtreamClient>(base, user, pass);
}

QString encodeCredentialForPath(const QString &text)
{
    return percentEncodeWhere(text, breaksPath);
}

QString encodeCredentialForQuery(const QString &text)
{
    return percentEncodeWhere(text, breaksQuery);
}

QString XtreamClient::apiUrl(const QueryItems &extra) const
{
    QString url = m_baseUrl + QStringLiteral("/player_api.php?username=") + encodeCredentialForQuery(m_username)
                + QStringLiteral("&password=") + encodeCredentialForQuery(m_password);
    for (const auto &item : extra)
        url += u'&' + formEncode(item.first) + u'=' + formEncode(item.second);
    return url;
}

QString XtreamClient::xmltvUrl() const
{
    return m_baseUrl + QStringLiteral("/xmltv.php?username=") + encodeCredentialForQuery(m_username)
         + QStringLiteral("&password=") + encodeCredentialForQuery(m_password);
}

QString XtreamClient::accountKey() const
{
    return m_baseUrl.toLower() + u'|' + m_username;
}

QString XtreamClient::liveStreamUrl(qint64 streamId, bool hls) const
{
    return m_baseUrl + QStringLiteral("/live/") + encodeCredentialForPath(m_username) + u'/'
         + encodeCredentialForPath(m_password) + u'/' + QString::number(streamId)
         + (hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
}

QString XtreamClient::movieUrl(qint64 streamId, const QString &extension) const
{
    return m_baseUrl + QStringLiteral("/movie/") + encodeCredentialForPath(m_username) + u'/'
         + encodeCredentialForPath(m_password) + u'/' + QString::number(streamId) + u'.' + extension;
}

QString XtreamClient::episodeUrl(const QString &episodeId, const QString &extension) const
{
    return m_baseUrl + QStringLiteral("/series/") + encodeCredentialForPath(m_username) + u'/'
         + encodeCredentialForPath(m_password) + u'/' + episodeId + u'.' + extension;
}

QString xtreamCacheFolderName(const QString &accountKey)
{
    return QStringLiteral("xtream_v1_") + cacheNameHash(accountKey);
}

const QList<XtreamCacheFile> &xtreamCacheFiles()
{
    static const QList<XtreamCacheFile> files = {
        {"auth", "auth.json", "", 12},
        {"live_cats", "live_cats.json", "get_live_categories", 20},
        {"live_streams", "live_streams.json", "get_live_streams", 30},
        {"vod_cats", "vod_cats.json", "get_vod_categories", 20},
        {"vod_streams", "vod_streams.json", "get_vod_streams", 35},
        {"series_cats", "series_cats.json", "get_series_categories", 20},
        {"series", "series.json", "get_series", 30},
    };
    return files;
}

// ---- JSON values ----

std::optional<qint64> lenientIntFromText(QStringView text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString jsonText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_null() || value.is_object() || value.is_array())
        return {};
    return QString::fromStdString(value.dump());
}

std::optional<qint64> lenientInt(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        return qint64(d);
    }
    if (value.is_null())
        return std::nullopt;
    return lenientIntFromText(jsonText(value));
}

// ---- requests ----

QFuture<std::optional<QString>> xtreamGet(HttpClient &client, const QString &url, int seconds)
{
    HttpRequest request(url);
    request.headers = {{"User-Agent", "ZelvaniPlayer/1.2"}, {"Accept", "application/json"}};
    request.deadlineMs = seconds * 1000;
    return client.get(std::move(request))
        .then([](const HttpResponse &response) -> std::optional<QString> {
            if (response.status != 200 || response.body.isEmpty())
                return std::nullopt;
            QString text = response.jsonText();
            if (text.isEmpty())
                return std::nullopt;
            return text;
        })
        .onFailed([url](const AppError &error) -> std::optional<QString> {
            qCInfo(lcCatalogue) << "Xtream request failed:" << error.message();
            return std::nullopt;
        });
}

// ---- the library load ----

namespace {

struct WrittenLists {
    QSet<QString> valid; // lists that answered with valid JSON and were written
};

bool writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// Worker: keeps the answers that are JSON, each written over its file in one step. An answer that
// failed leaves its previous file alone, so a failed list is never cached as a fresh empty one.
WrittenLists writeListFiles(const QString &folder, const QHash<QString, std::optional<QString>> &answers)
{
    WrittenLists written;
    simdjson::dom::parser parser;
    for (const XtreamCacheFile &file : xtreamCacheFiles()) {
        const QString name = QString::fromLatin1(file.name);
        const auto it = answers.constFind(name);
        if (it == answers.constEnd() || !it.value())
            continue;
        const QByteArray bytes = it.value()->toUtf8();
        // The account answer comes here only when it looks like an object and is written as it
        // came: one that is not JSON then gives no account rather than yesterday's facts.
        const bool isAccount = qstrcmp(file.name, "auth") == 0;
        simdjson::dom::element document;
        if (!isAccount && parser.parse(bytes.constData(), size_t(bytes.size())).get(document) != simdjson::SUCCESS) {
            qCInfo(lcCatalogue) << "Xtream list" << name << "is not JSON; not cached";
            continue;
        }
        if (!writeAtomically(QDir(folder).filePath(QString::fromLatin1(file.fileName)), bytes))
            throw AppError(QStringLiteral("Cannot write the Xtream cache file %1.").arg(QString::fromLatin1(file.fileName)));
        written.valid.insert(name);
    }
    return written;
}

// "auth": 0 from the panel means the account was refused.
bool isRefusedAccount(const QString &answer)
{
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(answer.toStdString(), nullptr, false);
    if (!json.is_object())
        return false;
    auto refused = [](const nlohmann::ordered_json &object) {
        const auto it = object.find("auth");
        return it != object.end() && lenientInt(*it) == 0;
    };
    const auto info = json.find("user_info");
    return refused(json) || (info != json.end() && info->is_object() && refused(*info));
}

class XtreamLoad : public std::enable_shared_from_this<XtreamLoad>
{
public:
    XtreamLoad(XtreamClient client, bool force, ProgressCallback onProgress, QString cacheDir)
        : m_client(std::move(client)), m_force(force), m_onProgress(std::move(onProgress)),
          m_cacheDir(std::move(cacheDir)), m_context(makeContext())
    {
    }

    ~XtreamLoad()
    {
        if (m_http) {
            m_http->abortAll();
            m_http->deleteLater();
        }
    }

    QFuture<PlaylistLibrary> start()
    {
        m_generation = beginLibraryLoad();
        const QString dir = resolveCacheDirectory(m_cacheDir);
        m_folder = dir.isEmpty() ? QString() : QDir(dir).filePath(xtreamCacheFolderName(m_client.accountKey()));
        if (m_folder.isEmpty() || !platform::ensurePrivateDirectory(m_folder)) {
            m_result.reject(QStringLiteral("Cannot create the Xtream cache folder."));
            return m_result.future();
        }
        m_cached = !m_force;
        for (const XtreamCacheFile &file : xtreamCacheFiles()) {
            if (m_cached && qstrcmp(file.name, "auth") != 0)
                m_cached = isReusableCacheFile(pathOf(file), 1);
        }
        if (m_force)
            clearXtreamCaches();
        m_http = new HttpClient;
        // A newer load ends this one's requests at once instead of letting them run to their time-outs.
        onLibraryLoadSuperseded(m_generation, [http = QPointer<HttpClient>(m_http)] {
            if (http)
                http->abortAll();
        });

        progress(m_cached ? LoadProgress{QStringLiteral("cached"),
                                         QStringLiteral("Checking account & opening cached library..."), 0.15}
                          : LoadProgress{QStringLiteral("downloading"), QStringLiteral("Connecting to your library..."), 0.15});
        auto self = shared_from_this();
        ++m_pending;
        whenDone(
            xtreamGet(*m_http, m_client.apiUrl(), 12), m_context.get(),
            [self](const std::optional<QString> &answer) {
                self->m_account = answer;
                self->requestDone();
            },
            [self](std::exception_ptr) { self->requestDone(); });

        if (!m_cached) {
            progress({QStringLiteral("downloading"), QStringLiteral("Loading Live TV, Movies & Series..."), 0.35});
            for (const XtreamCacheFile &file : xtreamCacheFiles()) {
                if (qstrcmp(file.name, "auth") == 0)
                    continue;
                const QString name = QString::fromLatin1(file.name);
                ++m_pending;
                whenDone(
                    xtreamGet(*m_http, m_client.apiUrl({{QStringLiteral("action"), QString::fromLatin1(file.action)}}),
                              file.timeoutSeconds),
                    m_context.get(),
                    [self, name](const std::optional<QString> &answer) {
                        self->m_lists.insert(name, answer);
                        self->requestDone();
                    },
                    [self](std::exception_ptr) { self->requestDone(); });
            }
        }
        return m_result.future();
    }

private:
    QString pathOf(const XtreamCacheFile &file) const { return QDir(m_folder).filePath(QString::fromLatin1(file.fileName)); }

    bool superseded() { return cancelIfSuperseded(m_generation, m_result); }
    void progress(const LoadProgress &p) { reportIfCurrentLoad(m_generation, m_onProgress, p); }

    void requestDone()
    {
        if (--m_pending > 0 || superseded())
            return;
        if (m_account && isRefusedAccount(*m_account)) {
            m_result.reject(QStringLiteral("Xtream account was refused."));
            return;
        }
        if (!m_cached) {
            auto answered = [this](const char *name) { return m_lists.value(QString::fromLatin1(name)).has_value(); };
            if (!answered("live_streams") && !answered("vod_streams") && !answered("series")) {
                m_result.reject(QStringLiteral("Xtream API did not respond."));
                return;
            }
        }
        QHash<QString, std::optional<QString>> answers = m_lists;
        // The account answer replaces auth.json only when it looks like an object.
        if (m_account && m_account->trimmed().startsWith(u'{'))
            answers.insert(QStringLiteral("auth"), m_account);
        auto self = shared_from_this();
        whenDone(
            QtConcurrent::run(writeListFiles, m_folder, answers), m_context.get(),
            [self](const WrittenLists &written) {
                if (self->superseded())
                    return;
                const bool anyStreams = written.valid.contains(QStringLiteral("live_streams"))
                                     || written.valid.contains(QStringLiteral("vod_streams"))
                                     || written.valid.contains(QStringLiteral("series"));
                if (!self->m_cached && !anyStreams) {
                    self->m_result.reject(QStringLiteral("Xtream API did not respond."));
                    return;
                }
                self->build();
            },
            [self](std::exception_ptr error) {
                if (!self->superseded())
                    self->m_result.reject(error);
            });
    }

    void build()
    {
        progress({QStringLiteral("indexing"), QStringLiteral("Indexing Live TV, Movies & Series..."), 0.78});
        QHash<QString, QString> paths;
        for (const XtreamCacheFile &file : xtreamCacheFiles())
            paths.insert(QString::fromLatin1(file.name), pathOf(file));
        auto self = shared_from_this();
        whenDone(
            QtConcurrent::run(buildXtreamLibrary, m_client.baseUrl(), m_cached, m_client.password(), paths,
                              m_client.username(), m_client.xmltvUrl()),
            m_context.get(),
            [self](const PlaylistLibrary &library) {
                if (!self->superseded())
                    self->m_result.resolve(library);
            },
            [self](std::exception_ptr error) {
                if (!self->superseded())
                    self->m_result.reject(error);
            });
    }

    XtreamClient m_client;
    bool m_force;
    ProgressCallback m_onProgress;
    QString m_cacheDir;
    ContextPtr m_context;
    HttpClient *m_http = nullptr; // this load's client, closed at its end
    QString m_folder;
    bool m_cached = false;
    quint64 m_generation = 0;
    int m_pending = 0;
    std::optional<QString> m_account;
    QHash<QString, std::optional<QString>> m_lists;
    SharedPromise<PlaylistLibrary> m_result;
};

} // namespace

QFuture<PlaylistLibrary> XtreamClient::loadXtreamLibrary(bool force, ProgressCallback onProgress,
                                                         const QString &cacheDir) const
{
    auto load = std::make_shared<XtreamLoad>(*this, force, std::move(onProgress), cacheDir);
    return load->start();
}

} // namespace zelvani
