#pragma once
// Rounding and frames shared by the rotation and the merger.

#include "host/drge/matrix2d.h"
#include "imaging/painter/image_transform.h"
#include "imaging/core/values/geometry.h"

#include <cmath>
#include <cstdint>

namespace VexiEdit {

// floor(v + 0.5), clamped to the int32 range (NaN gives the low end).
inline int32_t roundHalfUp(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > double(INT32_MIN)))
        return INT32_MIN;
    if (r >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(r);
}

// Places a source of the given size through the matrix: its origin and axes as the
// matrix maps (0, 0), (w, 0) and (0, h). With byCentres the matrix maps pixel indexes
// (pixel centres) to pixel indexes, so that a source placed in a box worked out from its
// centres fills that box; the frame itself runs from pixel edges.
inline void setFrame(Pixa::ImageTransform& frame, const DrGeMatrix2d& m, int width, int height, bool byCentres = false)
{
    Pixa::Matrix2d matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix.m[r][c] = m.entry[r][c];
    Pixa::Point2d origin = byCentres ? Pixa::Point2d(-0.5, -0.5) : Pixa::Point2d(0.0, 0.0);
    origin.transformBy(matrix);
    if (byCentres)
        origin = Pixa::Point2d(origin.x + 0.5, origin.y + 0.5);
    Pixa::Vector2d xAxis(double(width), 0.0);
    Pixa::Vector2d yAxis(0.0, double(height));
    xAxis.transformBy(matrix);
    yAxis.transformBy(matrix);
    frame.setAxes(origin, xAxis, yAxis);
}

}  // namespace VexiEdit
