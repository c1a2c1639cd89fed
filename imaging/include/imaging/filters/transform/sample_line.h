#pragma once
// The grid along which a resampling step samples a line of its source.

#include "imaging/core/export.h"

#include <cmath>
#include <cstdint>

namespace Pixa {

// Where the output pixels of a line sample its source: output pixel k at source position
// first + k * step, pixel centres at whole numbers. A line without a step takes the
// sizes' own grid: pixel centres meet pixel centres, the outer edges of both lines
// coincide. A caller that places the output by a fraction of a pixel gives the
// grid its own step and first position, so that the output pixels sample the source
// where they land.
struct SampleLine {
    double step = 0;
    double first = 0;

    bool given() const { return step > 0; }
    double at(int64_t position) const { return first + double(position) * step; }
    // The pixel of a line of size pixels nearest to where output pixel k samples it: the
    // line's first or last beyond its ends.
    int nearest(int64_t k, int size) const
    {
        const double pixel = std::floor(at(k) + 0.5);
        return pixel <= 0 || size < 1 ? 0 : pixel >= size - 1 ? size - 1 : int(pixel);
    }
};

}  // namespace Pixa
