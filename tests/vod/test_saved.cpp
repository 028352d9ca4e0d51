// The Saved tab's controller: favourites found in the library in the order they were added,
// the instant search, the two sections and what opening or removing a row asks for.
#include "savedcontroller.h"

#include "vodfixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::vodtest;

namespace {

PlaylistEntry liveEntry(const QString &id, const QString &title, const QString &group)
{
    PlaylistEntry entry = movieEntry(id, title, "FR", "HD", group);
    entry.kind = MediaKind::Live;
    return entry;
}

std::shared_ptr<const QStringList> ids(QStringList list)
{
    return std::make_shared<const QStringList>(std::move(list));
}

QStringList rowTexts(const SavedController &saved)
{
    QStringList texts;
    for (int row = 0; row < saved.rowCount(); ++row) {
        const QModelIndex at = saved.index(row);
        texts.append(at.data(SavedController::KindRole) == "heading" ? at.data(SavedController::HeadingRole).toString()
                                                                     : at.data(SavedController::TitleRole).toString());
    }
    return texts;
}

} // namespace

TEST(Saved, SectionsFollowTheFavouritesAndTheSearch)
{
    SavedController saved;
    saved.setLibrary(libraryOf({movieEntry("m1", "Dune", "EN", "4K", "Sci-Fi")},
                               {seriesEntry("s", "Dark", "DE", {1}, 1)},
                               {liveEntry("l1", "World News", "Info"), liveEntry("l2", "Sport One", "News"),
                                liveEntry("l3", "Music", "Fun")}));
    // "gone" is not in the library: skipped, not removed; the episode is listed with the movies.
    saved.setFavouriteIds(ids({"l3", "gone", "s_s1e1", "m1", "l1", "l2"}));
    EXPECT_EQ(rowTexts(saved), (QStringList{"Live TV (3)", "Music", "World News", "Sport One", "Movies & Series (2)",
                                            "s S1E1", "Dune"}));

    struct Case {
        const char *query;
        QStringList rows;
        int shown;
    };
    const Case cases[] = {
        {"news", {"Live TV (2)", "World News", "Sport One"}, 2}, // by title, then by group
        {"  NEWS ", {"Live TV (2)", "World News", "Sport One"}, 2},
        {"   ", {"Live TV (3)", "Music", "World News", "Sport One", "Movies & Series (2)", "s S1E1", "Dune"}, 5},
        {"sci", {"Movies & Series (1)", "Dune"}, 1},
        {"nothing like it", {}, 0},
    };
    for (const Case &c : cases) {
        saved.setSearchText(QString::fromLatin1(c.query));
        EXPECT_EQ(rowTexts(saved), c.rows) << c.query;
        EXPECT_EQ(saved.shownCount(), c.shown) << c.query;
    }
    saved.clearSavedSearch();

    // Removing the last live favourites removes the heading; re-adding moves an entry to the end.
    saved.setFavouriteIds(ids({"m1", "s_s1e1"}));
    EXPECT_EQ(rowTexts(saved), (QStringList{"Movies & Series (2)", "Dune", "s S1E1"}));
    saved.setFavouriteIds(ids({"s_s1e1", "m1"}));
    EXPECT_EQ(rowTexts(saved), (QStringList{"Movies & Series (2)", "s S1E1", "Dune"}));
}

TEST(Saved, OpeningReportsThePlayThenAsksForThePageAndRemovingGoesThroughTheShell)
{
    SavedController saved;
    saved.setLibrary(libraryOf({movieEntry("m1", "Dune", "EN", "4K")}, {}, {liveEntry("l1", "News", "Info")}));
    saved.setFavouriteIds(ids({"m1", "l1"}));
    QList<QString> order;
    QObject::connect(&saved, &SavedController::played, [&order](const QString &id) { order.append("played " + id); });
    QObject::connect(&saved, &SavedController::openRequested,
                     [&order](const QVariant &entry) { order.append("open " + entry.value<PlaylistEntry>().id); });
    QSignalSpy toggled(&saved, &SavedController::toggleFavouriteRequested);
    saved.openSavedItem(0); // a heading: nothing
    saved.openSavedItem(3); // Dune, under "Movies & Series (1)"
    EXPECT_EQ(order, (QList<QString>{"played m1", "open m1"}));
    saved.removeSavedItem(1);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toString(), "l1");
}
