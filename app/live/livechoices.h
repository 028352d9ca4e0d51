#pragma once

// The small rules of the live screens that are not the filter pass: stepping through a channel
// list, what the pickers' and the quick switch's searches keep, the category column's entries and
// the custom filter dialog's save rules. Pure functions over plain values.

#include "livefilters.h"
#include "settingsstore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvani {

// Position after stepping from `found` (-1: not found) by `step` in a list of n > 0 entries,
// wrapping around: 0 when not found.
qsizetype stepPosition(qsizetype found, int step, qsizetype n);

// The country picker keeps an option whose name or code, lower-cased, holds the search.
bool countryMatchesSearch(const CountryFilterOption &option, const QString &search);
// The category picker and the dialog keep a category whose full name, lower-cased, holds it.
bool categoryMatchesSearch(const QString &name, const QString &search);
// The quick switch keeps a channel whose title or group, lower-cased, holds the trimmed query.
bool quickSwitchMatches(const PlaylistEntry &entry, const QString &query);

// A channel list to step and switch in: a pass's filtered channels (shared, not copied) or one
// entry alone.
class ChannelList
{
public:
    ChannelList() = default;
    explicit ChannelList(const LiveFilterResult &result);
    explicit ChannelList(PlaylistEntry single);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const PlaylistEntry &at(qsizetype row) const;
    // Row of the first entry with this id, -1 when absent.
    qsizetype indexOfId(const QString &id) const;
    // Rows whose entry the quick switch keeps for `query` (quickSwitchMatches), in order.
    QList<qsizetype> quickSwitchRows(const QString &query) const;

private:
    LiveFilterIndexPtr m_index;
    std::shared_ptr<const std::vector<quint32>> m_positions;
    std::optional<PlaylistEntry> m_single;
};

using ChannelListPtr = std::shared_ptr<const ChannelList>;

// One entry of the category column.
struct CategoryColumnEntry {
    enum Kind { AllRow, PinnedHeader, RegionHeader, Category };
    Kind kind = AllRow;
    QString regionCode;   // region headers
    qsizetype category = -1; // a row of the pass's categories
    int count = 0;        // the all-channels total, or the category's count

    friend bool operator==(const CategoryColumnEntry &, const CategoryColumnEntry &) = default;
};

// The column for a pass: the all-channels row, then the categories that the filter text keeps,
// pinned ones under one "PINNED" header and, while no region is chosen, the others under a header
// at each change of region.
QList<CategoryColumnEntry> buildCategoryColumn(const LiveFilterResult &result, const QStringList &pinnedCategories,
                                               const QString &groupFilterText);

// The ticked categories of the custom filter dialog, in the order they were ticked.
class CategorySelection
{
public:
    const QStringList &names() const { return m_names; }
    bool contains(const QString &name) const { return m_names.contains(name); }
    void toggle(const QString &name);

private:
    QStringList m_names;
};

// The filter "Save" makes, or none when it may not save (no name; neither categories nor a
// keyword). The id is "cf_" and `nowMs`; when a filter of `existing` has that id already, one
// more than the largest "cf_" number in use, so that ids stay unique.
std::optional<CustomFilter> makeCustomFilter(const QString &name, const QString &keyword, const QStringList &categories,
                                             const QList<CustomFilter> &existing, qint64 nowMs);

} // namespace zelvani
