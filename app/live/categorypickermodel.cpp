/*
 * Lists the categories of the state's latest filter result that a trimmed search keeps, and tracks
 * which names are ticked in a CategorySelection. setState ties the state's passCompleted to
 * rebuild, which resets the whole model, and ties its changed signal to a CurrentRole refresh of
 * every row. m_rows maps each model row to a row of m_result's categories, so data() always reads
 * through that mapping. Ticking never rebuilds; it refreshes only the toggled row's TickedRole.
 */
#include "categorypickermodel.h"

#include "livetvscreenstate.h"
#include "textclassify.h"

namespace zelvani {

CategoryPickerModel::CategoryPickerModel(QObject *parent) : QAbstractListModel(parent) {}

void CategoryPickerModel::setState(LiveTvScreenState *state)
{
    if (state == m_state)
        return;
    // Dropping every connection from the old state first keeps a replaced state from still driving
    // rebuilds or CurrentRole refreshes here.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state) {
        connect(m_state, &LiveTvScreenState::passCompleted, this, &CategoryPickerModel::rebuild);
        connect(m_state, &LiveTvScreenState::changed, this, [this] {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0), index(rowCount() - 1), {CurrentRole});
        });
    }
    // Runs even when the state becomes null; rebuild then falls back to an empty filter result.
    rebuild();
    Q_EMIT stateChanged();
}

void CategoryPickerModel::setSearch(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    rebuild();
    Q_EMIT searchChanged();
}

void CategoryPickerModel::toggle(const QString &name)
{
    m_selection.toggle(name);
    // The toggled name may be hidden by the search; then at stays -1, only selectionChanged fires,
    // and the name stays ticked.
    const qsizetype at = [&] {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_result.categoryName(m_rows.at(i)) == name)
                return i;
        return qsizetype(-1);
    }();
    if (at >= 0)
        Q_EMIT dataChanged(index(int(at)), index(int(at)), {TickedRole});
    Q_EMIT selectionChanged();
}

void CategoryPickerModel::rebuild()
{
    beginResetModel();
    m_result = m_state ? m_state->result() : applyLiveFilters({});
    m_rows.clear();
    // Example: categories A, Bx, C with search "b" give m_rows [1], so model row 0 reads category
    // row 1.
    for (qsizetype row = 0; row < m_result.categoryCount(); ++row)
        if (categoryMatchesSearch(m_result.categoryName(row), m_search))
            m_rows.append(row);
    endResetModel();
}

int CategoryPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CategoryPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const qsizetype row = m_rows.at(index.row());
    const QString name = m_result.categoryName(row);
    switch (role) {
    case FullNameRole: return name;
    case LabelRole: return stripBracketPrefix(name);
    case RegionCodeRole: return m_result.index->regions[m_result.categories()[size_t(row)].region].code;
    case CountRole: return m_result.categories()[size_t(row)].count;
    case CurrentRole:
        return m_state && m_state->customFilterName().isEmpty() && m_state->categoryFilter() == name;
    case TickedRole: return m_selection.contains(name);
    default: return {};
    }
}

QHash<int, QByteArray> CategoryPickerModel::roleNames() const
{
    return {{FullNameRole, "fullName"}, {LabelRole, "label"},     {RegionCodeRole, "regionCode"},
            {CountRole, "count"},       {CurrentRole, "current"}, {TickedRole, "ticked"}};
}

} // namespace zelvani
