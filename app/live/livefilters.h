#pragma once

// The live filter pass: from the tab's filter choices, the hide switches, the pinned categories
// and the custom filters to the region options, the categories in display order, the region of
// each category and the filtered channel list. "ALL" means no filter on region, category, quality
// or genre; the region "AR" also stands for every Arabic-speaking country.
//
// A pass is a plain function over a prepared index. Its result holds positions in the library's
// live list (the index keeps the library alive) and reuses the parts of the previous result whose
// inputs did not change, so a keystroke or a pin does not redo the counting.

#include "livefilterindex.h"
#include "settingsstore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvani {

inline const QString allFilter = QStringLiteral("ALL");

// The 19 codes the region "AR" stands for ("AR" itself included).
const QStringList &arabicRegionGroup();
bool isArabicRegionCode(QStringView code);
bool matchesRegionFilter(QStringView filter, QStringView code);

struct GenreChip {
    QString value;
    QString label;
};
// ("ALL", "All"), ("sports", "Sports"), ("ppv", "PPV"), ("news", "News"), ("kids", "Kids"),
// ("cinema", "Cinema"), ("247", "24/7").
const QList<GenreChip> &liveGenreChips();

struct CountryFilterOption {
    QString code;
    QString name;
    int count = 0;

    friend bool operator==(const CountryFilterOption &, const CountryFilterOption &) = default;
};

struct CategoryCount {
    QString name;
    int count = 0;

    friend bool operator==(const CategoryCount &, const CategoryCount &) = default;
};

// Negative when `a` is listed before `b`: pinned first, then the language priority of their
// regions, then their names without the bracketed prefix, lower-cased, by code units.
int compareLiveCategories(const CategoryCount &a, const CategoryCount &b, const QStringList &pinnedCategories,
                          const QHash<QString, QString> &categoryRegions);

// The user's filter choices (the fields of the tab's state the pass reads).
struct LiveFilterChoices {
    QString regionFilter = allFilter;
    QString categoryFilter = allFilter;
    QString qualityFilter = allFilter;
    QString genreFilter = allFilter;
    std::optional<QString> customFilterId;
    QString searchText;

    friend bool operator==(const LiveFilterChoices &, const LiveFilterChoices &) = default;
};

bool hasActiveFilter(const LiveFilterChoices &choices);

// The filter of `filters` with that id (the first), or none.
std::optional<CustomFilter> selectedCustomFilter(const QList<CustomFilter> &filters, const std::optional<QString> &id);

using StringListPtr = std::shared_ptr<const QStringList>;
using CustomFilterListPtr = std::shared_ptr<const QList<CustomFilter>>;

struct LiveFilterInputs {
    LiveFilterIndexPtr index;
    LiveFilterChoices choices;
    bool hideAdult = true;
    bool hideOffline = true;
    StringListPtr pinnedCategories;      // may be null: none pinned
    CustomFilterListPtr customFilters;   // may be null: none
};

class LiveFilterResult
{
public:
    // One category as the pass leaves it: the group of the index, its count among the narrowed
    // channels and the region of its first narrowed channel.
    struct Category {
        quint32 group = 0;
        int count = 0;
        quint16 region = 0;
    };

    LiveFilterIndexPtr index;
    // The region and category filters as the pass left them (reset to "ALL" when they had no
    // channel left).
    QString regionFilter = allFilter;
    QString categoryFilter = allFilter;
    int visibleCount = 0;
    QList<CountryFilterOption> regionOptions;

    // The stages of a pass, each kept for the next pass while its inputs stay the same.
    struct CountStage {
        std::vector<int> regionCounts; // by region id; "AR" holds the Arabic total
        QList<CountryFilterOption> options;
        int visibleCount = 0;
        bool isKey(int region) const { return region >= 0 && regionCounts[size_t(region)] > 0; }
    };
    struct NarrowStage {
        std::vector<quint32> channels;    // after the region, quality and genre filters
        std::vector<Category> categories; // in the order their first channel came
        std::vector<qint32> slotOfGroup;  // group id -> position in `categories`, -1 when absent
    };
    struct SortStage {
        std::vector<Category> categories;
    };
    struct Key; // the inputs the stages were made from

    const std::vector<Category> &categories() const { return m_sorted->categories; }
    const std::vector<quint32> &filtered() const { return *m_filtered; }
    std::shared_ptr<const std::vector<quint32>> sharedFiltered() const { return m_filtered; }
    // Channels after the region, quality and genre filters, in library order.
    const std::vector<quint32> &narrowed() const { return m_narrow->channels; }

    qsizetype categoryCount() const { return qsizetype(categories().size()); }
    QString categoryName(qsizetype row) const { return index->groups[categories()[size_t(row)].group].name; }
    // The region code of a category of this pass, "" when it has none.
    QString categoryRegion(const QString &name) const;
    int categoryTotal() const; // sum of all category counts
    QList<CategoryCount> categoryCounts() const;
    QHash<QString, QString> categoryRegions() const;
    qsizetype filteredCount() const { return qsizetype(filtered().size()); }
    const PlaylistEntry &filteredEntry(qsizetype row) const { return index->entry(filtered()[size_t(row)]); }

private:
    friend LiveFilterResult applyLiveFilters(const LiveFilterInputs &, const LiveFilterResult *);
    std::shared_ptr<const CountStage> m_counts;
    std::shared_ptr<const NarrowStage> m_narrow;
    std::shared_ptr<const SortStage> m_sorted;
    std::shared_ptr<const std::vector<quint32>> m_filtered;
    std::shared_ptr<const Key> m_key;
};

// The pass. `previous` (the last result of the same tab, or null) lets it skip the stages whose
// inputs are unchanged; the answer is the same either way.
LiveFilterResult applyLiveFilters(const LiveFilterInputs &inputs, const LiveFilterResult *previous = nullptr);

} // namespace zelvani
