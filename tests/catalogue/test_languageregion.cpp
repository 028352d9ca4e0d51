/*
 * Checks the language-region catalogue: the fixed table of records, lookup by code with its
 * fallback to the INT record, flags, synthetic records for unknown letter pairs, alias words,
 * Arabic country names found in text, and detection from a group, a name and a country field.
 * Detection is also run through a RegionGroup prepared once, and within one group over several
 * names, because facts of the last group are kept per thread. The last two tests check the
 * priority comparator used to sort codes, and that six threads looking up and detecting at once
 * get the same strings as a single-threaded run.
 */
#include "languageregion.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <thread>
#include <vector>

using namespace zelvani;

namespace {

// Builds a flag from ASCII capital letters. Adding 127397 moves each letter into the Unicode
// regional indicator range, so 'F' (70) becomes U+1F1EB, and a pair such as "FR" renders as one
// flag.
QString flagOf(const char *letters)
{
    QString flag;
    for (const char *c = letters; *c; ++c) {
        const char32_t symbol = char32_t(*c) + 127397;
        flag.append(QString::fromUcs4(&symbol, 1));
    }
    return flag;
}

// Wraps one code point above the Basic Multilingual Plane in a QString. fromUcs4 stores it as a
// surrogate pair, which a single QChar could not hold.
QString symbol(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// Turns a missing result into the word none, so the tables can compare found and missing results
// as plain strings.
QString codeOrNone(const std::optional<LanguageRegion> &region)
{
    return region ? region->code : QStringLiteral("none");
}

} // namespace

TEST(LanguageRegion, TableIsCompleteAndSelfConsistent)
{
    const QList<LanguageRegion> rows = knownLanguageRegions();
    // The table has exactly 100 rows, with EN first and INT last. The set below proves that the
    // codes are distinct, and each row must come back unchanged from a lookup by its own code.
    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows.first().code, "EN");
    EXPECT_EQ(rows.last().code, "INT");
    QSet<QString> codes;
    for (const LanguageRegion &row : rows) {
        codes.insert(row.code);
        EXPECT_EQ(languageRegionFor(row.code), row) << row.code.toStdString();
        // Every tag is the code between bars, except for SR, whose tag uses SU. The alias test
        // below maps SU back to SR.
        EXPECT_EQ(row.tag, row.code == "SR" ? QStringLiteral("|SU|") : "|" + row.code + "|");
    }
    EXPECT_EQ(codes.size(), 100);
}

TEST(LanguageRegion, LookupByCode)
{
    struct Case {
        const char *code;
        const char *expectedCode;
        const char *expectedName;
    };
    // Lookup upper-cases the code and keeps suffixes such as -CAR. A code not in the table falls
    // back to the INT record instead of failing; this covers the empty string, HD, a letter-digit
    // pair and a code with a leading space.
    const Case cases[] = {
        {"fr", "FR", "France"},         {"FR-car", "FR-CAR", "French Caribbean"},
        {"SR", "SR", "Suriname"},       {"sd", "SD", "Sudan"}, // a table code wins over the ignored word
        {"HD", "INT", "Other / Intl"},  {"X1", "INT", "Other / Intl"},
        {"", "INT", "Other / Intl"},    {" fr", "INT", "Other / Intl"}, // codes are not trimmed
        {"XYZ", "INT", "Other / Intl"},
    };
    for (const Case &c : cases) {
        const LanguageRegion region = languageRegionFor(QString::fromUtf8(c.code));
        EXPECT_EQ(region.code, c.expectedCode) << c.code;
        EXPECT_EQ(region.name, c.expectedName) << c.code;
    }
}

TEST(LanguageRegion, Flags)
{
    struct Case {
        const char *code;
        QString flag;
    };
    // Most codes give a country-pair flag, sometimes of another pair: EN and UK both give GB, and
    // FR-CAR gives MQ. Regional or mixed codes such as AR, YU, AF, LA, CB, MULTI and INT give a
    // single symbol instead, so AR and ARG differ.
    const Case cases[] = {
        {"FR", flagOf("FR")},     {"EN", flagOf("GB")},    {"UK", flagOf("GB")},    {"FR-CAR", flagOf("MQ")},
        {"FR-REU", flagOf("RE")}, {"ARG", flagOf("AR")},   {"AR", symbol(0x1F30D)}, {"YU", symbol(0x1F30D)},
        {"AF", symbol(0x1F30D)},  {"LA", symbol(0x1F30E)}, {"CB", symbol(0x1F334)}, {"MULTI", symbol(0x1F310)},
        {"INT", symbol(0x1F310)}, {"SR", flagOf("SR")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(languageRegionFor(QString::fromLatin1(c.code)).flag, c.flag) << c.code;
}

TEST(LanguageRegion, SyntheticRecordsForUnknownLetterPairs)
{
    // An unknown letter pair yields a record made on the spot, with the pair as code and name, the
    // barred tag and its regional flag. Asking again in either letter case returns an equal
    // record.
    const LanguageRegion first = languageRegionFor(u"xk");
    EXPECT_EQ(first, (LanguageRegion{"XK", "XK", "|XK|", flagOf("XK")}));
    EXPECT_EQ(languageRegionFor(u"XK"), first);
    EXPECT_EQ(languageRegionFor(u"TV").code, "INT"); // ignored words never become records
}

TEST(LanguageRegion, CodeAliases)
{
    struct Case {
        const char *word;
        bool anyPair;
        const char *expected; // nullptr: none
    };
    // With anyPair, any two-letter word outside the alias list becomes a code (ZZ). Ignored words
    // stay rejected even when they are table codes (SD), and INT is no alias. Words are trimmed
    // and case-folded first, and blank input gives none.
    const Case cases[] = {
        {" eng ", false, "EN"}, {"united states", false, "US"}, {"ZZ", false, nullptr},
        {"ZZ", true, "ZZ"},     {"VIP", true, nullptr},         {"SD", true, nullptr}, // ignored, though Sudan's code
        {"SU", false, "SR"},    {"ex-yu", false, "YU"},         {"MILTI", false, "MULTI"},
        {"", true, nullptr},    {"   ", true, nullptr},         {"INT", true, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<LanguageRegion> region = regionCodeAlias(QString::fromUtf8(c.word), c.anyPair);
        EXPECT_EQ(codeOrNone(region), c.expected ? c.expected : "none") << c.word;
    }
}

TEST(LanguageRegion, ArabicCountryNames)
{
    struct Case {
        QString text;
        const char *expected; // nullptr: none
    };
    // Latin names match only as whole words, so Romania, Woman and Kuwaiti fail, while a digit
    // ends a word in KSA1. Arabic-script names match inside text. When two names appear, the
    // catalogue's order picks the result.
    const Case cases[] = {
        {"Oman HD", "OM"},
        {"beIN (oman)", "OM"},
        {"Egypt Algeria", "DZ"}, // the list's order decides, not the text's
        {"KSA1", "SA"},          // a digit is no letter
        {QString::fromUtf8("قناة عمان"), "OM"},
        {QString::fromUtf8("MBC مصر"), "EG"},
        {QString::fromUtf8("الإمارات"), "AE"},
        // Latin-script names count only as whole words.
        {"Romania", nullptr},
        {"Romance", nullptr},
        {"Woman", nullptr},
        {"Kuwaiti", nullptr},
        {QString::fromUtf8("ÉOMAN"), nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(codeOrNone(arabicCountryCode(c.text)), c.expected ? c.expected : "none") << c.text.toStdString();
    }
}

TEST(LanguageRegion, Detection)
{
    struct Case {
        const char *group;
        const char *name;
        const char *country;
        const char *expected;
    };
    // Each row holds a group, a name, a country field and the expected code. A non-blank country
    // field wins, and a bar tag comes next unless it is ignored (HD). An AR tag is refined by a
    // country named in the text. Event tags such as F1 and FIGHT defer to a code before a colon or
    // a trailing code. A code at the start of a group counts, but not one at its end. Group words
    // such as Romania, USA, Latino and MBC map to regions, and if nothing is found the result is
    // INT.
    const Case cases[] = {
        {"", "|FR| TF1", "de", "DE"},
        {"", "|FR| TF1", "  ", "FR"},
        {"", "News", "xk", "XK"},
        {"Saudi", "|AR| MBC 1", "", "SA"},
        {"Arabic", "|AR| Channel", "", "AR"},
        {"", "|AR| Romania", "", "AR"},
        {"|AR| Channels", "Oman TV", "", "OM"},
        {"", "|F1| DE: Sky", "", "DE"},
        {"", "|F1| Sky UK", "", "UK"},
        {"", "|FIGHT| UFC: Main Card", "", "INT"},
        {"", "|FIGHT| UFC: Main Card US", "", "US"},
        {"Sports", "|FIGHT| UFC: Main Card", "", "INT"},
        {"Events", "F1 DE: Sky", "", "INT"}, // the code before a colon counts only after an event tag
        {"Sports", "[UK] Sky", "", "UK"},
        {"", "|HD| |DE| News", "", "DE"},
        {"", "|XK| News", "", "XK"},
        {"", "[\u00A0de\u00A0] News", "", "DE"},
        {"", "|VERYLONGWORD| News", "", "INT"},
        {"Sports", "FR: TF1", "", "FR"},
        {"Kanal \u2013 x", "DE \u2013 ZDF", "", "DE"},
        {"UK| Entertainment", "x", "", "UK"},
        {"IT Movies", "Film", "", "INT"},
        {"|IT| Movies", "Film", "", "IT"},
        {"BE Sports", "x", "", "BE"},
        {"Sports BE", "x", "", "INT"},
        {"MBC Drama", "x", "", "AR"},
        {"Romania", "x", "", "RO"},
        {"Woman Channels", "x", "", "INT"},
        {"Algeria", "x", "", "DZ"},
        {"USA Sports", "x", "", "US"},
        {"LA Series", "x", "", "INT"},
        {"Latino", "x", "", "LA"},
        {"Movies | EX-YU", "x", "", "YU"},
        {"VIP HD", "x", "", "INT"},
        {"", "News", "", "INT"},
    };
    for (const Case &c : cases) {
        const QString group = QString::fromUtf8(c.group);
        const QString name = QString::fromUtf8(c.name);
        const QString country = QString::fromUtf8(c.country);
        const LanguageRegion region = detectLanguageRegion(group, name, country);
        EXPECT_EQ(region.code, c.expected) << c.group << " / " << c.name << " / " << c.country;
        // A group prepared once for its entries gives the same record.
        EXPECT_EQ(detectLanguageRegion(RegionGroup(group), name, country), region) << c.group << " / " << c.name;
    }
    // A default RegionGroup acts as the empty group string.
    EXPECT_EQ(detectLanguageRegion(RegionGroup(), u"|AR| Romania"), detectLanguageRegion(u"", u"|AR| Romania"));
}

// The facts of the last group are kept per thread; entries of one group must still be told
// apart by their names.
TEST(LanguageRegion, DetectionWithinOneGroupFollowsEachName)
{
    // Going back to the AR group after Sports checks that the per-thread group facts are replaced
    // and not left stale.
    const QString group = QStringLiteral("|AR| Channels");
    EXPECT_EQ(detectLanguageRegion(group, u"Oman TV").code, "OM");
    EXPECT_EQ(detectLanguageRegion(group, u"Qatar TV").code, "QA");
    EXPECT_EQ(detectLanguageRegion(group, u"Al Jazeera").code, "AR");
    EXPECT_EQ(detectLanguageRegion(u"Sports", u"Al Jazeera").code, "INT");
    EXPECT_EQ(detectLanguageRegion(group, u"Al Jazeera").code, "AR");
}

TEST(LanguageRegion, PriorityOrder)
{
    // The stable sort must move every code. Preferred codes come first in their set order, then
    // the other codes (AL, BD, ZA), then MULTI, and INT last.
    QStringList codes = {"INT", "MULTI", "ZA", "BD", "AL", "ARG", "US", "EN"};
    std::stable_sort(codes.begin(), codes.end(),
                     [](const QString &a, const QString &b) { return compareLanguagePriority(a, b) < 0; });
    EXPECT_EQ(codes, QStringList({"EN", "US", "ARG", "AL", "BD", "ZA", "MULTI", "INT"}));

    // Comparison ignores case and returns a negative value when the first code ranks ahead.
    EXPECT_EQ(compareLanguagePriority(u"int", u"INT"), 0);
    EXPECT_LT(compareLanguagePriority(u"cn", u"AL"), 0); // last preferred code before any other
    EXPECT_GT(compareLanguagePriority(u"MULTI", u"XK"), 0);
    EXPECT_LT(compareLanguagePriority(u"MULTI", u"int"), 0);
    EXPECT_GT(compareLanguagePriority(u"INT", u"MULTI"), 0);
}

// The background worker detects while the UI thread looks codes up; synthetic records are made
// on first use, so threads race to create the same ones.
TEST(LanguageRegion, ConcurrentCallsAgree)
{
    // All 676 letter pairs are used, so most lookups create synthetic records, while six groups
    // cycle to stress the per-thread group facts.
    std::vector<QString> pairs;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            pairs.push_back(QString(QChar(a)) + QChar(b));
    const QStringList groups = {"|AR| Channels", "Romania", "BE Sports", "USA Sports", "MBC Drama", ""};

    // The first round records the code, tag, flag and detected code for each pair. Later rounds
    // overwrite any entry that differs with changed, so a result that shifts between calls is
    // exposed.
    auto work = [&](std::vector<QString> &out) {
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < pairs.size(); ++i) {
                const LanguageRegion looked = languageRegionFor(pairs[i]);
                const LanguageRegion detected =
                    detectLanguageRegion(groups[qsizetype(i % groups.size())], "|" + pairs[i] + "| Oman News");
                if (round == 0)
                    out.push_back(looked.code + looked.tag + looked.flag + '/' + detected.code);
                else if (out[i] != looked.code + looked.tag + looked.flag + '/' + detected.code)
                    out[i] = QStringLiteral("changed");
            }
    };
    std::vector<std::vector<QString>> results(6);
    std::vector<std::thread> threads;
    for (auto &out : results)
        threads.emplace_back(work, std::ref(out));
    for (auto &thread : threads)
        thread.join();
    // This run comes after the joins and reuses the records the threads created, so equality shows
    // that the races produced the same content.
    std::vector<QString> alone;
    work(alone);
    for (const auto &out : results)
        EXPECT_EQ(out, alone);
}
