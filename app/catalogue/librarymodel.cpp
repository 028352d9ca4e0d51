#include "librarymodel.h"

#include <algorithm>

namespace zelvani {

QString mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Live:
        return QStringLiteral("live");
    case MediaKind::Movie:
        return QStringLiteral("movie");
    case MediaKind::Series:
        return QStringLiteral("series");
    }
    return QString();
}

QList<int> SeasonMap::seasonNumbers() const
{
    QList<int> numbers;
    numbers.reserve(size());
    for (const auto &season : m_seasons)
        numbers.append(season.first);
    return numbers;
}

QList<SeriesEpisode> SeasonMap::episodes(int season) const
{
    for (const auto &entry : m_seasons)
        if (entry.first == season)
            return entry.second;
    return {};
}

bool SeasonMap::contains(int season) const
{
    return std::any_of(m_seasons.begin(), m_seasons.end(), [season](const Season &s) { return s.first == season; });
}

int SeasonMap::episodeCount() const
{
    int count = 0;
    for (const auto &season : m_seasons)
        count += int(season.second.size());
    return count;
}

void SeasonMap::append(int season, const SeriesEpisode &episode)
{
    // Series rarely have more than a few dozen seasons: a linear search beats hashing here.
    for (auto it = m_seasons.rbegin(); it != m_seasons.rend(); ++it) {
        if (it->first == season) {
            it->second.append(episode);
            return;
        }
    }
    m_seasons.emplace_back(season, QList<SeriesEpisode>{episode});
}

void SeasonMap::setSeason(int season, QList<SeriesEpisode> episodes)
{
    for (auto &entry : m_seasons) {
        if (entry.first == season) {
            entry.second = std::move(episodes);
            return;
        }
    }
    m_seasons.emplace_back(season, std::move(episodes));
}

void SeasonMap::sortEpisodes()
{
    for (auto &season : m_seasons)
        std::stable_sort(season.second.begin(), season.second.end(),
                         [](const SeriesEpisode &a, const SeriesEpisode &b) { return a.episode < b.episode; });
}

SeriesEntry SeriesEntry::withSeasons(SeasonMap newSeasons) const
{
    SeriesEntry copy = *this;
    copy.seasons = std::move(newSeasons);
    copy.episodeCount = copy.seasons.episodeCount();
    return copy;
}

} // namespace zelvani
