#include "hugepages.h"

#include <algorithm>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace zelvani {

namespace {

constexpr uintptr_t HugePage = uintptr_t(2) << 20;
constexpr uintptr_t SmallPage = 4096;
// Small pages are faulted in this much at a time; at most this much of it stays unused.
constexpr uintptr_t SmallStretch = uintptr_t(64) << 10;
// Memory is made ready when the filling comes this close to its end: more than one record or
// text writes, mostly.
constexpr size_t Lead = size_t(16) << 10;
// The rate is measured over at least this much input.
constexpr qint64 RateWindow = qint64(64) << 10;

uintptr_t roundUp(uintptr_t value, uintptr_t unit)
{
    return (value + unit - 1) & ~(unit - 1);
}

void advise(uintptr_t first, uintptr_t last, [[maybe_unused]] int advice)
{
#if defined(Q_OS_LINUX)
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, advice); // a hint: failure is fine
#else
    Q_UNUSED(first);
    Q_UNUSED(last);
#endif
}

#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
constexpr int HugePageAdvice = MADV_HUGEPAGE;
#else
constexpr int HugePageAdvice = -1;
#endif
// Faults pages in for writing with one call (Linux 5.14); older systems fault them on first use.
#if defined(Q_OS_LINUX)
#ifdef MADV_POPULATE_WRITE
constexpr int PopulateAdvice = MADV_POPULATE_WRITE;
#else
constexpr int PopulateAdvice = 23;
#endif
#else
constexpr int PopulateAdvice = -1;
#endif

} // namespace

void adviseHugePages(const void *begin, size_t bytes)
{
    if (bytes < HugePage || HugePageAdvice < 0)
        return;
    const uintptr_t first = roundUp(reinterpret_cast<uintptr_t>(begin), SmallPage);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(SmallPage - 1);
    advise(first, last, HugePageAdvice);
}

void PageRunway::follow(const void *begin, size_t capacity)
{
    m_begin = reinterpret_cast<uintptr_t>(begin);
    m_end = (m_begin + capacity) & ~(SmallPage - 1);
    m_ready = m_begin;
    m_decideAt = capacity >= HugePage ? 0 : SIZE_MAX; // a small buffer is left to the system
    m_markDone = m_progress ? m_progress->done : 0;
    m_markUsed = 0;
    if (m_decideAt == 0) // before the first byte, which may start a huge page
        prepare(0);
}

bool PageRunway::expectsGrowth(size_t used, size_t bytes)
{
    if (m_progress == nullptr || m_progress->total <= 0)
        return true;
    const qint64 input = m_progress->done - m_markDone;
    if (input >= RateWindow) {
        m_rate = double(used - m_markUsed) / double(input);
        m_markDone = m_progress->done;
        m_markUsed = used;
    }
    const qint64 remaining = m_progress->total - m_progress->done;
    return m_rate < 0 || (remaining > 0 && m_rate * double(remaining) >= double(bytes));
}

void PageRunway::prepare(size_t used)
{
    const uintptr_t fill = m_begin + used;
    if (fill > m_ready) // written beyond what was made ready: that much was faulted in anyway
        m_ready = roundUp(fill, SmallPage);
    if (m_ready >= m_end) {
        m_decideAt = SIZE_MAX;
        return;
    }
    const uintptr_t nextHuge = roundUp(m_ready, HugePage);
    if (m_ready == nextHuge && HugePageAdvice >= 0 && m_end - m_ready >= HugePage &&
        expectsGrowth(used, m_ready + HugePage - fill)) {
        advise(m_ready, m_ready + HugePage, HugePageAdvice);
        m_ready += HugePage;
    } else {
        // Up to the next huge page at most, which is decided on its own when the filling is there.
        uintptr_t last = std::min(m_end, roundUp(fill, SmallPage) + SmallStretch);
        if (nextHuge > m_ready)
            last = std::min(last, nextHuge);
        if (PopulateAdvice >= 0)
            advise(m_ready, last, PopulateAdvice);
        m_ready = last;
    }
    m_decideAt = m_ready - m_begin > Lead ? m_ready - m_begin - Lead : m_ready - m_begin;
}

} // namespace zelvani
