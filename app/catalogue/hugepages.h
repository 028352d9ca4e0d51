#pragma once

// Big buffers that are filled once, start to end, are asked to be backed by huge pages: the
// first touch of fresh memory page by page was the largest single cost of building a library.

#include <QtGlobal>

#include <cstddef>

namespace zelvani {

// A hint for the whole pages inside [begin, begin + bytes); does nothing for small buffers and
// where the system has no such hint.
void adviseHugePages(const void *begin, size_t bytes);

// Room for `count` elements in a list that is about to be filled, on huge pages.
template <typename List> void reserveOnHugePages(List &list, qsizetype count)
{
    if (count <= list.capacity())
        return;
    list.reserve(count);
    adviseHugePages(list.constData(), size_t(list.capacity()) * sizeof(typename List::value_type));
}

} // namespace zelvani
