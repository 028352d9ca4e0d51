#include "librarysummary.h"

#include <map>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

Json countsJson(const std::map<std::string, qint64> &counts)
{
    Json object = Json::object();
    for (const auto &[key, count] : counts)
        object[key] = count;
    return object;
}

} // namespace

Json librarySummaryJson(const zelvani::PlaylistLibrary &library)
{
    std::map<std::string, qint64> regions;
    std::map<std::string, qint64> qualities;
    std::map<std::string, qint64> groups;
    for (const auto &slot : library.entriesById.places()) {
        const zelvani::PlaylistEntry &entry = *library.entryAt(slot.ref);
        ++regions[entry.regionCode.toStdString()];
        ++qualities[entry.quality.toStdString()];
        ++groups[entry.group.toStdString()];
    }
    qint64 episodes = 0;
    for (const zelvani::SeriesEntry &series : library.series)
        episodes += series.episodeCount;
    return {{"live", library.live.size()},
            {"movies", library.movies.size()},
            {"series", library.series.size()},
            {"episodes", episodes},
            {"regions", countsJson(regions)},
            {"qualities", countsJson(qualities)},
            {"groups", countsJson(groups)},
            {"epgUrl", library.epgUrl ? Json(library.epgUrl->toStdString()) : Json(nullptr)}};
}
