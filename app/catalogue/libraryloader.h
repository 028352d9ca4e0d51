#pragma once

// Loading a playlist source: cache files reused for six hours, downloads, and the parsers run in
// the background worker on file paths. The home shell's loadLibrary/loadGuide build on these.
//
// Cache files live in a private folder (platform::cacheDirectory(), mode 0700) because they hold
// stream URLs with account passwords. One library load runs at a time: starting one (M3U or
// Xtream) supersedes the one in flight, whose future is cancelled and whose result is dropped.

#include "downloads.h"
#include "epgguide.h"
#include "librarymodel.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace zelvani {

inline constexpr qint64 kCacheMaxAgeSeconds = 6 * 60 * 60;

// Fails with the download's error (the text shown to the user).
QFuture<PlaylistLibrary> loadM3uLibrary(const QString &url, bool force, ProgressCallback onProgress,
                                        const QString &cacheDir = {});

// The shared empty guide when there is no (http/https) URL or the download fails; a failure of
// the parse or of the file system is passed on.
QFuture<GuidePtr> fetchGuide(const QString &url, bool force, const QString &cacheDir = {});

// A get.php URL with type=m3u as its type=m3u_plus twin; none otherwise.
std::optional<QString> m3uPlusVariant(const QString &url);
// The xmltv.php address of a get.php URL with user name and password; "" otherwise.
QString deriveXmltvUrl(const QString &url);

// The 31-bit hash in cache file names (djb2 with xor over UTF-16 code units), in decimal.
QString cacheNameHash(const QString &text);
QString playlistCacheFileName(const QString &url); // "playlist_v3_<hash>.m3u" of the URL as configured
QString epgCacheFileName(const QString &url);      // "epg_v2_<hash>.xml" of the trimmed URL

// The cache folder to use: `cacheDir`, else the platform's private one; created owner-only.
QString resolveCacheDirectory(const QString &cacheDir);
// Exists, is larger than `minBytes` and was modified less than six hours ago.
bool isReusableCacheFile(const QString &path, qint64 minBytes);

// Size in MB (bytes / 1048576) with one decimal, as the reports show it.
QString megabytesText(qint64 bytes);

// Whether the Xtream account (by its account key) answered "auth": 0 in its latest load (UI
// thread): the M3U road of the same URL then reports "Xtream account was refused." when the
// panel sends no playlist either, instead of a message about the playlist.
void noteAccountRefused(const QString &accountKey, bool refused);
bool wasAccountRefused(const QString &accountKey);
QString accountRefusedMessage();

// The one-load-at-a-time rule shared by the M3U and Xtream roads (UI thread).
quint64 beginLibraryLoad();
bool isCurrentLibraryLoad(quint64 generation);
// Runs `stop` when a newer load begins (the current load only; replaces an earlier one).
void onLibraryLoadSuperseded(quint64 generation, std::function<void()> stop);
// Passes a report on only while `generation` is still the load in force.
void reportIfCurrentLoad(quint64 generation, const ProgressCallback &onProgress, const LoadProgress &progress);
// True (and `result` cancelled) when a newer load has taken over from `generation`.
template <typename Promise> bool cancelIfSuperseded(quint64 generation, Promise &result)
{
    if (isCurrentLibraryLoad(generation))
        return false;
    result.cancel();
    return true;
}

} // namespace zelvani
