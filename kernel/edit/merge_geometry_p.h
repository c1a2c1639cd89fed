#pragma once
// Rounding and frames shared by the rotation and the merger.

#include "host/drge/matrix2d.h"
#include "imaging/core/painter/image_transform.h"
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
// matrix maps (0, 0), (w, 0) and (0, h).
inline void setFrame(Pixa::ImageTransform& frame, const DrGeMatrix2d& m, int width, int height)
{
    Pixa::Matrix2d matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix.m[r][c] = m.entry[r][c];
    Pixa::Point2d origin(0.0, 0.0);
    origin.transformBy(matrix);
    Pixa::Vector2d xAxis(double(width), 0.0);
    Pixa::Vector2d yAxis(0.0, double(height));
    xAxis.transformBy(matrix);
    yAxis.transformBy(matrix);
    frame.setAxes(origin, xAxis, yAxis);
}

}  // namespace VexiEdit
