// test-labels: gui
// Provider names with symbols the bundled fonts lack (circled letters and the like) are drawn
// from an installed font that has each glyph, in every family of the app: never a box or a
// stand-in glyph.
#include "appfonts.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace zelvani;

TEST(AppFonts, SymbolsInNamesComeFromAFontThatHasThem)
{
    const AppFonts &fonts = appFonts();
    const QString names[] = {
        QStringLiteral("\u24C8 Sports HD"),       // circled S
        QStringLiteral("\u24BC Cinema"),          // circled G
        QStringLiteral("\u24B6\u24B7\u24B8 Kids"), // circled A, B, C
        QStringLiteral("\u2605 Premium"),          // black star
    };
    struct Case {
        const char *name;
        QString family;
        bool bold;
    };
    const Case cases[] = {
        {"body", fonts.body, false},
        {"body bold", fonts.body, true},
        {"display", fonts.display, true},
        {"mono", fonts.mono, false},
    };
    for (const Case &c : cases) {
        QFont font(c.family);
        font.setPixelSize(14);
        font.setBold(c.bold);
        for (const QString &text : names) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            ASSERT_FALSE(runs.isEmpty()) << c.name;
            for (const QGlyphRun &run : runs) {
                const QRawFont raw = run.rawFont();
                EXPECT_NE(raw.familyName(), fonts.icons) << c.name << ": " << text.toStdString();
                for (const quint32 glyph : run.glyphIndexes())
                    EXPECT_NE(glyph, 0u) << c.name << ": " << text.toStdString() << " in " << raw.familyName().toStdString();
            }
            for (const QChar ch : text)
                if (!ch.isSpace()) {
                    bool covered = false;
                    for (const QGlyphRun &run : runs)
                        covered = covered || run.rawFont().supportsCharacter(ch);
                    EXPECT_TRUE(covered) << c.name << ": U+" << std::hex << int(ch.unicode());
                }
        }
    }
}
