// Curve editing: trimming and extending segments and arcs, moving curve ends, offsets,
// point lists, 2-D transforms and ellipse intersections.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "hostext/framework/vexi/constants.h"
#include "hostext/framework/vexi/geometry_p.h"

#include <cmath>
#include <memory>

namespace {

// A null curve counts as neither kind, so these two tests guard against null as well as against
// other classes. The unchecked static_casts further down rely on one of them having passed.
bool isSegment(const DrGeCurve3d* c) { return c && c->isKindOf(DrGe::kLineSeg3d); }
bool isArc(const DrGeCurve3d* c) { return c && c->isKindOf(DrGe::kCircArc3d); }

DrGeCircArc3d fullCircle(const DrGeCircArc3d& arc)
{
    // The circle keeps the arc's own centre, plane, reference vector and radius, so the arc's ends
    // still lie on it. Only the angles are widened, to a whole turn.
    return DrGeCircArc3d(arc.center(), arc.normal(), arc.refVec(), arc.radius(), 0, VexiAngle::kTwoPi);
}

// The one of the n (1 or 2) points nearer the given end.
const DrGePoint3d& nearer(int n, const DrGePoint3d& p1, const DrGePoint3d& p2, const DrGePoint3d& end)
{
    // With n of 1 only p1 was filled in, so p2 must not be looked at. With two points at equal
    // distance p1 wins.
    return n == 2 && end.distanceTo(p2) < end.distanceTo(p1) ? p2 : p1;
}

// Where the end `moved` of the curve (the other end `kept`) meets the boundary, the bounded
// curves first and, when they miss, the extended ones; false when they never meet.
bool meetBoundary(const DrGeCurve3d* curve, const DrGeCurve3d* boundary, const DrGePoint3d& moved,
                  const DrGePoint3d& kept, DrGePoint3d& point)
{
    // The intersection calls below write n, p1 and p2. When a first call misses, the second
    // overwrites them, so nearer() sees the results of the call that succeeded.
    int n = 0;
    DrGePoint3d p1, p2;
    if (isSegment(curve)) {
        const auto& segment = static_cast<const DrGeLineSeg3d&>(*curve);
        // The ray starts at the kept end and runs through the moved one, so the segment grows only
        // past its moved end. With kept (0,0) and moved (10,0), a boundary at x = 15 is reached
        // and one at x = -5 is not.
        const DrGeRay3d ray(kept, moved - kept);
        if (isSegment(boundary)) {
            const auto& edge = static_cast<const DrGeLineSeg3d&>(*boundary);
            // Two straight lines cross in one point at most, so a first try with the bounded
            // boundary could not give a different point. The boundary is therefore extended at
            // once.
            return DrGeLine3d(edge.startPoint(), edge.endPoint()).intersectWith(ray, point);
        }
        const auto& arc = static_cast<const DrGeCircArc3d&>(*boundary);
        // The second test runs only when the drawn arc and segment miss each other. It completes
        // the boundary to a circle and lengthens the segment along the ray.
        if (!arc.intersectWith(segment, n, p1, p2) && !fullCircle(arc).intersectWith(ray, n, p1, p2))
            return false;
    } else {
        // isSegment has failed here, so the curve is taken for an arc without another test. The
        // callers must have turned away other kinds already.
        const auto& arc = static_cast<const DrGeCircArc3d&>(*curve);
        if (isSegment(boundary)) {
            const auto& edge = static_cast<const DrGeLineSeg3d&>(*boundary);
            // An arc has no single direction to grow in, so its whole circle is used, and the
            // boundary segment becomes a line endless both ways.
            if (!arc.intersectWith(edge, n, p1, p2) &&
                !fullCircle(arc).intersectWith(DrGeLine3d(edge.startPoint(), edge.endPoint()), n, p1, p2))
                return false;
        } else {
            const auto& other = static_cast<const DrGeCircArc3d&>(*boundary);
            // Either both arcs are taken as drawn or both as full circles. An arc against a
            // completed circle is not tried separately.
            if (!arc.intersectWith(other, n, p1, p2) && !fullCircle(arc).intersectWith(fullCircle(other), n, p1, p2))
                return false;
        }
    }
    // Of two crossings the one nearer the moved end is taken, so that the end travels the shorter
    // way. An end at x = 10 with crossings at x = 3 and x = 8 goes to 8.
    point = nearer(n, p1, p2, moved);
    return true;
}
}  // namespace

void Vexi::startAtCurve(DrGeCurve3d* curve, DrGeCurve3d* boundary)
{
    // Both curves must be a segment or an arc, because meetBoundary treats whatever is not a
    // segment as an arc. Null and other kinds return here with the curve unchanged.
    if (!(isSegment(curve) || isArc(curve)) || !(isSegment(boundary) || isArc(boundary)))
        return;
    DrGePoint3d x;
    if (isSegment(curve)) {
        auto& segment = static_cast<DrGeLineSeg3d&>(*curve);
        // The end is passed to meetBoundary as the kept point and goes back into the segment
        // unchanged. When there is no crossing the segment is not touched.
        const DrGePoint3d end = segment.endPoint();
        if (meetBoundary(curve, boundary, segment.startPoint(), end, x))
            segment.set(x, end);
        return;
    }
    auto& arc = static_cast<DrGeCircArc3d&>(*curve);
    // The middle and the end are read before set() replaces the arc, which is then rebuilt through
    // three points: the crossing, the old middle and the old end.
    const DrGePoint3d middle = midpoint(arc), end = arc.endPoint();
    if (meetBoundary(curve, boundary, arc.startPoint(), end, x))
        arc.set(x, middle, end);
}

// Mirrors startAtCurve: the end is the moved point and the start the kept one, so a segment's ray
// now runs from its start through its end.
void Vexi::endAtCurve(DrGeCurve3d* curve, DrGeCurve3d* boundary)
{
    if (!(isSegment(curve) || isArc(curve)) || !(isSegment(boundary) || isArc(boundary)))
        return;
    DrGePoint3d x;
    if (isSegment(curve)) {
        auto& segment = static_cast<DrGeLineSeg3d&>(*curve);
        const DrGePoint3d start = segment.startPoint();
        if (meetBoundary(curve, boundary, segment.endPoint(), start, x))
            segment.set(start, x);
        return;
    }
    auto& arc = static_cast<DrGeCircArc3d&>(*curve);
    // As the crossing lies on the arc's own circle, the three points given to set() share that
    // circle and the centre and radius stay as they were.
    const DrGePoint3d middle = midpoint(arc), start = arc.startPoint();
    if (meetBoundary(curve, boundary, arc.endPoint(), start, x))
        arc.set(start, middle, x);
}

void Vexi::startAtLine(DrGeLineSeg3d& segment, DrGeLine3d& line)
{
    DrGePoint3d x;
    // The segment is extended both ways here, not along a ray, so the crossing may also lie beyond
    // the kept end. When the lines do not meet, the segment keeps its start.
    if (DrGeLine3d(segment.startPoint(), segment.endPoint()).intersectWith(line, x))
        segment.set(x, segment.endPoint());
}

void Vexi::endAtLine(DrGeLineSeg3d& segment, DrGeLine3d& line)
{
    DrGePoint3d x;
    // The same endless extension as in startAtLine, with the start kept and the end moved to the
    // crossing.
    if (DrGeLine3d(segment.startPoint(), segment.endPoint()).intersectWith(line, x))
        segment.set(segment.startPoint(), x);
}

// Moves the end of the first segment and the start of the second to the point where their lines
// cross. Both are changed or neither is. For (0,0)-(4,0) and (5,1)-(5,6) the crossing is (5,0), so
// both segments are lengthened to that corner.
void Vexi::connectEdge(DrGeLineSeg3d* first, DrGeLineSeg3d* second)
{
    DrGePoint3d x;
    if (!first || !second ||
        !DrGeLine3d(first->startPoint(), first->endPoint())
             .intersectWith(DrGeLine3d(second->startPoint(), second->endPoint()), x))
        return;
    first->set(first->startPoint(), x);
    second->set(x, second->endPoint());
}

// --- 2-D ends ---

namespace {

// Gives null for a null curve as well as for another class. The editing functions below use this
// as null check and type switch in one, and leave a curve of another kind unchanged.
DrGeLineSeg2d* segment2d(DrGeCurve2d* c)
{
    return c && c->isKindOf(DrGe::kLineSeg2d) ? static_cast<DrGeLineSeg2d*>(c) : nullptr;
}

DrGeCircArc2d* arc2d(DrGeCurve2d* c)
{
    return c && c->isKindOf(DrGe::kCircArc2d) ? static_cast<DrGeCircArc2d*>(c) : nullptr;
}

}  // namespace

void Vexi::setCurveStartPt(DrGeCurve2d* curve, const DrGePoint2d& point)
{
    if (auto* segment = segment2d(curve)) {
        // A point equal to the other end would leave a segment of no length, so the request is
        // ignored.
        if (point != segment->endPoint())
            segment->set(point, segment->endPoint());
    } else if (auto* arc = arc2d(curve)) {
        const DrGePoint2d end = arc->endPoint();
        // The point need not lie on the old arc. The new arc goes through it, the old midpoint and
        // the old end, so centre and radius may change.
        if (end != point)
            arc->set(point, midpoint(*arc), end);
    }
}

void Vexi::setCurveEndPt(DrGeCurve2d* curve, const DrGePoint2d& point)
{
    if (auto* segment = segment2d(curve)) {
        if (point != segment->startPoint())
            segment->set(segment->startPoint(), point);
    } else if (auto* arc = arc2d(curve)) {
        const DrGePoint2d start = arc->startPoint();
        // The midpoint argument is worked out from the old arc before set() replaces it. Equal
        // ends are refused, as three points with two the same fix no arc.
        if (start != point)
            arc->set(start, midpoint(*arc), point);
    }
}

void Vexi::setCurveStartParam(DrGeCurve2d* curve, double param)
{
    if (auto* segment = segment2d(curve)) {
        // Both points are worked out before set(), because the parameter refers to the segment as
        // it was and the change gives it a new range.
        const DrGePoint2d from = segment->evalPoint(param), end = segment->endPoint();
        if (from != end)
            segment->set(from, end);
    } else if (auto* arc = arc2d(curve)) {
        DrGeInterval interval;
        arc->getInterval(interval);
        const DrGePoint2d from = arc->evalPoint(param), end = arc->endPoint();
        // The third point is taken halfway between the new start and the old end in parameter, so
        // it lies on the same circle between them. With a range of 0 to 3 and param 1 it is the
        // point at 2. A fixed old midpoint could fall outside the shortened arc.
        if (from != end)
            arc->set(from, arc->evalPoint((param + interval.upperBound()) / 2), end);
    }
}

void Vexi::setCurveEndParam(DrGeCurve2d* curve, double param)
{
    if (auto* segment = segment2d(curve)) {
        const DrGePoint2d start = segment->startPoint(), to = segment->evalPoint(param);
        if (start != to)
            segment->set(start, to);
    } else if (auto* arc = arc2d(curve)) {
        DrGeInterval interval;
        arc->getInterval(interval);
        const DrGePoint2d start = arc->startPoint(), to = arc->evalPoint(param);
        // Here the halfway point lies between the lower bound and param: with a range of 0 to 3
        // and param 2 it is the point at 1.
        if (start != to)
            arc->set(start, arc->evalPoint((interval.lowerBound() + param) / 2), to);
    }
}

// --- offsets ---

// An arc offset inwards past its centre shrinks to its centre: no arc has a negative radius.
void Vexi::getOffsetCurve(DrGeCurve3d* curve, DrGeCurve3d*& result, double distance, const DrGeVector3d& normal)
{
    // On this return, and for a curve that is neither segment nor arc, result is not written. The
    // caller should set it to null beforehand to tell whether a curve was made.
    if (!std::isfinite(distance))
        return;
    if (isSegment(curve)) {
        const auto& segment = static_cast<const DrGeLineSeg3d&>(*curve);
        // Direction cross normal points to the right of the segment when seen from the tip of the
        // normal. With a +Z normal, (0,0)-(10,0) offset by 2 becomes (0,-2)-(10,-2), and a
        // negative distance goes left.
        const DrGeVector3d side = (segment.endPoint() - segment.startPoint()).crossProduct(normal).normal();
        // The offset curve is newly allocated in both branches and becomes the caller's to delete.
        // The source curve is not changed.
        result = new DrGeLineSeg3d(segment.startPoint() + side * distance, segment.endPoint() + side * distance);
    } else if (isArc(curve)) {
        // For an arc the normal plays no part: a positive distance makes the radius larger and a
        // negative one smaller, whichever way the arc runs.
        auto* arc = static_cast<DrGeCircArc3d*>(curve->copy());
        arc->setRadius(std::max(arc->radius() + distance, 0.0));
        result = arc;
    }
}

namespace {

// Drops the middle point of every run that goes straight on or turns back, and of any
// zero-length step.
template <class Point>
void joinColinear(DrArray<Point>& points)
{
    // k advances only when nothing was removed, so after a removal the new neighbours are compared
    // again. (0,0), (1,0), (2,0), (2,1) loses (1,0), and the corner at (2,0) then stays. The first
    // and last points are never removed, and lists of fewer than three points pass unchanged.
    for (int k = 2; k < points.length();) {
        const auto d1 = points[k - 1] - points[k - 2], d2 = points[k] - points[k - 1];
        if (d1.isZeroLength() || d2.isZeroLength() || d1.isParallelTo(d2))
            points.removeAt(k - 1);
        else
            ++k;
    }
}

// A quarter turn clockwise: (1,0) becomes (0,-1). This makes a positive polyline distance go to
// the right of the direction of travel.
DrGeVector2d rightOf(const DrGeVector2d& u) { return {u.y, -u.x}; }

}  // namespace

void Vexi::joinColinearEdges(DrArray<DrGePoint3d>& points) { joinColinear(points); }

// Each corner's offset point lies where the previous edge's offset line meets the corner's
// bisector, so the offset edges meet mitred.
int Vexi::getOffsetPolyline(const DrArray<DrGePoint2d>& points, double distance, DrArray<DrGePoint2d>& result)
{
    // Emptied before the checks, so a return of 0 leaves no points from an earlier call.
    result.removeAll();
    // The joining below removes points, so it works on a copy. The result can therefore have fewer
    // points than the input, and the indices of the two need not match.
    DrArray<DrGePoint2d> w = points;
    if (!std::isfinite(distance))
        return 0;
    for (int i = 0; i < w.length(); ++i)
        if (!vexi::isFinite(w[i]))
            return 0;
    // joinColinear does not look at lists of two points, so a pair that coincides has to be caught
    // here.
    if (w.length() == 2 && fuzzyEqual(w[0], w[1]))
        return 0;
    if (w.length() >= 3)
        joinColinear(w);
    // Joining can fold a path up: (0,0), (5,0), (0,0) becomes two equal points. Without a first
    // edge of some length there is no direction to offset from.
    if (w.length() < 2 || (w[1] - w[0]).isZeroLength())
        return 0;
    // o is the running offset point. It starts square to the first edge and is then pushed along
    // each edge in turn, so each result builds on the one before.
    DrGePoint2d o = w[0] + rightOf((w[1] - w[0]).normal()) * distance;
    result.append(o);
    const int last = w.length() - 1;
    for (int i = 1; i <= last; ++i) {
        const DrGeVector2d v = w[i] - w[i - 1];
        if (v.isZeroLength())
            continue;
        const DrGeVector2d u = v.normal();
        // Square to the edge is the default, used at the last point and where the next edge runs
        // parallel. There the offset ends level with w[i].
        DrGeVector2d k = rightOf(u);
        if (i < last) {
            const DrGeVector2d next = (w[i + 1] - w[i]).normal();
            // The difference of the two unit directions lies along the corner's bisector. For
            // (0,0), (4,0), (4,4) and distance 1, o starts at (0,-1), k points along (1,-1), and
            // the corner comes out at (5,-1). The last point is then (5,4).
            if (!u.isParallelTo(next))
                k = (u - next).normal();
        }
        // Where the line through o along u meets the one through w[i] along k, solved here:
        // at a turn of nearly a half circle the two run close to parallel and meet far out,
        // which is still the mitre.
        const double across = u.crossProduct(k);
        // u and k are both unit vectors, so across is the sine of the angle between them. At zero
        // the division has no answer and o stays where it is.
        if (across != 0)
            o += u * ((w[i] - o).crossProduct(k) / across);
        result.append(o);
    }
    return 1;
}

// --- point lists ---

namespace {

// n + 1 points at equal steps of the bounded interval (its end alone for n <= 0); an
// unbounded curve has no points to give.
template <class Curve, class Point, class Out>
void sample(const Curve& curve, DrArray<Out>& points, int n, Out (*convert)(const Point&))
{
    DrGeInterval interval;
    curve.getInterval(interval);
    // Without finite bounds there is no step to compute, so the list is left as it came.
    if (!interval.isBounded())
        return;
    // For n of 0 or less the loop does not run and step is never used.
    const double lo = interval.lowerBound(), step = interval.length() / n;
    for (int k = 0; k < n; ++k)
        points.append(convert(curve.evalPoint(lo + k * step)));
    // The last point is taken at the upper bound itself, not at lo + n * step, so rounding cannot
    // move it off the curve's end. A range of 0 to 2 with n = 4 gives 0, 0.5, 1, 1.5 and 2.
    points.append(convert(curve.evalPoint(interval.upperBound())));
}

// sample() takes a conversion for each point. These two pass the point through unchanged, while
// lift places a 2-D point at z = 0, so one template serves the three geometry overloads.
DrGePoint3d same3(const DrGePoint3d& p) { return p; }
DrGePoint2d same2(const DrGePoint2d& p) { return p; }
DrGePoint3d lift(const DrGePoint2d& p) { return {p.x, p.y, 0}; }

}  // namespace

void Vexi::vectorizeCurve(const DrGeCurve3d& curve, DrArray<DrGePoint3d>& points, int n)
{
    // A straight segment is fully described by its ends, so n is ignored. Points are added to what
    // the list already holds, here and in the other overloads.
    if (curve.isKindOf(DrGe::kLineSeg3d)) {
        const auto& segment = static_cast<const DrGeLineSeg3d&>(curve);
        points.append(segment.startPoint());
        points.append(segment.endPoint());
        return;
    }
    sample(curve, points, n, same3);
}

void Vexi::vectorizeCurve(const DrGeCurve2d& curve, DrArray<DrGePoint2d>& points, int n)
{
    if (curve.isKindOf(DrGe::kLineSeg2d)) {
        const auto& segment = static_cast<const DrGeLineSeg2d&>(curve);
        points.append(segment.startPoint());
        points.append(segment.endPoint());
        return;
    }
    sample(curve, points, n, same2);
}

void Vexi::vectorizeCurve(const DrGeCurve2d& curve, DrArray<DrGePoint3d>& points, int n)
{
    if (curve.isKindOf(DrGe::kLineSeg2d)) {
        const auto& segment = static_cast<const DrGeLineSeg2d&>(curve);
        points.append(lift(segment.startPoint()));
        points.append(lift(segment.endPoint()));
        return;
    }
    sample(curve, points, n, lift);
}

void Vexi::vectorizeCurve(const DrDbCurve* curve, DrArray<DrGePoint3d>& points, int n)
{
    if (!curve)
        return;
    if (const auto* line = dynamic_cast<const DrDbLine*>(curve)) {
        points.append(line->startPoint());
        points.append(line->endPoint());
        return;
    }
    double start = 0, end = 0;
    // If either parameter cannot be had, nothing is added and the caller is not told, other than
    // by the list not growing.
    if (curve->getStartParam(start) != Drft::eOk || curve->getEndParam(end) != Drft::eOk)
        return;
    DrGePoint3d point;
    // A parameter that gives no point is skipped without stopping, so the list may grow by fewer
    // than n + 1 points.
    for (int k = 0; k < n; ++k)
        if (curve->getPointAtParam(start + k * ((end - start) / n), point) == Drft::eOk)
            points.append(point);
    if (curve->getPointAtParam(end, point) == Drft::eOk)
        points.append(point);
}

// --- 2-D transforms ---

Drft::ErrorStatus Vexi::transformCurve2d(DrGeCurve2d*& curve, const DrGeMatrix3d& matrix)
{
    if (auto* segment = segment2d(curve)) {
        // The ends are treated as points at z = 0, transformed in space, and then flattened by
        // dropping z.
        DrGePoint3d start = lift(segment->startPoint()), end = lift(segment->endPoint());
        start.transformBy(matrix);
        end.transformBy(matrix);
        if (start != end)
            segment->set({start.x, start.y}, {end.x, end.y});
        return Drft::eOk;
    }
    if (auto* arc = arc2d(curve)) {
        // The sense follows the images of the arc's two axes (the reference vector and the one
        // a quarter on), so that a mirror turns it round; the radius follows the reference
        // vector's stretch.
        DrGePoint3d center = lift(arc->center());
        // The normal carries the arc's sense: +Z for counter-clockwise, -Z for clockwise. Crossing
        // it with the reference vector gives the axis a quarter on in the direction of travel.
        const DrGeVector3d normal(0, 0, arc->isClockWise() ? -1 : 1);
        // Made unit length so that its length after the transform is the scale itself. Scaling by
        // 2 turns a radius of 3 into 6.
        DrGeVector3d ref = DrGeVector3d(arc->refVec().x, arc->refVec().y, 0).normal();
        DrGeVector3d side = normal.crossProduct(ref);
        center.transformBy(matrix);
        ref.transformBy(matrix);
        side.transformBy(matrix);
        const DrGeVector2d flatRef(ref.x, ref.y);
        if (!vexi::isFinite(center) || flatRef.isZeroLength())
            return Drft::eInvalidInput;  // flattened or not a number: no arc to make
        // The angles count from the reference vector, so turning that vector turns the arc and
        // they can stay as they are. Mirroring x to -x takes the axes (1,0) and (0,1) to (-1,0)
        // and (0,1), whose cross product has z = -1, so a counter-clockwise arc becomes clockwise.
        arc->set({center.x, center.y}, arc->radius() * flatRef.length(), arc->startAng(), arc->endAng(), flatRef,
                 ref.crossProduct(side).z < 0);
        return Drft::eOk;
    }
    return Drft::eInvalidInput;
}

// --- ellipses ---

namespace {

// The whole ellipse in the world xy plane as a database ellipse of no drawing, its longer
// axis as the major one (the database keeps the ratio at most 1); null when it has none.
std::unique_ptr<DrDbEllipse> flatEllipse(const DrGeEllipArc3d& arc)
{
    // With a major radius of 2 and a minor one of 5 the roles are exchanged: the axis of length 5
    // becomes the major one and the ratio is 0.4 instead of 2.5.
    const bool swap = arc.minorRadius() > arc.majorRadius();
    const DrGeVector3d axis = (swap ? arc.minorAxis() : arc.majorAxis()).normal();
    const double major = swap ? arc.minorRadius() : arc.majorRadius();
    const double minor = swap ? arc.majorRadius() : arc.minorRadius();
    auto ellipse = std::make_unique<DrDbEllipse>();
    if (ellipse->set(arc.center(), DrGeVector3d::kZAxis, axis * major, minor / major) != Drft::eOk)
        return nullptr;
    return ellipse;
}

DrGeEllipArc3d lift(const DrGeEllipArc2d& arc)
{
    return DrGeEllipArc3d(lift(arc.center()), DrGeVector3d(arc.majorAxis().x, arc.majorAxis().y, 0),
                          DrGeVector3d(arc.minorAxis().x, arc.minorAxis().y, 0), arc.majorRadius(),
                          arc.minorRadius(), arc.startAng(), arc.endAng());
}

// The circle's whole circle as an ellipse with the world axes; false for a circle of no size.
bool circleAsEllipse(const DrGeCircArc3d& circle, DrGeEllipArc3d& ellipse)
{
    // Written as a negated comparison so that a radius that is not a number is refused too.
    if (!(circle.radius() > 0))
        return false;
    // The arc's own angles are dropped here, so callers must test the points found against the
    // original circle or arc.
    ellipse.set(circle.center(), DrGeVector3d::kXAxis, DrGeVector3d::kYAxis, circle.radius(), circle.radius());
    return true;
}

}  // namespace

// The database intersects the whole ellipses, and the points are then cut down to those lying on
// both arcs. The tolerance parameter is unnamed and has no effect.
void Vexi::intersectEllipses(const DrGeEllipArc3d& a, const DrGeEllipArc3d& b, DrArray<DrGePoint3d>& points, DrGeTol&)
{
    const std::unique_ptr<DrDbEllipse> first = flatEllipse(a), second = flatEllipse(b);
    DrArray<DrGePoint3d> found;
    if (!first || !second || first->intersectWith(second.get(), DrDb::kExtendBoth, found) != Drft::eOk)
        return;
    // flatEllipse dropped the arcs' angles and planes, so this test brings both back: a point
    // stays only if each original arc contains it.
    for (int i = 0; i < found.length(); ++i)
        if (a.isOn(found[i]) && b.isOn(found[i]))
            points.append(found[i]);
}

void Vexi::intersectEllipses(const DrGeEllipArc2d& a, const DrGeEllipArc2d& b, DrArray<DrGePoint2d>& points,
                             DrGeTol& tol)
{
    DrArray<DrGePoint3d> found;
    // The 2-D arcs go through the 3-D version at z = 0, which also does the filtering by angle, so
    // the points only need their z dropped.
    intersectEllipses(lift(a), lift(b), found, tol);
    for (int i = 0; i < found.length(); ++i)
        points.append({found[i].x, found[i].y});
}

void Vexi::intersectCurves(const DrGeEllipArc3d& a, const DrGeEllipArc3d& b, DrArray<DrGePoint3d>& points,
                           DrGeTol& tol)
{
    intersectEllipses(a, b, points, tol);
}

void Vexi::intersectCurves(const DrGeEllipArc2d& a, const DrGeEllipArc2d& b, DrArray<DrGePoint2d>& points,
                           DrGeTol& tol)
{
    intersectEllipses(a, b, points, tol);
}

void Vexi::intersectCurves(const DrGeEllipArc3d& a, const DrGeCircArc3d& b, DrArray<DrGePoint3d>& points,
                           DrGeTol& tol)
{
    DrGeEllipArc3d circle;
    if (!circleAsEllipse(b, circle))
        return;
    DrArray<DrGePoint3d> found;
    intersectEllipses(a, circle, found, tol);
    // intersectEllipses has tested the points against a and the completed circle. Testing against
    // b as well removes those on the part of the circle the arc leaves out.
    for (int i = 0; i < found.length(); ++i)
        if (b.isOn(found[i]))
            points.append(found[i]);
}

void Vexi::intersectCurves(const DrGeEllipArc2d& a, const DrGeCircArc2d& b, DrArray<DrGePoint2d>& points,
                           DrGeTol& tol)
{
    DrGeEllipArc3d circle;
    // Only centre and radius are passed on, so a whole circle is intersected. The test with the
    // 2-D arc further down restores its limits.
    if (!circleAsEllipse(DrGeCircArc3d(lift(b.center()), DrGeVector3d::kZAxis, b.radius()), circle))
        return;
    DrArray<DrGePoint3d> found;
    intersectEllipses(lift(a), circle, found, tol);
    for (int i = 0; i < found.length(); ++i)
        if (b.isOn({found[i].x, found[i].y}))
            points.append({found[i].x, found[i].y});
}
