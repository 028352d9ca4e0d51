#include "liststream.h"

#include "jsonlists.h"
#include "simdsupport.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zelvani::jsonlists {

namespace {

constexpr size_t kWindowSize = size_t(4) << 20;
constexpr size_t kSliceSize = size_t(96) << 10;
// A parser is sized for this much at first (a slice and more).
constexpr size_t kParserSize = size_t(1) << 20;
// The least a window or a parser is sized for: a small file takes buffers of about its own size,
// not those of a big list (a fuzzer reads thousands of tiny files a second).
constexpr size_t kSmallest = 256;
// Elements built per batch at most: a list of tiny elements never has more records waiting than this.
constexpr size_t kBatchElements = 65536;
// A guess of a list's length is never taken as more than this: a hostile file must not make
// the reservation fail.
constexpr size_t kMaxExpected = size_t(4) << 20;
constexpr size_t kSkipping = SIZE_MAX;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Index of the first '"' or '\\' in [from, size), or size.
size_t quoteOrEscape(const char *data, size_t from, size_t size)
{
    size_t i = from;
#ifdef ZELVANI_HAVE_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, slash)));
        if (mask != 0)
            return i + size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; i < size; ++i)
        if (data[i] == '"' || data[i] == '\\')
            return i;
    return size;
}

} // namespace

std::optional<size_t> ElementScanner::scan(const char *data, size_t from, size_t size)
{
    size_t i = from;
    while (i < size) {
        if (m_inString) {
            if (m_escaped) {
                m_escaped = false;
                ++m_stringBytes;
                ++i;
                continue;
            }
            const size_t at = quoteOrEscape(data, i, size);
            m_stringBytes += at - i;
            if (m_stringBytes > m_maxText)
                m_overlong = true;
            if (at == size)
                return std::nullopt;
            if (data[at] == '\\') {
                m_escaped = true;
                ++m_stringBytes;
                i = at + 1;
                continue;
            }
            m_inString = false;
            i = at + 1;
            continue;
        }
        switch (data[i]) {
        case '"':
            m_inString = true;
            m_stringBytes = 0;
            break;
        case '{':
        case '[':
            ++m_depth;
            break;
        case '}':
        case ']':
            if (m_depth == 0)
                return i;
            --m_depth;
            break;
        case ',':
            if (m_depth == 0)
                return i;
            break;
        default:
            break;
        }
        ++i;
    }
    return std::nullopt;
}

struct ListStreamer::Parser {
    // The first block for the texts of a file of `fileSize` bytes (a small file, a small block).
    explicit Parser(size_t fileSize) : arena(qsizetype(std::clamp(fileSize, size_t(1) << 10, size_t(16) << 10)), qsizetype(256) << 10) {}

    simdjson::dom::parser parser;
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
    // Blocks that start small and grow to 512 KB: there is one arena per thread, and each leaves
    // the end of its last block unused (2 MB blocks cost 10 MB more on the benchmark's lists).
    TextArena arena;
};

ListStreamer::ListStreamer(ListLimits limits) : m_limits(limits) {}

ListStreamer::~ListStreamer() = default;

std::unique_ptr<ListStreamer::Parser> ListStreamer::take(size_t fileSize)
{
    std::unique_ptr<Parser> parser;
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            parser = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!parser)
        parser = std::make_unique<Parser>(fileSize);
    // Sized once for a slice and more (no slice of a file is larger than the file), and grown
    // to that once a larger file comes: re-sizing as slices vary would leave holes in the heap.
    sizeParser(parser->parser, std::clamp(fileSize + 2, kSmallest, kParserSize));
    return parser;
}

void ListStreamer::give(std::unique_ptr<Parser> parser)
{
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(parser));
}

ListStreamer::Outcome ListStreamer::read(const QString &path, ListSink &sink, bool lengthOfAnyBody)
{
    Outcome outcome;
    QFile file(path);
    // Unbuffered: the window is the buffer (a buffered QFile adds one of its own per file).
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return outcome;
    // One byte more than a small file, so that its first fill also finds the end.
    const size_t fileSize = size_t(std::max<qint64>(0, file.size()));
    const size_t window = std::clamp(fileSize + 1, kSmallest, kWindowSize);
    if (m_capacity < window) {
        m_capacity = window;
        m_buffer = paddedBuffer(m_capacity);
    }
    char *buffer = m_buffer.get();
    size_t held = 0;
    size_t at = 0;
    bool atEnd = false;
    const auto fill = [&] {
        while (!atEnd && held < m_capacity) {
            const qint64 n = file.read(buffer + held, qint64(m_capacity - held));
            if (n <= 0) {
                atEnd = true;
                break;
            }
            outcome.units += utf16Length(buffer + held, size_t(n));
            held += size_t(n);
        }
    };
    // Only the file's length is still wanted, if at all: read on, keeping nothing.
    const auto notAList = [&] {
        while (lengthOfAnyBody && !atEnd) {
            held = 0;
            fill();
        }
        outcome.isList = false;
        return outcome;
    };
    // Skips blanks from `at`, dropping the window when it holds nothing else; false at the end.
    const auto skipBlanks = [&](const auto &beforeDrop) {
        for (;;) {
            while (at < held && isBlank(buffer[at]))
                ++at;
            if (at < held)
                return true;
            beforeDrop();
            held = 0;
            at = 0;
            if (atEnd)
                return false;
            fill();
        }
    };

    struct Slice {
        size_t begin = 0;
        size_t end = 0;
        size_t first = 0; // index of its first element in the batch
        size_t count = 0;
    };
    std::vector<Slice> slices;
    size_t pending = 0;         // elements in the slices
    bool sliceOpen = false;     // the next element may join the last slice
    size_t elements = 0;        // elements built so far
    qint64 scannedBytes = 0;    // bytes of the list scanned before this window
    std::atomic<bool> failed = false;

    // Builds the elements gathered so far: they lie in the window, which must not move before.
    const auto flush = [&] {
        sliceOpen = false;
        if (slices.empty())
            return;
        const double perByte = double(elements + pending) / double(std::max<qint64>(1, scannedBytes + qint64(at)));
        const size_t expected = std::min(kMaxExpected, size_t(perByte * double(fileSize) * 1.1) + 1);
        sink.begin(pending, expected);
        const auto parse = [&](const Slice &slice) {
            std::unique_ptr<Parser> p = take(fileSize);
            const size_t length = slice.end - slice.begin + 2;
            if (p->capacity < length) {
                p->capacity = std::max(length, std::min(kSliceSize * 2, fileSize + 2));
                p->text.reset(new char[p->capacity + simdjson::SIMDJSON_PADDING]);
            }
            p->text[0] = '[';
            std::memcpy(p->text.get() + 1, buffer + slice.begin, length - 2);
            p->text[length - 1] = ']';
            simdjson::dom::array array;
            if (p->parser.parse(p->text.get(), length, false).get_array().get(array) != simdjson::SUCCESS
                || array.size() != slice.count) {
                failed = true;
            } else {
                size_t i = slice.first;
                for (element item : array)
                    sink.build(item, i++, p->arena);
            }
            give(std::move(p));
        };
        // One slice (a small list) is parsed here: handing it to a thread costs more than it.
        if (slices.size() == 1)
            parse(slices.front());
        else
            QtConcurrent::blockingMap(&buildPool(), slices, parse);
        sink.end();
        elements += pending;
        pending = 0;
        slices.clear();
    };
    const auto nothing = [] {};

    fill();
    if (held >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0)
        at = 3; // a byte-order mark, as JSON readers allow
    if (!skipBlanks(nothing) || buffer[at] != '[')
        return notAList();
    ++at;

    ElementScanner scanner(m_limits.maxText);
    bool afterComma = false;
    bool closed = false;
    while (!closed) {
        if (!skipBlanks([&] {
                flush();
                scannedBytes += qint64(held);
            }))
            return notAList(); // cut short
        if (failed)
            return notAList();
        if (buffer[at] == ']') {
            if (afterComma)
                return notAList(); // a comma before the end
            ++at;
            break;
        }
        // An element starts at `at`; `start` is where its bytes begin in the window, kSkipping
        // while it is being skipped.
        size_t start = at;
        size_t scanFrom = at;
        scanner.reset();
        std::optional<size_t> end;
        for (;;) {
            end = scanner.scan(buffer, scanFrom, held);
            if (end)
                break;
            if (atEnd)
                return notAList();
            flush();
            if (failed)
                return notAList();
            if (start != kSkipping && (scanner.overlong() || held - start >= m_limits.maxElement))
                start = kSkipping; // past its limits: skipped as it goes by
            if (start == kSkipping) {
                scannedBytes += qint64(held);
                held = 0;
                scanFrom = 0;
            } else if (start > 0) {
                std::memmove(buffer, buffer + start, held - start);
                scannedBytes += qint64(start);
                held -= start;
                scanFrom = held;
                start = 0;
            } else {
                // One element bigger than the window, within its limit.
                m_capacity *= 2;
                std::unique_ptr<char[]> larger = paddedBuffer(m_capacity);
                std::memcpy(larger.get(), buffer, held);
                m_buffer = std::move(larger);
                buffer = m_buffer.get();
                scanFrom = held;
            }
            at = 0;
            fill();
        }
        if (start == kSkipping || scanner.overlong()) {
            ++outcome.skipped;
            sliceOpen = false;
        } else {
            if (!sliceOpen || slices.back().end - slices.back().begin >= kSliceSize)
                slices.push_back({start, start, pending, 0});
            slices.back().end = *end;
            ++slices.back().count;
            ++pending;
            sliceOpen = true;
        }
        const char close = buffer[*end];
        at = *end + 1;
        if (close == '}')
            return notAList();
        closed = close == ']';
        afterComma = !closed;
        if (pending >= kBatchElements)
            flush();
    }
    flush();
    if (failed)
        return notAList();
    // Only blanks may follow the array.
    if (skipBlanks(nothing))
        return notAList();
    outcome.isList = true;
    return outcome;
}

} // namespace zelvani::jsonlists
