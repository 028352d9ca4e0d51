/*
 * Implements the live screens' list rules as free functions plus two small value classes.
 * ChannelList either wraps one entry or shares a filter result's index and its vector of filtered
 * positions; a row lookup then goes from row to position to index entry. quickSwitchRows narrows
 * rows with lower-cased byte keys before it compares entry strings. buildCategoryColumn walks the
 * result's categories in order and inserts headers as it goes. makeCustomFilter checks its input
 * and derives a unique, time-based id.
 */
#include "livechoices.h"

#include <QSet>

namespace zelvani {

qsizetype stepPosition(qsizetype found, int step, qsizetype n)
{
    // Example: found 0, step -1, n 5 gives (0 - 1) % 5 = -1 in C++, which is shifted to 4.
    if (n <= 0 || found < 0)
        return 0;
    const qsizetype target = (found + step) % n;
    return target < 0 ? target + n : target;
}

ChannelList::ChannelList(const LiveFilterResult &result) : m_index(result.index), m_positions(result.sharedFiltered()) {}

ChannelList::ChannelList(PlaylistEntry single) : m_single(std::move(single)) {}

qsizetype ChannelList::size() const
{
    // A default-constructed list has neither a single entry nor positions, so it is empty.
    return m_single ? 1 : (m_positions ? qsizetype(m_positions->size()) : 0);
}

const PlaylistEntry &ChannelList::at(qsizetype row) const
{
    // The row is not checked; callers keep it in [0, size()).
    return m_single ? *m_single : m_index->entry((*m_positions)[size_t(row)]);
}

qsizetype ChannelList::indexOfId(const QString &id) const
{
    for (qsizetype row = 0; row < size(); ++row)
        if (at(row).id == id)
            return row;
    return -1;
}

QList<qsizetype> ChannelList::quickSwitchRows(const QString &query) const
{
    QList<qsizetype> rows;
    const QString needle = query.trimmed().toLower();
    // Without an index (a single entry or an empty list), every row is tested with
    // quickSwitchMatches.
    if (!m_index) {
        for (qsizetype row = 0; row < size(); ++row)
            if (quickSwitchMatches(at(row), needle))
                rows.append(row);
        return rows;
    }
    // The index's key holds the title (alone or inside the name): a key without the query rules
    // the title out, and only the rest are checked on the entry itself.
    const std::string bytes = lowerUtf8(needle);
    // One flag per group, computed once: a group whose key holds the query keeps all its channels
    // without further tests.
    std::vector<char> groupHits;
    groupHits.reserve(m_index->groups.size());
    for (const LiveFilterIndex::Group &g : m_index->groups)
        groupHits.push_back(containsBytes(g.key, bytes));
    // A query holding a NUL byte skips the key shortcut, and each entry is tested with
    // quickSwitchMatches instead.
    const bool exact = bytes.find('\0') != std::string::npos;
    // Otherwise a row is kept when its group matched, or when its own key holds the bytes and its
    // lower-cased title holds the needle; the key test only prunes rows before the string
    // comparison.
    for (qsizetype row = 0; row < size(); ++row) {
        const quint32 position = (*m_positions)[size_t(row)];
        if (exact) {
            if (quickSwitchMatches(m_index->entry(position), needle))
                rows.append(row);
        } else if (groupHits[m_index->channels[position].group]
                   || (containsBytes(m_index->key(position), bytes)
                       && m_index->entry(position).title.toLower().contains(needle))) {
            rows.append(row);
        }
    }
    return rows;
}

bool countryMatchesSearch(const CountryFilterOption &option, const QString &search)
{
    const QString needle = search.trimmed().toLower();
    return needle.isEmpty() || option.name.toLower().contains(needle) || option.code.toLower().contains(needle);
}

bool categoryMatchesSearch(const QString &name, const QString &search)
{
    const QString needle = search.trimmed().toLower();
    return needle.isEmpty() || name.toLower().contains(needle);
}

bool quickSwitchMatches(const PlaylistEntry &entry, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || entry.title.toLower().contains(needle) || entry.group.toLower().contains(needle);
}

QList<CategoryColumnEntry> buildCategoryColumn(const LiveFilterResult &result, const QStringList &pinnedCategories,
                                               const QString &groupFilterText)
{
    const LiveFilterIndex &index = *result.index;
    const auto &categories = result.categories();
    const std::string needle = lowerUtf8(groupFilterText.trimmed());
    const QSet<QString> pinned(pinnedCategories.begin(), pinnedCategories.end());

    QList<qsizetype> visible;
    visible.reserve(qsizetype(categories.size()));
    for (size_t i = 0; i < categories.size(); ++i)
        if (containsBytes(index.groups[categories[i].group].key, needle))
            visible.append(qsizetype(i));

    QList<CategoryColumnEntry> column;
    column.reserve(visible.size() + 16);
    // The all-channels row always comes first, even when the filter text hides every category.
    column.append({CategoryColumnEntry::AllRow, {}, -1, result.categoryTotal()});
    // Region headers appear only when no region is chosen and some category survives the filter
    // text.
    const bool regionHeaders = result.regionFilter == allFilter && !visible.isEmpty();
    bool pinnedHeaderAdded = false;
    std::optional<QString> lastHeader;
    for (const qsizetype row : visible) {
        const auto &category = categories[size_t(row)];
        // Pinned categories share one header, added before the first of them. A pinned category
        // leaves lastHeader as it is, so the next unpinned one gets a header only if its region
        // differs from the last region header shown.
        if (pinned.contains(index.groups[category.group].name)) {
            if (!pinnedHeaderAdded)
                column.append({CategoryColumnEntry::PinnedHeader, {}, -1, 0});
            pinnedHeaderAdded = true;
        } else if (regionHeaders) {
            const QString &code = index.regions[category.region].code;
            if (!lastHeader || *lastHeader != code) {
                column.append({CategoryColumnEntry::RegionHeader, code, -1, 0});
                lastHeader = code;
            }
        }
        column.append({CategoryColumnEntry::Category, {}, row, category.count});
    }
    return column;
}

void CategorySelection::toggle(const QString &name)
{
    // removeOne returns false when the name is absent, so a second toggle removes the name; the
    // remaining names keep their tick order.
    if (!m_names.removeOne(name))
        m_names.append(name);
}

std::optional<CustomFilter> makeCustomFilter(const QString &name, const QString &keyword, const QStringList &categories,
                                             const QList<CustomFilter> &existing, qint64 nowMs)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedKeyword = keyword.trimmed();
    // Needs a name, plus at least one category or a keyword.
    if (trimmedName.isEmpty() || (categories.isEmpty() && trimmedKeyword.isEmpty()))
        return std::nullopt;
    QString id = QStringLiteral("cf_") + QString::number(nowMs);
    const auto taken = [&](const QString &candidate) {
        return std::any_of(existing.begin(), existing.end(), [&](const CustomFilter &f) { return f.id == candidate; });
    };
    // Example: nowMs 1000 with existing ids cf_1000 and cf_1500 gives cf_1501; "cf_" ids with a
    // non-numeric suffix are skipped.
    if (taken(id)) {
        qint64 largest = nowMs;
        for (const CustomFilter &f : existing) {
            if (!f.id.startsWith(QLatin1String("cf_")))
                continue;
            bool ok = false;
            const qint64 number = QStringView(f.id).sliced(3).toLongLong(&ok);
            if (ok && number > largest)
                largest = number;
        }
        id = QStringLiteral("cf_") + QString::number(largest + 1);
    }
    return CustomFilter{id, trimmedName, categories, trimmedKeyword};
}

} // namespace zelvani
