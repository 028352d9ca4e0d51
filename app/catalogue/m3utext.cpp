#include "m3utext.h"

#include "m3uclassify.h"
#include "simdsupport.h"

#include <array>
#include <bit>
#include <cstring>

namespace zelvani::m3utext {

namespace {

inline unsigned char byteAt(const char *p)
{
    return static_cast<unsigned char>(*p);
}

// Length of the white space (or BOM) that starts at p, 0 when none. The multi-byte forms are
// those of QChar::isSpace: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000, plus U+FEFF.
int spaceAt(const char *p, const char *end)
{
    const unsigned char c = byteAt(p);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    const qsizetype left = end - p;
    if (c == 0xC2 && left >= 2)
        return (byteAt(p + 1) == 0x85 || byteAt(p + 1) == 0xA0) ? 2 : 0;
    if (left < 3)
        return 0;
    const unsigned char b1 = byteAt(p + 1);
    const unsigned char b2 = byteAt(p + 2);
    switch (c) {
    case 0xE1:
        return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    case 0xE2:
        if (b1 == 0x80)
            return (b2 <= 0x8A && b2 >= 0x80) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
        return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
    case 0xE3:
        return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    case 0xEF:
        return b1 == 0xBB && b2 == 0xBF ? 3 : 0;
    default:
        return 0;
    }
}

// Length of the white space that ends right before end, 0 when none.
int spaceBefore(const char *begin, const char *end)
{
    const unsigned char last = byteAt(end - 1);
    if (last < 0x80)
        return last == ' ' || (last >= '\t' && last <= '\r') ? 1 : 0;
    if (end - begin >= 2 && byteAt(end - 2) == 0xC2)
        return spaceAt(end - 2, end) == 2 ? 2 : 0;
    if (end - begin >= 3)
        return spaceAt(end - 3, end) == 3 ? 3 : 0;
    return 0;
}

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isTitleTailMark(char16_t c)
{
    return c == u'-' || c == u':' || c == u'|' || M3uClassifier::isSpace(c);
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether `name` ends right before data[at] (the caller makes sure it fits); from the end, as
// attribute names differ there first.
bool endsAt(const char *data, qsizetype at, std::string_view name)
{
    const char *end = data + at;
    for (size_t i = 1; i <= name.size(); ++i)
        if (end[-qsizetype(i)] != name[name.size() - i])
            return false;
    return true;
}

} // namespace

QByteArrayView trimmedUtf8(QByteArrayView text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    // Most texts start and end with a visible ASCII character: nothing to trim.
    if (begin < end && byteAt(begin) > ' ' && byteAt(begin) < 0x80 && byteAt(end - 1) > ' ' && byteAt(end - 1) < 0x80)
        return text;
    while (begin < end) {
        const int n = spaceAt(begin, end);
        if (n == 0)
            break;
        begin += n;
    }
    while (end > begin) {
        const int n = spaceBefore(begin, end);
        if (n == 0)
            break;
        end -= n;
    }
    return QByteArrayView(begin, end - begin);
}

qsizetype unquotedCommaEnd(QByteArrayView line, qsizetype from)
{
    const char *data = line.data();
    const qsizetype size = line.size();
    qsizetype at = std::max<qsizetype>(from, 0);
    bool quoted = false;
#ifdef ZELVANI_HAVE_SSE2
    // Sixteen bytes at a time: the quotes' running parity marks what lies inside quotes.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const quint32 quotes = quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        const quint32 commas = quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
        if (quotes == 0 && commas == 0)
            continue;
        quint32 inside = quotes; // bit i: an odd number of quotes at or before byte i
        inside ^= inside << 1;
        inside ^= inside << 2;
        inside ^= inside << 4;
        inside ^= inside << 8;
        if (quoted)
            inside = ~inside;
        const quint32 outside = commas & ~inside & 0xFFFFu;
        if (outside != 0)
            return at + std::countr_zero(outside) + 1;
        quoted = (inside >> 15) & 1;
    }
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            return at + 1;
    }
    return -1;
}

void findAttributes(QByteArrayView line, std::span<AttributeSlot> wanted)
{
    // Every "=\"" in order; the names that end right before it occur there. Scanning the
    // marks in order finds each name's first occurrence, as a substring search would.
    size_t open = std::min(wanted.size(), size_t(8));
    std::array<bool, 8> seen{};
    const char *data = line.data();
    const qsizetype size = line.size();
    // The mark at `at` ("=" with a quote after it): takes the value of each name that ends there.
    const auto mark = [&](qsizetype at) {
        for (size_t i = 0; i < wanted.size() && i < seen.size(); ++i) {
            const std::string_view name = wanted[i].name;
            if (seen[i] || qsizetype(name.size()) > at || data[at - 1] != name.back() || !endsAt(data, at, name))
                continue;
            seen[i] = true;
            --open;
            const qsizetype valueStart = at + 2;
            const char *close =
                static_cast<const char *>(std::memchr(data + valueStart, '"', size_t(size - valueStart)));
            if (close != nullptr)
                *wanted[i].value = trimmedUtf8(QByteArrayView(data + valueStart, close - (data + valueStart)));
        }
    };
    qsizetype at = 0;
#ifdef ZELVANI_HAVE_SSE2
    // Sixteen places at a time: an "=" there and a quote one byte on.
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i quote = _mm_set1_epi8('"');
    for (; open > 0 && at + 17 <= size; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 1));
        quint32 marks = quint32(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, equals), _mm_cmpeq_epi8(next, quote))));
        for (; marks != 0 && open > 0; marks &= marks - 1)
            mark(at + std::countr_zero(marks));
    }
#endif
    for (; open > 0 && at + 1 < size; ++at) {
        const char *eq = static_cast<const char *>(std::memchr(data + at, '=', size_t(size - at - 1)));
        if (eq == nullptr)
            break;
        at = eq - data;
        if (data[at + 1] == '"')
            mark(at);
    }
}

std::string_view asciiLowerUrl(QByteArrayView urlBytes, const QString &url, std::string &buffer)
{
    buffer.resize(size_t(urlBytes.size()));
    qsizetype i = 0;
#ifdef ZELVANI_HAVE_SSE2
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(32);
    for (; i + 16 <= urlBytes.size(); i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(urlBytes.data() + i));
        if (_mm_movemask_epi8(bytes) != 0)
            break; // not ASCII: the loop below finds the byte
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, beforeA), _mm_cmplt_epi8(bytes, afterZ));
        bytes = _mm_add_epi8(bytes, _mm_and_si128(upper, caseBit));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer.data() + i), bytes);
    }
#endif
    for (; i < urlBytes.size(); ++i) {
        const unsigned char c = byteAt(urlBytes.data() + i);
        if (c >= 0x80) {
            // Full Unicode lower-casing can turn other letters into ASCII ones (the Kelvin sign).
            const QByteArray lower = url.toLower().toUtf8();
            buffer.assign(lower.constData(), size_t(lower.size()));
            return buffer;
        }
        buffer[size_t(i)] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return buffer;
}

MediaKind mediaKindOf(bool groupSeriesWord, bool groupMovieWord, QStringView name, std::string_view u)
{
    // The three path words all start with a slash: one look at every slash finds them all.
    bool seriesPath = false;
    bool moviePath = false;
    bool livePath = false;
    for (size_t at = 0; at < u.size(); ++at) {
        if (u[at] != '/')
            continue;
        const std::string_view rest = u.substr(at + 1);
        switch (rest.empty() ? '\0' : rest.front()) {
        case 's':
            seriesPath = seriesPath || rest.starts_with("series/");
            break;
        case 'm':
            moviePath = moviePath || rest.starts_with("movie/");
            break;
        case 'l':
            livePath = livePath || rest.starts_with("live/");
            break;
        default:
            break;
        }
    }
    if (seriesPath)
        return MediaKind::Series;
    if (moviePath)
        return MediaKind::Movie;
    std::string_view p = u;
    const size_t question = u.find('?');
    if (question != std::string_view::npos && question >= 1)
        p = u.substr(0, question);
    if (endsWith(p, ".mp4") || endsWith(p, ".mkv") || endsWith(p, ".avi") || endsWith(p, ".mov"))
        return hasEpisodeMarker(name) ? MediaKind::Series : MediaKind::Movie;
    if (livePath || endsWith(p, ".ts") || endsWith(p, ".m3u8"))
        return MediaKind::Live;
    if (groupSeriesWord)
        return MediaKind::Series;
    if (hasEpisodeMarker(name))
        return MediaKind::Series;
    if (groupMovieWord)
        return MediaKind::Movie;
    return MediaKind::Live;
}

bool hasEpisodeMarker(QStringView name)
{
    const qsizetype size = name.size();
    for (qsizetype i = 0; i + 3 < size; ++i) {
        const char16_t c = name[i].unicode();
        if ((c != u'S' && c != u's') || !isDigit(name[i + 1].unicode()))
            continue;
        qsizetype j = i + 2;
        if (j < size && isDigit(name[j].unicode()))
            ++j;
        while (j < size && name[j] == u' ')
            ++j;
        if (j + 1 < size && (name[j] == u'E' || name[j] == u'e') && isDigit(name[j + 1].unicode()))
            return true;
    }
    return false;
}

bool mayHoldEpisodeNumbers(QStringView title)
{
    // The pattern is case-insensitive, where U+017F (long s) also counts as an "s".
    const qsizetype size = title.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const char16_t c = title[i].unicode();
        if (c != u'S' && c != u's' && c != u'\u017F')
            continue;
        if (isDigit(title[i + 1].unicode()))
            return true;
        if (i + 6 <= size && title.sliced(i + 1, 5).compare(u"eason", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString episodePattern()
{
    return QStringLiteral("^(.*?)\\s*[\\-\\|:\u2022]?\\s*(?:S(\\d{1,2})\\s*E(\\d{1,3})|Season\\s*(\\d{1,2})"
                          "\\s*(?:Episode|Ep\\.?)\\s*(\\d{1,3}))(.*)$");
}

namespace {

// \s and \d of the pattern (no Unicode properties): ASCII only.
inline bool isPatternSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

qsizetype skipPatternSpace(QStringView text, qsizetype at)
{
    while (at < text.size() && isPatternSpace(text[at].unicode()))
        ++at;
    return at;
}

// Caseless letters as the pattern compares them: "s" also matches U+017F (long s).
inline bool isLetter(char16_t c, char16_t lower)
{
    if (lower == u's' && c == u'\u017F')
        return true;
    return c == lower || c == lower - 32;
}

bool wordAt(QStringView text, qsizetype at, std::u16string_view lowerWord)
{
    if (at + qsizetype(lowerWord.size()) > text.size())
        return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (!isLetter(text[at + qsizetype(i)].unicode(), lowerWord[i]))
            return false;
    return true;
}

// \d{1,max} at `at`, greedy: the position after the digits (their value in `value`), or -1.
// Giving back a digit never helps, as what follows the digits is white space or a letter.
qsizetype digitsAt(QStringView text, qsizetype at, int max, int &value)
{
    qsizetype end = at;
    value = 0;
    while (end < text.size() && end - at < max && isDigit(text[end].unicode())) {
        value = value * 10 + (text[end].unicode() - u'0');
        ++end;
    }
    return end == at ? -1 : end;
}

// The two alternatives of the pattern's core at `at`.
bool episodeCoreAt(QStringView text, qsizetype at, int &season, int &episode)
{
    if (at >= text.size() || !isLetter(text[at].unicode(), u's'))
        return false;
    qsizetype after = digitsAt(text, at + 1, 2, season);
    if (after >= 0) {
        after = skipPatternSpace(text, after);
        if (after >= text.size() || !isLetter(text[after].unicode(), u'e'))
            return false;
        return digitsAt(text, after + 1, 3, episode) >= 0;
    }
    if (!wordAt(text, at, u"season"))
        return false;
    after = digitsAt(text, skipPatternSpace(text, at + 6), 2, season);
    if (after < 0)
        return false;
    after = skipPatternSpace(text, after);
    if (wordAt(text, after, u"episode")) {
        after += 7;
    } else if (wordAt(text, after, u"ep")) {
        after += 2;
        if (after < text.size() && text[after] == u'.')
            ++after;
    } else {
        return false;
    }
    return digitsAt(text, skipPatternSpace(text, after), 3, episode) >= 0;
}

} // namespace

EpisodeNumbers matchEpisodeNumbers(QStringView title)
{
    EpisodeNumbers result;
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == u'\u0085' || u == u'\u2028' ||
            u == u'\u2029' || QChar::isSurrogate(u)) {
            result.unsure = true;
            return result;
        }
    }
    // The first group is lazy: the first start from which the rest matches wins. White space
    // and the mark before the core are taken greedily; giving them back cannot help, as the
    // core starts with a letter.
    for (qsizetype start = 0; start < title.size(); ++start) {
        qsizetype at = skipPatternSpace(title, start);
        if (at < title.size()) {
            const char16_t c = title[at].unicode();
            if (c == u'-' || c == u'|' || c == u':' || c == u'\u2022')
                at = skipPatternSpace(title, at + 1);
        }
        int season = 0;
        int episode = 0;
        if (episodeCoreAt(title, at, season, episode)) {
            result.matched = true;
            result.titleLength = start;
            result.season = season;
            result.episode = episode;
            return result;
        }
    }
    return result;
}

QStringView seriesTitleWithoutTail(QStringView title)
{
    qsizetype end = title.size();
    while (end > 0 && isTitleTailMark(title[end - 1].unicode()))
        --end;
    return textscan::trimmedView(title.first(end));
}

int firstParenthesisedYear(QStringView title)
{
    const auto digit = [&title](qsizetype at) { return int(title[at].unicode()) - '0'; };
    for (qsizetype at = 0; at + 6 <= title.size(); ++at) {
        if (title[at] != u'(' || title[at + 5] != u')')
            continue;
        const int century = digit(at + 1) * 10 + digit(at + 2);
        if ((title[at + 1] != u'1' || title[at + 2] != u'9') && (title[at + 1] != u'2' || title[at + 2] != u'0'))
            continue;
        if (!isDigit(title[at + 3].unicode()) || !isDigit(title[at + 4].unicode()))
            continue;
        return century * 100 + digit(at + 3) * 10 + digit(at + 4);
    }
    return -1;
}

QString sharedSuffix(const QString &whole, QStringView part)
{
    const qsizetype offset = whole.size() - part.size();
    if (offset < 0 || part.isEmpty() || QStringView(whole).sliced(offset) != part)
        return part.toString();
    if (offset == 0)
        return whole;
    // A Qt 6 string may start inside its block (as after removing from the front); the end,
    // and so the terminating null, stays the whole's.
    QString::DataPointer data(whole.data_ptr());
    data.setBegin(data.data() + offset);
    data.size = part.size();
    return QString(std::move(data));
}

quint32 fnv1a32(QByteArrayView bytes)
{
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

quint32 urlHashOf(QByteArrayView urlBytes, const QString &url)
{
    // Valid UTF-8 is its own encoding; malformed bytes hash as the text they decoded to. One
    // pass for the usual ASCII URL: hash, and note any byte that is not ASCII.
    quint32 hash = 2166136261u;
    unsigned char seen = 0;
    for (const char c : urlBytes) {
        const auto byte = static_cast<unsigned char>(c);
        seen |= byte;
        hash ^= byte;
        hash *= 16777619u;
    }
    return seen >= 0x80 ? fnv1a32(QByteArrayView(url.toUtf8())) : hash;
}

QByteArrayView m3uEntryIdText(qsizetype index, quint32 urlHash, char (&buffer)[48])
{
    char *const end = buffer + sizeof buffer;
    char *p = end;
    quint64 value = urlHash;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *--p = '_';
    quint64 position = quint64(index);
    do {
        *--p = char('0' + position % 10);
        position /= 10;
    } while (position != 0);
    return QByteArrayView(p, end - p);
}

QString m3uEntryId(qsizetype index, quint32 urlHash)
{
    char buffer[48];
    return QString::fromLatin1(m3uEntryIdText(index, urlHash, buffer));
}

} // namespace zelvani::m3utext
