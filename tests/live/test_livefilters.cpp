// The live filter pass: region counts with the Arabic group, resets of filters left without
// channels, category order, custom filters and search; and that the prepared pass, with or without
// the previous result, agrees with a plain reading of the rules on a generated library.
#include "livefilters.h"
#include "livefixtures.h"
#include "textclassify.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

// Filter choices by field name: {{"region", "AR"}, {"search", "news"}}.
LiveFilterChoices choose(std::initializer_list<std::pair<const char *, const char *>> fields)
{
    // Fields not named keep their LiveFilterChoices defaults. A misspelt field name fails the test
    // instead of being ignored.
    LiveFilterChoices c;
    for (const auto &[field, value] : fields) {
        const QString v = QString::fromUtf8(value);
        const QByteArray f(field);
        if (f == "region")
            c.regionFilter = v;
        else if (f == "category")
            c.categoryFilter = v;
        else if (f == "quality")
            c.qualityFilter = v;
        else if (f == "genre")
            c.genreFilter = v;
        else if (f == "custom")
            c.customFilterId = v;
        else if (f == "search")
            c.searchText = v;
        else
            ADD_FAILURE() << "no choice " << field;
    }
    return c;
}

QStringList optionTexts(const LiveFilterResult &r)
{
    QStringList texts;
    // Texts like "AR:5", in the order the pass gives.
    for (const CountryFilterOption &o : r.regionOptions)
        texts << QStringLiteral("%1:%2").arg(o.code).arg(o.count);
    return texts;
}

QStringList categoryTexts(const LiveFilterResult &r)
{
    QStringList texts;
    for (const CategoryCount &c : r.categoryCounts())
        texts << QStringLiteral("%1:%2").arg(c.name).arg(c.count);
    return texts;
}

QStringList filteredNames(const LiveFilterResult &r)
{
    QStringList names;
    for (qsizetype i = 0; i < r.filteredCount(); ++i)
        names << r.filteredEntry(i).name;
    return names;
}

LiveFilterInputs inputsFor(const LibraryPtr &library, LiveFilterChoices choices = {})
{
    LiveFilterInputs inputs;
    // Each call builds a new index from the library.
    inputs.index = buildLiveFilterIndex(library);
    inputs.choices = std::move(choices);
    return inputs;
}

CustomFilterListPtr filters(QList<CustomFilter> list)
{
    return std::make_shared<const QList<CustomFilter>>(std::move(list));
}

} // namespace

TEST(LiveFilters, RegionsCountTheArabicGroupAndDropFiltersWithoutChannels)
{
    struct Case {
        const char *name;
        LibraryPtr library;
        LiveFilterChoices choices;
        bool hideAdult;
        QStringList options;
        QString region;   // as the pass leaves it
        QString category;
        QStringList names;
    };
    // Three SA and two EG channels make the Arabic total: "AR:5" = 3 + 2. Each member still keeps
    // its own option.
    const LibraryPtr gulf = liveLibrary({{"S1", "Gulf", "SA"}, {"S2", "Gulf", "SA"}, {"S3", "Gulf", "SA"},
                                         {"E1", "Nile", "EG"}, {"E2", "Nile", "EG"}, {"U1", "UK News", "UK"}});
    // AR's own count of 4 is replaced by the Arabic total. That total is 5, so MA is counted in
    // it.
    const LibraryPtr coded = liveLibrary({{"A1", "Arab", "AR"}, {"A2", "Arab", "AR"}, {"A3", "Arab", "AR"},
                                          {"A4", "Arab", "AR"}, {"M1", "Maroc", "MA"}});
    // DE has only an adult channel, so hiding adult channels removes the DE option, and a DE
    // filter falls back to "ALL".
    const LibraryPtr adultOnly = liveLibrary({{"Plain", "General", "UK"}, {"Night", "Adult", "DE", "", "", true}});
    const LibraryPtr qualities = liveLibrary({{"Sport HD", "Sport", "UK", "HD"}, {"Sport SD", "Sport", "UK", "SD"},
                                              {"News SD", "News", "UK", "SD"}});
    // Region options count visible entries before quality is applied, so the quality cases still
    // show "UK:3". With FHD, no Sport channel remains, so the category resets while the quality
    // still empties the list.
    const Case cases[] = {
        {"empty library", liveLibrary({}), {}, true, {}, "ALL", "ALL", {}},
        {"AR stands for the members", gulf, choose({{"region", "AR"}}), true, {"UK:1", "AR:5", "SA:3", "EG:2"}, "AR", "ALL",
         {"S1", "S2", "S3", "E1", "E2"}},
        {"a member keeps its own option", gulf, choose({{"region", "EG"}}), true, {"UK:1", "AR:5", "SA:3", "EG:2"}, "EG",
         "ALL", {"E1", "E2"}},
        {"AR total replaces the AR count", coded, {}, true, {"AR:5", "MA:1"}, "ALL", "ALL", {"A1", "A2", "A3", "A4", "M1"}},
        {"hiding the region's channels resets it", adultOnly, choose({{"region", "DE"}}), true, {"UK:1"}, "ALL", "ALL",
         {"Plain"}},
        {"shown adult channels keep the region", adultOnly, choose({{"region", "DE"}}), false, {"UK:1", "DE:1"}, "DE", "ALL",
         {"Night"}},
        {"unknown region", gulf, choose({{"region", "ZZ"}}), true, {"UK:1", "AR:5", "SA:3", "EG:2"}, "ALL", "ALL",
         {"S1", "S2", "S3", "E1", "E2", "U1"}},
        {"a quality the category has keeps it", qualities, choose({{"category", "Sport"}, {"quality", "SD"}}), true,
         {"UK:3"}, "ALL", "Sport", {"Sport SD"}},
        {"a quality the category lacks resets it", qualities, choose({{"category", "Sport"}, {"quality", "FHD"}}), true,
         {"UK:3"}, "ALL", "ALL", {}},
        {"a category of another region resets it", gulf, choose({{"region", "EG"}, {"category", "Gulf"}}), true,
         {"UK:1", "AR:5", "SA:3", "EG:2"}, "EG", "ALL", {"E1", "E2"}},
    };
    for (const Case &c : cases) {
        LiveFilterInputs inputs = inputsFor(c.library, c.choices);
        inputs.hideAdult = c.hideAdult;
        const LiveFilterResult r = applyLiveFilters(inputs);
        EXPECT_EQ(optionTexts(r), c.options) << c.name;
        EXPECT_EQ(r.regionFilter, c.region) << c.name;
        EXPECT_EQ(r.categoryFilter, c.category) << c.name;
        EXPECT_EQ(filteredNames(r), c.names) << c.name;
    }
}

TEST(LiveFilters, SearchAndCustomFiltersTestTheirFieldsOnly)
{
    // Each row gives a different field the searched text: title, group, region name, non-ASCII
    // letters and the custom filter keyword.
    const LibraryPtr library = liveLibrary({
        {"UK: BBC One HD", "UK | News", "UK", "HD", "news", false, false, "BBC One"},
        {"ch 101", "Documentary", "FR", "", "", false, false, "Discovery"},
        {"beIN Sports 1", "Arab Sports", "QA", "FHD", "sports"},
        {"Sky Main", "BEIN extras", "UK"},
        {"Canal Info", "France TV", "FR", "", "news", false, false, "Canal beIN"},
        {"ÉCOLE TV", "Kids", "FR"},
        {"ab", "Misc", "DE", "", "", false, false, "cd"},
    });
    struct Case {
        const char *name;
        LiveFilterChoices choices;
        QList<CustomFilter> customFilters;
        QStringList names;
    };
    // Search covers name, title, group and region display name, each taken alone: "abmisc" spans
    // name and group and matches nothing. A custom keyword covers only name and group, so "Canal
    // Info", whose title is "Canal beIN", is left out. An unknown custom id falls back to the
    // category filter.
    const Case cases[] = {
        {"spaces only filter nothing", choose({{"search", "   "}}), {}, {"UK: BBC One HD", "ch 101", "beIN Sports 1", "Sky Main", "Canal Info", "ÉCOLE TV", "ab"}},
        {"title", choose({{"search", "disco"}}), {}, {"ch 101"}},
        {"group, any case", choose({{"search", " DOCUMENT "}}), {}, {"ch 101"}},
        {"region display name", choose({{"search", "france"}}), {}, {"ch 101", "Canal Info", "ÉCOLE TV"}},
        {"non-ASCII letters lower-cased", choose({{"search", "éco"}}), {}, {"ÉCOLE TV"}},
        {"no match across two fields", choose({{"search", "bc"}}), {}, {"UK: BBC One HD"}},
        {"no match across name and group", choose({{"search", "abmisc"}}), {}, {}},
        {"keyword in name or group, any category",
         choose({{"custom", "cf_1"}}),
         {{"cf_1", "Bein", {}, "bein"}},
         {"beIN Sports 1", "Sky Main"}},
        {"categories and keyword; the category filter plays no part",
         choose({{"category", "Kids"}, {"custom", "cf_2"}}),
         {{"cf_1", "Other", {"Kids"}, ""}, {"cf_2", "Sport", {"Arab Sports", "UK | News"}, " BEIN "}},
         {"beIN Sports 1"}},
        {"search narrows a custom filter", choose({{"custom", "cf_1"}, {"search", "sky"}}), {{"cf_1", "Bein", {}, "bein"}}, {"Sky Main"}},
        {"a deleted filter leaves the category", choose({{"category", "Kids"}, {"custom", "cf_9"}}), {{"cf_1", "Bein", {}, "bein"}}, {"ÉCOLE TV"}},
        {"genre", choose({{"genre", "news"}}), {}, {"UK: BBC One HD", "Canal Info"}},
        {"a genre no channel has", choose({{"genre", "kids"}}), {}, {}},
    };
    for (const Case &c : cases) {
        LiveFilterInputs inputs = inputsFor(library, c.choices);
        inputs.customFilters = filters(c.customFilters);
        EXPECT_EQ(filteredNames(applyLiveFilters(inputs)), c.names) << c.name;
    }
}

TEST(LiveFilters, CategoriesSortPinnedThenRegionThenNameWithoutPrefix)
{
    // Two "Alpha" rows make Alpha:2. "|UK| beta" sorts as "beta", and "[TR] zebra" as "zebra".
    const LibraryPtr library = liveLibrary({
        {"a", "[TR] zebra", "TR"}, {"b", "|UK| beta", "UK"}, {"c", "Alpha", "UK"}, {"d", "Kino", "DE"},
        {"e", "gamma", "UK"},      {"f", "Pinned Last", "TR"}, {"g", "Alpha", "UK"},
    });
    LiveFilterInputs inputs = inputsFor(library);
    // UK categories come first, then DE, then TR. Inside a region they are sorted by name without
    // the prefix.
    EXPECT_EQ(categoryTexts(applyLiveFilters(inputs)),
              (QStringList{"Alpha:2", "|UK| beta:1", "gamma:1", "Kino:1", "Pinned Last:1", "[TR] zebra:1"}));
    // A new set of pins re-sorts at once; the previous result is reused for the rest.
    const LiveFilterResult before = applyLiveFilters(inputs);
    inputs.pinnedCategories = std::make_shared<const QStringList>(QStringList{"Pinned Last", "Kino"});
    // The pins differ from before, yet the reused result still sorts by them. Pinned categories
    // lead and are ordered by name, not pin order.
    const LiveFilterResult after = applyLiveFilters(inputs, &before);
    EXPECT_EQ(categoryTexts(after), (QStringList{"Kino:1", "Pinned Last:1", "Alpha:2", "|UK| beta:1", "gamma:1", "[TR] zebra:1"}));
    EXPECT_EQ(after.categoryRegion("Kino"), "DE");
    // The total counts all seven entries, whatever the filter.
    EXPECT_EQ(after.categoryTotal(), 7);
}

TEST(LiveFilters, ActiveFilterAndSelectedCustomFilter)
{
    struct Case {
        const char *name;
        LiveFilterChoices choices;
        bool active;
    };
    // A blank search is inactive once trimmed. Any custom id counts as active, even one that no
    // filter has.
    const Case cases[] = {
        {"nothing", {}, false},
        {"blank search", choose({{"search", " \t "}}), false},
        {"search", choose({{"search", " a "}}), true},
        {"region", choose({{"region", "UK"}}), true},
        {"quality", choose({{"quality", "HD"}}), true},
        {"genre", choose({{"genre", "ppv"}}), true},
        {"category", choose({{"category", "News"}}), true},
        {"a custom filter id that no filter has", choose({{"custom", "cf_gone"}}), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasActiveFilter(c.choices), c.active) << c.name;

    // With two filters sharing "cf_1", the first in the list is chosen.
    const QList<CustomFilter> list = {{"cf_1", "First", {}, "a"}, {"cf_1", "Twin", {}, "b"}, {"cf_2", "Second", {}, "c"}};
    EXPECT_EQ(selectedCustomFilter(list, QStringLiteral("cf_1"))->name, "First");
    EXPECT_FALSE(selectedCustomFilter(list, std::nullopt));
    EXPECT_FALSE(selectedCustomFilter(list, QStringLiteral("cf_3")));
}

// A plain reading of the rules over the entries, to check the prepared pass against.
namespace {

// Holds the texts and reset choices in the same form the helpers above extract from a
// LiveFilterResult.
struct Reference {
    QString region, category;
    QStringList options, categories, names;
};

// Works in the same order as the rules: visible entries, region counts and reset, narrowing by
// region, quality and genre, category counts and reset, then the custom filter or category, and
// finally the search.
Reference referencePass(const PlaylistLibrary &library, const LiveFilterInputs &in)
{
    Reference out;
    QList<const PlaylistEntry *> visible;
    for (const PlaylistEntry &e : library.live)
        if (!(e.isAdult && in.hideAdult) && !(e.isOffline && in.hideOffline))
            visible << &e;
    QStringList regionOrder;
    QHash<QString, int> regionCounts;
    int arabic = 0;
    // Regions are listed in order of first appearance, then stable-sorted by language priority, so
    // equal priorities keep that order.
    for (const PlaylistEntry *e : visible) {
        if (!regionCounts.contains(e->regionCode))
            regionOrder << e->regionCode;
        ++regionCounts[e->regionCode];
        arabic += isArabicRegionCode(e->regionCode);
    }
    // The Arabic total replaces any count of entries coded "AR" itself. AR is added to the options
    // when no entry carries it.
    if (arabic > 0) {
        if (!regionCounts.contains("AR"))
            regionOrder << "AR";
        regionCounts["AR"] = arabic;
    }
    std::stable_sort(regionOrder.begin(), regionOrder.end(),
                     [](const QString &a, const QString &b) { return compareLanguagePriority(a, b) < 0; });
    for (const QString &code : regionOrder)
        out.options << QStringLiteral("%1:%2").arg(languageRegionFor(code).code).arg(regionCounts[code]);
    // Checked against regions of visible entries only. "ALL" always stays, and an absent region
    // such as "ZZ" becomes "ALL".
    out.region = in.choices.regionFilter != "ALL" && !regionCounts.contains(in.choices.regionFilter) ? "ALL" : in.choices.regionFilter;

    QList<const PlaylistEntry *> narrowed;
    for (const PlaylistEntry *e : visible)
        if (matchesRegionFilter(out.region, e->regionCode)
            && (in.choices.qualityFilter == "ALL" || e->quality == in.choices.qualityFilter)
            && (in.choices.genreFilter == "ALL" || e->genreTag == in.choices.genreFilter))
            narrowed << e;
    QList<CategoryCount> counts;
    QHash<QString, QString> regions;
    // Each group keeps the region of its first entry and is listed in first-seen order before the
    // stable sort.
    for (const PlaylistEntry *e : narrowed) {
        if (!regions.contains(e->group)) {
            regions.insert(e->group, e->regionCode);
            counts.append({e->group, 0});
        }
        for (CategoryCount &c : counts)
            if (c.name == e->group)
                ++c.count;
    }
    const QStringList pinned = in.pinnedCategories ? *in.pinnedCategories : QStringList();
    std::stable_sort(counts.begin(), counts.end(), [&](const CategoryCount &a, const CategoryCount &b) {
        return compareLiveCategories(a, b, pinned, regions) < 0;
    });
    for (const CategoryCount &c : counts)
        out.categories << QStringLiteral("%1:%2").arg(c.name).arg(c.count);
    // The category is checked against groups left after narrowing. A Gulf category with region EG
    // chosen therefore resets.
    out.category = in.choices.categoryFilter != "ALL" && !regions.contains(in.choices.categoryFilter) ? "ALL" : in.choices.categoryFilter;

    const auto custom = in.customFilters ? selectedCustomFilter(*in.customFilters, in.choices.customFilterId) : std::nullopt;
    const QString query = in.choices.searchText.trimmed().toLower();
    for (const PlaylistEntry *e : narrowed) {
        bool pass;
        // A selected custom filter replaces the category filter. Its keyword is trimmed,
        // lower-cased and tested on name and group only.
        if (custom) {
            const QString keyword = custom->keyword.trimmed().toLower();
            pass = (custom->categories.isEmpty() || custom->categories.contains(e->group))
                && (keyword.isEmpty() || e->name.toLower().contains(keyword) || e->group.toLower().contains(keyword));
        } else {
            pass = out.category == "ALL" || e->group == out.category;
        }
        // The search applies on top of either branch and also tests title and region name.
        pass = pass && (query.isEmpty() || e->name.toLower().contains(query) || e->title.toLower().contains(query)
                        || e->group.toLower().contains(query) || e->regionName.toLower().contains(query));
        if (pass)
            out.names << e->name;
    }
    return out;
}

LibraryPtr randomLibrary(std::mt19937 &random, int size)
{
    const char *regions[] = {"UK", "FR", "SA", "EG", "AR", "DE", "INT", "MA", "TR"};
    const char *groups[] = {"News", "|UK| Sport", "[FR] Films", "Kids", "Arab Sports", "documentary", "Ünïcode Ĝroup"};
    const char *words[] = {"bein", "news", "sport", "BBC", "canal", "one", "two", "Ärger", "hd", "plus"};
    const char *qualities[] = {"", "HD", "FHD", "SD", "4K"};
    const char *genres[] = {"", "news", "sports", "kids", "ppv"};
    auto library = std::make_shared<PlaylistLibrary>();
    for (int i = 0; i < size; ++i) {
        // The ChannelLine points into name and title, which live only for this iteration.
        // liveEntry turns them into QStrings before they go.
        ChannelLine line{};
        QByteArray name = QByteArray(words[random() % 10]) + ' ' + words[random() % 10];
        line.name = name.constData();
        line.group = groups[random() % 7];
        line.region = regions[random() % 9];
        line.quality = qualities[random() % 5];
        line.genre = genres[random() % 5];
        line.adult = random() % 10 == 0;
        line.offline = random() % 12 == 0;
        // Two times in three, the title is the name's second word. Otherwise it is a freshly drawn
        // word.
        QByteArray title = random() % 3 ? name.mid(int(name.indexOf(' ')) + 1) : QByteArray(words[random() % 10]);
        line.title = title.constData();
        library->live.append(liveEntry(line, i));
    }
    return library;
}

} // namespace

TEST(LiveFilters, PreparedPassAgreesWithThePlainRulesWithAndWithoutThePreviousResult)
{
    // A fixed seed, so a failing step number reproduces.
    std::mt19937 random(11);
    const LibraryPtr library = randomLibrary(random, 400);
    // "ALL" is listed twice to be drawn more often. "ZZ" and "Nope" are never present, so they
    // exercise the resets.
    const char *regions[] = {"ALL", "ALL", "UK", "AR", "SA", "ZZ"};
    const char *categories[] = {"ALL", "ALL", "News", "Kids", "Arab Sports", "Nope"};
    const char *qualities[] = {"ALL", "ALL", "HD", "4K"};
    const char *genres[] = {"ALL", "ALL", "news", "ppv"};
    // Growing prefixes, like letters being typed.
    const char *searches[] = {"", "", "b", "be", "bei", "bein", "e", "ne", "new", "news", " SPORT ", "ärg", "uk", "france"};
    const auto customs = filters({{"cf_1", "Bein", {}, "bein"}, {"cf_2", "Mixed", {"News", "Kids"}, "one"}, {"cf_3", "Cats", {"Kids"}, ""}});
    const auto pins = std::make_shared<const QStringList>(QStringList{"Kids", "[FR] Films"});

    LiveFilterInputs inputs;
    inputs.index = buildLiveFilterIndex(library);
    inputs.customFilters = customs;
    std::optional<LiveFilterResult> previous;
    for (int step = 0; step < 600; ++step) {
        // Mostly typing, sometimes another choice, as a user does.
        switch (random() % 8) {
        case 0: inputs.choices.regionFilter = regions[random() % 6]; break;
        case 1: inputs.choices.categoryFilter = categories[random() % 6]; break;
        case 2: inputs.choices.qualityFilter = qualities[random() % 4]; inputs.choices.genreFilter = genres[random() % 4]; break;
        // cf_0 and cf_3 name no filter, so they exercise the fall back to the category.
        case 3: inputs.choices.customFilterId = random() % 2 ? std::optional<QString>() : QStringLiteral("cf_%1").arg(random() % 4); break;
        case 4: inputs.hideAdult = random() % 2; inputs.hideOffline = random() % 2; break;
        case 5: inputs.pinnedCategories = random() % 2 ? pins : std::make_shared<const QStringList>(); break;
        default: inputs.choices.searchText = searches[random() % 14]; break;
        }
        const Reference expected = referencePass(*library, inputs);
        const LiveFilterResult fresh = applyLiveFilters(inputs);
        // The fresh pass has no earlier result, while the reused one gets the previous step's
        // (none on step 0). Both must match the reference.
        const LiveFilterResult reused = applyLiveFilters(inputs, previous ? &*previous : nullptr);
        for (const LiveFilterResult *r : {&fresh, &reused}) {
            ASSERT_EQ(optionTexts(*r), expected.options) << "step " << step;
            ASSERT_EQ(r->regionFilter, expected.region) << "step " << step;
            ASSERT_EQ(categoryTexts(*r), expected.categories) << "step " << step;
            ASSERT_EQ(r->categoryFilter, expected.category) << "step " << step;
            ASSERT_EQ(filteredNames(*r), expected.names) << "step " << step;
        }
        // The state keeps what the pass left.
        inputs.choices.regionFilter = reused.regionFilter;
        inputs.choices.categoryFilter = reused.categoryFilter;
        previous = reused;
    }
}
