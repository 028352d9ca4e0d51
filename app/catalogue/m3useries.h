#pragma once

// The series side of the M3U reader: episodes gathered into series by region and title as the
// playlist is read, each season in the order of its episodes' arrival until the file is done.

#include "librarymodel.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace zelvani {

class M3uSeriesBuilder
{
public:
    M3uSeriesBuilder();

    // Files an episode into its series: by its region code and the series title that its
    // title holds (with season and episode numbers, 1 when absent).
    void addEpisode(PlaylistEntry &&entry);
    // Every series with its seasons (each sorted by episode number), sorted by lower-cased
    // title. The builder is empty afterwards.
    std::vector<SeriesEntry> finish();

private:
    std::vector<SeriesEntry> m_series; // seasons in arrival order until finished
    QHash<QString, qsizetype> m_seriesByKey;
    qsizetype m_lastSeries = -1;
    QString m_lastSeriesTitle;
    const QRegularExpression m_episodePattern;
};

} // namespace zelvani
