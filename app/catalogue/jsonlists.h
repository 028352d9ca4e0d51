#pragma once

// Reading big JSON list files of provider catalogues with simdjson: one reusable buffer and
// parser for whole files, and a streamed reader that takes a top-level array a window at a
// time and parses it in slices of whole elements across a pool of threads. Used by the
// background build of the Xtream library.

#include <QList>
#include <QString>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <simdjson.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace zelvani::jsonlists {

using simdjson::dom::element;

QString qs(std::string_view text);
// A value "as text": strings as they are, numbers and booleans as written, null or absent as "".
QString textOf(const element &value);
QString textOf(simdjson::simdjson_result<element> field);
// An integer from a number or numeric text (see lenientInt); none otherwise or when absent.
std::optional<qint64> intOf(simdjson::simdjson_result<element> field);
bool has(const element &object, std::string_view key);

// Length of UTF-8 text in UTF-16 code units.
qint64 utf16Length(const char *data, size_t size);
// A padded buffer whose pages are asked for as huge pages: fewer first-touch faults.
std::unique_ptr<char[]> paddedBuffer(size_t size);
// The threads that parse slices of a list. Not the shared pool: the build that waits for them
// runs there, and a task waiting for tasks of its own pool waits for ever when that pool has a
// single thread.
QThreadPool &buildPool();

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
    void setUnits(qint64 units) { m_sizeUnits = units; }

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

inline std::vector<element> objectsOf(const std::optional<element> &document)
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
    QtConcurrent::blockingMap(&buildPool(), slices, [&](size_t start) {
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

inline bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Where the array element starting at `from` ends: the index of its ',' or of the array's
// closing bracket (`closes`), or none when the data ends first.
std::optional<size_t> elementEnd(const char *data, size_t from, size_t size, bool &closes);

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
        QtConcurrent::blockingMap(&buildPool(), slices, [&](const Slice &slice) {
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

// A list file into records when it is a top-level JSON array (elements that are not objects are
// skipped): streamed when it is a plain one, else read whole. None for anything else (missing,
// blank, not JSON, another shape); `units` then stays as it was.
template <typename Record, typename Make>
std::optional<QList<Record>> readList(ListStreamer &streamer, JsonReader &reader, const QString &path, Make make)
{
    qint64 units = 0;
    if (std::optional<QList<Record>> streamed = buildStreamed<Record>(streamer, path, units, make)) {
        reader.addUnits(units);
        return streamed;
    }
    const qint64 before = reader.sizeUnits();
    const std::optional<element> document = reader.read(path);
    if (!document || !document->is_array()) {
        reader.setUnits(before);
        return std::nullopt;
    }
    return buildAll<Record>(objectsOf(document), make);
}

// The same, lenient: anything but an array gives no records.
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

} // namespace zelvani::jsonlists
