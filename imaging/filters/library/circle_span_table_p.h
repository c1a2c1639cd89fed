#pragma once
// The integer midpoint circle of the round clips: for each row of a disc, the run of
// pixels it covers. A disc of radius r about (cx, cy) covers rows cy - r .. cy + r.
//
// The midpoint walk of the first octant keeps the pixel (a, b), a >= b >= 0 from the
// centre, exactly when the midpoint (a - 1/2, b) lies inside the circle, and the other
// octants mirror it; so each row's half-width follows from the row alone, and no table
// grows with the radius.

#include "imaging/core/values/region.h"

#include <cstdint>

namespace PixaFilters {

class CircleSpanTable {
public:
    // A radius of 0 is the centre pixel alone; a negative one covers nothing.
    CircleSpanTable(const Pixa::Offset& centre, int radius);

    // The run of the disc on row: first pixel and length; false off the disc.
    bool getSpan(int64_t row, int64_t& x, int64_t& length) const;
    Pixa::BoundingBox boundingBox() const;
    // The half-width of the row distance rows from the centre row (0 .. radius).
    int64_t halfWidth(int64_t distance) const;

private:
    int32_t m_centreX;
    int32_t m_centreY;
    int32_t m_radius;
};

}  // namespace PixaFilters
