// libFuzzer entry: see fuzzinputs.h.
#include "fuzzinputs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The raw fuzz bytes go unchanged to the gzip guide reader; returning 0 lets libFuzzer
    // continue.
    zelvani::fuzz::xmltvGzipGuide(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
