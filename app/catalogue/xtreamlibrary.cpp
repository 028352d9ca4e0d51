#include "xtreamlibrary.h"

#include "languageregion.h"
#include "textclassify.h"
#include "xtreamclient.h"

#include <QDateTime>
#include <QFile>
#include <QStringBuilder>
#include <QtConcurrent/QtConcurrentMap>

#include <simdjson.h>

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvani {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Length of UTF-8 text in UTF-16 code units: one per lead byte, two for 4-byte sequences.
// Eight bytes at a time: continuation bytes are 10xxxxxx, 4-byte leads 11110xxx.
qint64 utf16Length(const char *data, size_t size)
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

// A padded buffer whose pages are asked for as huge pages: fewer first-touch faults.
std::unique_ptr<char[]> paddedBuffer(size_t size)
{
    const size_t needed = size + simdjson::SIMDJSON_PADDING;
    std::unique_ptr<char[]> buffer(new char[needed]);
    madvise(buffer.get(), needed, MADV_HUGEPAGE); // a hint only
    return buffer;
}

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
    void addUnits(qint64 units) { m_sizeUnits += units; }

private:
    void reserve(size_t size)
    {
        const size_t needed = size + simdjson::SIMDJSON_PADDING;
        if (needed <= m_capacity)
            return;
        m_buffer = paddedBuffer(size);
        m_capacity = needed;
    }

    static bool isBlank(const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (!std::isspace(uchar(data[i])))
                return false;
        return true;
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

// Closes the gaps of skipped elements, keeping the order.
template <typename Record>
void dropUnkept(QList<Record> &records, const std::vector<char> &kept)
{
    Record *place = records.data();
    qsizetype out = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!kept[size_t(i)])
            continue;
        if (out != i)
            place[out] = std::move(place[i]);
        ++out;
    }
    records.resize(out);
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
    dropUnkept(records, kept);
    return records;
}

// Parsers for slices of a big list, one per worker thread at a time; freed with the pool.
class ChunkParsers
{
public:
    // Sized once for a slice and more: re-sizing as slices vary would leave holes in the heap.
    static constexpr size_t parserCapacity = size_t(1) << 20;

    struct Parser {
        simdjson::dom::parser parser;
        std::unique_ptr<char[]> text;
        size_t capacity = 0;
    };

    std::unique_ptr<Parser> take()
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty()) {
            auto parser = std::make_unique<Parser>();
            // Should it fail, parse() sizes the parser itself.
            [[maybe_unused]] const simdjson::error_code sized = parser->parser.allocate(parserCapacity);
            return parser;
        }
        std::unique_ptr<Parser> parser = std::move(m_free.back());
        m_free.pop_back();
        return parser;
    }

    void give(std::unique_ptr<Parser> parser)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(parser));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Parser>> m_free;
};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Where the array element starting at `from` ends: the index of its ',' or of the array's
// closing bracket (`closes`), or none when the data ends first.
std::optional<size_t> elementEnd(const char *data, size_t from, size_t size, bool &closes)
{
    int depth = 0;
    for (size_t i = from; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            size_t at = i + 1;
            for (;;) {
                const void *quote = std::memchr(data + at, '"', size - at);
                if (!quote)
                    return std::nullopt;
                at = size_t(static_cast<const char *>(quote) - data);
                size_t slashes = 0;
                while (at - slashes > i + 1 && data[at - slashes - 1] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    break;
                ++at;
            }
            i = at;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                closes = true;
                return i;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            closes = false;
            return i;
        }
    }
    return std::nullopt;
}

// A big list file read one window at a time and parsed in slices of whole elements across the
// worker's threads, so neither the whole file nor a document of all of it is ever held. Each
// slice is checked by simdjson as an array of its own; joined, they are the file's array. Any
// file that is not a plain array, or fails anywhere, answers none: the caller reads it whole,
// which keeps every outcome of odd files exactly as before.
// The window and the slice parsers, kept for all lists of a build and let go together.
struct ListStreamer {
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    ChunkParsers parsers;
};

template <typename Record, typename Make>
std::optional<QList<Record>> buildStreamed(ListStreamer &streamer, const QString &path, qint64 &units, Make make)
{
    constexpr size_t windowSize = size_t(4) << 20;
    constexpr size_t sliceSize = size_t(96) << 10;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::unique_ptr<char[]> &buffer = streamer.buffer;
    size_t &capacity = streamer.capacity;
    if (!buffer) {
        capacity = windowSize;
        buffer = paddedBuffer(capacity);
    }
    size_t held = 0;
    bool atEnd = false;
    qint64 readUnits = 0;
    const auto fill = [&] {
        while (!atEnd && held < capacity) {
            const qint64 n = file.read(buffer.get() + held, qint64(capacity - held));
            if (n <= 0) {
                atEnd = true;
                break;
            }
            readUnits += utf16Length(buffer.get() + held, size_t(n));
            held += size_t(n);
        }
    };

    struct Slice {
        size_t begin = 0;
        size_t end = 0;
        size_t first = 0; // index of its first element in the list
        size_t count = 0;
    };
    QList<Record> records;
    std::vector<char> kept;
    std::vector<Slice> slices;
    ChunkParsers &parsers = streamer.parsers;
    std::atomic<bool> failed = false;
    size_t elements = 0;

    // Builds the records of the slices gathered so far, in their places at the list's end.
    const auto flush = [&] {
        if (slices.empty())
            return;
        if (records.isEmpty()) {
            // Room for the whole list as the first window suggests: a large reservation is mapped
            // fresh, so pages never used cost nothing, and growing past it remaps instead of copying.
            const double perByte = double(elements) / double(std::max<size_t>(1, slices.back().end));
            records.reserve(qsizetype(perByte * double(file.size()) * 1.25) + 16);
        }
        records.resize(qsizetype(elements));
        kept.resize(elements, 0);
        Record *place = records.data();
        const char *data = buffer.get();
        QtConcurrent::blockingMap(slices, [&](const Slice &slice) {
            std::unique_ptr<ChunkParsers::Parser> p = parsers.take();
            const size_t length = slice.end - slice.begin + 2;
            if (p->capacity < length) {
                p->capacity = std::max(length, sliceSize * 2);
                p->text.reset(new char[p->capacity + simdjson::SIMDJSON_PADDING]);
            }
            p->text[0] = '[';
            std::memcpy(p->text.get() + 1, data + slice.begin, length - 2);
            p->text[length - 1] = ']';
            simdjson::dom::array array;
            if (p->parser.parse(p->text.get(), length, false).get_array().get(array) != simdjson::SUCCESS
                || array.size() != slice.count) {
                failed = true;
            } else {
                size_t i = slice.first;
                for (element item : array) {
                    if (item.is_object())
                        kept[i] = make(item, place[i]);
                    ++i;
                }
            }
            parsers.give(std::move(p));
        });
        slices.clear();
    };

    fill();
    size_t at = 0;
    while (at < held && isJsonSpace(buffer[at]))
        ++at;
    if (at == held || buffer[at] != '[')
        return std::nullopt; // blank, huge leading space, not an array, or a byte-order mark
    ++at;
    bool closed = false;
    while (!closed) {
        bool closes = false;
        const std::optional<size_t> end = elementEnd(buffer.get(), at, held, closes);
        if (!end) {
            if (atEnd)
                return std::nullopt;
            // Build what is whole, keep the unfinished element, read on.
            flush();
            if (failed)
                return std::nullopt;
            if (at == 0) { // one element bigger than the window
                capacity *= 2;
                std::unique_ptr<char[]> larger = paddedBuffer(capacity);
                std::memcpy(larger.get(), buffer.get(), held);
                buffer = std::move(larger);
            } else {
                std::memmove(buffer.get(), buffer.get() + at, held - at);
                held -= at;
                at = 0;
            }
            fill();
            continue;
        }
        if (closes) {
            if (buffer[*end] != ']')
                return std::nullopt;
            closed = true;
            bool blank = true;
            for (size_t i = at; i < *end && blank; ++i)
                blank = isJsonSpace(buffer[i]);
            if (blank && elements == 0 && slices.empty()) {
                at = *end + 1;
                break; // an empty array
            }
        }
        if (slices.empty() || slices.back().end - slices.back().begin >= sliceSize)
            slices.push_back({at, at, elements, 0});
        slices.back().end = *end;
        ++slices.back().count;
        ++elements;
        at = *end + 1;
    }
    flush();
    if (failed)
        return std::nullopt;
    // Only white space may follow the array.
    for (;;) {
        for (; at < held; ++at)
            if (!isJsonSpace(buffer[at]))
                return std::nullopt;
        if (atEnd)
            break;
        held = 0;
        at = 0;
        fill();
    }
    dropUnkept(records, kept);
    units += readUnits;
    return records;
}

// A list file into records: streamed when it is a plain array, else read whole.
template <typename Record, typename Make>
QList<Record> buildList(ListStreamer &streamer, JsonReader &reader, const QString &path, Make make)
{
    qint64 units = 0;
    if (std::optional<QList<Record>> streamed = buildStreamed<Record>(streamer, path, units, make)) {
        reader.addUnits(units);
        return std::move(*streamed);
    }
    return buildAll<Record>(objectsOf(reader.read(path)), make);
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
    auto streamer = std::make_unique<ListStreamer>();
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
    library.live = buildList<PlaylistEntry>(
        *streamer, reader, paths.value(QStringLiteral("live_streams")),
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

    library.movies = buildList<PlaylistEntry>(
        *streamer, reader, paths.value(QStringLiteral("vod_streams")),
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

    library.series = buildList<SeriesEntry>(
        *streamer, reader, paths.value(QStringLiteral("series")),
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

    library.sizeBytes = reader.sizeUnits();
    readerOwner.reset();
    streamer.reset();

    library.indexEntries(); // series have no episodes yet: live and movies
    return library;
}

} // namespace zelvani
