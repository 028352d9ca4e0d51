#pragma once

// The background half of the Xtream road: the seven cached JSON files become a classified
// library. Pure apart from reading the files; malformed or missing files give empty lists or no
// account, never a failure.

#include "librarymodel.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>

namespace zelvani {

// `paths` maps the cache names ("auth", "live_cats", "live_streams", "vod_cats", "vod_streams",
// "series_cats", "series") to files; a name without a path reads as none. `downloaded` maps list
// names to the files this load fetched: each is checked as it is read and moved over its cache
// file when it is a top-level JSON array, else removed with the cached one read instead. Without
// the cache (fromCache false), no stream list that is a list fails with "Xtream API did not
// respond.". Throws AppError when a file cannot be put in place.
PlaylistLibrary buildXtreamLibrary(const QString &baseUrl, bool fromCache, const QString &password,
                                   const QHash<QString, QString> &paths, const QString &username,
                                   const QString &guideUrl, const QHash<QString, QString> &downloaded = {});

// Leading tags of provider titles ("|EN| ", "[4K] ", "FR: ") that display titles drop. One
// instance per thread.
const QRegularExpression &xtreamTitlePattern();

} // namespace zelvani
