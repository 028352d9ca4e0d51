#include "textarena.h"

#include "hugepages.h"
#include "simdsupport.h"

#include <cstring>

namespace zelvani {

namespace {

using Data = QTypedArrayData<char16_t>;

QString::DataPointer allocateBlock(qsizetype chars)
{
    QString::DataPointer block(Data::allocate(chars));
    Q_CHECK_PTR(block.data());
    return block;
}

// A shared block whose characters start on a huge-page boundary, so that all of it can lie on
// huge pages. QString takes its characters to start right after the header; with them further
// on, it sees less room after each text than there is and more before it, all of it inside the
// allocation: it never writes outside the block.
QString::DataPointer allocateAlignedBlock(qsizetype chars, bool advise)
{
    constexpr qsizetype hugePage = qsizetype(2) << 20;
    QArrayData *header = nullptr;
    void *data = QArrayData::allocate(&header, sizeof(char16_t), hugePage, chars, QArrayData::KeepSize);
    Q_CHECK_PTR(data);
    if (advise)
        adviseHugePages(data, size_t(chars) * sizeof(char16_t));
    return QString::DataPointer(static_cast<Data *>(header), static_cast<char16_t *>(data));
}

// Widens the bytes at `in` up to the first that is not ASCII; answers how many there were.
qsizetype widenAscii(const uchar *in, qsizetype size, char16_t *out)
{
    qsizetype i = 0;
#ifdef ZELVANI_HAVE_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    while (i < size && in[i] < 0x80) {
        out[i] = in[i];
        ++i;
    }
    return i;
}

} // namespace

TextArena::TextArena(qsizetype blockChars)
    : TextArena(blockChars, blockChars)
{
}

TextArena::TextArena(qsizetype blockChars, qsizetype largestBlockChars)
    : m_blockChars(qMax<qsizetype>(blockChars, 64)),
      m_largestBlockChars(qMax(largestBlockChars, m_blockChars)),
      // Stateless and reset before each text: every text is decoded on its own, as QString::fromUtf8 does.
      m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless),
      m_decoderKeepMark(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{
}

void TextArena::newBlock()
{
    constexpr qsizetype hugePageChars = (qsizetype(2) << 20) / qsizetype(sizeof(char16_t));
    if (m_block.data())
        m_blockChars = qMin(m_blockChars * 2, m_largestBlockChars);
    const bool huge = m_blockChars >= hugePageChars;
    m_block = huge ? allocateAlignedBlock(m_blockChars, !m_followsProgress) : allocateBlock(m_blockChars);
    m_used = 0;
    m_capacity = m_blockChars;
    if (m_followsProgress)
        m_runway.follow(huge ? m_block.data() : nullptr, huge ? size_t(m_capacity) * sizeof(char16_t) : 0);
}

void TextArena::followProgress(const ReadProgress *progress)
{
    Q_ASSERT(!m_block.data());
    m_runway = PageRunway(progress);
    m_followsProgress = true;
}

char16_t *TextArena::open(qsizetype chars)
{
    Q_ASSERT(m_open == nullptr);
    const qsizetype needed = chars + 1; // and the null after it
    if (needed > m_blockChars / 8) {
        // A big text in a shared block would waste the rest of the block; it gets its own.
        m_single = allocateBlock(needed);
        m_open = m_single.data();
        return m_open;
    }
    if (!m_block.isMutable() || m_used + needed > m_capacity)
        newBlock();
    m_open = m_block.data() + m_used;
    return m_open;
}

QString TextArena::close(char16_t *end)
{
    Q_ASSERT(m_open != nullptr && end >= m_open);
    const qsizetype size = end - m_open;
    char16_t *const begin = std::exchange(m_open, nullptr);
    if (m_single.isMutable()) {
        QString::DataPointer text = std::move(m_single);
        if (size == 0)
            return {};
        *end = u'\0';
        text.size = size;
        return QString(std::move(text));
    }
    if (size == 0)
        return {};
    *end = u'\0';
    m_used += size + 1;
    if (m_followsProgress)
        m_runway.filled(size_t(m_used) * sizeof(char16_t));
    QString::DataPointer text(m_block); // one more reference to the block
    text.setBegin(begin);
    text.size = size;
    return QString(std::move(text));
}

QString TextArena::copy(QStringView text)
{
    if (text.isEmpty())
        return {};
    char16_t *out = open(text.size());
    std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return close(out + text.size());
}

QString TextArena::fromLatin1(QByteArrayView latin1)
{
    if (latin1.isEmpty())
        return {};
    char16_t *out = open(latin1.size());
    const auto *in = reinterpret_cast<const uchar *>(latin1.data());
    for (qsizetype i = widenAscii(in, latin1.size(), out); i < latin1.size(); ++i)
        out[i] = in[i];
    return close(out + latin1.size());
}

QString TextArena::fromUtf8(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return {};
    const qsizetype size = utf8.size();
    // UTF-8 never takes fewer bytes than UTF-16 units; the decoder may ask for a little more.
    char16_t *out = open(qMax(size, m_decoder.requiredSpace(size)));
    const auto *in = reinterpret_cast<const uchar *>(utf8.data());
    // Provider texts are mostly ASCII: widen that part directly, decode from the first other byte
    // (a character boundary, so decoding the rest alone gives the same text).
    const qsizetype i = widenAscii(in, size, out);
    if (i == size)
        return close(out + size);
    QStringDecoder &decoder = i == 0 ? m_decoder : m_decoderKeepMark;
    decoder.resetState();
    QChar *end = decoder.appendToBuffer(reinterpret_cast<QChar *>(out + i), utf8.sliced(i));
    return close(reinterpret_cast<char16_t *>(end));
}

} // namespace zelvani
