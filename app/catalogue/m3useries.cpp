#include "m3useries.h"

#include "m3uclassify.h"
#include "m3utext.h"
#include "textscan.h"

#include <algorithm>

namespace zelvani {

using namespace m3utext;

M3uSeriesBuilder::M3uSeriesBuilder() : m_episodePattern(episodePattern(), QRegularExpression::CaseInsensitiveOption) {}

void M3uSeriesBuilder::addEpisode(PlaylistEntry &&entry)
{
    // The series title as a view into the episode's title: an episode of the series read last
    // allocates nothing, so the season it joins can keep growing in place at the heap's end.
    QStringView seriesTitle = entry.title;
    int season = 1;
    int episode = 1;
    // The pattern matched by hand (as for titles, the tests hold the two to the same results);
    // the expression itself only for the rare titles the hand matcher is unsure about.
    const EpisodeNumbers numbers =
        mayHoldEpisodeNumbers(entry.title) ? matchEpisodeNumbers(entry.title) : EpisodeNumbers{};
    QString matchedTitle; // the rare title the expression reads
    if (numbers.matched) {
        seriesTitle = textscan::trimmedView(seriesTitle.first(numbers.titleLength));
        season = numbers.season;
        episode = numbers.episode;
    } else if (numbers.unsure) {
        const QRegularExpressionMatch match = m_episodePattern.match(entry.title);
        if (match.hasMatch()) {
            matchedTitle = match.captured(1);
            seriesTitle = textscan::trimmedView(matchedTitle);
            const auto number = [&match](int first, int second) {
                bool ok = false;
                QStringView digits = match.capturedView(first);
                if (digits.isEmpty())
                    digits = match.capturedView(second);
                const int value = digits.toInt(&ok);
                return ok ? value : 1;
            };
            season = number(2, 4);
            episode = number(3, 5);
        }
    }
    seriesTitle = seriesTitleWithoutTail(seriesTitle);
    if (seriesTitle.isEmpty())
        seriesTitle = entry.title;

    // Episodes of one series mostly follow each other: same region and title, same series.
    qsizetype index = m_lastSeries;
    if (index < 0 || m_series[size_t(index)].regionCode != entry.regionCode || m_lastSeriesTitle != seriesTitle) {
        const QString title = seriesTitle.size() == entry.title.size() ? entry.title : seriesTitle.toString();
        const QString key = entry.regionCode + QStringLiteral("::") + title.toLower();
        auto it = m_seriesByKey.constFind(key);
        if (it == m_seriesByKey.constEnd()) {
            index = qsizetype(m_series.size());
            m_seriesByKey.insert(key, index);
            SeriesEntry series;
            series.id = key;
            series.title = title;
            series.coverUrl = entry.logoUrl;
            series.group = entry.group;
            series.regionCode = entry.regionCode;
            series.regionName = entry.regionName;
            series.quality = entry.quality;
            m_series.push_back(std::move(series));
        } else {
            index = it.value();
        }
        m_lastSeries = index;
        m_lastSeriesTitle = title;
    }
    SeriesEntry &series = m_series[size_t(index)];
    if (series.coverUrl.isEmpty() && !entry.logoUrl.isEmpty())
        series.coverUrl = entry.logoUrl;
    series.seasons.append(season, SeriesEpisode{season, episode, std::move(entry)});
}

std::vector<SeriesEntry> M3uSeriesBuilder::finish()
{
    std::vector<std::pair<QString, qsizetype>> byTitle;
    byTitle.reserve(m_series.size());
    for (qsizetype i = 0; i < qsizetype(m_series.size()); ++i) {
        SeriesEntry &series = m_series[size_t(i)];
        series.seasons.sortEpisodes();
        series.episodeCount = series.seasons.episodeCount();
        byTitle.emplace_back(series.title.toLower(), i);
    }
    // Stable, so equal titles keep their arrival order from one load to the next.
    std::stable_sort(byTitle.begin(), byTitle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<SeriesEntry> sorted;
    sorted.reserve(byTitle.size());
    for (const auto &item : byTitle)
        sorted.push_back(std::move(m_series[size_t(item.second)]));
    std::vector<SeriesEntry>().swap(m_series);
    m_seriesByKey.clear();
    m_lastSeries = -1;
    return sorted;
}

} // namespace zelvani
