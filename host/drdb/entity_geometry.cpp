// What every entity answers about its geometry, worked out from its pieces, and the
// parameters of curves.
#include <algorithm>
#include <cmath>
#include <limits>

#include "host/drdb/access_p.h"
#include "host/drdb/curves.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/geometry_p.h"
#include "host/drdb/polylines.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/knot_vector.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/nurb_curve3d.h"
#include "host/drge/plane.h"

namespace drdb {

// The library's own reach into the classes' fields.
DrGeNurbCurve3d* Access::nurbs(const DrDbSpline& s)
{
    // A spline that has no control points, such as one that holds fit points alone, has no curve
    // here; splinePath turns the null into a refusal.
    if (s.control_.empty())
        return nullptr;
    // The curve's constructor takes the library's own arrays, so the vectors are copied over.
    // Weights stay empty for a spline that has none.
    DrArray<DrGePoint3d> control;
    DrArray<double> knots, weights;
    for (const DrGePoint3d& p : s.control_)
        control.append(p);
    for (double k : s.knots_)
        knots.append(k);
    for (double w : s.weights_)
        weights.append(w);
    // The caller owns the new curve and has to hand it to a path or delete it.
    return new DrGeNurbCurve3d(s.degree_, DrGeKnotVector(knots), control, weights, false);
}
// The frame of a 2-D polyline in world coordinates: the vertices that are drawn (spline
// frames left out), with their bulges; the control vertices apart.
void Access::vertices2d(const DrDb2dPolyline& pline, std::vector<DrGePoint3d>& points, std::vector<double>& bulges,
                       std::vector<DrGePoint3d>* control)
{
    // The points and bulges are appended in pairs, so bulges[i] belongs to the segment that leaves
    // points[i]; addBulged relies on that. Both are added to, not cleared.
    pline.forEachSubObject([&](const DrDbObject* object) {
        const auto* vertex = dynamic_cast<const DrDb2dVertex*>(object);
        if (!vertex)
            return;
        // Control vertices shape a fitted curve but are not on it. They go to the separate list
        // when the caller gives one and are dropped otherwise.
        if (vertex->vertexType() == DrDb::k2dSplineCtlVertex) {
            if (control)
                control->push_back(pline.vertexPosition(*vertex));
            return;
        }
        points.push_back(pline.vertexPosition(*vertex));
        bulges.push_back(vertex->bulge());
    });
}
void Access::vertices3d(const DrDb3dPolyline& pline, std::vector<DrGePoint3d>& points,
                       std::vector<DrGePoint3d>* control)
{
    // Works as vertices2d does, but positions are taken as they stand and there are no bulges to
    // collect.
    pline.forEachSubObject([&](const DrDbObject* object) {
        const auto* vertex = dynamic_cast<const DrDb3dPolylineVertex*>(object);
        if (!vertex)
            return;
        if (vertex->vertexType() == DrDb::k3dControlVertex) {
            if (control)
                control->push_back(vertex->position());
            return;
        }
        points.push_back(vertex->position());
    });
}


namespace {


// Segments between points with bulges, in the plane of the normal; a segment of no length
// keeps its parameter but adds no piece.
void addBulged(Path& path, const std::vector<DrGePoint3d>& points, const std::vector<double>& bulges, bool closed,
               const DrGeVector3d& normal)
{
    // Callers make sure of at least two points: with none, n - 1 would wrap round to a huge count
    // on an open polyline.
    const size_t n = points.size();
    // Four points make four segments when closed, the last running from point 3 back to point 0
    // through the modulo below, and three when open. The last point's bulge then goes unused.
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const DrGePoint3d& a = points[i];
        const DrGePoint3d& b = points[(i + 1) % n];
        if (a.isEqualTo(b))
            continue;
        const double bulge = bulges[i];
        // A bulge this close to 0 would put the middle point on the chord, and three points on a
        // line determine no circle.
        if (std::fabs(bulge) <= 1e-10) {
            // The segment's own range is 0 to 1, and on the entity it covers i to i + 1. Segment 2
            // thus has parameters 2 to 3 whatever its length.
            path.add(new DrGeLineSeg3d(a, b), 0, 1, double(i), 1);
            continue;
        }
        // The middle point bows to the right of the chord for a positive bulge (seen against
        // the normal): the arc then runs counter-clockwise from a to b.
        const DrGeVector3d chord = b - a;
        // The bow is the bulge times half the chord. From (0,0) to (2,0) with normal (0,0,1) and
        // bulge 1, the cross product is (0,2,0) and the middle point (1,-1,0): a half circle of
        // radius 1 below the chord.
        const DrGePoint3d middle = a + chord * 0.5 + normal.crossProduct(chord) * (-0.5 * bulge);
        auto* arc = new DrGeCircArc3d(a, middle, b);
        // The arc was built from three points, so its angles are asked of it rather than worked
        // out here. They are mapped onto i to i + 1 just like a straight segment.
        path.add(arc, arc->startAng(), arc->endAng(), double(i), 1);
    }
    path.closed = closed;
}

// Hands the curve to the path, or deletes it when it has no control points. Either way the caller
// is rid of it, which lets the curve be made right in the call.
bool splinePath(DrGeNurbCurve3d* curve, Path& path, bool closed)
{
    if (!curve || curve->numControlPoints() == 0) {
        delete curve;
        return false;
    }
    path.add(curve);
    path.closed = closed;
    return true;
}

}  // namespace

// Breaks a curve into pieces, each a geometry curve with its own range and the range of entity
// parameters it stands for. The parameter functions of DrDbCurve below all start here. They use
// the first and last piece without looking, so true must mean at least one piece; a curve with
// none, or of a class not listed, gives false.
bool curvePath(const DrDbCurve* curve, Path& path)
{
    if (const auto* line = dynamic_cast<const DrDbLine*>(curve)) {
        const DrGePoint3d a = line->startPoint(), b = line->endPoint();
        if (a.isEqualTo(b))
            return false;
        // The entity parameter of a line is the distance from its start: from (0,0) to (3,4) it
        // runs from 0 to 5, while the segment's own runs from 0 to 1.
        path.add(new DrGeLineSeg3d(a, b), 0, 1, 0, a.distanceTo(b));
        return true;
    }
    if (const auto* arc = dynamic_cast<const DrDbArc*>(curve)) {
        // Angles are counted from the x axis of the entity's own coordinate system, which depends
        // on the normal, so that axis is turned into the world before it serves as the reference.
        DrGeVector3d ref(1, 0, 0);
        ref.transformBy(ecsToWorld(arc->normal()));
        // The end is the start plus the sweep, not the stored end angle, which may be the smaller
        // number when the arc passes angle 0.
        const double from = arc->startAngle(), sweep = arc->totalAngle();
        path.add(new DrGeCircArc3d(arc->center(), arc->normal(), ref, arc->radius(), from, from + sweep), from,
                 from + sweep, from, sweep);
        return true;
    }
    if (const auto* circle = dynamic_cast<const DrDbCircle*>(curve)) {
        DrGeVector3d ref(1, 0, 0);
        ref.transformBy(ecsToWorld(circle->normal()));
        path.add(new DrGeCircArc3d(circle->center(), circle->normal(), ref, circle->radius(), 0, kTwoPi), 0, kTwoPi,
                 0, kTwoPi);
        path.closed = true;
        return true;
    }
    if (const auto* ellipse = dynamic_cast<const DrDbEllipse*>(curve)) {
        // This comes before the division by the major axis length below.
        if (ellipse->isNull())
            return false;
        const DrGeVector3d major = ellipse->majorAxis();
        const double radius = major.length();
        const double from = ellipse->startAngle();
        double to = ellipse->endAngle();
        // A closed ellipse gets exactly one turn from its start, whatever its end angle says.
        if (ellipse->isClosed())
            to = from + kTwoPi;
        // Brings the end above the start. From 5.5 to 1.0 the end becomes about 7.283, so the
        // piece runs forward through angle 0.
        while (to <= from)
            to += kTwoPi;
        // The minor axis is the normal crossed with the unit major axis, so it is square to both,
        // and its radius is the ratio times the major one. Entity and curve share the same angles,
        // so the two ranges are equal.
        path.add(new DrGeEllipArc3d(ellipse->center(), major / radius, ellipse->normal().crossProduct(major / radius),
                                    radius, radius * ellipse->radiusRatio(), from, to),
                 from, to, from, to - from);
        path.closed = ellipse->isClosed();
        return true;
    }
    if (const auto* spline = dynamic_cast<const DrDbSpline*>(curve))
        return splinePath(Access::nurbs(*spline), path, spline->isClosed());
    if (const auto* pline = dynamic_cast<const DrDbPolyline*>(curve)) {
        const unsigned n = pline->numVerts();
        // One vertex has no segment, and addBulged needs at least two points.
        if (n < 2)
            return false;
        std::vector<DrGePoint3d> points(n);
        std::vector<double> bulges(n);
        for (unsigned i = 0; i < n; ++i) {
            pline->getPointAt(i, points[i]);
            pline->getBulgeAt(i, bulges[i]);
        }
        addBulged(path, points, bulges, pline->isClosed(), pline->normal());
        // When all vertices coincide, each segment is skipped and the path is empty; the callers
        // must hear of that as a refusal.
        return !path.pieces.empty();
    }
    if (const auto* pline = dynamic_cast<const DrDb2dPolyline*>(curve)) {
        std::vector<DrGePoint3d> points, control;
        std::vector<double> bulges;
        Access::vertices2d(*pline, points, bulges, &control);
        const DrDb::Poly2dType type = pline->polyType();
        // For the two spline types the curve is made from the control vertices, or from the drawn
        // points when the polyline has no control vertices. The bulges play no part then.
        if (type == DrDb::k2dQuadSplinePoly || type == DrDb::k2dCubicSplinePoly)
            return splinePath(frameSpline(control.empty() ? points : control,
                                          type == DrDb::k2dQuadSplinePoly ? 2 : 3, pline->isClosed()),
                              path, pline->isClosed());
        if (points.size() < 2)
            return false;
        addBulged(path, points, bulges, pline->isClosed(), pline->normal());
        return !path.pieces.empty();
    }
    if (const auto* pline = dynamic_cast<const DrDb3dPolyline*>(curve)) {
        std::vector<DrGePoint3d> points, control;
        Access::vertices3d(*pline, points, &control);
        const DrDb::Poly3dType type = pline->polyType();
        // A type that is neither simple nor quadratic is treated as cubic.
        if (type != DrDb::k3dSimplePoly)
            return splinePath(frameSpline(control.empty() ? points : control,
                                          type == DrDb::k3dQuadSplinePoly ? 2 : 3, pline->isClosed()),
                              path, pline->isClosed());
        if (points.size() < 2)
            return false;
        // With zero bulges each segment takes the straight branch, so the normal given here is
        // never used.
        addBulged(path, points, std::vector<double>(points.size(), 0.0), pline->isClosed(), DrGeVector3d(0, 0, 1));
        return !path.pieces.empty();
    }
    return false;
}

}  // namespace drdb

using drdb::Path;
using drdb::Piece;

// ---- DrDbEntity -----------------------------------------------------------------------

Drft::ErrorStatus DrDbEntity::getGeomExtents(DrDbExtents& extents) const
{
    assertReadEnabled();
    Path path;
    if (!drdb::geometryOf(this, path) || path.empty())
        return Drft::eInvalidInput;
    // Collected in a local box, so the caller's extents stay untouched when the entity has no
    // geometry.
    DrDbExtents box;
    drdb::addExtents(path, box);
    extents = box;
    return Drft::eOk;
}

// The base class knows no fields to move, so it refuses. An entity class that can be transformed
// has to override this, and getTransformedCopy depends on that override.
Drft::ErrorStatus DrDbEntity::transformBy(const DrGeMatrix3d&)
{
    assertWriteEnabled(false, false);
    return Drft::eInvalidInput;
}

Drft::ErrorStatus DrDbEntity::getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const
{
    assertReadEnabled();
    // Refused before anything is cloned; a transform that flattens space has no inverse.
    if (transform.isSingular())
        return Drft::eInvalidInput;
    DrRxObject* made = clone();
    // The clone comes back as a general object. If it is null or no entity, it is deleted and the
    // copy is given up.
    auto* entity = dynamic_cast<DrDbEntity*>(made);
    if (!entity) {
        delete made;
        return Drft::eFilerError;  // the copy could not be filed across
    }
    // Sub-objects are copied in a step of their own, and before the transform, so that transformBy
    // works on a complete copy.
    const auto* source = dynamic_cast<const DrDbSubObjectOwner*>(this);
    if (auto* owner = dynamic_cast<DrDbSubObjectOwner*>(entity); owner && source) {
        if (Drft::ErrorStatus status = owner->copySubObjectsFrom(*source)) {
            delete entity;
            return status;
        }
    }
    // From the cast on, the copy belongs to this function: each way out with an error deletes it.
    if (Drft::ErrorStatus status = entity->transformBy(transform)) {
        delete entity;
        return status;
    }
    // Set on success alone, so after an error the caller has nothing to delete. On success the
    // caller owns the copy.
    copy = entity;
    return Drft::eOk;
}

// An entity has no simpler parts unless its class says otherwise.
Drft::ErrorStatus DrDbEntity::explode(DrArray<void*>&) const
{
    assertReadEnabled();
    return Drft::eInvalidInput;
}

Drft::ErrorStatus DrDbEntity::getOsnapPoints(DrDb::OsnapMode mode, int, const DrGePoint3d& pick, const DrGePoint3d&,
                                             const DrGeMatrix3d& view, DrArray<DrGePoint3d>& points,
                                             DrArray<int>&) const
{
    assertReadEnabled();
    // The nearest point can be found from the pieces of any geometry. The other modes depend on
    // the kind of entity and are refused here.
    if (mode != DrDb::kOsModeNear)
        return Drft::eInvalidInput;
    Path path;
    if (!drdb::geometryOf(this, path)) {
        // A curve of no extent (a line of no length) is its one point.
        if (const auto* line = dynamic_cast<const DrDbLine*>(this)) {
            points.append(line->startPoint());
            return Drft::eOk;
        }
        return Drft::eInvalidInput;
    }
    DrGeMatrix3d toWorld;
    // The viewing direction is the view's z axis taken back into the world. A view without an
    // inverse leaves the world's z axis in place, and so does one whose result has no length.
    DrGeVector3d direction(0, 0, 1);
    if (view.inverse(toWorld))
        direction.transformBy(toWorld);
    if (direction.isZeroLength())
        direction.set(0, 0, 1);
    DrGePoint3d point;
    if (!drdb::nearest(path, pick, direction, point))
        return Drft::eInvalidInput;
    points.append(point);
    return Drft::eOk;
}

namespace {

// Shared by the two public forms; a null plane means the entities are intersected as they lie. The
// status tells whether the question could be put, not whether a point was found: entities that do
// not meet also give eOk.
Drft::ErrorStatus intersectEntities(const DrDbEntity* self, const DrDbEntity* other, DrDb::Intersect type,
                                    const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    if (!other || type < DrDb::kOnBothOperands || type > DrDb::kExtendBoth)
        return Drft::eInvalidInput;
    // A plane without a normal gives no direction to work along.
    if (plane && plane->normal().isZeroLength())
        return Drft::eInvalidInput;
    Path a, b;
    if (!drdb::geometryOf(self, a) || !drdb::geometryOf(other, b))
        return Drft::eInvalidInput;
    const bool extendThis = type == DrDb::kExtendThis || type == DrDb::kExtendBoth;
    const bool extendOther = type == DrDb::kExtendArg || type == DrDb::kExtendBoth;
    // Extended copies are made only for the operand the type names. They stand beside the
    // originals, so the one not extended is used with its real ends.
    Path longA, longB;
    if (extendThis)
        longA = drdb::extended(a);
    if (extendOther)
        longB = drdb::extended(b);
    drdb::intersect(extendThis ? longA : a, extendOther ? longB : b, plane, points);
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus DrDbEntity::intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                            DrArray<DrGePoint3d>& points, int, int) const
{
    assertReadEnabled();
    return intersectEntities(this, other, type, nullptr, points);
}

Drft::ErrorStatus DrDbEntity::intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                            DrArray<DrGePoint3d>& points, int, int) const
{
    assertReadEnabled();
    return intersectEntities(this, other, type, &plane, points);
}

// ---- DrDbCurve: parameters ------------------------------------------------------------

namespace {

// Slack for parameters and lengths, so that a value computed at an end and rounded slightly past
// it still counts as on the curve.
constexpr double kParamTol = 1e-9;

// The piece holding the entity parameter; null for a parameter off the curve.
const Piece* pieceAt(const Path& path, double param)
{
    // The first match wins: at parameter 1, shared by pieces 0 to 1 and 1 to 2, the first is
    // returned. A skipped segment of no length leaves a gap, so 1.5 gives null when segment 1 has
    // no piece. The result points into the path, which has to outlive it.
    const Piece* found = nullptr;
    for (const Piece& piece : path.pieces)
        if (param >= piece.start - kParamTol && param <= piece.start + piece.span + kParamTol)
            found = found ? found : &piece;
    return found;
}

double pieceLength(const Piece& piece) { return piece.curve->length(piece.from, piece.to); }

}  // namespace

bool DrDbCurve::isPeriodic() const
{
    assertReadEnabled();
    return false;
}

Drft::ErrorStatus DrDbCurve::getStartParam(double& param) const
{
    assertReadEnabled();
    Path path;
    if (!drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    // Not always 0: an arc starts at its start angle, and a polyline whose first two points
    // coincide at 1, since segment 0 has no piece.
    param = path.pieces.front().start;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCurve::getEndParam(double& param) const
{
    assertReadEnabled();
    Path path;
    if (!drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    // Start plus span of the last piece. An open polyline of four distinct points ends at 2 + 1 =
    // 3.
    param = path.pieces.back().start + path.pieces.back().span;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCurve::getPointAtParam(double param, DrGePoint3d& point) const
{
    assertReadEnabled();
    Path path;
    const Piece* piece = drdb::curvePath(this, path) ? pieceAt(path, param) : nullptr;
    if (!piece)
        return Drft::eInvalidInput;
    point = piece->curve->evalPoint(piece->curveParam(param));
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCurve::getStartPoint(DrGePoint3d& point) const
{
    double param = 0;
    // Besides the read check, this proves that the curve has a path, so the second curvePath below
    // needs no test and front is there to use.
    if (Drft::ErrorStatus status = getStartParam(param))
        return status;
    Path path;
    drdb::curvePath(this, path);
    const Piece& first = path.pieces.front();
    point = first.curve->evalPoint(first.from);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCurve::getEndPoint(DrGePoint3d& point) const
{
    double param = 0;
    if (Drft::ErrorStatus status = getEndParam(param))
        return status;
    return getPointAtParam(param, point);
}

// Tries the pieces in order and answers with the first that holds the point. Where a curve meets
// or crosses itself, that is the piece added earliest.
Drft::ErrorStatus DrDbCurve::getParamAtPoint(const DrGePoint3d& point, double& param) const
{
    assertReadEnabled();
    Path path;
    if (!drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    for (const Piece& piece : path.pieces) {
        if (!piece.curve->isOn(point))
            continue;
        double g = piece.curve->paramOf(point);
        // A piece's range may run downwards, so the bounds are sorted before they are compared.
        const double lo = std::min(piece.from, piece.to), hi = std::max(piece.from, piece.to);
        // An angle may come a turn away from the piece's range.
        const bool turns = piece.curve->isKindOf(DrGe::kCircArc3d) || piece.curve->isKindOf(DrGe::kEllipArc3d);
        // With a range of -1.571 to 1.571, an angle of 4.712 lies above it; a turn less gives
        // -1.571, the lower end, which is accepted within the tolerance.
        if (turns && g > hi + kParamTol)
            g -= 2 * M_PI;
        if (g < lo - kParamTol || g > hi + kParamTol)
            continue;
        // The clamp takes back the slack allowed above, so the answer lies within the piece's own
        // parameters.
        param = piece.entityParam(std::clamp(g, lo, hi));
        return Drft::eOk;
    }
    return Drft::eInvalidInput;
}

Drft::ErrorStatus DrDbCurve::getDistAtParam(double param, double& dist) const
{
    assertReadEnabled();
    Path path;
    const Piece* at = drdb::curvePath(this, path) ? pieceAt(path, param) : nullptr;
    if (!at)
        return Drft::eInvalidInput;
    double sum = 0;
    // Adds up the whole pieces before the one found, then the part of that one. On (0,0), (3,0),
    // (3,4) the parameter 1.5 gives 3 plus half of 4, so 5.
    for (const Piece& piece : path.pieces) {
        if (&piece == at)
            break;
        sum += pieceLength(piece);
    }
    dist = sum + at->curve->length(at->from, at->curveParam(param));
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCurve::getParamAtDist(double dist, double& param) const
{
    assertReadEnabled();
    Path path;
    // Written as a negation so that NaN is refused too. A distance just below 0 is taken as 0.
    if (!drdb::curvePath(this, path) || !(dist >= -kParamTol))
        return Drft::eInvalidInput;
    double left = std::max(dist, 0.0);
    for (const Piece& piece : path.pieces) {
        const double length = pieceLength(piece);
        // The slack grows with the piece: 1e-9 up to length 1, but 1e-6 for length 1000, where
        // rounding is larger as well.
        if (left <= length + kParamTol * std::max(1.0, length)) {
            // Measured from the piece's start in the direction of its range. On (0,0), (3,0),
            // (3,4) a distance of 5 leaves 2 after the first piece, half of the second, which
            // gives parameter 1.5.
            const double g = piece.curve->paramAtLength(piece.from, std::min(left, length), piece.to >= piece.from);
            param = piece.entityParam(g);
            return Drft::eOk;
        }
        left -= length;
    }
    // The distance is longer than the whole curve.
    return Drft::eInvalidInput;
}

Drft::ErrorStatus DrDbCurve::getDistAtPoint(const DrGePoint3d& point, double& dist) const
{
    double param = 0;
    if (Drft::ErrorStatus status = getParamAtPoint(point, param))
        return status;
    return getDistAtParam(param, dist);
}

Drft::ErrorStatus DrDbCurve::getPointAtDist(double dist, DrGePoint3d& point) const
{
    double param = 0;
    if (Drft::ErrorStatus status = getParamAtDist(dist, param))
        return status;
    return getPointAtParam(param, point);
}

namespace {

// Order is 1 or 2. The curve's derivatives are by its own parameter and have to be turned into
// ones by the entity's.
Drft::ErrorStatus derivative(const DrDbCurve* curve, double param, int order, DrGeVector3d& deriv)
{
    Path path;
    const Piece* piece = drdb::curvePath(curve, path) ? pieceAt(path, param) : nullptr;
    if (!piece)
        return Drft::eInvalidInput;
    DrArray<DrGeVector3d> derivs;
    piece->curve->evalPoint(piece->curveParam(param), order, derivs);
    const double rate = piece->rate();
    // The chain rule for a linear change of parameter: the rate once for the first derivative,
    // squared for the second. A line from (0,0) to (3,4) has the derivative (3,4) over its own 0
    // to 1, which becomes (0.6,0.8) over the entity's 0 to 5.
    deriv = derivs[order - 1] * (order == 1 ? rate : rate * rate);
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus DrDbCurve::getFirstDeriv(double param, DrGeVector3d& deriv) const
{
    assertReadEnabled();
    return derivative(this, param, 1, deriv);
}

Drft::ErrorStatus DrDbCurve::getSecondDeriv(double param, DrGeVector3d& deriv) const
{
    assertReadEnabled();
    return derivative(this, param, 2, deriv);
}

Drft::ErrorStatus DrDbCurve::getClosestPointTo(const DrGePoint3d& given, DrGePoint3d& closest, bool extend) const
{
    assertReadEnabled();
    Path path;
    if (!drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    Path longer;
    // The longer path is worked out only when asked for; otherwise the curve's real ends limit the
    // search.
    if (extend)
        longer = drdb::extended(path);
    const Path& used = extend ? longer : path;
    // Infinity lets the first piece set the mark. A later piece replaces it only when strictly
    // nearer, so of two equally near points the earlier is kept.
    double best = std::numeric_limits<double>::infinity();
    for (const Piece& piece : used.pieces) {
        const DrGePoint3d p = piece.curve->closestPointTo(given);
        if (p.distanceTo(given) < best)
            best = p.distanceTo(given), closest = p;
    }
    return Drft::eOk;
}
