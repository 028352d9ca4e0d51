#pragma once

// Figures over the runs of a measurement.

#include <algorithm>

namespace zelvani::bench {

// The middle one of the values taken (the upper one of an even count); a negative value stands
// for a run that measured nothing and is left out. -1 when no run measured anything.
template <typename Values> double median(Values values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace zelvani::bench
