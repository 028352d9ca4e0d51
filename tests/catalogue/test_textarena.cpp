// test-labels: unit
#include "textarena.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <random>
#include <vector>

using namespace zelvani;

namespace {

// Reads the UTF-16 unit just past the last character, so it passes only when the text's storage
// ends with a zero; arena texts share blocks, so each copy must have its own zero after its
// characters.
bool endsInNull(const QString &text)
{
    return text.utf16()[text.size()] == 0;
}

} // namespace

TEST(TextArena, TextsOutliveTheArenaAndEachOther)
{
    QStringList kept;
    {
        TextArena arena(256); // small blocks: many of them
        std::vector<QString> dropped;
        // Every third text is kept (i = 0, 3, …, 198: 67 texts). The rest go into dropped, which
        // dies with the arena at the closing brace, so the kept texts must stay readable after
        // their neighbours and the arena are gone.
        for (int i = 0; i < 200; ++i) {
            const QString text = QStringLiteral("text number %1").arg(i);
            if (i % 3 == 0)
                kept.append(arena.copy(text));
            else
                dropped.push_back(arena.copy(text));
        }
        // A text too big to share a block gets one of its own.
        kept.append(arena.fromLatin1(QByteArray(1000, 'x')));
        EXPECT_TRUE(arena.copy(u"").isEmpty());
    }
    // 67 kept short texts plus the 1000-character Latin-1 one.
    ASSERT_EQ(kept.size(), 68);
    // Kept index i holds text number i * 3; for example, kept[5] is "text number 15".
    for (int i = 0; i < 67; ++i) {
        EXPECT_EQ(kept[i], QStringLiteral("text number %1").arg(i * 3));
        EXPECT_TRUE(endsInNull(kept[i])) << i;
    }
    EXPECT_EQ(kept.last(), QString(1000, u'x'));
    EXPECT_TRUE(endsInNull(kept.last()));
}

namespace {

// Takes the arena by unique_ptr so the second half can destroy it while the texts still live.
void changeTextsOfOneBlock(std::unique_ptr<TextArena> arena)
{
    QString first = arena->copy(u"alpha");
    QString middle = arena->copy(u"bravo");
    QString last = arena->copy(u"charlie");

    // While the block is shared, every change copies first.
    QString changed = middle;
    // changed shares middle's storage, and an in-place append would run into "charlie". The checks
    // on first, middle and last below catch any write into the shared block.
    changed.append(u" and more text than fits");
    changed.prepend(u">> ");
    changed[3] = u'B';
    EXPECT_EQ(changed, ">> Bravo and more text than fits");
    QString chopped = middle;
    // Chopping and squeezing a shared copy must also leave middle whole: "bra" here, "bravo"
    // there.
    chopped.chop(2);
    chopped.squeeze();
    EXPECT_EQ(chopped, "bra");
    EXPECT_EQ(first, "alpha");
    EXPECT_EQ(middle, "bravo");
    EXPECT_EQ(last, "charlie");

    // A text that holds its block alone changes in place: nothing else is left there to reach.
    arena.reset();
    // After the reset and the clearing of first and last, only alone still refers to the block,
    // which isDetached confirms.
    QString alone = std::exchange(middle, QString());
    first = last = QString();
    ASSERT_TRUE(alone.isDetached());
    alone.prepend(u"<");
    alone.append(u">");
    // Trace: "bravo" becomes "<bravo", then "<bravo>", and inserting '-' at index 3 gives
    // "<br-avo>".
    alone.insert(3, u'-');
    EXPECT_EQ(alone, "<br-avo>");
    EXPECT_TRUE(endsInNull(alone));
    alone.squeeze();
    // 8 characters plus 5000 gives 5008, forcing growth far past the text's original slot in the
    // block.
    alone.append(QString(5000, u'z'));
    EXPECT_EQ(alone.size(), 5008);
    EXPECT_TRUE(alone.startsWith(u"<br-avo>z"));
}

} // namespace

TEST(TextArena, ChangingATextNeverReachesItsNeighbours)
{
    // Small blocks, and big ones laid out on huge pages.
    for (const qsizetype blockChars : {qsizetype(1024), TextArena::DefaultBlockChars}) {
        SCOPED_TRACE(blockChars);
        changeTextsOfOneBlock(std::make_unique<TextArena>(blockChars));
    }
}

TEST(TextArena, Utf8ReadsAsQStringReadsIt)
{
    // Covers a leading and an inner byte-order mark, truncated and lone sequences, overlong and
    // surrogate encodings, a code point above the Unicode range, invalid bytes and an embedded
    // NUL.
    const QByteArray cases[] = {
        "plain ASCII",
        "a long run of plain ASCII text, then caf\xC3\xA9 and more plain text after it",
        "caf\xC3\xA9 \xE2\x80\xA2 \xF0\x9F\x98\x80",
        "\xEF\xBB\xBF" "starts with a byte-order mark",
        "a byte-order mark \xEF\xBB\xBF inside",
        "ends cut short \xE2\x80",
        "\xC3",
        "lone continuation \x80\xBF here",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "encoded surrogate \xED\xA0\x80",
        "beyond Unicode \xF4\x90\x80\x80",
        "invalid \xFF\xFE bytes",
        QByteArray("nul\0inside", 10),
    };
    // Uses 128-character blocks, so the longer cases and the random texts spill into new blocks.
    TextArena arena(128);
    for (const QByteArray &bytes : cases) {
        const QString text = arena.fromUtf8(bytes);
        EXPECT_EQ(text, QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
        EXPECT_TRUE(endsInNull(text));
    }

    // Random mixes of whole, cut and stray sequences.
    static const QByteArray pieces[] = {"a", "\xC3\xA9", "\xE2\x80\xA2", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF",
                                        "\x80", "\xC3", "\xE2\x80", "\xF0\x9F", "\xFF", "\xED\xA0\x80"};
    // Fixed seed 7 keeps the random rounds reproducible; the hex dump in the message shows the
    // failing bytes.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Odd rounds take 0 to 8 pieces and even rounds 0 to 39, so short and long mixes
        // alternate, and empty input occurs too.
        for (int i = int(random() % (round % 2 ? 9 : 40)); i > 0; --i)
            bytes += pieces[random() % std::size(pieces)];
        ASSERT_EQ(arena.fromUtf8(bytes), QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
    }
}
