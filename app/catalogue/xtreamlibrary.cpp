#include "xtreamlibrary.h"

#include "apperror.h"
#include "cataloguelog.h"
#include "downloads.h"
#include "jsonlists.h"
#include "liststream.h"
#include "m3utext.h"
#include "languageregion.h"
#include "textclassify.h"
#include "xtreamclient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringBuilder>

#include <simdjson.h>

#include <algorithm>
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

bool isAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A string as QString::trimmed() would give it, written into the arena. Blanks are trimmed as
// bytes; other white space at an end (rare) is trimmed as text.
QString trimmedText(std::string_view bytes, TextArena &arena)
{
    while (!bytes.empty() && isAsciiBlank(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && isAsciiBlank(bytes.back()))
        bytes.remove_suffix(1);
    const QString text = arena.fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        return arena.copy(text.trimmed());
    return text;
}

// A value "as text", trimmed, in the arena when it is a string (numbers and the like are rare).
QString plainText(simdjson::simdjson_result<element> field, TextArena &arena)
{
    element value;
    if (field.get(value) != simdjson::SUCCESS)
        return {};
    if (value.type() == element_type::STRING)
        return trimmedText(value.get_string().value_unsafe(), arena);
    return textOf(value).trimmed();
}

// A provider name: trimmed, then entity-decoded.
QString providerText(simdjson::simdjson_result<element> field, TextArena &arena)
{
    element value;
    if (field.get(value) != simdjson::SUCCESS)
        return {};
    if (value.type() != element_type::STRING)
        return decodeHtmlEntities(textOf(value).trimmed());
    const std::string_view bytes = value.get_string().value_unsafe();
    if (bytes.find('&') == std::string_view::npos)
        return trimmedText(bytes, arena);
    return arena.copy(decodeHtmlEntities(qs(bytes).trimmed()));
}

QString providerText(simdjson::simdjson_result<element> field)
{
    return decodeHtmlEntities(textOf(field).trimmed());
}

// A group with what the classifiers read from it, worked out once for all its entries.
struct GroupInfo {
    explicit GroupInfo(const QString &name) : text(name), words(name), region(name) {}

    QString text;
    GroupWords words;
    RegionGroup region;
};

// Group names are shared instances within one library.
class GroupPool
{
public:
    const GroupInfo &shared(const QString &name)
    {
        auto it = m_pool.find(name);
        if (it == m_pool.end())
            it = m_pool.emplace(name, std::make_unique<GroupInfo>(name)).first;
        return *it->second;
    }

private:
    std::unordered_map<QString, std::unique_ptr<GroupInfo>> m_pool; // nodes stay put
};

// Category id (its text, trimmed, as UTF-8) -> its group.
using CategoryMap = std::unordered_map<std::string, const GroupInfo *>;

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

// One element of a category list.
struct CategoryItem {
    std::string id;
    QString name;
};

bool isSeparatorRow(const QString &name)
{
    return name.startsWith(QLatin1String("####")) && name.endsWith(QLatin1String("####"));
}

const GroupInfo &groupFor(const CategoryMap &categories, const element &item, const GroupInfo &fallback)
{
    const auto it = categories.find(idKey(item["category_id"]));
    return it == categories.end() ? fallback : *it->second;
}

// "<prefix><id><suffix>" written into the arena; the number as QString::number writes it.
QString joinedText(TextArena &arena, QStringView prefix, qint64 id, QStringView suffix)
{
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(id));
    char16_t *out = arena.open(prefix.size() + length + suffix.size());
    out = std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), out);
    for (int i = 0; i < length; ++i)
        *out++ = char16_t(uchar(digits[i]));
    out = std::copy(suffix.utf16(), suffix.utf16() + suffix.size(), out);
    return arena.close(out);
}

// The title without leading tags; a name without any keeps one shared text for both, and a
// title that is the end of its name shares the name's characters.
QString displayTitle(const QString &name, TextArena &arena)
{
    const QString title = stripPattern(name, xtreamTitlePattern());
    if (title.constData() == name.constData())
        return name;
    if (title.size() < name.size() && QStringView(name).endsWith(title))
        return m3utext::sharedSuffix(name, QStringView(name).last(title.size()));
    return arena.copy(title);
}

std::optional<qint64> tmdbOf(const element &item)
{
    return has(item, "tmdb") ? intOf(item["tmdb"]) : intOf(item["tmdb_id"]);
}

// The year a movie title names; the texts of the years are made once.
QString yearIn(const QString &title)
{
    static const std::vector<QString> years = [] {
        std::vector<QString> all;
        for (int year = 1900; year <= 2039; ++year)
            all.push_back(QString::number(year));
        return all;
    }();
    thread_local const QRegularExpression year(QStringLiteral(R"(\b(19\d{2}|20[0-3]\d)\b)"));
    const QRegularExpressionMatch match = year.match(title);
    if (!match.hasMatch())
        return {};
    return years[size_t(match.capturedView(1).toInt() - 1900)];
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

    // The records of a list; the file's length goes to `units` as read.
    template <typename Record, typename Make>
    QList<Record> list(const char *name, ListStreamer &streamer, qint64 &units, Make make)
    {
        const QString key = QString::fromLatin1(name);
        ListStreamer::Outcome outcome;
        if (const auto fresh = m_downloaded.constFind(key); fresh != m_downloaded.constEnd()) {
            // A fresh answer that is no list is dropped: its length is not wanted.
            if (std::optional<QList<Record>> records = readRecords<Record>(streamer, *fresh, make, outcome, false)) {
                units += outcome.units;
                noteSkipped(key, outcome);
                m_valid.insert(key);
                return std::move(*records);
            }
            qCInfo(lcCatalogue) << "Xtream list" << key << "is not a JSON list; the cached one stays";
        }
        std::optional<QList<Record>> records = readRecords<Record>(streamer, m_cached.value(key), make, outcome);
        units += outcome.units;
        noteSkipped(key, outcome);
        return records ? std::move(*records) : QList<Record>();
    }

    CategoryMap categories(const char *name, ListStreamer &streamer, qint64 &units, GroupPool &groups)
    {
        const QList<CategoryItem> items = list<CategoryItem>(
            name, streamer, units, [](const element &item, CategoryItem &category, TextArena &) -> bool {
                category.id = idKey(item["category_id"]);
                category.name = providerText(item["category_name"]);
                return !category.id.empty() && !category.name.isEmpty();
            });
        CategoryMap map;
        for (const CategoryItem &item : items)
            map.insert_or_assign(item.id, &groups.shared(item.name));
        return map;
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
    static void noteSkipped(const QString &key, const ListStreamer::Outcome &outcome)
    {
        if (outcome.skipped > 0)
            qCInfo(lcCatalogue) << "Xtream list" << key << "had" << outcome.skipped << "items over the size limits, skipped";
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
    // The window, the slice parsers and their text arenas, let go before the id index is built.
    auto streamer = std::make_unique<ListStreamer>();
    qint64 units = 0;
    GroupPool groups;
    PlaylistLibrary library;
    library.isXtream = true;
    library.fromCache = fromCache;
    library.epgUrl = guideUrl;

    {
        JsonReader reader;
        library.account = accountOf(reader.read(paths.value(QStringLiteral("auth"))));
        units += reader.sizeUnits();
    }
    const CategoryMap liveCats = files.categories("live_cats", *streamer, units, groups);
    const CategoryMap vodCats = files.categories("vod_cats", *streamer, units, groups);
    const CategoryMap seriesCats = files.categories("series_cats", *streamer, units, groups);
    const GroupInfo &liveDefault = groups.shared(QStringLiteral("Live TV"));
    const GroupInfo &movieDefault = groups.shared(QStringLiteral("Movies"));
    const GroupInfo &seriesDefault = groups.shared(QStringLiteral("Series"));

    library.live = files.list<PlaylistEntry>(
        "live_streams", *streamer, units,
        [&](const element &item, PlaylistEntry &e, TextArena &text) -> bool {
            const std::optional<qint64> id = intOf(item["stream_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"], text);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            const GroupInfo &group = groupFor(liveCats, item, liveDefault);
            e.id = joinedText(text, u"xt_live_", *id, {});
            e.name = name;
            e.title = displayTitle(name, text);
            e.url = joinedText(text, livePrefix, *id, u".ts");
            e.alternateUrl = joinedText(text, livePrefix, *id, u".m3u8");
            e.logoUrl = plainText(item["stream_icon"], text);
            e.group = group.text;
            const LanguageRegion &region = detectLanguageRegion(group.region, name);
            e.regionCode = region.code;
            e.regionName = region.name;
            e.epgChannelId = plainText(item["epg_channel_id"], text);
            e.epgName = name;
            e.kind = MediaKind::Live;
            NameClasses classes = classifyName(name, group.words, MediaKind::Live);
            e.quality = std::move(classes.quality);
            e.isAdult = classes.isAdult;
            e.isOffline = isOfflineName(name);
            e.genreTag = std::move(classes.genre);
            e.streamId = id;
            return true;
        });

    library.movies = files.list<PlaylistEntry>(
        "vod_streams", *streamer, units,
        [&](const element &item, PlaylistEntry &e, TextArena &text) -> bool {
            const std::optional<qint64> id = intOf(item["stream_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"], text);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            QString extension = has(item, "container_extension") ? textOf(item["container_extension"]).trimmed()
                                                                  : QStringLiteral("mp4");
            if (extension.isEmpty())
                extension = QStringLiteral("mp4");
            const GroupInfo &group = groupFor(vodCats, item, movieDefault);
            e.id = joinedText(text, u"xt_vod_", *id, {});
            e.name = name;
            e.title = displayTitle(name, text);
            extension.prepend(u'.');
            e.url = joinedText(text, moviePrefix, *id, extension);
            e.alternateUrl = e.url;
            e.logoUrl = plainText(item["stream_icon"], text);
            e.group = group.text;
            const LanguageRegion &region = detectLanguageRegion(group.region, name);
            e.regionCode = region.code;
            e.regionName = region.name;
            e.epgName = name;
            e.kind = MediaKind::Movie;
            NameClasses classes = classifyName(name, group.words, MediaKind::Movie);
            e.quality = std::move(classes.quality);
            e.year = yearIn(e.title);
            e.isAdult = classes.isAdult;
            e.streamId = id;
            e.tmdbId = tmdbOf(item);
            return true;
        });

    library.series = files.list<SeriesEntry>(
        "series", *streamer, units,
        [&](const element &item, SeriesEntry &s, TextArena &text) -> bool {
            const std::optional<qint64> id = intOf(item["series_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"], text);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            const GroupInfo &group = groupFor(seriesCats, item, seriesDefault);
            NameClasses classes = classifyName(name, group.words, MediaKind::Series);
            if (classes.isAdult)
                return false;
            s.id = joinedText(text, u"xt_series_", *id, {});
            s.title = displayTitle(name, text);
            s.coverUrl = plainText(item["cover"], text);
            s.group = group.text;
            const LanguageRegion &region = detectLanguageRegion(group.region, name);
            s.regionCode = region.code;
            s.regionName = region.name;
            s.quality = std::move(classes.quality);
            s.seriesId = id;
            s.tmdbId = tmdbOf(item);
            return true;
        });

    files.commit(fromCache);
    library.sizeBytes = units;
    streamer.reset();

    library.indexEntries(); // series have no episodes yet: live and movies
    return library;
}

} // namespace zelvani
