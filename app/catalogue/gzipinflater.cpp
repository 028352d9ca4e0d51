/*
 * Inflates compressed input a slice at a time with zlib and hands the output to the caller's sink
 * in pieces of up to 256 KiB. feed() may be called again and again with any split of the input.
 * When a member ends, it checks for the gzip magic bytes to start the next member; anything else
 * switches it to ignoring the rest. State carries over between calls, including a lone 0x1f held
 * back when a slice ends right after a member. inflateGzip feeds one whole buffer and then
 * requires a finished stream.
 */
#include "gzipinflater.h"

#include "cataloguelog.h"

#include <algorithm>

namespace zelvani {

GzipInflater::GzipInflater()
{
    // A window of 15 bits plus 32 lets zlib take either header kind; a failed init leaves m_ok
    // false, so every feed() returns false.
    m_ok = inflateInit2(&m_zs, 15 + 32) == Z_OK; // 32: detect gzip or zlib headers
}

GzipInflater::~GzipInflater()
{
    inflateEnd(&m_zs);
}

bool GzipInflater::feed(const char *data, qsizetype size, const Sink &sink)
{
    if (!m_ok)
        return false;
    static constexpr qsizetype pieceSize = 256 * 1024;
    // Allocated on the first call and reused by every later one.
    if (m_buffer.isEmpty())
        m_buffer.resize(pieceSize);
    char *buffer = m_buffer.data();
    while (size > 0) {
        if (m_trailing) {
            skipTrailing(data, size);
            return true;
        }
        if (m_ended) {
            // Another gzip member follows only when the magic bytes do; anything else is trailing.
            const bool first = m_heldMagic || uchar(data[0]) == 0x1f;
            // Index of the byte that must be 0x8b: the first of this slice when 0x1f was held over
            // from the last one, else the second.
            const qsizetype second = m_heldMagic ? 0 : 1;
            if (first && second >= size) {
                m_heldMagic = true; // its second byte comes with the next piece
                return true;
            }
            if (!first || uchar(data[second]) != 0x8b) {
                m_trailing = true;
                if (m_heldMagic)
                    skipTrailing("\x1f", 1);
                m_heldMagic = false;
                continue;
            }
            // The reset keeps header auto-detection and starts a fresh member at its 0x1f.
            if (inflateReset(&m_zs) != Z_OK)
                return m_ok = false;
            m_ended = false;
            if (std::exchange(m_heldMagic, false)) {
                Bytef magic = 0x1f;
                // The held byte goes in alone first, so the new member's header sees both magic
                // bytes in order.
                m_zs.next_in = &magic;
                m_zs.avail_in = 1;
                m_zs.next_out = reinterpret_cast<Bytef *>(buffer);
                m_zs.avail_out = uInt(pieceSize);
                if (inflate(&m_zs, Z_NO_FLUSH) != Z_OK)
                    return m_ok = false;
            }
        }
        // avail_in is a uInt, so a slice over 1 GiB is taken in several passes of the outer loop.
        const uInt take = uInt(std::min<qsizetype>(size, 1 << 30));
        m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_zs.avail_in = take;
        while (m_zs.avail_in > 0 && !m_ended) {
            m_zs.next_out = reinterpret_cast<Bytef *>(buffer);
            m_zs.avail_out = uInt(pieceSize);
            const int rc = inflate(&m_zs, Z_NO_FLUSH);
            const qsizetype produced = pieceSize - qsizetype(m_zs.avail_out);
            if (produced > 0 && !sink(buffer, produced))
                return m_ok = false;
            // Z_BUF_ERROR that produced nothing means no progress was possible, so it counts as
            // corrupt data rather than being retried.
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return m_ok = false;
            else if (rc == Z_BUF_ERROR && produced == 0)
                return m_ok = false;
        }
        // When a member ended partway through the slice, the unused rest goes round the outer loop
        // again to the member check.
        const qsizetype used = qsizetype(take - m_zs.avail_in);
        data += used;
        size -= used;
    }
    return true;
}

void GzipInflater::skipTrailing(const char *data, qsizetype size)
{
    // Pieces of only NUL bytes pass silently; the log line comes at most once per inflater.
    if (m_garbageNoted || std::all_of(data, data + size, [](char c) { return c == 0; }))
        return;
    m_garbageNoted = true;
    qCInfo(lcCatalogue) << "Ignored bytes after the end of the compressed data";
}

bool inflateGzip(const QByteArray &data, const GzipInflater::Sink &sink)
{
    GzipInflater inflater;
    // complete() makes data cut off before its stream end a failure, even though feed() accepted
    // every byte.
    return inflater.feed(data.constData(), data.size(), sink) && inflater.complete();
}

} // namespace zelvani
