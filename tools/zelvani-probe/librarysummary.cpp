#include "librarysummary.h"

#include <map>
#include <string>
#include <unordered_map>

using Json = nlohmann::ordered_json;

namespace {

Json countsJson(const std::map<std::string, qint64> &counts)
{
    Json object = Json::object();
    for (const auto &[key, count] : counts)
        object[key] = count;
    return object;
}

// Counts of texts that entries mostly share as one instance: counted by instance first, then
// added up by text, so a quarter of a million entries convert a few hundred texts.
class TextCounts
{
public:
    void add(const QString &text)
    {
        const auto key = std::make_pair(static_cast<const void *>(text.constData()), text.size());
        if (key != m_lastKey) {
            m_last = &m_byInstance[key];
            m_lastKey = key;
            if (m_last->text.isNull())
                m_last->text = text;
        }
        ++m_last->count;
    }

    std::map<std::string, qint64> byText() const
    {
        std::map<std::string, qint64> counts;
        for (const auto &[key, counted] : m_byInstance)
            counts[counted.text.toStdString()] += counted.count;
        return counts;
    }

private:
    struct Counted {
        QString text; // keeps the instance, and so its address, alive
        qint64 count = 0;
    };
    using Key = std::pair<const void *, qsizetype>;
    struct KeyHash {
        size_t operator()(const Key &key) const
        {
            return std::hash<const void *>{}(key.first) ^ (size_t(key.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    // Hashed: a tree of a few hundred instances cost more than the rest of the summary.
    std::unordered_map<Key, Counted, KeyHash> m_byInstance; // nodes stay put

    std::pair<const void *, qsizetype> m_lastKey{nullptr, -1};
    Counted *m_last = nullptr;
};

} // namespace

Json librarySummaryJson(const zelvani::PlaylistLibrary &library)
{
    TextCounts regions;
    TextCounts qualities;
    TextCounts groups;
    for (qsizetype i = 0; i < library.entryCount(); ++i) {
        const zelvani::PlaylistEntry &entry = *library.indexedEntry(i);
        regions.add(entry.regionCode);
        qualities.add(entry.quality);
        groups.add(entry.group);
    }
    qint64 episodes = 0;
    for (const zelvani::SeriesEntry &series : library.series)
        episodes += series.episodeCount;
    return {{"live", library.live.size()},
            {"movies", library.movies.size()},
            {"series", library.series.size()},
            {"episodes", episodes},
            {"regions", countsJson(regions.byText())},
            {"qualities", countsJson(qualities.byText())},
            {"groups", countsJson(groups.byText())},
            {"epgUrl", library.epgUrl ? Json(library.epgUrl->toStdString()) : Json(nullptr)}};
}
