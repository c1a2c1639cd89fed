#pragma once
// Which pixel box a drawing would cover, without an image: takes the rasteriser's geometry
// and a pen size and widens a recorded box call by call. There is no window and no image
// size, so the box may reach negative coordinates.

#include "host/base/dr_array.h"
#include "host/drge/point2d.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"
#include "kernel/draw/geometry.h"
#include "kernel/export.h"

class VEXI_KERNEL_API VexGmDrawnExtents {
public:
    VexGmDrawnExtents();
    explicit VexGmDrawnExtents(const Pixa::Size& penSize);
    virtual ~VexGmDrawnExtents();

    void setPenSize(const Pixa::Size& penSize);
    Pixa::Offset getDrawnOffset() const { return mOffset; }
    Pixa::Size getDrawnSize() const { return mSize; }

    VexErrorCode point(const VexGmPoint& p);
    VexErrorCode line(const VexGmLine& l);
    VexErrorCode arc(const VexGmArc& a);
    VexErrorCode filledArc(const VexGmArc& a, const double& outerRadius);
    VexErrorCode filledCircle(const DrGePoint2d& centre, const double& radius);
    VexErrorCode filledPolygon(const DrArray<DrGePoint2d>& points);

private:
    bool hasPen() const { return mPenWidth >= 1 && mPenHeight >= 1; }
    // Widens the corners by the pen stamp at p.
    void setMaxMinByPen(const Pixa::Offset& p, Pixa::Offset& minimum, Pixa::Offset& maximum) const;
    // The record as corners (an empty one has its maximum at the least int32) and back.
    void corners(Pixa::Offset& minimum, Pixa::Offset& maximum) const;
    void store(const Pixa::Offset& minimum, const Pixa::Offset& maximum, int extra = 1);

    int32_t mPenWidth = -1;
    int32_t mPenHeight = -1;
    Pixa::Offset mOffset{INT32_MAX, INT32_MAX};
    Pixa::Size mSize{INT32_MIN, INT32_MIN};
    int32_t mHalfX = 0;
    int32_t mHalfY = 0;
};
