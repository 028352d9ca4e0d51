#pragma once

// The Saved tab: the favourite ids found in the current library, in the order they were added,
// narrowed by the search text as it is typed, as one list with a heading before the live
// channels and one before the movies and episodes. Ids the library does not hold are skipped
// (they stay favourites). The lookups are done when the library or the favourites change; a
// keystroke only filters.

#include "librarymodel.h"
#include "sharedhandles.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace zelvani {

// True for an empty query; else whether the lower-cased title, or else the group, holds it.
bool matchesSavedSearch(const PlaylistEntry &entry, const QString &query);

class SavedController : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole + 1, HeadingRole, TitleRole, GroupRole, RegionCodeRole, EntryIdRole };

    explicit SavedController(QObject *parent = nullptr);

    Q_PROPERTY(zelvani::LibraryHandle library READ libraryHandle WRITE setLibraryHandle RESET resetLibrary NOTIFY inputsChanged FINAL)
    LibraryHandle libraryHandle() const { return m_library; }
    void setLibraryHandle(const LibraryHandle &library) { setLibrary(library.ptr); }
    void resetLibrary() { setLibrary({}); }
    void setLibrary(LibraryPtr library);
    // Ids in the order they were added.
    Q_PROPERTY(zelvani::StringListHandle favouriteIds READ favouriteIdsHandle WRITE setFavouriteIdsHandle RESET resetFavouriteIds NOTIFY inputsChanged FINAL)
    StringListHandle favouriteIdsHandle() const { return m_favouriteIds; }
    void setFavouriteIdsHandle(const StringListHandle &ids) { setFavouriteIds(ids.ptr); }
    void resetFavouriteIds() { setFavouriteIds({}); }
    void setFavouriteIds(std::shared_ptr<const QStringList> ids);
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    Q_PROPERTY(int shownCount READ shownCount NOTIFY listChanged FINAL)
    int shownCount() const { return int(m_live.size() + m_other.size()); }
    int liveCount() const { return int(m_live.size()); }
    int otherCount() const { return int(m_other.size()); }

    // The list itself, for a view's model (QML does not take the element as a model directly).
    Q_PROPERTY(QObject *rows READ rows CONSTANT FINAL)
    QObject *rows() { return this; }

    // The shown entries in list order (without the headings).
    QList<PlaylistEntry> shownEntries() const;
    // The entry of a row (a PlaylistEntry in a QVariant); invalid for headings.
    Q_INVOKABLE QVariant entryAt(int row) const;
    // Reports the entry played and asks for its player page.
    Q_INVOKABLE void openSavedItem(int row);
    // Takes the entry off the favourites (through the home shell).
    Q_INVOKABLE void removeSavedItem(int row);
    Q_INVOKABLE void clearSavedSearch() { setSearchText(QString()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void inputsChanged();
    void searchTextChanged();
    void listChanged();
    void played(const QString &entryId);
    // A PlaylistEntry in a QVariant.
    void openRequested(const QVariant &entry);
    void toggleFavouriteRequested(const QString &entryId);

private:
    struct Saved {
        const PlaylistEntry *entry;
        QString title; // lower-cased
        QString group; // lower-cased
    };
    void lookUp();
    void filter();
    const PlaylistEntry *entryOfRow(int row) const;

    LibraryPtr m_library;
    std::shared_ptr<const QStringList> m_favouriteIds;
    QString m_searchText;
    QList<Saved> m_saved;
    QList<const PlaylistEntry *> m_live;
    QList<const PlaylistEntry *> m_other;
};

} // namespace zelvani
