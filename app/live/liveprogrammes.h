#pragma once

// What a live channel plays now and next: the XMLTV guide first, else the Xtream short guide a
// screen keeps per channel. Also the lists of the two guide sheet variants and a row's progress.

#include "epgguide.h"
#include "librarymodel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zelvani {

// Entry id -> the programmes its short guide answered, in the answer's order (never empty).
using ShortEpgCache = QHash<QString, QList<EpgProgramme>>;

std::optional<EpgProgramme> currentProgrammeOrCached(const EpgGuide &guide, const ShortEpgCache &cache,
                                                     const PlaylistEntry *entry,
                                                     const QDateTime &now = QDateTime::currentDateTimeUtc());

// The tab's sheet: the guide's upcoming programmes, else the cached ones that have not ended.
QList<EpgProgramme> upcomingProgrammesOrCached(const EpgGuide &guide, const ShortEpgCache &cache,
                                               const PlaylistEntry &entry,
                                               const QDateTime &now = QDateTime::currentDateTimeUtc());

// The channel page's sheet: the guide's upcoming programmes, else the whole cached list.
QList<EpgProgramme> channelPageProgrammes(const EpgGuide &guide, const ShortEpgCache &cache,
                                          const PlaylistEntry &entry,
                                          const QDateTime &now = QDateTime::currentDateTimeUtc());

// How far a programme has run at `now`, 0..1 in whole seconds; 0 for one shorter than a second.
double programmeProgress(const EpgProgramme &programme, const QDateTime &now);

inline const QString noListingsText = QStringLiteral("No EPG program listings for this channel.");
inline const QString syncingGuideText = QStringLiteral("Syncing EPG guide...");

} // namespace zelvani
