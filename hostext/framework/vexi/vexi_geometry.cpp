// Angles and geometry: tolerant comparisons, points, arcs from bulges, facet counts, bound
// blocks, planes and distances along curves.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drge/bound_block3d.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"
#include "hostext/framework/vexi/constants.h"
#include "hostext/framework/vexi/geometry_p.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vexi {

// Compares and converts geometry within tolerances, builds arcs from bulges, chooses facet counts,
// fits planes to points and turns distances into curve parameters. The functions keep no state of
// their own, but fuzzyEqual reads the global DrGeContext::gTol, so changing that tolerance also
// shifts the results of normalizeAngle, insertParamInOrder, shearPoint and safeGetParamAtDist.
// Points near the start, middle and end of a curve all come from paramAt, and the facet counts of
// curves from stepsOver. Those returning an error status check their input before computing.
bool isFinite(const DrGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool isFinite(const DrGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Between bounds 2 and 10 a fraction of 0.25 gives 2 + 0.25 * 8 = 4. When a bound is infinite the
// fraction has no effect, so the start, middle and end points of such a curve coincide.
double paramAt(const DrGeInterval& interval, double fraction)
{
    const double lo = interval.lowerBound(), hi = interval.upperBound();
    if (std::isfinite(lo) && std::isfinite(hi))
        return lo + fraction * (hi - lo);
    // An unbounded curve has no middle: its one bound, or its origin.
    return std::isfinite(lo) ? lo : std::isfinite(hi) ? hi : 0.0;
}

}  // namespace vexi

using vexi::isFinite;

double Vexi::radiansToDegrees(double radians) { return radians * 180.0 / VexiAngle::kPi; }
double Vexi::degreesToRadians(double degrees) { return degrees * VexiAngle::kPi * (1.0 / 180.0); }

void Vexi::normalizeAngle(double& angle)
{
    if (!std::isfinite(angle)) {
        angle = 0;  // no direction to keep
        return;
    }
    // fmod keeps the sign of the angle, so the result may still be negative: -450 degrees becomes
    // -90 here and 270 below.
    angle = std::fmod(angle, VexiAngle::kRad360);
    // Snapping comes before the sign test. A tiny negative angle, such as rounding leaves behind,
    // would otherwise become almost a full turn instead of 0.
    if (fuzzyEqual(angle, VexiAngle::kRad360) || fuzzyEqual(angle, VexiAngle::kRad0))
        angle = 0;
    else if (angle < 0)
        angle += VexiAngle::kRad360;
}

// --- comparisons and lists ---

int Vexi::fuzzyEqual(double a, double b) { return std::fabs(a - b) <= DrGeContext::gTol.equalPoint(); }
int Vexi::fuzzyEqual(const DrGePoint3d& a, const DrGePoint3d& b)
{
    return a.distanceTo(b) <= DrGeContext::gTol.equalPoint();
}
int Vexi::fuzzyEqual(const DrGePoint2d& a, const DrGePoint2d& b)
{
    return a.distanceTo(b) <= DrGeContext::gTol.equalPoint();
}
// Vectors are compared by the length of their difference, so parallel vectors of different length
// are not equal.
int Vexi::fuzzyEqual(const DrGeVector3d& a, const DrGeVector3d& b)
{
    return (a - b).length() <= DrGeContext::gTol.equalVector();
}
int Vexi::fuzzyEqual(const DrGeVector2d& a, const DrGeVector2d& b)
{
    return (a - b).length() <= DrGeContext::gTol.equalVector();
}

// Zero counts as positive: 0 and 5 have the same sign, 0 and -5 do not.
int Vexi::isSameSign(double a, double b) { return (a < 0) == (b < 0); }

// Only centre and radius are compared. Arcs with different end angles, or lying in different
// planes through the same centre, count as the same.
int Vexi::sameArc(const DrGeCircArc3d& a, const DrGeCircArc3d& b)
{
    return fuzzyEqual(a.center(), b.center()) && fuzzyEqual(a.radius(), b.radius());
}
int Vexi::sameArc(const DrGeCircArc2d& a, const DrGeCircArc2d& b)
{
    return fuzzyEqual(a.center(), b.center()) && fuzzyEqual(a.radius(), b.radius());
}

int Vexi::inDoubleArray(double value, DrArray<double>& values)
{
    for (int i = 0; i < values.length(); ++i)
        if (fuzzyEqual(values[i], value))
            return 1;
    return 0;
}

// The list must already be ascending. Inserting 2 into {1, 3} passes 1, stops at 3 and gives {1,
// 2, 3}.
void Vexi::insertParamInOrder(DrArray<double>& params, double param)
{
    for (int i = 0; i < params.length(); ++i) {
        // The tolerance test comes before the order test, so a close neighbour on either side is
        // noticed and the new value dropped.
        if (fuzzyEqual(params[i], param))
            return;
        if (!(params[i] < param)) {
            params.insertAt(i, param);
            return;
        }
    }
    params.append(param);
}

bool Vexi::arrayContainsDuplicatePoints(const DrArray<DrGePoint3d>& points)
{
    // Every pair is compared until a match is found, so 100 distinct points take 4950 comparisons.
    for (int i = 0; i < points.length(); ++i)
        for (int j = i + 1; j < points.length(); ++j)
            if (points[i] == points[j])
                return true;
    return false;
}

// --- points and vectors ---

double Vexi::safeGuardMinValue() { return -1e6; }
double Vexi::safeGuardMaxValue() { return 1e6; }

DrGePoint3d Vexi::midpoint(const DrGePoint3d& a, const DrGePoint3d& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}
DrGePoint2d Vexi::midpoint(const DrGePoint2d& a, const DrGePoint2d& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

namespace {

// The fraction is one of the parameter range, not of the length, so on a curve with uneven speed,
// such as an ellipse, a fraction of 0.5 need not halve the length.
template <class Curve>
auto pointAtFraction(const Curve& curve, double fraction)
{
    DrGeInterval interval;
    curve.getInterval(interval);
    return curve.evalPoint(vexi::paramAt(interval, fraction));
}

}  // namespace

DrGePoint3d Vexi::midpoint(const DrGeCurve3d& curve) { return pointAtFraction(curve, 0.5); }
DrGePoint2d Vexi::midpoint(const DrGeCurve2d& curve) { return pointAtFraction(curve, 0.5); }
DrGePoint3d Vexi::pointNearStart(const DrGeCurve3d& curve) { return pointAtFraction(curve, 0.01); }
DrGePoint2d Vexi::pointNearStart(const DrGeCurve2d& curve) { return pointAtFraction(curve, 0.01); }
DrGePoint3d Vexi::pointNearEnd(const DrGeCurve3d& curve) { return pointAtFraction(curve, 0.99); }
DrGePoint2d Vexi::pointNearEnd(const DrGeCurve2d& curve) { return pointAtFraction(curve, 0.99); }

// Moves x in proportion to the height above base: at 45 degrees a point 2 above it moves by 2. A
// point level with base stays in place.
DrGePoint3d Vexi::shearPoint(const DrGePoint3d& point, double angle, const DrGePoint3d& base)
{
    if (fuzzyEqual(angle, 0))
        return point;
    return {point.x + std::tan(angle) * (point.y - base.y), point.y, point.z};
}

// The area is signed: (0,0), (1,0), (0,1) run counter-clockwise and give 0.5, and the reverse
// order gives -0.5. Points on one line give 0.
double Vexi::triangleArea(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c)
{
    return ((a.x * b.y - a.y * b.x) + (a.y * c.x - a.x * c.y) + (b.x * c.y - b.y * c.x)) / 2;
}

DrGePoint3d Vexi::point2dTo3d(const DrGePoint2d& point) { return {point.x, point.y, 0}; }
DrGePoint3d& Vexi::point2dTo3d(const DrGePoint2d& point, DrGePoint3d& result)
{
    return result.set(point.x, point.y, 0);
}
DrGeVector3d Vexi::vector2dTo3d(const DrGeVector2d& vector) { return {vector.x, vector.y, 0}; }
DrGeVector3d& Vexi::vector2dTo3d(const DrGeVector2d& vector, DrGeVector3d& result)
{
    return result.set(vector.x, vector.y, 0);
}
DrGePoint2d Vexi::point3dTo2d(const DrGePoint3d& point) { return {point.x, point.y}; }
DrGePoint2d& Vexi::point3dTo2d(const DrGePoint3d& point, DrGePoint2d& result) { return result.set(point.x, point.y); }
DrGeVector2d Vexi::vector3dTo2d(const DrGeVector3d& vector) { return {vector.x, vector.y}; }
DrGeVector2d& Vexi::vector3dTo2d(const DrGeVector3d& vector, DrGeVector2d& result)
{
    return result.set(vector.x, vector.y);
}

void Vexi::ptArrayMultMatrix(DrArray<DrGePoint3d>& points, const DrGeMatrix3d& matrix)
{
    for (int i = 0; i < points.length(); ++i)
        points[i].transformBy(matrix);
}

void Vexi::ptArrayAddVector(DrArray<DrGePoint3d>& points, const DrGeVector3d& vector)
{
    for (int i = 0; i < points.length(); ++i)
        points[i] += vector;
}

// --- arcs from bulges ---

// The bulge is the tangent of a quarter of the included angle, so the arc's middle lies the
// bulge times half the chord off the chord's middle: R - sqrt(R^2 - h^2) (or R + ... past a
// half circle) in closed form, which keeps flat arcs of huge radius exact.
Drft::ErrorStatus Vexi::setArcFromBulge(const DrGePoint3d& p1, const DrGePoint3d& p2, double bulge,
                                        const DrGeVector3d& normal, DrGeCircArc3d& arc, int matchNormal)
{
    if (p1.isEqualTo(p2, DrGeTol(VexiTol::sMedium, VexiTol::sMedium)))
        return Drft::eInvalidInput;
    const DrGeVector3d v = p2 - p1;
    // u points to the right of the chord when seen with the normal towards the viewer. It has no
    // length if the normal is zero or parallel to the chord, which leaves no side to bulge to.
    const DrGeVector3d u = v.crossProduct(normal);
    if (!std::isfinite(bulge) || fuzzyEqual(bulge, 0) || u.isZeroLength() || !isFinite(p1) || !isFinite(p2))
        return Drft::eInvalidInput;
    // From (0,0) to (2,0) with bulge 1 and normal z, the middle is (1,0) moved by 1 * 2 / 2 along
    // (0,-1), which is (1,-1): a half circle run counter-clockwise. A negative bulge puts it on
    // the other side.
    const DrGePoint3d middle = p1 + v / 2 + u.normal() * (bulge * v.length() / 2);
    // Finite input can still overflow in the product of bulge and chord length.
    if (!isFinite(middle))
        return Drft::eInvalidInput;
    DrGeCircArc3d made;
    made.set(p1, middle, p2);
    // A negative bulge makes the arc turn against the given normal. Swapping the ends restores the
    // normal, but the arc then starts at p2, so callers that rely on its direction must not set
    // matchNormal.
    if (matchNormal && !made.normal().isCodirectionalTo(normal))
        made.set(p2, middle, p1);
    arc = made;
    return Drft::eOk;
}

Drft::ErrorStatus Vexi::setArcFromBulge(const DrGePoint2d& p1, const DrGePoint2d& p2, double bulge,
                                        DrGeCircArc2d& arc)
{
    if (p1.isEqualTo(p2, DrGeTol(VexiTol::sMedium, VexiTol::sMedium)))
        return Drft::eInvalidInput;
    if (!std::isfinite(bulge) || fuzzyEqual(bulge, 0) || !isFinite(p1) || !isFinite(p2))
        return Drft::eInvalidInput;
    const DrGeVector2d v = p2 - p1;
    // This is the chord turned a quarter clockwise, as the cross product with z would give, so
    // both overloads bulge to the same side.
    const DrGeVector2d right(v.y, -v.x);
    const DrGePoint2d middle = p1 + v / 2 + right.normal() * (bulge * v.length() / 2);
    if (!isFinite(middle))
        return Drft::eInvalidInput;
    arc.set(p1, middle, p2);
    return Drft::eOk;
}

// --- resolution ---

int Vexi::getFacetCircleRes(double deviation, double radius)
{
    // Half the angle a chord may span: cos a = 1 - deviation / radius. A deviation beyond the
    // radius is met by any chord (the fewest facets), and so is a circle without a size.
    double c = 1.0 - deviation / radius;
    // The negated test also catches NaN, which 0 / 0 gives. With c at 0 the count comes to about 2
    // and is raised to 8 below.
    if (!(c > 0))
        c = 0;
    // The cap keeps acos away from 0, and so the division below finite. A deviation of 0.1 on a
    // radius of 10 gives c = 0.99 and 22 facets, while a deviation of 0 reaches the cap and ends
    // at 128.
    c = std::min(std::fabs(c), 0.999999);
    const int n = int(2 * VexiAngle::kPi / (2 * std::acos(c)));
    return std::clamp(n, 8, 128);
}

namespace {

// Steps of 2pi / perTurn over a span, kept within an int; 0 for a span without length.
int stepsOver(double span, int perTurn)
{
    const double n = span / (2 * VexiAngle::kPi / perTurn);
    if (std::isnan(n))
        return 0;
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. The cast drops the fraction.
    return int(std::clamp(n, double(INT_MIN), double(INT_MAX)));
}

template <class Curve>
int geometryCurveRes(const Curve& curve, int perTurn)
{
    DrGeInterval interval;
    curve.getInterval(interval);
    if (!interval.isBounded())
        return 2;
    // The length of the interval is taken as an angle: a span of pi at 32 per turn gives 16.
    // Shorter spans still get 2 steps.
    return std::max(stepsOver(interval.length(), perTurn), 2);
}

}  // namespace

int Vexi::getCurveRes(const DrGeCurve3d& curve, int perTurn) { return geometryCurveRes(curve, perTurn); }
int Vexi::getCurveRes(const DrGeCurve2d& curve, int perTurn) { return geometryCurveRes(curve, perTurn); }

// There is no minimum of 2 here as in the overloads above. A null curve, a failed parameter or a
// short span gives 0, and an end before the start gives a negative count.
int Vexi::getCurveRes(DrDbCurve* curve, int perTurn)
{
    double start = 0, end = 0;
    if (!curve || curve->getStartParam(start) != Drft::eOk || curve->getEndParam(end) != Drft::eOk)
        return 0;
    return stepsOver(end - start, perTurn);
}

// --- blocks, planes and distances ---

void Vexi::dimsToBoundBlock(DrGeBoundBlock3d& block, double x, double y, double z)
{
    block.set(DrGePoint3d::kOrigin, DrGeVector3d(x, 0, 0), DrGeVector3d(0, y, 0), DrGeVector3d(0, 0, z));
}

// Lengths carry no sign, so a block made by dimsToBoundBlock with a negative size comes back with
// a positive one.
void Vexi::boundBlockToDims(const DrGeBoundBlock3d& block, double& x, double& y, double& z)
{
    DrGePoint3d base;
    DrGeVector3d d1, d2, d3;
    block.get(base, d1, d2, d3);
    x = d1.length();
    y = d2.length();
    z = d3.length();
}

// The third point is the first one off the line of the first two, so that points along one
// line give the plane of their first two distinct ones (as two points do) instead of a
// plane without a normal.
Drft::ErrorStatus Vexi::getPlaneFromPoints(const DrGePoint3d* points, int count, DrGePlane& plane)
{
    if (!points || count <= 1)
        return Drft::eInvalidInput;
    for (int i = 0; i < count; ++i)
        if (!isFinite(points[i]))
            return Drft::eInvalidInput;
    const DrGePoint3d& p0 = points[0];
    int second = -1, third = -1;
    // For (0,0,0), (0,0,0), (1,0,0), (2,0,0), (0,1,0) the repeat is skipped, index 2 becomes the
    // second point, index 3 lies on their line and index 4 becomes the third.
    for (int i = 1; i < count && third < 0; ++i) {
        if (points[i] == p0)
            continue;
        if (second < 0)
            second = i;
        else if (points[i] != points[second] && !DrGeLine3d(p0, points[second]).isOn(points[i]))
            third = i;
    }
    if (second < 0)
        return Drft::eInvalidInput;
    const DrGeVector3d u = points[second] - p0;
    // Points on one line fit many planes, so perpVector picks one that contains the line.
    if (third < 0) {
        plane.set(p0, u, u.perpVector());
        return Drft::eOk;
    }
    const DrGePlane through(p0, points[second], points[third]);
    // Checking starts after the third point, as the earlier ones were found to repeat a chosen
    // point or lie on the line.
    for (int i = third + 1; i < count; ++i)
        if (!through.isOn(points[i]))
            return Drft::eInvalidInput;
    // The first axis follows the first two distinct points. Crossing the normal with u gives a
    // second axis square to it and keeps the plane's normal.
    plane.set(p0, u, through.normal().crossProduct(u));
    return Drft::eOk;
}

Drft::ErrorStatus Vexi::safeGetParamAtDist(DrDbCurve* curve, double distance, double& param)
{
    double start = 0, end = 0, length = 0;
    // The distance at the end parameter is the length of the whole curve. If any of these calls
    // fails, param is left alone.
    if (!curve || curve->getStartParam(start) != Drft::eOk || curve->getEndParam(end) != Drft::eOk ||
        curve->getDistAtParam(end, length) != Drft::eOk)
        return Drft::eInvalidInput;
    // The tolerance tests come before the range tests, so a distance a rounding error below 0 or
    // beyond the length succeeds with the exact end parameter.
    if (fuzzyEqual(distance, 0)) {
        param = start;
        return Drft::eOk;
    }
    if (distance < 0) {
        param = start;
        return Drft::eInvalidInput;
    }
    if (fuzzyEqual(distance, length)) {
        param = end;
        return Drft::eOk;
    }
    // A distance out of range fails but still sets param to the nearer end, so a caller may go on
    // with that value.
    if (distance > length) {
        param = end;
        return Drft::eInvalidInput;
    }
    return curve->getParamAtDist(distance, param);
}
