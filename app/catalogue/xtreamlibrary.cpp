#include "xtreamlibrary.h"

#include "languageregion.h"
#include "textclassify.h"
#include "xtreamclient.h"

#include <QDateTime>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <simdjson.h>

#include <sys/mman.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvani {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// One file buffer and one parser serve every file of a build: their pages are touched once.
class JsonReader
{
public:
    // The document of the file, or none (no path, missing, blank or invalid JSON).
    std::optional<element> read(const QString &path)
    {
        if (path.isEmpty())
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const qint64 size = file.size();
        reserve(size_t(size));
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(m_buffer.get() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        m_sizeUnits += utf16Length(m_buffer.get(), size_t(got));
        if (isBlank(m_buffer.get(), size_t(got)))
            return std::nullopt;
        element document;
        if (m_parser.parse(m_buffer.get(), size_t(got), false).get(document) != simdjson::SUCCESS)
            return std::nullopt;
        return document;
    }

    qint64 sizeUnits() const { return m_sizeUnits; }

private:
    void reserve(size_t size)
    {
        const size_t needed = size + simdjson::SIMDJSON_PADDING;
        if (needed <= m_capacity)
            return;
        m_buffer.reset(new char[needed]);
        m_capacity = needed;
        madvise(m_buffer.get(), needed, MADV_HUGEPAGE); // fewer first-touch faults; a hint only
    }

    static bool isBlank(const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (!std::isspace(uchar(data[i])))
                return false;
        return true;
    }

    // Length of UTF-8 text in UTF-16 code units: one per lead byte, two for 4-byte sequences.
    // Eight bytes at a time: continuation bytes are 10xxxxxx, 4-byte leads 11110xxx.
    static qint64 utf16Length(const char *data, size_t size)
    {
        constexpr quint64 high = 0x8080808080808080ull;
        qint64 units = qint64(size);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            quint64 w;
            std::memcpy(&w, data + i, 8);
            const quint64 continuation = w & ~(w << 1) & high;
            const quint64 fourByteLead = w & (w << 1) & (w << 2) & (w << 3) & ~(w << 4) & high;
            units -= std::popcount(continuation);
            units += std::popcount(fourByteLead);
        }
        for (; i < size; ++i) {
            const uchar c = uchar(data[i]);
            units -= (c & 0xC0) == 0x80;
            units += (c & 0xF8) == 0xF0;
        }
        return units;
    }

    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    simdjson::dom::parser m_parser;
    qint64 m_sizeUnits = 0;
};

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A value "as text": strings as they are, numbers and booleans as written, null or absent as "".
QString textOf(const element &value)
{
    switch (value.type()) {
    case element_type::STRING:
        return qs(std::string_view(value.get_string().value_unsafe()));
    case element_type::INT64:
        return QString::number(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return QString::number(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return QString::number(value.get_double().value_unsafe(), 'g', 17);
    case element_type::BOOL:
        return value.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

QString textOf(simdjson::simdjson_result<element> field)
{
    element value;
    if (field.get(value) != simdjson::SUCCESS)
        return {};
    return textOf(value);
}

std::optional<qint64> intOf(simdjson::simdjson_result<element> field)
{
    element value;
    if (field.get(value) != simdjson::SUCCESS)
        return std::nullopt;
    switch (value.type()) {
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::UINT64:
        return qint64(value.get_uint64().value_unsafe());
    case element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        return qint64(d);
    }
    case element_type::NULL_VALUE:
        return std::nullopt;
    case element_type::STRING: {
        const std::string_view text = value.get_string().value_unsafe();
        return lenientIntFromText(qs(text));
    }
    default:
        return lenientIntFromText(textOf(value));
    }
}

bool has(const element &object, std::string_view key)
{
    return object.at_key(key).error() == simdjson::SUCCESS;
}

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

std::vector<element> objectsOf(const std::optional<element> &document)
{
    std::vector<element> items;
    simdjson::dom::array array;
    if (!document || document->get_array().get(array) != simdjson::SUCCESS)
        return items;
    items.reserve(array.size());
    for (element item : array)
        if (item.is_object())
            items.push_back(item);
    return items;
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

// Builds one record per element across the worker's threads, in place; `make` answers false to
// skip an element.
template <typename Record, typename Make>
QList<Record> buildAll(const std::vector<element> &items, Make make)
{
    QList<Record> records(qsizetype(items.size()));
    std::vector<char> kept(items.size(), 0);
    Record *place = records.data();
    constexpr size_t sliceSize = 4096;
    std::vector<size_t> slices;
    for (size_t at = 0; at < items.size(); at += sliceSize)
        slices.push_back(at);
    QtConcurrent::blockingMap(slices, [&](size_t start) {
        const size_t end = std::min(items.size(), start + sliceSize);
        for (size_t i = start; i < end; ++i)
            kept[i] = make(items[i], place[i]);
    });
    qsizetype out = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!kept[size_t(i)])
            continue;
        if (out != i)
            place[out] = std::move(place[i]);
        ++out;
    }
    records.resize(out);
    return records;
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
                                   const QString &guideUrl)
{
    // The stream URL forms with the credentials encoded once: <prefix><id>.<extension>.
    const XtreamClient client(baseUrl, username, password);
    const QString livePrefix = client.liveStreamUrl(0, false).chopped(4);   // drop "0.ts"
    const QString moviePrefix = client.movieUrl(0, QStringLiteral("x")).chopped(3); // drop "0.x"
    auto readerOwner = std::make_unique<JsonReader>(); // let go before the id index is built
    JsonReader &reader = *readerOwner;
    GroupPool groups;
    PlaylistLibrary library;
    library.isXtream = true;
    library.fromCache = fromCache;
    library.epgUrl = guideUrl;

    library.account = accountOf(reader.read(paths.value(QStringLiteral("auth"))));
    const CategoryMap liveCats = categoryMap(reader.read(paths.value(QStringLiteral("live_cats"))), groups);
    const CategoryMap vodCats = categoryMap(reader.read(paths.value(QStringLiteral("vod_cats"))), groups);
    const CategoryMap seriesCats =
        categoryMap(reader.read(paths.value(QStringLiteral("series_cats"))), groups);
    const QString liveDefault = groups.shared(QStringLiteral("Live TV"));
    const QString movieDefault = groups.shared(QStringLiteral("Movies"));
    const QString seriesDefault = groups.shared(QStringLiteral("Series"));

    // Each list is read and turned into records before the next one reuses the parser.
    library.live = buildAll<PlaylistEntry>(
        objectsOf(reader.read(paths.value(QStringLiteral("live_streams")))),
        [&](const element &item, PlaylistEntry &e) -> bool {
            const std::optional<qint64> id = intOf(item["stream_id"]);
            if (!id)
                return false;
            const QString name = providerText(item["name"]);
            if (name.isEmpty() || isSeparatorRow(name))
                return false;
            e.id = QStringLiteral("xt_live_") + QString::number(*id);
            e.name = name;
            e.title = stripPattern(name, xtreamTitlePattern());
            const QString number = QString::number(*id);
            e.url = livePrefix + number + QLatin1String(".ts");
            e.alternateUrl = livePrefix + number + QLatin1String(".m3u8");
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

    library.movies = buildAll<PlaylistEntry>(
        objectsOf(reader.read(paths.value(QStringLiteral("vod_streams")))),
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
            e.id = QStringLiteral("xt_vod_") + QString::number(*id);
            e.name = name;
            e.title = stripPattern(name, xtreamTitlePattern());
            e.url = moviePrefix + QString::number(*id) + u'.' + extension;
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

    library.series = buildAll<SeriesEntry>(
        objectsOf(reader.read(paths.value(QStringLiteral("series")))),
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
            s.id = QStringLiteral("xt_series_") + QString::number(*id);
            s.title = stripPattern(name, xtreamTitlePattern());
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

    library.sizeBytes = reader.sizeUnits();
    readerOwner.reset();

    library.indexEntries(); // series have no episodes yet: live and movies
    return library;
}

} // namespace zelvani
