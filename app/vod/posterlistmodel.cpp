/*
 * Holds the posters of one discover row or of the search results, each with a cached in-library
 * mark taken from a title index. setItems resets the list and computes every mark. appendItems
 * inserts rows at the end together with their marks. remark checks every row against a new index
 * and signals only the rows whose mark changed. m_items and m_marks stay the same length, row for
 * row.
 */
#include "posterlistmodel.h"

#include "vodformat.h"

namespace zelvani {

bool isInLibrary(const TitleIndex *index, const MetadataItem &item)
{
    // Without an index nothing counts as being in the library.
    if (!index)
        return false;
    // Movies are looked up with findMovie, and every other media type with findSeries.
    if (item.mediaType == QLatin1String("movie"))
        return index->findMovie(item).has_value();
    return index->findSeries(item).has_value();
}

PosterListModel::PosterListModel(QObject *parent) : QAbstractListModel(parent) {}

QVariant PosterListModel::item(int row) const
{
    if (row < 0 || row >= m_items.size())
        return {};
    return QVariant::fromValue(m_items.at(row));
}

void PosterListModel::setItems(QList<MetadataItem> items, const TitleIndex *index)
{
    beginResetModel();
    m_items = std::move(items);
    // The marks are rebuilt alongside the items, so row n of m_marks always belongs to row n of
    // m_items.
    m_marks.clear();
    m_marks.reserve(m_items.size());
    for (const MetadataItem &item : std::as_const(m_items))
        m_marks.append(isInLibrary(index, item));
    endResetModel();
    // countChanged fires after every set, even when the size happens to stay the same.
    Q_EMIT countChanged();
}

void PosterListModel::appendItems(const QList<MetadataItem> &items, const TitleIndex *index)
{
    // An empty append would give an insert range whose last row lies before its first, so it is
    // skipped.
    if (items.isEmpty())
        return;
    // The range runs from the old size to old size + n − 1: 20 rows plus 20 new ones insert rows
    // 20 to 39.
    beginInsertRows(QModelIndex(), int(m_items.size()), int(m_items.size() + items.size() - 1));
    for (const MetadataItem &item : items) {
        m_items.append(item);
        m_marks.append(isInLibrary(index, item));
    }
    endInsertRows();
    Q_EMIT countChanged();
}

void PosterListModel::clear()
{
    // Clearing an empty list would still reset the model and emit countChanged; this check avoids
    // both.
    if (m_items.isEmpty())
        return;
    setItems({}, nullptr);
}

void PosterListModel::remark(const TitleIndex *index)
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        const bool mark = isInLibrary(index, m_items.at(row));
        if (mark != m_marks.at(row)) {
            m_marks[row] = mark;
            const QModelIndex at = createIndex(int(row), 0);
            // The signal names only InLibraryRole, since no other role changes with the index.
            Q_EMIT dataChanged(at, at, {InLibraryRole});
        }
    }
}

int PosterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PosterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const MetadataItem &item = m_items.at(index.row());
    const bool movie = item.mediaType == QLatin1String("movie");
    switch (role) {
    case ItemIdRole: return item.id;
    case MediaTypeRole: return item.mediaType;
    case TitleRole: return item.title;
    case YearRole: return item.year;
    case SubtitleRole:
        // Shows the year when known, otherwise the kind: a series without a year reads "Series".
        return !item.year.isEmpty() ? item.year : (movie ? QStringLiteral("Movie") : QStringLiteral("Series"));
    case PosterUrlRole: return item.posterUrl;
    case BackdropUrlRole: return item.backdropUrl;
    case RatingTextRole: return formatRating(item.rating);
    case KindBadgeRole: return movie ? QStringLiteral("MOVIE") : QStringLiteral("SERIES");
    case IsMovieRole: return movie;
    case InLibraryRole: return m_marks.at(index.row());
    case OverviewRole: return item.overview;
    default: return {};
    }
}

QHash<int, QByteArray> PosterListModel::roleNames() const
{
    return {{ItemIdRole, "itemId"},         {MediaTypeRole, "mediaType"},   {TitleRole, "title"},
            {YearRole, "year"},             {SubtitleRole, "subtitle"},     {PosterUrlRole, "posterUrl"},
            {BackdropUrlRole, "backdropUrl"}, {RatingTextRole, "ratingText"}, {KindBadgeRole, "kindBadge"},
            {IsMovieRole, "isMovie"},       {InLibraryRole, "inLibrary"},   {OverviewRole, "overview"}};
}

} // namespace zelvani
