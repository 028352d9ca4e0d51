#pragma once

// Big buffers that are filled once, start to end, are asked to be backed by huge pages: the
// first touch of fresh memory page by page was the largest single cost of building a library.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace zelvani {

// A hint for the whole pages inside [begin, begin + bytes); does nothing for small buffers and
// where the system has no such hint.
void adviseHugePages(const void *begin, size_t bytes);

// How far a reader is through its input, for the buffers it fills.
struct ReadProgress {
    qint64 done = 0;  // bytes read so far
    qint64 total = 0; // bytes in all; 0 when not known
};

// Memory for a buffer that fills from its start while an input is read, made ready just ahead
// of the filling: huge pages, asked for one at a time, while the buffer's growth over the rest of
// the input, at its recent rate, is expected to fill the whole page; small pages elsewhere (the
// unaligned start and the last stretch), faulted in a few at a time with one call. A huge page
// at the end was mostly room that stayed empty and still counted; small pages faulted one by
// one cost twice what huge ones do. Without a known total every huge page is asked for.
class PageRunway
{
public:
    explicit PageRunway(const ReadProgress *progress = nullptr) : m_progress(progress) {}

    // A new buffer to follow; the one before is done with.
    void follow(const void *begin, size_t capacity);
    const void *buffer() const { return reinterpret_cast<const void *>(m_begin); }
    // The first `used` bytes of the buffer are written.
    void filled(size_t used)
    {
        if (used >= m_decideAt)
            prepare(used);
    }

private:
    void prepare(size_t used);
    bool expectsGrowth(size_t used, size_t bytes);

    const ReadProgress *m_progress;
    uintptr_t m_begin = 0;
    uintptr_t m_end = 0;
    uintptr_t m_ready = 0; // memory up to here is asked for (huge) or faulted in (small)
    size_t m_decideAt = SIZE_MAX;
    // Growth per byte of input, measured from the mark; below zero until first measured.
    double m_rate = -1;
    qint64 m_markDone = 0;
    size_t m_markUsed = 0;
};

// Follows a list or vector that is filled by appending (again from its new place when it had to move).
template <typename List> void followList(PageRunway &runway, const List &list)
{
    using T = typename List::value_type;
    const T *data = list.data(); // const: never detaches
    if (runway.buffer() != static_cast<const void *>(data))
        runway.follow(data, size_t(list.capacity()) * sizeof(T));
    runway.filled(size_t(list.size()) * sizeof(T));
}

} // namespace zelvani
