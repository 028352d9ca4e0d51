#include "m3useries.h"

#include "hugepages.h"
#include "m3uclassify.h"
#include "m3utext.h"
#include "textscan.h"

#include <algorithm>

namespace zelvani {

using namespace m3utext;

namespace {

// items[to[i]] becomes the item that was at i, for a permutation `to`, where they are: cycle
// by cycle, each item carried along once.
template <typename T> void scatter(T *items, const std::vector<quint32> &to)
{
    std::vector<bool> done(to.size());
    for (size_t start = 0; start < to.size(); ++start) {
        if (done[start])
            continue;
        T carried = std::move(items[start]); // the item that was at `at`
        size_t at = start;
        for (;;) {
            done[at] = true;
            const size_t target = to[at];
            if (target == start) {
                items[start] = std::move(carried);
                break;
            }
            T next = std::move(items[target]);
            items[target] = std::move(carried);
            carried = std::move(next);
            at = target;
        }
    }
}

} // namespace

M3uSeriesBuilder::M3uSeriesBuilder(qint64 sizeHint, const ReadProgress *progress)
    : m_episodesRunway(progress), m_episodePattern(episodePattern(), QRegularExpression::CaseInsensitiveOption)
{
    // As for the live and movie lists: room that stays unused is never touched.
    const qsizetype room = qsizetype(std::max<qint64>(sizeHint, 0) / 110) + 16;
    m_episodes.reserve(room);
    m_episodeSeries.reserve(size_t(room));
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
    if (index < 0 || m_series.at(index).regionCode != entry.regionCode || m_lastSeriesTitle != seriesTitle) {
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
    SeriesEntry &series = m_series[index];
    if (series.coverUrl.isEmpty() && !entry.logoUrl.isEmpty())
        series.coverUrl = entry.logoUrl;
    // Series rarely have more than a few dozen seasons: a linear search beats hashing here.
    std::vector<int> &seasons = m_seasonNumbers[size_t(index)];
    if (std::find(seasons.begin(), seasons.end(), season) == seasons.end())
        seasons.push_back(season);
    m_episodeSeries.push_back(quint32(index));
    m_episodes.emplaceBack(SeriesEpisode{season, episode, std::move(entry)});
    followList(m_episodesRunway, m_episodes);
}

M3uSeriesBuilder::Finished M3uSeriesBuilder::finish()
{
    // Each series' id is its region, "::" and its lower-cased title: the sort key is in it.
    std::vector<std::pair<QStringView, quint32>> byTitle;
    byTitle.reserve(size_t(m_series.size()));
    for (qsizetype i = 0; i < m_series.size(); ++i) {
        const SeriesEntry &series = m_series.at(i);
        byTitle.emplace_back(QStringView(series.id).sliced(series.regionCode.size() + 2), quint32(i));
    }
    // Stable, so equal titles keep their arrival order from one load to the next.
    std::stable_sort(byTitle.begin(), byTitle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    // The episodes' final order: series by title, seasons as they first appeared, episodes by
    // number and, for equal numbers, as they arrived. Each season is one run of the list; the
    // runs are counted out, and every episode goes to the next place of its run.
    std::vector<quint32> firstRun(byTitle.size());
    quint32 runs = 0;
    for (const auto &item : byTitle) {
        firstRun[item.second] = runs;
        runs += quint32(m_seasonNumbers[item.second].size());
    }
    std::vector<quint32> runEnd(size_t(runs) + 1);
    std::vector<quint32> &place = m_episodeSeries;
    for (size_t k = 0; k < place.size(); ++k) {
        const quint32 series = place[k];
        const std::vector<int> &seasons = m_seasonNumbers[series];
        const auto slot = std::find(seasons.begin(), seasons.end(), m_episodes.at(qsizetype(k)).season);
        place[k] = firstRun[series] + quint32(slot - seasons.begin());
        ++runEnd[place[k] + 1];
    }
    for (size_t run = 1; run <= runs; ++run)
        runEnd[run] += runEnd[run - 1];
    for (quint32 &p : place)
        p = runEnd[p]++; // runEnd[run] ends as the end of that run
    SeriesEpisode *const episodes = m_episodes.data();
    scatter(episodes, place);
    const auto byNumber = [](const SeriesEpisode &a, const SeriesEpisode &b) { return a.episode < b.episode; };
    for (quint32 run = 0; run < runs; ++run) {
        SeriesEpisode *const first = episodes + (run == 0 ? 0 : runEnd[run - 1]);
        SeriesEpisode *const last = episodes + runEnd[run];
        // Seasons mostly arrive in order.
        if (!std::is_sorted(first, last, byNumber))
            std::stable_sort(first, last, byNumber);
    }

    // The series in title order where they are; then their seasons, runs of the one list.
    std::vector<quint32> rank(byTitle.size());
    for (size_t r = 0; r < byTitle.size(); ++r)
        rank[byTitle[r].second] = quint32(r);
    scatter(m_series.data(), rank);
    for (size_t r = 0; r < byTitle.size(); ++r) {
        SeriesEntry &series = m_series[qsizetype(r)];
        const std::vector<int> &seasons = m_seasonNumbers[byTitle[r].second];
        for (size_t slot = 0; slot < seasons.size(); ++slot) {
            const quint32 run = firstRun[byTitle[r].second] + quint32(slot);
            const quint32 begin = run == 0 ? 0 : runEnd[run - 1];
            series.seasons.appendRun(seasons[slot], m_episodes, qsizetype(begin), qsizetype(runEnd[run] - begin));
        }
        series.episodeCount = series.seasons.episodeCount();
    }

    Finished finished{std::move(m_series), std::move(m_episodes), std::move(m_episodeSeries)};
    m_series = {};
    m_episodes = {};
    m_episodeSeries = {};
    std::vector<std::vector<int>>().swap(m_seasonNumbers);
    m_seriesByKey.clear();
    m_lastSeries = -1;
    return finished;
}

} // namespace zelvani
