#pragma once

// The item-list player page's state: a list of entries played one at a time with previous/next,
// the "Save" button read from the home shell's current favourites, and every step reported as
// played (the entry that opened the page was reported by its caller).

#include "librarymodel.h"
#include "sharedhandles.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zelvani {

class ItemListPlayerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ItemListPlayerState(QObject *parent = nullptr);

    // A single PlaylistEntry, a QList<PlaylistEntry> or a std::shared_ptr<const QList<...>>; never
    // empty in use.
    Q_PROPERTY(QVariant entries READ entriesValue WRITE setEntriesValue NOTIFY changed FINAL)
    QVariant entriesValue() const { return QVariant::fromValue(m_entries); }
    void setEntriesValue(const QVariant &value);
    void setEntries(QList<PlaylistEntry> entries);
    Q_PROPERTY(int startIndex READ startIndex WRITE setStartIndex NOTIFY changed FINAL)
    int startIndex() const { return m_startIndex; }
    void setStartIndex(int index);
    // The home shell's current favourite set.
    Q_PROPERTY(zelvani::StringListHandle favouriteIds READ favouriteIds WRITE setFavouriteIds RESET resetFavouriteIds NOTIFY changed FINAL)
    StringListHandle favouriteIds() const { return m_favouriteIds; }
    void setFavouriteIds(const StringListHandle &ids);
    void resetFavouriteIds() { setFavouriteIds({}); }

    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed FINAL)
    int currentIndex() const { return m_currentIndex; }
    Q_PROPERTY(QVariant currentEntry READ currentEntryValue NOTIFY changed FINAL)
    QVariant currentEntryValue() const;
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
    QString subtitle() const;
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY changed FINAL)
    bool isFavourite() const;
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed FINAL)
    bool hasPrevious() const { return m_currentIndex > 0; }
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed FINAL)
    bool hasNext() const { return m_currentIndex < m_entries.size() - 1; }

    Q_INVOKABLE void stepEntry(int delta);
    // Asks the home shell to toggle the playing entry's favourite.
    Q_INVOKABLE void toggleFavourite();

Q_SIGNALS:
    void changed();
    void played(const QString &entryId);
    void toggleFavouriteRequested(const QString &entryId);

private:
    void clampStart();

    QList<PlaylistEntry> m_entries;
    int m_startIndex = 0;
    int m_currentIndex = 0;
    std::shared_ptr<const QStringList> m_favouriteIds;
};

} // namespace zelvani
