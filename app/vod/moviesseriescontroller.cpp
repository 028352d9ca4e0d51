/*
 * Drives the Movies & Series tab. start builds the first title index and, if a library is set,
 * fetches the discover rows; a later setLibrary rebuilds the index and fetches the rows if none
 * were asked for yet. The index, rows and search each keep a generation counter, so an
 * asynchronous callback drops itself once a newer request has begun. Typed text is debounced by a
 * single-shot timer before searchTitles asks for page 1, and loadMoreResults appends further
 * pages. The five poster models are children of the controller and are marked again whenever a new
 * index arrives.
 */
#include "moviesseriescontroller.h"

#include "apperror.h"
#include "futureutil.h"
#include "metadataclient.h"
#include "vodformat.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zelvani {

MoviesSeriesController::MoviesSeriesController(QObject *parent)
    : QObject(parent),
      m_trendingMovies(new PosterListModel(this)),
      m_trendingSeries(new PosterListModel(this)),
      m_nowPlaying(new PosterListModel(this)),
      m_onTheAir(new PosterListModel(this)),
      m_results(new PosterListModel(this))
{
    // onSearchTextChanged restarts this timer on each keystroke, so a search goes out only after a
    // 280 ms pause. The text is read again and trimmed when the timer fires.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(searchDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        const QString text = fieldQuery();
        if (!text.isEmpty())
            searchTitles(text, 1);
    });
}

MoviesSeriesController::~MoviesSeriesController()
{
    m_debounce.stop();
}

void MoviesSeriesController::setServerUrl(const QString &url)
{
    if (m_serverUrl == url)
        return;
    m_serverUrl = url;
    Q_EMIT inputsChanged();
}

void MoviesSeriesController::setLibrary(LibraryPtr library)
{
    // m_libraryGiven makes the first call count even when it passes a null library equal to the
    // initial null, so inputsChanged fires for it once.
    if (m_libraryGiven && library == m_library)
        return;
    m_libraryGiven = true;
    m_library = std::move(library);
    Q_EMIT inputsChanged();
    // Before start nothing is built; start picks up whatever library was set here.
    if (!m_started)
        return;
    rebuildIndex();
    // Covers a library that arrives after start when none was there at start: the rows load once,
    // and m_rowsAsked stops later libraries from loading them again.
    if (!m_rowsAsked && m_library)
        loadDiscoverRows();
}

void MoviesSeriesController::rebuildIndex()
{
    // Each rebuild takes a new generation, and a build finishing after a newer one began is thrown
    // away in the continuation.
    const quint64 generation = ++m_indexGeneration;
    // indexBuilding is signalled only on its false-to-true edge, so overlapping rebuilds emit
    // once.
    if (!m_indexBuilding) {
        m_indexBuilding = true;
        Q_EMIT titleIndexChanged();
    }
    // Tens of thousands of entries: built in the background worker, so the tab stays responsive.
    QtConcurrent::run([library = m_library] { return buildTitleIndex(library); })
        .then(this, [this, generation](TitleIndexPtr index) {
            // A newer rebuild has started, and its own continuation will apply its result.
            if (generation != m_indexGeneration)
                return;
            TitleIndexPtr old = std::exchange(m_index, std::move(index));
            m_indexBuilding = false;
            // Every model, search results included, is checked against the new index; a model
            // emits only for rows whose mark flips.
            for (PosterListModel *model : {m_trendingMovies, m_trendingSeries, m_nowPlaying, m_onTheAir, m_results})
                model->remark(m_index.get());
            Q_EMIT titleIndexChanged();
            // The old index may be the last holder of an old library: let the worker free it.
            if (old)
                (void)QtConcurrent::run([old = std::move(old)]() mutable { old.reset(); });
        });
}

void MoviesSeriesController::start()
{
    if (m_started)
        return;
    m_started = true;
    rebuildIndex();
    // The rows come once a library is there: not before it has loaded, nor after a failed load.
    if (m_library)
        loadDiscoverRows();
}

void MoviesSeriesController::loadDiscoverRows()
{
    // Set before the request, so setLibrary will not start a second load.
    m_rowsAsked = true;
    const quint64 generation = ++m_rowsGeneration;
    // Because rowsLoading also starts as true, the tab shows loading until the first answer or
    // failure arrives.
    m_rowsLoading = true;
    m_rowsError.reset();
    Q_EMIT rowsChanged();
    whenDone(
        fetchDiscover(m_serverUrl), this,
        [this, generation](const DiscoverResult &rows) {
            if (generation != m_rowsGeneration)
                return; // a newer load is running or has applied
            m_rowsLoading = false;
            applyRows(rows);
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_rowsGeneration)
                return;
            m_rowsLoading = false;
            m_rowsError = userMessage(errorMessage(error));
            Q_EMIT rowsChanged();
        });
}

void MoviesSeriesController::applyRows(const DiscoverResult &rows)
{
    // The raw rows are kept for featured(). Before the first index is built, m_index is null and
    // every poster is marked as not in the library.
    m_rows = rows;
    const TitleIndex *index = m_index.get();
    m_trendingMovies->setItems(rows.trendingMovies, index);
    m_trendingSeries->setItems(rows.trendingSeries, index);
    m_nowPlaying->setItems(rows.nowPlaying, index);
    m_onTheAir->setItems(rows.onTheAir, index);
    Q_EMIT rowsChanged();
    Q_EMIT featuredChanged();
}

std::optional<MetadataItem> MoviesSeriesController::featured() const
{
    // With the filter "tv" movies are skipped, and with "movie" series are skipped; "all" prefers
    // the first trending movie.
    if (allowsMovies() && !m_rows.trendingMovies.isEmpty())
        return m_rows.trendingMovies.first();
    if (allowsSeries() && !m_rows.trendingSeries.isEmpty())
        return m_rows.trendingSeries.first();
    return std::nullopt;
}

QVariantMap MoviesSeriesController::featuredItem() const
{
    const std::optional<MetadataItem> item = featured();
    if (!item)
        return {};
    // The badge depends only on mediaType: anything other than "movie" is labelled a series.
    return {{QStringLiteral("title"), item->title},
            {QStringLiteral("badge"), item->mediaType == QLatin1String("movie") ? QStringLiteral("FEATURED MOVIE")
                                                                               : QStringLiteral("FEATURED SERIES")},
            {QStringLiteral("year"), item->year},
            {QStringLiteral("ratingText"), formatRating(item->rating)},
            {QStringLiteral("overview"), item->overview},
            {QStringLiteral("backdropUrl"), item->backdropUrl}};
}

QString MoviesSeriesController::resultsHeading() const
{
    // The count is the number of results loaded so far, which grows as further pages are appended.
    return QStringLiteral("Search results for \"%1\" (%2)").arg(m_query).arg(m_results->count());
}

QString MoviesSeriesController::noResultsText() const
{
    return QStringLiteral("No results for \"%1\"").arg(m_query);
}

int MoviesSeriesController::gridColumns(qreal width, qreal inset)
{
    // Each column takes 172 px. Width 1000 with inset 24 gives floor(952 / 172) = 5. Width 300
    // gives 1, which is raised to 2, and very wide windows stop at 7.
    const int columns = int(std::floor((width - 2 * inset) / 172.0));
    return std::clamp(columns, 2, 7);
}

void MoviesSeriesController::onSearchTextChanged(const QString &text)
{
    // The raw text is kept, and fieldQuery trims it. Search answers compare their query against it
    // to drop results for text that has since changed.
    m_fieldText = text;
    m_debounce.stop();
    const QString trimmed = text.trimmed();
    bool changed = false;
    // hasQueryText changes only on the empty/non-empty edge, so typing within a query emits
    // nothing until the search runs.
    if (m_hasQueryText != !trimmed.isEmpty()) {
        m_hasQueryText = !trimmed.isEmpty();
        changed = true;
    }
    if (!trimmed.isEmpty()) {
        m_debounce.start();
    } else {
        // Leaving the search: answers still on their way are stale from now on.
        ++m_searchGeneration;
        m_query.clear();
        m_results->clear();
        m_searching = false;
        m_loadingMore = false;
        m_searchError.reset();
        changed = true;
    }
    if (changed)
        Q_EMIT searchChanged();
}

void MoviesSeriesController::submitSearch(const QString &text)
{
    // Enter searches at once with the trimmed text, without waiting for the debounce.
    m_fieldText = text;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        searchTitles(trimmed, 1);
}

void MoviesSeriesController::clearSearch()
{
    // The view empties its field on this signal, and the search state is reset right here instead
    // of waiting for the field to report its change.
    Q_EMIT clearFieldRequested();
    onSearchTextChanged(QString());
}

void MoviesSeriesController::setKindFilter(const QString &value)
{
    if (m_kindFilter == value)
        return;
    m_kindFilter = value;
    Q_EMIT filterChanged();
    Q_EMIT featuredChanged();
    // The filter is sent along with the query, so an active search is repeated from page 1.
    if (!m_query.isEmpty())
        searchTitles(m_query, 1);
}

void MoviesSeriesController::searchTitles(const QString &query, qint64 page)
{
    // Every request takes a new generation, whether it asks for page 1 or a later page. A new
    // search therefore invalidates a further page still loading, and the reverse is also true.
    const quint64 generation = ++m_searchGeneration;
    // Page 1 sets the query and clears the error. Later pages only set loadingMore, so the loaded
    // results stay visible.
    if (page == 1) {
        m_query = query;
        m_searching = true;
        m_searchError.reset();
    } else {
        m_loadingMore = true;
    }
    Q_EMIT searchChanged();
    whenDone(
        searchMetadata(m_serverUrl, query, m_kindFilter, int(page)), this,
        [this, generation, query, page](const MetadataSearchPage &answer) {
            // The answer is also dropped when the field text has changed since the request. The
            // spinner is then left to the search that the new text will start.
            if (generation != m_searchGeneration || fieldQuery() != query)
                return;
            applySearchPage(answer, page);
        },
        [this, generation, query, page](std::exception_ptr error) {
            if (generation != m_searchGeneration)
                return;
            m_searching = false;
            m_loadingMore = false;
            // A failed first page shows the error block instead of old results under the new
            // heading; a failed further page only stops its spinner.
            if (page == 1 && fieldQuery() == query) {
                m_results->clear();
                m_page = 1;
                m_totalPages = 1;
                m_searchError = userMessage(errorMessage(error));
            }
            Q_EMIT searchChanged();
        });
}

void MoviesSeriesController::applySearchPage(const MetadataSearchPage &answer, qint64 page)
{
    // The page and total come from the answer, so canLoadMore follows the service's own count.
    m_page = answer.page;
    m_totalPages = answer.totalPages;
    if (page == 1)
        m_results->setItems(answer.results, m_index.get());
    else
        m_results->appendItems(answer.results, m_index.get());
    m_searching = false;
    m_loadingMore = false;
    Q_EMIT searchChanged();
}

void MoviesSeriesController::loadMoreResults()
{
    // The loadingMore guard keeps repeated calls, such as a fast scroll, from asking for the same
    // next page twice.
    if (!m_query.isEmpty() && !m_loadingMore)
        searchTitles(m_query, m_page + 1);
}

void MoviesSeriesController::retrySearch()
{
    if (!m_query.isEmpty())
        searchTitles(m_query, 1);
}

void MoviesSeriesController::openItem(QObject *model, int row)
{
    // qobject_cast yields null for any other model type, and the row is range-checked, so a stale
    // call from the view does nothing.
    const auto *posters = qobject_cast<PosterListModel *>(model);
    if (posters && row >= 0 && row < posters->count())
        Q_EMIT detailsRequested(posters->item(row));
}

void MoviesSeriesController::openFeatured()
{
    if (const std::optional<MetadataItem> item = featured())
        Q_EMIT detailsRequested(QVariant::fromValue(*item));
}

} // namespace zelvani
