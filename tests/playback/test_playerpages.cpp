// The episode and item-list player pages' states: where they start, the line under the title,
// previous/next at the ends, the version chip and sheet, and what each step reports.
#include "episodeplayerstate.h"
#include "itemlistplayerstate.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

PlaylistEntry entry(const QString &id, const QString &url = {}, const QString &group = QStringLiteral("Films"))
{
    PlaylistEntry e;
    e.id = id;
    e.name = QStringLiteral("Name ") + id;
    e.url = url.isEmpty() ? QStringLiteral("http://h/") + id : url;
    e.group = group;
    e.kind = MediaKind::Series;
    return e;
}

VersionChoice choice(const PlaylistEntry &e, const QString &language, QList<PlaylistEntry> entries, int position)
{
    // The label's third field is the language plus " · HD", so "EN" gives "EN · HD". The entries
    // are moved into the choice, and position is the value a pick reports.
    return {e, VersionLabel{language, {}, language + QStringLiteral(" · HD")}, std::move(entries), position};
}

} // namespace

TEST(EpisodePlayer, StartsAtTheEntryByIdAndStepsWithoutWrapping)
{
    struct Case {
        const char *name;
        QList<PlaylistEntry> entries;
        PlaylistEntry start;
        int index;
        QString subtitle;
    };
    // The second case shows the start is found by id alone. "z" shares a's URL but is not found,
    // so the index falls back to 0. A single entry gets an empty subtitle.
    const Case cases[] = {
        {"middle of three", {entry("a"), entry("b"), entry("c")}, entry("b"), 1, "Episode 2 of 3"},
        {"same URL, other id: not found", {entry("a", "http://h/x"), entry("b")}, entry("z", "http://h/x"), 0, "Episode 1 of 2"},
        {"one entry", {entry("a")}, entry("a"), 0, ""},
    };
    for (const Case &c : cases) {
        EpisodePlayerState page;
        page.setInputs(c.start, c.entries, {});
        page.start();
        EXPECT_EQ(page.currentIndex(), c.index) << c.name;
        EXPECT_EQ(page.subtitle(), c.subtitle) << c.name;
        // No version choices were given, so the chip stays hidden in every case.
        EXPECT_FALSE(page.showVersionChip()) << c.name;
    }
    EpisodePlayerState page;
    page.setInputs(entry("b"), {entry("a"), entry("b"), entry("c")}, {});
    page.start();
    EXPECT_TRUE(page.hasPrevious());
    EXPECT_TRUE(page.hasNext());
    page.next();
    EXPECT_EQ(page.subtitle(), "Episode 3 of 3");
    EXPECT_FALSE(page.hasNext());
    // next at the last entry does nothing, and the index stays at 2 instead of wrapping to 0.
    page.next();
    EXPECT_EQ(page.currentIndex(), 2);
}

TEST(EpisodePlayer, PickingAVersionPlaysItsOwnEntryAndReportsItsPosition)
{
    const QList<PlaylistEntry> en = {entry("en1"), entry("en2"), entry("en3")};
    const QList<PlaylistEntry> fr = {entry("fr1"), entry("fr2"), entry("fr3")};
    EpisodePlayerState page;
    page.setInputs(en[0], en, {choice(en[0], "EN", en, 0), choice(fr[0], "FR", fr, 3), choice(entry("de1"), "DE", {}, 5)});
    page.start();
    EXPECT_TRUE(page.showVersionChip());
    EXPECT_EQ(page.chipLanguage(), "EN");
    QSignalSpy reported(&page, &EpisodePlayerState::versionChanged);
    // Picking the choice that already holds the playing entry emits no versionChanged.
    page.pickVersion(0); // the current one: nothing
    EXPECT_EQ(reported.count(), 0);

    page.next(); // en2 plays; the EN choice still holds it through its entries
    EXPECT_EQ(page.chipLanguage(), "EN");
    page.pickVersion(1);
    ASSERT_EQ(reported.count(), 1);
    // The reported value is the choice's position, 3, not its row index in the sheet.
    EXPECT_EQ(reported[0][0].toInt(), 3);
    EXPECT_EQ(page.currentEntry().id, "fr1"); // the opened episode, not the one that played
    // fr1 is first in the FR list, so the subtitle counts from 1 of 3.
    EXPECT_EQ(page.subtitle(), "Episode 1 of 3");

    page.pickVersion(2); // no list: its entry alone
    EXPECT_EQ(page.currentEntry().id, "de1");
    EXPECT_EQ(page.subtitle(), "");
    EXPECT_FALSE(page.hasPrevious());
    EXPECT_FALSE(page.hasNext());

    // A playing entry that matches no choice shows the first one, selected in the sheet.
    EpisodePlayerState other;
    other.setInputs(entry("zz"), {entry("zz")}, {choice(en[0], "EN", en, 0), choice(fr[0], "FR", fr, 1)});
    other.start();
    EXPECT_EQ(other.chipLanguage(), "EN");
    // The entry zz is in neither the EN list nor the FR list, so the chip falls back to the first
    // choice, which is also marked selected in versionRows.
    EXPECT_TRUE(other.versionRows().first().toMap().value("selected").toBool());
}

TEST(EpisodePlayer, CurrentVersionIsTheFirstChoiceThatHoldsThePlayingEntry)
{
    // The playing entry P: id "p", URL http://h/p.
    const PlaylistEntry p = entry("p");
    struct Case {
        const char *name;
        QList<VersionChoice> choices;
        QString language;
    };
    // Choices are tried in order, and a choice holds P through its own entry's id or URL or
    // through its list. In the third case EN's list {a} misses P, so FR wins by URL; in the last,
    // no choice holds P and DE, the first, is used.
    const Case cases[] = {
        {"an earlier id beats a later URL",
         {choice(entry("p", "http://h/other"), "EN", {}, 0), choice(entry("x", "http://h/p"), "FR", {}, 1)}, "EN"},
        {"an earlier list beats a later id",
         {choice(entry("a"), "EN", {entry("a"), entry("q", "http://h/p")}, 0), choice(entry("p", "http://h/z"), "FR", {}, 1)}, "EN"},
        {"only a later choice holds it", {choice(entry("a"), "EN", {entry("a")}, 0), choice(entry("x", "http://h/p"), "FR", {}, 1)}, "FR"},
        {"none holds it: the first", {choice(entry("a"), "DE", {}, 0), choice(entry("b"), "FR", {}, 1)}, "DE"},
    };
    for (const Case &c : cases) {
        EpisodePlayerState page;
        page.setInputs(p, {p}, c.choices);
        page.start();
        EXPECT_EQ(page.chipLanguage(), c.language) << c.name;
    }
}

TEST(EpisodePlayer, SaveFollowsTheShellsCurrentFavouritesForThePlayingEntry)
{
    EpisodePlayerState page;
    page.setInputs(entry("a"), {entry("a"), entry("b")}, {});
    page.start();
    // Before any favourites set arrives, isFavourite is false.
    EXPECT_FALSE(page.isFavourite()); // no set yet
    page.setFavouriteIds(std::make_shared<const QStringList>(QStringList{"b"}));
    EXPECT_FALSE(page.isFavourite());
    QSignalSpy toggled(&page, &EpisodePlayerState::toggleFavouriteRequested);
    // Toggling emits the playing entry's id and leaves the held set unchanged. isFavourite only
    // changes when the shell passes in a new set.
    page.toggleFavourite();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toString(), "a");
    page.next();
    EXPECT_TRUE(page.isFavourite()); // the playing entry is "b"
    page.toggleFavourite();
    EXPECT_EQ(toggled[1][0].toString(), "b");
    // The shell hands over a new set after each toggle.
    page.setFavouriteIds(std::make_shared<const QStringList>());
    EXPECT_FALSE(page.isFavourite());
}

TEST(ItemListPlayer, StepsReportTheNewEntryAndSaveFollowsTheFavourites)
{
    ItemListPlayerState page;
    page.setEntries({entry("a", {}, "News"), entry("b", {}, "News"), entry("c", {}, "News")});
    // Each pair is a requested start and the index it gives with three entries. Out-of-range
    // starts are clamped, so -4 gives 0 and 9 gives 2.
    const int starts[][2] = {{-4, 0}, {1, 1}, {9, 2}};
    for (const auto &s : starts) {
        page.setStartIndex(s[0]);
        EXPECT_EQ(page.currentIndex(), s[1]) << s[0];
    }
    // The last start, 9, leaves the page on entry 3 of 3, so there is no next.
    EXPECT_EQ(page.subtitle(), "News · Ep 3/3");
    EXPECT_FALSE(page.hasNext());
    QList<QString> reported;
    QObject::connect(&page, &ItemListPlayerState::played, [&](const QString &id) {
        EXPECT_EQ(page.currentIndex(), 1); // after the state change
        reported.append(id);
    });
    // The step forward from the last entry does nothing and reports nothing. The step back reaches
    // b, which is reported after currentIndex has moved to 1.
    page.stepEntry(+1);
    page.stepEntry(-1);
    EXPECT_EQ(reported, QList<QString>{"b"});

    page.setFavouriteIds(std::make_shared<const QStringList>(QStringList{"b"}));
    EXPECT_TRUE(page.isFavourite());
    QSignalSpy toggled(&page, &ItemListPlayerState::toggleFavouriteRequested);
    page.toggleFavourite();
    EXPECT_EQ(toggled[0][0].toString(), "b");
    page.setFavouriteIds(std::make_shared<const QStringList>());
    EXPECT_FALSE(page.isFavourite());

    ItemListPlayerState single;
    single.setEntries({entry("a", {}, "Info")});
    // With a single entry, the subtitle is the group name alone, with no episode count.
    EXPECT_EQ(single.subtitle(), "Info");
    EXPECT_FALSE(single.hasPrevious());
    EXPECT_FALSE(single.hasNext());
}
