#include "xmltvinput.h"

#include "xmltvscanner.h"
#include "xmltvtext.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <string>

namespace zelvani {

using namespace xmltvtext;

namespace {

// How far into the document its XML declaration must have ended.
constexpr std::size_t kDeclarationLimit = 1024;
// Converted in slices, so the output buffer grows with what a slice gives, not with its worst case.
constexpr std::size_t kSliceBytes = std::size_t(64) << 10;

// Windows-1252 at 0x80..0x9F (the rest is Latin-1). The five bytes it leaves free stand for the
// control characters of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One byte, one character: at most three bytes of UTF-8 for each. Guides are mostly ASCII,
// which is copied eight bytes at a time.
char *singleByteToUtf8(const unsigned char *in, std::size_t size, char *out, bool windows1252)
{
    std::size_t i = 0;
    while (i < size) {
        for (; i + 8 <= size; i += 8, out += 8) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            std::memcpy(out, &word, 8);
        }
        for (; i < size && in[i] < 0x80; ++i)
            *out++ = char(in[i]);
        if (i == size)
            break;
        const unsigned char b = in[i++];
        out = putUtf8(out, windows1252 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

// UTF-16 units to UTF-8; a pair cut by the end of the units waits in `high`. A lone half of a
// pair becomes U+FFFD.
char *utf16ToUtf8(const char16_t *in, std::size_t size, char *out, char16_t &high)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = in[i];
        if (high) {
            const char16_t first = std::exchange(high, 0);
            if (u >= 0xDC00 && u <= 0xDFFF) {
                out = putUtf8(out, 0x10000 + ((char32_t(first) - 0xD800) << 10) + (u - 0xDC00));
                continue;
            }
            out = putUtf8(out, 0xFFFD);
        }
        if (u < 0x80)
            *out++ = char(u);
        else if (u >= 0xD800 && u <= 0xDBFF)
            high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            out = putUtf8(out, 0xFFFD);
        else
            out = putUtf8(out, u);
    }
    return out;
}

bool startsWith(const char *data, std::size_t size, std::string_view prefix)
{
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// Letters and digits of an encoding name, lower case: "Windows-1252" and "windows_1252" alike.
std::string nameKey(std::string_view name)
{
    std::string key;
    for (const char c : name)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            key += lowerAscii(c);
    return key;
}

} // namespace

XmltvInput::XmltvInput(XmltvScanner &scanner)
    : m_scanner(scanner)
{
}

XmltvInput::~XmltvInput() = default;

std::size_t XmltvInput::feed(const char *data, std::size_t size, bool atEnd)
{
    if (m_encoding == Encoding::Undecided && !decide(data, size, atEnd))
        return 0; // the start of the document is still to come
    if (m_encoding == Encoding::Utf8)
        return m_scanner.scan(data, size, atEnd);
    return convert(data, size, atEnd);
}

bool XmltvInput::decide(const char *data, std::size_t size, bool atEnd)
{
    if (size < 3 && !atEnd)
        return false;
    if (startsWith(data, size, "\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8;
        return true;
    }
    if (startsWith(data, size, "\xFF\xFE") || startsWith(data, size, "\xFE\xFF")) {
        m_decoder.emplace(data[0] == '\xFF' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        m_encoding = Encoding::Decoder;
        return true;
    }
    m_encoding = Encoding::Utf8; // unless the declaration names another
    const bool more = !atEnd && size < kDeclarationLimit; // more could still come in time
    std::size_t at = 0;
    while (at < size && isXmlSpace(data[at]))
        ++at;
    const std::size_t limit = std::min(size, kDeclarationLimit);
    const std::string_view rest = at < limit ? std::string_view(data + at, limit - at) : std::string_view();
    constexpr std::string_view opener = "<?xml";
    if (rest.size() <= opener.size() && opener.substr(0, rest.size()) == rest && more) {
        m_encoding = Encoding::Undecided;
        return false;
    }
    if (rest.size() <= opener.size() || rest.substr(0, opener.size()) != opener || !isXmlSpace(rest[opener.size()]))
        return true; // no declaration
    const std::size_t close = rest.find("?>");
    if (close == std::string_view::npos) {
        if (more)
            m_encoding = Encoding::Undecided;
        return !more;
    }
    const std::string_view declaration = rest.substr(0, close + 2);
    std::optional<std::string_view> name;
    forEachAttribute(declaration.substr(opener.size(), close - opener.size()), [&](std::string_view key, std::string_view value) {
        if (key == "encoding" && !name)
            name = value;
    });
    if (name)
        useDeclared(*name, declaration);
    return true;
}

void XmltvInput::useDeclared(std::string_view name, std::string_view declaration)
{
    const std::string key = nameKey(name);
    if (key == "windows1252" || key == "cp1252" || key == "xcp1252") {
        m_encoding = Encoding::Windows1252;
        return;
    }
    if (key == "usascii" || key == "ascii")
        return; // read as UTF-8, which it is part of
    const std::string text(name);
    if (const auto known = QStringConverter::encodingForName(text.c_str())) {
        // The declaration was read as ASCII bytes: UTF-16 or UTF-32 without a mark cannot be meant.
        if (*known == QStringConverter::Latin1)
            m_encoding = Encoding::Latin1;
        return;
    }
    // Any other encoding the platform knows, as long as it reads the declaration as written:
    // encodings that are not ASCII at heart would need it written otherwise.
    QStringDecoder decoder(text.c_str());
    if (!decoder.isValid())
        return; // not known: UTF-8
    const QByteArrayView bytes(declaration.data(), qsizetype(declaration.size()));
    if (QString(decoder.decode(bytes)) != QLatin1StringView(bytes))
        return;
    m_decoder.emplace(text.c_str());
    m_encoding = Encoding::Decoder;
}

char *XmltvInput::reserve(std::size_t bytes)
{
    if (m_utf8Size + bytes > m_utf8Capacity) {
        const std::size_t capacity = std::max(m_utf8Size + bytes, m_utf8Capacity * 2);
        std::unique_ptr<char[]> grown(new char[capacity]); // not cleared: only written bytes are read
        if (m_utf8Size > 0)
            std::memcpy(grown.get(), m_utf8.get(), m_utf8Size);
        m_utf8 = std::move(grown);
        m_utf8Capacity = capacity;
    }
    return m_utf8.get() + m_utf8Size;
}

std::size_t XmltvInput::convert(const char *data, std::size_t size, bool atEnd)
{
    for (std::size_t at = 0; at < size; at += kSliceBytes) {
        const std::size_t slice = std::min(kSliceBytes, size - at);
        const char *in = data + at;
        char *end;
        if (m_encoding != Encoding::Decoder) {
            end = singleByteToUtf8(reinterpret_cast<const unsigned char *>(in), slice, reserve(3 * slice),
                                   m_encoding == Encoding::Windows1252);
        } else {
            const std::size_t units = std::size_t(m_decoder->requiredSpace(qsizetype(slice)));
            if (units > m_wideCapacity) {
                m_wide.reset(new char16_t[units]);
                m_wideCapacity = units;
            }
            const QChar *wideEnd = m_decoder->appendToBuffer(reinterpret_cast<QChar *>(m_wide.get()),
                                                             QByteArrayView(in, qsizetype(slice)));
            const std::size_t produced = std::size_t(reinterpret_cast<const char16_t *>(wideEnd) - m_wide.get());
            end = utf16ToUtf8(m_wide.get(), produced, reserve(3 * produced + 4), m_highSurrogate);
        }
        m_utf8Size = std::size_t(end - m_utf8.get());
    }
    if (atEnd && m_highSurrogate) {
        m_highSurrogate = 0;
        m_utf8Size = std::size_t(putUtf8(reserve(4), 0xFFFD) - m_utf8.get());
    }
    const std::size_t used = m_scanner.scan(m_utf8.get(), m_utf8Size, atEnd);
    m_utf8Size -= used;
    if (m_utf8Size > 0 && used > 0)
        std::memmove(m_utf8.get(), m_utf8.get() + used, m_utf8Size);
    return size;
}

} // namespace zelvani
