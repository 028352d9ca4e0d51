/*
 * Picks what a channel plays now and next. It asks the EPG guide first and falls back to the
 * short-guide cache, looked up by entry id, only when the guide has nothing. It also turns a
 * programme's start and stop into a 0..1 progress value.
 */
#include "liveprogrammes.h"

#include <algorithm>

namespace zelvani {

std::optional<EpgProgramme> currentProgrammeOrCached(const EpgGuide &guide, const ShortEpgCache &cache,
                                                     const PlaylistEntry *entry, const QDateTime &now)
{
    // A null entry, meaning nothing is selected, has no programme.
    if (!entry)
        return std::nullopt;
    if (auto programme = guide.currentProgramme(*entry, now))
        return programme;
    // A channel with no cached short-guide answer has nothing to fall back on.
    const auto cached = cache.constFind(entry->id);
    if (cached == cache.constEnd())
        return std::nullopt;
    // The first cached programme whose half-open [start, stop) window holds `now` wins, so one
    // that stops exactly at `now` is not current.
    for (const EpgProgramme &p : *cached)
        if (p.start <= now && now < p.stop)
            return p;
    return std::nullopt;
}

QList<EpgProgramme> upcomingProgrammesOrCached(const EpgGuide &guide, const ShortEpgCache &cache,
                                               const PlaylistEntry &entry, const QDateTime &now)
{
    QList<EpgProgramme> upcoming = guide.upcomingProgrammes(entry, now);
    if (!upcoming.isEmpty())
        return upcoming;
    // QHash::value gives an empty list for an unknown id, so the result stays empty. Only
    // programmes that have not ended are kept, and the one running now is among them.
    for (const EpgProgramme &p : cache.value(entry.id))
        if (p.stop > now)
            upcoming.append(p);
    return upcoming;
}

QList<EpgProgramme> channelPageProgrammes(const EpgGuide &guide, const ShortEpgCache &cache,
                                          const PlaylistEntry &entry, const QDateTime &now)
{
    const QList<EpgProgramme> upcoming = guide.upcomingProgrammes(entry, now);
    // Unlike upcomingProgrammesOrCached, cached programmes that have already ended stay in the
    // list.
    return upcoming.isEmpty() ? cache.value(entry.id) : upcoming;
}

double programmeProgress(const EpgProgramme &programme, const QDateTime &now)
{
    // Example: start 20:00, stop 20:30 gives length 1800; at 20:15, 900/1800 = 0.5. Before the
    // start the ratio is negative and clamps to 0; after the stop it clamps to 1.
    const qint64 length = programme.start.secsTo(programme.stop);
    // A stop at or before the start (length 0 or negative) returns 0 instead of dividing by zero
    // or by a negative length.
    if (length < 1)
        return 0;
    return std::clamp(double(programme.start.secsTo(now)) / double(length), 0.0, 1.0);
}

} // namespace zelvani
