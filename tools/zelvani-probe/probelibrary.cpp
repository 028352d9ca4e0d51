/*
 * Loads a library for the probe and blocks until the loader's future finishes. A URL that yields
 * an Xtream client goes through the Xtream loader first, and falls back to the M3U loader when
 * that throws AppError. A disk file is parsed directly.
 */
#include "probelibrary.h"

#include "apperror.h"
#include "libraryloader.h"
#include "m3uparser.h"
#include "xtreamclient.h"

#include <QFileInfo>

#include <cstdio>

using namespace zelvani;

std::variant<PlaylistLibrary, QString> loadSource(const QString &url, bool force, const QString &cacheDir,
                                                  const ProgressCallback &onProgress)
{
    if (const auto client = xtreamClientFromUrl(url)) {
        QFuture<PlaylistLibrary> xtream = client->loadXtreamLibrary(force, onProgress, cacheDir);
        waitFor(xtream);
        try {
            return xtream.result();
        } catch (const AppError &error) {
            std::fprintf(stderr, "Xtream road failed, taking the M3U road: %s\n", qPrintable(error.message()));
        }
    }
    QFuture<PlaylistLibrary> m3u = loadM3uLibrary(url, force, onProgress, cacheDir);
    waitFor(m3u);
    try {
        return m3u.result();
    } catch (const AppError &error) {
        // Only the M3U failure becomes the returned message; an Xtream failure has only been
        // reported on stderr.
        return userMessage(error);
    }
}

PlaylistLibrary loadM3uFile(const QString &path)
{
    return parseM3uPlaylist(path, false, QFileInfo(path).size());
}
