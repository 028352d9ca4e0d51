// The live screens' small rules: stepping with wrap-around, picker and quick-switch searches, the
// category column's entries and the custom filter dialog's save rules.
#include "livechoices.h"
#include "livefixtures.h"
#include "livesheets.h"

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::testing;

TEST(LiveChoices, StepWrapsAroundAndStartsAtTheFirstWhenNothingIsFound)
{
    struct Case {
        qsizetype found;
        int step;
        qsizetype n;
        qsizetype target;
    };
    // A found index of −1 means nothing was found, and either direction gives 0. From 4 of 5, +1
    // wraps to 0. From 0, −1 wraps to 4. With one entry, both directions stay at 0.
    const Case cases[] = {{-1, 1, 5, 0}, {-1, -1, 5, 0}, {4, 1, 5, 0}, {0, -1, 5, 4}, {2, 1, 5, 3}, {0, 1, 1, 0}, {0, -1, 1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(stepPosition(c.found, c.step, c.n), c.target) << c.found << " " << c.step << " " << c.n;
}

TEST(LiveChoices, SearchesKeepWhatHoldsTheTextInAnyCase)
{
    struct Country {
        CountryFilterOption option;
        const char *search;
        bool kept;
    };
    // The search is trimmed and matched in any case against the code or name. "Afrique" is kept
    // because its name holds "fr". An empty search keeps every option.
    const Country countries[] = {
        {{"FR", "France", 3}, "fr", true},     {{"FR-CAR", "French Caribbean", 1}, "fr", true},
        {{"DE", "Germany", 2}, "fr", false},    {{"AF", "Afrique", 1}, "fr", true},
        {{"UK", "United Kingdom", 1}, " king ", true}, {{"UK", "United Kingdom", 1}, "", true},
    };
    for (const Country &c : countries)
        EXPECT_EQ(countryMatchesSearch(c.option, QString::fromUtf8(c.search)), c.kept) << c.option.name.toStdString() << c.search;

    // Matching is on the raw category name, prefix included. "epl" is in no part of it, while "uk|
    // prem" is a substring once lower-cased.
    EXPECT_FALSE(categoryMatchesSearch(QStringLiteral("|UK| Premier League"), QStringLiteral("epl")));
    EXPECT_TRUE(categoryMatchesSearch(QStringLiteral("|UK| Premier League"), QStringLiteral("uk| prem")));

    const PlaylistEntry sportTitle = liveEntry({"X", "Misc", "UK", "", "", false, false, "Sky SPORTS Main"}, 0);
    const PlaylistEntry sportGroup = liveEntry({"Y", "Sport Extra"}, 1);
    const PlaylistEntry sportNameOnly = liveEntry({"Sport 1", "News", "UK", "", "", false, false, "Channel One"}, 2);
    EXPECT_TRUE(quickSwitchMatches(sportTitle, QStringLiteral("  sport ")));
    EXPECT_TRUE(quickSwitchMatches(sportGroup, QStringLiteral("  sport ")));
    // "Sport" appears only in this entry's name, which the quick switch does not test.
    EXPECT_FALSE(quickSwitchMatches(sportNameOnly, QStringLiteral("  sport ")));
}

TEST(LiveChoices, CategoryColumnHeadersAndFilterText)
{
    // "uk drama" belongs to DE despite its name. "Pinned" is the only TR category.
    const LibraryPtr library = liveLibrary({{"a", "UK News", "UK"}, {"b", "UK Sport", "UK"}, {"c", "Kino", "DE"},
                                            {"d", "Bundesliga", "DE"}, {"e", "uk drama", "DE"}, {"f", "Pinned", "TR"}});
    LiveFilterInputs inputs;
    inputs.index = buildLiveFilterIndex(library);
    // The pin order here is "Pinned" then "Kino", but the expected column lists them by name.
    const QStringList pinned = {"Pinned", "Kino"};
    inputs.pinnedCategories = std::make_shared<const QStringList>(pinned);
    const LiveFilterResult all = applyLiveFilters(inputs);
    inputs.choices.regionFilter = QStringLiteral("DE");
    const LiveFilterResult germany = applyLiveFilters(inputs);

    // Each entry as text: "*n" all row, "PIN" pinned header, "#CODE" region header, "name:count".
    const auto texts = [](const LiveFilterResult &r, const QList<CategoryColumnEntry> &column) {
        QStringList out;
        for (const CategoryColumnEntry &e : column) {
            switch (e.kind) {
            case CategoryColumnEntry::AllRow: out << QStringLiteral("*%1").arg(e.count); break;
            case CategoryColumnEntry::PinnedHeader: out << QStringLiteral("PIN"); break;
            case CategoryColumnEntry::RegionHeader: out << QStringLiteral("#") + e.regionCode; break;
            case CategoryColumnEntry::Category: out << QStringLiteral("%1:%2").arg(r.categoryName(e.category)).arg(e.count); break;
            }
        }
        return out;
    };
    struct Case {
        const char *name;
        const LiveFilterResult *result;
        const char *filterText;
        QStringList entries;
    };
    // Pinned categories sit under their own header and are not repeated under their region. TR
    // gets no header because its only category is pinned. Filter text drops any header left
    // without categories but keeps the all-row total. A chosen region keeps the pin header but
    // drops the region headers.
    const Case cases[] = {
        {"all regions", &all, "", {"*6", "PIN", "Kino:1", "Pinned:1", "#UK", "UK News:1", "UK Sport:1", "#DE", "Bundesliga:1", "uk drama:1"}},
        {"filter text in any case; the total stays", &all, " uk ", {"*6", "#UK", "UK News:1", "UK Sport:1", "#DE", "uk drama:1"}},
        {"a chosen region has no headers", &germany, "", {"*3", "PIN", "Kino:1", "Bundesliga:1", "uk drama:1"}},
        {"nothing kept: no headers", &all, "zzz", {"*6"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(*c.result, buildCategoryColumn(*c.result, pinned, QString::fromUtf8(c.filterText))), c.entries) << c.name;
}

TEST(LiveChoices, CustomFilterSaveRules)
{
    struct Case {
        const char *name;
        const char *filterName;
        const char *keyword;
        QStringList categories;
        bool saved;
        const char *storedName;
        const char *storedKeyword;
    };
    // The name must be non-blank after trimming, and there must be categories or a non-blank
    // keyword. Both name and keyword are stored trimmed, with their case kept.
    const Case cases[] = {
        {"blank name", "   ", "", {"News"}, false, "", ""},
        {"neither categories nor keyword", "Name", "  ", {}, false, "", ""},
        {"keyword only", "Bein", "BEIN", {}, true, "Bein", "BEIN"},
        {"categories only", "Mix", "", {"[UK] News", "Kids"}, true, "Mix", ""},
        {"trimmed, case kept", "  Weekend Football ", " DAZN ", {"Sport"}, true, "Weekend Football", "DAZN"},
    };
    for (const Case &c : cases) {
        // The last argument is the clock in milliseconds. With no existing filters, the id is
        // "cf_" plus that number.
        const auto filter = makeCustomFilter(QString::fromUtf8(c.filterName), QString::fromUtf8(c.keyword), c.categories, {},
                                             1714852800123);
        ASSERT_EQ(filter.has_value(), c.saved) << c.name;
        if (!filter)
            continue;
        EXPECT_EQ(filter->id, "cf_1714852800123") << c.name;
        EXPECT_EQ(filter->name, QString::fromUtf8(c.storedName)) << c.name;
        EXPECT_EQ(filter->keyword, QString::fromUtf8(c.storedKeyword)) << c.name;
        EXPECT_EQ(filter->categories, c.categories) << c.name;
    }

    // Ticking A, B, unticking A and ticking it again keeps the order B, A.
    CategorySelection selection;
    // A, then B, is added. The second A removes A, and the third adds it again at the end.
    for (const char *name : {"A", "B", "A", "A"})
        selection.toggle(QString::fromLatin1(name));
    EXPECT_EQ(selection.names(), (QStringList{"B", "A"}));
}

TEST(LiveChoices, CustomFilterIdsStayUniqueInTheSameMillisecondOrWithTheClockSetBack)
{
    const QList<CustomFilter> existing = {{"cf_1000", "A", {}, "a"}, {"cf_5000", "B", {}, "b"}, {"legacy", "C", {}, "c"}};
    struct Case {
        const char *name;
        qint64 now;
        const char *id;
    };
    // A free number is used as it stands. A clash, and even a clock set back onto cf_1000, gives
    // one above the highest numbered id, cf_5000. The non-numeric "legacy" id plays no part.
    const Case cases[] = {
        {"a free millisecond", 2000, "cf_2000"},
        {"the same millisecond as a saved filter", 5000, "cf_5001"},
        {"clock set back onto an older id", 1000, "cf_5001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(makeCustomFilter("N", "k", {}, existing, c.now)->id, QString::fromLatin1(c.id)) << c.name;
}

TEST(LiveChoices, LogosLoadOnlyFromHttp)
{
    struct Case {
        const char *logo;
        const char *shown; // "" when the flag shows instead
    };
    // Only http or https URLs with a host are shown. The URL is trimmed, the scheme lower-cased
    // and a space percent-encoded. File, UNC, protocol-relative, ftp, data and host-less URLs all
    // give "".
    const Case cases[] = {
        {"http://logos.example/bbc.png", "http://logos.example/bbc.png"},
        {" HTTPS://logos.example/a b.png ", "https://logos.example/a%20b.png"},
        {"file:///etc/passwd", ""},
        {"\\\\server\\share\\logo.png", ""},
        {"//server/share/logo.png", ""},
        {"ftp://logos.example/a.png", ""},
        {"data:image/png;base64,AAAA", ""},
        {"http:///nohost.png", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayLogoUrl(QString::fromUtf8(c.logo)), QString::fromUtf8(c.shown)) << c.logo;
}
