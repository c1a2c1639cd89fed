#pragma once
// The spans of the row a palette filter is delivering, clipped to the row.

#include "imaging/core/pipeline/row_provider.h"

#include <algorithm>
#include <cstdint>

namespace PixaFilters {

// Hands each span the filter reports for its current row to each(start, length), clipped
// to 0..width - 1, then rewinds the spans so that the consumer can read them again.
template <class Each>
void forEachSpan(Pixa::RowProviderInterface& filter, int width, Each each)
{
    const int count = filter.numSpans();
    for (int i = 0; i < count; ++i) {
        int start = 0;
        int length = 0;
        if (!filter.getNextSpan(start, length))
            break;
        const int64_t from = std::max<int64_t>(start, 0);
        const int64_t to = std::min<int64_t>(int64_t(start) + length, width);
        if (to > from)
            each(int(from), int(to - from));
    }
    filter.reset();
}

}  // namespace PixaFilters
