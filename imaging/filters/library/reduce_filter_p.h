#pragma once
// What the colour-reduction filters share: connecting an input in the model they read,
// the spans of the row being delivered, and their own output palette.

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/image_filter.h"

#include <algorithm>
#include <cstdint>

namespace PixaFilters {

// The palette model the filter was initialised with, which is its own clone: keying an
// entry changes it in place. Null when the filter delivers no palette.
Pixa::RgbPaletteModel* outputPalette(Pixa::ImageFilter& filter);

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

// Passes the error of pixel x on with the weights of its input level, in scan direction
// dir: forward along the row, behind and straight below into the next row, the last share
// being the remainder so that the whole error goes on. Cell x + 1 holds pixel x; the
// guard cells at either end take what falls off the row.
void diffuseError(float* current, float* next, int x, int dir, int level, double error);

}  // namespace PixaFilters
