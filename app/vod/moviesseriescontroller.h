#pragma once

// The Movies & Series tab: the discover rows with the featured title, the kind filter, and the
// paged search over the companion service, every poster marked against a title index of the
// library. The index is built in the background worker whenever the library changes; the rows
// stay and are marked again.
//
// Every answer carries a generation: only the newest discover load applies (its answer or its
// failure, either of which ends rowsLoading), and a search answer applies only when it is the
// newest and the field still holds its query.

#include "metadatarecords.h"
#include "posterlistmodel.h"
#include "sharedhandles.h"
#include "titleindex.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <optional>

namespace zelvani {

class MoviesSeriesController : public QObject
{
    Q_OBJECT

public:
    static constexpr int searchDebounceMs = 280;

    explicit MoviesSeriesController(QObject *parent = nullptr);
    ~MoviesSeriesController() override;

    // Inputs.
    Q_PROPERTY(QString serverUrl READ serverUrl WRITE setServerUrl NOTIFY inputsChanged FINAL)
    QString serverUrl() const { return m_serverUrl; }
    void setServerUrl(const QString &url);
    // A different library builds the index again.
    Q_PROPERTY(zelvani::LibraryHandle library READ libraryHandle WRITE setLibraryHandle RESET resetLibrary NOTIFY inputsChanged FINAL)
    LibraryHandle libraryHandle() const { return m_library; }
    void setLibraryHandle(const LibraryHandle &library) { setLibrary(library.ptr); }
    void resetLibrary() { setLibrary({}); }
    void setLibrary(LibraryPtr library);

    // The index the posters are marked with, handed to the details pages.
    Q_PROPERTY(zelvani::TitleIndexHandle titleIndex READ titleIndexHandle NOTIFY titleIndexChanged FINAL)
    TitleIndexHandle titleIndexHandle() const { return m_index; }
    const TitleIndexPtr &titleIndex() const { return m_index; }
    Q_PROPERTY(bool indexBuilding READ indexBuilding NOTIFY titleIndexChanged FINAL)
    bool indexBuilding() const { return m_indexBuilding; }

    // Rows.
    Q_PROPERTY(bool rowsLoading READ rowsLoading NOTIFY rowsChanged FINAL)
    bool rowsLoading() const { return m_rowsLoading; }
    Q_PROPERTY(QString rowsError READ rowsError NOTIFY rowsChanged FINAL)
    QString rowsError() const { return m_rowsError.value_or(QString()); }
    Q_PROPERTY(bool hasRowsError READ hasRowsError NOTIFY rowsChanged FINAL)
    bool hasRowsError() const { return m_rowsError.has_value(); }
    Q_PROPERTY(zelvani::PosterListModel *trendingMovies READ trendingMovies CONSTANT FINAL)
    PosterListModel *trendingMovies() const { return m_trendingMovies; }
    Q_PROPERTY(zelvani::PosterListModel *trendingSeries READ trendingSeries CONSTANT FINAL)
    PosterListModel *trendingSeries() const { return m_trendingSeries; }
    Q_PROPERTY(zelvani::PosterListModel *nowPlaying READ nowPlaying CONSTANT FINAL)
    PosterListModel *nowPlaying() const { return m_nowPlaying; }
    Q_PROPERTY(zelvani::PosterListModel *onTheAir READ onTheAir CONSTANT FINAL)
    PosterListModel *onTheAir() const { return m_onTheAir; }

    // The filter: "all", "movie" or "tv".
    Q_PROPERTY(QString kindFilter READ kindFilter NOTIFY filterChanged FINAL)
    QString kindFilter() const { return m_kindFilter; }
    Q_PROPERTY(bool allowsMovies READ allowsMovies NOTIFY filterChanged FINAL)
    bool allowsMovies() const { return m_kindFilter != QLatin1String("tv"); }
    Q_PROPERTY(bool allowsSeries READ allowsSeries NOTIFY filterChanged FINAL)
    bool allowsSeries() const { return m_kindFilter != QLatin1String("movie"); }

    // The featured title (first trending movie, else first trending series, as the filter allows).
    std::optional<MetadataItem> featured() const;
    Q_PROPERTY(bool hasFeatured READ hasFeatured NOTIFY featuredChanged FINAL)
    bool hasFeatured() const { return featured().has_value(); }
    // title, badge ("FEATURED MOVIE" / "FEATURED SERIES"), year, ratingText, overview, backdropUrl
    Q_PROPERTY(QVariantMap featuredItem READ featuredItem NOTIFY featuredChanged FINAL)
    QVariantMap featuredItem() const;

    // Search.
    Q_PROPERTY(QString query READ query NOTIFY searchChanged FINAL)
    QString query() const { return m_query; }
    Q_PROPERTY(bool hasQueryText READ hasQueryText NOTIFY searchChanged FINAL)
    bool hasQueryText() const { return m_hasQueryText; }
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged FINAL)
    bool searching() const { return m_searching; }
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY searchChanged FINAL)
    bool loadingMore() const { return m_loadingMore; }
    Q_PROPERTY(int page READ page NOTIFY searchChanged FINAL)
    int page() const { return int(m_page); }
    Q_PROPERTY(int totalPages READ totalPages NOTIFY searchChanged FINAL)
    int totalPages() const { return int(m_totalPages); }
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY searchChanged FINAL)
    bool canLoadMore() const { return m_page < m_totalPages; }
    // The newest first-page search failed: the error block shows instead of results.
    Q_PROPERTY(QString searchError READ searchError NOTIFY searchChanged FINAL)
    QString searchError() const { return m_searchError.value_or(QString()); }
    Q_PROPERTY(bool hasSearchError READ hasSearchError NOTIFY searchChanged FINAL)
    bool hasSearchError() const { return m_searchError.has_value(); }
    Q_PROPERTY(zelvani::PosterListModel *results READ results CONSTANT FINAL)
    PosterListModel *results() const { return m_results; }
    Q_PROPERTY(QString resultsHeading READ resultsHeading NOTIFY searchChanged FINAL)
    QString resultsHeading() const;
    Q_PROPERTY(QString noResultsText READ noResultsText NOTIFY searchChanged FINAL)
    QString noResultsText() const;

    // Columns of the search grid for a width and side inset: floor((w - 2p) / 172) in 2..7.
    Q_INVOKABLE static int gridColumns(qreal width, qreal inset);

    // Builds the first index, and loads the rows once a library is there.
    Q_INVOKABLE void start();
    Q_INVOKABLE void loadDiscoverRows();
    Q_INVOKABLE void onSearchTextChanged(const QString &text);
    Q_INVOKABLE void submitSearch(const QString &text);
    // Empties the field (clearFieldRequested) and leaves the search.
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void setKindFilter(const QString &value);
    void searchTitles(const QString &query, qint64 page);
    Q_INVOKABLE void loadMoreResults();
    // "Try Again" of the search's error block: the first page once more.
    Q_INVOKABLE void retrySearch();
    // Asks for the details page of a poster (detailsRequested).
    Q_INVOKABLE void openItem(QObject *model, int row);
    Q_INVOKABLE void openFeatured();

    bool isSearchPending() const { return m_debounce.isActive(); }

Q_SIGNALS:
    void inputsChanged();
    void titleIndexChanged();
    void rowsChanged();
    void filterChanged();
    void featuredChanged();
    void searchChanged();
    void clearFieldRequested();
    // A MetadataItem in a QVariant.
    void detailsRequested(const QVariant &item);

private:
    void rebuildIndex();
    void applyRows(const DiscoverResult &rows);
    void applySearchPage(const MetadataSearchPage &answer, qint64 page);
    QString fieldQuery() const { return m_fieldText.trimmed(); }

    QString m_serverUrl;
    LibraryPtr m_library;
    bool m_libraryGiven = false;
    TitleIndexPtr m_index;
    bool m_indexBuilding = false;
    quint64 m_indexGeneration = 0;
    bool m_started = false;

    bool m_rowsAsked = false;
    bool m_rowsLoading = true;
    std::optional<QString> m_rowsError;
    quint64 m_rowsGeneration = 0;
    DiscoverResult m_rows;
    PosterListModel *m_trendingMovies;
    PosterListModel *m_trendingSeries;
    PosterListModel *m_nowPlaying;
    PosterListModel *m_onTheAir;

    QString m_kindFilter = QStringLiteral("all");
    QString m_fieldText;
    QTimer m_debounce;
    QString m_query;
    bool m_hasQueryText = false;
    bool m_searching = false;
    bool m_loadingMore = false;
    qint64 m_page = 1;
    qint64 m_totalPages = 1;
    std::optional<QString> m_searchError;
    quint64 m_searchGeneration = 0;
    PosterListModel *m_results;
};

} // namespace zelvani
