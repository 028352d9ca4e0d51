#pragma once

// The episode player page's state: the list previous/next step through (the watched version's
// episodes), the playing entry's place in it, and the version choices with the sheet that
// switches between them. The page wraps one standalone PlayerView with these values.

#include "librarymodel.h"
#include "sharedhandles.h"
#include "versionlabels.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zelvani {

class EpisodePlayerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit EpisodePlayerState(QObject *parent = nullptr);

    // Inputs: a PlaylistEntry, and the lists as std::shared_ptr<const QList<...>> (what crosses
    // QML unchanged) or as plain QLists; start() reads them.
    Q_PROPERTY(QVariant entry READ entryValue WRITE setEntryValue FINAL)
    QVariant entryValue() const { return QVariant::fromValue(m_entry); }
    void setEntryValue(const QVariant &value) { m_entry = value.value<PlaylistEntry>(); }
    Q_PROPERTY(QVariant entries READ entriesValue WRITE setEntriesValue FINAL)
    QVariant entriesValue() const { return QVariant::fromValue(m_entries); }
    void setEntriesValue(const QVariant &value);
    Q_PROPERTY(QVariant versionChoices READ versionChoicesValue WRITE setVersionChoicesValue FINAL)
    QVariant versionChoicesValue() const { return QVariant::fromValue(m_choices); }
    void setVersionChoicesValue(const QVariant &value);

    // The home shell's current favourite set, so "Save"
    // follows every toggle.
    Q_PROPERTY(zelvani::StringListHandle favouriteIds READ favouriteIds WRITE setFavouriteIds RESET resetFavouriteIds NOTIFY changed FINAL)
    StringListHandle favouriteIds() const { return m_favouriteIds; }
    void setFavouriteIds(const StringListHandle &ids);
    void resetFavouriteIds() { setFavouriteIds({}); }

    void setInputs(PlaylistEntry entry, QList<PlaylistEntry> entries, QList<VersionChoice> choices);
    // The playing entry is the first of the list with the entry's id (0 when none).
    Q_INVOKABLE void start();

    Q_PROPERTY(QVariant currentEntry READ currentEntryValue NOTIFY changed FINAL)
    QVariant currentEntryValue() const;
    PlaylistEntry currentEntry() const;
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed FINAL)
    int currentIndex() const { return m_currentIndex; }
    Q_PROPERTY(int entryCount READ entryCount NOTIFY changed FINAL)
    int entryCount() const { return int(m_currentEntries.size()); }
    const QList<PlaylistEntry> &currentEntries() const { return m_currentEntries; }
    // "Episode 2 of 3" with two entries or more, else "".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
    QString subtitle() const;
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed FINAL)
    bool hasPrevious() const { return m_currentEntries.size() >= 2 && m_currentIndex >= 1; }
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed FINAL)
    bool hasNext() const { return m_currentEntries.size() >= 2 && m_currentIndex + 1 < m_currentEntries.size(); }

    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY changed FINAL)
    bool isFavourite() const;

    // The first choice, in order, whose entry has the playing entry's URL or id or whose entries
    // hold either; else the first choice.
    std::optional<VersionChoice> currentVersionChoice() const;
    Q_PROPERTY(bool showVersionChip READ showVersionChip NOTIFY changed FINAL)
    bool showVersionChip() const { return m_choices.size() > 1 && currentVersionChoice().has_value(); }
    Q_PROPERTY(QString chipLanguage READ chipLanguage NOTIFY changed FINAL)
    QString chipLanguage() const;
    Q_PROPERTY(QString chipSubtitle READ chipSubtitle NOTIFY changed FINAL)
    QString chipSubtitle() const;
    // Rows of the sheet: language, subtitle, name, position, selected.
    Q_PROPERTY(QVariantList versionRows READ versionRows NOTIFY changed FINAL)
    QVariantList versionRows() const;
    Q_PROPERTY(int choiceCount READ choiceCount NOTIFY changed FINAL)
    int choiceCount() const { return int(m_choices.size()); }

    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // A row of the sheet was picked (the sheet has closed): switches to that version's list at its
    // own entry and reports its position, unless it is the current one.
    Q_INVOKABLE void pickVersion(int row);
    // Asks the home shell to toggle the playing entry's favourite.
    Q_INVOKABLE void toggleFavourite();

Q_SIGNALS:
    void changed();
    void versionChanged(int position);
    void toggleFavouriteRequested(const QString &entryId);

private:
    PlaylistEntry m_entry;
    QList<PlaylistEntry> m_entries;
    QList<VersionChoice> m_choices;
    QList<PlaylistEntry> m_currentEntries;
    int m_currentIndex = 0;
    std::shared_ptr<const QStringList> m_favouriteIds;
};

} // namespace zelvani
