#pragma once

// The category column of the widest Live TV layout: the all-channels row, the pinned header, the
// region headers and the categories of the latest pass that the column's filter text keeps.

#include "livechoices.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class CategoryColumnModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Live TV state")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "all", "pinned", "region" or "category"
        LabelRole,                   // the name without its bracketed prefix, or the region's name
        FullNameRole,
        RegionCodeRole,
        CountRole,
        SelectedRole,
        PinnedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the entries (a pass, new pins or a new filter text).
    void rebuild(const LiveFilterResult &result, const QStringList &pinned, const QString &groupFilterText);
    // The choice shown as current: a category name or "ALL"; none while a custom filter applies.
    void setCurrentChoice(const QString &categoryFilter, bool customFilterApplies);

private:
    LiveFilterResult m_result = applyLiveFilters({});
    QList<CategoryColumnEntry> m_entries;
    QStringList m_pinned;
    QString m_categoryFilter = allFilter;
    bool m_customApplies = false;
};

} // namespace zelvani
