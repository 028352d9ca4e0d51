#pragma once

// Source files fetched into the cache folder: written beside the target as "<target>.downloading"
// (owner-only) and moved over the target only when complete, so a failed download never costs
// the previous cache file. A body that begins with the gzip magic bytes is stored inflated; the
// writing and inflating run off the UI thread, and no body is stored past 4 GiB.

#include "librarymodel.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace zelvani {

using ProgressCallback = std::function<void(const LoadProgress &)>;

// Completes when `targetFile` holds the new playlist. Fails with an AppError shown to the user:
// "Invalid playlist URL.", "Playlist server returned HTTP <code>.", notAPlaylistMessage() for a
// body without an "#EXTINF" line (an HTML error page, an account answer) or the transfer's error.
QFuture<void> downloadPlaylistFile(const QString &url, const QString &targetFile, ProgressCallback onProgress);
QString notAPlaylistMessage();

// Ends the download into `targetFile` in flight, if any (it fails as cancelled).
void abortDownloadInto(const QString &targetFile);

// True when `targetFile` holds the new guide (at least 64 bytes). Never fails.
QFuture<bool> downloadGuideFile(const QString &url, const QString &targetFile);

// Moves `from` over `to` in one step (the target is replaced, never missing in between).
bool replaceFile(const QString &from, const QString &to);

} // namespace zelvani
