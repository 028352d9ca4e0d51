#pragma once

// Small live libraries for the tests: a channel is one line of a table.

#include "languageregion.h"
#include "librarymodel.h"

#include <QString>

#include <initializer_list>
#include <memory>

namespace zelvani::testing {

struct ChannelSpec {
    const char *name;
    const char *group = "General";
    const char *region = "UK";
    const char *quality = "";
    const char *genre = "";
    bool adult = false;
    bool offline = false;
    const char *title = nullptr; // the name when null
};

inline PlaylistEntry liveEntry(const ChannelSpec &spec, int position)
{
    PlaylistEntry e;
    e.id = QStringLiteral("%1_%2").arg(position).arg(qHash(QString::fromUtf8(spec.name)) & 0xffff);
    e.name = QString::fromUtf8(spec.name);
    e.title = spec.title ? QString::fromUtf8(spec.title) : e.name;
    e.url = QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(position);
    e.alternateUrl = QStringLiteral("http://127.0.0.1:9/live/%1.m3u8").arg(position);
    e.group = QString::fromUtf8(spec.group);
    e.regionCode = QString::fromUtf8(spec.region);
    e.regionName = languageRegionFor(e.regionCode).name;
    e.kind = MediaKind::Live;
    e.quality = QString::fromUtf8(spec.quality);
    e.genreTag = QString::fromUtf8(spec.genre);
    e.isAdult = spec.adult;
    e.isOffline = spec.offline;
    return e;
}

inline LibraryPtr liveLibrary(std::initializer_list<ChannelSpec> specs)
{
    auto library = std::make_shared<PlaylistLibrary>();
    int position = 0;
    for (const ChannelSpec &spec : specs)
        library->live.append(liveEntry(spec, position++));
    library->indexEntries();
    return library;
}

} // namespace zelvani::testing
