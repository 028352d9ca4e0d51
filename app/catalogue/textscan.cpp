#include "textscan.h"

#include <algorithm>
#include <bit>

namespace zelvani::textscan {

namespace {

char32_t codePointBefore(QStringView text, qsizetype at)
{
    const char16_t low = text[at - 1].unicode();
    if (QChar::isLowSurrogate(low) && at >= 2 && QChar::isHighSurrogate(text[at - 2].unicode()))
        return QChar::surrogateToUcs4(text[at - 2].unicode(), low);
    return low;
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const char16_t high = text[at].unicode();
    if (QChar::isHighSurrogate(high) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode()))
        return QChar::surrogateToUcs4(high, text[at + 1].unicode());
    return high;
}

} // namespace

QStringView upperInto(QStringView text, QString &buffer)
{
    if (!isAscii(text)) {
        buffer = text.toString().toUpper();
        return buffer;
    }
    buffer.resize(text.size());
    char16_t *out = reinterpret_cast<char16_t *>(buffer.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = asciiUpper(in[i]);
    return buffer;
}

QStringView upperJoinedInto(QStringView a, QStringView b, QString &buffer)
{
    if (!isAscii(a) || !isAscii(b)) {
        buffer.resize(0);
        buffer.append(a).append(QLatin1Char(' ')).append(b);
        buffer = buffer.toUpper();
        return buffer;
    }
    buffer.resize(a.size() + 1 + b.size());
    char16_t *out = reinterpret_cast<char16_t *>(buffer.data());
    for (QChar c : a)
        *out++ = asciiUpper(c.unicode());
    *out++ = u' ';
    for (QChar c : b)
        *out++ = asciiUpper(c.unicode());
    return buffer;
}

bool letterBefore(QStringView text, qsizetype at)
{
    return at > 0 && QChar::isLetter(codePointBefore(text, at));
}

bool letterAt(QStringView text, qsizetype at)
{
    return at < text.size() && QChar::isLetter(codePointAt(text, at));
}

NeedleSet::NeedleSet(std::vector<Needle> needles) : m_needles(std::move(needles))
{
    for (size_t i = 0; i < m_needles.size(); ++i) {
        const char16_t first = m_needles[i].text[0].unicode();
        if (first < 128) {
            m_ascii[first].push_back(int(i));
            continue;
        }
        auto it = std::find_if(m_other.begin(), m_other.end(), [&](const auto &entry) { return entry.first == first; });
        if (it == m_other.end())
            m_other.push_back({first, {int(i)}});
        else
            it->second.push_back(int(i));
    }
}

quint64 NeedleSet::groupsIn(QStringView text) const
{
    quint64 groups = 0;
    scan(text, [&](int index, qsizetype) {
        groups |= quint64(1) << m_needles[size_t(index)].group;
        return true;
    });
    return groups;
}

int NeedleSet::firstGroupIn(QStringView text) const
{
    const quint64 groups = groupsIn(text);
    return groups ? std::countr_zero(groups) : -1;
}

} // namespace zelvani::textscan
