#pragma once

// The extended M3U reader of IPTV providers: a file becomes a classified library of live
// channels, movies and series. Runs in the background worker; pure apart from reading the file.

#include "librarymodel.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zelvani {

// Reads the cached playlist at path through a fixed buffer. fromCache and sizeBytes are copied
// into the result. Bad content never fails (bad entries are skipped, a cut-off file gives what
// was read); an unreadable file throws AppError.
PlaylistLibrary parseM3uPlaylist(const QString &path, bool fromCache, qint64 sizeBytes);

// The same parse over text in memory (tests and tools); sizeBytes is the text's length.
PlaylistLibrary parseM3uText(QByteArrayView text);

MediaKind detectMediaKind(const QString &group, const QString &name, const QString &url);

// "S01E02", "s1 e2": an S, one or two digits, spaces, an E and a digit.
bool hasEpisodeMarker(QStringView name);

// The decimal URL hash in entry ids. Favourites and recents store these ids, so the function
// must never change: FNV-1a (32 bits) over the URL's UTF-8 bytes.
quint32 m3uUrlHash(QStringView url);

} // namespace zelvani
