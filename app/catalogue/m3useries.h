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
    // `sizeHint`: the playlist's size in bytes, to reserve room for its episodes.
    explicit M3uSeriesBuilder(qint64 sizeHint = 0);

    // Files an episode into its series: by its region code and the series title that its
    // title holds (with season and episode numbers, 1 when absent).
    void addEpisode(PlaylistEntry &&entry);
    // Every series with its seasons (each sorted by episode number), sorted by lower-cased
    // title. The builder is empty afterwards.
    std::vector<SeriesEntry> finish();

private:
    // Where an episode goes: its series and season (the season's place among the series'
    // seasons), its number, and its place in m_episodes.
    struct Placed {
        quint32 series;
        quint32 seasonSlot;
        int episode;
        quint32 arrival;
    };

    std::vector<SeriesEntry> m_series; // without seasons until finished
    std::vector<std::vector<int>> m_seasonNumbers; // per series: its seasons as they first appeared
    // Every episode in one list on huge pages, in arrival order until finished, then in series
    // order: the seasons are runs of it. Kept off the heap, where a quarter of a million
    // entries' episodes were thousands of small-page faults and a copy at each season's growth.
    QList<SeriesEpisode> m_episodes;
    std::vector<Placed> m_placed;
    QHash<QString, qsizetype> m_seriesByKey;
    qsizetype m_lastSeries = -1;
    QString m_lastSeriesTitle;
    const QRegularExpression m_episodePattern;
};

} // namespace zelvani
