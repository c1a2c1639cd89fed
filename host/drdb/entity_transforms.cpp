// How each entity class moves, what it explodes into and what one spline it makes: every
// value is worked out first, so a matrix the class cannot hold changes nothing.
#include <cmath>

#include "host/drdb/access_p.h"
#include "host/drdb/curves.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/geometry_p.h"
#include "host/drdb/meshes.h"
#include "host/drdb/mline.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/text.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/nurb_curve3d.h"

namespace {

using drdb::kTwoPi;
// A relative tolerance: the tests multiply it by the lengths compared, so they act alike on tiny
// and huge entities.
constexpr double kRel = 1e-9;

DrGeVector3d moved(DrGeVector3d v, const DrGeMatrix3d& m) { return v.transformBy(m); }
DrGePoint3d moved(DrGePoint3d p, const DrGeMatrix3d& m) { return p.transformBy(m); }

// The plane of a normal under the matrix: false when the matrix does not keep its circles
// round (its axes' images differ in length or are not perpendicular) or flattens it.
bool keepsRound(const DrGeMatrix3d& m, const DrGeVector3d& normal, double& scale, DrGeVector3d& newNormal)
{
    const DrGeMatrix3d toWorld = drdb::ecsToWorld(normal);
    const DrGeVector3d u = moved(moved(DrGeVector3d(1, 0, 0), toWorld), m);
    const DrGeVector3d v = moved(moved(DrGeVector3d(0, 1, 0), toWorld), m);
    const double lu = u.length(), lv = v.length();
    // Written as !(lu > 0) so that a NaN length is refused as well as a zero one. With the normal
    // along Z, a matrix that doubles X only gives lu = 2 and lv = 1, and the difference of 1 is
    // far above 2e-9. The outputs are set only on success.
    if (!(lu > 0) || !(lv > 0) || std::fabs(lu - lv) > kRel * lu || std::fabs(u.dotProduct(v)) > kRel * lu * lv)
        return false;
    scale = lu;
    // The normal comes from the images of the axes, not from the image of the old normal.
    // Mirroring X with the normal along Z gives u = (-1,0,0) and v = (0,1,0), hence (0,0,-1), so
    // the direction of travel about the normal stays counterclockwise.
    newNormal = u.crossProduct(v).normal();
    return true;
}

// The angle of a world point about the centre in the plane of the normal.
double angleIn(const DrGeVector3d& normal, const DrGePoint3d& center, const DrGePoint3d& point)
{
    const DrGeVector3d local = moved(point - center, DrGeMatrix3d::worldToPlane(normal));
    // The result lies between minus pi and pi; a caller that wants 0 to a full turn adds the turn
    // itself.
    return std::atan2(local.y, local.x);
}

// How much lengths along the normal grow.
double along(const DrGeMatrix3d& m, const DrGeVector3d& normal) { return moved(normal, m).length(); }

DrGeVector3d unitOr(const DrGeVector3d& v, const DrGeVector3d& fallback)
{
    return v.isZeroLength() ? fallback : v.normal();
}

// The database arc of a geometry arc, in the plane of the preferred normal when the arc's
// own runs the other way.
DrDbArc* arcEntity(const DrGeCircArc3d& arc, const DrGeVector3d& preferred)
{
    // An arc runs counterclockwise about its normal, so turning the normal over means swapping the
    // ends to cover the same points. A quarter from +X to +Y about +Z becomes one from +Y to +X
    // about -Z.
    const bool flip = arc.normal().dotProduct(preferred) < 0;
    const DrGeVector3d n = flip ? -arc.normal() : arc.normal();
    const DrGePoint3d first = flip ? arc.endPoint() : arc.startPoint();
    const DrGePoint3d last = flip ? arc.startPoint() : arc.endPoint();
    // The angles are measured afresh from the end points, because the geometry arc may count its
    // own from another reference direction than the plane of n.
    return new DrDbArc(arc.center(), n, arc.radius(), angleIn(n, arc.center(), first), angleIn(n, arc.center(), last));
}

// The pieces of a curve path as lines and arcs of no drawing with the entity's properties.
Drft::ErrorStatus explodePath(const DrDbEntity* entity, const drdb::Path& path, const DrGeVector3d& normal,
                              DrArray<void*>& entities)
{
    // The entities are appended as raw pointers that the caller then owns. A piece that is neither
    // a line nor an arc adds nothing and does not change the status.
    for (const drdb::Piece& piece : path.pieces) {
        const DrGeCurve3d& c = *piece.curve;
        DrDbEntity* made = nullptr;
        if (c.isKindOf(DrGe::kLinearEnt3d)) {
            auto* line = new DrDbLine(c.evalPoint(piece.from), c.evalPoint(piece.to));
            line->setNormal(normal);
            made = line;
        } else if (c.isKindOf(DrGe::kCircArc3d)) {
            made = arcEntity(static_cast<const DrGeCircArc3d&>(c), normal);
        } else {
            continue;
        }
        made->setPropertiesFrom(entity);
        entities.append(made);
    }
    return Drft::eOk;
}

// The ellipse entity of a geometry ellipse: the longer axis is the major one.
Drft::ErrorStatus setEllipse(DrDbEllipse& ellipse, const DrGeEllipArc3d& arc, bool closed)
{
    DrGeVector3d major = arc.majorAxis() * arc.majorRadius();
    double ratio = arc.minorRadius() / arc.majorRadius();
    double start = arc.startAng(), end = arc.endAng();
    // With radii 2 and 4 the ratio is 2, so the vector of length 4 becomes the major axis and the
    // ratio 0.5. The point that was at a quarter turn now lies on the major axis, at parameter 0.
    if (ratio > 1) {
        // The minor axis leads: the parameters move back a quarter turn.
        major = arc.minorAxis() * arc.minorRadius();
        ratio = 1 / ratio;
        start -= kTwoPi / 4, end -= kTwoPi / 4;
    }
    // A closed ellipse gets exactly one full turn, whatever the quarter-turn shift or rounding did
    // to its parameters.
    if (closed)
        start = 0, end = kTwoPi;
    return ellipse.set(arc.center(), arc.normal(), major, ratio, start, end);
}

}  // namespace

// ---- curves ---------------------------------------------------------------------------

Drft::ErrorStatus DrDbPoint::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    // Comes after the test, so a refused matrix does not mark the entity as changed.
    recordGraphicsModified();
    // Must precede the change of normal_, since the growth is measured along the old normal. With
    // the normal along Z, a matrix that triples Z turns a thickness of 2 into 6.
    thickness_ *= along(m, normal_);
    position_ = moved(position_, m);
    normal_ = unitOr(moved(normal_, m), normal_);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbLine::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    thickness_ *= along(m, normal_);
    // A segment stays a segment under any matrix that is not singular, so a line needs no test for
    // roundness.
    start_ = moved(start_, m), end_ = moved(end_, m);
    normal_ = unitOr(moved(normal_, m), normal_);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbArc::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    double scale = 0;
    DrGeVector3d n;
    // An arc cannot become an ellipse in place, so such a matrix is refused here;
    // getTransformedCopy handles it by returning an entity of another class.
    if (m.isSingular() || !keepsRound(m, normal_, scale, n))
        return Drft::eInvalidInput;
    // The ends are worked out while the centre, normal, radius and angles still hold their old
    // values; after the assignments below they would describe a different arc.
    const DrGePoint3d c = moved(center_, m), a = moved(startPoint(), m), b = moved(endPoint(), m);
    // Both ends of a full turn are one point, and rounding in two separate measurements could
    // leave a sliver between them. The end therefore reuses the angle of the start.
    const bool whole = totalAngle() >= kTwoPi - 1e-12;
    recordGraphicsModified();
    thickness_ *= along(m, normal_);
    center_ = c, normal_ = n, radius_ *= scale;
    const double first = angleIn(n, c, a);
    // Brings the angle from atan2 into 0 to a full turn: -90 degrees is stored as 270.
    start_ = first < 0 ? first + kTwoPi : first;
    const double last = whole ? first : angleIn(n, c, b);
    end_ = last < 0 ? last + kTwoPi : last;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCircle::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    double scale = 0;
    DrGeVector3d n;
    if (m.isSingular() || !keepsRound(m, normal_, scale, n))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // Thickness and radius grow by different factors: a matrix that scales X and Y by 2 and Z by 3
    // doubles the radius of a circle in the XY plane but triples its thickness.
    thickness_ *= along(m, normal_);
    center_ = moved(center_, m), normal_ = n, radius_ *= scale;
    return Drft::eOk;
}

namespace {

// A circle or arc under a matrix that does not keep it round: its exact image, an ellipse.
Drft::ErrorStatus ellipseCopy(const DrDbCurve* curve, const DrGeMatrix3d& m, DrDbEntity*& copy)
{
    // Serves circles and arcs only, because the cast below assumes that the first piece of the
    // path is a circular arc. The caller owns the ellipse on success; on failure it is deleted and
    // copy is left as it was.
    if (m.isSingular())
        return Drft::eInvalidInput;
    drdb::Path path;
    drdb::curvePath(curve, path);
    const auto& arc = static_cast<const DrGeCircArc3d&>(*path.pieces.front().curve);
    // The image is built as a separate ellipse, so the curve in the path keeps its shape.
    DrGeEllipArc3d image(arc);
    image.transformBy(m);
    auto* ellipse = new DrDbEllipse;
    if (Drft::ErrorStatus status = setEllipse(*ellipse, image, curve->isClosed())) {
        delete ellipse;
        return status;
    }
    ellipse->setPropertiesFrom(curve);
    copy = ellipse;
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus DrDbArc::getTransformedCopy(const DrGeMatrix3d& m, DrDbEntity*& copy) const
{
    assertReadEnabled();
    double scale = 0;
    DrGeVector3d n;
    // Only a matrix that is sound but does not keep the circle round leads to an ellipse. A
    // singular one goes on to the base class with the ordinary cases.
    if (!m.isSingular() && !keepsRound(m, normal_, scale, n))
        return ellipseCopy(this, m, copy);
    return DrDbCurve::getTransformedCopy(m, copy);
}

Drft::ErrorStatus DrDbCircle::getTransformedCopy(const DrGeMatrix3d& m, DrDbEntity*& copy) const
{
    assertReadEnabled();
    double scale = 0;
    DrGeVector3d n;
    if (!m.isSingular() && !keepsRound(m, normal_, scale, n))
        return ellipseCopy(this, m, copy);
    return DrDbCurve::getTransformedCopy(m, copy);
}

// A circle is periodic by nature, an ellipse only when it is whole, and a spline by its stored
// flag.
bool DrDbCircle::isPeriodic() const { assertReadEnabled(); return true; }
bool DrDbEllipse::isPeriodic() const { return isClosed(); }
bool DrDbSpline::isPeriodic() const { assertReadEnabled(); return periodic_; }

Drft::ErrorStatus DrDbEllipse::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    drdb::Path path;
    // No test for roundness is needed: the image of an ellipse under a matrix that is not singular
    // is again an ellipse, though its axes may change direction and swap roles.
    if (m.isSingular() || !drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    DrGeEllipArc3d image(static_cast<const DrGeEllipArc3d&>(*path.pieces.front().curve));
    image.transformBy(m);
    // isClosed() is evaluated before the call, so it still tells of the old parameters when
    // setEllipse writes over them.
    return setEllipse(*this, image, isClosed());
}

Drft::ErrorStatus DrDbSpline::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // Moving the control points moves the curve exactly, so degree, knots and weights stay as they
    // are.
    for (DrGePoint3d& p : control_)
        p = moved(p, m);
    for (DrGePoint3d& p : fit_)
        p = moved(p, m);
    // The tangents are vectors: a pure translation leaves them alone, while scaling changes their
    // length too.
    startTangent_ = moved(startTangent_, m), endTangent_ = moved(endTangent_, m);
    return Drft::eOk;
}

// ---- polylines ------------------------------------------------------------------------

namespace {

// The plane of a polyline under the matrix: the new normal and what widths scale by; false
// when the plane is flattened, or when arcs would not stay round.
bool planeUnder(const DrGeMatrix3d& m, const DrGeVector3d& normal, bool arcs, DrGeVector3d& newNormal, double& widths)
{
    if (m.isSingular())
        return false;
    double scale = 0;
    // The exact case comes first and fills both outputs. The code further down is reached only
    // when the axes' images differ in length or are skewed, or the plane is flattened.
    if (keepsRound(m, normal, scale, newNormal)) {
        widths = scale;
        return true;
    }
    // A bulge can describe only a circular arc, so a polyline with arcs cannot take a matrix that
    // makes them elliptical.
    if (arcs)
        return false;
    const DrGeMatrix3d toWorld = drdb::ecsToWorld(normal);
    const DrGeVector3d u = moved(moved(DrGeVector3d(1, 0, 0), toWorld), m);
    const DrGeVector3d v = moved(moved(DrGeVector3d(0, 1, 0), toWorld), m);
    newNormal = u.crossProduct(v);
    if (newNormal.isZeroLength())
        return false;
    newNormal = newNormal.normal();
    // One width cannot follow two different scales, so the geometric mean stands in: stretching by
    // 4 along one axis and 1 along the other multiplies widths by 2.
    widths = std::sqrt(u.length() * v.length());
    return true;
}

}  // namespace

Drft::ErrorStatus DrDbPolyline::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    bool arcs = false;
    // Straight segments survive an uneven scale, so a single nonzero bulge decides which matrices
    // are acceptable.
    for (const Vertex& v : vertices_)
        arcs = arcs || v.bulge != 0.0;
    DrGeVector3d n;
    double widths = 1;
    if (!planeUnder(m, normal_, arcs, n, widths))
        return Drft::eInvalidInput;
    const DrGeMatrix3d toPlane = DrGeMatrix3d::worldToPlane(n);
    // The vertices are placed in a copy, because world() needs the old normal and elevation for
    // every one of them. The bulges carry over unchanged, since the new normal turns over with a
    // mirror and keeps their sign valid.
    std::vector<Vertex> placed = vertices_;
    double elevation = elevation_;
    for (size_t i = 0; i < placed.size(); ++i) {
        const DrGePoint3d local = moved(moved(world(vertices_[i].point), m), toPlane);
        placed[i].point.set(local.x, local.y);
        placed[i].startWidth *= widths, placed[i].endWidth *= widths;
        // The vertices share a plane, so each gives the same height but for rounding and the last
        // one stands. Without vertices the old elevation is kept.
        elevation = local.z;
    }
    recordGraphicsModified();
    thickness_ *= along(m, normal_);
    vertices_ = placed, normal_ = n, elevation_ = elevation;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbPolyline::explode(DrArray<void*>& entities) const
{
    assertReadEnabled();
    drdb::Path path;
    if (!drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    return explodePath(this, path, normal_, entities);
}

Drft::ErrorStatus DrDb2dPolyline::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    std::vector<DrGePoint3d> points, control;
    std::vector<double> bulges;
    drdb::Access::vertices2d(*this, points, bulges, &control);
    bool arcs = false;
    for (double b : bulges)
        arcs = arcs || b != 0.0;
    DrGeVector3d n;
    double widths = 1;
    if (!planeUnder(m, normal_, arcs, n, widths))
        return Drft::eInvalidInput;
    const DrGeMatrix3d toWorld = drdb::ecsToWorld(normal_), toPlane = DrGeMatrix3d::worldToPlane(n);
    // The elevation is found once, from a point of the old plane, so that all vertices get the
    // identical value. With the normal along Z and elevation 5, a move up by 3 gives 8.
    const double elevation = moved(moved(DrGePoint3d(0, 0, elevation_), toWorld), m).transformBy(toPlane).z;
    recordGraphicsModified();
    thickness_ *= along(m, normal_);
    startWidth_ *= widths, endWidth_ *= widths;
    // The vertices are moved after elevation_ is overwritten, so their old height has to be kept
    // aside; toWorld was likewise built from the old normal.
    const double oldElevation = elevation_;
    normal_ = n, elevation_ = elevation;
    return forEachSubObjectForWrite([&](DrDbObject* object) {
        auto* vertex = dynamic_cast<DrDb2dVertex*>(object);
        // Owned objects that are not vertices are passed over as successes.
        if (!vertex)
            return Drft::eOk;
        const DrGePoint3d p = vertex->position();
        // The stored z of the vertex is ignored: the polyline's elevation rules on the way in and
        // on the way out.
        const DrGePoint3d local = moved(moved(DrGePoint3d(p.x, p.y, oldElevation), toWorld), m).transformBy(toPlane);
        vertex->setStartWidth(vertex->startWidth() * widths);
        vertex->setEndWidth(vertex->endWidth() * widths);
        return vertex->setPosition(DrGePoint3d(local.x, local.y, elevation));
    });
}

Drft::ErrorStatus DrDb2dPolyline::explode(DrArray<void*>& entities) const
{
    assertReadEnabled();
    std::vector<DrGePoint3d> points;
    std::vector<double> bulges;
    drdb::Access::vertices2d(*this, points, bulges, nullptr);
    // Also protects the count below, where n - 1 on an unsigned zero would wrap round.
    if (points.size() < 2)
        return Drft::eInvalidInput;
    // A spline-fit polyline breaks into the lines it is drawn with.
    if (type_ == DrDb::k2dQuadSplinePoly || type_ == DrDb::k2dCubicSplinePoly)
        bulges.assign(bulges.size(), 0.0);
    drdb::Path path;
    // Four points give four segments when closed, the last running from point 3 back to point 0
    // through the modulo, and three when open.
    const size_t n = points.size(), segments = closed_ ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const DrGePoint3d& a = points[i];
        const DrGePoint3d& b = points[(i + 1) % n];
        // Coincident neighbours have no direction and would make a line or arc of no size.
        if (a.isEqualTo(b))
            continue;
        if (bulges[i] == 0.0) {
            path.add(new DrGeLineSeg3d(a, b), 0, 1, double(i), 1);
            continue;
        }
        const DrGeVector3d chord = b - a;
        // The arc goes through a, its middle point and b. The middle lies off the chord by half
        // its length times the bulge, to the right for a positive one: from (0,0) to (2,0) with
        // bulge 1 and the normal along Z it is (1,-1), a half circle.
        auto* arc = new DrGeCircArc3d(a, a + chord * 0.5 + normal_.crossProduct(chord) * (-0.5 * bulges[i]), b);
        path.add(arc, arc->startAng(), arc->endAng(), double(i), 1);
    }
    return explodePath(this, path, normal_, entities);
}

Drft::ErrorStatus DrDb3dPolyline::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // The points live in the vertex objects, so the move is theirs; with no arcs, widths or plane
    // to keep, any matrix that is not singular will do.
    return forEachSubObjectForWrite([&](DrDbObject* object) {
        auto* vertex = dynamic_cast<DrDb3dPolylineVertex*>(object);
        return vertex ? vertex->setPosition(moved(vertex->position(), m)) : Drft::eOk;
    });
}

Drft::ErrorStatus DrDb3dPolyline::explode(DrArray<void*>& entities) const
{
    assertReadEnabled();
    std::vector<DrGePoint3d> points;
    drdb::Access::vertices3d(*this, points, nullptr);
    if (points.size() < 2)
        return Drft::eInvalidInput;
    // Repeating the first point makes the closing segment an ordinary one: three points become
    // four and yield three lines.
    if (closed_)
        points.push_back(points.front());
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (points[i].isEqualTo(points[i + 1]))
            continue;
        auto* line = new DrDbLine(points[i], points[i + 1]);
        line->setPropertiesFrom(this);
        entities.append(line);
    }
    return Drft::eOk;
}

Drft::ErrorStatus DrDbCurve::getSpline(DrDbSpline*& spline) const
{
    assertReadEnabled();
    drdb::Path path;
    if (!drdb::curvePath(this, path))
        return Drft::eInvalidInput;
    DrGeNurbCurve3d* curve = nullptr;
    const DrGeCurve3d& first = *path.pieces.front().curve;
    if (path.pieces.size() == 1 && first.isKindOf(DrGe::kSplineEnt3d))
        curve = static_cast<DrGeNurbCurve3d*>(first.copy());
    else if (path.pieces.size() == 1 && first.isKindOf(DrGe::kEllipArc3d))
        curve = new DrGeNurbCurve3d(static_cast<const DrGeEllipArc3d&>(first));
    else
        curve = drdb::joinedNurbs(path);
    // joinedNurbs may give null or a curve without control points; deleting a null pointer does
    // nothing, so one exit serves both.
    if (!curve || curve->numControlPoints() == 0) {
        delete curve;
        return Drft::eInvalidInput;
    }
    int degree = 0;
    bool rational = false, periodic = false;
    DrGeKnotVector knots;
    DrArray<DrGePoint3d> points;
    DrArray<double> weights;
    curve->getDefinitionData(degree, rational, periodic, knots, points, weights);
    // The definition has been copied into the local arrays, so the curve is no longer needed.
    delete curve;
    std::vector<DrGePoint3d> control(points.asArrayPtr(), points.asArrayPtr() + points.length());
    std::vector<double> kv(knots.asArrayPtr(), knots.asArrayPtr() + knots.length());
    std::vector<double> w(weights.asArrayPtr(), weights.asArrayPtr() + weights.length());
    auto* made = new DrDbSpline;
    // Closed comes from the path, periodic from the curve. The output pointer is set only after
    // this succeeds, and the caller then owns the spline.
    if (Drft::ErrorStatus status = made->setNurbsData(degree, rational, path.closed, periodic, control, kv, w)) {
        delete made;
        return status;
    }
    made->setPropertiesFrom(this);
    spline = made;
    return Drft::eOk;
}

// ---- text, faces, meshes, multilines, references ---------------------------------------

Drft::ErrorStatus DrDbText::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    const DrGeMatrix3d toWorld = drdb::ecsToWorld(normal_);
    // x is the image of the text's baseline and y that of its upright direction. Their lengths
    // tell how much the width and the height grow.
    const DrGeVector3d x = moved(moved(DrGeVector3d(std::cos(rotation_), std::sin(rotation_), 0), toWorld), m);
    const DrGeVector3d y = moved(normal_.crossProduct(moved(DrGeVector3d(std::cos(rotation_), std::sin(rotation_), 0), toWorld)), m);
    const double lx = x.length(), ly = y.length();
    // Unequal lengths are acceptable here, unlike for a circle, because widthFactor_ can hold
    // them. Skewed axes are refused, since height, rotation and width factor cannot express them.
    if (std::fabs(x.dotProduct(y)) > kRel * lx * ly)
        return Drft::eInvalidInput;
    const DrGeVector3d n = x.crossProduct(y).normal();
    // The rotation is measured again in the plane of the new normal, whose X axis may point
    // elsewhere than the old one's.
    const DrGeVector3d local = moved(x, DrGeMatrix3d::worldToPlane(n));
    recordGraphicsModified();
    thickness_ *= along(m, normal_);
    position_ = moved(position_, m), alignment_ = moved(alignment_, m);
    normal_ = n, rotation_ = std::atan2(local.y, local.x);
    // With lx = 3 and ly = 2, a height of 1 becomes 2 and a width factor of 1 becomes 1.5, so the
    // text is 3 times as wide as before.
    height_ *= ly, widthFactor_ *= lx / ly;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbFace::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // The corners are moved one by one, with no plane or normal to keep in step.
    for (DrGePoint3d& corner : corners_)
        corner = moved(corner, m);
    return Drft::eOk;
}

namespace {

Drft::ErrorStatus moveMeshVertex(DrDbObject* object, const DrGeMatrix3d& m)
{
    // Shared by both mesh classes, whose vertices have different types. An owned object of neither
    // type is left alone and counts as a success.
    if (auto* vertex = dynamic_cast<DrDbPolygonMeshVertex*>(object))
        return vertex->setPosition(moved(vertex->position(), m));
    if (auto* vertex = dynamic_cast<DrDbPolyFaceMeshVertex*>(object))
        return vertex->setPosition(moved(vertex->position(), m));
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus DrDbPolygonMesh::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    return forEachSubObjectForWrite([&](DrDbObject* object) { return moveMeshVertex(object, m); });
}

Drft::ErrorStatus DrDbPolyFaceMesh::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    recordGraphicsModified();
    return forEachSubObjectForWrite([&](DrDbObject* object) { return moveMeshVertex(object, m); });
}

Drft::ErrorStatus DrDbMline::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    double scale = 0;
    DrGeVector3d n;
    // A multiline has a single scale_ for all directions, so it accepts only matrices that stretch
    // its plane evenly.
    if (m.isSingular() || !keepsRound(m, normal_, scale, n))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    for (DrGePoint3d& p : vertices_)
        p = moved(p, m);
    normal_ = n, scale_ *= scale;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbBlockReference::transformBy(const DrGeMatrix3d& m)
{
    assertWriteEnabled(false, false);
    if (m.isSingular())
        return Drft::eInvalidInput;
    // The block's axes as placed, moved: they must stay perpendicular.
    const DrGeMatrix3d placed = m * blockTransform();
    DrGePoint3d origin;
    DrGeVector3d c0, c1, c2;
    placed.getCoordSystem(origin, c0, c1, c2);
    const double l0 = c0.length(), l1 = c1.length(), l2 = c2.length();
    if (std::fabs(c0.dotProduct(c1)) > kRel * l0 * l1 || std::fabs(c0.dotProduct(c2)) > kRel * l0 * l2 ||
        std::fabs(c1.dotProduct(c2)) > kRel * l1 * l2)
        return Drft::eInvalidInput;
    const DrGeVector3d n = c0.crossProduct(c1).normal();
    const DrGeVector3d x = moved(c0, DrGeMatrix3d::worldToPlane(n));
    recordGraphicsModified();
    position_ = moved(position_, m);
    normal_ = n, rotation_ = std::atan2(x.y, x.x);
    // Lengths are positive, so a mirror has to show in the normal and the third scale. Mirroring X
    // on an unrotated reference with scales of 1 gives n = (0,0,-1), rotation 0 and scales (1, 1,
    // -1).
    scale_ = DrGeScale3d(l0, l1, c2.dotProduct(n));
    // The attributes are separate entities placed in world coordinates, so each takes the same
    // matrix through its own transformBy.
    return forEachSubObjectForWrite([&](DrDbObject* object) {
        auto* attribute = dynamic_cast<DrDbEntity*>(object);
        return attribute ? attribute->transformBy(m) : Drft::eOk;
    });
}

Drft::ErrorStatus DrDbBlockReference::explode(DrArray<void*>& entities) const
{
    assertReadEnabled();
    DrDbObject* object = nullptr;
    if (block_.isNull())
        return Drft::eInvalidInput;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, block_, DrDbBlockTableRecord::desc(), DrDb::kForRead))
        return status;
    auto* block = static_cast<DrDbBlockTableRecord*>(object);
    DrDbBlockTableRecordIterator* it = nullptr;
    Drft::ErrorStatus status = block->newIterator(it);
    const DrGeMatrix3d placed = blockTransform();
    // Copies gather here first, so the caller's array gets either the whole set or nothing.
    DrArray<void*> made;
    // One level only: a reference inside the block (itself too) comes out as a reference.
    for (; status == Drft::eOk && !it->done(); it->step()) {
        DrDbEntity* entity = nullptr;
        if ((status = it->getEntity(entity, DrDb::kForRead)) != Drft::eOk)
            break;
        DrDbEntity* copy = nullptr;
        // Goes through the virtual copy, so a circle in a block placed with unequal scales comes
        // out as an ellipse.
        status = entity->getTransformedCopy(placed, copy);
        // Closed before the status is looked at, so a copy that fails does not leave the source
        // entity open.
        entity->close();
        if (status == Drft::eOk)
            made.append(copy);
    }
    delete it;
    block->close();
    // Any failure drops the copies already made, which nobody else owns yet. After the append
    // below they belong to the caller.
    if (status != Drft::eOk) {
        for (void* p : made)
            delete static_cast<DrDbEntity*>(p);
        return status;
    }
    entities.append(made);
    return Drft::eOk;
}
