#pragma once

// The programme guide held by the home shell and read by the live screens and the player.

#include "librarymodel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelvani {

struct EpgProgramme {
    QString title; // never empty
    QString description;
    QDateTime start; // UTC
    QDateTime stop;  // UTC

    bool isRunningAt(const QDateTime &time) const { return start <= time && time < stop; }
    // Local start and stop as "HH:mm – HH:mm".
    QString timeRangeText() const;

    friend bool operator==(const EpgProgramme &, const EpgProgramme &) = default;
};

// Immutable once built, except for the lookup cache that programmesFor() fills (UI thread only).
struct EpgGuide {
    static constexpr int maxUpcoming = 16;

    QHash<QString, QList<EpgProgramme>> programmesByChannel; // lower-case ids, each list by start
    QHash<QString, QString> channelIdByKey;                   // channelMatchKey -> channel id
    qsizetype programmeCount = 0;
    mutable QHash<QString, QList<EpgProgramme>> lookupCache; // entry id -> programmesFor result

    bool isGuideEmpty() const { return programmesByChannel.isEmpty(); }

    QList<EpgProgramme> programmesFor(const PlaylistEntry &entry) const;
    std::optional<EpgProgramme> currentProgramme(const PlaylistEntry &entry,
                                                 const QDateTime &at = QDateTime::currentDateTimeUtc()) const;
    std::optional<EpgProgramme> nextProgramme(const PlaylistEntry &entry,
                                              const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    QList<EpgProgramme> upcomingProgrammes(const PlaylistEntry &entry,
                                           const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    const QList<EpgProgramme> *channelWithProgrammes(const QString &channelId) const;
};

using GuidePtr = std::shared_ptr<const EpgGuide>;

// The one shared empty guide: no guide URL, a failed download, or nothing loaded yet.
GuidePtr emptyGuide();

} // namespace zelvani
