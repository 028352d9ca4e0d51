#pragma once

// One input of each fuzz target: the readers of outside data (playlists, guides plain and gzipped,
// Xtream lists and series answers) given arbitrary bytes. The libFuzzer programs call these, and
// the corpus test replays every seed and every input that once crashed through them.

#include <QByteArrayView>

namespace zelvani::fuzz {

void m3uPlaylist(QByteArrayView input);
// The guide read from a file, and read again fed in pieces: both must give the same guide.
void xmltvGuide(QByteArrayView input);
// The input gzipped (cut short now and then) and read as a guide file.
void xmltvGzipGuide(QByteArrayView input);
// The input as every Xtream list of a cached build, as a freshly downloaded list, and as a
// series-info answer.
void xtreamList(QByteArrayView input);

} // namespace zelvani::fuzz
