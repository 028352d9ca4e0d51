#pragma once

// The episode tiles of the selected season on the details page: each service episode with the
// library entry the current version holds for it and the other versions that hold it.

#include "librarymodel.h"
#include "metadatarecords.h"
#include "versionlabels.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

namespace zelvani {

struct EpisodeTile {
    MetadataEpisode episode;
    std::optional<PlaylistEntry> ownEntry;  // held by the current version
    QList<VersionChoice> otherChoices;      // without an own entry: the versions that hold it

    std::optional<PlaylistEntry> playable() const;
    // "5. Name", or "Episode 5" without a name.
    QString title() const;
    // "PLAY" with an own entry; "In EN, FR" (the first two other versions); else "".
    QString availability() const;

    friend bool operator==(const EpisodeTile &, const EpisodeTile &) = default;
};

class EpisodeListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        CodeRole,          // "E05"
        HasOwnEntryRole,
        AvailabilityRole,
        AirDateRole,
        RuntimeTextRole,   // "45 min", "" when none
        RatingTextRole,
        OverviewRole,
        StillUrlRole,
    };

    explicit EpisodeListModel(QObject *parent = nullptr);

    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    int count() const { return int(m_tiles.size()); }
    const QList<EpisodeTile> &tiles() const { return m_tiles; }
    void setTiles(QList<EpisodeTile> tiles);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<EpisodeTile> m_tiles;
};

} // namespace zelvani
