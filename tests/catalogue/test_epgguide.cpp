/*
 * Tests guide lookups for a playlist entry: finding programmes by channel id or by name keys,
 * remembering each entry's answer (misses included), picking the current, next and upcoming
 * programmes around a given time, and answering from the shared empty guide. A sample guide built
 * from offsets to a fixed instant gives every case known times, and programme times are also
 * checked as local time text. Lookups run on a const guide, while the lookup cache can still be
 * written.
 */
#include "epgguide.h"

#include <gtest/gtest.h>

using namespace zelvani;

namespace {

// A fixed UTC instant, so every time in these tests is independent of the clock.
const QDateTime kNow = QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);

// Start and length are minutes relative to kNow: for example, (-30, 30) runs from 11:30 to 12:00
// UTC.
EpgProgramme programme(const QString &title, int startMinutes, int lengthMinutes)
{
    const QDateTime start = kNow.addSecs(qint64(startMinutes) * 60);
    // The description stays empty.
    return EpgProgramme{title, {}, start, start.addSecs(qint64(lengthMinutes) * 60)};
}

// Sets only the fields that lookups match on, and leaves the rest at their defaults.
PlaylistEntry entry(const QString &id, const QString &epgChannelId, const QString &title = {},
                    const QString &epgName = {}, const QString &name = {})
{
    PlaylistEntry e;
    e.id = id;
    e.epgChannelId = epgChannelId;
    e.title = title;
    e.epgName = epgName;
    e.name = name;
    return e;
}

// news.uk: three programmes around now; sport.tv: 40 half-hour programmes from now on.
EpgGuide sampleGuide()
{
    EpgGuide guide;
    guide.programmesByChannel.insert(QStringLiteral("news.uk"),
                                     {programme(QStringLiteral("Early"), -60, 30), programme(QStringLiteral("Now"), -30, 30),
                                      programme(QStringLiteral("Later"), 0, 60)});
    QList<EpgProgramme> sport;
    for (int i = 0; i < 40; ++i)
        sport.append(programme(QStringLiteral("Match %1").arg(i), i * 30 - 10, 30));
    guide.programmesByChannel.insert(QStringLiteral("sport.tv"), sport);
    guide.programmesByChannel.insert(QStringLiteral("cnn"), {programme(QStringLiteral("Headlines"), 0, 30)});
    guide.channelIdByKey.insert(QStringLiteral("news"), QStringLiteral("news.uk"));
    guide.channelIdByKey.insert(QStringLiteral("bbcnews"), QStringLiteral("news.uk"));
    guide.channelIdByKey.insert(QStringLiteral("ghost"), QStringLiteral("gone.tv")); // no programmes
    // Set by hand to the programmes inserted above: 3 + 40 + 1 = 44.
    guide.programmeCount = 44;
    return guide;
}

TEST(EpgGuide, FindsChannelsByIdInAnyCaseThenByNames)
{
    struct Case { const char *name; PlaylistEntry entry; const char *firstTitle; };
    const Case cases[] = {
        {"id in other case", entry("1", " NEWS.UK "), "Early"},
        {"unknown id whose key maps", entry("2", "BBC News"), "Early"},
        {"title key", entry("3", {}, QStringLiteral("UK: BBC News HD")), "Early"},
        {"epgName when title fails", entry("4", {}, QStringLiteral("Nothing"), QStringLiteral("News")), "Early"},
        {"name key that is itself a channel id", entry("5", {}, {}, {}, QStringLiteral("CNN HD")), "Headlines"},
        {"key mapping to a channel without programmes", entry("6", {}, QStringLiteral("Ghost")), nullptr},
        {"unknown id falls back to names", entry("7", QStringLiteral("other.id"), QStringLiteral("News")), "Early"},
    };
    const EpgGuide guide = sampleGuide();
    for (const Case &c : cases) {
        // The cases show that the id matches whatever its case and surrounding spaces; an id or a
        // name that fails falls back to the title, then epgName, then name, each reduced to a key.
        const QList<EpgProgramme> list = guide.programmesFor(c.entry);
        if (c.firstTitle) {
            ASSERT_FALSE(list.isEmpty()) << c.name;
            EXPECT_EQ(list.first().title, QString::fromUtf8(c.firstTitle)) << c.name;
        } else {
            EXPECT_TRUE(list.isEmpty()) << c.name;
        }
    }
}

TEST(EpgGuide, MissesAreCachedToo)
{
    const EpgGuide guide = sampleGuide();
    const PlaylistEntry unknown = entry(QStringLiteral("x"), {}, QStringLiteral("Nope"), QStringLiteral("Nope"), QStringLiteral("Nope"));
    EXPECT_TRUE(guide.programmesFor(unknown).isEmpty());
    // The miss is stored under the entry id as an empty list.
    ASSERT_TRUE(guide.lookupCache.contains(QStringLiteral("x")));
    EXPECT_TRUE(guide.lookupCache.value(QStringLiteral("x")).isEmpty());
    // A cached answer is given by entry id, without matching again.
    guide.lookupCache.insert(QStringLiteral("x"), {programme(QStringLiteral("Planted"), 0, 10)});
    EXPECT_EQ(guide.programmesFor(unknown).first().title, QStringLiteral("Planted"));
}

TEST(EpgGuide, CurrentNextAndUpcoming)
{
    const EpgGuide guide = sampleGuide();
    const PlaylistEntry news = entry(QStringLiteral("n"), QStringLiteral("news.uk"));
    // At 12:00 "Now" (11:30-12:00) has just ended: the programme starting then is current.
    EXPECT_EQ(guide.currentProgramme(news, kNow)->title, QStringLiteral("Later"));
    // One second before 12:00, "Now" (11:30 to 12:00) is still running.
    EXPECT_EQ(guide.currentProgramme(news, kNow.addSecs(-1))->title, QStringLiteral("Now"));
    EXPECT_FALSE(guide.currentProgramme(news, kNow.addSecs(-3 * 3600)).has_value());
    EXPECT_FALSE(guide.currentProgramme(news, kNow.addSecs(3600)).has_value());
    // The next programme must start after the given time; "Later" starts exactly at it.
    EXPECT_FALSE(guide.nextProgramme(news, kNow).has_value()); // "Later" starts at now, not after
    EXPECT_EQ(guide.nextProgramme(news, kNow.addSecs(-1))->title, QStringLiteral("Later"));

    const PlaylistEntry sport = entry(QStringLiteral("s"), QStringLiteral("sport.tv"));
    const QList<EpgProgramme> upcoming = guide.upcomingProgrammes(sport, kNow);
    // 16 programmes, starting with the one that is running, are returned out of the 40.
    ASSERT_EQ(upcoming.size(), 16);
    EXPECT_EQ(upcoming.first().title, QStringLiteral("Match 0")); // running now
    EXPECT_EQ(upcoming.last().title, QStringLiteral("Match 15"));
    EXPECT_EQ(guide.nextProgramme(sport, kNow)->title, QStringLiteral("Match 1"));
}

TEST(EpgGuide, EmptyGuideAnswersNothingAndCachesNothing)
{
    const GuidePtr guide = emptyGuide();
    // Every call returns the same shared guide.
    EXPECT_EQ(guide, emptyGuide());
    EXPECT_TRUE(guide->isGuideEmpty());
    const PlaylistEntry e = entry(QStringLiteral("1"), QStringLiteral("news.uk"), QStringLiteral("News"));
    EXPECT_TRUE(guide->programmesFor(e).isEmpty());
    EXPECT_FALSE(guide->currentProgramme(e).has_value());
    EXPECT_FALSE(guide->nextProgramme(e).has_value());
    EXPECT_TRUE(guide->upcomingProgrammes(e).isEmpty());
    // Lookups on the empty guide leave its cache untouched.
    EXPECT_TRUE(guide->lookupCache.isEmpty());
}

TEST(EpgGuide, TimeRangeTextShowsLocalHoursAndMinutes)
{
    // Built in local time, so the text is expected in local hours: 18:05 plus 85 minutes gives
    // 19:30.
    const QDateTime start(QDate(2024, 5, 10), QTime(18, 5), Qt::LocalTime);
    const EpgProgramme p{QStringLiteral("T"), {}, start.toUTC(), start.addSecs(85 * 60).toUTC()};
    EXPECT_EQ(p.timeRangeText(), QStringLiteral("18:05 \u2013 19:30"));
    EXPECT_TRUE(p.isRunningAt(start));
    // The stop time itself is no longer part of the programme.
    EXPECT_FALSE(p.isRunningAt(p.stop));
}

} // namespace
