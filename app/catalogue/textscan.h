#pragma once

// Small text helpers shared by the classifiers. They run once or more per playlist entry, so
// they work on views and reuse buffers instead of building new strings.

#include <QChar>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace zelvani::textscan {

// The white space of a regular expression's \s without Unicode properties.
inline bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// White space as provider texts use it: QChar::isSpace plus the byte-order mark, which
// QString::trimmed keeps.
inline bool isTextSpace(char16_t c)
{
    if (c < 128)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    return c == 0xFEFF || QChar::isSpace(c);
}

inline QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTextSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTextSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

inline QString trimmedText(const QString &text)
{
    const QStringView view = trimmedView(text);
    return view.size() == text.size() ? text : view.toString();
}

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

inline char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

inline char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Case-insensitive for ASCII letters only; the needle is lower case ASCII.
inline bool endsWithAsciiLower(QStringView text, std::u16string_view needle)
{
    if (text.size() < qsizetype(needle.size()))
        return false;
    const qsizetype offset = text.size() - qsizetype(needle.size());
    for (size_t i = 0; i < needle.size(); ++i)
        if (asciiLower(text[offset + qsizetype(i)].unicode()) != needle[i])
            return false;
    return true;
}

// The marks around tags such as |FR|, [UK] or (DE).
inline bool isTagOpener(char16_t c)
{
    return c == u'|' || c == u'[' || c == u'(';
}

inline bool isTagCloser(char16_t c)
{
    return c == u'|' || c == u']' || c == u')';
}

// Length of the run of leading tags "^(?:[\|\[\(]\s*[A-Za-z0-9\-\s]{1,10}\s*[\|\]\)]\s*)+", 0
// when there is none; isSpace says what \s stands for. A tag is an opener, inner characters up
// to the first closer, at most 10 of them once the spaces around are set aside, and the closer.
// Linear, unlike the backtracking regular expression on a long run of spaces.
template <typename IsSpace> qsizetype leadingTagsLength(QStringView text, IsSpace isSpace)
{
    const auto isInner = [&](char16_t c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || isSpace(c);
    };
    const qsizetype n = text.size();
    qsizetype at = 0;
    qsizetype matched = 0;
    while (at < n && isTagOpener(text[at].unicode())) {
        qsizetype close = at + 1;
        while (close < n && isInner(text[close].unicode()))
            ++close;
        if (close >= n || close == at + 1 || !isTagCloser(text[close].unicode()))
            break;
        qsizetype first = at + 1;
        qsizetype last = close;
        while (first < last && isSpace(text[first].unicode()))
            ++first;
        while (last > first && isSpace(text[last - 1].unicode()))
            --last;
        if (last - first > 10)
            break;
        at = close + 1;
        while (at < n && isSpace(text[at].unicode()))
            ++at;
        matched = at;
    }
    return matched;
}

inline bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

// Full Unicode upper-casing into a caller-owned buffer; plain ASCII text (the usual case) is
// converted in place without allocating once the buffer has grown.
QStringView upperInto(QStringView text, QString &buffer);
// Full Unicode lower-casing, likewise.
QStringView lowerInto(QStringView text, QString &buffer);
// Upper-casing of "a b" (two texts joined by one space).
QStringView upperJoinedInto(QStringView a, QStringView b, QString &buffer);
// Upper-casing of `a`, then a space and `tail` as it is.
QStringView upperThenTailInto(QStringView a, QStringView tail, QString &buffer);

// Whether a Unicode letter stands right before position `at` / at position `at` of the text
// (surrogate pairs decoded).
bool letterBefore(QStringView text, qsizetype at);
bool letterAt(QStringView text, qsizetype at);

// A fixed list of needles searched for in one pass over a text. Every needle belongs to a
// group (its step in a word list); scanning reports which groups occur, so "the first word of
// the list that occurs" becomes "the lowest group that occurs" without one pass per word.
class NeedleSet
{
public:
    struct Needle {
        QStringView text;
        int group;
    };

    explicit NeedleSet(std::vector<Needle> needles);
    NeedleSet(std::initializer_list<Needle> needles) : NeedleSet(std::vector<Needle>(needles)) {}

    // Calls hit(needleIndex, position) for every occurrence that starts before `startsBefore`
    // (all by default); hit returns false to stop.
    template <typename Hit> void scan(QStringView text, Hit &&hit, qsizetype startsBefore = -1) const
    {
        const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype size = text.size();
        const qsizetype starts = startsBefore < 0 ? size : std::min(size, startsBefore);
        for (qsizetype at = 0; at < starts; ++at) {
            const char16_t c = data[at];
            quint16 begin;
            quint16 end;
            if (c < 128) {
                // Most positions start no needle: a filter on the first two characters says so.
                const char16_t next = at + 1 < size ? data[at + 1] : char16_t(0);
                const size_t key = pairKey(c, next);
                if (!((m_pairBits[key >> 6] >> (key & 63)) & 1))
                    continue;
                begin = m_asciiBegin[c];
                end = m_asciiBegin[c + 1];
            } else {
                begin = end = 0;
                for (const OtherBucket &bucket : m_other)
                    if (bucket.first == c) {
                        begin = bucket.begin;
                        end = bucket.end;
                        break;
                    }
            }
            const qsizetype rest = size - at;
            for (quint16 i = begin; i < end; ++i) {
                const Entry &entry = m_entries[i];
                if (entry.size > rest || (entry.size > 1 && data[at + 1] != entry.text[1]))
                    continue;
                if (std::char_traits<char16_t>::compare(data + at + 2, entry.text + 2,
                                                        size_t(std::max(0, entry.size - 2))) == 0)
                    if (!hit(entry.index, at))
                        return;
            }
        }
    }

    // Bit mask of the groups (0..63) with at least one occurrence (starting before `startsBefore`).
    quint64 groupsIn(QStringView text, qsizetype startsBefore = -1) const;
    // Lowest group that occurs, or -1.
    int firstGroupIn(QStringView text) const;

    const Needle &needle(int index) const { return m_needles[size_t(index)]; }
    qsizetype longestNeedle() const { return m_longest; }

private:
    // Needles sorted by first character, so that each character's candidates lie side by side.
    struct Entry {
        const char16_t *text;
        int size;
        int index;
    };
    struct OtherBucket {
        char16_t first;
        quint16 begin;
        quint16 end;
    };
    std::vector<Needle> m_needles;
    std::vector<Entry> m_entries;
    std::array<quint16, 129> m_asciiBegin{};
    static size_t pairKey(char16_t first, char16_t second)
    {
        return size_t(first) << 7 | (second < 128 ? second : 127);
    }
    // Bit pairKey(first, second) is set when some needle starts with these two characters.
    std::array<quint64, 128 * 128 / 64> m_pairBits{};
    std::vector<OtherBucket> m_other;
    qsizetype m_longest = 0;
};

} // namespace zelvani::textscan
