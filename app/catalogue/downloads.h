#pragma once

// Source files fetched into the cache folder: written beside the target as "<target>.downloading"
// and moved over the target only when complete, so a failed download never costs the previous
// cache file. A body that begins with the gzip magic bytes is stored inflated.

#include "librarymodel.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace zelvani {

using ProgressCallback = std::function<void(const LoadProgress &)>;

// Completes when `targetFile` holds the new playlist. Fails with an AppError shown to the user:
// "Invalid playlist URL.", "Playlist server returned HTTP <code>." or the transfer's error.
QFuture<void> downloadPlaylistFile(const QString &url, const QString &targetFile, ProgressCallback onProgress);

// True when `targetFile` holds the new guide (at least 64 bytes). Never fails.
QFuture<bool> downloadGuideFile(const QString &url, const QString &targetFile);

// Moves `from` over `to` in one step (the target is replaced, never missing in between).
bool replaceFile(const QString &from, const QString &to);

} // namespace zelvani
