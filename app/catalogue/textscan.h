#pragma once

// Small text helpers shared by the classifiers. They run once or more per playlist entry, so
// they work on views and reuse buffers instead of building new strings.

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace zelvani::textscan {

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

inline bool isAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

inline char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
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
// The same for "a b" (two texts joined by one space).
QStringView upperJoinedInto(QStringView a, QStringView b, QString &buffer);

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

    // Calls hit(needleIndex, position) for every occurrence; hit returns false to stop.
    template <typename Hit>
    void scan(QStringView text, Hit &&hit) const
    {
        const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype size = text.size();
        for (qsizetype at = 0; at < size; ++at) {
            const char16_t c = data[at];
            const std::vector<int> *bucket = nullptr;
            if (c < 128) {
                bucket = &m_ascii[c];
            } else {
                for (const auto &entry : m_other)
                    if (entry.first == c) {
                        bucket = &entry.second;
                        break;
                    }
                if (!bucket)
                    continue;
            }
            for (int index : *bucket) {
                const QStringView needle = m_needles[index].text;
                if (needle.size() <= size - at && QStringView(data + at, needle.size()) == needle)
                    if (!hit(index, at))
                        return;
            }
        }
    }

    // Bit mask of the groups (0..63) with at least one occurrence.
    quint64 groupsIn(QStringView text) const;
    // Lowest group that occurs, or -1.
    int firstGroupIn(QStringView text) const;

    const Needle &needle(int index) const { return m_needles[size_t(index)]; }

private:
    std::vector<Needle> m_needles;
    std::array<std::vector<int>, 128> m_ascii;
    std::vector<std::pair<char16_t, std::vector<int>>> m_other;
};

} // namespace zelvani::textscan
