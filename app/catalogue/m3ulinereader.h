#pragma once

// Splits a playlist stream into lines through one small buffer, so a file of any size costs
// the same memory. Lines end at "\n", "\r\n" or a lone "\r"; the terminators are not part of
// the line. A "\r\n" pair yields one empty line between the two marks, which callers skip
// anyway (they skip every empty line).

#include <QByteArrayView>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zelvani {

class M3uLineReader
{
public:
    // Playlist lines are short: the buffer starts small and grows only for a longer line.
    static constexpr qsizetype FirstBufferSize = 64 << 10;
    static constexpr qsizetype BufferSize = 1 << 20;
    // A line that does not fit into the largest buffer is no playlist line; it is reported as
    // overlong (without its text) instead of growing memory further.
    static constexpr qsizetype MaxLineLength = BufferSize;

    // Calls sink(QByteArrayView line, bool overlong) for every line in order, then returns true;
    // false when the device reported a read error (the lines before it were delivered). The
    // last line needs no terminator, so a truncated file gives everything up to its end.
    template <typename Sink> static bool read(QIODevice &device, Sink &&sink);
};

template <typename Sink> bool M3uLineReader::read(QIODevice &device, Sink &&sink)
{
    // Playlist lines are short: the buffer starts at 64 KB, or at the device's own size when it
    // is smaller, and grows only for a longer line.
    qsizetype size = FirstBufferSize;
    if (!device.isSequential() && device.size() - device.pos() + 1 < size)
        size = qsizetype(std::max<qint64>(device.size() - device.pos() + 1, 1));
    std::unique_ptr<char[]> owned(new char[size_t(size)]);
    char *buffer = owned.get();
    qsizetype kept = 0;    // bytes of an unfinished line at the buffer's start
    bool skipping = false; // inside an overlong line: drop bytes up to its terminator
    for (;;) {
        const qint64 got = device.read(buffer + kept, size - kept);
        if (got < 0)
            return false;
        if (got == 0) {
            if (skipping)
                sink(QByteArrayView(), true);
            else if (kept > 0)
                sink(QByteArrayView(buffer, kept), false);
            return true;
        }
        const char *const end = buffer + kept + got;
        const char *lineStart = buffer;
        const char *scan = buffer + kept;
        // Both terminators are searched with memchr, the fastest scan here; the position of
        // the one not taken is remembered, so each byte is looked at a bounded number of times.
        const char *nextLf = nullptr;
        const char *nextCr = nullptr;
        bool lfDone = false;
        bool crDone = false;
        for (;;) {
            if (!lfDone && (nextLf == nullptr || nextLf < scan)) {
                nextLf = static_cast<const char *>(std::memchr(scan, '\n', end - scan));
                lfDone = nextLf == nullptr;
            }
            if (!crDone && (nextCr == nullptr || nextCr < scan)) {
                nextCr = static_cast<const char *>(std::memchr(scan, '\r', end - scan));
                crDone = nextCr == nullptr;
            }
            const char *stop = nextLf;
            if (stop == nullptr || (nextCr != nullptr && nextCr < stop))
                stop = nextCr;
            if (stop == nullptr)
                break;
            if (skipping) {
                skipping = false;
                sink(QByteArrayView(), true);
            } else {
                sink(QByteArrayView(lineStart, stop - lineStart), false);
            }
            lineStart = stop + 1;
            scan = lineStart;
        }
        kept = end - lineStart;
        if (skipping) {
            kept = 0;
        } else if (kept >= MaxLineLength) {
            skipping = true;
            kept = 0;
        } else if (kept >= size) {
            // One line fills the buffer: twice the room (up to the largest), the line's start kept.
            const qsizetype larger = std::min(size * 2, BufferSize);
            std::unique_ptr<char[]> grown(new char[size_t(larger)]);
            std::memcpy(grown.get(), buffer, size_t(kept));
            owned = std::move(grown);
            size = larger;
            buffer = owned.get();
        } else if (kept > 0 && lineStart != buffer) {
            std::memmove(buffer, lineStart, size_t(kept));
        }
    }
}

} // namespace zelvani
