// parse-m3u: what the M3U reader makes of a playlist file, as counts or entry by entry.
#include "probecommands.h"

#include "apperror.h"
#include "librarysummary.h"
#include "m3uparser.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelvani;

namespace {

using Json = nlohmann::ordered_json;

// Absent numbers become null rather than being left out, so every entry line has the same keys.
Json optionalNumber(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json entryJson(const PlaylistEntry &entry)
{
    return {{"id", text(entry.id)},
            {"name", text(entry.name)},
            {"title", text(entry.title)},
            {"url", text(entry.url)},
            {"alternateUrl", text(entry.alternateUrl)},
            {"logoUrl", text(entry.logoUrl)},
            {"group", text(entry.group)},
            {"regionCode", text(entry.regionCode)},
            {"regionName", text(entry.regionName)},
            {"epgChannelId", text(entry.epgChannelId)},
            {"epgName", text(entry.epgName)},
            {"kind", text(mediaKindName(entry.kind))},
            {"quality", text(entry.quality)},
            {"year", text(entry.year)},
            {"isAdult", entry.isAdult},
            {"isOffline", entry.isOffline},
            {"genreTag", text(entry.genreTag)},
            {"streamId", optionalNumber(entry.streamId)},
            {"tmdbId", optionalNumber(entry.tmdbId)}};
}

// The position of an entry in the file: the number in front of the "_" of its id.
qint64 filePosition(const QString &id)
{
    // The number before the first "_" is parsed, so the id "42_abc" gives 42.
    return QStringView(id).left(id.indexOf(u'_')).toLongLong();
}

int parseM3uCommand(const QStringList &args)
{
    // No value options are given, so every non-option word counts as the playlist file.
    const QStringList files = positionalArgs(args, {});
    if (files.size() != 1) {
        return usageError("parse-m3u", QStringLiteral("one playlist file is needed"));
    }
    const QString path = files.first();
    // Only parseM3uPlaylist is timed; the output that follows is not part of "seconds".
    QElapsedTimer timer;
    timer.start();
    PlaylistLibrary library;
    try {
        library = parseM3uPlaylist(path, false, QFileInfo(path).size());
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    // With --entries, one JSON line is printed per entry and the summary is skipped.
    if (hasFlag(args, QStringLiteral("--entries"))) {
        std::vector<const PlaylistEntry *> entries;
        entries.reserve(size_t(library.entriesById.size()));
        // Entries are gathered through the index and then re-sorted by the number in their ids, so
        // the lines follow the file's order rather than the index order.
        for (qsizetype i = 0; i < library.entryCount(); ++i)
            entries.push_back(library.indexedEntry(i));
        // std::sort is not stable, so entries whose ids give the same position may come out in any
        // order among themselves.
        std::sort(entries.begin(), entries.end(), [](const PlaylistEntry *a, const PlaylistEntry *b) {
            return filePosition(a->id) < filePosition(b->id);
        });
        for (const PlaylistEntry *entry : entries)
            printJson(entryJson(*entry));
        return 0;
    }

    Json summary = librarySummaryJson(library);
    // The parse time is added to the shared summary fields.
    summary["seconds"] = seconds;
    printJson(summary);
    return 0;
}

ProbeCommandRegistration parseM3u{{"parse-m3u", "FILE [--entries]", parseM3uCommand}};

} // namespace
