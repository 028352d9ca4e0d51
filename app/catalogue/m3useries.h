#pragma once

// The series side of the M3U reader: episodes gathered into series by region and title as the
// playlist is read, each season in the order of its episodes' arrival until the file is done.

#include "hugepages.h"
#include "librarymodel.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace zelvani {

class M3uSeriesBuilder
{
public:
    // `sizeHint`: the playlist's size in bytes, to reserve room for its episodes; `progress`,
    // how far it is read, for their huge pages (none: all of them on huge pages).
    explicit M3uSeriesBuilder(qint64 sizeHint = 0, const ReadProgress *progress = nullptr);

    // Files an episode into its series: by its region code and the series title that its
    // title holds (with season and episode numbers, 1 when absent).
    void addEpisode(PlaylistEntry &&entry);
    struct Finished {
        QList<SeriesEntry> series;
        QList<SeriesEpisode> episodes; // all of them, in series order: the seasons are runs of it
        std::vector<quint32> perEpisode; // room for a number per episode, for the caller
    };
    // Every series with its seasons (each sorted by episode number), sorted by lower-cased
    // title. The builder is empty afterwards.
    Finished finish();

private:
    QList<SeriesEntry> m_series; // without seasons until finished
    std::vector<std::vector<int>> m_seasonNumbers; // per series: its seasons as they first appeared
    // Every episode in one list on huge pages, in arrival order until finished, then in series
    // order: the seasons are runs of it. Kept off the heap, where a quarter of a million
    // entries' episodes were thousands of small-page faults and a copy at each season's growth.
    QList<SeriesEpisode> m_episodes;
    PageRunway m_episodesRunway;
    // Per episode in arrival order: its series; while finishing, its season's run, then its place.
    std::vector<quint32> m_episodeSeries;
    QHash<QString, qsizetype> m_seriesByKey;
    qsizetype m_lastSeries = -1;
    QString m_lastSeriesTitle;
    const QRegularExpression m_episodePattern;
};

} // namespace zelvani
