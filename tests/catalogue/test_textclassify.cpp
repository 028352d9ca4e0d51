/*
 * Checks the name classifiers and text helpers against tables of inputs and expected outputs: HTML
 * entity decoding, quality, genre, adult and offline tags, prefix stripping, display groups,
 * alphabet buckets and HLS URL rewriting. Each test loops over a case array and streams the
 * failing input into the assertion message. Two tests hold the combined classifyName to the single
 * functions, once with a raw group string and once with a prepared GroupWords, so both paths must
 * give exactly the same answers.
 */
#include "textclassify.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// Builds a QString explicitly from UTF-8 literals; used for the cases with é, Ñ, ß or Cyrillic
// letters.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(TextClassify, DecodeHtmlEntities)
{
    struct Case {
        QString input;
        QString expected;
    };
    // "&amp;lt;" decoding to "<" shows that the ampersand is replaced before the other names are
    // searched, while "&amp;amp;" stays "&amp;". Decimal entities of up to five digits decode,
    // leading zeros included; values such as 7, 0 and surrogates stay as written, and the
    // hexadecimal "&#x41;" is not decoded.
    const Case cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&#65;&#66;", "AB"},
        {"&#039;s &#39;t &apos;", "'s 't '"},
        {"&quot;Hi&quot; &lt;b&gt;&nbsp;x", "\"Hi\" <b> x"},
        {"&amp;lt;", "<"},      // "&amp;" goes before "&lt;"
        {"&amp;amp;", "&amp;"}, // each replacement is one pass
        {"&amp;#66;", "B"},     // numeric entities are decoded last
        {"&#7; &#x41; &#00; &#0;", "&#7; &#x41; &#00; &#0;"},
        {"&#065;", "A"},
        {"&#123456;", "&#123456;"}, // six digits
        {"&#99999;", QString::fromUcs4(U"\U0001869F")},
        {"&#55295;", QString(QChar(0xD7FF))},
        // Surrogate code points would make invalid text: left as written.
        {"&#55357;&#56832;", "&#55357;&#56832;"},
        {"a&#57343;b&#233;", u8("a&#57343;bé")},
        {"AT&T &#", "AT&T &#"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeHtmlEntities(c.input), c.expected) << c.input.toStdString();

    const QString plain = QStringLiteral("No entities here");
    // Compares data pointers, not text. An equal but newly built string would fail, so an input
    // without entities must come back sharing its buffer.
    EXPECT_EQ(decodeHtmlEntities(plain).constData(), plain.constData()); // returned as it is
}

TEST(TextClassify, QualityTag)
{
    struct Case {
        const char *name;
        const char *group;
        const char *expected;
    };
    // Name and group are both searched: "UK SD" and "VIPSD" in the group give SD, while "SDtv" in
    // the name gives nothing. Where tags compete, the higher one wins in these cases ("4K UHD 8K"
    // gives 8K, "Film 1080p HD" gives FHD). 720p reads as HD, and 3840x2160 and lower-case "uhd"
    // read as 4K.
    const Case cases[] = {
        {"Movie FHD", "", "FHD"}, {"Channel", "UK SD", "SD"}, {"Channel", "VIPSD", "SD"}, {"Channel", "", ""},
        {"4K UHD 8K", "", "8K"},  {"News 720p", "", "HD"},    {"3840x2160", "", "4K"},    {"Film 1080p HD", "", "FHD"},
        {"Channel SD", "", "SD"}, {"SDtv", "", ""},           {"uhd channel", "", "4K"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qualityTag(u8(c.name), u8(c.group)), c.expected) << c.name << " / " << c.group;
}

TEST(TextClassify, GenreTag)
{
    struct Case {
        const char *name;
        const char *group;
        MediaKind kind;
        const char *expected;
    };
    // Only Live entries get a genre here: the UFC name under Movie and ESPN under Series give an
    // empty tag. "UFC 300" yields ppv ahead of sports, "Versus" does not count as "vs", and "Seria
    // B" counts as sports.
    const Case cases[] = {
        {"UFC 300 Main Card", "Sports", MediaKind::Live, "ppv"},
        {"Barca vs Madrid", "", MediaKind::Live, "sports"},
        {"Sky News", "Sky Sports", MediaKind::Live, "sports"}, // the sports step comes first
        {"Seria B", "", MediaKind::Live, "sports"},
        {"Versus", "", MediaKind::Live, ""},
        {"24/7 Friends", "", MediaKind::Live, "247"},
        {"CNN International", "", MediaKind::Live, "news"},
        {"Nickelodeon", "", MediaKind::Live, "kids"},
        {"HBO Max", "", MediaKind::Live, "cinema"},
        {"Channel", "Entertainment", MediaKind::Live, ""},
        {"UFC 300", "Sports", MediaKind::Movie, ""},
        {"ESPN", "", MediaKind::Series, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(genreTag(u8(c.name), u8(c.group), c.kind), c.expected) << c.name << " / " << c.group;
}

TEST(TextClassify, AdultAndOffline)
{
    struct AdultCase {
        const char *name;
        const char *group;
        bool expected;
    };
    // "MAXXX" is not adult, so XXX has to stand apart from other letters. "|XXX| Zone" in the
    // group and "Hot 18+" in the name both count as adult.
    const AdultCase adult[] = {
        {"XXX Live", "", true},          {"MAXXX", "", false},
        {"Film", "Adult Movies", true},  {"Hot 18+", "", true},
        {"Channel", "|XXX| Zone", true}, {"Channel XXX", "", true}, // the joining space stands after the name
        {"Erotica", "", true},           {"News", "General", false},
    };
    for (const AdultCase &c : adult)
        EXPECT_EQ(isAdultName(u8(c.name), u8(c.group)), c.expected) << c.name << " / " << c.group;

    struct OfflineCase {
        const char *name;
        bool expected;
    };
    // Offline needs something before it: "Event 1 offline" is offline, but "Offline Event" and a
    // bare "offline" are not. Upper case and the Spanish forms with and without Ñ count;
    // look-alike characters do not.
    const OfflineCase offline[] = {
        {"Event 1 (offline)", true},
        {"Event 1 offline", true},
        {"Offline Event", false},
        {"offline", false},
        {"NO SIGNAL", true},
        {"Partido (SIN SEÑAL)", true},
        {"Partido (sin senal)", true},
        {"No Event Scheduled", true},
        {"PPV 1: no scheduled event", true},
        {"EVENT 1 OFFLINE", true},
        {"Event 1 \xE2\x80\x82offline", false}, // an en space is no space here
        {"N\xD0\x9E SIGNAL", false},              // a Cyrillic O
        {"Live", false},
    };
    for (const OfflineCase &c : offline)
        EXPECT_EQ(isOfflineName(u8(c.name)), c.expected) << c.name;
}

TEST(TextClassify, ClassifyNameMatchesTheSingleFunctions)
{
    const char *const names[] = {"UFC 300 FHD", "XXX Live SD", "Kids 4K", "Plain"};
    for (const char *name : names)
        for (MediaKind kind : {MediaKind::Live, MediaKind::Movie}) {
            // Classifies against the group text "Group" for each name, under both Live and Movie,
            // and every field must equal the single function's answer.
            const NameClasses classes = classifyName(u8(name), u"Group", kind);
            EXPECT_EQ(classes.quality, qualityTag(u8(name), u"Group")) << name;
            EXPECT_EQ(classes.genre, genreTag(u8(name), u"Group", kind)) << name;
            EXPECT_EQ(classes.isAdult, isAdultName(u8(name), u"Group")) << name;
        }
}

TEST(TextClassify, PreparedGroupsClassifyAsTheirText)
{
    // Words across the joint of name and group, at either end, inside the group, cut by the
    // group's first characters, and upper-casing that changes lengths.
    const char *const names[] = {"Serie", "Fox", "Channel", "XXX", "xx", "Laliga", "Canal+", "Canal+ Live", "",
                                 "Stra\xC3\x9F" "e", "UFC 300 FHD", "Kids 4K", "\xC3\x9F"};
    const char *const groups[] = {"",       "A League", "News", "SD",          "S",         "sd",   "X Adult",
                                  "Live",   "Liga",     "D",    "1 Bundesliga", "Sports HD", "Kinder SD",
                                  "\xC3\x9F" "D", "Stra\xC3\x9F" "e 4K", " VS  Fight Night"};
    for (const char *group : groups) {
        // Prepared once per group and reused for every name and kind. The result must equal
        // classifying with the raw group text, including empty names and groups and ß, whose upper
        // case is two letters.
        const GroupWords prepared(u8(group));
        for (const char *name : names)
            for (MediaKind kind : {MediaKind::Live, MediaKind::Movie}) {
                const NameClasses expected = classifyName(u8(name), u8(group), kind);
                const NameClasses classes = classifyName(u8(name), prepared, kind);
                EXPECT_EQ(classes.quality, expected.quality) << name << " / " << group;
                EXPECT_EQ(classes.genre, expected.genre) << name << " / " << group;
                EXPECT_EQ(classes.isAdult, expected.isAdult) << name << " / " << group;
            }
    }
}

TEST(TextClassify, StripPattern)
{
    // Matches one or more bracketed capital tags at the start, each with the spaces after it.
    const QRegularExpression leadingTags(QStringLiteral("^(?:\\[[A-Z]+\\]\\s*)+"));
    struct Case {
        const char *name;
        const char *expected;
    };
    // When removal would leave nothing, as in "[UK]" and "[UK] | ", the name comes back as it was.
    // Otherwise one separator character after the match is dropped and the rest is trimmed; for
    // example, "[UK][HD] - Title" gives "Title".
    const Case cases[] = {
        {"[UK] Title", "Title"},
        {"[UK][HD] - Title", "Title"},
        {"[UK]", "[UK]"},
        {"[UK] | ", "[UK] | "},
        {"Title", "Title"},
        {"  Title  ", "Title"},
        {"[UK] :: Title", ": Title"}, // only one separator is dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(stripPattern(u8(c.name), leadingTags), c.expected) << c.name;

    // A hostile name must not hang the parser: the playlist patterns backtrack on long space runs.
    const QRegularExpression playlistTags(QStringLiteral("^(?:\\|[A-Za-z0-9\\-\\s]{1,10}\\|\\s*|[A-Za-z]{2,4}\\s*[:\\|\\-]\\s*)+"));
    // With a million spaces, the expected "BBC One" shows that the leading bar or tag and the
    // whole run of spaces are removed in both shapes.
    const QString spaces(1000000, u' ');
    EXPECT_EQ(stripPattern(QStringLiteral("|") + spaces + QStringLiteral("BBC One"), playlistTags), "BBC One");
    EXPECT_EQ(stripPattern(QStringLiteral("|UK| ") + spaces + QStringLiteral("BBC One"), playlistTags), "BBC One");

    // A match inside the name is cut out too.
    EXPECT_EQ(stripPattern(QStringLiteral("Film (2020) HD"), QRegularExpression(QStringLiteral("\\(\\d{4}\\)"))),
              "Film  HD");
}

TEST(TextClassify, StripBracketPrefix)
{
    struct Case {
        const char *name;
        const char *expected;
    };
    // The bracket body may hold letters, digits, hyphens and spaces: "[ABCDEFGHIJK]" is too long,
    // while "[  ABCDEFGHIJ  ]" and "[ ]" are tags and "[]" and "[U.K]" are not. A tag counts only
    // at the start, and a prefix whose removal leaves nothing keeps the name whole. "|FR|DE| x"
    // ends as "DE| x", since after "|FR|" no opening bar starts a second tag.
    const Case cases[] = {
        {"[UK] | News | BBC One", "BBC One"},
        {"[UK] | News |", "[UK] | News |"},
        {"[UK]", "[UK]"},
        {"|FR| TF1", "TF1"},
        {"( DE ) ZDF", "ZDF"},
        {"[UK]|FR| x", "x"},
        {"[ABCDEFGHIJK] X", "[ABCDEFGHIJK] X"}, // eleven characters
        {"[  ABCDEFGHIJ  ] X", "X"},
        {"[ ] X", "X"},
        {"[] X", "[] X"},
        {"[U.K] X", "[U.K] X"},
        {"BBC [UK]", "BBC [UK]"},
        {"|FR|DE| x", "DE| x"},
        {"  News  ", "News"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stripBracketPrefix(u8(c.name)), c.expected) << c.name;
}

TEST(TextClassify, DisplayGroup)
{
    const LanguageRegion france = languageRegionFor(u"FR");
    const LanguageRegion spain = languageRegionFor(u"ES");
    const LanguageRegion other = languageRegionFor(u"INT");
    struct Case {
        const char *title;
        // Held by reference; the three regions above outlive the case array.
        const LanguageRegion &region;
        bool adult;
        MediaKind kind;
        const char *name;
        const char *year;
        const char *expected;
    };
    // Adult wins over everything. For movies, 2025 has its own group, 2026 and later are new, 2020
    // to 2024 share one band and 1900 to 2019 are classic. A missing year, "20x5" or 1899 falls
    // back to an alphabet bucket of the trimmed title. Live names pick tagged groups such as |RX|
    // or |XMAS|, then a region prefix for short-listed sports, then the region's own group, or
    // Live TV for INT.
    const Case cases[] = {
        {"Film", other, true, MediaKind::Movie, "Film", "2025", "Adult (18+)"},
        {"Film", other, false, MediaKind::Movie, "Film", "2025", "2025 Releases"},
        {"Film", other, false, MediaKind::Movie, "Film", "2026", "New Releases (2026+)"},
        {"Film", other, false, MediaKind::Movie, "Film", "2031", "New Releases (2026+)"},
        {"Film", other, false, MediaKind::Movie, "Film", "2020", "2020–2024 Releases"},
        {"Film", other, false, MediaKind::Movie, "Film", "2019", "Classic & Archive"},
        {"Film", other, false, MediaKind::Movie, "Film", "1900", "Classic & Archive"},
        {"  zorro", other, false, MediaKind::Movie, "Zorro", "1899", "Movies V–Z"},
        {"Avatar", other, false, MediaKind::Movie, "Avatar", "", "Movies A–C"},
        {"Avatar", other, false, MediaKind::Movie, "Avatar", "20x5", "Movies A–C"},
        {"Breaking Bad", other, false, MediaKind::Series, "Breaking Bad", "2008", "Series A–C"},
        {"Ocean", other, false, MediaKind::Live, "|RX| Ocean", "", "Relax 4K"},
        {"Fire", france, false, MediaKind::Live, "|XMAS| Fire", "", "Holiday TV"},
        {"beIN Sports 1", france, false, MediaKind::Live, "beIN Sports 1", "", "|FR| Sports"},
        {"beIN Sports 1", other, false, MediaKind::Live, "beIN Sports 1", "", "Sports"},
        {"ESPN", france, false, MediaKind::Live, "ESPN", "", "|FR| France"}, // not in the short list
        {"Canal", spain, false, MediaKind::Live, "Canal (VIX)", "", "|ES| ViX"},
        {"TF1", france, false, MediaKind::Live, "TF1", "", "|FR| France"},
        {"TF1", other, false, MediaKind::Live, "TF1", "", "Live TV"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayGroup(u8(c.title), c.region, c.adult, c.kind, u8(c.name), u8(c.year)), u8(c.expected))
            << c.name << " / " << c.year;
}

TEST(TextClassify, AlphabetBucket)
{
    struct Case {
        const char *title;
        const char *expected;
    };
    // Buckets come from the first letter, in either case. Empty and blank titles, digits and É go
    // to symbols, while ß lands in S–U.
    const Case cases[] = {
        {"Élan", "0–9 & Symbols"}, {"007", "0–9 & Symbols"}, {"wolf", "V–Z"},  {"", "0–9 & Symbols"},
        {"   ", "0–9 & Symbols"},  {"apple", "A–C"},         {"Fargo", "D–F"}, {"ßeta", "S–U"},
        {"Jaws", "J–L"},           {"Matrix", "M–O"},        {"Rocky", "P–R"}, {"Heat", "G–I"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(alphabetBucket(u8(c.title)), u8(c.expected)) << c.title;
}

TEST(TextClassify, HlsVariantUrl)
{
    struct Case {
        const char *url;
        MediaKind kind;
        const char *expected;
    };
    // Only Live URLs change: a ".ts" ending, in any case, on the part before the first '?' becomes
    // ".m3u8", and the query stays. ".tsx", a missing extension, an existing .m3u8 and an empty
    // part before '?' stay as given.
    const Case cases[] = {
        {"http://h/live/u/p/12.ts", MediaKind::Live, "http://h/live/u/p/12.m3u8"},
        {"http://h/Live/12.TS?token=a", MediaKind::Live, "http://h/Live/12.m3u8?token=a"},
        {"http://h/12.ts?a?b", MediaKind::Live, "http://h/12.m3u8?a?b"},
        {"http://h/12.m3u8", MediaKind::Live, "http://h/12.m3u8"},
        {"http://h/12.M3U8?x.ts", MediaKind::Live, "http://h/12.M3U8?x.ts"},
        {"http://h/12.ts", MediaKind::Movie, "http://h/12.ts"},
        {"?token=a", MediaKind::Live, "?token=a"},
        {"?/12.ts?x", MediaKind::Live, "?/12.ts?x"},
        {"http://h/12.tsx", MediaKind::Live, "http://h/12.tsx"},
        {"http://h/12", MediaKind::Live, "http://h/12"},
        {"", MediaKind::Live, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hlsVariantUrl(u8(c.url), c.kind), c.expected) << c.url;
}
