#include "xmltvscanner.h"

#include "textclassify.h"
#include "xmltvparser.h"

#include <algorithm>
#include <cstring>

namespace zelvani {

namespace {

constexpr qint64 kWindowBackMs = 2 * 3600 * 1000LL;
constexpr qint64 kWindowAheadMs = 28 * 3600 * 1000LL;
// Bytes after a "<" that tell every markup kind this reader knows apart ("</display-name" and
// the character after it).
constexpr std::size_t kLookahead = 16;

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAsciiSpace(char c)
{
    return isXmlSpace(c) || c == '\v' || c == '\f';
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

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || std::uint8_t(c) >= 0x80;
}

// The element name at `p` is exactly `name` (lower case; `anyCase` also takes upper-case
// letters). The caller makes sure the byte after it is there, or that the data ends.
bool nameIs(const char *p, const char *end, std::string_view name, bool anyCase)
{
    if (std::size_t(end - p) < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((anyCase ? lowerAscii(p[i]) : p[i]) != name[i])
            return false;
    const char *after = p + name.size();
    return after == end || isXmlSpace(*after) || *after == '/' || *after == '>';
}

const char *findByte(const char *p, const char *end, char c)
{
    return p < end ? static_cast<const char *>(std::memchr(p, c, std::size_t(end - p))) : nullptr;
}

// The ">" that closes the tag starting at `p`; a ">" inside a quoted attribute value does not.
// Null when the data ends first.
const char *tagEnd(const char *p, const char *end)
{
    while (true) {
        const char *gt = findByte(p, end, '>');
        if (!gt)
            return nullptr;
        const char *dq = findByte(p, gt, '"');
        const char *sq = findByte(p, gt, '\'');
        const char *quote = !dq ? sq : !sq ? dq : std::min(dq, sq);
        if (!quote)
            return gt;
        const char *close = findByte(quote + 1, end, *quote);
        if (!close)
            return nullptr;
        p = close + 1;
    }
}

const char *findText(const char *p, const char *end, std::string_view text)
{
    const std::string_view hay(p, std::size_t(end - p));
    const std::size_t at = hay.find(text);
    return at == std::string_view::npos ? nullptr : p + at;
}

// Calls visit(name, raw value) for each attribute of a start tag (the text after its name).
template <typename Visit>
void forEachAttribute(std::string_view tag, Visit visit)
{
    std::size_t i = 0;
    const std::size_t n = tag.size();
    while (i < n) {
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        const std::size_t nameStart = i;
        while (i < n && tag[i] != '=' && !isXmlSpace(tag[i]) && tag[i] != '/' && tag[i] != '>')
            ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        if (i >= n || tag[i] != '=') {
            if (name.empty())
                ++i; // a stray character
            continue;
        }
        ++i;
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        if (i >= n || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const char quote = tag[i];
        const std::size_t valueStart = ++i;
        const std::size_t valueEnd = tag.find(quote, valueStart);
        if (valueEnd == std::string_view::npos)
            return;
        visit(name, tag.substr(valueStart, valueEnd - valueStart));
        i = valueEnd + 1;
    }
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character that the reference at `text[at]` ("&...;") stands for in XML, and its length;
// none for anything XML does not define (left as written).
std::optional<std::pair<char32_t, std::size_t>> xmlReference(std::string_view text, std::size_t at)
{
    const std::size_t semicolon = text.find(';', at + 1);
    if (semicolon == std::string_view::npos || semicolon - at > 12)
        return std::nullopt;
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    const std::size_t length = semicolon - at + 1;
    static constexpr std::pair<std::string_view, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const auto &[entity, c] : named)
        if (name == entity)
            return std::pair{c, length};
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    char32_t c = 0;
    for (const char d : digits) {
        int value;
        if (d >= '0' && d <= '9')
            value = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            value = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            value = d - 'A' + 10;
        else
            return std::nullopt;
        c = c * (hex ? 16 : 10) + char32_t(value);
        if (c > 0x10FFFF)
            return std::nullopt;
    }
    if (!isXmlChar(c))
        return std::nullopt;
    return std::pair{c, length};
}

// Decodes the XML references of text[from..] in place (the text only gets shorter).
void decodeXmlReferences(std::string &text, std::size_t from)
{
    std::size_t at = text.find('&', from);
    if (at == std::string::npos)
        return;
    std::string out(text, 0, at);
    while (at < text.size()) {
        if (text[at] == '&') {
            if (const auto reference = xmlReference(text, at)) {
                appendUtf8(out, reference->first);
                at += reference->second;
                continue;
            }
        }
        out += text[at++];
    }
    text = std::move(out);
}

bool plainAttribute(std::string_view raw)
{
    return std::none_of(raw.begin(), raw.end(), [](char c) {
        return c == '&' || c == '\t' || c == '\n' || c == '\r' || std::uint8_t(c) >= 0x80;
    });
}

// An attribute value as XML gives it: tabs and line breaks as spaces, references decoded.
QString attributeText(std::string_view raw)
{
    std::string value(raw);
    for (char &c : value)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    decodeXmlReferences(value, 0);
    return fromUtf8(value);
}

std::optional<qint64> timeMs(std::string_view raw)
{
    if (!plainAttribute(raw)) {
        const auto time = parseXmltvTime(attributeText(raw));
        return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
    }
    const auto seconds = parseXmltvSeconds(trimAscii(raw));
    return seconds ? std::optional<qint64>(*seconds * 1000) : std::nullopt;
}

QString channelIdFrom(std::string_view raw)
{
    return attributeText(raw).trimmed().toLower();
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

QString xmltvFieldText(QString text)
{
    text = decodeHtmlEntities(text);
    if (text.contains(u'\n') || text.contains(u'\r')) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            const QChar c = text[i];
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
                out += c;
                ++i;
                continue;
            }
            qsizetype j = i;
            bool lineBreak = false;
            while (j < text.size() && (text[j] == u' ' || text[j] == u'\t' || text[j] == u'\n' || text[j] == u'\r')) {
                lineBreak = lineBreak || text[j] == u'\n' || text[j] == u'\r';
                ++j;
            }
            if (lineBreak)
                out += u' ';
            else
                out += QStringView(text).sliced(i, j - i);
            i = j;
        }
        text = std::move(out);
    }
    return text.trimmed();
}

XmltvScanner::XmltvScanner(qint64 nowMs)
    : m_windowStartMs(nowMs - kWindowBackMs)
    , m_windowEndMs(nowMs + kWindowAheadMs)
{
}

std::size_t XmltvScanner::scan(const char *data, std::size_t size, bool atEnd)
{
    const char *p = data;
    const char *const end = data + size;
    // A terminator ("-->", "]]>", "?>") may be cut by the end of the data: its first bytes wait.
    const auto keepTail = [&](std::size_t terminator) -> std::size_t {
        if (atEnd)
            return size;
        const char *keep = std::max(p, end - std::min(size, terminator - 1));
        return std::size_t(keep - data);
    };
    while (p < end) {
        switch (m_mode) {
        case Mode::Markup: {
            const char *lt = findByte(p, end, '<');
            if (m_field != Field::None)
                appendText(p, lt ? lt : end);
            if (!lt)
                return size;
            const char *next = markup(lt, end, atEnd);
            if (!next) {
                if (atEnd)
                    return size; // an unfinished tag at the end
                if (std::size_t(end - lt) <= maxPendingBytes)
                    return std::size_t(lt - data);
                m_mode = Mode::DroppedTag; // far too long for a tag: dropped
                next = lt + 1;
            }
            p = next;
            break;
        }
        case Mode::Comment:
        case Mode::Instruction: {
            const std::string_view terminator = m_mode == Mode::Comment ? std::string_view("-->") : std::string_view("?>");
            const char *at = findText(p, end, terminator);
            if (!at) {
                const std::size_t consumed = keepTail(terminator.size());
                return consumed;
            }
            p = at + terminator.size();
            m_mode = Mode::Markup;
            break;
        }
        case Mode::Cdata: {
            const char *at = findText(p, end, "]]>");
            if (!at) {
                const std::size_t consumed = keepTail(3);
                if (m_field != Field::None)
                    appendText(p, data + consumed);
                return consumed;
            }
            if (m_field != Field::None) {
                appendText(p, at);
                m_segmentStart = m_text.size(); // taken as written
            }
            p = at + 3;
            m_mode = Mode::Markup;
            break;
        }
        case Mode::Declaration:
            // A document type, with "[...]" around its internal subset.
            for (; p < end && m_mode == Mode::Declaration; ++p) {
                if (*p == '[')
                    ++m_declarationDepth;
                else if (*p == ']' && m_declarationDepth > 0)
                    --m_declarationDepth;
                else if (*p == '>' && m_declarationDepth == 0)
                    m_mode = Mode::Markup;
            }
            break;
        case Mode::DroppedTag: {
            const char *gt = findByte(p, end, '>');
            if (!gt)
                return size;
            p = gt + 1;
            m_mode = Mode::Markup;
            break;
        }
        }
    }
    return size;
}

const char *XmltvScanner::markup(const char *p, const char *end, bool atEnd)
{
    if (std::size_t(end - p) < kLookahead && !atEnd)
        return nullptr;
    if (p + 1 == end)
        return end;
    if (m_field != Field::None && p[1] != '/' && (p[1] == '!' || p[1] == '?' || isNameStart(p[1])))
        endTextSegment(); // markup inside the field (its own end tag ends the segment itself)
    switch (p[1]) {
    case '!':
        if (std::size_t(end - p) >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            m_mode = Mode::Comment;
            return p + 4;
        }
        if (std::size_t(end - p) >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            m_mode = Mode::Cdata;
            return p + 9;
        }
        m_mode = Mode::Declaration;
        m_declarationDepth = 0;
        return p + 2;
    case '?':
        m_mode = Mode::Instruction;
        return p + 2;
    case '/':
        return endTag(p, end, atEnd);
    default:
        if (isNameStart(p[1]))
            return startTag(p, end, atEnd);
        // A "<" that starts no markup ("a < b" in a careless guide) is text.
        if (m_field != Field::None)
            appendText(p, p + 1);
        return p + 1;
    }
}

const char *XmltvScanner::startTag(const char *p, const char *end, bool atEnd)
{
    const char *name = p + 1;
    if (m_field != Field::None) {
        // An element inside a field's text: its text is the field's too.
        const char *gt = tagEnd(name, end);
        if (!gt)
            return nullptr;
        if (gt[-1] != '/')
            ++m_fieldDepth;
        return gt + 1;
    }
    enum class Kind { Other, Channel, Programme, DisplayName, Title, Description } kind = Kind::Other;
    std::size_t nameLength = 0;
    if (nameIs(name, end, "programme", false)) {
        kind = m_inChannel ? Kind::Other : Kind::Programme; // a channel's lines are not programmes
        nameLength = 9;
    } else if (nameIs(name, end, "channel", false)) {
        kind = Kind::Channel;
        nameLength = 7;
    } else if (m_inChannel && !m_channel.isEmpty()) {
        if (nameIs(name, end, "display-name", true))
            kind = Kind::DisplayName;
    } else if (m_collecting) {
        if (m_title.isEmpty() && nameIs(name, end, "title", true))
            kind = Kind::Title;
        else if (m_description.isEmpty() && nameIs(name, end, "desc", true))
            kind = Kind::Description;
    }
    if (kind == Kind::Other)
        return name; // nothing in it is read, and no "<" can stand inside a tag
    const char *gt = tagEnd(name, end);
    if (!gt)
        return nullptr;
    const bool selfClosing = gt[-1] == '/';
    const std::string_view attributes(name + nameLength, std::size_t(gt - name - nameLength) - (selfClosing ? 1 : 0));
    switch (kind) {
    case Kind::Channel:
        channelStart(attributes, selfClosing);
        break;
    case Kind::Programme:
        programmeStart(attributes, selfClosing);
        break;
    case Kind::DisplayName:
        fieldStart(Field::DisplayName, selfClosing);
        break;
    case Kind::Title:
        fieldStart(Field::Title, selfClosing);
        break;
    case Kind::Description:
        fieldStart(Field::Description, selfClosing);
        break;
    case Kind::Other:
        break;
    }
    Q_UNUSED(atEnd);
    return gt + 1;
}

const char *XmltvScanner::endTag(const char *p, const char *end, bool atEnd)
{
    const char *name = p + 2;
    if (m_field != Field::None) {
        if (m_fieldDepth > 0) {
            const char *gt = findByte(name, end, '>');
            if (!gt)
                return atEnd ? end : nullptr;
            --m_fieldDepth;
            return gt + 1;
        }
        // A well-formed guide closes the field it opened here; a careless one may close the
        // programme or channel around it, which then ends too.
        fieldEnd();
    }
    if (m_inChannel) {
        if (nameIs(name, end, "channel", false)) {
            m_channel.clear();
            m_inChannel = false;
        }
    } else if (m_collecting && nameIs(name, end, "programme", false)) {
        finishProgramme();
    }
    return name;
}

void XmltvScanner::channelStart(std::string_view tag, bool selfClosing)
{
    std::optional<std::string_view> rawId;
    forEachAttribute(tag, [&](std::string_view name, std::string_view value) {
        if (name == "id" && !rawId)
            rawId = value;
    });
    const QString id = rawId ? channelIdFrom(*rawId) : QString();
    m_channel = id;
    m_inChannel = !id.isEmpty();
    if (m_inChannel)
        addKey(channelMatchKey(id), id);
    if (selfClosing) { // a channel written as an empty element ends with its start tag
        m_channel.clear();
        m_inChannel = false;
    }
}

void XmltvScanner::programmeStart(std::string_view tag, bool selfClosing)
{
    resetProgramme();
    std::optional<std::string_view> rawStart, rawStop, rawChannel;
    forEachAttribute(tag, [&](std::string_view name, std::string_view value) {
        if (name == "start" && !rawStart)
            rawStart = value;
        else if (name == "stop" && !rawStop)
            rawStop = value;
        else if (name == "channel" && !rawChannel)
            rawChannel = value;
    });
    if (!rawStart || !rawStop || !rawChannel)
        return;
    const auto start = timeMs(*rawStart);
    if (!start || *start > m_windowEndMs)
        return;
    const auto stop = timeMs(*rawStop);
    if (!stop || *stop < m_windowStartMs)
        return;
    const int bucket = bucketFor(*rawChannel);
    if (bucket < 0)
        return;
    m_collecting = true;
    m_bucket = bucket;
    m_startMs = *start;
    m_stopMs = *stop;
    if (selfClosing)
        finishProgramme(); // no title: nothing is kept
}

void XmltvScanner::fieldStart(Field field, bool selfClosing)
{
    if (selfClosing)
        return; // empty
    m_field = field;
    m_fieldDepth = 0;
    m_fieldTooLong = false;
    m_text.clear();
    m_segmentStart = 0;
}

void XmltvScanner::endTextSegment()
{
    // Text between markup holds references; CDATA does not.
    if (!m_fieldTooLong)
        decodeXmlReferences(m_text, m_segmentStart);
    m_segmentStart = m_text.size();
}

void XmltvScanner::appendText(const char *begin, const char *end)
{
    if (m_fieldTooLong || begin >= end)
        return;
    if (m_text.size() + std::size_t(end - begin) > maxTextBytes) {
        m_fieldTooLong = true; // dropped: memory stays bounded
        std::string().swap(m_text);
        return;
    }
    m_text.append(begin, std::size_t(end - begin));
}

void XmltvScanner::fieldEnd()
{
    endTextSegment();
    const Field field = std::exchange(m_field, Field::None);
    if (!m_fieldTooLong) {
        switch (field) {
        case Field::DisplayName:
            addKey(channelMatchKey(fromUtf8(m_text)), m_channel);
            break;
        case Field::Title:
            m_title = xmltvFieldText(fromUtf8(m_text));
            break;
        case Field::Description:
            m_description = xmltvFieldText(fromUtf8(m_text));
            break;
        case Field::None:
            break;
        }
    }
    m_text.clear();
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
            EpgProgramme{m_title, m_description, QDateTime::fromMSecsSinceEpoch(m_startMs, Qt::UTC),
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
