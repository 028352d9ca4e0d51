/*
 * Runs the live filter pass as a chain of stages over a `LiveFilterIndex`: count visible channels
 * per region, narrow by region, quality and genre, sort the categories, then test custom filter,
 * category and search per channel. `applyLiveFilters` records each stage's inputs in a `Key`. When
 * the previous result was built over the same index, it reuses a stage's shared, immutable output
 * only if that stage's inputs and those of every earlier stage are unchanged. The file also
 * provides the Arabic region group, the genre chips and a string-based category comparison for
 * callers outside the pass.
 */
#include "livefilters.h"

#include "languageregion.h"
#include "textclassify.h"

#include <algorithm>

namespace zelvani {

// The inputs of every stage, compared field by field with the previous result's `Key` to decide
// what can be reused.
struct LiveFilterResult::Key {
    LiveFilterIndexPtr index;
    bool hideAdult = true;
    bool hideOffline = true;
    QString region;
    QString quality;
    QString genre;
    StringListPtr pinned;
    QString category;
    std::optional<CustomFilter> custom;
    QString query; // trimmed, lower-cased
};

// The static list is built once, on the first call.
const QStringList &arabicRegionGroup()
{
    static const QStringList codes = {"AR", "AE", "SA", "EG", "MA", "DZ", "TN", "LB", "IQ", "SY",
                                      "JO", "KW", "QA", "OM", "BH", "PS", "YE", "LY", "SD"};
    return codes;
}

bool isArabicRegionCode(QStringView code)
{
    // The length check rejects most codes before scanning the list.
    return code.size() == 2 && arabicRegionGroup().contains(code);
}

bool matchesRegionFilter(QStringView filter, QStringView code)
{
    // "ALL" matches every code, and "AR" matches any code of the Arabic group, not just "AR".
    return filter == allFilter || code == filter || (filter == u"AR" && isArabicRegionCode(code));
}

const QList<GenreChip> &liveGenreChips()
{
    static const QList<GenreChip> chips = {{"ALL", "All"},       {"sports", "Sports"}, {"ppv", "PPV"}, {"news", "News"},
                                           {"kids", "Kids"},     {"cinema", "Cinema"}, {"247", "24/7"}};
    return chips;
}

// This applies the same order as `sortCategories` (pinned, region priority, stripped lower-cased
// name), but on strings. A name absent from `categoryRegions` compares with an empty code.
int compareLiveCategories(const CategoryCount &a, const CategoryCount &b, const QStringList &pinnedCategories,
                          const QHash<QString, QString> &categoryRegions)
{
    const bool pinnedA = pinnedCategories.contains(a.name);
    const bool pinnedB = pinnedCategories.contains(b.name);
    if (pinnedA != pinnedB)
        return pinnedA ? -1 : 1;
    if (const int byRegion = compareLanguagePriority(categoryRegions.value(a.name), categoryRegions.value(b.name)))
        return byRegion;
    const QString keyA = stripBracketPrefix(a.name).toLower();
    const QString keyB = stripBracketPrefix(b.name).toLower();
    return keyA < keyB ? -1 : (keyB < keyA ? 1 : 0);
}

bool hasActiveFilter(const LiveFilterChoices &choices)
{
    // The search is trimmed, so whitespace alone does not count as an active filter.
    return choices.regionFilter != allFilter || choices.categoryFilter != allFilter || choices.qualityFilter != allFilter
        || choices.genreFilter != allFilter || choices.customFilterId.has_value() || !choices.searchText.trimmed().isEmpty();
}

std::optional<CustomFilter> selectedCustomFilter(const QList<CustomFilter> &filters, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const CustomFilter &f : filters)
        if (f.id == *id)
            return f;
    return std::nullopt;
}

// Returns the region of the group's first narrowed channel. It is empty for an unknown group or
// one with no narrowed channel.
QString LiveFilterResult::categoryRegion(const QString &name) const
{
    const qint64 group = index->groupId(name);
    if (group < 0)
        return {};
    const qint32 slot = m_narrow->slotOfGroup[size_t(group)];
    return slot < 0 ? QString() : index->regions[m_narrow->categories[size_t(slot)].region].code;
}

// Every narrowed channel adds one to exactly one category, so this equals `narrowed().size()`.
int LiveFilterResult::categoryTotal() const
{
    int total = 0;
    for (const Category &c : categories())
        total += c.count;
    return total;
}

QList<CategoryCount> LiveFilterResult::categoryCounts() const
{
    QList<CategoryCount> counts;
    counts.reserve(qsizetype(categories().size()));
    for (const Category &c : categories())
        counts.append({index->groups[c.group].name, c.count});
    return counts;
}

QHash<QString, QString> LiveFilterResult::categoryRegions() const
{
    QHash<QString, QString> regions;
    for (const Category &c : categories())
        regions.insert(index->groups[c.group].name, index->regions[c.region].code);
    return regions;
}

namespace {

using Result = LiveFilterResult;

// Counts channels not hidden by the switches, per region, and lists regions in order of first
// appearance. "AR"'s count is then replaced by the total of all Arabic regions, "AR" included. For
// example, AR 3, EG 2 and SA 0 visible gives "AR" the count 5. A stable sort by `priorityRank`
// keeps first-seen order among equal ranks, and only regions with a count above zero become
// options.
std::shared_ptr<const Result::CountStage> countRegions(const LiveFilterIndex &index, bool hideAdult, bool hideOffline)
{
    auto stage = std::make_shared<Result::CountStage>();
    stage->regionCounts.assign(index.regions.size(), 0);
    const quint8 hidden = quint8((hideAdult ? LiveFilterIndex::adultFlag : 0) | (hideOffline ? LiveFilterIndex::offlineFlag : 0));
    std::vector<quint16> firstSeen;
    for (const LiveFilterIndex::Channel &c : index.channels) {
        if (c.flags & hidden)
            continue;
        ++stage->visibleCount;
        // The post-increment yields the old count, so 0 marks the region's first visible channel.
        if (stage->regionCounts[c.region]++ == 0)
            firstSeen.push_back(c.region);
    }
    int arabic = 0;
    for (size_t r = 0; r < index.regions.size(); ++r)
        if (index.regions[r].arabic)
            arabic += stage->regionCounts[r];
    if (arabic > 0) {
        // Adds "AR" as an option when only other Arabic codes had visible channels.
        if (stage->regionCounts[index.arabicRegion] == 0)
            firstSeen.push_back(index.arabicRegion);
        stage->regionCounts[index.arabicRegion] = arabic;
    }
    std::stable_sort(firstSeen.begin(), firstSeen.end(), [&](quint16 a, quint16 b) {
        return index.regions[a].priorityRank < index.regions[b].priorityRank;
    });
    stage->options.reserve(qsizetype(firstSeen.size()));
    for (quint16 r : firstSeen)
        stage->options.append({index.regions[r].optionCode, index.regions[r].optionName, stage->regionCounts[r]});
    return stage;
}

std::shared_ptr<const Result::NarrowStage> narrowChannels(const LiveFilterIndex &index, bool hideAdult, bool hideOffline,
                                                          const QString &region, const QString &quality,
                                                          const QString &genre)
{
    auto stage = std::make_shared<Result::NarrowStage>();
    stage->slotOfGroup.assign(index.groups.size(), -1);
    const quint8 hidden = quint8((hideAdult ? LiveFilterIndex::adultFlag : 0) | (hideOffline ? LiveFilterIndex::offlineFlag : 0));
    const bool anyRegion = region == allFilter;
    const bool arabicGroup = region == u"AR";
    const int regionId = index.regionId(region);
    const bool anyQuality = quality == allFilter;
    const int qualityId = anyQuality ? -1 : index.qualityId(quality);
    const bool anyGenre = genre == allFilter;
    const int genreId = anyGenre ? -1 : index.genreId(genre);
    // A quality or genre text no channel carries matches nothing, so the stage stays empty: no
    // channels, and every `slotOfGroup` entry is -1.
    if ((!anyQuality && qualityId < 0) || (!anyGenre && genreId < 0))
        return stage;
    stage->channels.reserve(index.channels.size());
    for (size_t i = 0; i < index.channels.size(); ++i) {
        const LiveFilterIndex::Channel &c = index.channels[i];
        if (c.flags & hidden)
            continue;
        // With "AR" selected, channels of any Arabic code pass as well as those coded "AR".
        if (!anyRegion && c.region != regionId && !(arabicGroup && index.regions[c.region].arabic))
            continue;
        if ((!anyQuality && c.quality != qualityId) || (!anyGenre && c.genre != genreId))
            continue;
        stage->channels.push_back(quint32(i));
        // A group's category is created by its first passing channel, whose region becomes the
        // category's region.
        qint32 &slot = stage->slotOfGroup[c.group];
        if (slot < 0) {
            slot = qint32(stage->categories.size());
            stage->categories.push_back({c.group, 0, c.region});
        }
        ++stage->categories[size_t(slot)].count;
    }
    stage->channels.shrink_to_fit();
    return stage;
}

// Orders pinned groups first, then by the category region's `priorityRank`, then by the group's
// `sortRank`. The stable sort keeps first-appearance order among full ties. Pinned names the index
// does not know are ignored.
std::shared_ptr<const Result::SortStage> sortCategories(const LiveFilterIndex &index, const Result::NarrowStage &narrow,
                                                        const StringListPtr &pinned)
{
    auto stage = std::make_shared<Result::SortStage>();
    std::vector<char> isPinned(index.groups.size(), 0);
    if (pinned)
        for (const QString &name : *pinned)
            if (const qint64 group = index.groupId(name); group >= 0)
                isPinned[size_t(group)] = 1;
    stage->categories = narrow.categories;
    std::stable_sort(stage->categories.begin(), stage->categories.end(),
                     [&](const Result::Category &a, const Result::Category &b) {
                         if (isPinned[a.group] != isPinned[b.group])
                             return isPinned[a.group] > isPinned[b.group];
                         const quint32 ra = index.regions[a.region].priorityRank;
                         const quint32 rb = index.regions[b.region].priorityRank;
                         if (ra != rb)
                             return ra < rb;
                         return index.groups[a.group].sortRank < index.groups[b.group].sortRank;
                     });
    return stage;
}

// The custom filter and search tests of one pass, prepared once for all channels.
class ChannelTest
{
public:
    // Precomputes one flag per group and per region name, so most channels are decided by table
    // lookups before any byte search. A custom filter takes the place of the category filter. An
    // unknown category gives `groupId` -1, which no channel's group matches, so every channel
    // fails.
    ChannelTest(const LiveFilterIndex &index, const QString &category, const std::optional<CustomFilter> &custom,
                const QString &query)
        : m_index(index)
    {
        if (custom) {
            m_custom = true;
            if (!custom->categories.isEmpty()) {
                m_customGroups.assign(index.groups.size(), 0);
                for (const QString &name : custom->categories)
                    if (const qint64 group = index.groupId(name); group >= 0)
                        m_customGroups[size_t(group)] = 1;
            }
            // The keyword is trimmed and lower-cased, and matches a channel through its group name
            // or its name, never its title.
            m_keywordText = custom->keyword.trimmed().toLower();
            m_keyword = m_keywordText.toUtf8().toStdString();
            m_keywordGroups = groupHits(m_keyword);
        } else if (category != allFilter) {
            m_category = index.groupId(category);
        }
        m_queryText = query;
        // The query arrives already trimmed and lower-cased from `applyLiveFilters`.
        m_query = query.toUtf8().toStdString();
        m_queryGroups = groupHits(m_query);
        m_queryRegionNames.reserve(index.regionNameKeys.size());
        for (const std::string &k : index.regionNameKeys)
            m_queryRegionNames.push_back(containsBytes(k, m_query));
        // Keys separate their parts with NUL: a needle holding one is tested field by field.
        m_exact = m_query.find('\0') != std::string::npos || m_keyword.find('\0') != std::string::npos;
    }

    // The search matches a channel through its group name, its region name or its key (name and
    // title). For example, the query "sport" passes every channel of the group "Sports" without
    // scanning their keys.
    bool operator()(quint32 position) const
    {
        const LiveFilterIndex::Channel &c = m_index.channels[position];
        if (m_exact)
            return exactTest(position);
        if (m_custom) {
            if (!m_customGroups.empty() && !m_customGroups[c.group])
                return false;
            if (!m_keyword.empty() && !m_keywordGroups[c.group] && !containsBytes(m_index.nameKey(position), m_keyword))
                return false;
        } else if (m_category != anyCategory && m_category != qint64(c.group)) {
            return false;
        }
        // Cheap table lookups come before the byte search of the key.
        return m_query.empty() || m_queryGroups[c.group] || m_queryRegionNames[c.regionName]
            || containsBytes(m_index.key(position), m_query);
    }

private:
    static constexpr qint64 anyCategory = -2;

    // One flag per group id. An empty needle sets every flag, since `containsBytes` holds it
    // everywhere.
    std::vector<char> groupHits(const std::string &needle) const
    {
        std::vector<char> hits;
        hits.reserve(m_index.groups.size());
        for (const LiveFilterIndex::Group &g : m_index.groups)
            hits.push_back(containsBytes(g.key, needle));
        return hits;
    }

    // Tests the entry's own fields with `QString` lower-casing, so a needle holding NUL can never
    // match across the NUL that separates name and title in a key.
    bool exactTest(quint32 position) const
    {
        const PlaylistEntry &e = m_index.entry(position);
        const auto holds = [](const QString &field, const QString &needle) { return field.toLower().contains(needle); };
        if (m_custom) {
            if (!m_customGroups.empty() && !m_customGroups[m_index.channels[position].group])
                return false;
            if (!m_keywordText.isEmpty() && !holds(e.name, m_keywordText) && !holds(e.group, m_keywordText))
                return false;
        } else if (m_category != anyCategory && m_category != qint64(m_index.channels[position].group)) {
            return false;
        }
        return m_queryText.isEmpty() || holds(e.name, m_queryText) || holds(e.title, m_queryText)
            || holds(e.group, m_queryText) || holds(e.regionName, m_queryText);
    }

    const LiveFilterIndex &m_index;
    bool m_custom = false;
    bool m_exact = false;
    qint64 m_category = anyCategory; // a group id, or -1 for a category no channel has
    std::vector<char> m_customGroups; // empty: any category
    QString m_keywordText;
    std::string m_keyword;
    std::vector<char> m_keywordGroups;
    QString m_queryText;
    std::string m_query;
    std::vector<char> m_queryGroups;
    std::vector<char> m_queryRegionNames;
};

// Compares only `categories` and `keyword`, the only custom filter fields `ChannelTest` reads.
bool sameCustomFilter(const std::optional<CustomFilter> &a, const std::optional<CustomFilter> &b)
{
    return a.has_value() == b.has_value() && (!a || (a->categories == b->categories && a->keyword == b->keyword));
}

} // namespace

LiveFilterResult applyLiveFilters(const LiveFilterInputs &inputs, const LiveFilterResult *previous)
{
    LiveFilterResult result;
    // Without an index the pass runs over an empty library.
    result.index = inputs.index ? inputs.index : buildLiveFilterIndex(nullptr);
    const LiveFilterIndex &index = *result.index;
    const LiveFilterChoices &choices = inputs.choices;
    // Stages from a result over another index are never reused.
    const LiveFilterResult::Key *old = previous && previous->m_key && previous->m_key->index == result.index
                                           ? previous->m_key.get() : nullptr;
    auto key = std::make_shared<LiveFilterResult::Key>();
    key->index = result.index;
    key->hideAdult = inputs.hideAdult;
    key->hideOffline = inputs.hideOffline;

    // 1-4: visible channels, region counts and options; a region without channels is dropped.
    const bool sameCounts = old && old->hideAdult == key->hideAdult && old->hideOffline == key->hideOffline;
    result.m_counts = sameCounts ? previous->m_counts : countRegions(index, inputs.hideAdult, inputs.hideOffline);
    result.regionOptions = result.m_counts->options;
    result.visibleCount = result.m_counts->visibleCount;
    result.regionFilter = choices.regionFilter;
    // The region filter falls back to "ALL" when the code is unknown or has no visible channel.
    // "AR" stays selected while any Arabic code is visible, because it holds the total.
    if (result.regionFilter != allFilter && !result.m_counts->isKey(index.regionId(result.regionFilter)))
        result.regionFilter = allFilter;

    // 5-6: narrowed channels and their categories.
    key->region = result.regionFilter;
    key->quality = choices.qualityFilter;
    key->genre = choices.genreFilter;
    // Each reuse flag includes the earlier ones, since the hide switches also feed narrowing.
    const bool sameNarrow = sameCounts && old->region == key->region && old->quality == key->quality && old->genre == key->genre;
    result.m_narrow = sameNarrow ? previous->m_narrow
                                 : narrowChannels(index, inputs.hideAdult, inputs.hideOffline, key->region, key->quality,
                                                  key->genre);

    // 7: display order.
    key->pinned = inputs.pinnedCategories;
    // `pinned` compares pointers, so a new list with the same names still re-sorts.
    const bool sameSort = sameNarrow && old->pinned == key->pinned;
    result.m_sorted = sameSort ? previous->m_sorted : sortCategories(index, *result.m_narrow, key->pinned);

    // 8: a category without channels is dropped.
    result.categoryFilter = choices.categoryFilter;
    if (result.categoryFilter != allFilter) {
        const qint64 group = index.groupId(result.categoryFilter);
        // The category filter falls back to "ALL" when the group is unknown or has no narrowed
        // channel.
        if (group < 0 || result.m_narrow->slotOfGroup[size_t(group)] < 0)
            result.categoryFilter = allFilter;
    }

    // 9-10: the custom filter or category, and the search.
    key->category = result.categoryFilter;
    // Without custom filters `key->custom` stays empty, and the category filter applies.
    if (inputs.customFilters)
        key->custom = selectedCustomFilter(*inputs.customFilters, choices.customFilterId);
    key->query = choices.searchText.trimmed().toLower();
    const bool sameList = sameNarrow && old->category == key->category && sameCustomFilter(old->custom, key->custom);
    // Going from "bb" to "bbc" with nothing else changed tests only the channels "bb" kept.
    // Deleting back to "bb" does not contain "bbc", so every narrowed channel is tested again.
    // Either way the order stays that of the library.
    if (sameList && old->query == key->query) {
        result.m_filtered = previous->m_filtered;
    } else {
        // A query that holds the previous one can only keep channels the previous one kept.
        const std::vector<quint32> &candidates = sameList && key->query.contains(old->query) ? *previous->m_filtered
                                                                                           : result.m_narrow->channels;
        const ChannelTest test(index, key->category, key->custom, key->query);
        auto filtered = std::make_shared<std::vector<quint32>>();
        filtered->reserve(candidates.size());
        for (const quint32 position : candidates)
            if (test(position))
                filtered->push_back(position);
        // The list is kept and shared by later passes, so the reserve is released.
        filtered->shrink_to_fit();
        result.m_filtered = std::move(filtered);
    }
    // The stored key is what the next pass compares its inputs against.
    result.m_key = std::move(key);
    return result;
}

} // namespace zelvani
