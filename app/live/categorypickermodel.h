#pragma once

// The categories of the Live TV tab's latest pass that a search keeps: the rows of the category
// picker and of the custom filter dialog, which also keeps the categories ticked in it (in the
// order they were ticked; a ticked category that the search hides stays ticked).

#include "livechoices.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class LiveTvScreenState;

class CategoryPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("livetvscreenstate.h")

public:
    enum Role {
        FullNameRole = Qt::UserRole + 1,
        LabelRole,      // without the bracketed prefix
        RegionCodeRole, // "" when the category has no region
        CountRole,
        CurrentRole,    // the tab's category choice (never while a custom filter applies)
        TickedRole,
    };

    explicit CategoryPickerModel(QObject *parent = nullptr);

    Q_PROPERTY(zelvani::LiveTvScreenState *state READ state WRITE setState NOTIFY stateChanged FINAL)
    LiveTvScreenState *state() const { return m_state; }
    void setState(LiveTvScreenState *state);
    // Stored trimmed.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    Q_PROPERTY(QStringList selectedCategories READ selectedCategories NOTIFY selectionChanged FINAL)
    QStringList selectedCategories() const { return m_selection.names(); }
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged FINAL)
    int selectedCount() const { return int(m_selection.names().size()); }

    Q_INVOKABLE void toggle(const QString &name);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void stateChanged();
    void searchChanged();
    void selectionChanged();

private:
    void rebuild();

    QPointer<LiveTvScreenState> m_state;
    QString m_search;
    QList<qsizetype> m_rows; // rows of the pass's categories
    LiveFilterResult m_result = applyLiveFilters({});
    CategorySelection m_selection;
};

} // namespace zelvani
