#include "jsonlists.h"

#include "xtreamclient.h"

#include <QThread>

#include <sys/mman.h>

#include <bit>

namespace zelvani::jsonlists {

// One unit per lead byte, two for 4-byte sequences.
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

std::unique_ptr<char[]> paddedBuffer(size_t size)
{
    const size_t needed = size + simdjson::SIMDJSON_PADDING;
    std::unique_ptr<char[]> buffer(new char[needed]);
    madvise(buffer.get(), needed, MADV_HUGEPAGE); // a hint only
    return buffer;
}

QThreadPool &buildPool()
{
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
    return object.at_key(key).error() == simdjson::SUCCESS;
}

} // namespace zelvani::jsonlists
