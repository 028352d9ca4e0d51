#pragma once

// Texts the Movies & Series screens show, in one place so that every card, chip and tile says
// them the same way.

#include <QString>

namespace zelvani {

// A rating with one decimal (7.25 -> "7.3", 7.24 -> "7.2"); "" for 0 and below.
QString formatRating(double rating);
// Minutes as "45m" or "2h 5m"; "" below 1.
QString formatRuntime(qint64 minutes);
// "S01E05" (three-digit numbers stay whole: "S112E10").
QString episodeCode(qint64 season, qint64 episode);
// "S1E5 is not available in your playlist."
QString episodeNotAvailableText(qint64 season, qint64 episode);
// "1 Season", "3 Seasons".
QString seasonCountText(qint64 count);

} // namespace zelvani
