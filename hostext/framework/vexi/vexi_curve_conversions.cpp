// Curves between the plane and space, pieces and unbounded copies of curves, and between
// the geometry library's curves and the database's.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/knot_vector.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/nurb_curve3d.h"
#include "hostext/framework/vexi/constants.h"
#include "kernel/draw/error_code.h"

#include <cmath>
#include <memory>

namespace {

// Plane curves are placed at elevation 0.
DrGePoint3d at0(const DrGePoint2d& p) { return {p.x, p.y, 0}; }
// Drops z, which projects the point straight down onto the xy plane.
DrGePoint2d flat2d(const DrGePoint3d& p) { return {p.x, p.y}; }

DrGeVector3d ecsXAxis(const DrGeVector3d& normal)
{
    DrGeVector3d xAxis;
    Vexi::getEcsXAxis(normal, xAxis);
    return xAxis;
}

// How far the arc's reference vector is turned from the x axis of its normal's entity
// system: database arcs count their angles from that axis.
double ecsShift(const DrGeCircArc3d& arc)
{
    // Adding this to an angle counted from the reference vector gives the same direction counted
    // from the entity x axis. With normal z and reference vector (0, 1, 0) the shift is 90
    // degrees, so an arc from 0 to 90 is stored as 90 to 180.
    return ecsXAxis(arc.normal()).angleTo(arc.refVec(), arc.normal());
}

// Three points that make an arc: distinct and not on one line.
template <class Point>
bool spanArc(const Point& a, const Point& m, const Point& b, const DrGeTol& tol)
{
    // Coinciding points are ruled out first, so that the parallel test gets two vectors with a
    // direction. The given tolerance serves these comparisons only; the parallel test uses its
    // default.
    if (a.isEqualTo(m, tol) || a.isEqualTo(b, tol) || m.isEqualTo(b, tol))
        return false;
    return !(m - a).isParallelTo(b - a);
}

}  // namespace

// The caller owns the new curve. Kinds other than arcs and line segments give null, as does a null
// curve.
DrGeCurve3d* Vexi::get3dCurveFrom2d(const DrGeCurve2d* curve)
{
    if (!curve)
        return nullptr;
    if (curve->isKindOf(DrGe::kCircArc2d)) {
        const auto& arc = static_cast<const DrGeCircArc2d&>(*curve);
        // A closed arc becomes a plain circle about +z: its start point and its clockwise sense
        // are not carried over.
        if (arc.isClosed())
            return new DrGeCircArc3d(at0(arc.center()), DrGeVector3d::kZAxis, arc.radius());
        // The start's direction, which a circle of no size still has.
        DrGeVector2d start = arc.refVec();
        // Angles of a clockwise arc run clockwise from its reference vector, hence the sign. With
        // reference (1, 0) and angles 90 to 180, the start direction is (0, -1).
        start.rotateBy(arc.isClockWise() ? -arc.startAng() : arc.startAng());
        // About -z, growing angles run clockwise when seen from +z, which keeps the arc's sense in
        // space.
        const DrGeVector3d normal = arc.isClockWise() ? -DrGeVector3d::kZAxis : DrGeVector3d::kZAxis;
        // The reference vector already points at the start, so the arc runs from 0 to the size of
        // its sweep.
        return new DrGeCircArc3d(at0(arc.center()), normal, DrGeVector3d(start.x, start.y, 0), arc.radius(), 0,
                                 std::fabs(arc.endAng() - arc.startAng()));
    }
    if (curve->isKindOf(DrGe::kLineSeg2d)) {
        const auto& segment = static_cast<const DrGeLineSeg2d&>(*curve);
        return new DrGeLineSeg3d(at0(segment.startPoint()), at0(segment.endPoint()));
    }
    return nullptr;
}

// Flattens onto the xy plane, and the new curve belongs to the caller. Radius and sweep are taken
// over unchanged, so the result has the arc's true outline only if its normal is parallel to z.
DrGeCurve2d* Vexi::get2dCurveFrom3d(const DrGeCurve3d* curve)
{
    if (!curve)
        return nullptr;
    if (curve->isKindOf(DrGe::kCircArc3d)) {
        const auto& arc = static_cast<const DrGeCircArc3d&>(*curve);
        if (arc.isClosed())
            return new DrGeCircArc2d(flat2d(arc.center()), arc.radius());
        // Turning the reference vector to the start lets the plane arc begin at angle 0, as in
        // get3dCurveFrom2d.
        const DrGeVector3d start = arc.refVec().rotateBy(arc.startAng(), arc.normal());
        DrGeVector2d ref(start.x, start.y);
        if (ref.isZeroLength())
            ref = DrGeVector2d::kXAxis;  // an arc seen edge-on has no direction in the plane
        // A normal pointing down means the arc looks clockwise from above. This is the counterpart
        // of the -z normal chosen in get3dCurveFrom2d.
        return new DrGeCircArc2d(flat2d(arc.center()), arc.radius(), 0, std::fabs(arc.endAng() - arc.startAng()), ref,
                                 arc.normal().z < 0);
    }
    if (curve->isKindOf(DrGe::kLineSeg3d)) {
        const auto& segment = static_cast<const DrGeLineSeg3d&>(*curve);
        return new DrGeLineSeg2d(flat2d(segment.startPoint()), flat2d(segment.endPoint()));
    }
    return nullptr;
}

// An arc whose three points do not span one (a whole turn between the parameters, or a
// circle of no size) has no piece to give.
DrGeCurve3d* Vexi::getCurveBetweenParams(DrGeCurve3d* curve, double from, double to)
{
    // Equal parameters enclose no piece.
    if (!curve || fuzzyEqual(from, to))
        return nullptr;
    const DrGePoint3d a = curve->evalPoint(from), b = curve->evalPoint(to);
    if (curve->isKindOf(DrGe::kLineSeg3d))
        return new DrGeLineSeg3d(a, b);
    if (curve->isKindOf(DrGe::kCircArc3d)) {
        // The point at the middle parameter decides which way round the arc goes. From 0 to 270
        // degrees it lies at 135, so the long way is kept, which the two ends alone could not
        // tell.
        const DrGePoint3d m = curve->evalPoint((from + to) / 2);
        return spanArc(a, m, b, DrGeContext::gTol) ? new DrGeCircArc3d(a, m, b) : nullptr;
    }
    return nullptr;
}

DrGeCurve2d* Vexi::getCurveBetweenParams(DrGeCurve2d* curve, double from, double to)
{
    if (!curve || fuzzyEqual(from, to))
        return nullptr;
    const DrGePoint2d a = curve->evalPoint(from), b = curve->evalPoint(to);
    if (curve->isKindOf(DrGe::kLineSeg2d))
        return new DrGeLineSeg2d(a, b);
    if (curve->isKindOf(DrGe::kCircArc2d)) {
        const DrGePoint2d m = curve->evalPoint((from + to) / 2);
        // The points are compared with a tolerance of 0.001 here, not with the global one of the
        // 3D overload, so a piece whose ends lie closer together than that gives null.
        return spanArc(a, m, b, DrGeTol(0.001, 0.001)) ? new DrGeCircArc2d(a, m, b) : nullptr;
    }
    return nullptr;
}

// Segments and rays become endless lines and arcs become full turns. The caller owns the copy, and
// other kinds give null.
DrGeCurve2d* Vexi::unboundCurveCopy(DrGeCurve2d* curve)
{
    if (!curve)
        return nullptr;
    if (curve->isKindOf(DrGe::kLineSeg2d)) {
        const auto& segment = static_cast<const DrGeLineSeg2d&>(*curve);
        return new DrGeLine2d(segment.startPoint(), segment.endPoint());
    }
    if (curve->isKindOf(DrGe::kRay2d)) {
        const auto& ray = static_cast<const DrGeRay2d&>(*curve);
        return new DrGeLine2d(ray.pointOnLine(), ray.direction());
    }
    if (curve->isKindOf(DrGe::kCircArc2d)) {
        const auto& arc = static_cast<const DrGeCircArc2d&>(*curve);
        // Keeping the reference vector and the sense leaves angles on the full circle meaning the
        // same as on the arc. The full turn starts at the reference vector, not at the arc's own
        // start.
        return new DrGeCircArc2d(arc.center(), arc.radius(), 0, VexiAngle::kTwoPi, arc.refVec(), arc.isClockWise());
    }
    return nullptr;
}

// Database circles and arcs have a size: a geometry arc of radius 0 has no such curve.
DrDbCurve* Vexi::geCurveToDbCurve(const DrGeCurve3d* curve)
{
    if (!curve)
        return nullptr;
    if (curve->isKindOf(DrGe::kLineSeg3d)) {
        const auto& segment = static_cast<const DrGeLineSeg3d&>(*curve);
        return new DrDbLine(segment.startPoint(), segment.endPoint());
    }
    if (curve->isKindOf(DrGe::kCircArc3d)) {
        const auto& arc = static_cast<const DrGeCircArc3d&>(*curve);
        // Written as a negation so that a NaN radius is refused too.
        if (!(arc.radius() > 0))
            return nullptr;
        if (arc.isClosed())
            return new DrDbCircle(arc.center(), arc.normal(), arc.radius());
        // Both ends get the same shift, so the sweep stays the same.
        const double shift = ecsShift(arc);
        return new DrDbArc(arc.center(), arc.normal(), arc.radius(), arc.startAng() + shift, arc.endAng() + shift);
    }
    if (curve->isKindOf(DrGe::kEllipArc3d)) {
        const auto& arc = static_cast<const DrGeEllipArc3d&>(*curve);
        auto* ellipse = new DrDbEllipse;
        const bool closed = arc.isClosed();
        // The database ellipse takes its major axis as a vector as long as the major radius, and
        // the minor one as a ratio: radii 10 and 4 give a vector of length 10 and 0.4. The angles
        // need no shift, unlike those of circular arcs, since the major axis is handed over with
        // them.
        ellipse->set(arc.center(), arc.normal(), arc.majorAxis().normal() * arc.majorRadius(),
                     arc.minorRadius() / arc.majorRadius(), closed ? 0.0 : arc.startAng(),
                     closed ? VexiAngle::kTwoPi : arc.endAng());
        // Whether the values made a usable ellipse is asked of the object afterwards. If not, it
        // is still owned here and has to be deleted before returning null.
        if (ellipse->isNull()) {
            delete ellipse;
            return nullptr;
        }
        return ellipse;
    }
    return nullptr;
}

namespace {

// Tries the exact form first: rational splines by control points, weights and knots, then others
// through their fit points, and last the chord. The rational branch returns in every case, so a
// rational spline whose data can't be read gives null and not a chord.
DrGeCurve3d* splineToGeCurve(const DrDbSpline& spline)
{
    if (spline.isNull())
        return nullptr;
    if (spline.isRational()) {
        int degree = 0;
        bool rational = false, closed = false, periodic = false;
        std::vector<DrGePoint3d> points;
        std::vector<double> knots, weights;
        double pointTol = 0, knotTol = 0;
        if (spline.getNurbsData(degree, rational, closed, periodic, points, knots, weights, pointTol, knotTol) !=
            Drft::eOk)
            return nullptr;
        // The data arrives in standard vectors, while the geometry curves are built from DrArray,
        // so each list is copied over.
        DrArray<DrGePoint3d> controlPoints;
        for (const DrGePoint3d& p : points)
            controlPoints.append(p);
        DrArray<double> knotValues, weightValues;
        for (double k : knots)
            knotValues.append(k);
        for (double w : weights)
            weightValues.append(w);
        auto curve = std::make_unique<DrGeNurbCurve3d>(degree, DrGeKnotVector(knotValues, 1e-9), controlPoints,
                                                       weightValues, periodic);
        // A curve left without control points counts as failed. The unique pointer then frees it,
        // and only a usable curve is released to the caller.
        return curve->numControlPoints() > 0 ? curve.release() : nullptr;
    }
    if (spline.hasFitData()) {
        std::vector<DrGePoint3d> fit;
        int degree = 0;
        double fitTol = 0;
        bool tangents = false;
        DrGeVector3d startTangent, endTangent;
        if (spline.getFitData(fit, degree, fitTol, tangents, startTangent, endTangent) != Drft::eOk)
            return nullptr;
        DrArray<DrGePoint3d> points;
        for (const DrGePoint3d& p : fit)
            points.append(p);
        // End tangents are passed on only if the spline reports them; otherwise the curve is built
        // from the points alone.
        auto curve = tangents ? std::make_unique<DrGeCubicSplineCurve3d>(points, startTangent, endTangent)
                              : std::make_unique<DrGeCubicSplineCurve3d>(points);
        return curve->numControlPoints() > 0 ? curve.release() : nullptr;
    }
    // Control points alone: only the chord between its ends is kept.
    DrGePoint3d start, end;
    if (spline.getStartPoint(start) != Drft::eOk || spline.getEndPoint(end) != Drft::eOk)
        return nullptr;
    return new DrGeLineSeg3d(start, end);
}

}  // namespace

DrGeCurve3d* Vexi::dbCurveToGeCurve(const DrDbCurve* curve)
{
    // A dynamic_cast of a null pointer gives null, so a null curve falls through all the tests to
    // the final return.
    if (const auto* line = dynamic_cast<const DrDbLine*>(curve))
        return new DrGeLineSeg3d(line->startPoint(), line->endPoint());
    if (const auto* circle = dynamic_cast<const DrDbCircle*>(curve))
        return new DrGeCircArc3d(circle->center(), circle->normal(), circle->radius());
    if (const auto* arc = dynamic_cast<const DrDbArc*>(curve)) {
        auto* made = new DrGeCircArc3d;
        dbArcToGeArc(*arc, *made);
        return made;
    }
    if (const auto* ellipse = dynamic_cast<const DrDbEllipse*>(curve)) {
        if (ellipse->isNull())
            return nullptr;
        // The axis vectors carry the radii as their lengths, so each is split into a direction and
        // a length. This reverses what geCurveToDbCurve does for the major axis.
        const DrGeVector3d major = ellipse->majorAxis(), minor = ellipse->minorAxis();
        const bool closed = ellipse->isClosed();
        return new DrGeEllipArc3d(ellipse->center(), major.normal(), minor.normal(), major.length(), minor.length(),
                                  closed ? 0.0 : ellipse->startAngle(),
                                  closed ? VexiAngle::kTwoPi : ellipse->endAngle());
    }
    if (const auto* spline = dynamic_cast<const DrDbSpline*>(curve))
        return splineToGeCurve(*spline);
    return nullptr;
}

// Overwrites the center, normal, radius and angles of an existing arc. The shift moves the angles
// from the arc's own reference vector to the entity x axis, as in geCurveToDbCurve.
VexErrorCode Vexi::geArcToDbArc(const DrGeCircArc3d& from, DrDbArc& to)
{
    const double shift = ecsShift(from);
    to.setCenter(from.center());
    to.setNormal(from.normal());
    to.setRadius(from.radius());
    to.setStartAngle(from.startAng() + shift);
    to.setEndAngle(from.endAng() + shift);
    return eOk;
}

VexErrorCode Vexi::dbArcToGeArc(const DrDbArc& from, DrGeCircArc3d& to)
{
    // With the entity x axis as reference vector, the database angles hold as they are. Converting
    // back with geArcToDbArc then finds a shift of zero and returns the same angles, up to
    // rounding or a whole turn.
    to.set(from.center(), from.normal(), ecsXAxis(from.normal()), from.radius(), from.startAngle(), from.endAngle());
    return eOk;
}
