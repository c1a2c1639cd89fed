#pragma once
// Clips closed polygons to an axis-aligned rectangle.
//
// The polygon is a ring of points; a last point equal to the first and repeated neighbours
// are dropped. The result is what of the polygon's area lies in the rectangle (non-zero
// winding), as one closed ring whose last point repeats its first, turning the way the
// polygon turned. When that area falls apart into several pieces, the pieces follow one
// another, each joined to the next by a bridge between boundary points that is walked there
// and back: it encloses nothing, so scan-line and even-odd fills ignore it. Every point of
// the result is a polygon vertex, a crossing of polygon and rectangle or a rectangle corner
// inside the polygon.

#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "host/base/export.h"
#include "host/drge/point2d.h"

namespace DrGe {

// What a clip found. Callers test the numbers.
enum ClipCondition {
    kInvalidClip = 0,             // nothing clipped: the status says why; the result is empty
    kAllSegmentsInside = 1,       // the polygon lies in the rectangle (its border included); the result is the polygon
    kSegmentsIntersect = 2,       // the polygon crosses the border; the result is the part inside
    kAllSegmentsOutside = 3,      // no common point; the result is empty
    kPolygonEnclosesBoundary = 4, // the rectangle lies in the polygon; the result is the rectangle
    kTouchesBoundaryOnly = 5,     // common border points but no common area; the result is empty
};

}  // namespace DrGe

class DRGE_API DrGeClipBoundary2d {
public:
    // No rectangle yet: every clip fails until set() is given one.
    DrGeClipBoundary2d() = default;
    // Any two opposite corners.
    DrGeClipBoundary2d(const DrGePoint2d& cornerA, const DrGePoint2d& cornerB) { set(cornerA, cornerB); }

    // eInvalidInput for corners that are not finite or enclose no area (the clipper then
    // refuses to clip).
    Drft::ErrorStatus set(const DrGePoint2d& cornerA, const DrGePoint2d& cornerB);

    // eInvalidInput, condition kInvalidClip and an empty result for a rectangle that was
    // refused, a point that is not finite, or fewer than 3 distinct points.
    Drft::ErrorStatus clipPolygon(const DrArray<DrGePoint2d>& polygon, DrArray<DrGePoint2d>& clipped,
                                  DrGe::ClipCondition& condition) const;

private:
    DrGePoint2d mMin;
    DrGePoint2d mMax;
    bool mValid = false;
};
