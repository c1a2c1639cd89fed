#pragma once
// The rasteriser: turns points, lines, arcs and filled shapes in image coordinates into pen
// positions. It owns no pixels; every position goes to the current pen. An optional clip
// window, inclusive at both ends, limits what is drawn; it is active only while its minimum
// lies strictly left of and above its maximum.

#include "host/base/dr_array.h"
#include "host/drge/point2d.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"
#include "kernel/draw/geometry.h"
#include "kernel/draw/pen.h"
#include "kernel/export.h"

class VEXI_KERNEL_API VexGmDraw {
public:
    // One non-horizontal polygon edge while the polygon is scanned.
    struct EdgeState {
        int32_t x;           // current x
        int32_t topY;
        int32_t xStep;       // whole x step per row
        int32_t direction;   // +1 or -1
        int64_t error;       // accumulator
        int64_t increment;
        int64_t denominator; // the edge's height
        int64_t rows;        // rows remaining
        EdgeState* next;
    };

    VexGmDraw() = default;
    explicit VexGmDraw(VexGmPen* pen) : mPen(pen) {}
    virtual ~VexGmDraw();
    VexGmDraw(const VexGmDraw&) = delete;
    VexGmDraw& operator=(const VexGmDraw&) = delete;

    // Installs the pen and returns the previous one; the caller owns both.
    VexGmPen* setPen(VexGmPen* pen);
    void setClip(const Pixa::Offset& origin, const Pixa::Size& size);

    VexErrorCode point(const VexGmPoint& p);
    // Both end points drawn.
    VexErrorCode line(const VexGmLine& l);
    // From the start point towards the end point, the end point left out.
    VexErrorCode orderedLine(const VexGmLine& l);
    VexErrorCode arc(const VexGmArc& a);

    VexErrorCode filledPolygon(const DrArray<DrGePoint2d>& points);
    VexErrorCode filledCircle(const DrGePoint2d& centre, const double& radius);
    // The ring sector between the arc and the concentric arc of outerRadius.
    VexErrorCode filledArc(const VexGmArc& arc, const double& outerRadius);

protected:
    VexGmPen* mPen = nullptr;

private:
    bool clipActive() const { return mMinX < mMaxX && mMinY < mMaxY; }
    unsigned outcode(int64_t x, int64_t y) const;
    bool clipLine(Pixa::Offset& p0, Pixa::Offset& p1) const;
    void drawInOctant0(const Pixa::Offset& start, const Pixa::Offset& clippedStart, int64_t dx, int64_t dy, int xStep);
    void drawInOctant1(const Pixa::Offset& start, const Pixa::Offset& clippedStart, int64_t dx, int64_t dy, int xStep);
    void circlePoints(int cx, int cy, int x, int y);
    void arcPoints(int cx, int cy, int x, int y, const VexGmVector& startVector, const double& sweep);
    void position(int64_t x, int64_t y);
    // Rows of a shape cut to the window; false when none is left.
    bool clipRows(int64_t& top, int64_t& bottom) const;
    // The run between two crossings of a row, cut to the window, as the pen gets it.
    void span(double left, double right, int64_t y);

    void advanceAET(EdgeState** list);
    void scanOutAET(EdgeState* list, int y);

    int32_t mMinX = 0;
    int32_t mMinY = 0;
    int32_t mMaxX = -1;
    int32_t mMaxY = -1;
};
