/*
 * Feeds the flat list of rows behind the Live TV category column to QML. rebuild turns a filter
 * pass, the pins and the filter text into entries through buildCategoryColumn, then tells the view
 * only how the row count changed and refreshes the rows it keeps. setCurrentChoice changes nothing
 * but the selected flags. data works out each role from the entry's kind and reads a category's
 * full name and region from the stored pass, so m_result must always match m_entries.
 */
#include "categorycolumnmodel.h"

#include "languageregion.h"
#include "textclassify.h"

#include <algorithm>

namespace zelvani {

int CategoryColumnModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, so the list stays flat.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CategoryColumnModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CategoryColumnEntry &e = m_entries.at(index.row());
    // Only category rows have a full name; every other kind gets an empty text here.
    const QString fullName = e.kind == CategoryColumnEntry::Category ? m_result.categoryName(e.category) : QString();
    switch (role) {
    case KindRole:
        switch (e.kind) {
        case CategoryColumnEntry::AllRow: return QStringLiteral("all");
        case CategoryColumnEntry::PinnedHeader: return QStringLiteral("pinned");
        case CategoryColumnEntry::RegionHeader: return QStringLiteral("region");
        case CategoryColumnEntry::Category: return QStringLiteral("category");
        }
        return {};
    case LabelRole:
        switch (e.kind) {
        case CategoryColumnEntry::AllRow: return QStringLiteral("All Channels");
        case CategoryColumnEntry::PinnedHeader: return QStringLiteral("PINNED");
        case CategoryColumnEntry::RegionHeader: return languageRegionFor(e.regionCode).name;
        case CategoryColumnEntry::Category: return stripBracketPrefix(fullName);
        }
        return {};
    case FullNameRole: return fullName;
    case RegionCodeRole:
        // A category's region code is looked up in the pass's index through its category's region
        // slot; header rows carry their own code.
        return e.kind == CategoryColumnEntry::Category ? m_result.index->regions[m_result.categories()[size_t(e.category)].region].code
                                                       : e.regionCode;
    case CountRole: return e.count;
    case SelectedRole:
        // While a custom filter applies, no row shows as selected, not even the all-channels row.
        if (m_customApplies)
            return false;
        if (e.kind == CategoryColumnEntry::AllRow)
            return m_categoryFilter == allFilter;
        return e.kind == CategoryColumnEntry::Category && fullName == m_categoryFilter;
    case PinnedRole: return e.kind == CategoryColumnEntry::Category && m_pinned.contains(fullName);
    default: return {};
    }
}

QHash<int, QByteArray> CategoryColumnModel::roleNames() const
{
    return {{KindRole, "kind"},         {LabelRole, "label"}, {FullNameRole, "fullName"}, {RegionCodeRole, "regionCode"},
            {CountRole, "count"},       {SelectedRole, "selected"}, {PinnedRole, "pinned"}};
}

void CategoryColumnModel::rebuild(const LiveFilterResult &result, const QStringList &pinned, const QString &groupFilterText)
{
    QList<CategoryColumnEntry> entries = buildCategoryColumn(result, pinned, groupFilterText);
    // Picking a category leaves the column as it was: keep its rows (and the focus among them).
    const auto sameGroups = [&] {
        const auto &a = result.categories();
        const auto &b = m_result.categories();
        return result.index == m_result.index && a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) { return x.group == y.group; });
    };
    // When only the chosen category changed, the entries, pins and group order match, so the new
    // pass is stored and the view gets no signal.
    if (entries == m_entries && pinned == m_pinned && sameGroups()) {
        m_result = result;
        return;
    }
    // In place, as the channel rows: the view keeps the delegates it has.
    const int oldCount = rowCount();
    const int newCount = int(entries.size());
    // All three members change together inside the begin/end pair, so data never mixes old entries
    // with a new pass.
    const auto take = [&] {
        m_result = result;
        m_pinned = pinned;
        m_entries = std::move(entries);
    };
    // Rows are added or removed only at the end. For example, going from 5 rows to 3 removes rows
    // 3 and 4, and then rows 0 to 2 are marked changed for every role.
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        take();
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        take();
        endInsertRows();
    } else {
        take();
    }
    if (std::min(oldCount, newCount) > 0)
        Q_EMIT dataChanged(index(0), index(std::min(oldCount, newCount) - 1));
}

void CategoryColumnModel::setCurrentChoice(const QString &categoryFilter, bool customFilterApplies)
{
    // An unchanged choice sends no signal.
    if (categoryFilter == m_categoryFilter && customFilterApplies == m_customApplies)
        return;
    m_categoryFilter = categoryFilter;
    m_customApplies = customFilterApplies;
    // An empty list has no rows to signal; otherwise only the selected role of every row is
    // refreshed.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

} // namespace zelvani
