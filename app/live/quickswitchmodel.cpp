/*
 * Keeps the rows of a QML list as positions into a shared channel list, chosen by that list's
 * quickSwitchRows for the trimmed query. A new query or a new channel list resets the whole model
 * and emits queryChanged, which is also the change signal of count. A new current id only re-sends
 * the current role of every row.
 */
#include "quickswitchmodel.h"

#include "textclassify.h"

namespace zelvani {

void QuickSwitchModel::setQuery(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_query)
        return;
    m_query = trimmed;
    rebuild();
}

void QuickSwitchModel::setChannels(ChannelListPtr channels)
{
    // A null list is replaced by an empty one, so rebuild and entryAt never dereference null.
    m_channels = channels ? std::move(channels) : std::make_shared<const ChannelList>();
    rebuild();
}

void QuickSwitchModel::setCurrentId(const QString &id)
{
    if (id == m_currentId)
        return;
    m_currentId = id;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {CurrentRole});
}

void QuickSwitchModel::rebuild()
{
    beginResetModel();
    m_rows = m_channels->quickSwitchRows(m_query);
    endResetModel();
    Q_EMIT queryChanged();
}

int QuickSwitchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickSwitchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlaylistEntry &e = entryAt(index.row());
    switch (role) {
    case TitleRole: return e.title;
    case GroupLabelRole: return stripBracketPrefix(e.group);
    case QualityRole: return e.quality;
    case RegionCodeRole: return e.regionCode;
    case CurrentRole: return e.id == m_currentId;
    default: return {};
    }
}

QHash<int, QByteArray> QuickSwitchModel::roleNames() const
{
    return {{TitleRole, "title"}, {GroupLabelRole, "groupLabel"}, {QualityRole, "quality"},
            {RegionCodeRole, "regionCode"}, {CurrentRole, "current"}};
}

} // namespace zelvani
