#pragma once

// Splits a playlist stream into lines through one fixed buffer, so a file of any size costs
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
    static constexpr qsizetype BufferSize = 1 << 20;
    // A line that does not fit into the buffer is no playlist line; it is reported as overlong
    // (without its text) instead of growing memory.
    static constexpr qsizetype MaxLineLength = BufferSize;

    // Calls sink(QByteArrayView line, bool overlong) for every line in order, then returns true;
    // false when the device reported a read error (the lines before it were delivered). The
    // last line needs no terminator, so a truncated file gives everything up to its end.
    template <typename Sink> bool read(QIODevice &device, Sink &&sink);

private:
    std::unique_ptr<char[]> m_buffer;
};

template <typename Sink> bool M3uLineReader::read(QIODevice &device, Sink &&sink)
{
    // A device smaller than the buffer gets a buffer of its own size; should it grow past that
    // while it is read, the buffer grows to its full size.
    qsizetype capacity = BufferSize;
    if (!device.isSequential() && device.size() - device.pos() + 1 < BufferSize)
        capacity = qsizetype(std::max<qint64>(device.size() - device.pos() + 1, 1));
    m_buffer.reset(new char[capacity]);
    char *buffer = m_buffer.get();
    qsizetype kept = 0;    // bytes of an unfinished line at the buffer's start
    bool skipping = false; // inside an overlong line: drop bytes up to its terminator
    for (;;) {
        if (kept == capacity) {
            std::unique_ptr<char[]> bigger(new char[BufferSize]);
            std::memcpy(bigger.get(), buffer, size_t(kept));
            m_buffer = std::move(bigger);
            buffer = m_buffer.get();
            capacity = BufferSize;
        }
        const qint64 got = device.read(buffer + kept, capacity - kept);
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
        } else if (kept > 0 && lineStart != buffer) {
            std::memmove(buffer, lineStart, size_t(kept));
        }
    }
}

} // namespace zelvani
