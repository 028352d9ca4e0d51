#include "librarymodel.h"

#include <QtAlgorithms>

#include <algorithm>
#include <array>

namespace zelvani {

QString mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Live:
        return QStringLiteral("live");
    case MediaKind::Movie:
        return QStringLiteral("movie");
    case MediaKind::Series:
        return QStringLiteral("series");
    }
    return QString();
}

QList<int> SeasonMap::seasonNumbers() const
{
    QList<int> numbers;
    numbers.reserve(size());
    for (const auto &season : m_seasons)
        numbers.append(season.first);
    return numbers;
}

QList<SeriesEpisode> SeasonMap::episodes(int season) const
{
    for (const auto &entry : m_seasons) {
        if (entry.first != season)
            continue;
        // A run of a shared pool does not own its episodes: the caller gets a list that does.
        if (entry.second.capacity() == 0 && !entry.second.isEmpty())
            return QList<SeriesEpisode>(entry.second.cbegin(), entry.second.cend());
        return entry.second;
    }
    return {};
}

bool SeasonMap::contains(int season) const
{
    return std::any_of(m_seasons.begin(), m_seasons.end(), [season](const Season &s) { return s.first == season; });
}

int SeasonMap::episodeCount() const
{
    int count = 0;
    for (const auto &season : m_seasons)
        count += int(season.second.size());
    return count;
}

void SeasonMap::append(int season, const SeriesEpisode &episode)
{
    append(season, SeriesEpisode(episode));
}

void SeasonMap::append(int season, SeriesEpisode &&episode)
{
    // Series rarely have more than a few dozen seasons: a linear search beats hashing here.
    for (auto it = m_seasons.rbegin(); it != m_seasons.rend(); ++it) {
        if (it->first == season) {
            it->second.append(std::move(episode));
            return;
        }
    }
    QList<SeriesEpisode> episodes;
    episodes.append(std::move(episode));
    m_seasons.emplace_back(season, std::move(episodes));
}

void SeasonMap::setSeason(int season, QList<SeriesEpisode> episodes)
{
    for (auto &entry : m_seasons) {
        if (entry.first == season) {
            entry.second = std::move(episodes);
            return;
        }
    }
    m_seasons.emplace_back(season, std::move(episodes));
}

void SeasonMap::appendRun(int season, const QList<SeriesEpisode> &pool, qsizetype from, qsizetype count)
{
    Q_ASSERT(from >= 0 && count >= 0 && from + count <= pool.size());
    Q_ASSERT(m_pool.isEmpty() || m_pool.constData() == pool.constData());
    if (m_pool.isEmpty())
        m_pool = pool;
    // A list without a header of its own: it neither counts references nor frees, and copies
    // itself before any change, as a list over raw data does.
    QArrayDataPointer<SeriesEpisode> run(nullptr, const_cast<SeriesEpisode *>(pool.constData()) + from, count);
    m_seasons.emplace_back(season, QList<SeriesEpisode>(std::move(run)));
}

void SeasonMap::sortEpisodes()
{
    const auto byNumber = [](const SeriesEpisode &a, const SeriesEpisode &b) { return a.episode < b.episode; };
    for (auto &season : m_seasons) {
        // Seasons mostly arrive in order; sorting them anyway would move every episode.
        if (!std::is_sorted(season.second.cbegin(), season.second.cend(), byNumber))
            std::stable_sort(season.second.begin(), season.second.end(), byNumber);
    }
}

SeriesEntry SeriesEntry::withSeasons(SeasonMap newSeasons) const
{
    SeriesEntry copy = *this;
    copy.seasons = std::move(newSeasons);
    copy.episodeCount = copy.seasons.episodeCount();
    return copy;
}

const PlaylistEntry *PlaylistLibrary::entryAt(const EntryRef &ref) const
{
    switch (ref.list) {
    case EntryRef::Live:
        return ref.position < quint32(live.size()) ? &live[ref.position] : nullptr;
    case EntryRef::Movie:
        return ref.position < quint32(movies.size()) ? &movies[ref.position] : nullptr;
    case EntryRef::Episode: {
        if (ref.position >= quint32(series.size()))
            return nullptr;
        const auto &seasons = series[ref.position].seasons.seasons();
        if (ref.season >= seasons.size())
            return nullptr;
        const QList<SeriesEpisode> &episodes = seasons[ref.season].second;
        return ref.episode < quint32(episodes.size()) ? &episodes[ref.episode].entry : nullptr;
    }
    }
    return nullptr;
}

namespace {

// Fixed seed: the table is built and read in one process, but results must not depend on a run.
// Thirty-two bits keep the table small; the few ids that share a hash are told apart by text.
quint32 idHash(QStringView id)
{
    const size_t hash = qHash(id, size_t(0x5a17));
    return quint32(hash ^ (quint64(hash) >> 32));
}

// A stable sort by hash: least significant digit first, 16 bits at a time. Several times faster
// than a comparison sort for a quarter of a million slots; the table is built on every load.
void sortByHash(std::vector<EntryIdTable::Slot> &places)
{
    constexpr int DigitBits = 16;
    constexpr size_t Buckets = size_t(1) << DigitBits;
    constexpr int Digits = int(sizeof(EntryIdTable::Slot::hash) * 8 / DigitBits);
    if (places.size() < 256) {
        std::stable_sort(places.begin(), places.end(),
                         [](const EntryIdTable::Slot &a, const EntryIdTable::Slot &b) { return a.hash < b.hash; });
        return;
    }
    std::vector<std::array<quint32, Buckets>> counts(Digits);
    for (const EntryIdTable::Slot &slot : places)
        for (int d = 0; d < Digits; ++d)
            ++counts[size_t(d)][(slot.hash >> (d * DigitBits)) & (Buckets - 1)];
    std::vector<EntryIdTable::Slot> scratch(places.size());
    for (int d = 0; d < Digits; ++d) {
        std::array<quint32, Buckets> &count = counts[size_t(d)];
        // A digit that is the same in every slot leaves the order as it is.
        if (count[(places.front().hash >> (d * DigitBits)) & (Buckets - 1)] == places.size())
            continue;
        quint32 offset = 0;
        for (quint32 &c : count) {
            const quint32 n = c;
            c = offset;
            offset += n;
        }
        for (const EntryIdTable::Slot &slot : places)
            scratch[count[(slot.hash >> (d * DigitBits)) & (Buckets - 1)]++] = slot;
        places.swap(scratch);
    }
}

} // namespace

void EntryNumbers::reserve(size_t entries)
{
    m_words.reserve(entries / PerWord + 1);
}

void EntryNumbers::append(EntryRef::List list)
{
    const size_t at = m_size % PerWord;
    if (at == 0)
        m_words.push_back({0, m_live, m_movies});
    m_words.back().tags |= quint64(list) << (2 * at);
    m_live += list == EntryRef::Live;
    m_movies += list == EntryRef::Movie;
    ++m_size;
}

size_t EntryNumbers::rankOf(size_t number) const
{
    constexpr quint64 Low = 0x5555555555555555ull; // the low bit of every tag
    const Word &word = m_words[number / PerWord];
    const size_t at = number % PerWord;
    const quint64 before = at == 0 ? 0 : (quint64(1) << (2 * at)) - 1;
    const quint64 low = word.tags & Low;
    const quint64 high = (word.tags >> 1) & Low;
    switch (EntryRef::List((word.tags >> (2 * at)) & 3)) {
    case EntryRef::Live:
        return word.live + size_t(qPopulationCount(~(low | high) & Low & before));
    case EntryRef::Movie:
        return word.movies + size_t(qPopulationCount(low & ~high & before));
    case EntryRef::Episode:
        return (number - at) - word.live - word.movies + size_t(qPopulationCount(high & ~low & before));
    }
    return 0;
}

EntryIdTable EntryIdTable::byRunningNumber(EntryNumbers numbers, std::vector<quint32> episodePlaces,
                                           QList<SeriesEpisode> episodes)
{
    EntryIdTable table;
    table.m_numbers = std::move(numbers);
    table.m_episodePlaces = std::move(episodePlaces);
    table.m_episodes = std::move(episodes);
    table.m_byRunningNumber = true;
    return table;
}

std::optional<size_t> EntryIdTable::runningNumberOf(QStringView id)
{
    size_t number = 0;
    qsizetype at = 0;
    // Eighteen digits cannot overflow; no library comes near them.
    for (; at < id.size() && at < 18 && id[at] >= u'0' && id[at] <= u'9'; ++at)
        number = number * 10 + size_t(id[at].unicode() - u'0');
    if (at == 0 || at >= id.size() || id[at] != u'_')
        return std::nullopt;
    return number;
}

const PlaylistEntry *PlaylistLibrary::indexedEntry(qsizetype index) const
{
    if (index < 0 || index >= entriesById.size())
        return nullptr;
    if (!entriesById.m_byRunningNumber)
        return entryAt(entriesById.m_places[size_t(index)].ref);
    const EntryNumbers &numbers = entriesById.m_numbers;
    const size_t rank = numbers.rankOf(size_t(index));
    switch (numbers.listOf(size_t(index))) {
    case EntryRef::Live:
        return rank < size_t(live.size()) ? &live[qsizetype(rank)] : nullptr;
    case EntryRef::Movie:
        return rank < size_t(movies.size()) ? &movies[qsizetype(rank)] : nullptr;
    case EntryRef::Episode: {
        if (rank >= entriesById.m_episodePlaces.size())
            return nullptr;
        const quint32 place = entriesById.m_episodePlaces[rank];
        return place < quint32(entriesById.m_episodes.size()) ? &entriesById.m_episodes[place].entry : nullptr;
    }
    }
    return nullptr;
}

const PlaylistEntry *PlaylistLibrary::entryById(QStringView id) const
{
    if (entriesById.m_byRunningNumber) {
        const std::optional<size_t> index = EntryIdTable::runningNumberOf(id);
        if (!index || *index >= entriesById.m_numbers.size())
            return nullptr;
        const PlaylistEntry *entry = indexedEntry(qsizetype(*index));
        return entry && entry->id == id ? entry : nullptr;
    }
    const auto &places = entriesById.m_places;
    const quint32 hash = idHash(id);
    auto it = std::lower_bound(places.begin(), places.end(), hash,
                               [](const EntryIdTable::Slot &slot, quint32 h) { return slot.hash < h; });
    for (; it != places.end() && it->hash == hash; ++it) {
        const PlaylistEntry *entry = entryAt(it->ref);
        if (entry && entry->id == id)
            return entry;
    }
    return nullptr;
}

void PlaylistLibrary::indexEntries()
{
    auto &places = entriesById.m_places;
    entriesById.m_byRunningNumber = false;
    entriesById.m_numbers = {};
    std::vector<quint32>().swap(entriesById.m_episodePlaces);
    entriesById.m_episodes = {};
    qsizetype total = live.size() + movies.size();
    for (const SeriesEntry &s : std::as_const(series))
        total += s.seasons.episodeCount();
    places.clear();
    places.reserve(size_t(total));
    // The ids' characters lie scattered over a big heap: waiting for each in turn was most of
    // the table's cost, so the id a few entries ahead is requested early.
    constexpr qsizetype Ahead = 8;
    for (qsizetype i = 0; i < live.size(); ++i) {
        if (i + Ahead < live.size())
            __builtin_prefetch(live[i + Ahead].id.constData());
        places.push_back({idHash(live[i].id), EntryRef{quint32(i), 0, 0, EntryRef::Live}});
    }
    for (qsizetype i = 0; i < movies.size(); ++i) {
        if (i + Ahead < movies.size())
            __builtin_prefetch(movies[i + Ahead].id.constData());
        places.push_back({idHash(movies[i].id), EntryRef{quint32(i), 0, 0, EntryRef::Movie}});
    }
    for (qsizetype i = 0; i < series.size(); ++i) {
        const auto &seasons = series[i].seasons.seasons();
        for (size_t s = 0; s < seasons.size(); ++s) {
            const QList<SeriesEpisode> &episodes = seasons[s].second;
            for (qsizetype e = 0; e < episodes.size(); ++e) {
                if (e + Ahead < episodes.size())
                    __builtin_prefetch(episodes[e + Ahead].entry.id.constData());
                places.push_back({idHash(episodes[e].entry.id), EntryRef{quint32(i), quint32(s), quint32(e), EntryRef::Episode}});
            }
        }
    }
    // Stable: among equal ids the later entry stays last, and only it is kept below.
    sortByHash(places);
    size_t kept = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        bool replacedLater = false;
        for (size_t j = i + 1; j < places.size() && places[j].hash == places[i].hash; ++j) {
            if (entryAt(places[j].ref)->id == entryAt(places[i].ref)->id) {
                replacedLater = true;
                break;
            }
        }
        if (!replacedLater)
            places[kept++] = places[i];
    }
    places.resize(kept);
}

} // namespace zelvani
