/*
 * Talks to an Xtream-style panel. It turns a get.php or player_api.php address into a base URL
 * plus credentials, builds the API, guide and stream URLs from them, and runs a library load. A
 * load asks for the account and, unless the cache is reusable, streams each list into a .part
 * file. A count of pending requests lets the last answer start the build on a worker thread, which
 * writes auth.json and calls buildXtreamLibrary. A newer load aborts this one's requests, and a
 * superseded load drops its result.
 */
#include "xtreamclient.h"

#include "bodywriter.h"
#include "cataloguelog.h"
#include "futureutil.h"
#include "httpclient.h"
#include "libraryloader.h"
#include "platformpaths.h"
#include "xtreamlibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace zelvani {

namespace {

// Walks code points rather than UTF-16 units, so a character outside the BMP is encoded as its
// four UTF-8 bytes. Example with breaksPath: "a b" becomes "a%20b", and a no-break space becomes
// "%C2%A0".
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
    // Characters that would end or reshape a path segment: separators, "%" so existing escapes are
    // not read as such, C0 and C1 controls, DEL and Unicode white space. Other non-ASCII letters
    // stay literal.
    return c == U'/' || c == U'?' || c == U'#' || c == U'%' || c <= 0x20 || c == 0x7f
        || (c >= 0x80 && c <= 0x9f) || QChar::isSpace(c);
}

bool breaksQuery(char32_t c)
{
    // Inside a query value, "&" and "=" would split the pair and "+" would be read as a space.
    return breaksPath(c) || c == U'&' || c == U'=' || c == U'+';
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, space is "+".
QString formEncode(const QString &text)
{
    // Example: "a b&c" becomes "a+b%26c".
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
    // Case-insensitive, so "/Player_API.php" is stripped as well.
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
    // Null unless the URL is absolute with a host, carries non-empty username and password query
    // items, and has a path naming get.php or player_api.php.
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
    // QUrl gives an IPv6 host without brackets; they are put back before a port can follow.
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
    // Credentials use the query encoding, which leaves non-ASCII letters literal, while extra
    // items are form-encoded. With {action, get_live_streams} the URL ends
    // "&action=get_live_streams".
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
    // Only the base is lower-cased, so user names differing in case get separate keys and cache
    // folders.
    return m_baseUrl.toLower() + u'|' + m_username;
}

QString XtreamClient::liveStreamUrl(qint64 streamId, bool hls) const
{
    // Credentials become path segments, so "/", "?" and "%" in them are escaped; hls picks .m3u8
    // over .ts.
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
    // One folder per account key, named through cacheNameHash rather than from the key's text.
    return QStringLiteral("xtream_v1_") + cacheNameHash(accountKey);
}

const QList<XtreamCacheFile> &xtreamCacheFiles()
{
    // Per list: its name, its file in the cache folder, the API action (empty for auth, which the
    // plain apiUrl answers) and the request time-out in seconds.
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
    // Base 10 after trimming; "12.5", an empty text or a number past the qint64 range give none.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString jsonText(const nlohmann::ordered_json &value)
{
    // Strings are taken as they are, numbers and booleans come back in their JSON spelling such as
    // "42" or "true", and null, objects and arrays give an empty string.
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
        // Truncates toward zero only inside about ±9.2e18 so the cast stays in range; NaN also
        // fails this test.
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        return qint64(d);
    }
    if (value.is_null())
        return std::nullopt;
    // A quoted "7" reads as 7; true reads as "true" and gives none.
    return lenientIntFromText(jsonText(value));
}

// ---- requests ----

QFuture<std::optional<QString>> xtreamGet(HttpClient &client, const QString &url, int seconds, qint64 maxBytes)
{
    HttpRequest request(url);
    request.headers = {{"User-Agent", "ZelvaniPlayer/1.2"}, {"Accept", "application/json"}};
    request.deadlineMs = seconds * 1000;
    request.maxBodyBytes = maxBytes;
    return client.get(std::move(request))
        .then([](const HttpResponse &response) -> std::optional<QString> {
            // A status other than 200, an empty body, empty JSON text or a failure all give none,
            // so the caller cannot tell them apart; failures are only logged.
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

QFuture<bool> xtreamGetToFile(HttpClient &client, const QString &url, int seconds, const QString &file)
{
    // The largest list stored: real ones stay far below it (250,000 entries take about 67 MB),
    // and an endless answer costs at most this much disk for the moment it takes.
    constexpr qint64 kMaxListBytes = qint64(1) << 30;
    // Shared by the callbacks: the writer exists only once a 200 head has arrived, and the same
    // pacer goes to both the request and the writer.
    struct Fetch {
        std::shared_ptr<BodyWriter> writer;
        std::shared_ptr<BodyPacer> pacer = std::make_shared<BodyPacer>(kWriterBacklogBytes);
    };
    auto fetch = std::make_shared<Fetch>();
    HttpRequest request(url);
    request.pacer = fetch->pacer;
    request.headers = {{"User-Agent", "ZelvaniPlayer/1.2"}, {"Accept", "application/json"}};
    request.deadlineMs = seconds * 1000;
    request.maxBodyBytes = kMaxListBytes;
    request.onHead = [fetch, file](const HttpResponse &head) {
        if (head.status != 200)
            return false; // not an answer: the body is not read
        BodyWriterOptions options;
        options.path = file;
        options.maxBytes = kMaxListBytes;
        // The request stops as soon as no writer can be opened, instead of reading a body it
        // cannot store.
        options.text = bodyTextFor(head.header("Content-Type"), true);
        options.pacer = fetch->pacer;
        QString error;
        fetch->writer = BodyWriter::open(options, &error);
        if (!fetch->writer)
            qCWarning(lcCatalogue) << "Xtream list not stored:" << error;
        return bool(fetch->writer);
    };
    request.onChunk = [fetch, client = QPointer<HttpClient>(&client)](const QByteArray &chunk) {
        fetch->writer->write(chunk);
        // abortAll stops every request of this client, which for a load means its other lists too;
        // the QPointer skips a client already deleted.
        if (fetch->writer->failed() && client)
            client->abortAll();
    };
    SharedPromise<bool> answered;
    // Drops whatever was written, removes the file and resolves false; it serves both the answer
    // path and the error path.
    auto fail = [fetch, file, answered] {
        if (fetch->writer)
            fetch->writer->abandon();
        QFile::remove(file);
        answered.resolve(false);
    };
    whenDone(
        client.get(std::move(request)), &client,
        [fetch, file, answered, fail, http = &client](const HttpResponse &response) {
            // An empty body, a missing writer or a status other than 200 fail before the writer is
            // asked to finish.
            if (response.status != 200 || !fetch->writer || response.bodySize == 0) {
                fail();
                return;
            }
            whenDone(
                fetch->writer->finish(), http, // alive: this runs in its context
                [file, answered](const BodyWriteResult &result) {
                    if (!result.ok)
                        QFile::remove(file);
                    // An empty file counts as no answer even when writing succeeded.
                    answered.resolve(result.ok && result.bytes > 0);
                },
                [fail](std::exception_ptr) { fail(); });
        },
        [fail](std::exception_ptr error) {
            qCInfo(lcCatalogue) << "Xtream request failed:" << errorMessage(error);
            fail();
        });
    return answered.future();
}

// ---- the library load ----

namespace {

// Owner-only, written to a temporary name and moved over the file in one step.
bool writeAtomically(const QString &path, const QByteArray &data)
{
    const QString temp = path + QStringLiteral(".writing");
    QFile file(temp);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // A leftover temporary file is removed first, so open creates it with owner-only permissions;
    // every step must succeed, or the temporary file is removed and false returned.
    QFile::remove(temp);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) && file.setPermissions(ownerOnly)
                      && file.write(data) == data.size() && file.flush();
    file.close();
    if (!written || !replaceFile(temp, path)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

// The account answers in the panel's own words: at most this much is read.
constexpr qint64 kMaxAccountBytes = qint64(1) << 20;

// "auth": 0 from the panel means the account was refused.
bool isRefusedAccount(const QString &answer)
{
    // Parses without exceptions; text that is not a JSON object is not a refusal. Only an "auth"
    // reading as 0, at the top level or inside "user_info", counts: 0, "0" and 0.4 do, while a
    // missing or unreadable one does not.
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

// One load's state, kept alive by the shared pointers its callbacks capture. Its destructor aborts
// the HTTP client and, if no build took the downloads, removes their .part files.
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
            deleteSoon(m_http);
        }
        if (!m_built)
            removeDownloads();
    }

    QFuture<PlaylistLibrary> start()
    {
        // The generation names this load's .part files and lets superseded() and progress() ignore
        // a load that a newer one replaced.
        m_generation = beginLibraryLoad();
        rememberAccountCredentials(m_client.username(), m_client.password());
        const QString dir = resolveCacheDirectory(m_cacheDir);
        m_folder = dir.isEmpty() ? QString() : QDir(dir).filePath(xtreamCacheFolderName(m_client.accountKey()));
        if (m_folder.isEmpty() || !platform::ensurePrivateDirectory(m_folder)) {
            m_result.reject(QStringLiteral("Cannot create the Xtream cache folder."));
            return m_result.future();
        }
        // Reused only when not forced and every list file but auth passes isReusableCacheFile;
        // after the first failure m_cached stays false and later files are not checked.
        m_cached = !m_force;
        for (const XtreamCacheFile &file : xtreamCacheFiles()) {
            if (m_cached && qstrcmp(file.name, "auth") != 0)
                m_cached = isReusableCacheFile(pathOf(file), 1);
        }
        // Cleared after the reuse check, so a forced load starts with no old lists.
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
        // The account request is always counted, so requestDone builds only after it has answered
        // as well as every list.
        ++m_pending;
        whenDone(
            xtreamGet(*m_http, m_client.apiUrl(), 12, kMaxAccountBytes), m_context.get(),
            [self](const std::optional<QString> &answer) {
                self->m_account = answer;
                self->requestDone();
            },
            [self](std::exception_ptr) { self->requestDone(); });

        if (!m_cached) {
            progress({QStringLiteral("downloading"), QStringLiteral("Loading Live TV, Movies & Series..."), 0.35});
            removeLeftovers();
            for (const XtreamCacheFile &file : xtreamCacheFiles()) {
                if (qstrcmp(file.name, "auth") == 0)
                    continue;
                // Each list streams into a file of this load's own as it arrives; the build
                // checks it and only then puts it in place of the cached one.
                const QString name = QString::fromLatin1(file.name);
                // Example: live_streams in generation 7 streams into "live_streams.json.7.part" in
                // the account folder.
                const QString part = pathOf(file) + u'.' + QString::number(m_generation) + QStringLiteral(".part");
                ++m_pending;
                whenDone(
                    xtreamGetToFile(*m_http, m_client.apiUrl({{QStringLiteral("action"), QString::fromLatin1(file.action)}}),
                                    file.timeoutSeconds, part),
                    m_context.get(),
                    [self, name, part](bool answered) {
                        if (answered)
                            self->m_downloads.insert(name, part);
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

    void removeDownloads()
    {
        for (const QString &part : std::as_const(m_downloads))
            QFile::remove(part);
        m_downloads.clear();
    }

    // Lists of loads that ended without building (a crash, a quit) are of no further use.
    void removeLeftovers()
    {
        const QDir folder(m_folder);
        for (const QString &name : folder.entryList({QStringLiteral("*.part")}, QDir::Files))
            QFile::remove(folder.filePath(name));
    }

    void requestDone()
    {
        // Every finished request calls this; only the last goes on, and not once a newer load has
        // begun.
        if (--m_pending > 0 || superseded())
            return;
        // A refusal is recorded and wins even when lists arrived or a cache exists.
        const bool refused = m_account && isRefusedAccount(*m_account);
        noteAccountRefused(m_client.accountKey(), refused);
        if (refused) {
            m_result.reject(accountRefusedMessage());
            return;
        }
        // A fresh load needs at least one of the three content lists; categories alone are not
        // enough. A cached load goes on even if nothing answered.
        if (!m_cached && !m_downloads.contains(QStringLiteral("live_streams"))
            && !m_downloads.contains(QStringLiteral("vod_streams")) && !m_downloads.contains(QStringLiteral("series"))) {
            m_result.reject(QStringLiteral("Xtream API did not respond."));
            return;
        }
        progress({QStringLiteral("indexing"), QStringLiteral("Indexing Live TV, Movies & Series..."), 0.78});
        QHash<QString, QString> paths;
        for (const XtreamCacheFile &file : xtreamCacheFiles())
            paths.insert(QString::fromLatin1(file.name), pathOf(file));
        // The account answer replaces auth.json only when it looks like an object.
        const std::optional<QByteArray> account = m_account && m_account->trimmed().startsWith(u'{')
                                                      ? std::optional<QByteArray>(m_account->toUtf8())
                                                      : std::nullopt;
        m_built = true; // the build owns the downloaded files from here on
        auto self = shared_from_this();
        whenDone(
            QtConcurrent::run([client = m_client, cached = m_cached, paths, fresh = m_downloads, account] {
                if (account && !writeAtomically(paths.value(QStringLiteral("auth")), *account))
                    throw AppError(QStringLiteral("Cannot write the Xtream cache file auth.json."));
                return buildXtreamLibrary(client.baseUrl(), cached, client.password(), paths, client.username(),
                                          client.xmltvUrl(), fresh);
            }),
            m_context.get(),
            [self](const PlaylistLibrary &library) {
                // A library or error arriving after a newer load began is dropped.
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
    // Until the downloads are handed to a build, the destructor deletes them.
    bool m_built = false;
    quint64 m_generation = 0;
    int m_pending = 0;
    // The raw account answer; none when the request failed or its answer was empty.
    std::optional<QString> m_account;
    // Only lists that fully arrived are entered, keyed by names such as "live_streams".
    QHash<QString, QString> m_downloads; // list name -> its downloaded file
    SharedPromise<PlaylistLibrary> m_result;
};

} // namespace

QFuture<PlaylistLibrary> XtreamClient::loadXtreamLibrary(bool force, ProgressCallback onProgress,
                                                         const QString &cacheDir) const
{
    // The caller keeps only the future; the load lives on through the shared pointers its
    // callbacks hold.
    auto load = std::make_shared<XtreamLoad>(*this, force, std::move(onProgress), cacheDir);
    return load->start();
}

} // namespace zelvani
