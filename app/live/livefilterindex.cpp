/*
 * Builds the compact index the live filter pass searches instead of the playlist entries. One pass
 * over the live entries appends each lower-cased name, plus the title when the name does not
 * already contain it, to a single byte buffer. The same pass turns group, region and region-name
 * texts into dense ids and gives quality and genre texts small ids. Afterwards each distinct
 * region gets its display option and Arabic flag, and groups and regions get integer ranks, so
 * later sorts compare numbers instead of strings.
 */
#include "livefilterindex.h"

#include "languageregion.h"
#include "livefilters.h"
#include "textclassify.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace zelvani {

namespace {

// The ASCII path lowers one UTF-16 unit into one byte. At the first unit of 0x80 or above it drops
// what it wrote and appends Qt's lower-cased UTF-8 of the whole text instead. For example, "BBC
// One" gives "bbc one" byte for byte, while "Café" is lowered entirely by Qt.
void appendLowerUtf8(QStringView text, std::string &out)
{
    // Most provider texts are ASCII: lower those in place, hand the rest to Qt's case mapping.
    const size_t start = out.size();
    const qsizetype n = text.size();
    // Growing by one byte per UTF-16 unit is right only for ASCII, which is why the non-ASCII
    // branch rewinds.
    out.resize(start + size_t(n));
    char *to = out.data() + start;
    const char16_t *from = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = from[i];
        if (u >= 0x80) {
            // Dropping the partly lowered bytes first keeps the appended text from holding two
            // copies of its start.
            out.resize(start);
            const QByteArray utf8 = text.toString().toLower().toUtf8();
            out.append(utf8.constData(), size_t(utf8.size()));
            return;
        }
        to[i] = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
}

// Interns texts that mostly repeat the previous one (a playlist lists a group's channels together).
template <typename Id> class Interner
{
public:
    // Ids are handed out as the hash size at insertion, so they run 0, 1, 2… in first-seen order.
    // The `added` callback must push onto a vector so that its index equals the new id. The
    // previous-text check skips hashing for the long runs of equal group or region texts.
    template <typename Added> Id intern(const QString &text, Added &&added)
    {
        if (m_hasLast && (text.constData() == m_last.constData() || text == m_last))
            return m_lastId;
        auto it = m_ids.constFind(text);
        Id id;
        if (it != m_ids.constEnd()) {
            id = it.value();
        } else {
            id = Id(m_ids.size());
            m_ids.insert(text, id);
            added(text);
        }
        m_last = text;
        m_lastId = id;
        m_hasLast = true;
        return id;
    }
    // Gives mutable access so the builder can move the finished table into the index.
    QHash<QString, Id> &ids() { return m_ids; }

private:
    QHash<QString, Id> m_ids;
    QString m_last;
    Id m_lastId{};
    bool m_hasLast = false;
};

// A linear scan suits the few distinct quality and genre texts. The id is the list position, which
// is why `qualityId` and `genreId` are plain `indexOf` calls on the same lists.
quint8 smallId(QStringList &values, const QString &text)
{
    const qsizetype at = values.indexOf(text);
    if (at >= 0)
        return quint8(at);
    values.append(text);
    return quint8(values.size() - 1);
}

// Equal sort keys share a rank, and ranks are dense. For example, the keys "news", "sports",
// "news" give ranks 0, 1, 0.
void rankGroups(std::vector<LiveFilterIndex::Group> &groups)
{
    std::vector<QString> sortKeys;
    sortKeys.reserve(groups.size());
    for (const auto &g : groups)
        sortKeys.push_back(stripBracketPrefix(g.name).toLower());
    std::vector<quint32> order(groups.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return sortKeys[a] < sortKeys[b]; });
    quint32 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && sortKeys[order[i]] != sortKeys[order[i - 1]])
            ++rank;
        groups[order[i]].sortRank = rank;
    }
}

// Regions whose codes `compareLanguagePriority` ranks as equal share one rank, so sorting by
// `priorityRank` reproduces that comparison without calling it.
void rankRegions(std::vector<LiveFilterIndex::Region> &regions)
{
    std::vector<quint32> order(regions.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        return compareLanguagePriority(regions[a].code, regions[b].code) < 0;
    });
    quint32 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && compareLanguagePriority(regions[order[i - 1]].code, regions[order[i]].code) != 0)
            ++rank;
        regions[order[i]].priorityRank = rank;
    }
}

} // namespace

std::string lowerUtf8(QStringView text)
{
    std::string out;
    appendLowerUtf8(text, out);
    return out;
}

// Compares raw bytes, so both sides must already be lower-cased UTF-8 to match case-insensitively.
bool containsBytes(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (needle.size() > haystack.size())
        return false;
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// A key ends where the next channel's key starts. For the last channel it ends one byte before the
// buffer's end, which excludes the closing NUL. The result covers the name and, when present, the
// NUL and title.
std::string_view LiveFilterIndex::key(qsizetype position) const
{
    const quint32 begin = channels[size_t(position)].keyOffset;
    const quint32 end = size_t(position) + 1 < channels.size() ? channels[size_t(position) + 1].keyOffset
                                                               : quint32(keys.size() - 1);
    return std::string_view(keys).substr(begin, end - begin);
}

// Covers only the name bytes, never the appended title.
std::string_view LiveFilterIndex::nameKey(qsizetype position) const
{
    const Channel &c = channels[size_t(position)];
    return std::string_view(keys).substr(c.keyOffset, c.nameLength);
}

qint64 LiveFilterIndex::groupId(const QString &name) const
{
    const auto it = groupByName.constFind(name);
    return it == groupByName.constEnd() ? -1 : qint64(it.value());
}

int LiveFilterIndex::regionId(const QString &code) const
{
    const auto it = regionByCode.constFind(code);
    return it == regionByCode.constEnd() ? -1 : int(it.value());
}

int LiveFilterIndex::qualityId(const QString &quality) const
{
    return int(qualities.indexOf(quality));
}

int LiveFilterIndex::genreId(const QString &genre) const
{
    return int(genres.indexOf(genre));
}

// This is an estimate built from capacities. A `QString` capacity counts UTF-16 units, hence the
// factor of 2.
qint64 LiveFilterIndex::memoryBytes() const
{
    qint64 bytes = qint64(channels.capacity() * sizeof(Channel)) + qint64(keys.capacity());
    for (const Group &g : groups)
        bytes += qint64(sizeof(Group)) + g.key.capacity() + g.name.capacity() * 2;
    bytes += qint64(regions.size() * sizeof(Region));
    for (const std::string &k : regionNameKeys)
        bytes += qint64(sizeof(std::string) + k.capacity());
    // Hash nodes: key, value and about two pointers of bucket and span overhead each.
    bytes += groupByName.size() * qint64(sizeof(QString) + sizeof(quint32) + 2 * sizeof(void *));
    return bytes;
}

LiveFilterIndexPtr buildLiveFilterIndex(LibraryPtr library)
{
    auto index = std::make_shared<LiveFilterIndex>();
    // A null library becomes an empty one, so `entry()` and `library->live` are always valid.
    index->library = library ? std::move(library) : std::make_shared<const PlaylistLibrary>();
    const QList<PlaylistEntry> &live = index->library->live;
    index->channels.reserve(size_t(live.size()));
    index->keys.reserve(size_t(live.size()) * 28);

    Interner<quint32> groups;
    Interner<quint16> regions;
    Interner<quint16> regionNames;
    std::string title;
    for (const PlaylistEntry &e : live) {
        LiveFilterIndex::Channel c;
        // The offset is taken before appending, and the name length is the growth that follows.
        c.keyOffset = quint32(index->keys.size());
        appendLowerUtf8(e.name, index->keys);
        c.nameLength = quint32(index->keys.size() - c.keyOffset);
        title.clear();
        appendLowerUtf8(e.title, title);
        // A title inside the name matches no query the name does not match already.
        if (!containsBytes(std::string_view(index->keys).substr(c.keyOffset), title)) {
            index->keys.push_back('\0');
            index->keys.append(title);
        }
        // These callbacks run only for texts not seen before, which keeps `groups`, `regions` and
        // `regionNameKeys` indexed by the interned ids.
        c.group = groups.intern(e.group, [&](const QString &name) {
            index->groups.push_back({name, lowerUtf8(name), 0});
        });
        c.region = regions.intern(e.regionCode, [&](const QString &code) {
            index->regions.push_back({code, {}, {}, 0, false});
        });
        c.regionName = regionNames.intern(e.regionName, [&](const QString &name) {
            index->regionNameKeys.push_back(lowerUtf8(name));
        });
        c.quality = smallId(index->qualities, e.quality);
        c.genre = smallId(index->genres, e.genreTag);
        c.flags = quint8((e.isAdult ? LiveFilterIndex::adultFlag : 0) | (e.isOffline ? LiveFilterIndex::offlineFlag : 0));
        index->channels.push_back(c);
    }
    // This NUL gives the last key an end, which `key()` then leaves out.
    index->keys.push_back('\0');
    // Interned after the loop, "AR" always has an id for the Arabic total; when entries carry
    // "AR", its existing id comes back.
    index->arabicRegion = regions.intern(QStringLiteral("AR"), [&](const QString &code) {
        index->regions.push_back({code, {}, {}, 0, false});
    });

    // Language option and Arabic flag are computed once per distinct region, not once per channel.
    for (LiveFilterIndex::Region &r : index->regions) {
        const LanguageRegion region = languageRegionFor(r.code);
        r.optionCode = region.code;
        r.optionName = region.name;
        r.arabic = isArabicRegionCode(r.code);
    }
    rankRegions(index->regions);
    rankGroups(index->groups);
    // The interners are not used after their tables move into the index.
    index->groupByName = std::move(groups.ids());
    index->regionByCode = std::move(regions.ids());
    // A copy costs more than the slack of the estimate: only a far too large buffer is shrunk.
    if (index->keys.capacity() > index->keys.size() * 2)
        index->keys.shrink_to_fit();
    return index;
}

} // namespace zelvani
