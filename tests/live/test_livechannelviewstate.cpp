// The live channel page's state: stepping with wrap-around, the quick switch's search and rows,
// switching, the favourite flag that follows the home shell, and the page's guide sheet.
#include "livechannelviewstate.h"
#include "livefixtures.h"
#include "livefilters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

// The model tester aborts on any breach of the item-model contract while the quick switch changes.
// Because it is declared after state, it is constructed after it.
struct Page {
    LiveChannelViewState state;
    QStringList played;
    std::unique_ptr<QAbstractItemModelTester> tester{
        new QAbstractItemModelTester(state.quickSwitch(), QAbstractItemModelTester::FailureReportingMode::Fatal)};

    Page(const LibraryPtr &library, int start)
    {
        LiveFilterInputs inputs;
        inputs.index = buildLiveFilterIndex(library);
        const LiveFilterResult result = applyLiveFilters(inputs);
        QObject::connect(&state, &LiveChannelViewState::played, [this](const QString &id) { played << id; });
        // The channel is set before the list and before start(). The tests then expect no played
        // report for this first channel.
        state.setChannel(result.filteredEntry(start));
        state.setChannels(ChannelListPtr(std::make_shared<const ChannelList>(result)));
        state.start();
    }
    QString current() const { return state.currentChannel().title; }
    QStringList quickSwitchTitles() const
    {
        QStringList titles;
        for (int row = 0; row < state.quickSwitch()->rowCount(); ++row)
            titles << state.quickSwitch()->entryAt(row).title;
        return titles;
    }
};

// The second and third rows have titles that differ from their names. The third has "Sport" only
// in its name and a prefixed group, "|UK| News".
LibraryPtr library()
{
    return liveLibrary({{"UK: One", "UK | General", "UK"},
                        {"UK: Sky Sports Main", "UK | Movies", "UK", "", "", false, false, "Sky SPORTS Main"},
                        {"Sport name only", "|UK| News", "UK", "", "", false, false, "Channel Three"},
                        {"FR: Quatre", "FR | Sport Extra", "FR"}});
}

} // namespace

TEST(LiveChannelViewState, StepsWrapAndEverySwitchIsReported)
{
    Page page(library(), 3);
    EXPECT_TRUE(page.played.isEmpty()); // the tab reported the first channel already
    EXPECT_TRUE(page.state.canStep());
    // From the last of the four rows, +1 wraps to the first. Two −1 steps then lead back to
    // "Channel Three", giving three played reports.
    page.state.stepChannel(1);
    EXPECT_EQ(page.current(), "UK: One");
    page.state.stepChannel(-1);
    EXPECT_EQ(page.current(), "FR: Quatre");
    page.state.stepChannel(-1);
    EXPECT_EQ(page.current(), "Channel Three");
    EXPECT_EQ(page.played.size(), 3);
    // The subtitle is the group without its "|UK|" prefix.
    EXPECT_EQ(page.state.subtitle(), "News");
}

TEST(LiveChannelViewState, QuickSwitchKeepsTitleOrGroupMatches)
{
    Page page(library(), 0);
    // The query is trimmed and matched in any case against the title and group, never the name. So
    // "Sport name only" is left out, while "FR: Quatre" stays through its group "FR | Sport
    // Extra".
    page.state.quickSwitch()->setQuery("  sport ");
    EXPECT_EQ(page.state.quickSwitch()->query(), "sport");
    EXPECT_EQ(page.quickSwitchTitles(), (QStringList{"Sky SPORTS Main", "FR: Quatre"}));
    EXPECT_EQ(page.state.quickSwitch()->count(), 2);

    // Picking the current channel changes nothing; another one switches to it.
    page.state.quickSwitch()->setQuery("");
    // The empty query brings every row back. Row 0 is current because the page started at index 0.
    EXPECT_TRUE(page.state.quickSwitch()->data(page.state.quickSwitch()->index(0), QuickSwitchModel::CurrentRole).toBool());
    page.state.switchToQuickSwitchRow(0);
    EXPECT_TRUE(page.played.isEmpty());
    page.state.switchToQuickSwitchRow(2);
    EXPECT_EQ(page.current(), "Channel Three");
    EXPECT_TRUE(page.state.quickSwitch()->data(page.state.quickSwitch()->index(2), QuickSwitchModel::CurrentRole).toBool());
}

TEST(LiveChannelViewState, AChannelAloneHasNoStepsAndFavouritesFollowTheShell)
{
    LiveChannelViewState state;
    // No channel list is set, so the quick switch holds only this channel and there is nowhere to
    // step.
    const PlaylistEntry alone = liveEntry({"Alone"}, 0);
    state.setChannel(alone);
    state.start();
    EXPECT_FALSE(state.canStep());
    EXPECT_EQ(state.quickSwitch()->count(), 1);
    EXPECT_FALSE(state.isFavourite());
    QSignalSpy changed(&state, &LiveChannelViewState::currentChanged);
    state.setFavouriteIds(std::make_shared<const QStringList>(QStringList{alone.id}));
    EXPECT_TRUE(state.isFavourite());
    // Changing the favourite ids emits currentChanged exactly once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.guideSheet().value("emptyText").toString(), "No EPG program listings for this channel.");
    EXPECT_EQ(state.guideSheet().value("title").toString(), "Alone · TV Guide");
}
