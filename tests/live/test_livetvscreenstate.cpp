// The Live TV tab's state: when the pass runs, what each filter change sets, selection and the
// channel page, the debounced search and the custom filter round trip through the home shell's
// signals; its models under the model tester.
#include "../playback/fakeengine.h"
#include "livefixtures.h"
#include "livetvscreenstate.h"
#include "playerviewstate.h"
#include "waituntil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

// Eight channels, of which the start test expects six to be listed: the two with trailing flags
// ("Late Night" and "No event") are hidden by default, so counts and titles in these tests are
// taken from the remaining six.
LibraryPtr sampleLibrary()
{
    return liveLibrary({
        {"UK: News One", "UK | News", "UK", "HD", "news"},
        {"UK: Sport One", "UK | Sport", "UK", "FHD", "sports"},
        {"UK: Sport Two", "UK | Sport", "UK", "SD", "sports"},
        {"FR: Info", "FR | Info", "FR", "HD", "news"},
        {"FR: Cinéma", "FR | Cinema", "FR", "4K", "cinema"},
        {"SA: Gulf Sport", "Arab Sports", "SA", "HD", "sports"},
        {"Late Night", "Adult", "DE", "", "", true},
        {"No event", "UK | Sport", "UK", "", "", false, true},
    });
}

// Hands back the same object as a pointer-to-const, the form the tab's setters take; only the
// pointer changes type, so callers can build a list with make_shared and pass it straight in.
template <typename T> std::shared_ptr<const T> value(const std::shared_ptr<T> &p)
{
    return p;
}

// A tab state fed like the home shell feeds it, with the shell's user-list operations.
struct Tab {
    LiveTvScreenState state;
    // Fatal mode makes any break of the item-model contract abort the test at once; the testers
    // are declared after state so they watch models that already exist, and are destroyed before
    // it.
    std::unique_ptr<QAbstractItemModelTester> channelTester{
        new QAbstractItemModelTester(state.channels(), QAbstractItemModelTester::FailureReportingMode::Fatal)};
    std::unique_ptr<QAbstractItemModelTester> columnTester{
        new QAbstractItemModelTester(state.categoryColumn(), QAbstractItemModelTester::FailureReportingMode::Fatal)};
    // Ids from every played signal, in order, so a test can tell whether a selection was reported
    // as played.
    QStringList played;
    // The shell's copy of the user's filters; the tab only learns of a saved or deleted filter
    // when this list is pushed back to it.
    QList<CustomFilter> filters;

    explicit Tab(LibraryPtr library = sampleLibrary())
    {
        QObject::connect(&state, &LiveTvScreenState::played, [this](const QString &id) { played << id; });
        // Mirrors the shell: append the new filter, then hand the whole list back, which is the
        // only way the tab sees a filter it has just saved.
        QObject::connect(&state, &LiveTvScreenState::customFilterAdded,
                         [this](const QString &id, const QString &name, const QStringList &categories, const QString &keyword) {
                             filters.append({id, name, categories, keyword});
                             state.setCustomFilters(value(std::make_shared<QList<CustomFilter>>(filters)));
                         });
        // Removal by id, again followed by pushing the shortened list back so the tab re-filters
        // against it.
        QObject::connect(&state, &LiveTvScreenState::customFilterRemoved, [this](const QString &id) {
            filters.removeIf([&](const CustomFilter &f) { return f.id == id; });
            state.setCustomFilters(value(std::make_shared<QList<CustomFilter>>(filters)));
        });
        setLibrary(std::move(library));
    }
    void setLibrary(LibraryPtr library)
    {
        state.setLibrary(library);
        // Indexing finishes asynchronously; waiting here means every test starts from a completed
        // pass with a selection in place.
        EXPECT_TRUE(waitUntil([this] { return !state.indexing(); }));
    }
    QStringList titles() const
    {
        QStringList out;
        for (int row = 0; row < state.channels()->rowCount(); ++row)
            out << state.channels()->entryAt(row).title;
        return out;
    }
    // An empty QString when nothing is selected, so tests can compare against "" without checking
    // for null first.
    QString selectedTitle() const { return state.selected() ? state.selected()->title : QString(); }
};

} // namespace

TEST(LiveTvScreenState, StartSelectsTheFirstChannelWithoutReportingItPlayed)
{
    Tab tab;
    EXPECT_EQ(tab.selectedTitle(), "UK: News One");
    EXPECT_TRUE(tab.played.isEmpty());
    EXPECT_EQ(tab.state.filteredCount(), 6); // adult and offline hidden
    EXPECT_EQ(tab.state.regionCount(), 4); // UK, FR, AR (for SA), SA

    // With no channels there is nothing to select and no region options at all.
    Tab empty(liveLibrary({}));
    EXPECT_FALSE(empty.state.selected());
    EXPECT_EQ(empty.state.regionCount(), 0);
}

// Each row runs a setup step, then one change, and checks all five filter fields; "ALL" means no
// filter for that field and "" means no custom filter chip.
TEST(LiveTvScreenState, EachFilterChangeSetsItsFields)
{
    struct Case {
        const char *name;
        std::function<void(LiveTvScreenState &)> before;
        std::function<void(LiveTvScreenState &)> change;
        const char *region, *category, *quality, *genre, *custom;
    };
    const Case cases[] = {
        {"a genre resets the category even when it still has channels",
         [](auto &s) { s.pickCategory("UK | Sport"); }, [](auto &s) { s.pickGenre("sports"); }, "ALL", "ALL", "ALL", "sports", ""},
        {"a quality keeps the category that has it",
         [](auto &s) { s.pickCategory("UK | Sport"); }, [](auto &s) { s.pickQuality("SD"); }, "ALL", "UK | Sport", "SD", "ALL", ""},
        {"a region resets the category", [](auto &s) { s.pickCategory("UK | Sport"); }, [](auto &s) { s.pickRegion("UK"); },
         "UK", "ALL", "ALL", "ALL", ""},
        {"a region header also drops the custom filter", [](auto &s) { s.tapCustomFilter("cf_1"); },
         [](auto &s) { s.pickRegionHeader("FR"); }, "FR", "ALL", "ALL", "ALL", ""},
        {"a region chip keeps the custom filter", [](auto &s) { s.tapCustomFilter("cf_1"); },
         [](auto &s) { s.pickRegion("FR"); }, "FR", "ALL", "ALL", "ALL", "cf_1"},
        {"a category drops the custom filter", [](auto &s) { s.tapCustomFilter("cf_1"); },
         [](auto &s) { s.pickCategory("FR | Info"); }, "ALL", "FR | Info", "ALL", "ALL", ""},
        {"tapping the selected chip deselects it", [](auto &s) { s.tapCustomFilter("cf_1"); },
         [](auto &s) { s.tapCustomFilter("cf_1"); }, "ALL", "ALL", "ALL", "ALL", ""},
        {"tapping a chip resets the category", [](auto &s) { s.pickCategory("UK | News"); },
         [](auto &s) { s.tapCustomFilter("cf_2"); }, "ALL", "ALL", "ALL", "ALL", "cf_2"},
        {"reset", [](auto &s) { s.pickRegion("UK"); s.pickQuality("HD"); s.tapCustomFilter("cf_1"); },
         [](auto &s) { s.resetFilters(); }, "ALL", "ALL", "ALL", "ALL", ""},
    };
    // A fresh Tab per case, so filters picked in one case never carry into the next.
    for (const Case &c : cases) {
        Tab tab;
        // Two chips are given directly to the tab: cf_1 filters by the keyword "sport" alone, cf_2
        // by the single category "UK | News".
        tab.state.setCustomFilters(value(std::make_shared<QList<CustomFilter>>(
            QList<CustomFilter>{{"cf_1", "Sport", {}, "sport"}, {"cf_2", "News", {"UK | News"}, ""}})));
        c.before(tab.state);
        // The spy is created after the setup step, so only passes caused by the change itself are
        // counted; every change must cost exactly one pass.
        QSignalSpy passes(&tab.state, &LiveTvScreenState::passCompleted);
        c.change(tab.state);
        EXPECT_EQ(passes.count(), 1) << c.name;
        EXPECT_EQ(tab.state.regionFilter(), c.region) << c.name;
        EXPECT_EQ(tab.state.categoryFilter(), c.category) << c.name;
        EXPECT_EQ(tab.state.qualityFilter(), c.quality) << c.name;
        EXPECT_EQ(tab.state.genreFilter(), c.genre) << c.name;
        EXPECT_EQ(tab.state.customFilterId(), c.custom) << c.name;
    }
}

TEST(LiveTvScreenState, PassRunsOnlyForTheInputsThatShapeTheLists)
{
    Tab tab;
    QSignalSpy passes(&tab.state, &LiveTvScreenState::passCompleted);
    QSignalSpy resets(tab.state.channels(), &QAbstractItemModel::modelReset);
    QSignalSpy rowChanges(tab.state.channels(), &QAbstractItemModel::dataChanged);

    // A guide, favourites, the client and the same objects again: rows change, no pass.
    auto guide = std::make_shared<EpgGuide>();
    // One entry makes the guide non-empty; the key does not need to match a listed channel.
    guide->programmesByChannel.insert("x", {});
    tab.state.setGuide(value(guide));
    tab.state.setFavouriteIds(value(std::make_shared<QStringList>(QStringList{tab.state.selected()->id})));
    tab.state.setGuide(value(guide));
    EXPECT_EQ(passes.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    // Two row updates: one for the first guide, one for the favourites; handing in the same guide
    // object again causes neither a pass nor a third update.
    EXPECT_EQ(rowChanges.count(), 2);
    EXPECT_TRUE(tab.state.selectedIsFavourite());
    EXPECT_TRUE(tab.state.channels()->data(tab.state.channels()->index(0), LiveChannelModel::FavouriteRole).toBool());

    // New pins re-sort the categories; the channel list stays (no reset).
    tab.state.setPinnedCategories(value(std::make_shared<QStringList>(QStringList{"Arab Sports"})));
    // Pins only reorder categories, so the pass runs but the channel model is not reset, and the
    // pinned "Arab Sports" moves to index 0.
    EXPECT_EQ(passes.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(tab.state.result().categoryName(0), "Arab Sports");

    // Showing adult channels adds a row and a region.
    tab.state.setHideAdult(false);
    EXPECT_EQ(passes.count(), 2);
    // Seven is the six default channels plus "Late Night"; the offline channel stays hidden.
    EXPECT_EQ(tab.state.filteredCount(), 7);
    tab.state.setHideAdult(false);
    // Setting the same value again is ignored, so the count stays at two passes.
    EXPECT_EQ(passes.count(), 2);

    // Hiding the only channels of the chosen region resets it in the same pass.
    tab.state.pickRegion("DE");
    EXPECT_EQ(tab.state.regionFilter(), "DE");
    // "Late Night" is the only DE channel, so hiding adult channels removes the DE region and the
    // pass falls back to "ALL".
    tab.state.setHideAdult(true);
    EXPECT_EQ(tab.state.regionFilter(), "ALL");
}

TEST(LiveTvScreenState, SearchIsCommittedOnceAfterTheDebounce)
{
    Tab tab;
    QSignalSpy passes(&tab.state, &LiveTvScreenState::passCompleted);
    for (const char *typed : {"s", "sp", "spo", "sport"})
        tab.state.scheduleLiveSearch(QString::fromLatin1(typed));
    // Nothing is committed while typing; the text stays empty until the debounce fires.
    EXPECT_EQ(tab.state.searchText(), "");
    ASSERT_TRUE(passes.wait(2000));
    // Four calls inside the debounce window collapse into one pass that commits only the last
    // text.
    EXPECT_EQ(passes.count(), 1);
    EXPECT_EQ(tab.state.searchText(), "sport");
    // The three listed channels whose titles contain "Sport"; "No event" sits in a sport category
    // but is hidden as offline.
    EXPECT_EQ(tab.titles(), (QStringList{"UK: Sport One", "UK: Sport Two", "SA: Gulf Sport"}));
    EXPECT_TRUE(tab.state.hasActiveFilter());

    // The clear button schedules the empty text; the list returns after the debounce.
    tab.state.scheduleLiveSearch(QString());
    ASSERT_TRUE(passes.wait(2000));
    EXPECT_EQ(tab.state.filteredCount(), 6);

    // A pending search is dropped by the reset; the column's filter text stays.
    tab.state.setGroupFilterText("uk");
    // Scheduled just before the reset, so the reset has to cancel the pending commit.
    tab.state.scheduleLiveSearch("zzz");
    tab.state.resetFilters();
    // No pass arrives within 400 ms, showing the scheduled "zzz" was never committed.
    EXPECT_FALSE(passes.wait(400));
    EXPECT_EQ(tab.state.filteredCount(), 6);
    EXPECT_EQ(tab.state.groupFilterText(), "uk");
}

TEST(LiveTvScreenState, SelectingInThePreviewAndOpeningTheChannelPage)
{
    // The player is built on the fake engine so no real media playback starts; the factory is
    // cleared at the end so other tests get the default.
    PlayerViewState::setEngineFactory([] { return std::shared_ptr<MediaEngine>(std::make_shared<FakeEngine>()); });
    Tab tab;
    PlayerViewState player;
    player.setStandalone(false);
    player.setEntry(tab.state.selectedChannel());
    player.initialise();
    // Wiring the embedded player and showing the preview turns a tap into selection and playback
    // rather than opening the channel page.
    tab.state.setPlayerState(&player);
    tab.state.setPreviewShown(true);

    // Another channel: reported and selected. The same one again: the whole-window player.
    tab.state.selectChannel(1);
    EXPECT_EQ(tab.selectedTitle(), "UK: Sport One");
    EXPECT_EQ(tab.played.size(), 1);
    // The player must take the new entry before a second tap on the same row can count as "already
    // playing" and open the whole-window player.
    player.setEntry(tab.state.selectedChannel());
    player.applyInputs();
    tab.state.selectChannel(1);
    EXPECT_TRUE(player.fullscreenUp());
    EXPECT_EQ(tab.played.size(), 1);

    // Stepping wraps around; with nothing selected in the list it starts at the first.
    tab.state.pickRegion("UK");
    // The UK list is News One, Sport One, Sport Two with Sport One selected; one step back gives
    // News One, another wraps to the last row, Sport Two.
    tab.state.stepChannel(-1);
    EXPECT_EQ(tab.selectedTitle(), "UK: News One");
    tab.state.stepChannel(-1);
    EXPECT_EQ(tab.selectedTitle(), "UK: Sport Two");
    // The FR list is Info then Cinéma, which is why the step below lands on Info.
    tab.state.pickRegion("FR");
    tab.state.stepChannel(1); // the selection is not in this list
    EXPECT_EQ(tab.selectedTitle(), "FR: Info");

    // Without a preview a tap opens the page over the filtered list; the page's answer becomes
    // the resume bar's channel.
    tab.state.setPreviewShown(false);
    QSignalSpy pages(&tab.state, &LiveTvScreenState::channelViewRequested);
    // Row 1 is "FR: Cinéma": without a preview the selection stays on Info and the tapped channel
    // becomes the resume bar's channel.
    tab.state.selectChannel(1);
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(tab.selectedTitle(), "FR: Info");
    EXPECT_EQ(tab.state.lastOpenedTitle(), "FR: Cinéma");
    // The signal's second argument carries the list the page can page through, here the two FR
    // channels.
    const auto list = pages.at(0).at(1).value<ChannelListHandle>().ptr;
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2);
    // Whatever channel the page reports on closing replaces the resume channel.
    tab.state.channelViewClosed(QVariant::fromValue(list->at(0)));
    EXPECT_EQ(tab.state.lastOpenedTitle(), "FR: Info");
    tab.state.clearLastOpened();
    EXPECT_EQ(tab.state.lastOpenedTitle(), "");

    // From an empty list the page gets the channel alone.
    const QVariant resume = QVariant::fromValue(list->at(1));
    tab.state.scheduleLiveSearch("nothing like this");
    ASSERT_TRUE(QSignalSpy(&tab.state, &LiveTvScreenState::passCompleted).wait(2000));
    // The search left the list empty, so the page is opened on a one-channel list made from the
    // resume entry.
    tab.state.openChannelView(resume);
    EXPECT_EQ(pages.last().at(1).value<ChannelListHandle>().ptr->size(), 1);
    player.dispose();
    PlayerViewState::setEngineFactory({});
}

TEST(LiveTvScreenState, SavedCustomFilterIsSelectedAndAppliedOnceTheShellHasIt)
{
    Tab tab;
    // A fixed clock makes the saved id predictable: "cf_" followed by the clock's milliseconds.
    tab.state.setClock([] { return qint64(1714852800123); });
    tab.state.pickCategory("UK | News");
    // A name that is blank after trimming is refused and no signal reaches the shell.
    EXPECT_FALSE(tab.state.saveCustomFilter("  ", "sport", {}));
    EXPECT_TRUE(tab.filters.isEmpty());
    // The name is trimmed to "Sports"; saving selects the new chip and clears the picked category,
    // and the list keeps the visible channels of both chosen categories.
    ASSERT_TRUE(tab.state.saveCustomFilter(" Sports ", "", {"UK | Sport", "Arab Sports"}));
    ASSERT_EQ(tab.filters.size(), 1);
    EXPECT_EQ(tab.filters.first().id, "cf_1714852800123");
    EXPECT_EQ(tab.state.customFilterId(), "cf_1714852800123");
    EXPECT_EQ(tab.state.categoryFilter(), "ALL");
    EXPECT_EQ(tab.state.categoryLabel(), "Sports");
    EXPECT_EQ(tab.titles(), (QStringList{"UK: Sport One", "UK: Sport Two", "SA: Gulf Sport"}));

    // A second save in the same millisecond gets another id.
    ASSERT_TRUE(tab.state.saveCustomFilter("News", "news", {}));
    // The clock still reads …123, which is already taken, so the id moves up by one to …124.
    EXPECT_EQ(tab.filters.last().id, "cf_1714852800124");

    // Deleting the selected chip leaves no filter selected; the shortened list re-filters.
    tab.state.deleteCustomFilter("cf_1714852800124");
    // The deleted chip was the selected one, so the selection is cleared and the list returns to
    // all six channels.
    EXPECT_EQ(tab.state.customFilterId(), "");
    EXPECT_EQ(tab.filters.size(), 1);
    EXPECT_EQ(tab.state.filteredCount(), 6);
    EXPECT_EQ(tab.state.categoryLabel(), "Categories");
}

TEST(LiveTvScreenState, GuideSheetTextsAndPickerRows)
{
    Tab tab;
    tab.state.setGuideSyncing(true);
    QVariantMap sheet = tab.state.guideSheet();
    EXPECT_EQ(sheet.value("title").toString(), "UK: News One · TV Guide");
    // The empty text depends on whether the guide is still syncing.
    EXPECT_EQ(sheet.value("emptyText").toString(), "Syncing EPG guide...");
    tab.state.setGuideSyncing(false);
    EXPECT_EQ(tab.state.guideSheet().value("emptyText").toString(), "No EPG program listings for this channel.");
    // A tab with no library has no selected channel, so its sheet is an empty map.
    EXPECT_TRUE(LiveTvScreenState().guideSheet().isEmpty());

    // The "All Countries" row comes first and is current while no region is picked; the query "fr"
    // keeps only FR besides it, and "zzz" leaves just the all row.
    const QVariantList countries = tab.state.countryRows("fr");
    ASSERT_EQ(countries.size(), 2);
    EXPECT_EQ(countries.at(0).toMap().value("name").toString(), "All Countries");
    EXPECT_TRUE(countries.at(0).toMap().value("current").toBool());
    EXPECT_EQ(countries.at(1).toMap().value("code").toString(), "FR");
    EXPECT_EQ(tab.state.countryRows("zzz").size(), 1);
    tab.state.pickQuality("FHD");
    // Counting the current flags checks that picking FHD marks exactly one row.
    int current = 0;
    for (const QVariant &row : tab.state.qualityRows())
        current += row.toMap().value("current").toBool();
    EXPECT_EQ(current, 1);
    EXPECT_EQ(tab.state.qualityRows().first().toMap().value("label").toString(), "All Qualities");
}
