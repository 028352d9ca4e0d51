/*
 * Supplies the out-of-line parts of the text helpers: case conversion into caller-owned buffers,
 * letter tests that decode surrogate pairs, and the index that NeedleSet::scan reads. Case
 * conversion tries an ASCII-only pass first and falls back to QString's full Unicode conversion
 * when any code unit is 128 or above. The NeedleSet constructor sorts the needles by first
 * character and builds a two-character filter, per-ASCII-character ranges and buckets for other
 * first characters, all of which scan consults.
 */
#include "textscan.h"

#include "simdsupport.h"

#include <algorithm>
#include <bit>

namespace zelvani::textscan {

namespace {

// Requires at > 0, which letterBefore checks; a lone low surrogate is returned as it is.
char32_t codePointBefore(QStringView text, qsizetype at)
{
    const char16_t low = text[at - 1].unicode();
    if (QChar::isLowSurrogate(low) && at >= 2 && QChar::isHighSurrogate(text[at - 2].unicode()))
        return QChar::surrogateToUcs4(text[at - 2].unicode(), low);
    return low;
}

// Requires at < text.size(), which letterAt checks.
char32_t codePointAt(QStringView text, qsizetype at)
{
    const char16_t high = text[at].unicode();
    if (QChar::isHighSurrogate(high) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode()))
        return QChar::surrogateToUcs4(high, text[at + 1].unicode());
    return high;
}

} // namespace

namespace {

// Converts ASCII letters; false (output unusable) when the text holds anything beyond ASCII.
template <char16_t From, int Shift> bool convertAscii(const char16_t *in, qsizetype size, char16_t *out)
{
    // ORs every input unit into `seen`; the OR stays below 128 only when every unit does.
    char16_t seen = 0;
    qsizetype i = 0;
#ifdef ZELVANI_HAVE_SSE2
    // Eight characters at a time: c - From < 26 as a signed test of both sides moved by 0x8000.
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i from = _mm_set1_epi16(short(From));
    const __m128i limit = _mm_set1_epi16(short(26 - 0x8000));
    const __m128i shift = _mm_set1_epi16(short(Shift));
    __m128i seenLanes = _mm_setzero_si128();
    for (; i + 8 <= size; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        seenLanes = _mm_or_si128(seenLanes, c);
        // Example with From 'a': 'b' gives 1 ^ 0x8000, signed -32767, which is below -32742, so it
        // is a letter; 'A' gives 0xFFE0 ^ 0x8000 = 0x7FE0, which is positive, so it is not.
        const __m128i letter = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(c, from), bias), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi16(c, _mm_and_si128(letter, shift)));
    }
    // Folds the vector OR into `seen` so the final test also covers the characters converted eight
    // at a time.
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), seenLanes);
    for (const char16_t lane : lanes)
        seen |= lane;
#endif
    for (; i < size; ++i) {
        const char16_t c = in[i];
        seen |= c;
        // Shift is -32 for lowering, so the subtraction adds 32.
        out[i] = char16_t(c - ((char16_t(c - From) < 26u) ? Shift : 0));
    }
    // The output has already been written even on false; callers overwrite the buffer in that
    // case.
    return seen < 128;
}

const char16_t *raw(QStringView text)
{
    return reinterpret_cast<const char16_t *>(text.data());
}

} // namespace

QStringView upperInto(QStringView text, QString &buffer)
{
    // Resizing first lets the ASCII pass write in place. On the fallback path the result's length
    // may differ from the input's.
    buffer.resize(text.size());
    if (!convertAscii<u'a', 32>(raw(text), text.size(), reinterpret_cast<char16_t *>(buffer.data())))
        buffer = text.toString().toUpper();
    return buffer;
}

QStringView lowerInto(QStringView text, QString &buffer)
{
    buffer.resize(text.size());
    if (!convertAscii<u'A', -32>(raw(text), text.size(), reinterpret_cast<char16_t *>(buffer.data())))
        buffer = text.toString().toLower();
    return buffer;
}

QStringView upperJoinedInto(QStringView a, QStringView b, QString &buffer)
{
    buffer.resize(a.size() + 1 + b.size());
    char16_t *out = reinterpret_cast<char16_t *>(buffer.data());
    out[a.size()] = u' ';
    // The separator is written before the two halves are converted. If `a` is not ASCII, `b` is
    // not tried, and the whole joined text is rebuilt and upper-cased.
    if (!convertAscii<u'a', 32>(raw(a), a.size(), out) ||
        !convertAscii<u'a', 32>(raw(b), b.size(), out + a.size() + 1)) {
        buffer.resize(0);
        buffer.append(a).append(QLatin1Char(' ')).append(b);
        buffer = buffer.toUpper();
    }
    return buffer;
}

QStringView upperThenTailInto(QStringView a, QStringView tail, QString &buffer)
{
    buffer.resize(a.size() + 1 + tail.size());
    char16_t *out = reinterpret_cast<char16_t *>(buffer.data());
    if (!convertAscii<u'a', 32>(raw(a), a.size(), out)) {
        buffer = a.toString().toUpper();
        buffer.append(QLatin1Char(' ')).append(tail);
        return buffer;
    }
    out[a.size()] = u' ';
    // `tail` is copied without any case change.
    std::copy(raw(tail), raw(tail) + tail.size(), out + a.size() + 1);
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
    // The stable sort keeps needles that share a first character in list order, so scan reports
    // them at one position in that order.
    std::vector<int> order(m_needles.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m_needles[size_t(a)].text[0].unicode() < m_needles[size_t(b)].text[0].unicode();
    });
    for (int index : order) {
        const QStringView text = m_needles[size_t(index)].text;
        m_entries.push_back({reinterpret_cast<const char16_t *>(text.data()), int(text.size()), index});
        m_longest = std::max(m_longest, text.size());
    }
    for (const Entry &entry : m_entries) {
        if (entry.text[0] >= 128)
            continue;
        // A one-character needle matches whatever follows it, so it sets all 128 second-character
        // bits. A second character of 128 or more shares key 127, which can only cause extra
        // candidates that the exact comparison then rejects.
        const auto set = [this](size_t key) { m_pairBits[key >> 6] |= quint64(1) << (key & 63); };
        if (entry.size > 1)
            set(pairKey(entry.text[0], entry.text[1]));
        else
            for (char16_t second = 0; second < 128; ++second)
                set(pairKey(entry.text[0], second));
    }
    // m_asciiBegin[c] .. m_asciiBegin[c + 1] are the entries that start with c.
    size_t at = 0;
    // Example: entries starting 'A', 'A', 'B' give begin['A'] = 0, begin['B'] = 2 and begin['C'] =
    // 3. Going up to 128 makes begin[128] the first entry whose first character is not ASCII.
    for (int c = 0; c <= 128; ++c) {
        while (at < m_entries.size() && m_entries[at].text[0] < c)
            ++at;
        m_asciiBegin[size_t(c)] = quint16(at);
    }
    // Entries whose first character is not ASCII form runs of equal first character, which scan
    // searches linearly.
    for (size_t i = at; i < m_entries.size();) {
        size_t end = i;
        while (end < m_entries.size() && m_entries[end].text[0] == m_entries[i].text[0])
            ++end;
        m_other.push_back({m_entries[i].text[0], quint16(i), quint16(end)});
        i = end;
    }
}

quint64 NeedleSet::groupsIn(QStringView text, qsizetype startsBefore) const
{
    quint64 groups = 0;
    scan(
        text,
        [&](int index, qsizetype) {
            // Returning true keeps the scan going, so every group that occurs is recorded.
            groups |= quint64(1) << m_needles[size_t(index)].group;
            return true;
        },
        startsBefore);
    return groups;
}

int NeedleSet::firstGroupIn(QStringView text) const
{
    const quint64 groups = groupsIn(text);
    // Example: a mask of 0b1010 gives group 1.
    return groups ? std::countr_zero(groups) : -1;
}

} // namespace zelvani::textscan
