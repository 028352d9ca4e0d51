/*
 * Loads an M3U library or an XMLTV guide, reusing a recent cache file or downloading a fresh one,
 * and keeps one library load in force at a time. Each load takes a generation number from
 * beginLibraryLoad. Later steps check that number, so a newer load cancels the older promise and
 * mutes its progress, and the older load's registered stop action aborts its downloads. M3uLoad
 * keeps itself alive through shared_from_this captures in each continuation, which come back to
 * the caller's thread through its context object. Query helpers rewrite get.php URLs into their
 * m3u_plus and xmltv.php forms, and cache file names come from a hash of the URL.
 */
#include "libraryloader.h"

#include "cataloguelog.h"
#include "futureutil.h"
#include "httpclient.h"
#include "m3uparser.h"
#include "platformpaths.h"
#include "xmltvparser.h"
#include "xtreamclient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvani {

namespace {

// The newest load's generation. It starts at 0, so the first load gets 1, and any load holding a
// different number is stale.
quint64 s_libraryLoadGeneration = 0;
// The stop action of the current load. The next beginLibraryLoad takes it out and runs it once.
std::function<void()> s_stopCurrentLoad;

// A function-local static, created on first use. Keys are added and removed only through
// noteAccountRefused.
QSet<QString> &refusedAccounts()
{
    static QSet<QString> accounts;
    return accounts;
}

LoadProgress report(const char *stage, const QString &message, std::optional<double> fraction = std::nullopt)
{
    return LoadProgress{QString::fromLatin1(stage), message, fraction};
}

// The raw (still encoded) value of the first query item called `key`; none when absent.
std::optional<QString> rawQueryValue(const QString &query, const QString &key)
{
    // Names are compared after percent-decoding, but the value comes back still encoded. An item
    // without '=' yields an empty string rather than none, so "a&type" gives "" for type.
    for (const QString &item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = eq < 0 ? item : item.left(eq);
        if (QUrl::fromPercentEncoding(name.toUtf8()) == key)
            return eq < 0 ? QString() : item.mid(eq + 1);
    }
    return std::nullopt;
}

QString decodedQueryValue(const QString &raw)
{
    QByteArray bytes = raw.toUtf8();
    // A '+' turns into a space before percent decoding, as in form encoding. A literal plus
    // arrives as %2B and survives.
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

// One M3U load from the cache or the network, on the caller's thread.
class M3uLoad : public std::enable_shared_from_this<M3uLoad>
{
public:
    // Only stores its arguments. start must run on an object owned by a shared_ptr, because later
    // steps call shared_from_this.
    M3uLoad(QString url, bool force, ProgressCallback onProgress, QString cacheDir)
        : m_url(std::move(url)), m_force(force), m_onProgress(std::move(onProgress)),
          m_cacheDir(std::move(cacheDir)), m_context(makeContext())
    {
    }

    QFuture<PlaylistLibrary> start()
    {
        // The generation is taken first, so the previous load is stopped before this one touches
        // the cache.
        m_generation = beginLibraryLoad();
        rememberCredentialsOfUrl(m_url);
        const QString dir = resolveCacheDirectory(m_cacheDir);
        // An empty folder name means it could not be made, and the returned future is already
        // rejected.
        if (dir.isEmpty()) {
            m_result.reject(QStringLiteral("Cannot create the cache folder."));
            return m_result.future();
        }
        m_file = QDir(dir).filePath(playlistCacheFileName(m_url));
        // A newer load ends this one's download at once instead of letting it run to its end.
        onLibraryLoadSuperseded(m_generation, [file = m_file] {
            abortDownloadInto(file + QStringLiteral(".new"));
            abortDownloadInto(file + QStringLiteral(".variant"));
        });
        // The cache is used only when not forced, larger than 64 bytes and younger than
        // kCacheMaxAgeSeconds.
        if (!m_force && isReusableCacheFile(m_file, 64)) {
            const qint64 size = QFileInfo(m_file).size();
            progress(report("cached", QStringLiteral("Opening cached playlist (%1 MB)...").arg(megabytesText(size))));
            parseCached();
        } else {
            progress(report("downloading", QStringLiteral("Connecting to your playlist...")));
            download();
        }
        return m_result.future();
    }

private:
    // Becomes true once a newer load has begun, and it also cancels m_result, so the caller's
    // future ends cancelled.
    bool superseded() { return cancelIfSuperseded(m_generation, m_result); }
    void progress(const LoadProgress &p) { reportIfCurrentLoad(m_generation, m_onProgress, p); }

    ProgressCallback forwardProgress()
    {
        // Progress callbacks hold only a weak pointer, so a running download does not keep the
        // load alive, and reports that arrive after the load is gone are dropped.
        std::weak_ptr<M3uLoad> weak = weak_from_this();
        return [weak](const LoadProgress &p) {
            if (auto self = weak.lock())
                self->progress(p);
        };
    }

    // Downloads go to a file of their own, parsed before it replaces the cache file: an answer
    // that gives no entry (an error page, a list of names without URLs) never costs a good cache.
    QString stagedFile(const char *suffix) const { return m_file + QLatin1String(suffix); }

    void download()
    {
        // Only a get.php URL with type=m3u has a variant. Any other URL is downloaded once, as
        // given.
        const std::optional<QString> variant = m3uPlusVariant(m_url);
        if (!variant) {
            downloadPlain();
            return;
        }
        // When the variant turns out too short or gives nothing, the plain URL gets its turn.
        const QString variantFile = stagedFile(".variant");
        auto self = shared_from_this();
        whenDone(
            downloadPlaylistFile(*variant, variantFile, forwardProgress()), m_context.get(),
            [self, variantFile] {
                if (self->superseded()) {
                    QFile::remove(variantFile);
                    return;
                }
                // 65 bytes matches the cache rule of more than 64 bytes. A shorter answer is
                // discarded and the plain URL is tried.
                if (QFileInfo(variantFile).size() >= 65) {
                    self->parseDownload(variantFile, true);
                    return;
                }
                QFile::remove(variantFile);
                self->downloadPlain();
            },
            [self, variantFile](std::exception_ptr error) {
                QFile::remove(variantFile);
                // A variant failure is only logged. The user sees the plain download's error, if
                // there is one.
                qCInfo(lcCatalogue) << "m3u_plus download failed, trying the plain URL:" << errorMessage(error);
                if (!self->superseded())
                    self->downloadPlain();
            });
    }

    void downloadPlain()
    {
        const QString file = stagedFile(".new");
        auto self = shared_from_this();
        whenDone(
            downloadPlaylistFile(m_url, file, forwardProgress()), m_context.get(),
            [self, file] {
                if (self->superseded())
                    QFile::remove(file);
                else
                    self->parseDownload(file, false);
            },
            [self](std::exception_ptr error) {
                if (!self->superseded())
                    self->failDownload(error);
            });
    }

    void failDownload(std::exception_ptr error)
    {
        // A panel that refused the account sends no playlist either: say which it was.
        const auto account = xtreamClientFromUrl(m_url);
        // The message is swapped only when the account is marked refused and the error text is
        // exactly the not-a-playlist message.
        if (account && wasAccountRefused(account->accountKey()) && errorMessage(error) == notAPlaylistMessage())
            m_result.reject(accountRefusedMessage());
        else
            m_result.reject(error);
    }

    // A download becomes the cache only once it parsed into at least one entry.
    void parseDownload(const QString &file, bool variant)
    {
        const qint64 size = QFileInfo(file).size();
        progress(report("indexing", QStringLiteral("Indexing library (%1 MB)...").arg(megabytesText(size))));
        auto self = shared_from_this();
        whenDone(
            QtConcurrent::run([file, size] { return parseM3uPlaylist(file, false, size); }), m_context.get(),
            [self, file, variant](const PlaylistLibrary &library) {
                if (self->superseded()) {
                    QFile::remove(file);
                    return;
                }
                // An empty result from the variant falls back to the plain URL, and an empty plain
                // result fails as not a playlist. In both cases the existing cache file is
                // untouched.
                if (library.live.isEmpty() && library.movies.isEmpty() && library.series.isEmpty()) {
                    QFile::remove(file);
                    qCInfo(lcCatalogue) << "The downloaded playlist gives no entry; the cached one stays";
                    if (variant)
                        self->downloadPlain();
                    else
                        self->failDownload(std::make_exception_ptr(AppError(notAPlaylistMessage())));
                    return;
                }
                // The staged file replaces the cache only after it parsed into entries. If the
                // replace fails, the staged copy is deleted.
                if (!replaceFile(file, self->m_file)) {
                    QFile::remove(file);
                    self->m_result.reject(QStringLiteral("Cannot replace %1").arg(self->m_file));
                    return;
                }
                self->ready(library);
            },
            [self, file](std::exception_ptr error) {
                QFile::remove(file);
                if (!self->superseded())
                    self->m_result.reject(error);
            });
    }

    void ready(const PlaylistLibrary &library)
    {
        // The final report carries fraction 1.0 and the three list sizes.
        progress(report("done",
                        QStringLiteral("Ready · %1 Live · %2 Movies · %3 Series")
                            .arg(library.live.size())
                            .arg(library.movies.size())
                            .arg(library.series.size()),
                        1.0));
        m_result.resolve(library);
    }

    // A parse error of the cache rejects the load; it neither deletes the file nor falls back to a
    // download.
    void parseCached()
    {
        const qint64 size = QFileInfo(m_file).size();
        progress(report("indexing", QStringLiteral("Indexing library (%1 MB)...").arg(megabytesText(size))));
        auto self = shared_from_this();
        whenDone(
            QtConcurrent::run([path = m_file, size] { return parseM3uPlaylist(path, true, size); }),
            m_context.get(),
            [self](const PlaylistLibrary &library) {
                if (!self->superseded())
                    self->ready(library);
            },
            [self](std::exception_ptr error) {
                if (!self->superseded())
                    self->m_result.reject(error);
            });
    }

    QString m_url;
    bool m_force;
    ProgressCallback m_onProgress;
    QString m_cacheDir;
    ContextPtr m_context; // continuations come back to the caller's thread
    QString m_file;
    // Stays 0 until start assigns the real generation.
    quint64 m_generation = 0;
    SharedPromise<PlaylistLibrary> m_result;
};

// Runs on a worker thread through QtConcurrent and wraps the parsed guide in a shared const
// pointer.
GuidePtr parseGuideFile(const QString &path)
{
    return std::make_shared<const EpgGuide>(parseXmltvGuide(path));
}

} // namespace

quint64 beginLibraryLoad()
{
    // The generation moves first: whatever the stopped load still does sees that it is stale.
    const quint64 generation = ++s_libraryLoadGeneration;
    // std::exchange empties the slot before calling, so each stop action runs at most once.
    if (auto stop = std::exchange(s_stopCurrentLoad, {}))
        stop();
    return generation;
}

void onLibraryLoadSuperseded(quint64 generation, std::function<void()> stop)
{
    // A stale generation cannot register, since its stop would otherwise fire when a later load
    // begins.
    if (generation == s_libraryLoadGeneration)
        s_stopCurrentLoad = std::move(stop);
}

void noteAccountRefused(const QString &accountKey, bool refused)
{
    if (refused)
        refusedAccounts().insert(accountKey);
    else
        refusedAccounts().remove(accountKey);
}

bool wasAccountRefused(const QString &accountKey)
{
    return refusedAccounts().contains(accountKey);
}

QString accountRefusedMessage()
{
    return QStringLiteral("Xtream account was refused.");
}

bool isCurrentLibraryLoad(quint64 generation)
{
    return generation == s_libraryLoadGeneration;
}

void reportIfCurrentLoad(quint64 generation, const ProgressCallback &onProgress, const LoadProgress &progress)
{
    if (onProgress && isCurrentLibraryLoad(generation))
        onProgress(progress);
}

QString cacheNameHash(const QString &text)
{
    // Example for "a" (code 97): 5381*33 = 177573, and 177573 ^ 97 = 177604. The 31-bit mask keeps
    // every step below 2^31.
    quint32 h = 5381;
    for (const QChar c : text)
        h = ((h * 33u) ^ quint32(c.unicode())) & 0x7fffffffu;
    return QString::number(h);
}

QString playlistCacheFileName(const QString &url)
{
    // The URL is hashed exactly as given, untrimmed, so a change in surrounding whitespace gives a
    // different cache file.
    return QStringLiteral("playlist_v3_") + cacheNameHash(url) + QStringLiteral(".m3u");
}

QString epgCacheFileName(const QString &url)
{
    return QStringLiteral("epg_v2_") + cacheNameHash(url.trimmed()) + QStringLiteral(".xml");
}

QString resolveCacheDirectory(const QString &cacheDir)
{
    const QString dir = cacheDir.isEmpty() ? platform::cacheDirectory() : cacheDir;
    // Returns empty when the folder cannot be made private, and callers treat that as failure.
    if (!platform::ensurePrivateDirectory(dir))
        return {};
    return dir;
}

bool isReusableCacheFile(const QString &path, qint64 minBytes)
{
    const QFileInfo info(path);
    // The size must be strictly greater than minBytes. A file dated in the future has a negative
    // age and counts as fresh.
    if (!info.isFile() || info.size() <= minBytes)
        return false;
    const qint64 age = info.lastModified().secsTo(QDateTime::currentDateTime());
    return age < kCacheMaxAgeSeconds;
}

QString megabytesText(qint64 bytes)
{
    // Example: 1572864 bytes gives "1.5".
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

std::optional<QString> m3uPlusVariant(const QString &url)
{
    const QUrl parsed(url);
    // The path test is a case-insensitive substring match, so any path containing get.php
    // qualifies.
    if (!parsed.isValid() || !parsed.path().toLower().contains(u"get.php") || !parsed.hasQuery())
        return std::nullopt;
    // The query is cut from the raw text, so its encoding is kept as written. Anything after '#'
    // is set aside and put back at the end.
    const qsizetype question = url.indexOf(u'?');
    const qsizetype hash = url.indexOf(u'#', question);
    const QString query = url.mid(question + 1, hash < 0 ? -1 : hash - question - 1);
    const std::optional<QString> type = rawQueryValue(query, QStringLiteral("type"));
    if (!type || decodedQueryValue(*type).toLower() != u"m3u")
        return std::nullopt;
    QStringList items = query.split(u'&');
    for (QString &item : items) {
        const qsizetype eq = item.indexOf(u'=');
        // Every type item is rewritten, keeping its encoded name, and other items pass through
        // unchanged. Example: ?u=a&type=m3u&output=ts becomes ?u=a&type=m3u_plus&output=ts.
        if (QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8()) == u"type")
            item = (eq < 0 ? item : item.left(eq)) + QStringLiteral("=m3u_plus");
    }
    return url.left(question + 1) + items.join(u'&') + (hash < 0 ? QString() : url.mid(hash));
}

QString deriveXmltvUrl(const QString &url)
{
    const QString text = url.trimmed();
    const QUrl parsed(text);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return {};
    // FullyEncoded forms are used because the credentials are copied into the new URL without
    // decoding.
    const QString path = parsed.path(QUrl::FullyEncoded);
    if (!path.toLower().contains(u"get.php"))
        return {};
    const QString query = parsed.query(QUrl::FullyEncoded);
    const std::optional<QString> user = rawQueryValue(query, QStringLiteral("username"));
    const std::optional<QString> pass = rawQueryValue(query, QStringLiteral("password"));
    // Both credentials must be present and must decode to non-empty text.
    if (!user || !pass || decodedQueryValue(*user).isEmpty() || decodedQueryValue(*pass).isEmpty())
        return {};
    // Only a get.php that ends the path becomes xmltv.php; the rest of the URL stays as it was.
    QString newPath = path;
    if (newPath.endsWith(u"get.php", Qt::CaseInsensitive))
        newPath.replace(newPath.size() - 7, 7, QStringLiteral("xmltv.php"));
    const QString fragment = parsed.hasFragment() ? u'#' + parsed.fragment(QUrl::FullyEncoded) : QString();
    return parsed.scheme() + QStringLiteral("://") + parsed.authority(QUrl::FullyEncoded) + newPath
         + QStringLiteral("?username=") + *user + QStringLiteral("&password=") + *pass + fragment;
}

QFuture<PlaylistLibrary> loadM3uLibrary(const QString &url, bool force, ProgressCallback onProgress, const QString &cacheDir)
{
    // The shared_ptr must exist before start, because start's continuations capture it. The load
    // lives until its last continuation ends.
    auto load = std::make_shared<M3uLoad>(url, force, std::move(onProgress), cacheDir);
    return load->start();
}

QFuture<GuidePtr> fetchGuide(const QString &url, bool force, const QString &cacheDir)
{
    const QString u = url.trimmed();
    // An empty or non-http(s) URL is not an error: the empty guide comes back at once.
    if (u.isEmpty() || !isHttpUrl(u))
        return readyFuture(emptyGuide());
    rememberCredentialsOfUrl(u); // a guide URL may carry an account of its own
    const QString dir = resolveCacheDirectory(cacheDir);
    if (dir.isEmpty())
        return failedFuture<GuidePtr>(QStringLiteral("Cannot create the cache folder."));
    const QString file = QDir(dir).filePath(epgCacheFileName(u));
    // The guide cache needs more than 128 bytes and the same age limit. Guide fetches take no
    // generation, so a new library load never cancels them.
    if (!force && isReusableCacheFile(file, 128))
        return QtConcurrent::run(parseGuideFile, file);

    SharedPromise<GuidePtr> result;
    const ContextPtr context = makeContext();
    QObject *ctx = context.get();
    whenDone(
        downloadGuideFile(u, file), ctx,
        [result, file, context, ctx](bool ok) {
            if (!ok) {
                result.resolve(emptyGuide());
                return;
            }
            whenDone(
                QtConcurrent::run(parseGuideFile, file), ctx,
                [result, context](const GuidePtr &guide) { result.resolve(guide); },
                [result, context](std::exception_ptr error) { result.reject(error); });
        },
        [result](std::exception_ptr error) { result.reject(error); });
    return result.future();
}

} // namespace zelvani
