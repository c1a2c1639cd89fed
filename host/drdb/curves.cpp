/*
 * Holds the state of the simple curve entities and of the point, checks what is put into it, draws
 * it and lists it. Getters assert read access and then return a field; setters of one value pass a
 * validity test, the field and the new value to a shared helper, while the ellipse and the spline
 * check several values together and store them only when all pass. Each worldDraw sets the traits
 * before it sends geometry, and returns true even when there is nothing to draw. Arcs and circles
 * have primitives of their own; ellipses and splines are sampled into a polyline. A spline keeps
 * control points and knots whichever way it was defined, so drawing needs just one path.
 */
#include "host/drdb/curves.h"

#include <cmath>
#include <numbers>

#include "host/drdb/entity_p.h"
#include "host/drdb/gi.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/interval.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/knot_vector.h"
#include "host/drge/nurb_curve3d.h"

using drdb::change;
using drdb::changeNormal;
using drdb::isFinite;
using drdb::make;

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;
// Points a curve without a primitive of its own is drawn through.
constexpr int kCurveSamples = 65;

// The angle in [0, 2pi).
double normalized(double angle)
{
    // fmod keeps the sign of its first argument, so a negative angle comes out in (-2pi, 0] and
    // needs one turn added: -pi/2 becomes 3pi/2, and 5pi/2 becomes pi/2.
    double a = std::fmod(angle, kFullTurn);
    return a < 0 ? a + kFullTurn : a;
}

bool drawPoints(DrGiWorldDraw* draw, const DrArray<DrGePoint3d>& points)
{
    // Fewer than two points make no polyline, so nothing is sent; the caller still gets true, as
    // for a curve that was drawn.
    if (points.length() >= 2)
        draw->geometry().polyline(std::uint32_t(points.length()), points.asArrayPtr());
    return true;
}

}  // namespace

DrDbCurve::DrDbCurve() = default;
DrDbCurve::~DrDbCurve() = default;
DrRxClass* DrDbCurve::isA() const { return desc(); }
// The comma runs the parent's desc() first, so the parent class has been asked for before this one
// names it; the value returned is this class's own. The entity classes below follow the same order
// and also pass a make function and an entity name, which this common base does not.
DrRxClass* DrDbCurve::desc() { return (DrDbEntity::desc(), drrx::builtinClass("DrDbCurve", "DrDbEntity")); }
bool DrDbCurve::isClosed() const
{
    // The answer for curves that do not override it, lines and arcs among them. An arc whose sweep
    // is a whole turn therefore still says it is not closed.
    assertReadEnabled();
    return false;
}

// ---- point ----------------------------------------------------------------------------

DrDbPoint::DrDbPoint() = default;
DrDbPoint::DrDbPoint(const DrGePoint3d& position) : position_(position) {}
DrDbPoint::~DrDbPoint() = default;
DrRxClass* DrDbPoint::isA() const { return desc(); }
DrRxClass* DrDbPoint::desc() { return (DrDbEntity::desc(), drrx::builtinClass("DrDbPoint", "DrDbEntity", make<DrDbPoint>, "POINT")); }
DrGePoint3d DrDbPoint::position() const { assertReadEnabled(); return position_; }
// The test is worked out here and handed over as a flag, next to a reference to the field and the
// new value. The other setters of one value have the same shape, so a new rule for a field belongs
// in that second argument.
Drft::ErrorStatus DrDbPoint::setPosition(const DrGePoint3d& p) { return change(this, isFinite(p), position_, p); }
double DrDbPoint::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDbPoint::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }
DrGeVector3d DrDbPoint::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbPoint::setNormal(const DrGeVector3d& n) { return changeNormal(this, normal_, n); }
double DrDbPoint::ecsRotation() const { assertReadEnabled(); return rotation_; }
Drft::ErrorStatus DrDbPoint::setEcsRotation(double a) { return change(this, isFinite(a), rotation_, a); }

bool DrDbPoint::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    setTraitsOn(draw->subEntityTraits(), thickness_);
    // A point has no extent, so its position is given twice to make up the two vertices of a
    // polyline. The normal goes along with it, as it does for a line.
    const DrGePoint3d points[2] = {position_, position_};
    draw->geometry().polyline(2, points, &normal_);
    return true;
}

void DrDbPoint::list() const
{
    DrDbEntity::list();
    drdb::listPoint("at point", position_);
    drdb::listValue("thickness", thickness_);
}

// ---- line -----------------------------------------------------------------------------

DrDbLine::DrDbLine() = default;
DrDbLine::DrDbLine(const DrGePoint3d& start, const DrGePoint3d& end) : start_(start), end_(end) {}
DrDbLine::~DrDbLine() = default;
DrRxClass* DrDbLine::isA() const { return desc(); }
DrRxClass* DrDbLine::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDbLine", "DrDbCurve", make<DrDbLine>, "LINE")); }
DrGePoint3d DrDbLine::startPoint() const { assertReadEnabled(); return start_; }
Drft::ErrorStatus DrDbLine::setStartPoint(const DrGePoint3d& p) { return change(this, isFinite(p), start_, p); }
DrGePoint3d DrDbLine::endPoint() const { assertReadEnabled(); return end_; }
Drft::ErrorStatus DrDbLine::setEndPoint(const DrGePoint3d& p) { return change(this, isFinite(p), end_, p); }
double DrDbLine::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDbLine::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }
DrGeVector3d DrDbLine::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbLine::setNormal(const DrGeVector3d& n) { return changeNormal(this, normal_, n); }

bool DrDbLine::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    setTraitsOn(draw->subEntityTraits(), thickness_);
    const DrGePoint3d points[2] = {start_, end_};
    draw->geometry().polyline(2, points, &normal_);
    return true;
}

void DrDbLine::list() const
{
    DrDbEntity::list();
    drdb::listPoint("from point", start_);
    drdb::listPoint("to point", end_);
    // The length is worked out for the listing from the two end points; no field holds it, so it
    // can't fall out of step with them.
    drdb::listValue("Length", start_.distanceTo(end_));
    drdb::listValue("thickness", thickness_);
}

// ---- arc ------------------------------------------------------------------------------

DrDbArc::DrDbArc() = default;
// Without a normal the arc lies in a plane parallel to the world XY plane; the work is left to the
// constructor below.
DrDbArc::DrDbArc(const DrGePoint3d& center, double radius, double startAngle, double endAngle)
    : DrDbArc(center, DrGeVector3d(0, 0, 1), radius, startAngle, endAngle)
{
}
DrDbArc::DrDbArc(const DrGePoint3d& center, const DrGeVector3d& normal, double radius, double startAngle,
                 double endAngle)
    : center_(center), start_(normalized(startAngle)), end_(normalized(endAngle))
{
    // What no arc can be falls back to the defaults, as each setter would refuse it.
    if (isFinite(radius) && radius > 0)
        radius_ = radius;
    // The result is not looked at, since a constructor has no status to return. normal_ already
    // holds (0, 0, 1) from its member initializer at this point.
    drdb::unitNormal(normal, normal_);
}
DrDbArc::~DrDbArc() = default;
DrRxClass* DrDbArc::isA() const { return desc(); }
DrRxClass* DrDbArc::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDbArc", "DrDbCurve", make<DrDbArc>, "ARC")); }
DrGePoint3d DrDbArc::center() const { assertReadEnabled(); return center_; }
Drft::ErrorStatus DrDbArc::setCenter(const DrGePoint3d& p) { return change(this, isFinite(p), center_, p); }
double DrDbArc::radius() const { assertReadEnabled(); return radius_; }
Drft::ErrorStatus DrDbArc::setRadius(double r) { return change(this, isFinite(r) && r > 0, radius_, r); }
double DrDbArc::startAngle() const { assertReadEnabled(); return start_; }
// The finite test is made on the angle as given, while the folded one is stored. Reading back may
// thus give another number than was set: -pi/2 returns as 3pi/2.
Drft::ErrorStatus DrDbArc::setStartAngle(double a) { return change(this, isFinite(a), start_, normalized(a)); }
double DrDbArc::endAngle() const { assertReadEnabled(); return end_; }
Drft::ErrorStatus DrDbArc::setEndAngle(double a) { return change(this, isFinite(a), end_, normalized(a)); }
double DrDbArc::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDbArc::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }
DrGeVector3d DrDbArc::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbArc::setNormal(const DrGeVector3d& n) { return changeNormal(this, normal_, n); }

double DrDbArc::totalAngle() const
{
    assertReadEnabled();
    // Folding the difference handles arcs that pass through angle zero: from 350 to 10 degrees the
    // difference is -340, which folds to a sweep of 20.
    const double sweep = normalized(end_ - start_);
    return sweep > 0 ? sweep : kFullTurn;  // equal angles: the whole turn
}

DrGePoint3d DrDbArc::startPoint() const
{
    assertReadEnabled();
    // The point is first built about the origin in the arc's own plane, then turned into world
    // axes, and only then moved by the centre. The centre is already in world coordinates, so
    // adding it before the turn would rotate it too. With radius 2 and a start angle of pi/2 the
    // point in the plane is (0, 2, 0).
    DrGePoint3d p(radius_ * std::cos(start_), radius_ * std::sin(start_), 0);
    return center_ + p.transformBy(drdb::ecsToWorld(normal_)).asVector();
}

DrGePoint3d DrDbArc::endPoint() const
{
    // Same steps as startPoint(), with the end angle. When both angles are equal the two points
    // coincide, although totalAngle() reports a whole turn.
    assertReadEnabled();
    DrGePoint3d p(radius_ * std::cos(end_), radius_ * std::sin(end_), 0);
    return center_ + p.transformBy(drdb::ecsToWorld(normal_)).asVector();
}

bool DrDbArc::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    setTraitsOn(draw->subEntityTraits(), thickness_);
    // A direction of length one from the centre to the start of the arc; the radius is passed
    // separately, and being a direction it takes the turn into world axes but not the centre.
    DrGeVector3d start(std::cos(start_), std::sin(start_), 0);
    start.transformBy(drdb::ecsToWorld(normal_));
    // The sweep is passed instead of the end angle, so an arc through angle zero and an arc with
    // equal angles are both drawn as totalAngle() measures them.
    draw->geometry().circularArc(center_, radius_, normal_, start, totalAngle());
    return true;
}

void DrDbArc::list() const
{
    DrDbEntity::list();
    drdb::listPoint("center point", center_);
    drdb::listValue("radius", radius_);
    // Angles are kept in radians and listed in degrees: a stored pi/2 shows as 90.
    drdb::listValue("start angle", start_ * 180.0 / M_PI);
    drdb::listValue("end angle", end_ * 180.0 / M_PI);
    drdb::listVector("normal", normal_);
}

// ---- circle ---------------------------------------------------------------------------

DrDbCircle::DrDbCircle() = default;
DrDbCircle::DrDbCircle(const DrGePoint3d& center, const DrGeVector3d& normal, double radius) : center_(center)
{
    // A radius that is zero, negative or not finite leaves the member's default of 1.0, since
    // there is no status to report it with.
    if (isFinite(radius) && radius > 0)
        radius_ = radius;
    drdb::unitNormal(normal, normal_);
}
DrDbCircle::~DrDbCircle() = default;
DrRxClass* DrDbCircle::isA() const { return desc(); }
DrRxClass* DrDbCircle::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDbCircle", "DrDbCurve", make<DrDbCircle>, "CIRCLE")); }
DrGePoint3d DrDbCircle::center() const { assertReadEnabled(); return center_; }
Drft::ErrorStatus DrDbCircle::setCenter(const DrGePoint3d& p) { return change(this, isFinite(p), center_, p); }
double DrDbCircle::radius() const { assertReadEnabled(); return radius_; }
Drft::ErrorStatus DrDbCircle::setRadius(double r) { return change(this, isFinite(r) && r > 0, radius_, r); }
double DrDbCircle::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDbCircle::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }
DrGeVector3d DrDbCircle::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbCircle::setNormal(const DrGeVector3d& n) { return changeNormal(this, normal_, n); }
bool DrDbCircle::isClosed() const { assertReadEnabled(); return true; }

bool DrDbCircle::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    // The thickness travels with the traits, not with the circle call, so it has to be set before
    // the primitive is sent.
    setTraitsOn(draw->subEntityTraits(), thickness_);
    draw->geometry().circle(center_, radius_, normal_);
    return true;
}

void DrDbCircle::list() const
{
    DrDbEntity::list();
    drdb::listPoint("center point", center_);
    drdb::listValue("radius", radius_);
    drdb::listVector("normal", normal_);
}

// ---- ellipse --------------------------------------------------------------------------

DrDbEllipse::DrDbEllipse() = default;
DrDbEllipse::~DrDbEllipse() = default;
DrRxClass* DrDbEllipse::isA() const { return desc(); }
DrRxClass* DrDbEllipse::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDbEllipse", "DrDbCurve", make<DrDbEllipse>, "ELLIPSE")); }

Drft::ErrorStatus DrDbEllipse::set(const DrGePoint3d& center, const DrGeVector3d& normal, const DrGeVector3d& major,
                                   double ratio, double startAngle, double endAngle)
{
    // The unit normal goes into a local first, so a later test that fails leaves normal_ as it
    // was.
    DrGeVector3d unit;
    const double length = major.length();
    // The order of the tests matters. unitNormal() fills unit before the dot product reads it, and
    // the length is known to be finite and not near zero before major is divided by it. That
    // division makes the perpendicular test independent of size: the cosine between the two
    // directions may be at most 1e-9. A ratio above 1 is refused, so major is never the shorter of
    // the two axes.
    if (!isFinite(center) || !drdb::unitNormal(normal, unit) || !isFinite(length) || length < 1e-12 ||
        std::fabs(unit.dotProduct(major / length)) > 1e-9 || !isFinite(ratio) || ratio <= 0 || ratio > 1 ||
        !isFinite(startAngle) || !isFinite(endAngle))
        return Drft::eInvalidInput;
    // Comes after every test, so a refused call does not reach it, and before the first field
    // changes.
    recordGraphicsModified();
    center_ = center, normal_ = unit, major_ = major, ratio_ = ratio;
    // The angles are stored as given, not folded as an arc's are, so 0 and 2pi stay apart and
    // still read as a whole ellipse.
    start_ = startAngle, end_ = endAngle;
    return Drft::eOk;
}
DrGePoint3d DrDbEllipse::center() const { assertReadEnabled(); return center_; }
Drft::ErrorStatus DrDbEllipse::setCenter(const DrGePoint3d& p) { return change(this, isFinite(p), center_, p); }
DrGeVector3d DrDbEllipse::normal() const { assertReadEnabled(); return normal_; }
DrGeVector3d DrDbEllipse::majorAxis() const { assertReadEnabled(); return major_; }
DrGeVector3d DrDbEllipse::minorAxis() const
{
    assertReadEnabled();
    // The normal has length one and is perpendicular to the major axis, so the cross product is as
    // long as the major axis and the ratio scales it to the minor radius. Normal (0, 0, 1), major
    // axis (4, 0, 0) and ratio 0.5 give (0, 2, 0).
    return normal_.crossProduct(major_) * ratio_;
}
double DrDbEllipse::radiusRatio() const { assertReadEnabled(); return ratio_; }
Drft::ErrorStatus DrDbEllipse::setRadiusRatio(double r) { return change(this, isFinite(r) && r > 0 && r <= 1, ratio_, r); }
double DrDbEllipse::startAngle() const { assertReadEnabled(); return start_; }
Drft::ErrorStatus DrDbEllipse::setStartAngle(double a) { return change(this, isFinite(a), start_, a); }
double DrDbEllipse::endAngle() const { assertReadEnabled(); return end_; }
Drft::ErrorStatus DrDbEllipse::setEndAngle(double a) { return change(this, isFinite(a), end_, a); }
// Uses the limit below which set() refuses a major axis, so an ellipse that set() accepted is not
// null at that moment. The setters for centre, ratio and angles leave the axis alone and can't end
// the null state.
bool DrDbEllipse::isNull() const { assertReadEnabled(); return major_.length() < 1e-12; }
bool DrDbEllipse::isClosed() const
{
    assertReadEnabled();
    // Two cases count as closed: angles a whole turn or more apart, and equal angles. The
    // difference is taken without its sign, and 1e-12 absorbs rounding in sums such as start +
    // 2pi.
    return std::fabs(end_ - start_) >= kFullTurn - 1e-12 || std::fabs(end_ - start_) < 1e-12;
}

bool DrDbEllipse::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    // The null test has to come before the divisions by the major axis length below.
    if (!draw || isNull())
        return true;
    setTraitsOn(draw->subEntityTraits());
    const double radius = major_.length();
    double end = end_;
    // A closed ellipse is sampled over exactly one turn from its start angle. Without this, equal
    // angles would give an arc of no length, and angles more than a turn apart would go over part
    // of the ellipse twice. Start and end both 1 become 1 and 1 + 2pi.
    if (isClosed())
        end = start_ + kFullTurn;
    // The arc takes directions of length one and the two radii separately, so the major axis is
    // split into its direction and its length.
    DrGeEllipArc3d arc(center_, major_ / radius, normal_.crossProduct(major_ / radius), radius, radius * ratio_,
                       start_, end);
    DrArray<DrGePoint3d> points;
    arc.getSamplePoints(kCurveSamples, points);
    return drawPoints(draw, points);
}

void DrDbEllipse::list() const
{
    DrDbEntity::list();
    drdb::listPoint("center point", center_);
    drdb::listVector("major axis", major_);
    drdb::listVector("minor axis", minorAxis());
    drdb::listValue("radius ratio", ratio_);
    drdb::listValue("start angle", start_ * 180.0 / M_PI);
    drdb::listValue("end angle", end_ * 180.0 / M_PI);
}

// ---- spline ---------------------------------------------------------------------------

DrDbSpline::DrDbSpline() = default;
DrDbSpline::~DrDbSpline() = default;
DrRxClass* DrDbSpline::isA() const { return desc(); }
DrRxClass* DrDbSpline::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDbSpline", "DrDbCurve", make<DrDbSpline>, "SPLINE")); }

Drft::ErrorStatus DrDbSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                           const std::vector<DrGePoint3d>& controlPoints,
                                           const std::vector<double>& knots, const std::vector<double>& weights,
                                           double controlPtTol, double knotTol)
{
    const size_t count = controlPoints.size();
    // The counts are settled before anything is indexed: degree 3 with 4 control points needs 4 +
    // 3 + 1 = 8 knots. No weights is accepted only when rational is false; weights given with
    // rational false are accepted too, and line the spline up as rational below.
    bool valid = degree >= 1 && degree <= 25 && count >= size_t(degree) + 1 &&
                 knots.size() == count + size_t(degree) + 1 &&
                 (weights.empty() ? !rational : weights.size() == count) && isFinite(controlPtTol) &&
                 isFinite(knotTol);
    // The loop stops at the first bad value. It also does not run when the counts were wrong,
    // which keeps weights[i] inside its vector.
    for (size_t i = 0; valid && i < count; ++i)
        valid = isFinite(controlPoints[i]) && (weights.empty() || (isFinite(weights[i]) && weights[i] > 0));
    // Equal neighbours are allowed, since repeated knots are normal in a spline; only a step down
    // is refused.
    for (size_t i = 0; valid && i < knots.size(); ++i)
        valid = isFinite(knots[i]) && (i == 0 || knots[i] >= knots[i - 1]);
    // back() and front() are read only when valid holds, which guarantees that there are knots.
    // The range must have some width: 0, 0, 1, 1 passes for degree 1 with two control points,
    // while 1, 1, 1, 1 is refused.
    if (!valid || !(knots.back() > knots.front()))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // Whether the spline is rational follows from the weights, not from the argument. closed and
    // periodic are taken on the caller's word and not compared with the points.
    degree_ = degree, rational_ = !weights.empty(), closed_ = closed, periodic_ = periodic;
    control_ = controlPoints, knots_ = knots, weights_ = weights;
    controlTol_ = controlPtTol, knotTol_ = knotTol;
    // The old fit points no longer describe this curve. Emptying them makes hasFitData() false and
    // getFitData() refuse.
    fit_.clear();
    startTangent_ = endTangent_ = DrGeVector3d();
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSpline::getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                                           std::vector<DrGePoint3d>& controlPoints, std::vector<double>& knots,
                                           std::vector<double>& weights, double& controlPtTol, double& knotTol) const
{
    assertReadEnabled();
    // A spline that was never set has no control points, and the out arguments are then left
    // alone. One made from fit points does answer here, since setFitData() stores its control
    // points and knots as well.
    if (control_.empty())
        return Drft::eInvalidInput;
    degree = degree_, rational = rational_, closed = closed_, periodic = periodic_;
    controlPoints = control_, knots = knots_, weights = weights_;
    controlPtTol = controlTol_, knotTol = knotTol_;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSpline::setFitData(const std::vector<DrGePoint3d>& fitPoints, int degree, double fitTolerance,
                                         const DrGeVector3d& startTangent, const DrGeVector3d& endTangent)
{
    bool valid = fitPoints.size() >= 2 && degree == 3 && isFinite(fitTolerance) && fitTolerance >= 0 &&
                 isFinite(startTangent) && isFinite(endTangent);
    // Only neighbours are compared, so the first and last points may coincide; that is how a
    // closed spline is given.
    for (size_t i = 0; valid && i < fitPoints.size(); ++i)
        valid = isFinite(fitPoints[i]) && (i == 0 || !fitPoints[i].isEqualTo(fitPoints[i - 1]));
    if (!valid)
        return Drft::eInvalidInput;
    // The control points follow from the fit points: those of the cubic spline through them.
    DrArray<DrGePoint3d> points;
    for (const DrGePoint3d& p : fitPoints)
        points.append(p);
    // End tangents are used as a pair: if either one is a zero vector, the curve is built without
    // both. They are still stored as given, and getFitData() applies the same test to say whether
    // they exist.
    const bool tangents = startTangent.length() > 0 && endTangent.length() > 0;
    DrGeCubicSplineCurve3d curve = tangents ? DrGeCubicSplineCurve3d(points, startTangent, endTangent)
                                            : DrGeCubicSplineCurve3d(points);
    // A curve without control points means that none could be built. It is caught here, while the
    // entity still has its old data.
    if (curve.numControlPoints() == 0)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    rational_ = false, periodic_ = curve.isPeriodic();
    // Closed is read from the end points of the fit data, whereas periodic comes from the curve
    // that was built.
    closed_ = fitPoints.front().isEqualTo(fitPoints.back());
    // Control points and knots are taken over from the built curve, so that drawing, listing and
    // getNurbsData() treat both kinds of spline alike.
    control_.clear();
    for (int i = 0; i < curve.numControlPoints(); ++i)
        control_.push_back(curve.controlPointAt(i));
    knots_.clear();
    for (int i = 0; i < curve.numKnots(); ++i)
        knots_.push_back(curve.knotAt(i));
    // An empty weight list goes with rational_ being false; weights left from earlier NURBS data
    // would not match the new number of control points.
    weights_.clear();
    fit_ = fitPoints, fitTol_ = fitTolerance, degree_ = degree;
    startTangent_ = startTangent, endTangent_ = endTangent;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSpline::getFitData(std::vector<DrGePoint3d>& fitPoints, int& degree, double& fitTolerance,
                                         bool& tangentsExist, DrGeVector3d& startTangent,
                                         DrGeVector3d& endTangent) const
{
    assertReadEnabled();
    // Data set through setNurbsData() has no fit points and ends here, with the out arguments
    // untouched.
    if (fit_.empty())
        return Drft::eInvalidInput;
    fitPoints = fit_, degree = degree_, fitTolerance = fitTol_;
    tangentsExist = startTangent_.length() > 0 && endTangent_.length() > 0;
    startTangent = startTangent_, endTangent = endTangent_;
    return Drft::eOk;
}

bool DrDbSpline::hasFitData() const { assertReadEnabled(); return !fit_.empty(); }
bool DrDbSpline::isRational() const { assertReadEnabled(); return rational_; }
int DrDbSpline::degree() const { assertReadEnabled(); return degree_; }
int DrDbSpline::numControlPoints() const { assertReadEnabled(); return int(control_.size()); }
int DrDbSpline::numFitPoints() const { assertReadEnabled(); return int(fit_.size()); }
// The control points decide, since both setters fill them; a spline with fit data is thus not null
// either.
bool DrDbSpline::isNull() const { assertReadEnabled(); return control_.empty(); }
bool DrDbSpline::isClosed() const { assertReadEnabled(); return closed_; }

Drft::ErrorStatus DrDbSpline::getControlPointAt(int index, DrGePoint3d& point) const
{
    assertReadEnabled();
    // The negative case is refused before the index is converted to size_t, where it would turn
    // into a huge number.
    if (index < 0 || index >= int(control_.size()))
        return Drft::eInvalidInput;
    point = control_[size_t(index)];
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSpline::getFitPointAt(int index, DrGePoint3d& point) const
{
    assertReadEnabled();
    if (index < 0 || index >= int(fit_.size()))
        return Drft::eInvalidInput;
    point = fit_[size_t(index)];
    return Drft::eOk;
}

bool DrDbSpline::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    // A spline that was never set has nothing to sample; it counts as drawn.
    if (!draw || control_.empty())
        return true;
    setTraitsOn(draw->subEntityTraits());
    DrArray<DrGePoint3d> control;
    for (const DrGePoint3d& p : control_)
        control.append(p);
    DrArray<double> knots, weights;
    for (double k : knots_)
        knots.append(k);
    for (double w : weights_)
        weights.append(w);
    // Built anew on each draw from the stored data, including a spline defined by fit points. An
    // empty weights array goes with a spline that is not rational.
    DrGeNurbCurve3d curve(degree_, DrGeKnotVector(knots), control, weights, false);
    DrArray<DrGePoint3d> points;
    curve.getSamplePoints(kCurveSamples, points);
    return drawPoints(draw, points);
}

void DrDbSpline::list() const
{
    DrDbEntity::list();
    drdb::listInt("degree", degree_);
    drdb::listText("rational", rational_ ? "yes" : "no");
    // Each count comes before its points, so a spline without fit data lists 0 and no fit point
    // rows.
    drdb::listInt("control points", long(control_.size()));
    for (const DrGePoint3d& p : control_)
        drdb::listPoint("control point", p);
    drdb::listInt("fit points", long(fit_.size()));
    for (const DrGePoint3d& p : fit_)
        drdb::listPoint("fit point", p);
}
