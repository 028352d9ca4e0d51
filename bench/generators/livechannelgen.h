/*
 * Fills a shared PlaylistLibrary with `count` live entries built from fixed word tables. Its
 * groups are every region and category pair, 40 x 40 = 1,600, listed region by region, so a
 * group's index divided by 40 gives its region. Every choice is drawn from one mt19937 seeded by
 * `seed`, and the library is indexed once, after the last entry is appended.
 */
#pragma once

// Provider-like live channel lists for the live benchmarks: region-prefixed names with brands,
// numbers and quality words, about 1,600 groups over 40 regions, a few adult and offline rows.
// Deterministic for a given seed.

#include "languageregion.h"
#include "librarymodel.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <random>

namespace zelvani::bench {

// `withLogos`: three in four channels get a logo address (loopback, refused).
inline LibraryPtr generateLiveLibrary(int count, unsigned seed = 7, bool withLogos = true)
{
    static const std::array<const char *, 40> regions{"UK", "US", "FR", "DE", "ES", "IT", "NL", "BE", "PT", "TR",
                                                      "PL", "RO", "GR", "SE", "NO", "DK", "FI", "IE", "RU", "UA",
                                                      "SA", "AE", "EG", "MA", "DZ", "TN", "LB", "IQ", "QA", "KW",
                                                      "IN", "PK", "BR", "MX", "CA", "AU", "JP", "KR", "INT", "MULTI"};
    static const std::array<const char *, 40> categories{
        "Sports",   "News",      "Kids",    "Cinema",  "Entertainment", "Documentary", "Music",   "General",
        "Football", "Premium",   "VIP",     "PPV",     "24/7",          "Series",      "Comedy",  "Religious",
        "Local",    "Regional",  "Movies",  "Drama",   "Lifestyle",     "Cooking",     "Travel",  "Science",
        "Nature",   "History",   "Weather", "Business", "Shopping",     "Fashion",     "Gaming",  "Anime",
        "Racing",   "Tennis",    "Golf",    "Boxing",  "Cricket",       "Basketball",  "Hockey",  "Events"};
    static const std::array<const char *, 32> brands{
        "Sky",    "BBC",    "beIN",     "Canal+", "RTL",     "ZDF",     "Rai",      "Antena", "MBC",   "CNN",
        "ESPN",   "HBO",    "Discovery", "Nat Geo", "Eurosport", "DAZN", "TRT",     "Al Jazeera", "Fox", "Disney",
        "Movistar", "Ziggo", "Viaplay", "Arena",  "Nova",    "Sport TV", "Star",    "Zee",    "Sony",  "Astro",
        "Rotana", "OSN"};
    static const std::array<const char *, 16> words{"Sports", "News",  "Cinema", "Kids",  "Max",    "Plus",
                                                    "Action", "Drama", "Family", "Music", "Premier", "Main Event",
                                                    "Arena",  "Live",  "World",  "One"};
    // The two empty strings give no quality suffix in two of six draws; the genre table's two
    // empty strings likewise leave two of seven channels without a genre tag.
    static const std::array<const char *, 6> qualities{"HD", "FHD", "4K", "SD", "", ""};
    static const std::array<const char *, 7> genres{"", "", "sports", "news", "kids", "cinema", "247"};

    std::mt19937 random(seed);
    auto library = std::make_shared<PlaylistLibrary>();
    library->live.reserve(count);
    QStringList groups;
    for (const char *region : regions)
        for (const char *category : categories)
            groups << QStringLiteral("%1 | %2").arg(QLatin1String(region), QLatin1String(category));
    // Playlists list a group's channels together: runs of 20-80 channels share one group.
    int runLeft = 0;
    int group = 0;
    for (int i = 0; i < count; ++i) {
        // runLeft starts at 0, so the first channel opens a run. A run set to 20 covers its first
        // channel plus the 20 following ones before the check sees 0, so runs hold 21 to 80
        // channels. The next group is drawn afresh and can repeat the last one.
        if (runLeft-- <= 0) {
            group = int(random() % groups.size());
            runLeft = 20 + int(random() % 60);
        }
        // With groups built region-major, group 85 is 85 / 40 = region 2 ("FR") and category 85 %
        // 40 = 5, that is "FR | Documentary".
        const int region = group / int(categories.size());
        PlaylistEntry e;
        e.id = QStringLiteral("xt_live_%1").arg(i);
        e.quality = QLatin1String(qualities[random() % qualities.size()]);
        // The number runs from 1 to 12, as in "Sky News 3".
        e.title = QStringLiteral("%1 %2 %3").arg(QLatin1String(brands[random() % brands.size()]),
                                               QLatin1String(words[random() % words.size()]))
                      .arg(1 + random() % 12);
        // The region prefix comes from the group, not from the brand: "UK: Sky News 3 HD", or "UK:
        // Sky News 3" when the quality is empty.
        e.name = QStringLiteral("%1: %2%3").arg(QLatin1String(regions[size_t(region)]), e.title,
                                              e.quality.isEmpty() ? QString() : QLatin1Char(' ') + e.quality);
        e.url = QStringLiteral("http://tv.host.net/live/u7/k2/%1.ts").arg(100000 + i);
        e.alternateUrl = QStringLiteral("http://tv.host.net/live/u7/k2/%1.m3u8").arg(100000 + i);
        // random() is evaluated before withLogos is tested, so logos on or off consume the same
        // draws. Logo paths repeat every 900 channels.
        if (random() % 4 && withLogos)
            e.logoUrl = QStringLiteral("http://127.0.0.1:9/logo/%1.png").arg(i % 900); // loopback only, refused
        e.group = groups.at(group);
        e.regionCode = QLatin1String(regions[size_t(region)]);
        e.regionName = languageRegionFor(e.regionCode).name;
        // "Sky News 3" becomes "sky.news.3", so channels with the same title share an EPG id.
        e.epgChannelId = e.title.toLower().replace(u' ', u'.');
        e.kind = MediaKind::Live;
        e.genreTag = QLatin1String(genres[random() % genres.size()]);
        // About one channel in 50 is adult and one in 100 offline.
        e.isAdult = random() % 50 == 0;
        e.isOffline = random() % 100 == 0;
        e.streamId = 100000 + i;
        library->live.append(std::move(e));
    }
    library->indexEntries();
    return library;
}

} // namespace zelvani::bench
