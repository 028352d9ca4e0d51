#pragma once

// Streaming inflate of gzip (several members allowed) and zlib data: output goes to a sink in
// pieces, so an inflated body is never held twice. What follows the end of the data and is not
// another gzip member is ignored, as gzip -d does: NUL padding silently, anything else with one
// log line.

#include <QByteArray>

#include <functional>

#include <zlib.h>

namespace zelvani {

class GzipInflater
{
public:
    using Sink = std::function<bool(const char *data, qsizetype size)>; // false stops with an error

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // False on corrupt data or when the sink refused a piece.
    bool feed(const char *data, qsizetype size, const Sink &sink);
    // True once a whole stream (its last member) ended.
    bool complete() const { return m_ok && m_ended; }

private:
    void skipTrailing(const char *data, qsizetype size);

    z_stream m_zs{};
    QByteArray m_buffer; // reused between pieces
    bool m_ok = false;
    bool m_ended = false;
    bool m_heldMagic = false; // a 1F at the end of a piece, right after a member: maybe another one
    bool m_trailing = false;  // past the data: the rest is ignored
    bool m_garbageNoted = false;
};

// Inflates a whole gzip or zlib buffer through `sink`; false when the data is corrupt or cut short.
bool inflateGzip(const QByteArray &data, const GzipInflater::Sink &sink);

} // namespace zelvani
