#pragma once

// The rows of a live channel list: the filtered channels of the latest pass, each with its logo,
// quality, group and current programme, and whether it is selected or a favourite. A new pass
// replaces the rows; selection, favourites, a new guide and the clock only change rows' data, so
// the view keeps its focus and scroll position.

#include "epgguide.h"
#include "livefilters.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QSet>
#include <QTimer>

namespace zelvani {

class LiveChannelModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Live TV state")

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        TitleRole,
        NameRole,
        QualityRole,
        GroupLabelRole,
        LogoUrlRole,
        RegionCodeRole,
        ProgrammeTitleRole,
        ProgrammeProgressRole,
        HasProgrammeRole,
        SelectedRole,
        FavouriteRole,
    };

    explicit LiveChannelModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setResult(const LiveFilterResult &result);
    void setGuide(GuidePtr guide);
    void setFavourites(const QSet<QString> &ids);
    void setSelectedId(const QString &id);
    // Reads the clock again for the programmes and their progress.
    void refreshNow();

    const PlaylistEntry &entryAt(int row) const { return m_result.filteredEntry(row); }
    // Row of the channel at this position of the library's live list, -1 when not listed.
    int rowOfPosition(qsizetype position) const;

Q_SIGNALS:
    // The rows now show another list (a pass changed it): views go back to its top.
    void listReplaced();

private:
    void rowsChanged(const QList<int> &roles);

    LiveFilterResult m_result;
    GuidePtr m_guide;
    QSet<QString> m_favourites;
    QString m_selectedId;
    QDateTime m_now;
    QTimer m_clock;
};

} // namespace zelvani
