#pragma once
// The Delaunay triangulation of control points, from the triples of a sweep-line Voronoi
// diagram, and its outer boundary. One triangulation at a time: its working state is the
// module's own.
#include "hostext/export.h"
#include "host/base/dr_array.h"
#include "host/drge/point2d.h"
#include "kernel/draw/error_code.h"

#include <cstddef>

// Corners in the coordinates its planes take as input, the first repeated last; the plane
// pair (x plane, y plane) that maps the triangle, 0 until a model fits it.
struct VexiRsTriangle {
    DrGePoint2d corners[4];
    int xPlane = 0;
    int yPlane = 0;
};

// 0, -46 when no triangle results (fewer than three distinct points not on one line
// within rounding), or 6 when the sweep ran out of memory. Both outputs are emptied first.
// Points four or more on a circle (a regular grid) take either diagonal; no triangle is
// without area. The boundary holds the outer edges as consecutive pairs of end points,
// every point on them included. Nothing is written to the standard output.
VEXI_IB_API VexErrorCode buildDelaunayTriangles(const DrArray<DrGePoint2d>& points,
                                                DrArray<VexiRsTriangle>& triangles,
                                                DrArray<DrGePoint2d>& boundary);

namespace hostext {
// Test hook: the sweep's node pools refuse to grow past this many bytes (0: no limit).
VEXI_IB_API void limitSweepMemory(size_t bytes);
}  // namespace hostext
