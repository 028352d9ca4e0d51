#include "xtreamlibrary.h"

#include "apperror.h"
#include "cataloguelog.h"
#include "downloads.h"
#include "jsonlists.h"
#include "languageregion.h"
#include "textclassify.h"
#include "xtreamclient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringBuilder>

#include <simdjson.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvani {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using namespace jsonlists;


QString providerText(simdjson::simdjson_result<element> field)
{
    return decodeHtmlEntities(textOf(field).trimmed());
}

// Group names are shared instances within one library.
class GroupPool
{
public:
    QString shared(const QString &name)
    {
        auto it = m_pool.constFind(name);
        if (it != m_pool.constEnd())
            return *it;
        m_pool.insert(name, name);
        return name;
    }

private:
    QHash<QString, QString> m_pool;
};

// Category id (its text, trimmed, as UTF-8) -> shared group name.
using CategoryMap = std::unordered_map<std::string, QString>;

// The text of a category id without building a QString on the way (ids are short: no allocation).
std::string idKey(simdjson::simdjson_result<element> field)
{
    element value;
    if (field.get(value) != simdjson::SUCCESS)
        return {};
    if (value.type() == element_type::STRING) {
        std::string_view text = value.get_string().value_unsafe();
        while (!text.empty() && std::isspace(uchar(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(uchar(text.back())))
            text.remove_suffix(1);
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
            return std::string(text);
    }
    return textOf(value).trimmed().toStdString();
}

CategoryMap categoryMap(const std::optional<element> &document, GroupPool &pool)
{
    CategoryMap map;
    simdjson::dom::array array;
    if (!document || document->get_array().get(array) != simdjson::SUCCESS)
        return map;
    for (element item : array) {
        if (!item.is_object())
            continue;
        const std::string id = idKey(item["category_id"]);
        const QString name = providerText(item["category_name"]);
        if (id.empty() || name.isEmpty())
            continue;
        map.insert_or_assign(id, pool.shared(name));
    }
    return map;
}


bool isSeparatorRow(const QString &name)
{
    return name.startsWith(QLatin1String("####")) && name.endsWith(QLatin1String("####"));
}

QString groupFor(const CategoryMap &categories, const element &item, const QString &fallback)
{
    const auto it = categories.find(idKey(item["category_id"]));
    return it == categories.end() ? fallback : it->second;
}


// "<prefix><id>" allocated at its exact size.
QString idText(const char *prefix, qint64 id)
{
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%s%lld", prefix, static_cast<long long>(id));
    return QString::fromLatin1(text, length);
}

// The title without leading tags; a name without any keeps one shared text for both.
QString displayTitle(const QString &name)
{
    QString title = stripPattern(name, xtreamTitlePattern());
    return title == name ? name : title;
}

std::optional<qint64> tmdbOf(const element &item)
{
    return has(item, "tmdb") ? intOf(item["tmdb"]) : intOf(item["tmdb_id"]);
}

QString yearIn(const QString &title)
{
    thread_local const QRegularExpression year(QStringLiteral(R"(\b(19\d{2}|20[0-3]\d)\b)"));
    const QRegularExpressionMatch match = year.match(title);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::optional<AccountInfo> accountOf(const std::optional<element> &document)
{
    element info;
    if (!document || !document->is_object() || (*document)["user_info"].get(info) != simdjson::SUCCESS
        || !info.is_object())
        return std::nullopt;
    AccountInfo account;
    if (has(info, "status"))
        account.status = textOf(info["status"]);
    const std::optional<qint64> expires = intOf(info["exp_date"]);
    if (expires && *expires >= 1)
        account.expiresAt = QDateTime::fromSecsSinceEpoch(*expires, Qt::UTC);
    account.activeConnections = int(intOf(info["active_cons"]).value_or(0));
    account.maxConnections = int(intOf(info["max_connections"]).value_or(1));
    return account;
}

// Which file each list is read from. A list downloaded by this load replaces the cached one
// only when it is a top-level JSON array: valid JSON of another shape (an error object, null, a
// number) is a failed list like bad JSON, and the previous file stays.
class ListFiles
{
public:
    ListFiles(const QHash<QString, QString> &cached, const QHash<QString, QString> &downloaded)
        : m_cached(cached), m_downloaded(downloaded)
    {
    }

    ~ListFiles()
    {
        for (const QString &file : std::as_const(m_downloaded))
            QFile::remove(file); // those not put in place
    }

    CategoryMap categories(const char *name, JsonReader &reader, GroupPool &groups)
    {
        const QString key = QString::fromLatin1(name);
        if (const auto fresh = m_downloaded.constFind(key); fresh != m_downloaded.constEnd()) {
            const qint64 before = reader.sizeUnits();
            const std::optional<element> document = reader.read(*fresh);
            if (document && document->is_array()) {
                m_valid.insert(key);
                return categoryMap(document, groups);
            }
            reader.setUnits(before);
            rejected(key);
        }
        return categoryMap(reader.read(m_cached.value(key)), groups);
    }

    template <typename Record, typename Make>
    QList<Record> list(const char *name, ListStreamer &streamer, JsonReader &reader, Make make)
    {
        const QString key = QString::fromLatin1(name);
        if (const auto fresh = m_downloaded.constFind(key); fresh != m_downloaded.constEnd()) {
            if (std::optional<QList<Record>> records = readList<Record>(streamer, reader, *fresh, make)) {
                m_valid.insert(key);
                return std::move(*records);
            }
            rejected(key);
        }
        return buildList<Record>(streamer, reader, m_cached.value(key), make);
    }

    // Puts the good downloads in place of the cached files. Without the cache, a load where no
    // stream list came back as a list fails, and nothing is replaced.
    void commit(bool fromCache)
    {
        const bool anyStreams = m_valid.contains(QStringLiteral("live_streams")) || m_valid.contains(QStringLiteral("vod_streams"))
                             || m_valid.contains(QStringLiteral("series"));
        if (!fromCache && !anyStreams)
            throw AppError(QStringLiteral("Xtream API did not respond."));
        for (const QString &key : std::as_const(m_valid)) {
            const QString cached = m_cached.value(key);
            if (!replaceFile(m_downloaded.value(key), cached))
                throw AppError(QStringLiteral("Cannot write the Xtream cache file %1.").arg(QFileInfo(cached).fileName()));
            m_downloaded.remove(key);
        }
    }

private:
    void rejected(const QString &key)
    {
        qCInfo(lcCatalogue) << "Xtream list" << key << "is not a JSON list; the cached one stays";
    }

    QHash<QString, QString> m_cached;
    QHash<QString, QString> m_downloaded;
    QSet<QString> m_valid;
};

} // namespace

const QRegularExpression &xtreamTitlePattern()
{
    thread_local const QRegularExpression pattern(QStringLiteral(
        "^(?:\\|[A-Za-z0-9\\-\\s]{1,10}\\|\\s*|\\[[A-Za-z0-9\\-\\s]{1,10}\\]\\s*|\\([A-Za-z0-9\\-\\s]{1,10}\\)\\s*|"
        "[A-Za-z]{2,4}\\s*[:\\|\\-\u2013\u2014]\\s*)+"));
    return pattern;
}

PlaylistLibrary buildXtreamLibrary(const QString &baseUrl, bool fromCache, const QString &password,
                                   const QHash<QString, QString> &paths, const QString &username,
                                   const QString &guideUrl, const QHash<QString, QString> &downloaded)
{
    ListFiles files(paths, downloaded);
    // The stream URL forms with the credentials encoded once: <prefix><id>.<extension>.
    const XtreamClient client(baseUrl, username, password);
    const QString livePrefix = client.liveStreamUrl(0, false).chopped(4);   // drop "0.ts"
    const QString moviePrefix = client.movieUrl(0, QStringLiteral("x")).chopped(3); // drop "0.x"
    auto readerOwner = std::make_unique<JsonReader>(); // let go before the id index is built
    JsonReader &reader = *readerOwner;
    auto streamer = std::make_unique<ListStreamer>();
    GroupPool groups;
    PlaylistLibrary library;
    library.isXtream = true;
    library.fromCache = fromCache;
    library.epgUrl = guideUrl;

    library.account = accountOf(reader.read(paths.value(QStringLiteral("auth"))));
    const CategoryMap liveCats = files.categories("live_cats", reader, groups);
    const CategoryMap vodCats = files.categories("vod_cats", reader, groups);
    const CategoryMap seriesCats = files.categories("series_cats", reader, groups);
    const QString liveDefault = groups.shared(QStringLiteral("Live TV"));
    const QString movieDefault = groups.shared(QStringLiteral("Movies"));
    const QString seriesDefault = groups.shared(QStringLiteral("Series"));

    // Each list is read and turned into records before the next one reuses the parser.
    library.live = files.list<PlaylistEntry>(
        "live_streams", *streamer, reader,
        [&](const element &item, PlaylistEntry &e) -> bool {
            const std::optional<qint64> id = intOf(item["stream_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"]);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            e.id = idText("xt_live_", *id);
            e.name = name;
            e.title = displayTitle(name);
            const QString number = QString::number(*id);
            e.url = livePrefix % number % QLatin1String(".ts");
            e.alternateUrl = livePrefix % number % QLatin1String(".m3u8");
            e.logoUrl = textOf(item["stream_icon"]).trimmed();
            e.group = groupFor(liveCats, item, liveDefault);
            const LanguageRegion region = detectLanguageRegion(e.group, name, {});
            e.regionCode = region.code;
            e.regionName = region.name;
            e.epgChannelId = textOf(item["epg_channel_id"]).trimmed();
            e.epgName = name;
            e.kind = MediaKind::Live;
            const NameClasses classes = classifyName(name, e.group, MediaKind::Live);
            e.quality = classes.quality;
            e.isAdult = classes.isAdult;
            e.isOffline = isOfflineName(name);
            e.genreTag = classes.genre;
            e.streamId = id;
            return true;
        });

    library.movies = files.list<PlaylistEntry>(
        "vod_streams", *streamer, reader,
        [&](const element &item, PlaylistEntry &e) -> bool {
            const std::optional<qint64> id = intOf(item["stream_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"]);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            QString extension = has(item, "container_extension") ? textOf(item["container_extension"]).trimmed()
                                                                  : QStringLiteral("mp4");
            if (extension.isEmpty())
                extension = QStringLiteral("mp4");
            e.id = idText("xt_vod_", *id);
            e.name = name;
            e.title = displayTitle(name);
            e.url = moviePrefix % QString::number(*id) % u'.' % extension;
            e.alternateUrl = e.url;
            e.logoUrl = textOf(item["stream_icon"]).trimmed();
            e.group = groupFor(vodCats, item, movieDefault);
            const LanguageRegion region = detectLanguageRegion(e.group, name, {});
            e.regionCode = region.code;
            e.regionName = region.name;
            e.epgName = name;
            e.kind = MediaKind::Movie;
            const NameClasses classes = classifyName(name, e.group, MediaKind::Movie);
            e.quality = classes.quality;
            e.year = yearIn(e.title);
            e.isAdult = classes.isAdult;
            e.streamId = id;
            e.tmdbId = tmdbOf(item);
            return true;
        });

    library.series = files.list<SeriesEntry>(
        "series", *streamer, reader,
        [&](const element &item, SeriesEntry &s) -> bool {
            const std::optional<qint64> id = intOf(item["series_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"]);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            const QString group = groupFor(seriesCats, item, seriesDefault);
            const NameClasses classes = classifyName(name, group, MediaKind::Series);
            if (classes.isAdult)
                return false;
            s.id = idText("xt_series_", *id);
            s.title = displayTitle(name);
            s.coverUrl = textOf(item["cover"]).trimmed();
            s.group = group;
            const LanguageRegion region = detectLanguageRegion(group, name, {});
            s.regionCode = region.code;
            s.regionName = region.name;
            s.quality = classes.quality;
            s.seriesId = id;
            s.tmdbId = tmdbOf(item);
            return true;
        });

    files.commit(fromCache);
    library.sizeBytes = reader.sizeUnits();
    readerOwner.reset();
    streamer.reset();

    library.indexEntries(); // series have no episodes yet: live and movies
    return library;
}

} // namespace zelvani
