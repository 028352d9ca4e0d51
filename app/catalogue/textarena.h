#pragma once

// The texts of many records in a few big blocks instead of one heap block per text. Each text
// handed out is an ordinary QString that shares its block's reference count and ends in a null
// of its own, as every QString does: records keep plain QString members, a copy of a record or
// of one of its texts stays valid after the arena and the records are gone (it keeps its block),
// and changing a copy detaches it as usual. A block is freed with the last text in it.
//
// One thread builds with an arena; the texts it made may then go anywhere.

#include "hugepages.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

namespace zelvani {

class TextArena
{
public:
    // 8 MB blocks: most of each lies on whole huge pages. A copy kept after its library is gone
    // holds on to the blocks of its texts.
    static constexpr qsizetype DefaultBlockChars = qsizetype(4) << 20;

    explicit TextArena(qsizetype blockChars = DefaultBlockChars);
    // Blocks that start at `blockChars` and double up to `largestBlockChars`: a few texts take
    // little room, many still get big blocks.
    TextArena(qsizetype blockChars, qsizetype largestBlockChars);
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    // Blocks on huge pages get them page by page as they fill, by how far the input is read
    // (PageRunway), instead of whole when they are made. Set before the first text.
    void followProgress(const ReadProgress *progress);

    QString copy(QStringView text);
    // The same text as QString::fromUtf8 (malformed sequences replaced).
    QString fromUtf8(QByteArrayView utf8);
    QString fromLatin1(QByteArrayView latin1);

    // Writing a text in place: room for up to `chars` characters at the returned pointer, then
    // the text that ends where writing stopped. One text at a time.
    char16_t *open(qsizetype chars);
    QString close(char16_t *end);

private:
    void newBlock();

    qsizetype m_blockChars;
    qsizetype m_largestBlockChars;
    QString::DataPointer m_block; // holds one reference while the arena lives
    qsizetype m_used = 0;
    qsizetype m_capacity = 0;
    QString::DataPointer m_single; // a text too big to share a block, while it is written
    char16_t *m_open = nullptr;
    PageRunway m_runway;
    bool m_followsProgress = false;
    QStringDecoder m_decoder;         // from a text's start: drops a leading byte-order mark
    QStringDecoder m_decoderKeepMark; // from inside a text: keeps one
};

} // namespace zelvani
