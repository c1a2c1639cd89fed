/*
 * Keeps, edits, lists and draws a polyline with its vertices inside it, two polylines that own
 * vertex objects, and those vertex objects. Index-based edits check the index before they touch a
 * vertex, and the segment queries go through segType, which decides what joins a vertex to the
 * next one. The flat polylines hold plane coordinates, which become world ones through the
 * elevation and normal, either point by point or by a model transform pushed while drawing. A
 * bulge belongs to the segment that starts at its vertex, and bulgeMiddle turns it into a third
 * point for both the arc query and the drawing. Reads need the object open for read.
 */
#include "host/drdb/polylines.h"

#include <algorithm>
#include <cmath>

#include "host/drdb/entity_p.h"
#include "host/drdb/gi.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent3d.h"

using drdb::change;
using drdb::changeNormal;
using drdb::isFinite;
using drdb::make;
using drdb::openOwned;

namespace {

// The middle point of a bulged segment: the bulge is the tangent of a quarter of the
// included angle, positive for an arc counter-clockwise from the first point, which then
// bows to the right of the chord.
DrGePoint3d bulgeMiddle(const DrGePoint3d& a, const DrGePoint3d& b, double bulge)
{
    const DrGeVector3d chord = b - a;
    // The chord turned a quarter clockwise and still as long as the chord, so half of it times the
    // bulge is the arc's height. For a = (0,0), b = (2,0) and bulge 1, right is (0,-2) and the
    // middle is (1,-1), the lowest point of a half circle. A negative bulge puts the point on the
    // left.
    const DrGeVector3d right(chord.y, -chord.x, 0);
    return a + chord * 0.5 + right * (0.5 * bulge);
}

// Draws a path of plane points with bulges: straight runs as polylines, bulged segments as
// arcs through three points; the path is in the plane of the normal.
void drawBulgedPath(DrGiWorldDraw* draw, const std::vector<DrGePoint3d>& points, const std::vector<double>& bulges,
                    bool closed, const DrGeVector3d& normal)
{
    const size_t n = points.size();
    // Returns before the transform is pushed, so push and pop stay paired, and points[0] below is
    // sure to exist.
    if (n < 2)
        return;
    DrGiWorldGeometry& geometry = draw->geometry();
    // The points lie in plane coordinates, so the normal's transform must cover every draw call up
    // to the pop.
    geometry.pushModelTransform(normal);
    // A closed path has one more segment, from the last point back to the first. It reads bulges[n
    // - 1], so bulges must be as long as points.
    const size_t segments = closed ? n : n - 1;
    std::vector<DrGePoint3d> run{points[0]};
    // Draws the straight run gathered so far but does not empty it; the caller restarts it. A run
    // of one point, as between two arcs in a row, draws nothing.
    auto flush = [&] {
        if (run.size() >= 2)
            geometry.polyline(std::uint32_t(run.size()), run.data());
    };
    // With four points, open, and a bulge only on the second segment, this gives a polyline p0-p1,
    // an arc p1-p2, and a last run p2-p3 that is drawn by the flush after the loop.
    for (size_t i = 0; i < segments; ++i) {
        const DrGePoint3d& a = points[i];
        const DrGePoint3d& b = points[(i + 1) % n];
        // Two equal points fix no circle, so a bulged segment of no length is treated as straight.
        if (bulges[i] != 0.0 && !a.isEqualTo(b)) {
            flush();
            geometry.circularArc(a, bulgeMiddle(a, b, bulges[i]), b);
            // The next straight run has to start where the arc ended, or the path would show a
            // gap.
            run.assign(1, b);
        } else {
            run.push_back(b);
        }
    }
    flush();
    geometry.popModelTransform();
}

}  // namespace

// ---- lightweight polyline -------------------------------------------------------------

DrDbPolyline::DrDbPolyline() = default;
DrDbPolyline::~DrDbPolyline() = default;
DrRxClass* DrDbPolyline::isA() const { return desc(); }
// The comma operator runs DrDbCurve::desc() first, so the parent's descriptor is asked for before
// this class names it as its parent. The other desc() methods here follow the same order.
DrRxClass* DrDbPolyline::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDbPolyline", "DrDbCurve", make<DrDbPolyline>, "LWPOLYLINE")); }

unsigned int DrDbPolyline::numVerts() const
{
    assertReadEnabled();
    return unsigned(vertices_.size());
}
// Also asserts read access, so the accessors that start with this check need no assert of their
// own. With no vertices it is false for every index.
bool DrDbPolyline::validIndex(unsigned int index) const
{
    assertReadEnabled();
    return index < vertices_.size();
}
// The stored x and y are plane coordinates; the elevation becomes z before the normal's transform,
// because it is measured along the normal and not along world z.
DrGePoint3d DrDbPolyline::world(const DrGePoint2d& p) const
{
    DrGePoint3d point(p.x, p.y, elevation_);
    return point.transformBy(drdb::ecsToWorld(normal_));
}

Drft::ErrorStatus DrDbPolyline::addVertexAt(unsigned int index, const DrGePoint2d& point, double bulge,
                                            double startWidth, double endWidth)
{
    // A width of -1 (the default) is no width.
    if (startWidth == -1.0)
        startWidth = 0.0;
    if (endWidth == -1.0)
        endWidth = 0.0;
    // An index equal to numVerts() is allowed and appends. The -1 defaults have become 0 by now,
    // so a width still below 0 was passed in by the caller and is refused. Nothing is recorded or
    // changed on failure.
    if (index > numVerts() || !isFinite(point) || !isFinite(bulge) || !isFinite(startWidth) ||
        !isFinite(endWidth) || startWidth < 0 || endWidth < 0)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // Inserting splits a segment, and the earlier vertex keeps its bulge for the shorter piece.
    // With A (bulge 1) and B, inserting C with bulge 0 at index 1 makes A-C an arc and C-B a line.
    vertices_.insert(vertices_.begin() + index, {point, bulge, startWidth, endWidth});
    return Drft::eOk;
}
Drft::ErrorStatus DrDbPolyline::removeVertexAt(unsigned int index)
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // The vertex's bulge and widths go with it, and the vertex before now leads to the one after,
    // with its own bulge unchanged.
    vertices_.erase(vertices_.begin() + index);
    return Drft::eOk;
}
// Gives the plane coordinates as stored, without elevation or normal; the overload with a 3-D
// point gives the world position. Neither touches the output when the index is bad.
Drft::ErrorStatus DrDbPolyline::getPointAt(unsigned int index, DrGePoint2d& point) const
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    point = vertices_[index].point;
    return Drft::eOk;
}
Drft::ErrorStatus DrDbPolyline::getPointAt(unsigned int index, DrGePoint3d& point) const
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    point = world(vertices_[index].point);
    return Drft::eOk;
}
Drft::ErrorStatus DrDbPolyline::setPointAt(unsigned int index, const DrGePoint2d& point)
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    // The index has to be checked first, because change is handed the vertex's own field.
    return change(this, isFinite(point), vertices_[index].point, point);
}
Drft::ErrorStatus DrDbPolyline::getBulgeAt(unsigned int index, double& bulge) const
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    bulge = vertices_[index].bulge;
    return Drft::eOk;
}
Drft::ErrorStatus DrDbPolyline::setBulgeAt(unsigned int index, double bulge)
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    return change(this, isFinite(bulge), vertices_[index].bulge, bulge);
}
Drft::ErrorStatus DrDbPolyline::getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const
{
    if (!validIndex(index))
        return Drft::eInvalidInput;
    startWidth = vertices_[index].startWidth, endWidth = vertices_[index].endWidth;
    return Drft::eOk;
}
// Both widths are checked before either is written, so a bad one leaves the pair as it was. Here
// -1 has no special meaning and is refused, unlike in addVertexAt.
Drft::ErrorStatus DrDbPolyline::setWidthsAt(unsigned int index, double startWidth, double endWidth)
{
    if (!validIndex(index) || !isFinite(startWidth) || !isFinite(endWidth) || startWidth < 0 || endWidth < 0)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    vertices_[index].startWidth = startWidth, vertices_[index].endWidth = endWidth;
    return Drft::eOk;
}

DrDbPolyline::SegType DrDbPolyline::segType(unsigned int index) const
{
    assertReadEnabled();
    const size_t n = vertices_.size();
    // A single vertex is a point whether or not the polyline is closed; it has to be answered
    // here, as the segment count below is 0 for it.
    if (n == 1 && index == 0)
        return kPoint;
    // Three open vertices have segments 0 and 1, so index 2 is kEmpty; closed, index 2 is the
    // segment from the last vertex back to the first.
    const size_t segments = n < 2 ? 0 : closed_ ? n : n - 1;
    if (index >= segments)
        return kEmpty;
    const Vertex& a = vertices_[index];
    const Vertex& b = vertices_[(index + 1) % n];
    // Tested before the bulge, so a bulged segment between equal points is kCoincident and never
    // kArc.
    if (a.point.isEqualTo(b.point))
        return kCoincident;
    return a.bulge != 0.0 ? kArc : kLine;
}

Drft::ErrorStatus DrDbPolyline::getLineSegAt(unsigned int index, DrGeLineSeg3d& segment) const
{
    // A result of kLine also proves that the index is in range and that there are at least two
    // vertices, so the lookups below need no further check. The modulo leads the closing segment
    // back to vertex 0.
    if (segType(index) != kLine)
        return Drft::eInvalidInput;
    segment.set(world(vertices_[index].point), world(vertices_[(index + 1) % vertices_.size()].point));
    return Drft::eOk;
}

Drft::ErrorStatus DrDbPolyline::getArcSegAt(unsigned int index, DrGeCircArc3d& arc) const
{
    // kArc means distinct end points and a bulge other than 0, so the middle point lies off the
    // chord and the three points can fix a circle.
    if (segType(index) != kArc)
        return Drft::eInvalidInput;
    const Vertex& v = vertices_[index];
    const DrGePoint2d& b = vertices_[(index + 1) % vertices_.size()].point;
    const DrGePoint3d a3(v.point.x, v.point.y, elevation_), b3(b.x, b.y, elevation_);
    // The middle is worked out in the plane, before the transform, because bulgeMiddle turns the
    // chord within x and y only.
    DrGePoint3d middle = bulgeMiddle(a3, b3, v.bulge);
    const DrGeMatrix3d toWorld = drdb::ecsToWorld(normal_);
    DrGePoint3d start = a3, end = b3;
    arc.set(start.transformBy(toWorld), middle.transformBy(toWorld), end.transformBy(toWorld));
    return Drft::eOk;
}

bool DrDbPolyline::isClosed() const { assertReadEnabled(); return closed_; }
Drft::ErrorStatus DrDbPolyline::setClosed(bool closed) { return change(this, true, closed_, closed); }
double DrDbPolyline::elevation() const { assertReadEnabled(); return elevation_; }
// The vertices hold no z, so this one value shifts the whole polyline along its normal.
Drft::ErrorStatus DrDbPolyline::setElevation(double e) { return change(this, isFinite(e), elevation_, e); }
DrGeVector3d DrDbPolyline::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDbPolyline::setNormal(const DrGeVector3d& n) { return changeNormal(this, normal_, n); }
double DrDbPolyline::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDbPolyline::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }

// Compares all widths with the first vertex's start width. The output is written even when the
// answer is false: widths (2,2) and (2,3) give false with width at 2. With no vertices the answer
// is true and the width 0.
bool DrDbPolyline::getConstantWidth(double& width) const
{
    assertReadEnabled();
    width = vertices_.empty() ? 0.0 : vertices_[0].startWidth;
    for (const Vertex& v : vertices_)
        if (v.startWidth != width || v.endWidth != width)
            return false;
    return true;
}

// Writes the width into each present vertex and keeps no default, so a vertex added later has the
// widths given to addVertexAt.
Drft::ErrorStatus DrDbPolyline::setConstantWidth(double width)
{
    if (!isFinite(width) || width < 0)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    for (Vertex& v : vertices_)
        v.startWidth = v.endWidth = width;
    return Drft::eOk;
}

bool DrDbPolyline::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw || vertices_.size() < 2)
        return true;
    // Set before the geometry, since traits apply to what is drawn after them.
    setTraitsOn(draw->subEntityTraits(), thickness_);
    draw->geometry().pline(*this, 0, 0);
    return true;
}

void DrDbPolyline::list() const
{
    DrDbEntity::list();
    drdb::listText("", closed_ ? "Closed" : "Open");
    // Shows 0 when the widths differ, as the value getConstantWidth leaves behind would then be
    // just the first vertex's.
    drdb::listValue("Constant width", [this] {
        double w = 0;
        return getConstantWidth(w) ? w : 0.0;
    }());
    drdb::listValue("elevation", elevation_);
    for (unsigned i = 0; i < vertices_.size(); ++i) {
        drdb::listPoint("at point", world(vertices_[i].point));
        if (vertices_[i].bulge != 0.0)
            drdb::listValue("bulge", vertices_[i].bulge);
    }
}

// ---- vertices -------------------------------------------------------------------------

DrDbVertex::DrDbVertex() = default;
DrDbVertex::~DrDbVertex() = default;
DrRxClass* DrDbVertex::isA() const { return desc(); }
// Registered without a make function or a DXF name, unlike the vertex classes derived from it.
DrRxClass* DrDbVertex::desc() { return (DrDbEntity::desc(), drrx::builtinClass("DrDbVertex", "DrDbEntity")); }

DrDb2dVertex::DrDb2dVertex() = default;
// A constructor has no status to return, so a bulge or width that is not finite, or a width below
// 0, becomes 0. A width of -2 is stored as 0 here, while setStartWidth refuses it.
DrDb2dVertex::DrDb2dVertex(const DrGePoint3d& position, double bulge, double startWidth, double endWidth)
    : position_(position), bulge_(isFinite(bulge) ? bulge : 0.0),
      startWidth_(isFinite(startWidth) && startWidth > 0 ? startWidth : 0.0),
      endWidth_(isFinite(endWidth) && endWidth > 0 ? endWidth : 0.0)
{
}
DrDb2dVertex::~DrDb2dVertex() = default;
DrRxClass* DrDb2dVertex::isA() const { return desc(); }
DrRxClass* DrDb2dVertex::desc() { return (DrDbVertex::desc(), drrx::builtinClass("DrDb2dVertex", "DrDbVertex", make<DrDb2dVertex>, "VERTEX")); }
DrDb::Vertex2dType DrDb2dVertex::vertexType() const { assertReadEnabled(); return type_; }
// An enum variable can hold a number outside its enumerators, so the range is checked; the four
// kinds run from 0 to 3 without gaps.
Drft::ErrorStatus DrDb2dVertex::setVertexType(DrDb::Vertex2dType t)
{
    return change(this, t >= DrDb::k2dVertex && t <= DrDb::k2dCurveFitVertex, type_, t);
}
DrGePoint3d DrDb2dVertex::position() const { assertReadEnabled(); return position_; }
Drft::ErrorStatus DrDb2dVertex::setPosition(const DrGePoint3d& p) { return change(this, isFinite(p), position_, p); }
double DrDb2dVertex::bulge() const { assertReadEnabled(); return bulge_; }
Drft::ErrorStatus DrDb2dVertex::setBulge(double b) { return change(this, isFinite(b), bulge_, b); }
double DrDb2dVertex::startWidth() const { assertReadEnabled(); return startWidth_; }
Drft::ErrorStatus DrDb2dVertex::setStartWidth(double w) { return change(this, isFinite(w) && w >= 0, startWidth_, w); }
double DrDb2dVertex::endWidth() const { assertReadEnabled(); return endWidth_; }
Drft::ErrorStatus DrDb2dVertex::setEndWidth(double w) { return change(this, isFinite(w) && w >= 0, endWidth_, w); }
// Prints the position as stored, in plane coordinates, while the polyline's own list gives its
// vertices in world coordinates.
void DrDb2dVertex::list() const
{
    DrDbEntity::list();
    drdb::listPoint("at point", position_);
    drdb::listValue("bulge", bulge_);
    drdb::listInt("vertex type", type_);
}

DrDb3dPolylineVertex::DrDb3dPolylineVertex() = default;
DrDb3dPolylineVertex::DrDb3dPolylineVertex(const DrGePoint3d& position) : position_(position) {}
DrDb3dPolylineVertex::~DrDb3dPolylineVertex() = default;
DrRxClass* DrDb3dPolylineVertex::isA() const { return desc(); }
DrRxClass* DrDb3dPolylineVertex::desc()
{
    // Shares the DXF name VERTEX with DrDb2dVertex, so that name alone does not tell the two
    // classes apart; the class name does. POLYLINE is shared by the two owning polylines in the
    // same way.
    return (DrDbVertex::desc(), drrx::builtinClass("DrDb3dPolylineVertex", "DrDbVertex", make<DrDb3dPolylineVertex>, "VERTEX"));
}
DrDb::Vertex3dType DrDb3dPolylineVertex::vertexType() const { assertReadEnabled(); return type_; }
Drft::ErrorStatus DrDb3dPolylineVertex::setVertexType(DrDb::Vertex3dType t)
{
    return change(this, t >= DrDb::k3dSimpleVertex && t <= DrDb::k3dFitVertex, type_, t);
}
DrGePoint3d DrDb3dPolylineVertex::position() const { assertReadEnabled(); return position_; }
Drft::ErrorStatus DrDb3dPolylineVertex::setPosition(const DrGePoint3d& p) { return change(this, isFinite(p), position_, p); }
void DrDb3dPolylineVertex::list() const
{
    DrDbEntity::list();
    drdb::listPoint("at point", position_);
    drdb::listInt("vertex type", type_);
}

// ---- 2-D polyline ---------------------------------------------------------------------

DrDb2dPolyline::DrDb2dPolyline() = default;
DrDb2dPolyline::~DrDb2dPolyline() = default;
DrRxClass* DrDb2dPolyline::isA() const { return desc(); }
DrRxClass* DrDb2dPolyline::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDb2dPolyline", "DrDbCurve", make<DrDb2dPolyline>, "POLYLINE")); }
DrDb::Poly2dType DrDb2dPolyline::polyType() const { assertReadEnabled(); return type_; }
Drft::ErrorStatus DrDb2dPolyline::setPolyType(DrDb::Poly2dType t)
{
    return change(this, t >= DrDb::k2dSimplePoly && t <= DrDb::k2dCubicSplinePoly, type_, t);
}
bool DrDb2dPolyline::isClosed() const { assertReadEnabled(); return closed_; }
Drft::ErrorStatus DrDb2dPolyline::makeClosed() { return change(this, true, closed_, true); }
Drft::ErrorStatus DrDb2dPolyline::makeOpen() { return change(this, true, closed_, false); }
DrGeVector3d DrDb2dPolyline::normal() const { assertReadEnabled(); return normal_; }
Drft::ErrorStatus DrDb2dPolyline::setNormal(const DrGeVector3d& n) { return changeNormal(this, normal_, n); }
double DrDb2dPolyline::elevation() const { assertReadEnabled(); return elevation_; }
Drft::ErrorStatus DrDb2dPolyline::setElevation(double e) { return change(this, isFinite(e), elevation_, e); }
double DrDb2dPolyline::thickness() const { assertReadEnabled(); return thickness_; }
Drft::ErrorStatus DrDb2dPolyline::setThickness(double t) { return change(this, isFinite(t), thickness_, t); }
double DrDb2dPolyline::defaultStartWidth() const { assertReadEnabled(); return startWidth_; }
Drft::ErrorStatus DrDb2dPolyline::setDefaultStartWidth(double w) { return change(this, isFinite(w) && w >= 0, startWidth_, w); }
double DrDb2dPolyline::defaultEndWidth() const { assertReadEnabled(); return endWidth_; }
Drft::ErrorStatus DrDb2dPolyline::setDefaultEndWidth(double w) { return change(this, isFinite(w) && w >= 0, endWidth_, w); }

Drft::ErrorStatus DrDb2dPolyline::appendVertex(DrDbObjectId& id, DrDb2dVertex* vertex)
{
    return appendSubObject(this, id, vertex);
}
// For callers with no use for the new vertex's id; the work is done by the other overload.
Drft::ErrorStatus DrDb2dPolyline::appendVertex(DrDb2dVertex* vertex)
{
    DrDbObjectId ignored;
    return appendVertex(ignored, vertex);
}
DrDbObjectIterator* DrDb2dPolyline::vertexIterator() const
{
    assertReadEnabled();
    return new DrDbObjectIterator(subObjectIds());
}

Drft::ErrorStatus DrDb2dPolyline::openVertex(DrDb2dVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                             bool openErased) const
{
    // The polyline's own ids go along with the wanted one, which is how an id of some other object
    // can be told apart.
    return openOwned(this, subObjectIds(), vertex, id, mode, openErased);
}

// The vertex's z is ignored in favour of the elevation: position (1,2,9) at elevation 5 with
// normal (0,0,1) gives (1,2,5). The elevation and normal are this polyline's, so the vertex should
// be one of its own.
DrGePoint3d DrDb2dPolyline::vertexPosition(const DrDb2dVertex& vertex) const
{
    assertReadEnabled();
    const DrGePoint3d p = vertex.position();
    DrGePoint3d world(p.x, p.y, elevation_);
    return world.transformBy(drdb::ecsToWorld(normal_));
}

bool DrDb2dPolyline::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    std::vector<DrGePoint3d> points;
    std::vector<double> bulges;
    forEachSubObject([&](const DrDbObject* object) {
        const auto* vertex = dynamic_cast<const DrDb2dVertex*>(object);
        // Leaves before either vector grows, so points and bulges keep matching indexes. Fit
        // vertices are kept and drawn.
        if (!vertex || vertex->vertexType() == DrDb::k2dSplineCtlVertex)
            return;
        const DrGePoint3d p = vertex->position();
        // Stays in plane coordinates, because drawBulgedPath pushes the normal's transform itself;
        // vertexPosition here would apply the normal twice.
        points.emplace_back(p.x, p.y, elevation_);
        bulges.push_back(vertex->bulge());
    });
    // Counts only the vertices that were kept, so a polyline with nothing but control vertices
    // draws nothing.
    if (points.size() < 2)
        return true;
    setTraitsOn(draw->subEntityTraits(), thickness_);
    drawBulgedPath(draw, points, bulges, closed_, normal_);
    return true;
}

void DrDb2dPolyline::list() const
{
    DrDbEntity::list();
    drdb::listText("", closed_ ? "Closed" : "Open");
    drdb::listInt("polyline type", type_);
    drdb::listValue("elevation", elevation_);
    // Lists control vertices too, which worldDraw leaves out.
    forEachSubObject([&](const DrDbObject* object) {
        if (const auto* vertex = dynamic_cast<const DrDb2dVertex*>(object))
            drdb::listPoint("at point", vertexPosition(*vertex));
    });
}

// ---- 3-D polyline ---------------------------------------------------------------------

DrDb3dPolyline::DrDb3dPolyline() = default;
DrDb3dPolyline::~DrDb3dPolyline() = default;
DrRxClass* DrDb3dPolyline::isA() const { return desc(); }
DrRxClass* DrDb3dPolyline::desc() { return (DrDbCurve::desc(), drrx::builtinClass("DrDb3dPolyline", "DrDbCurve", make<DrDb3dPolyline>, "POLYLINE")); }
DrDb::Poly3dType DrDb3dPolyline::polyType() const { assertReadEnabled(); return type_; }
Drft::ErrorStatus DrDb3dPolyline::setPolyType(DrDb::Poly3dType t)
{
    return change(this, t >= DrDb::k3dSimplePoly && t <= DrDb::k3dCubicSplinePoly, type_, t);
}
bool DrDb3dPolyline::isClosed() const { assertReadEnabled(); return closed_; }
Drft::ErrorStatus DrDb3dPolyline::makeClosed() { return change(this, true, closed_, true); }
Drft::ErrorStatus DrDb3dPolyline::makeOpen() { return change(this, true, closed_, false); }

Drft::ErrorStatus DrDb3dPolyline::appendVertex(DrDbObjectId& id, DrDb3dPolylineVertex* vertex)
{
    return appendSubObject(this, id, vertex);
}
Drft::ErrorStatus DrDb3dPolyline::appendVertex(DrDb3dPolylineVertex* vertex)
{
    DrDbObjectId ignored;
    return appendVertex(ignored, vertex);
}
DrDbObjectIterator* DrDb3dPolyline::vertexIterator() const
{
    assertReadEnabled();
    return new DrDbObjectIterator(subObjectIds());
}
Drft::ErrorStatus DrDb3dPolyline::openVertex(DrDb3dPolylineVertex*& vertex, DrDbObjectId id, DrDb::OpenMode mode,
                                             bool openErased) const
{
    return openOwned(this, subObjectIds(), vertex, id, mode, openErased);
}

// The vertex positions are used as they are, with no elevation, normal or pushed transform, since
// this polyline need not be flat. It has no bulges either, so one call draws it all.
bool DrDb3dPolyline::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    std::vector<DrGePoint3d> points;
    forEachSubObject([&](const DrDbObject* object) {
        const auto* vertex = dynamic_cast<const DrDb3dPolylineVertex*>(object);
        if (vertex && vertex->vertexType() != DrDb::k3dControlVertex)
            points.push_back(vertex->position());
    });
    if (points.size() < 2)
        return true;
    // Done after the size check, or a lone vertex would count as two points. Three vertices,
    // closed, are drawn as four points.
    if (closed_)
        points.push_back(points.front());
    setTraitsOn(draw->subEntityTraits());
    draw->geometry().polyline(std::uint32_t(points.size()), points.data());
    return true;
}

void DrDb3dPolyline::list() const
{
    DrDbEntity::list();
    drdb::listText("", closed_ ? "Closed" : "Open");
    drdb::listInt("polyline type", type_);
    // Control vertices are listed here as well, though they are not drawn.
    forEachSubObject([&](const DrDbObject* object) {
        if (const auto* vertex = dynamic_cast<const DrDb3dPolylineVertex*>(object))
            drdb::listPoint("at point", vertex->position());
    });
}

// Written as a negated >= so that NaN fails too; a plain test for below 0 would let it through. No
// vertices counts as valid.
bool DrDbPolyline::widthsValid() const
{
    for (const Vertex& v : vertices_)
        if (!(v.startWidth >= 0) || !(v.endWidth >= 0))
            return false;
    return true;
}
