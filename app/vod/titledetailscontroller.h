#pragma once

// The title details page of one MetadataItem: the service's details and season episodes, the
// library's versions (movie entries or series) matched through the tab's title index, the
// episodes of Xtream series loaded six at a time, and what Play, an episode tile and the version
// tiles do. QML lays out what the properties say and calls the operations.
//
// Series-info work carries requestGeneration: only the newest load applies answers or ends
// seriesInfoLoading. A season in flight is not asked for again; a failed season is not kept, so
// selecting it again asks again.

#include "episodelistmodel.h"
#include "metadatarecords.h"
#include "posterlistmodel.h"
#include "sharedhandles.h"
#include "titleindex.h"
#include "versionlabels.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

class XtreamClient;

// What the page calls with a title's trailer key as soon as its details arrive: the trailer
// resolver's prefetch, unless a test or a tool puts its own (or none) in its place.
void setTrailerPrefetchHook(std::function<void(const QString &key)> hook);

class TitleDetailsController : public QObject
{
    Q_OBJECT

public:
    static constexpr int seriesInfoBatchSize = 6;
    static constexpr int snackMs = 2000;

    explicit TitleDetailsController(QObject *parent = nullptr);
    ~TitleDetailsController() override;

    // Inputs, set before start(); a title index that arrives later matches the title again.
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY inputsChanged FINAL)
    QVariant itemValue() const { return QVariant::fromValue(m_item); }
    void setItemValue(const QVariant &value);
    void setItem(const MetadataItem &item);
    Q_PROPERTY(QString serverUrl READ serverUrl WRITE setServerUrl NOTIFY inputsChanged FINAL)
    QString serverUrl() const { return m_serverUrl; }
    void setServerUrl(const QString &url);
    Q_PROPERTY(zelvani::TitleIndexHandle titleIndex READ titleIndexHandle WRITE setTitleIndexHandle NOTIFY inputsChanged FINAL)
    TitleIndexHandle titleIndexHandle() const { return m_index; }
    void setTitleIndexHandle(const TitleIndexHandle &index) { setTitleIndex(index.ptr); }
    void setTitleIndex(TitleIndexPtr index);
    Q_PROPERTY(zelvani::XtreamClientHandle xtreamClient READ xtreamClientHandle WRITE setXtreamClientHandle NOTIFY inputsChanged FINAL)
    XtreamClientHandle xtreamClientHandle() const { return m_client; }
    void setXtreamClientHandle(const XtreamClientHandle &client) { setXtreamClient(client.ptr); }
    void setXtreamClient(std::shared_ptr<XtreamClient> client);

    // State.
    Q_PROPERTY(bool detailsLoading READ detailsLoading NOTIFY stateChanged FINAL)
    bool detailsLoading() const { return m_detailsLoading; }
    Q_PROPERTY(QString error READ error NOTIFY stateChanged FINAL)
    QString error() const { return m_error.value_or(QString()); }
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged FINAL)
    bool hasError() const { return m_error.has_value(); }
    Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY stateChanged FINAL)
    bool hasDetails() const { return m_details.has_value(); }
    Q_PROPERTY(int selectedSeason READ selectedSeason NOTIFY stateChanged FINAL)
    int selectedSeason() const { return m_selectedSeason; }
    Q_PROPERTY(bool seasonLoading READ seasonLoading NOTIFY stateChanged FINAL)
    bool seasonLoading() const { return m_seasonsInFlight.contains(m_selectedSeason); }
    Q_PROPERTY(int selectedVersion READ selectedVersion NOTIFY stateChanged FINAL)
    int selectedVersion() const { return m_selectedVersion; }
    Q_PROPERTY(bool seriesInfoLoading READ seriesInfoLoading NOTIFY stateChanged FINAL)
    bool seriesInfoLoading() const { return m_seriesInfoLoading; }
    int requestGeneration() const { return m_requestGeneration; }

    const std::optional<MetadataDetails> &details() const { return m_details; }
    const QList<PlaylistEntry> &movieVersions() const { return m_movieVersions; }
    const QList<SeriesEntry> &seriesVersions() const { return m_seriesVersions; }
    const QList<VersionLabel> &versionLabels() const { return m_versionLabels; }
    // Cached episode lists by season number.
    const QHash<int, QList<MetadataEpisode>> &seasonEpisodes() const { return m_seasonEpisodes; }

    // Derived values.
    const MetadataItem &displayItem() const { return m_details ? m_details->item : m_item; }
    std::optional<PlaylistEntry> currentMovieVersion() const;
    std::optional<SeriesEntry> currentSeriesVersion() const;
    std::optional<VersionLabel> currentVersionLabel() const;
    std::optional<SeriesEpisode> firstEpisode() const;
    std::optional<PlaylistEntry> playTarget() const;
    Q_PROPERTY(bool severalVersions READ severalVersions NOTIFY stateChanged FINAL)
    bool severalVersions() const { return m_versionLabels.size() >= 2; }
    Q_PROPERTY(bool hasPlayTarget READ hasPlayTarget NOTIFY stateChanged FINAL)
    bool hasPlayTarget() const { return playTarget().has_value(); }
    Q_PROPERTY(QString primaryButtonLabel READ primaryButtonLabel NOTIFY stateChanged FINAL)
    QString primaryButtonLabel() const;

    // What the page shows.
    Q_PROPERTY(QVariantMap header READ header NOTIFY stateChanged FINAL)
    QVariantMap header() const;
    // The version tiles and season chips; which one is chosen is selectedVersion and
    // selectedSeason. Each list is built once a change of state and announced only when it differs,
    // so that the tiles built from it (and the focus on them) stay when another version or season
    // is chosen.
    Q_PROPERTY(QVariantList versions READ versions NOTIFY versionsChanged FINAL)
    QVariantList versions() const { return m_versions; }
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY seasonsChanged FINAL)
    QVariantList seasons() const { return m_seasons; }
    Q_PROPERTY(QVariantList cast READ cast NOTIFY stateChanged FINAL)
    QVariantList cast() const;
    Q_PROPERTY(zelvani::EpisodeListModel *episodes READ episodes CONSTANT FINAL)
    EpisodeListModel *episodes() const { return m_episodes; }
    Q_PROPERTY(zelvani::PosterListModel *similar READ similar CONSTANT FINAL)
    PosterListModel *similar() const { return m_similar; }
    Q_PROPERTY(bool showEpisodes READ showEpisodes NOTIFY stateChanged FINAL)
    bool showEpisodes() const;
    Q_PROPERTY(bool showLoadingEpisodes READ showLoadingEpisodes NOTIFY stateChanged FINAL)
    bool showLoadingEpisodes() const { return !hasPlayTarget() && m_seriesInfoLoading && !m_seriesVersions.isEmpty(); }

    // Operations.
    // Matches the screen's item and loads the details.
    Q_INVOKABLE void start();
    void matchTitleToPlaylist(const MetadataItem &item);
    Q_INVOKABLE void loadTitleDetails();
    Q_INVOKABLE void selectSeason(int season);
    void loadSeriesVersionEpisodes();
    Q_INVOKABLE void selectVersion(int index);
    QList<VersionChoice> episodeVersionChoices(int season, int episode) const;
    QList<VersionChoice> movieVersionChoices() const;
    Q_INVOKABLE void playPrimary();
    Q_INVOKABLE void playEpisode(int row);
    // The episode page reports the version now watched.
    Q_INVOKABLE void versionChanged(int position);
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void openSimilar(int row);
    // The entries and the version choices playPrimary hands the player page.
    QList<PlaylistEntry> primaryEntries() const;
    QList<VersionChoice> primaryChoices() const;

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();
    void versionsChanged();
    void seasonsChanged();
    // An entry was started (the home shell's recents).
    void played(const QString &entryId);
    // Push the episode page: a PlaylistEntry, a std::shared_ptr<const QList<PlaylistEntry>> and a
    // std::shared_ptr<const QList<VersionChoice>>.
    void playerRequested(const QVariant &entry, const QVariant &entries, const QVariant &choices);
    void snackRequested(const QString &text, int durationMs);
    void trailerRequested(const QString &key, const QString &title, const QString &backdropUrl);
    // Replace this page by the details of a similar title (a MetadataItem).
    void similarRequested(const QVariant &item);

private:
    void openPlayerPage(const PlaylistEntry &entry, const QList<VersionChoice> &choices,
                        const QList<PlaylistEntry> &entries);
    void runSeriesInfoBatch(int generation, QList<SeriesEntry> pending, qsizetype offset);
    void replaceSeries(const SeriesEntry &answer);
    // Moves to a season the current version has, when it lacks the selected one.
    void moveToSeasonOfVersion(bool afterBatch);
    bool versionHasSeason(const SeriesEntry &series, int season) const;
    void refresh();
    // Builds the version and season lists after a change, and announces each that differs.
    void announceLists();
    QVariantList buildVersions() const;
    QVariantList buildSeasons() const;

    MetadataItem m_item;
    QString m_serverUrl;
    TitleIndexPtr m_index;
    std::shared_ptr<XtreamClient> m_client;
    bool m_started = false;

    std::optional<MetadataDetails> m_details;
    bool m_detailsLoading = true;
    std::optional<QString> m_error;
    int m_selectedSeason = 1;
    QHash<int, QList<MetadataEpisode>> m_seasonEpisodes;
    QSet<int> m_seasonsInFlight;
    QList<PlaylistEntry> m_movieVersions;
    QList<SeriesEntry> m_seriesVersions;
    QList<VersionLabel> m_versionLabels;
    int m_selectedVersion = 0;
    bool m_seriesInfoLoading = false;
    int m_requestGeneration = 0;

    EpisodeListModel *m_episodes;
    PosterListModel *m_similar;
    QVariantList m_versions;
    QVariantList m_seasons;
};

} // namespace zelvani
