#pragma once
// The shapes the raster edits paint or keep, in an image's pixel coordinates (pixel
// centres at whole numbers, y down), as the clip shapes of the imaging library; and the
// number rules the edits share (flooring, half-pixel snapping, the sorting of a
// rectangle's corners).
#include "host/base/dr_array.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "hostext/export.h"

#include <memory>
#include <vector>

namespace PixaFilters {
class SpanProviderInterface;
}

namespace VexiEditShapes {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The floor of v as an int, saturated at the int range; not a number gives the smallest.
VEXI_IB_API int truncToInt(double v);
// v to the nearest half pixel, a quarter pixel counting up: floor((v + 0.25) * 2) / 2.
VEXI_IB_API double snapHalf(double v);

// A ring so thin that it could miss pixel centres (radii equal or at most one pixel apart)
// is made 1.1 pixels wide outwards.
VEXI_IB_API void widenRing(double inner, double& outer);

// The shapes below stand on the pixels their points fall in (the nearest whole positions,
// half way counting up), as the clip shapes take them: a disc or band about its centre's
// pixel, a polygon from the pixel of each vertex.
//
// The shape of a curve: a disc when the radii are equal, else the band between them from
// the start angle counter-clockwise (on screen) to the end angle, a full ring when the two
// directions coincide. A new object, the caller's.
VEXI_IB_API PixaFilters::SpanProviderInterface* curveShape(const DrGePoint2d& centre, double inner, double outer,
                                                           double startAngle, double endAngle);
// A filled polygon, closed by repeating the first point unless the last already does. A
// new object, the caller's; null for an empty list.
VEXI_IB_API PixaFilters::SpanProviderInterface* polygonShape(const DrArray<DrGePoint2d>& points);

// The shapes as one: a pixel lies in it when it lies in any of them, so that painting it
// once paints what painting each would. Empty shapes and nulls are left out; a new object,
// the caller's.
VEXI_IB_API PixaFilters::SpanProviderInterface* unitedShapes(
    std::vector<std::unique_ptr<PixaFilters::SpanProviderInterface>> shapes);

// Closes the outline and, when it is an axis-aligned rectangle (five points, diagonals of
// exactly equal length, first edge exactly vertical or horizontal), rebuilds it from its
// extents, lower left first, so that the fill keeps its corner pixels and no more.
VEXI_IB_API void closeAndSquare(DrArray<DrGePoint2d>& points);

// The band of an arc through three pixel points, its ends at the first and third point.
struct ArcBand {
    DrGePoint2d centre;
    double inner = 0;
    double outer = 0;
    double startAngle = 0;
    double endAngle = 0;
};
// The band of the given width along the arc through the points: the arc runs from the
// first to the third point counter-clockwise on screen unless the second point is off
// that way, then from the third to the first; the inner radius is at least 1. False when
// the points are collinear (no centre) or not finite.
VEXI_IB_API bool threePointArc(const DrGePoint2d& first, const DrGePoint2d& second, const DrGePoint2d& third,
                               double width, ArcBand& band);

// The corners of a rectangle given in any order, as indices into points: A the lowest
// (smallest y, then smallest x), B the rightmost (largest x, then smallest y), C the
// highest (largest y, then largest x), D the leftmost (smallest x, then largest y);
// coordinates within 1e-10 count as equal. An empty list gives index 0 for all four.
struct Corners {
    int a = 0, b = 0, c = 0, d = 0;
};
VEXI_IB_API Corners sortCorners(const DrArray<DrGePoint3d>& points);

}  // namespace VexiEditShapes
