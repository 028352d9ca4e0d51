#include "xmltvscanner.h"

#include "textclassify.h"
#include "xmltvparser.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zelvani {

namespace {

constexpr qint64 kWindowBackMs = 2 * 3600 * 1000LL;
constexpr qint64 kWindowAheadMs = 28 * 3600 * 1000LL;
// Bytes kept back while dropping the tail of an overlong line: a line-breaking token (at most
// 12 bytes, "</programme>") may start there.
constexpr std::size_t kKeepWhileSkipping = 16;

constexpr std::array<bool, 256> makeSpecial()
{
    std::array<bool, 256> table{};
    table[std::uint8_t('<')] = true;
    table[std::uint8_t('\n')] = true;
    table[std::uint8_t('\r')] = true;
    return table;
}
constexpr std::array<bool, 256> kSpecial = makeSpecial();

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Case-insensitive find of an ASCII lower-case needle starting with '<'.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from)
{
    while (from < text.size()) {
        const void *hit = std::memchr(text.data() + from, '<', text.size() - from);
        if (!hit)
            return std::string_view::npos;
        const std::size_t at = std::size_t(static_cast<const char *>(hit) - text.data());
        if (text.size() - at >= needle.size()) {
            std::size_t i = 1;
            while (i < needle.size() && lowerAscii(text[at + i]) == needle[i])
                ++i;
            if (i == needle.size())
                return at;
        } else {
            return std::string_view::npos;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

// The content of "<tag[^>]*>(.*?)</tag>" (tag case-insensitive) at or after `from`; `next`
// is set past the match. False when there is no further match.
bool elementContent(std::string_view line, std::string_view open, std::string_view close, std::size_t from,
                    std::string_view &content, std::size_t &next)
{
    const std::size_t start = findNoCase(line, open, from);
    if (start == std::string_view::npos)
        return false;
    const std::size_t gt = line.find('>', start + open.size());
    if (gt == std::string_view::npos)
        return false;
    const std::size_t end = findNoCase(line, close, gt + 1);
    if (end == std::string_view::npos)
        return false;
    content = line.substr(gt + 1, end - gt - 1);
    next = end + close.size();
    return true;
}

// The first capture of name + "[\"']([^\"']+)[\"']" (case-sensitive), or empty.
std::string_view attributeValue(std::string_view line, std::string_view name)
{
    std::size_t from = 0;
    while (true) {
        const std::size_t at = line.find(name, from);
        if (at == std::string_view::npos)
            return {};
        const std::size_t quote = at + name.size();
        if (quote < line.size() && (line[quote] == '"' || line[quote] == '\'')) {
            std::size_t end = quote + 1;
            while (end < line.size() && line[end] != '"' && line[end] != '\'')
                ++end;
            if (end > quote + 1 && end < line.size())
                return line.substr(quote + 1, end - quote - 1);
        }
        from = at + 1;
    }
}

bool isAscii(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return std::uint8_t(c) >= 0x80; });
}

std::optional<qint64> timeMs(std::string_view raw)
{
    // Non-ASCII edges need Unicode trimming; the digits themselves are ASCII either way.
    if (!isAscii(raw)) {
        const auto time = parseXmltvTime(fromUtf8(raw));
        return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
    }
    const auto seconds = parseXmltvSeconds(trimAscii(raw));
    return seconds ? std::optional<qint64>(*seconds * 1000) : std::nullopt;
}

QString channelIdFrom(std::string_view raw)
{
    return fromUtf8(raw).trimmed().toLower();
}

int digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const int d = digit(text[i]);
        if (d < 0)
            return false;
        value = value * 10 + d;
    }
    return true;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// "<channel id=\"x\"/>": the start tag closes itself.
bool isEmptyElement(std::string_view line)
{
    const std::size_t gt = line.find('>');
    return gt != std::string_view::npos && gt > 0 && line[gt - 1] == '/';
}

} // namespace

std::optional<qint64> parseXmltvSeconds(std::string_view text)
{
    if (text.size() < 12)
        return std::nullopt;
    int year, month, day, hour, minute, second = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day)
        || !digits(text, 8, 2, hour) || !digits(text, 10, 2, minute))
        return std::nullopt;
    std::size_t at = 12;
    if (text.size() >= 14 && digits(text, 12, 2, second))
        at = 14;
    else
        second = 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    qint64 seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    // Optional "\s*[+-]hhmm"; anything else after the time is ignored.
    std::size_t sign = at;
    while (sign < text.size() && isAsciiSpace(text[sign]))
        ++sign;
    int offsetHours, offsetMinutes;
    if (sign + 5 <= text.size() && (text[sign] == '+' || text[sign] == '-') && digits(text, sign + 1, 2, offsetHours)
        && digits(text, sign + 3, 2, offsetMinutes)) {
        const qint64 offset = (offsetHours * 60 + offsetMinutes) * 60;
        seconds += text[sign] == '+' ? -offset : offset;
    }
    return seconds;
}

XmltvScanner::XmltvScanner(qint64 nowMs)
    : m_windowStartMs(nowMs - kWindowBackMs)
    , m_windowEndMs(nowMs + kWindowAheadMs)
{
}

std::size_t XmltvScanner::scan(const char *data, std::size_t size, bool atEnd)
{
    const char *const end = data + size;
    // An unfinished line comes back whole at the front of the next call, so its kind (from the
    // token it starts with) is found again and a token cut off at the end is read in full then.
    const char *lineStart = data;
    LineKind kind = LineKind::Other;
    const char *p = data;
    while (true) {
        while (p < end && !kSpecial[std::uint8_t(*p)])
            ++p;
        if (p == end)
            break;
        if (*p != '<') {
            endLine(lineStart, p, kind);
            lineStart = ++p;
            kind = LineKind::Other;
            continue;
        }
        const std::size_t left = std::size_t(end - p);
        LineKind token = LineKind::Other;
        if (p + 1 < end) {
            const std::string_view at(p, left);
            switch (p[1]) {
            case 'c':
                if (at.starts_with("<channel "))
                    token = LineKind::ChannelStart;
                break;
            case 'p':
                if (at.starts_with("<programme "))
                    token = LineKind::ProgrammeStart;
                break;
            case '/':
                if (at.starts_with("</programme>"))
                    token = LineKind::ProgrammeEnd;
                else if (at.starts_with("</channel>"))
                    token = LineKind::ChannelEnd;
                break;
            default:
                break;
            }
        }
        if (token != LineKind::Other) {
            if (p > lineStart)
                endLine(lineStart, p, kind);
            lineStart = p;
            kind = token;
        }
        ++p;
    }

    if (atEnd) {
        if (lineStart < end)
            endLine(lineStart, end, kind);
        return size;
    }
    const std::size_t pending = std::size_t(end - lineStart);
    if (m_skippingRest) {
        // Still inside a dropped tail: let go of all but the last few bytes.
        return pending > kKeepWhileSkipping ? size - kKeepWhileSkipping : std::size_t(lineStart - data);
    }
    if (pending > maxLineBytes) {
        endLine(lineStart, lineStart + maxLineBytes, kind);
        m_skippingRest = true;
        return size - kKeepWhileSkipping;
    }
    return std::size_t(lineStart - data);
}

void XmltvScanner::endLine(const char *begin, const char *end, LineKind kind)
{
    if (m_skippingRest) {
        // The end of an overlong line, already read up to its kept length.
        m_skippingRest = false;
        return;
    }
    // However the bytes arrived, a line is only read up to its kept length.
    const std::size_t length = std::min(std::size_t(end - begin), maxLineBytes);
    const std::string_view line = trimAscii(std::string_view(begin, length));
    if (!line.empty())
        processLine(line, kind);
}

void XmltvScanner::processLine(std::string_view line, LineKind kind)
{
    if (kind == LineKind::ChannelStart) {
        const QString id = channelIdFrom(attributeValue(line, "id="));
        m_channel = id;
        m_inChannel = !id.isEmpty();
        if (m_inChannel)
            addKey(channelMatchKey(id), id);
    }
    if (m_inChannel && !m_channel.isEmpty()) {
        std::string_view name;
        std::size_t from = 0;
        while (elementContent(line, "<display-name", "</display-name>", from, name, from))
            addKey(channelMatchKey(fromUtf8(name)), m_channel);
        // A channel written as an empty element ends with its start tag.
        if (kind == LineKind::ChannelEnd || (kind == LineKind::ChannelStart && isEmptyElement(line))) {
            m_channel.clear();
            m_inChannel = false;
        }
        return;
    }
    if (kind == LineKind::ProgrammeStart)
        startProgramme(line);
    if (!m_collecting)
        return;
    std::string_view text;
    std::size_t next = 0;
    if (m_title.isEmpty() && elementContent(line, "<title", "</title>", 0, text, next))
        m_title = fromUtf8(text).trimmed();
    if (m_description.isEmpty() && elementContent(line, "<desc", "</desc>", 0, text, next))
        m_description = fromUtf8(text).trimmed();
    if (kind == LineKind::ProgrammeEnd)
        finishProgramme();
}

void XmltvScanner::startProgramme(std::string_view line)
{
    resetProgramme();
    const auto start = timeMs(attributeValue(line, "start="));
    if (!start || *start > m_windowEndMs)
        return;
    const auto stop = timeMs(attributeValue(line, "stop="));
    if (!stop || *stop < m_windowStartMs)
        return;
    const int bucket = bucketFor(attributeValue(line, "channel="));
    if (bucket < 0)
        return;
    m_collecting = true;
    m_bucket = bucket;
    m_startMs = *start;
    m_stopMs = *stop;
}

int XmltvScanner::bucketFor(std::string_view rawChannel)
{
    if (rawChannel.empty())
        return -1;
    // Guides list a channel's programmes together: most lookups are the previous channel.
    if (m_lastBucket >= 0 && rawChannel == m_lastRawChannel)
        return m_lastBucket;
    const QString id = channelIdFrom(rawChannel);
    if (id.isEmpty())
        return -1;
    auto it = m_bucketById.constFind(id);
    if (it == m_bucketById.cend()) {
        m_buckets.push_back(Bucket{id, {}});
        it = m_bucketById.insert(id, int(m_buckets.size() - 1));
    }
    m_lastRawChannel.assign(rawChannel);
    m_lastBucket = *it;
    return m_lastBucket;
}

void XmltvScanner::finishProgramme()
{
    if (!m_title.isEmpty()) {
        m_buckets[std::size_t(m_bucket)].programmes.append(
            EpgProgramme{decodeHtmlEntities(m_title), decodeHtmlEntities(m_description),
                         QDateTime::fromMSecsSinceEpoch(m_startMs, Qt::UTC),
                         QDateTime::fromMSecsSinceEpoch(m_stopMs, Qt::UTC)});
        ++m_count;
    }
    resetProgramme();
}

void XmltvScanner::resetProgramme()
{
    m_collecting = false;
    m_bucket = -1;
    m_title.clear();
    m_description.clear();
}

void XmltvScanner::addKey(const QString &key, const QString &channelId)
{
    if (!key.isEmpty() && !m_channelIdByKey.contains(key))
        m_channelIdByKey.insert(key, channelId);
}

EpgGuide XmltvScanner::finish()
{
    EpgGuide guide;
    guide.programmesByChannel.reserve(qsizetype(m_buckets.size()));
    for (Bucket &bucket : m_buckets) {
        if (bucket.programmes.isEmpty())
            continue; // a channel whose programmes were all skipped has no list
        std::sort(bucket.programmes.begin(), bucket.programmes.end(),
                  [](const EpgProgramme &a, const EpgProgramme &b) { return a.start < b.start; });
        guide.programmesByChannel.insert(bucket.channelId, std::move(bucket.programmes));
    }
    guide.channelIdByKey = std::move(m_channelIdByKey);
    guide.programmeCount = m_count;
    m_buckets.clear();
    m_bucketById.clear();
    m_count = 0;
    return guide;
}

} // namespace zelvani
