/*
 * Backs a title's details page. It matches the metadata item against the playlist's title index to
 * get movie or series versions, fetches the title's details and the episodes of each season, and
 * derives the header, the version and season lists, and the episode tiles. start runs once: it
 * matches m_item and loads the details, and the details answer matches again against the fetched
 * item and picks a first season. Every change goes through refresh, which rebuilds the tiles and
 * emits stateChanged. The episode lists of series versions come from the Xtream client in batches,
 * guarded by a generation counter.
 */
#include "titledetailscontroller.h"

#include "apperror.h"
#include "futureutil.h"
#include "metadataclient.h"
#include "trailerresolver.h"
#include "vodformat.h"
#include "xtreamclient.h"

#include <algorithm>

namespace zelvani {

namespace {

// A function-local static that starts as TrailerResolver::prefetchTrailer; setTrailerPrefetchHook
// replaces it, and an empty function turns the prefetch off because loadTitleDetails checks it
// before calling.
std::function<void(const QString &)> &trailerPrefetchHook()
{
    static std::function<void(const QString &)> hook = &TrailerResolver::prefetchTrailer;
    return hook;
}

QList<PlaylistEntry> entriesOf(const QList<SeriesEpisode> &episodes)
{
    QList<PlaylistEntry> entries;
    entries.reserve(episodes.size());
    for (const SeriesEpisode &episode : episodes)
        entries.append(episode.entry);
    return entries;
}

const TitleIndex &emptyIndex()
{
    // Built once and used in matchTitleToPlaylist whenever no title index has been set.
    static const TitleIndexPtr index = buildTitleIndex(nullptr);
    return *index;
}

} // namespace

void setTrailerPrefetchHook(std::function<void(const QString &key)> hook)
{
    trailerPrefetchHook() = std::move(hook);
}

TitleDetailsController::TitleDetailsController(QObject *parent)
    : QObject(parent), m_episodes(new EpisodeListModel(this)), m_similar(new PosterListModel(this))
{
    // refresh emits stateChanged, so after every refresh the versions and seasons lists are
    // rebuilt and compared.
    connect(this, &TitleDetailsController::stateChanged, this, &TitleDetailsController::announceLists);
}

void TitleDetailsController::announceLists()
{
    // The signals fire only when the rebuilt list differs, so views are not reset on every
    // refresh.
    if (QVariantList now = buildVersions(); now != m_versions) {
        m_versions = std::move(now);
        Q_EMIT versionsChanged();
    }
    if (QVariantList now = buildSeasons(); now != m_seasons) {
        m_seasons = std::move(now);
        Q_EMIT seasonsChanged();
    }
}

TitleDetailsController::~TitleDetailsController() = default;

void TitleDetailsController::setItemValue(const QVariant &value)
{
    setItem(value.value<MetadataItem>());
}

void TitleDetailsController::setItem(const MetadataItem &item)
{
    // Before start the page redraws from the new item; after start, a new item is neither matched
    // again nor fetched again.
    m_item = item;
    Q_EMIT inputsChanged();
    if (!m_started)
        Q_EMIT stateChanged();
}

void TitleDetailsController::setServerUrl(const QString &url)
{
    m_serverUrl = url;
    Q_EMIT inputsChanged();
}

void TitleDetailsController::setTitleIndex(TitleIndexPtr index)
{
    // Before start the index is always stored. After start the same pointer is ignored, and a new
    // one triggers a fresh match against displayItem().
    if (m_started && index == m_index)
        return;
    m_index = std::move(index);
    Q_EMIT inputsChanged();
    // A page opened while the tab's index was still being built matches once the index is there.
    if (m_started)
        matchTitleToPlaylist(displayItem());
}

void TitleDetailsController::setXtreamClient(std::shared_ptr<XtreamClient> client)
{
    m_client = std::move(client);
    Q_EMIT inputsChanged();
}

void TitleDetailsController::start()
{
    // Matching and the details fetch happen once per controller; a second call does nothing.
    if (m_started)
        return;
    m_started = true;
    matchTitleToPlaylist(m_item);
    loadTitleDetails();
}

// ---- derived values ----

std::optional<PlaylistEntry> TitleDetailsController::currentMovieVersion() const
{
    if (m_movieVersions.isEmpty())
        return std::nullopt;
    // The clamp keeps a stale selection in range: m_selectedVersion 5 with 3 versions picks index
    // 2.
    return m_movieVersions.at(std::clamp<qsizetype>(m_selectedVersion, 0, m_movieVersions.size() - 1));
}

std::optional<SeriesEntry> TitleDetailsController::currentSeriesVersion() const
{
    if (m_seriesVersions.isEmpty())
        return std::nullopt;
    return m_seriesVersions.at(std::clamp<qsizetype>(m_selectedVersion, 0, m_seriesVersions.size() - 1));
}

std::optional<VersionLabel> TitleDetailsController::currentVersionLabel() const
{
    if (m_versionLabels.isEmpty())
        return std::nullopt;
    return m_versionLabels.at(std::clamp<qsizetype>(m_selectedVersion, 0, m_versionLabels.size() - 1));
}

std::optional<SeriesEpisode> TitleDetailsController::firstEpisode() const
{
    if (displayItem().mediaType != QLatin1String("tv"))
        return std::nullopt;
    const std::optional<SeriesEntry> series = currentSeriesVersion();
    if (!series || series->seasons.isEmpty())
        return std::nullopt;
    // Seasons are pairs of a number and its episodes; the lowest number wins, so a season numbered
    // 0 comes before season 1, and its first listed episode is returned.
    const auto lowest = std::min_element(series->seasons.begin(), series->seasons.end(),
                                         [](const auto &a, const auto &b) { return a.first < b.first; });
    if (lowest->second.isEmpty())
        return std::nullopt;
    return lowest->second.first();
}

std::optional<PlaylistEntry> TitleDetailsController::playTarget() const
{
    const QString &type = displayItem().mediaType;
    if (type == QLatin1String("movie"))
        return currentMovieVersion();
    if (type == QLatin1String("tv")) {
        if (const std::optional<SeriesEpisode> first = firstEpisode())
            return first->entry;
    }
    // Any media type other than "movie" or "tv" has no target.
    return std::nullopt;
}

QString TitleDetailsController::primaryButtonLabel() const
{
    QString label;
    if (displayItem().mediaType == QLatin1String("movie")) {
        label = QStringLiteral("Play Movie");
    } else {
        const std::optional<SeriesEpisode> first = firstEpisode();
        // Without a matched episode the button still reads "Play S01E01". The version subtitle is
        // appended only when there are several versions.
        label = QStringLiteral("Play ") + (first ? episodeCode(first->season, first->episode) : QStringLiteral("S01E01"));
    }
    if (const std::optional<VersionLabel> current = currentVersionLabel(); current && severalVersions())
        label += QStringLiteral(" · ") + current->subtitle;
    return label;
}

bool TitleDetailsController::showEpisodes() const
{
    return displayItem().isSeries() && m_details && !m_details->seasons.isEmpty();
}

QVariantMap TitleDetailsController::header() const
{
    const MetadataItem &item = displayItem();
    QVariantMap map{{QStringLiteral("title"), item.title},
                    {QStringLiteral("kindBadge"), item.mediaType == QLatin1String("movie") ? QStringLiteral("MOVIE")
                                                                                          : QStringLiteral("SERIES")},
                    {QStringLiteral("year"), item.year},
                    {QStringLiteral("ratingText"), formatRating(item.rating)},
                    {QStringLiteral("overview"), item.overview},
                    {QStringLiteral("posterUrl"), item.posterLargeUrl},
                    {QStringLiteral("backdropUrl"), item.backdropUrl},
                    {QStringLiteral("isTv"), item.mediaType == QLatin1String("tv")}};
    // These keys are inserted even without details, as empty values, so the map always has the
    // same set of keys.
    QString runtime, seasonCount, tagline, trailerKey;
    QStringList genres;
    if (m_details) {
        runtime = formatRuntime(m_details->runtime);
        if (item.mediaType == QLatin1String("tv") && m_details->numberOfSeasons > 0)
            seasonCount = seasonCountText(m_details->numberOfSeasons);
        tagline = m_details->tagline;
        genres = m_details->genres;
        trailerKey = m_details->trailerKey;
    }
    map.insert(QStringLiteral("runtimeText"), runtime);
    map.insert(QStringLiteral("seasonCountText"), seasonCount);
    map.insert(QStringLiteral("tagline"), tagline);
    map.insert(QStringLiteral("genres"), genres);
    map.insert(QStringLiteral("hasTrailer"), !trailerKey.isEmpty());
    QString availability;
    // The availability text stays empty without a play target. With 3 version labels it reads "3
    // Versions Available".
    if (hasPlayTarget()) {
        const std::optional<VersionLabel> current = currentVersionLabel();
        if (severalVersions())
            availability = QString::number(m_versionLabels.size()) + QStringLiteral(" Versions Available");
        else if (current && !current->subtitle.isEmpty())
            availability = QStringLiteral("In Playlist · ") + current->subtitle;
        else
            availability = QStringLiteral("In Your Playlist");
    }
    map.insert(QStringLiteral("availabilityText"), availability);
    const std::optional<VersionLabel> current = currentVersionLabel();
    map.insert(QStringLiteral("versionLanguage"), current ? current->language : QString());
    map.insert(QStringLiteral("versionSubtitle"), current ? current->subtitle : QString());
    return map;
}

QVariantList TitleDetailsController::buildVersions() const
{
    QVariantList list;
    const bool tv = displayItem().mediaType == QLatin1String("tv");
    for (qsizetype i = 0; i < m_versionLabels.size(); ++i) {
        const VersionLabel &label = m_versionLabels.at(i);
        QString episodes;
        // Labels and series versions share indices; a tv version with 12 episodes gets "12 eps",
        // and movies or empty counts get "".
        if (tv && i < m_seriesVersions.size() && m_seriesVersions.at(i).episodeCount > 0)
            episodes = QString::number(m_seriesVersions.at(i).episodeCount) + QStringLiteral(" eps");
        list.append(QVariantMap{{QStringLiteral("language"), label.language},
                                {QStringLiteral("subtitle"), label.subtitle},
                                {QStringLiteral("tag"), label.tag},
                                {QStringLiteral("episodesText"), episodes}});
    }
    return list;
}

QVariantList TitleDetailsController::buildSeasons() const
{
    QVariantList list;
    if (!m_details)
        return list;
    for (const MetadataSeason &season : m_details->seasons)
        list.append(QVariantMap{
            {QStringLiteral("number"), season.seasonNumber},
            {QStringLiteral("label"), season.name.isEmpty() ? QStringLiteral("Season ") + QString::number(season.seasonNumber)
                                                            : season.name}});
    return list;
}

QVariantList TitleDetailsController::cast() const
{
    QVariantList list;
    if (!m_details)
        return list;
    for (const CastMember &member : m_details->cast)
        list.append(QVariantMap{{QStringLiteral("name"), member.name},
                                {QStringLiteral("character"), member.character},
                                {QStringLiteral("profileUrl"), member.profileUrl}});
    return list;
}

// ---- operations ----

void TitleDetailsController::refresh()
{
    // The tiles of the selected season for the current version.
    QList<EpisodeTile> tiles;
    const std::optional<SeriesEntry> series = currentSeriesVersion();
    // A season that has not been fetched gives an empty list, so it shows no tiles until its
    // episodes arrive.
    for (const MetadataEpisode &episode : m_seasonEpisodes.value(m_selectedSeason)) {
        EpisodeTile tile;
        tile.episode = episode;
        if (series)
            tile.ownEntry = bestEpisodeItem(*series, int(episode.seasonNumber), int(episode.episodeNumber));
        // Other versions are offered only when the current version lacks the episode and there are
        // at least two versions to choose from.
        if (!tile.ownEntry && m_seriesVersions.size() >= 2)
            tile.otherChoices = episodeVersionChoices(int(episode.seasonNumber), int(episode.episodeNumber));
        tiles.append(std::move(tile));
    }
    m_episodes->setTiles(std::move(tiles));
    Q_EMIT stateChanged();
}

void TitleDetailsController::matchTitleToPlaylist(const MetadataItem &item)
{
    // The index chosen here falls back to the shared one from buildTitleIndex(nullptr) when none
    // is set.
    const TitleIndex &index = m_index ? *m_index : emptyIndex();
    if (item.mediaType == QLatin1String("movie")) {
        m_movieVersions = index.matchMovies(item);
        m_versionLabels = labelMovieVersions(m_movieVersions);
    } else {
        // Series whose episodes are already loaded survive the new match.
        QHash<QString, SeriesEntry> loaded;
        // A fresh match would otherwise replace loaded series with copies that have no episodes;
        // the ids pair them up.
        for (const SeriesEntry &series : std::as_const(m_seriesVersions))
            if (!series.seasons.isEmpty())
                loaded.insert(series.id, series);
        QList<SeriesEntry> matched = index.matchSeries(item);
        for (SeriesEntry &series : matched)
            if (const auto it = loaded.constFind(series.id); it != loaded.constEnd())
                series = *it;
        m_seriesVersions = std::move(matched);
        m_versionLabels = labelSeriesVersions(m_seriesVersions);
        // This fetches episode lists only for the matched versions that still need them.
        loadSeriesVersionEpisodes();
    }
    // A new match can have fewer versions than before, so an out-of-range selection falls back to
    // the first.
    if (m_selectedVersion >= m_versionLabels.size())
        m_selectedVersion = 0;
    refresh();
}

void TitleDetailsController::loadTitleDetails()
{
    // Clearing the error and refreshing before the fetch lets the page show the loading state.
    m_detailsLoading = true;
    m_error.reset();
    refresh();
    whenDone(
        fetchMetadataDetails(m_serverUrl, m_item.mediaType, m_item.id), this,
        [this](const MetadataDetails &details) {
            m_details = details;
            // The similar titles get no index, so none of them is marked as in the library.
            m_similar->setItems(details.similar, nullptr);
            m_detailsLoading = false;
            // The match is redone with the item the server returned.
            matchTitleToPlaylist(details.item);
            const QString key = details.trailerKey.trimmed();
            if (!key.isEmpty() && trailerPrefetchHook())
                trailerPrefetchHook()(key);
            // Season pick: the first season numbered above 0 that the current version holds, else
            // the first numbered above 0, else the first listed. For seasons 0, 1 and 2 where the
            // version holds only 2, season 2 is chosen.
            if (details.item.mediaType == QLatin1String("tv") && !details.seasons.isEmpty()) {
                const std::optional<SeriesEntry> series = currentSeriesVersion();
                const MetadataSeason *chosen = nullptr;
                for (const MetadataSeason &season : details.seasons)
                    if (season.seasonNumber > 0 && (!series || versionHasSeason(*series, int(season.seasonNumber)))) {
                        chosen = &season;
                        break;
                    }
                if (!chosen)
                    for (const MetadataSeason &season : details.seasons)
                        if (season.seasonNumber > 0) {
                            chosen = &season;
                            break;
                        }
                if (!chosen)
                    chosen = &details.seasons.first();
                selectSeason(int(chosen->seasonNumber));
            }
        },
        [this](std::exception_ptr error) {
            m_detailsLoading = false;
            m_error = userMessage(errorMessage(error));
            refresh();
        });
}

bool TitleDetailsController::versionHasSeason(const SeriesEntry &series, int season) const
{
    return !series.seasons.episodes(season).isEmpty();
}

void TitleDetailsController::selectSeason(int season)
{
    m_selectedSeason = season;
    // A cached or pending season is only redrawn, so one season is never requested twice at the
    // same time.
    if (m_seasonEpisodes.contains(season) || m_seasonsInFlight.contains(season)) {
        refresh();
        return;
    }
    m_seasonsInFlight.insert(season);
    refresh();
    whenDone(
        fetchSeasonEpisodes(m_serverUrl, m_item.id, season), this,
        [this, season](const QList<MetadataEpisode> &episodes) {
            m_seasonsInFlight.remove(season);
            m_seasonEpisodes.insert(season, episodes);
            refresh();
        },
        [this, season](std::exception_ptr) {
            // Not kept: the season shows no episode details, and selecting it again asks again.
            m_seasonsInFlight.remove(season);
            refresh();
        });
}

void TitleDetailsController::replaceSeries(const SeriesEntry &answer)
{
    // Every version with the answer's id is replaced.
    for (SeriesEntry &series : m_seriesVersions)
        if (series.id == answer.id)
            series = answer;
}

void TitleDetailsController::loadSeriesVersionEpisodes()
{
    // Without a client no episode lists are fetched, and m_seriesInfoLoading is left as it was.
    if (!m_client)
        return;
    QList<SeriesEntry> pending;
    for (const SeriesEntry &series : std::as_const(m_seriesVersions))
        if (series.needsSeriesInfo())
            pending.append(series);
    if (pending.isEmpty())
        return;
    // Raising the generation makes any batch chain still running drop its answers.
    const int generation = ++m_requestGeneration;
    m_seriesInfoLoading = true;
    runSeriesInfoBatch(generation, std::move(pending), 0);
}

void TitleDetailsController::runSeriesInfoBatch(int generation, QList<SeriesEntry> pending, qsizetype offset)
{
    struct Batch {
        QList<std::optional<SeriesEntry>> answers;
        int remaining = 0;
        bool failed = false;
    };
    // With 7 pending series and a batch size of 3, batches start at offsets 0, 3 and 6, and the
    // one at 6 is last because 6 + 1 >= 7.
    const QList<SeriesEntry> batch = pending.mid(offset, seriesInfoBatchSize);
    // The callbacks share this state. The answers are stored by position, so they are applied in
    // the pending order whatever order they arrive in.
    auto state = std::make_shared<Batch>();
    state->answers.resize(batch.size());
    state->remaining = int(batch.size());
    const bool last = offset + batch.size() >= pending.size();

    auto settle = [this, state, generation, pending, offset, last] {
        // Only the callback that settles the batch's last request goes on.
        if (--state->remaining > 0)
            return;
        if (generation != m_requestGeneration)
            return; // a newer load took over
        // Every answer of the batch applies, also when another of its requests failed.
        for (const std::optional<SeriesEntry> &answer : std::as_const(state->answers))
            if (answer)
                replaceSeries(*answer);
        if (state->failed || last)
            m_seriesInfoLoading = false;
        // Only the first batch may move the selection to a season that the current version holds.
        if (offset == 0)
            moveToSeasonOfVersion(true);
        refresh();
        // A failure ends the chain: the batches after it are never requested.
        if (!state->failed && !last)
            runSeriesInfoBatch(generation, pending, offset + seriesInfoBatchSize);
    };
    for (qsizetype i = 0; i < batch.size(); ++i) {
        whenDone(
            m_client->fetchSeriesInfo(batch.at(i)), this,
            [state, i, settle](const SeriesEntry &answer) {
                state->answers[i] = answer;
                settle();
            },
            [state, settle](std::exception_ptr) {
                state->failed = true;
                settle();
            });
    }
}

void TitleDetailsController::moveToSeasonOfVersion(bool afterBatch)
{
    const std::optional<SeriesEntry> series = currentSeriesVersion();
    // Nothing moves while the selected season is held by the current version, or while there is no
    // version or no season list.
    if (!series || !m_details || m_details->seasons.isEmpty() || versionHasSeason(*series, m_selectedSeason))
        return;
    const QList<MetadataSeason> &seasons = m_details->seasons;
    std::optional<qint64> target;
    for (const MetadataSeason &season : seasons)
        if (season.seasonNumber > 0 && versionHasSeason(*series, int(season.seasonNumber))) {
            target = season.seasonNumber;
            break;
        }
    // After a batch the second pass is skipped, so with no held season the first listed season is
    // used.
    if (!target && !afterBatch)
        for (const MetadataSeason &season : seasons)
            if (season.seasonNumber > 0) {
                target = season.seasonNumber;
                break;
            }
    if (!target)
        target = seasons.first().seasonNumber;
    if (*target != m_selectedSeason)
        selectSeason(int(*target));
}

void TitleDetailsController::selectVersion(int index)
{
    // Out-of-range indices are ignored, and so is the selection.
    if (index < 0 || index >= m_versionLabels.size())
        return;
    m_selectedVersion = index;
    const std::optional<SeriesEntry> series = currentSeriesVersion();
    // A version whose episodes are missing is fetched on its own. This path refreshes without
    // moving the season.
    if (series && series->needsSeriesInfo() && m_client) {
        // Also ends a batch load in progress: its answers no longer apply.
        const int generation = ++m_requestGeneration;
        m_seriesInfoLoading = true;
        whenDone(
            m_client->fetchSeriesInfo(*series), this,
            [this, generation](const SeriesEntry &answer) {
                if (generation != m_requestGeneration)
                    return;
                replaceSeries(answer);
                m_seriesInfoLoading = false;
                refresh();
            },
            [this, generation](std::exception_ptr) {
                if (generation != m_requestGeneration)
                    return;
                m_seriesInfoLoading = false;
                refresh();
            });
        // This immediate refresh shows the loading state while the request runs.
        refresh();
        return;
    }
    moveToSeasonOfVersion(false);
    refresh();
}

QList<VersionChoice> TitleDetailsController::episodeVersionChoices(int season, int episode) const
{
    QList<VersionChoice> choices;
    for (qsizetype j = 0; j < m_seriesVersions.size(); ++j) {
        const SeriesEntry &series = m_seriesVersions.at(j);
        const std::optional<PlaylistEntry> entry = bestEpisodeItem(series, season, episode);
        if (!entry)
            continue;
        // The player gets the whole season of that version, or just the one entry when the season
        // lists none.
        QList<PlaylistEntry> entries = entriesOf(series.seasons.episodes(season));
        if (entries.isEmpty())
            entries = {*entry};
        // value(j) gives a default label if there are fewer labels than versions; j records the
        // version's position.
        choices.append({*entry, m_versionLabels.value(j), std::move(entries), int(j)});
    }
    return choices;
}

QList<VersionChoice> TitleDetailsController::movieVersionChoices() const
{
    QList<VersionChoice> choices;
    for (qsizetype j = 0; j < m_movieVersions.size(); ++j)
        choices.append({m_movieVersions.at(j), m_versionLabels.value(j), {m_movieVersions.at(j)}, int(j)});
    return choices;
}

QList<PlaylistEntry> TitleDetailsController::primaryEntries() const
{
    const std::optional<PlaylistEntry> target = playTarget();
    if (!target)
        return {};
    if (displayItem().mediaType == QLatin1String("movie"))
        return {*target};
    const std::optional<SeriesEntry> series = currentSeriesVersion();
    if (!series)
        return {*target};
    // Season after season in ascending number, as the first episode is found, so that
    // "Episode n of m" and previous/next follow the same order.
    std::vector<const SeasonMap::Season *> seasons;
    for (const SeasonMap::Season &season : series->seasons)
        seasons.push_back(&season);
    // The stable sort orders the seasons by number: seasons stored as 2 then 1 play as 1 then 2.
    std::stable_sort(seasons.begin(), seasons.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    QList<PlaylistEntry> entries;
    for (const SeasonMap::Season *season : seasons)
        entries.append(entriesOf(season->second));
    // When no season lists any episode, the target is played on its own.
    return entries.isEmpty() ? QList<PlaylistEntry>{*target} : entries;
}

QList<VersionChoice> TitleDetailsController::primaryChoices() const
{
    if (displayItem().mediaType == QLatin1String("movie"))
        return movieVersionChoices();
    const std::optional<SeriesEpisode> first = firstEpisode();
    return first ? episodeVersionChoices(first->season, first->episode) : QList<VersionChoice>();
}

void TitleDetailsController::playPrimary()
{
    if (const std::optional<PlaylistEntry> target = playTarget())
        openPlayerPage(*target, primaryChoices(), primaryEntries());
}

void TitleDetailsController::playEpisode(int row)
{
    if (row < 0 || row >= m_episodes->count())
        return;
    // The tile is copied because selectVersion below refreshes, which replaces the model's tiles.
    const EpisodeTile tile = m_episodes->tiles().at(row);
    const int season = int(tile.episode.seasonNumber);
    const int episode = int(tile.episode.episodeNumber);
    if (!tile.playable()) {
        Q_EMIT snackRequested(episodeNotAvailableText(season, episode), snackMs);
        return;
    }
    const QList<VersionChoice> choices = episodeVersionChoices(season, episode);
    // An episode missing from the current version plays from the first other version, which also
    // becomes the selected version.
    if (!tile.ownEntry) {
        const VersionChoice choice = tile.otherChoices.first();
        selectVersion(choice.position);
        QList<PlaylistEntry> entries;
        if (choice.position < m_seriesVersions.size())
            entries = entriesOf(m_seriesVersions.at(choice.position).seasons.episodes(season));
        openPlayerPage(choice.entry, choices, entries.isEmpty() ? QList<PlaylistEntry>{choice.entry} : entries);
        return;
    }
    QList<PlaylistEntry> entries;
    if (const std::optional<SeriesEntry> series = currentSeriesVersion())
        entries = entriesOf(series->seasons.episodes(season));
    openPlayerPage(*tile.ownEntry, choices, entries.isEmpty() ? QList<PlaylistEntry>{*tile.ownEntry} : entries);
}

void TitleDetailsController::openPlayerPage(const PlaylistEntry &entry, const QList<VersionChoice> &choices,
                                            const QList<PlaylistEntry> &entries)
{
    // played is emitted before playerRequested.
    Q_EMIT played(entry.id);
    // The lists travel as shared pointers: QML would turn a QList into an array of opaque values.
    Q_EMIT playerRequested(QVariant::fromValue(entry),
                           QVariant::fromValue(std::make_shared<const QList<PlaylistEntry>>(
                               entries.isEmpty() ? QList<PlaylistEntry>{entry} : entries)),
                           QVariant::fromValue(std::make_shared<const QList<VersionChoice>>(choices)));
}

void TitleDetailsController::versionChanged(int position)
{
    // Unlike selectVersion, this never fetches episodes or moves the season; it only redraws.
    if (position < 0 || position >= m_versionLabels.size())
        return;
    m_selectedVersion = position;
    refresh();
}

void TitleDetailsController::openTrailer()
{
    // Without details or a trailer key, nothing is requested.
    if (!m_details || m_details->trailerKey.isEmpty())
        return;
    const MetadataItem &item = displayItem();
    Q_EMIT trailerRequested(m_details->trailerKey, item.title, item.backdropUrl);
}

void TitleDetailsController::openSimilar(int row)
{
    // Rows outside the similar list are ignored.
    if (row >= 0 && row < m_similar->count())
        Q_EMIT similarRequested(m_similar->item(row));
}

} // namespace zelvani
