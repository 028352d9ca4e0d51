// test-labels: unit
#include "textscan.h"

#include <gtest/gtest.h>

using namespace zelvani;

TEST(TextScan, CaseBuffersConvertAsQStringDoes)
{
    // Eight characters are converted at a time: texts of every length around that, ASCII
    // letters and marks at each end of a block, and a character beyond ASCII at any place.
    const QString alphabet = QStringLiteral("aZ@[`{mN09 |-");
    QString upper;
    QString lower;
    QString joined;
    for (qsizetype length = 0; length <= 26; ++length) {
        QString text;
        for (qsizetype i = 0; i < length; ++i)
            text.append(alphabet[(i * 7 + length) % alphabet.size()]);
        for (qsizetype other = -1; other < length; ++other) {
            QString probe = text;
            if (other >= 0)
                probe[other] = QChar(other % 2 ? 0x00DF : 0x0130); // sharp s grows, dotted I lower-cases to two
            const std::string trace = probe.toStdString();
            EXPECT_EQ(textscan::upperInto(probe, upper), probe.toUpper()) << trace;
            EXPECT_EQ(textscan::lowerInto(probe, lower), probe.toLower()) << trace;
            EXPECT_EQ(textscan::upperThenTailInto(probe, u"TAIL x", joined), probe.toUpper() + QStringLiteral(" TAIL x")) << trace;
            EXPECT_EQ(textscan::upperJoinedInto(probe, probe, joined), (probe + u' ' + probe).toUpper()) << trace;
        }
    }
}
