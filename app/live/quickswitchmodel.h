#pragma once

// The rows of the channel page's "Channels" sheet: the page's channels whose title or group holds
// the query, with the current channel marked.

#include "livechoices.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class QuickSwitchModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live channel page's state")

public:
    enum Role { TitleRole = Qt::UserRole + 1, GroupLabelRole, QualityRole, RegionCodeRole, CurrentRole };

    using QAbstractListModel::QAbstractListModel;

    // Stored without surrounding white space; each change rebuilds the rows.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    QString query() const { return m_query; }
    void setQuery(const QString &text);
    Q_PROPERTY(int count READ count NOTIFY queryChanged FINAL)
    int count() const { return int(m_rows.size()); }

    void setChannels(ChannelListPtr channels);
    void setCurrentId(const QString &id);
    // The channel of a row.
    const PlaylistEntry &entryAt(int row) const { return m_channels->at(m_rows.at(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void queryChanged();

private:
    void rebuild();

    ChannelListPtr m_channels = std::make_shared<const ChannelList>();
    QList<qsizetype> m_rows;
    QString m_query;
    QString m_currentId;
};

} // namespace zelvani
