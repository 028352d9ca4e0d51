/*
 * Helpers that turn simdjson DOM values into Qt strings and integers, count the UTF-16 units of
 * UTF-8 text, and prepare parsers and padded buffers for reading JSON files. A reader sizes its
 * parser with sizeParser, fills a buffer from paddedBuffer, measures it with utf16Length and then
 * parses it; the value helpers read fields of the parsed document. buildPool hands out one
 * process-wide pool that is made on first use and never freed.
 */
#include "jsonlists.h"

#include "simdsupport.h"
#include "xtreamclient.h"

#include <QThread>

#include <algorithm>

#include <sys/mman.h>


namespace zelvani::jsonlists {

// One unit per lead byte, two for 4-byte sequences: the size less the continuation bytes
// (10xxxxxx), plus the 4-byte leads (11110xxx). Counted in byte lanes 16 bytes at a time
// (processors without a popcount instruction make a call of each one).
qint64 utf16Length(const char *data, size_t size)
{
    // Starts from one unit per byte, takes one off for each continuation byte and adds one back
    // for each 4-byte lead. Example: "é" is C3 A9, so 2 - 1 = 1 unit; an emoji F0 9F 98 80 gives 4
    // - 3 + 1 = 2 units, a surrogate pair.
    qint64 units = qint64(size);
    size_t i = 0;
#ifdef ZELVANI_HAVE_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i top2 = _mm_set1_epi8(char(0xC0));
    const __m128i continuation = _mm_set1_epi8(char(0x80));
    const __m128i top5 = _mm_set1_epi8(char(0xF8));
    const __m128i fourLead = _mm_set1_epi8(char(0xF0));
    while (i + 16 <= size) {
        // Each lane counts up to 255 before the lanes are summed.
        __m128i continuations = zero;
        __m128i leads = zero;
        for (int round = 0; round < 255 && i + 16 <= size; ++round, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            // cmpeq yields 0xFF (-1) in each matching lane, so subtracting it adds one per match;
            // at most 255 rounds keep each 8-bit lane from wrapping.
            continuations = _mm_sub_epi8(continuations, _mm_cmpeq_epi8(_mm_and_si128(bytes, top2), continuation));
            leads = _mm_sub_epi8(leads, _mm_cmpeq_epi8(_mm_and_si128(bytes, top5), fourLead));
        }
        // A sum of absolute differences against zero adds the 16 byte lanes into two 64-bit
        // halves; the low half and the half shifted down by 8 bytes together give the batch's
        // count.
        const __m128i c = _mm_sad_epu8(continuations, zero);
        const __m128i l = _mm_sad_epu8(leads, zero);
        units -= _mm_cvtsi128_si32(c) + _mm_cvtsi128_si32(_mm_srli_si128(c, 8));
        units += _mm_cvtsi128_si32(l) + _mm_cvtsi128_si32(_mm_srli_si128(l, 8));
    }
#endif
    // The tail shorter than 16 bytes, or the whole text without SSE2, is counted byte by byte with
    // the same two tests.
    for (; i < size; ++i) {
        const uchar c = uchar(data[i]);
        units -= (c & 0xC0) == 0x80;
        units += (c & 0xF8) == 0xF0;
    }
    return units;
}

void sizeParser(simdjson::dom::parser &parser, size_t size)
{
    // A document of n bytes nests at most n levels, so the depth is capped at size + 1 as well as
    // at the library default; a 10-byte file asks for depth 11 only.
    const size_t depth = std::min(simdjson::DEFAULT_MAX_DEPTH, size + 1);
    if (parser.capacity() < size || parser.max_depth() < depth) {
        // Should it fail, parse() sizes the parser itself or says why not.
        [[maybe_unused]] const simdjson::error_code sized = parser.allocate(size, depth);
    }
}

std::unique_ptr<char[]> paddedBuffer(size_t size)
{
    // The padding lets simdjson read past the end of the text.
    const size_t needed = size + simdjson::SIMDJSON_PADDING;
    std::unique_ptr<char[]> buffer(new char[needed]);
    madvise(buffer.get(), needed, MADV_HUGEPAGE); // a hint only
    return buffer;
}

QThreadPool &buildPool()
{
    // Made once by the thread-safe static initialisation and never deleted.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}


QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A value "as text": strings as they are, numbers and booleans as written, null or absent as "".
QString textOf(const element &value)
{
    switch (value.type()) {
    case simdjson::dom::element_type::STRING:
        return qs(std::string_view(value.get_string().value_unsafe()));
    case simdjson::dom::element_type::INT64:
        return QString::number(value.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return QString::number(value.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return QString::number(value.get_double().value_unsafe(), 'g', 17);
    case simdjson::dom::element_type::BOOL:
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
    case simdjson::dom::element_type::INT64:
        return value.get_int64().value_unsafe();
    case simdjson::dom::element_type::UINT64:
        return qint64(value.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        // NaN fails both comparisons and so gives none, as do values outside about ±9.2e18, near
        // the qint64 limits.
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        return qint64(d);
    }
    case simdjson::dom::element_type::NULL_VALUE:
        return std::nullopt;
    case simdjson::dom::element_type::STRING: {
        const std::string_view text = value.get_string().value_unsafe();
        return lenientIntFromText(qs(text));
    }
    default:
        return lenientIntFromText(textOf(value));
    }
}

bool has(const element &object, std::string_view key)
{
    // Present means at_key succeeds, so a key whose value is null still counts.
    return object.at_key(key).error() == simdjson::SUCCESS;
}

} // namespace zelvani::jsonlists
