/*
 * Builds small in-memory playlist libraries and metadata records for the Movies & Series tests.
 * movieEntry and episodeEntry fill playlist entries whose URLs are built from their ids.
 * seriesEntry generates episodes through episodeEntry and groups them by season. libraryOf puts
 * movie, series and live lists into a shared PlaylistLibrary and indexes them. metadataItem and
 * itemJson give a metadata record as a struct and as JSON text.
 */
#pragma once

// Small libraries and service answers for the Movies & Series tests.

#include "librarymodel.h"
#include "metadatarecords.h"
#include "titleindex.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace zelvani::vodtest {

inline PlaylistEntry movieEntry(const QString &id, const QString &title, const QString &region, const QString &quality,
                                const QString &group = QStringLiteral("Films"))
{
    PlaylistEntry entry;
    entry.id = id;
    entry.name = title;
    entry.title = title;
    entry.url = QStringLiteral("http://127.0.0.1:9/movie/") + id + QStringLiteral(".mp4");
    // The alternate URL is the same as the main one, so either points at the same local address.
    entry.alternateUrl = entry.url;
    entry.group = group;
    entry.regionCode = region;
    entry.kind = MediaKind::Movie;
    entry.quality = quality;
    return entry;
}

inline PlaylistEntry episodeEntry(const QString &seriesId, int season, int episode, const QString &region)
{
    PlaylistEntry entry;
    // Example: series "dark", season 2, episode 5 gives id "dark_s2e5" and title "dark S2E5", with
    // numbers not zero-padded.
    entry.id = QStringLiteral("%1_s%2e%3").arg(seriesId).arg(season).arg(episode);
    entry.name = entry.title = QStringLiteral("%1 S%2E%3").arg(seriesId).arg(season).arg(episode);
    entry.url = QStringLiteral("http://127.0.0.1:9/series/") + entry.id + QStringLiteral(".mkv");
    entry.alternateUrl = entry.url;
    entry.group = QStringLiteral("Series");
    entry.regionCode = region;
    // The quality is left empty, unlike movieEntry.
    entry.kind = MediaKind::Series;
    return entry;
}

// A series with `count` episodes in each of `seasons` (in that order); no seasons and an Xtream
// id make it one whose episodes are fetched.
inline SeriesEntry seriesEntry(const QString &id, const QString &title, const QString &region,
                               const QList<int> &seasons, int count, std::optional<qint64> xtreamId = {})
{
    SeriesEntry series;
    series.id = id;
    series.title = title;
    series.group = QStringLiteral("Series ") + region;
    series.regionCode = region;
    // An empty xtreamId leaves seriesId unset.
    series.seriesId = xtreamId;
    SeasonMap map;
    // Each listed season gets episodes 1 to count, so seasons {1, 2} with count 3 give six
    // episodes.
    for (const int season : seasons)
        for (int n = 1; n <= count; ++n)
            map.append(season, SeriesEpisode{season, n, episodeEntry(id, season, n, region)});
    // Sorted once, after every episode has been appended.
    map.sortEpisodes();
    return series.withSeasons(map);
}

inline LibraryPtr libraryOf(QList<PlaylistEntry> movies, QList<SeriesEntry> series, QList<PlaylistEntry> live = {})
{
    auto library = std::make_shared<PlaylistLibrary>();
    library->movies = std::move(movies);
    library->series = std::move(series);
    library->live = std::move(live);
    // Indexed only after all three lists are set, so the index covers movies, series and live
    // alike.
    library->indexEntries();
    return library;
}

inline MetadataItem metadataItem(qint64 id, const QString &type, const QString &title, double rating = 0,
                                 const QString &year = {})
{
    MetadataItem item;
    item.id = id;
    item.mediaType = type;
    item.title = title;
    item.rating = rating;
    item.year = year;
    return item;
}

inline QByteArray itemJson(qint64 id, const QString &type, const QString &title)
{
    // Rating 7.25 and year "2020" are fixed whatever is passed in; arg(type, title) fills %2 and
    // %3 in one call.
    return QStringLiteral(R"({"id":%1,"media_type":"%2","title":"%3","rating":7.25,"year":"2020"})")
        .arg(id).arg(type, title).toUtf8();
}

} // namespace zelvani::vodtest
