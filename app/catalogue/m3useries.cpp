#include "m3useries.h"

#include "hugepages.h"
#include "m3uclassify.h"
#include "m3utext.h"
#include "textscan.h"

#include <algorithm>
#include <tuple>

namespace zelvani {

using namespace m3utext;

M3uSeriesBuilder::M3uSeriesBuilder(qint64 sizeHint)
    : m_episodePattern(episodePattern(), QRegularExpression::CaseInsensitiveOption)
{
    // As for the live and movie lists: room that stays unused is never touched.
    const qsizetype room = qsizetype(std::max<qint64>(sizeHint, 0) / 110) + 16;
    reserveOnHugePages(m_episodes, room);
    m_placed.reserve(size_t(room));
}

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
            m_seasonNumbers.emplace_back();
        } else {
            index = it.value();
        }
        m_lastSeries = index;
        m_lastSeriesTitle = title;
    }
    SeriesEntry &series = m_series[size_t(index)];
    if (series.coverUrl.isEmpty() && !entry.logoUrl.isEmpty())
        series.coverUrl = entry.logoUrl;
    // Series rarely have more than a few dozen seasons: a linear search beats hashing here.
    std::vector<int> &seasons = m_seasonNumbers[size_t(index)];
    auto slot = std::find(seasons.begin(), seasons.end(), season);
    if (slot == seasons.end())
        slot = seasons.insert(seasons.end(), season);
    m_placed.push_back({quint32(index), quint32(slot - seasons.begin()), episode, quint32(m_episodes.size())});
    m_episodes.emplaceBack(SeriesEpisode{season, episode, std::move(entry)});
}

std::vector<SeriesEntry> M3uSeriesBuilder::finish()
{
    std::vector<std::pair<QString, qsizetype>> byTitle;
    byTitle.reserve(m_series.size());
    for (qsizetype i = 0; i < qsizetype(m_series.size()); ++i)
        byTitle.emplace_back(m_series[size_t(i)].title.toLower(), i);
    // Stable, so equal titles keep their arrival order from one load to the next.
    std::stable_sort(byTitle.begin(), byTitle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<quint32> rank(m_series.size());
    for (size_t r = 0; r < byTitle.size(); ++r)
        rank[size_t(byTitle[r].second)] = quint32(r);

    // The episodes' final order: series by title, seasons as they first appeared, episodes by
    // number and, for equal numbers, as they arrived (what sorting each season stably gives).
    for (Placed &placed : m_placed)
        placed.series = rank[placed.series];
    std::sort(m_placed.begin(), m_placed.end(), [](const Placed &a, const Placed &b) {
        return std::tie(a.series, a.seasonSlot, a.episode, a.arrival) <
               std::tie(b.series, b.seasonSlot, b.episode, b.arrival);
    });
    // Put into that order where they are, cycle by cycle: each episode moves once.
    SeriesEpisode *episodes = m_episodes.data();
    std::vector<bool> done(m_placed.size());
    for (size_t start = 0; start < m_placed.size(); ++start) {
        if (done[start])
            continue;
        SeriesEpisode first = std::move(episodes[start]);
        size_t at = start;
        for (;;) {
            done[at] = true;
            const size_t from = m_placed[at].arrival;
            if (from == start) {
                episodes[at] = std::move(first);
                break;
            }
            episodes[at] = std::move(episodes[from]);
            at = from;
        }
    }

    std::vector<SeriesEntry> sorted;
    sorted.reserve(byTitle.size());
    for (const auto &item : byTitle)
        sorted.push_back(std::move(m_series[size_t(item.second)]));
    for (size_t begin = 0; begin < m_placed.size();) {
        const Placed &run = m_placed[begin];
        size_t end = begin + 1;
        while (end < m_placed.size() && m_placed[end].series == run.series && m_placed[end].seasonSlot == run.seasonSlot)
            ++end;
        const int season = m_seasonNumbers[size_t(byTitle[run.series].second)][run.seasonSlot];
        sorted[run.series].seasons.appendRun(season, m_episodes, qsizetype(begin), qsizetype(end - begin));
        begin = end;
    }
    for (SeriesEntry &series : sorted)
        series.episodeCount = series.seasons.episodeCount();

    std::vector<SeriesEntry>().swap(m_series);
    std::vector<std::vector<int>>().swap(m_seasonNumbers);
    std::vector<Placed>().swap(m_placed);
    m_episodes = {};
    m_seriesByKey.clear();
    m_lastSeries = -1;
    return sorted;
}

} // namespace zelvani
