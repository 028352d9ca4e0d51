// Now and next of a live channel: the guide first, the cached short guide second, and the lists
// of the tab's and the channel page's guide sheets.
#include "livefixtures.h"
#include "liveprogrammes.h"

#include <gtest/gtest.h>

using namespace zelvani;
using namespace zelvani::testing;

namespace {

// Every programme time and every "now" is an offset from this one fixed UTC instant, so results do
// not depend on the clock or the local time zone.
const QDateTime base = QDateTime(QDate(2024, 5, 4), QTime(20, 0), Qt::UTC);

EpgProgramme programme(const QString &title, int startMinutes, int lengthMinutes)
{
    // The stop is the start plus the length; for example, programme("A", -120, 60) runs from two
    // hours to one hour before base, so it has already ended at base.
    return {title, {}, base.addSecs(startMinutes * 60), base.addSecs((startMinutes + lengthMinutes) * 60)};
}

// Programmes of `lengthMinutes` each, the first starting `firstStart` minutes from `base`.
QList<EpgProgramme> schedule(int count, int firstStart, int lengthMinutes)
{
    QList<EpgProgramme> list;
    // Programmes follow each other without gaps; schedule(8, -90, 30) gives P0 through P2 ending
    // at or before base and P3 starting exactly at base.
    for (int i = 0; i < count; ++i)
        list.append(programme(QStringLiteral("P%1").arg(i), firstStart + i * lengthMinutes, lengthMinutes));
    return list;
}

QStringList titles(const QList<EpgProgramme> &list)
{
    QStringList out;
    for (const EpgProgramme &p : list)
        out << p.title;
    return out;
}

} // namespace

TEST(LiveProgrammes, GuideFirstThenTheCachedShortGuide)
{
    EpgGuide guide;
    // The guide key is lowercase while the entry's epgChannelId is uppercase, and the case still
    // expects guide rows, so the lookup has to ignore case; P0 runs from -30 to +30 minutes.
    guide.programmesByChannel.insert(QStringLiteral("known"), schedule(40, -30, 60));
    PlaylistEntry known = liveEntry({"Known"}, 0);
    known.epgChannelId = QStringLiteral("KNOWN");
    const PlaylistEntry unknown = liveEntry({"Unknown"}, 1);
    ShortEpgCache cache;
    // The known channel also has a cached short guide of only three rows, so expecting 16 rows and
    // P0 shows the guide is used ahead of the cache.
    cache.insert(known.id, schedule(3, 0, 30));
    cache.insert(unknown.id, schedule(8, -90, 30)); // three have ended at `base`

    struct Case {
        const char *name;
        const PlaylistEntry *entry;
        QString current;
        qsizetype tabRows;
        // The channel page keeps ended programmes, so for the unknown channel it lists all 8 while
        // the tab lists 8 minus 3.
        qsizetype pageRows;
    };
    const Case cases[] = {
        {"guide: running first, at most 16", &known, "P0", 16, 16},
        {"cache only: the tab drops ended programmes", &unknown, "P3", 5, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(currentProgrammeOrCached(guide, cache, c.entry, base)->title, c.current) << c.name;
        const QList<EpgProgramme> tab = upcomingProgrammesOrCached(guide, cache, *c.entry, base);
        EXPECT_EQ(tab.size(), c.tabRows) << c.name;
        EXPECT_EQ(tab.first().title, c.current) << c.name;
        EXPECT_EQ(channelPageProgrammes(guide, cache, *c.entry, base).size(), c.pageRows) << c.name;
    }
    EXPECT_FALSE(currentProgrammeOrCached(guide, cache, nullptr, base));

    // Nothing anywhere: no programme, empty lists.
    const PlaylistEntry bare = liveEntry({"Bare"}, 2);
    EXPECT_FALSE(currentProgrammeOrCached(*emptyGuide(), {}, &bare, base));
    EXPECT_TRUE(upcomingProgrammesOrCached(*emptyGuide(), {}, bare, base).isEmpty());
    EXPECT_TRUE(channelPageProgrammes(*emptyGuide(), {}, bare, base).isEmpty());
}

TEST(LiveProgrammes, CachedProgrammeIsCurrentFromItsStartUntilItsStop)
{
    const PlaylistEntry entry = liveEntry({"Channel"}, 0);
    ShortEpgCache cache;
    cache.insert(entry.id, {programme("Eight", 0, 60), programme("Nine", 60, 60)});
    struct Case {
        int minutes;
        const char *current; // "" for none
    };
    // Start is inclusive and stop exclusive: minute 60 is Nine, because Eight stops exactly where
    // Nine starts, and minute 120 is Nine's stop, so nothing is current.
    const Case cases[] = {{-1, ""}, {0, "Eight"}, {59, "Eight"}, {60, "Nine"}, {120, ""}};
    for (const Case &c : cases) {
        const auto current = currentProgrammeOrCached(*emptyGuide(), cache, &entry, base.addSecs(c.minutes * 60));
        EXPECT_EQ(current ? current->title : QString(), QString::fromLatin1(c.current)) << c.minutes;
    }
    // At minute 60 Eight has ended, so only Nine is upcoming.
    EXPECT_EQ(titles(upcomingProgrammesOrCached(*emptyGuide(), cache, entry, base.addSecs(60 * 60))), QStringList{"Nine"});
}

TEST(LiveProgrammes, ProgressInWholeSecondsClamped)
{
    struct Case {
        const char *name;
        EpgProgramme programme;
        int nowSeconds;
        double progress;
    };
    const Case cases[] = {
        {"half way", programme("A", 0, 60), 30 * 60, 0.5},
        {"before the start", programme("A", 10, 60), 0, 0.0},
        {"after the stop", programme("A", -120, 60), 0, 1.0},
        {"shorter than a second", {"B", {}, base, base.addMSecs(900)}, 0, 0.0},
    };
    // Half way is 1800 of 3600 seconds, giving 0.5; results outside the programme are clamped to 0
    // or 1, and a span of 900 ms is expected to give 0.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(programmeProgress(c.programme, base.addSecs(c.nowSeconds)), c.progress) << c.name;
}
