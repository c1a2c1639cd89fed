#pragma once
// Where two curves of the host's geometry library meet: lines, rays and segments with
// circular arcs, in the plane and in space. n is the number of points found (0, 1 or 2),
// p1 and p2 the points; the result is 1 when anything was found. The geometry library's
// answers pass through unchanged, with the global tolerance.
#include "host/base/dr_array.h"
#include "hostext/export.h"

class DrGeCircArc2d;
class DrGeCircArc3d;
class DrGeCurve2d;
class DrGeCurve3d;
class DrGeLinearEnt2d;
class DrGeLinearEnt3d;
class DrGePoint2d;
class DrGePoint3d;

// The line against a linear curve or a circular arc; other kinds meet nothing.
VEXI_IB_API int lineIntersectsCurve(DrGeLinearEnt2d& line, DrGeCurve2d* curve, int& n, DrGePoint2d& p1,
                                    DrGePoint2d& p2);
VEXI_IB_API int lineIntersectsCurve(DrGeLinearEnt3d& line, DrGeCurve3d* curve, int& n, DrGePoint3d& p1,
                                    DrGePoint3d& p2);
// The arc against a linear curve or a circular arc; coincident circles meet nowhere.
VEXI_IB_API int arcIntersectsCurve(DrGeCircArc2d& arc, DrGeCurve2d* curve, int& n, DrGePoint2d& p1,
                                   DrGePoint2d& p2);
VEXI_IB_API int arcIntersectsCurve(DrGeCircArc3d& arc, DrGeCurve3d* curve, int& n, DrGePoint3d& p1,
                                   DrGePoint3d& p2);
// By the kind of the first curve: linear or circular arc; others meet nothing.
VEXI_IB_API int intersectCurves(DrGeCurve2d* first, DrGeCurve2d* second, int& n, DrGePoint2d& p1,
                                DrGePoint2d& p2);
VEXI_IB_API int intersectCurves(DrGeCurve3d* first, DrGeCurve3d* second, int& n, DrGePoint3d& p1,
                                DrGePoint3d& p2);
// Where the unbounded copies of the two curves meet.
VEXI_IB_API void getProjectedIntersectionPoint(DrGeCurve2d* first, DrGeCurve2d* second, int& n, DrGePoint2d& p1,
                                               DrGePoint2d& p2);
// The points appended to the list. A polyline of the geometry library is met segment by
// segment (either curve may be one): 1, found or not. Other first curves: 0.
VEXI_IB_API int intersectCurves(DrGeCurve3d* first, DrGeCurve3d* second, DrArray<DrGePoint3d>& points);
