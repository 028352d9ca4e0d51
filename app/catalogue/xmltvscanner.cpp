#include "xmltvscanner.h"

#include "textclassify.h"
#include "xmltvparser.h"

#include <algorithm>
#include <cstring>

namespace zelvani {

using namespace xmltvtext;

namespace {

constexpr qint64 kWindowBackMs = 2 * 3600 * 1000LL;
constexpr qint64 kWindowAheadMs = 28 * 3600 * 1000LL;
// Bytes after a "<" that tell every markup kind this reader knows apart ("</display-name" and
// the character after it).
constexpr std::size_t kLookahead = 16;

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

} // namespace

XmltvScanner::XmltvScanner(qint64 nowMs)
    : m_windowStartMs(nowMs - kWindowBackMs)
    , m_windowEndMs(nowMs + kWindowAheadMs)
    // Small blocks for a small guide, blocks on huge pages for a big one.
    , m_texts(qsizetype(16) << 10, TextArena::DefaultBlockChars)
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
            m_title = xmltvFieldText(m_text, m_texts);
            break;
        case Field::Description:
            m_description = xmltvFieldText(m_text, m_texts);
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
        m_buckets.push_back(Bucket{id, {}, 0, true});
        it = m_bucketById.insert(id, int(m_buckets.size() - 1));
    }
    m_lastRawChannel.assign(rawChannel);
    m_lastBucket = *it;
    return m_lastBucket;
}

void XmltvScanner::finishProgramme()
{
    if (!m_title.isEmpty()) {
        Bucket &bucket = m_buckets[std::size_t(m_bucket)];
        bucket.inOrder = bucket.inOrder && m_startMs >= bucket.lastStartMs;
        bucket.lastStartMs = m_startMs;
        bucket.programmes.append(EpgProgramme{std::move(m_title), std::move(m_description),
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
        if (!bucket.inOrder) // guides mostly list a channel's programmes in order already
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
