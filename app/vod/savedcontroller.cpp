/*
 * Turns the favourite ids and the current library into the Saved tab's flat list model. Setting
 * the library or the favourites runs lookUp, which resolves each id to a library entry and caches
 * its lower-cased title and group, and then runs filter. Setting the search text runs filter only,
 * which splits the cached matches into a live section and an other section and resets the model.
 * entryOfRow maps a flat row back to an entry, or to null for a heading, and every row-based call
 * goes through it.
 */
#include "savedcontroller.h"

namespace zelvani {

bool matchesSavedSearch(const PlaylistEntry &entry, const QString &query)
{
    // Only the entry's texts are lower-cased here; the query is matched exactly as it is passed.
    return query.isEmpty() || entry.title.toLower().contains(query) || entry.group.toLower().contains(query);
}

SavedController::SavedController(QObject *parent) : QAbstractListModel(parent) {}

void SavedController::setLibrary(LibraryPtr library)
{
    // The shared pointers are compared by identity, so handing over the same library again skips
    // the lookup and its signals.
    if (library == m_library)
        return;
    m_library = std::move(library);
    Q_EMIT inputsChanged();
    lookUp();
}

void SavedController::setFavouriteIds(std::shared_ptr<const QStringList> ids)
{
    if (ids == m_favouriteIds)
        return;
    m_favouriteIds = std::move(ids);
    Q_EMIT inputsChanged();
    lookUp();
}

void SavedController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    filter();
}

void SavedController::lookUp()
{
    // The list is cleared first, so a missing library or id list leaves it empty; an id listed
    // twice is looked up and shown twice.
    m_saved.clear();
    if (m_library && m_favouriteIds) {
        m_saved.reserve(m_favouriteIds->size());
        for (const QString &id : *m_favouriteIds)
            if (const PlaylistEntry *entry = m_library->entryById(id))
                m_saved.append({entry, entry->title.toLower(), entry->group.toLower()});
    }
    filter();
}

void SavedController::filter()
{
    // The query is trimmed and lower-cased once, and the texts were lower-cased in lookUp, so each
    // keystroke is only a substring test: "  News " becomes "news" and matches the group "World
    // News".
    const QString query = m_searchText.trimmed().toLower();
    // The reset brackets the rebuild because the row count and the headings can both change.
    beginResetModel();
    m_live.clear();
    m_other.clear();
    for (const Saved &saved : std::as_const(m_saved)) {
        if (!query.isEmpty() && !saved.title.contains(query) && !saved.group.contains(query))
            continue;
        (saved.entry->kind == MediaKind::Live ? m_live : m_other).append(saved.entry);
    }
    endResetModel();
    Q_EMIT listChanged();
}

QList<PlaylistEntry> SavedController::shownEntries() const
{
    QList<PlaylistEntry> entries;
    for (const PlaylistEntry *entry : m_live)
        entries.append(*entry);
    for (const PlaylistEntry *entry : m_other)
        entries.append(*entry);
    return entries;
}

// Rows: the live heading and entries, then the other heading and entries (headings only for
// non-empty sections).
const PlaylistEntry *SavedController::entryOfRow(int row) const
{
    // With 2 live and 3 other entries, row 0 is the live heading and rows 1 and 2 are live
    // entries. Row 3 becomes 0, which is the other heading; row 4 becomes 1, which is m_other[0].
    // Rows past the end give null.
    if (!m_live.isEmpty()) {
        if (row == 0)
            return nullptr;
        if (row <= m_live.size())
            return m_live.at(row - 1);
        row -= int(m_live.size()) + 1;
    }
    if (!m_other.isEmpty() && row >= 1 && row <= m_other.size())
        return m_other.at(row - 1);
    return nullptr;
}

QVariant SavedController::entryAt(int row) const
{
    const PlaylistEntry *entry = entryOfRow(row);
    return entry ? QVariant::fromValue(*entry) : QVariant();
}

void SavedController::openSavedItem(int row)
{
    const PlaylistEntry *entry = entryOfRow(row);
    if (!entry)
        return;
    const PlaylistEntry copy = *entry; // the signals may change the list
    Q_EMIT played(copy.id);
    Q_EMIT openRequested(QVariant::fromValue(copy));
}

void SavedController::removeSavedItem(int row)
{
    if (const PlaylistEntry *entry = entryOfRow(row))
        Q_EMIT toggleFavouriteRequested(QString(entry->id));
}

int SavedController::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Each non-empty section adds one heading row: 2 live and 3 other entries give 3 + 4 = 7 rows.
    return int((m_live.isEmpty() ? 0 : m_live.size() + 1) + (m_other.isEmpty() ? 0 : m_other.size() + 1));
}

QVariant SavedController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const PlaylistEntry *entry = entryOfRow(row);
    // A null entry is read as a heading, and only row 0 with live entries present is the live
    // heading.
    if (!entry) {
        const bool liveHeading = !m_live.isEmpty() && row == 0;
        switch (role) {
        case KindRole: return QStringLiteral("heading");
        case HeadingRole:
            return liveHeading ? QStringLiteral("Live TV (%1)").arg(m_live.size())
                               : QStringLiteral("Movies & Series (%1)").arg(m_other.size());
        default: return QString();
        }
    }
    switch (role) {
    case KindRole: return QStringLiteral("entry");
    case HeadingRole: return QString();
    case TitleRole: return entry->title;
    case GroupRole: return entry->group;
    case RegionCodeRole: return entry->regionCode;
    case EntryIdRole: return entry->id;
    default: return {};
    }
}

QHash<int, QByteArray> SavedController::roleNames() const
{
    return {{KindRole, "kind"},   {HeadingRole, "heading"},       {TitleRole, "title"},
            {GroupRole, "group"}, {RegionCodeRole, "regionCode"}, {EntryIdRole, "entryId"}};
}

} // namespace zelvani
