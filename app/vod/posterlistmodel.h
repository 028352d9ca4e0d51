#pragma once

// A row of posters (a discover row, the search grid, More Like This): one MetadataItem per row
// with the texts its card shows and its in-library mark. The marks are worked out once per item,
// when the items arrive or the title index changes, never while the list is drawn.

#include "metadatarecords.h"
#include "titleindex.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace zelvani {

// Whether the library holds a title: a movie by its movie matches, anything else by its series.
bool isInLibrary(const TitleIndex *index, const MetadataItem &item);

class PosterListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        MediaTypeRole,
        TitleRole,
        YearRole,
        SubtitleRole, // the year, or "Movie" / "Series"
        PosterUrlRole,
        BackdropUrlRole,
        RatingTextRole, // "" without a rating
        KindBadgeRole,  // "MOVIE" / "SERIES"
        IsMovieRole,
        InLibraryRole,
        OverviewRole,
    };

    explicit PosterListModel(QObject *parent = nullptr);

    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    int count() const { return int(m_items.size()); }

    const QList<MetadataItem> &items() const { return m_items; }
    const MetadataItem &itemAt(int row) const { return m_items.at(row); }
    bool markAt(int row) const { return m_marks.at(row); }
    // The record of one row for a details page (a MetadataItem in a QVariant); invalid out of range.
    Q_INVOKABLE QVariant item(int row) const;

    // `index` may be null (no marks yet).
    void setItems(QList<MetadataItem> items, const TitleIndex *index);
    void appendItems(const QList<MetadataItem> &items, const TitleIndex *index);
    void clear();
    // Works out every mark again against another index.
    void remark(const TitleIndex *index);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<MetadataItem> m_items;
    QList<bool> m_marks;
};

} // namespace zelvani

Q_DECLARE_METATYPE(zelvani::MetadataItem)
