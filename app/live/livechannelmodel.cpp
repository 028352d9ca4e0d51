#include "livechannelmodel.h"

#include "livesheets.h"
#include "liveprogrammes.h"
#include "textclassify.h"

#include <algorithm>

namespace zelvani {

namespace {
// Progress bars and "now" move on this often without a rebuild of the list.
constexpr int clockIntervalMs = 30000;
} // namespace

LiveChannelModel::LiveChannelModel(QObject *parent)
    : QAbstractListModel(parent), m_result(applyLiveFilters({})), m_guide(emptyGuide()),
      m_now(QDateTime::currentDateTimeUtc())
{
    m_clock.setInterval(clockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, &LiveChannelModel::refreshNow);
    m_clock.start();
}

int LiveChannelModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_result.filteredCount());
}

QVariant LiveChannelModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlaylistEntry &e = entryAt(index.row());
    const auto programme = [&]() -> std::optional<EpgProgramme> {
        // Rows read the loaded guide only; short guides are for the preview and the sheet.
        return m_guide->isGuideEmpty() ? std::nullopt : m_guide->currentProgramme(e, m_now);
    };
    switch (role) {
    case EntryIdRole: return e.id;
    case TitleRole: return e.title;
    case NameRole: return e.name;
    case QualityRole: return e.quality;
    case GroupLabelRole: return stripBracketPrefix(e.group);
    case LogoUrlRole: return displayLogoUrl(e.logoUrl);
    case RegionCodeRole: return e.regionCode;
    case ProgrammeTitleRole: {
        const auto p = programme();
        return p ? p->title : QString();
    }
    case ProgrammeProgressRole: {
        const auto p = programme();
        return p ? programmeProgress(*p, m_now) : 0.0;
    }
    case HasProgrammeRole: return programme().has_value();
    case SelectedRole: return !m_selectedId.isEmpty() && e.id == m_selectedId;
    case FavouriteRole: return m_favourites.contains(e.id);
    default: return {};
    }
}

QHash<int, QByteArray> LiveChannelModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},
            {TitleRole, "title"},
            {NameRole, "name"},
            {QualityRole, "quality"},
            {GroupLabelRole, "groupLabel"},
            {LogoUrlRole, "logoUrl"},
            {RegionCodeRole, "regionCode"},
            {ProgrammeTitleRole, "programmeTitle"},
            {ProgrammeProgressRole, "programmeProgress"},
            {HasProgrammeRole, "hasProgramme"},
            {SelectedRole, "selected"},
            {FavouriteRole, "favourite"}};
}

void LiveChannelModel::setResult(const LiveFilterResult &result)
{
    // A pass that kept the same list (new pins, another custom filter list) keeps the rows.
    if (result.index == m_result.index && result.sharedFiltered() == m_result.sharedFiltered()) {
        m_result = result;
        return;
    }
    // Another list: the rows are updated in place (the surplus removed or added at the end) so
    // that the view rebinds the delegates it has instead of building them all again.
    const int oldCount = rowCount();
    const int newCount = int(result.filteredCount());
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_result = result;
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        m_result = result;
        endInsertRows();
    } else {
        m_result = result;
    }
    m_now = QDateTime::currentDateTimeUtc();
    const int kept = std::min(oldCount, newCount);
    if (kept > 0)
        Q_EMIT dataChanged(index(0), index(kept - 1));
    Q_EMIT listReplaced();
}

void LiveChannelModel::setGuide(GuidePtr guide)
{
    m_guide = guide ? std::move(guide) : emptyGuide();
    rowsChanged({ProgrammeTitleRole, ProgrammeProgressRole, HasProgrammeRole});
}

void LiveChannelModel::setFavourites(const QSet<QString> &ids)
{
    m_favourites = ids;
    rowsChanged({FavouriteRole});
}

void LiveChannelModel::setSelectedId(const QString &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    rowsChanged({SelectedRole});
}

void LiveChannelModel::refreshNow()
{
    m_now = QDateTime::currentDateTimeUtc();
    rowsChanged({ProgrammeTitleRole, ProgrammeProgressRole, HasProgrammeRole});
}

int LiveChannelModel::rowOfPosition(qsizetype position) const
{
    // Filtered channels keep library order: a binary search finds the position.
    const auto &filtered = m_result.filtered();
    const auto it = std::lower_bound(filtered.begin(), filtered.end(), quint32(position));
    return it != filtered.end() && *it == quint32(position) ? int(it - filtered.begin()) : -1;
}

void LiveChannelModel::rowsChanged(const QList<int> &roles)
{
    // Views only re-read the rows they show.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), roles);
}

} // namespace zelvani
