// Intersections of lines, rays, segments and circular arcs, and the point-and-line tests
// built on them.
#include "hostext/framework/vexi/curve_intersections.h"

#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/polyline3d.h"
#include "hostext/framework/vexi/vexi.h"

#include <memory>

namespace {

// isKindOf accepts derived classes too, so lines, rays and segments all count as linear and the
// casts to the linear base below hold for each.
bool isLinear(const DrGeCurve2d& c) { return c.isKindOf(DrGe::kLinearEnt2d); }
bool isLinear(const DrGeCurve3d& c) { return c.isKindOf(DrGe::kLinearEnt3d); }
bool isArc(const DrGeCurve2d& c) { return c.isKindOf(DrGe::kCircArc2d); }
bool isArc(const DrGeCurve3d& c) { return c.isKindOf(DrGe::kCircArc3d); }

// The line's forms in both dimensions.
template <class Linear, class Arc, class Curve, class Point>
int lineMeets(Linear& line, Curve* curve, int& n, Point& p1, Point& p2)
{
    // Cleared before any early return, so n is 0 whenever the curve is null or of another kind.
    n = 0;
    if (!curve)
        return 0;
    if (isLinear(*curve)) {
        // Two linear curves give at most one point, so p2 is left as the caller had it.
        if (!line.intersectWith(static_cast<const Linear&>(*curve), p1))
            return 0;
        n = 1;
        return 1;
    }
    if (isArc(*curve))
        return static_cast<const Arc&>(*curve).intersectWith(line, n, p1, p2) ? 1 : 0;
    return 0;
}

// The caller decides sameCircle, because the comparison differs between plane and space. When it
// is set, the answer is 0 and n stays 0.
template <class Linear, class Arc, class Curve, class Point>
int arcMeets(Arc& arc, Curve* curve, int& n, Point& p1, Point& p2, bool sameCircle)
{
    n = 0;
    if (!curve)
        return 0;
    if (isLinear(*curve))
        return arc.intersectWith(static_cast<const Linear&>(*curve), n, p1, p2) ? 1 : 0;
    if (isArc(*curve))
        return !sameCircle && arc.intersectWith(static_cast<const Arc&>(*curve), n, p1, p2) ? 1 : 0;
    return 0;
}

}  // namespace

int lineIntersectsCurve(DrGeLinearEnt2d& line, DrGeCurve2d* curve, int& n, DrGePoint2d& p1, DrGePoint2d& p2)
{
    return lineMeets<DrGeLinearEnt2d, DrGeCircArc2d>(line, curve, n, p1, p2);
}

int lineIntersectsCurve(DrGeLinearEnt3d& line, DrGeCurve3d* curve, int& n, DrGePoint3d& p1, DrGePoint3d& p2)
{
    return lineMeets<DrGeLinearEnt3d, DrGeCircArc3d>(line, curve, n, p1, p2);
}

// Coincident circles share every point: they give none rather than an arbitrary two.
int arcIntersectsCurve(DrGeCircArc2d& arc, DrGeCurve2d* curve, int& n, DrGePoint2d& p1, DrGePoint2d& p2)
{
    bool same = false;
    if (curve && isArc(*curve)) {
        const auto& other = static_cast<const DrGeCircArc2d&>(*curve);
        // Whole circles are compared, not sweeps: two arcs of one circle give nothing, even where
        // they overlap or touch at an end.
        same = arc.center() == other.center() && arc.radius() == other.radius();
    }
    return arcMeets<DrGeLinearEnt2d>(arc, curve, n, p1, p2, same);
}

int arcIntersectsCurve(DrGeCircArc3d& arc, DrGeCurve3d* curve, int& n, DrGePoint3d& p1, DrGePoint3d& p2)
{
    bool same = false;
    if (curve && isArc(*curve)) {
        const auto& other = static_cast<const DrGeCircArc3d&>(*curve);
        // In space the normals must agree too, since circles of equal centre and radius in tilted
        // planes do cross, at two points.
        same = arc.center() == other.center() && arc.radius() == other.radius() && arc.normal() == other.normal();
    }
    return arcMeets<DrGeLinearEnt3d>(arc, curve, n, p1, p2, same);
}

// Only the first curve is checked for null and kind here; the function it is handed to does the
// same for the second.
int intersectCurves(DrGeCurve2d* first, DrGeCurve2d* second, int& n, DrGePoint2d& p1, DrGePoint2d& p2)
{
    n = 0;
    if (!first)
        return 0;
    if (isLinear(*first))
        return lineIntersectsCurve(static_cast<DrGeLinearEnt2d&>(*first), second, n, p1, p2);
    if (isArc(*first))
        return arcIntersectsCurve(static_cast<DrGeCircArc2d&>(*first), second, n, p1, p2);
    return 0;
}

int intersectCurves(DrGeCurve3d* first, DrGeCurve3d* second, int& n, DrGePoint3d& p1, DrGePoint3d& p2)
{
    n = 0;
    if (!first)
        return 0;
    if (isLinear(*first))
        return lineIntersectsCurve(static_cast<DrGeLinearEnt3d&>(*first), second, n, p1, p2);
    if (isArc(*first))
        return arcIntersectsCurve(static_cast<DrGeCircArc3d&>(*first), second, n, p1, p2);
    return 0;
}

void getProjectedIntersectionPoint(DrGeCurve2d* first, DrGeCurve2d* second, int& n, DrGePoint2d& p1,
                                   DrGePoint2d& p2)
{
    n = 0;
    // The copies belong to this function and are freed on return. There is no status to return, so
    // n is the caller's only sign of a meeting, and it stays 0 when either copy is null.
    const std::unique_ptr<DrGeCurve2d> a(Vexi::unboundCurveCopy(first));
    const std::unique_ptr<DrGeCurve2d> b(Vexi::unboundCurveCopy(second));
    if (a && b)
        intersectCurves(a.get(), b.get(), n, p1, p2);
}

// The list is not cleared first. For a linear or circular first curve 0 means nothing was found,
// while a polyline gives 1 in any case, so there the caller must compare the list's length.
int intersectCurves(DrGeCurve3d* first, DrGeCurve3d* second, DrArray<DrGePoint3d>& points)
{
    if (!first)
        return 0;
    if (isLinear(*first) || isArc(*first)) {
        int n = 0;
        DrGePoint3d p1, p2;
        if (!intersectCurves(first, second, n, p1, p2))
            return 0;
        if (n > 0)
            points.append(p1);
        if (n == 2)
            points.append(p2);
        return 1;
    }
    if (first->isKindOf(DrGe::kPolyline3d)) {
        // The second curve goes first, so that a polyline there is split the same way.
        const auto& pline = static_cast<const DrGePolyline3d&>(*first);
        // Segment k joins points k - 1 and k, so four points make three segments and a single
        // point makes none. A crossing at a shared vertex can be appended once for each segment
        // that touches it.
        for (int k = 1; k < pline.numFitPoints(); ++k) {
            DrGeLineSeg3d segment(pline.fitPointAt(k - 1), pline.fitPointAt(k));
            intersectCurves(second, &segment, points);
        }
        return 1;
    }
    return 0;
}

// --- Vexi's point and ray tests ---

namespace {

// count and point are written only on success, so callers must go by the result and not by count.
template <class Ray, class Seg, class Arc, class Curve, class Point>
int rayMeets(Ray& ray, Curve* curve, int& count, Point& point)
{
    if (!curve)
        return 0;
    // Narrower than the linear test above: the curve must be a segment, and an unbounded line or
    // another ray gives 0.
    if (curve->isKindOf(Seg().type())) {
        if (!ray.intersectWith(static_cast<const Seg&>(*curve), point))
            return 0;
        count = 1;
        return 1;
    }
    if (isArc(*curve)) {
        int n = 0;
        Point p1, p2;
        if (!static_cast<const Arc&>(*curve).intersectWith(ray, n, p1, p2) || n == 0)
            return 0;
        // The parameter grows along the ray from its start, so the smaller one is the nearer
        // point. A ray from (0, 0) along x meets a circle of radius 2 about (5, 0) at x = 3 and x
        // = 7: point is (3, 0) and count is 2.
        point = n == 2 && ray.paramOf(p2) < ray.paramOf(p1) ? p2 : p1;
        count = n;
        return 1;
    }
    return 0;
}

}  // namespace

// The last parameter is never written, even when count is 2; only the nearer point comes back.
int Vexi::rayIntersectsCurve(DrGeRay3d& ray, DrGeCurve3d* curve, int& count, DrGePoint3d& point, DrGePoint3d&)
{
    return rayMeets<DrGeRay3d, DrGeLineSeg3d, DrGeCircArc3d>(ray, curve, count, point);
}

int Vexi::rayIntersectsCurve(DrGeRay2d& ray, DrGeCurve2d* curve, int& count, DrGePoint2d& point, DrGePoint2d&)
{
    return rayMeets<DrGeRay2d, DrGeLineSeg2d, DrGeCircArc2d>(ray, curve, count, point);
}

// Equal outer points leave no line to be off: any b lies on a line through them.
int Vexi::pointsColinear(DrGePoint2d& a, DrGePoint2d& b, DrGePoint2d& c)
{
    if (a == c)
        return 1;
    // The line is unbounded, so b need not lie between the others: (0, 0), (5, 0), (2, 0) gives 1.
    return DrGeLine2d(a, c).isOn(b) ? 1 : 0;
}

// The ray cast to the right of the line's direction meets the line only from its left.
int Vexi::pointLeftOfLine(const DrGePoint3d& point, const DrGeLine3d& line)
{
    // For direction (1, 0, 0) the cross product is (0, -1, 0). From (2, 3, 0) the ray meets the x
    // axis at (2, 0, 0), so the answer is 1; from (2, -3, 0) it runs away and the answer is 0. A
    // point at another height than a horizontal line misses it, which gives 0 too.
    const DrGeRay3d ray(point, line.direction().crossProduct(DrGeVector3d::kZAxis));
    DrGePoint3d meet;
    // A point on the line meets it at itself, and the second test keeps that from counting as
    // left.
    return ray.intersectWith(line, meet) && meet != point ? 1 : 0;
}

int Vexi::pointLeftOfLine(const DrGePoint2d& point, const DrGeLine2d& line)
{
    const DrGeVector2d d = line.direction();
    // The same quarter turn clockwise as the cross product above: (1, 0) becomes (0, -1).
    const DrGeRay2d ray(point, DrGeVector2d(d.y, -d.x));
    DrGePoint2d meet;
    return ray.intersectWith(line, meet) && meet != point ? 1 : 0;
}
