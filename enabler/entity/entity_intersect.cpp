// Where the custom entity's outline (its frame, or its shown clip boundary) meets another
// entity. The outline's edges are segments and are never extended. Lines, arcs, circles and
// polylines of straight and arc segments are met here; spline-fit polylines, turned into
// one curve by the host, and every other entity meet a line over each edge themselves.
#include <cmath>

#include "enabler/entity/raster_image_imp.h"
#include "host/drdb/curves.h"
#include "host/drdb/ecs.h"
#include "host/drdb/polylines.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent3d.h"

namespace {

// The host's answer for a null entity.
constexpr Drft::ErrorStatus kNullEntity = Drft::ErrorStatus(20);
// A bulge of no more than this is a straight segment.
constexpr double kStraightBulge = 1e-10;

bool extendsOther(DrDb::Intersect code) { return code == DrDb::kExtendArg || code == DrDb::kExtendBoth; }

// Another entity asked to meet the edges extends itself only.
DrDb::Intersect forOtherEntity(DrDb::Intersect code) { return extendsOther(code) ? DrDb::kExtendThis : code; }

// The outline's vertices with each vertex that repeats the one before it left out, so that
// no edge has zero length.
Drft::ErrorStatus outlineOf(const DrDbRasterImage* image, DrArray<DrGePoint3d>& vertices)
{
    DrArray<DrGePoint3d> all;
    if (const Drft::ErrorStatus status = image->getVertices(all))
        return status;
    for (const DrGePoint3d& p : all)
        if (vertices.isEmpty() || !p.isEqualTo(vertices.last(), DrGeContext::gTol))
            vertices.append(p);
    return Drft::eOk;
}

DrGePlane framePlane(const DrDbRasterImage* image)
{
    DrGePoint3d origin;
    DrGeVector3d u, v;
    image->getOrientation(origin, u, v);
    return DrGePlane(origin, u, v);
}

Drft::ErrorStatus intersectEdgesWithSegment(const DrDbRasterImage* image, const DrGeLineSeg3d& segment,
                                            DrDb::Intersect code, const DrGePlane* plane,
                                            DrArray<DrGePoint3d>& points)
{
    if (segment.length(0, 1, DrGeContext::gTol.equalPoint()) == 0)
        return Drft::eOk;
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = outlineOf(image, vertices))
        return status;
    const DrGeLine3d line(segment.startPoint(), segment.endPoint());
    const DrGeLinearEnt3d& other = extendsOther(code) ? static_cast<const DrGeLinearEnt3d&>(line) : segment;
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        const DrGeLineSeg3d edge(vertices[i], vertices[i + 1]);
        DrGePoint3d onEdge, onOther;
        const bool met = plane ? edge.projIntersectWith(other, plane->normal(), onEdge, onOther, DrGeContext::gTol)
                               : edge.intersectWith(other, onEdge, DrGeContext::gTol);
        if (met)
            points.append(onEdge);
    }
    return Drft::eOk;
}

// Seen along a plane's normal, the points appended are the edge's, which line up with the
// arc's, as for every other kind of entity.
Drft::ErrorStatus intersectEdgesWithCurve(const DrDbRasterImage* image, const DrGeCircArc3d& curve,
                                          const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = outlineOf(image, vertices))
        return status;
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        const DrGeLineSeg3d edge(vertices[i], vertices[i + 1]);
        int count = 0;
        DrGePoint3d p1, p2, onEdge1, onEdge2;
        if (plane) {
            if (!curve.projIntersectWith(edge, plane->normal(), count, p1, p2, onEdge1, onEdge2, DrGeContext::gTol))
                continue;
            p1 = onEdge1;
            p2 = onEdge2;
        } else if (!curve.intersectWith(edge, count, p1, p2, DrGeContext::gTol)) {
            continue;
        }
        if (count >= 1)
            points.append(p1);
        if (count >= 2)
            points.append(p2);
    }
    return Drft::eOk;
}

Drft::ErrorStatus intersectEdgesWithArc(const DrDbRasterImage* image, const DrGeCircArc3d& arc, DrDb::Intersect code,
                                        const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    if (!extendsOther(code))
        return intersectEdgesWithCurve(image, arc, plane, points);
    return intersectEdgesWithCurve(image, DrGeCircArc3d(arc.center(), arc.normal(), arc.radius()), plane, points);
}

Drft::ErrorStatus intersectEdgesWithCircle(const DrDbRasterImage* image, const DrGeCircArc3d& circle,
                                           const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    return intersectEdgesWithCurve(image, circle, plane, points);
}

// Where the unbounded line meets the outline's edges.
Drft::ErrorStatus intersectEdgesWithLine(const DrDbRasterImage* image, const DrGeLine3d& line,
                                         DrArray<DrGePoint3d>& candidates)
{
    if (line.length(0, 1, DrGeContext::gTol.equalPoint()) == 0)
        return Drft::eOk;
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = outlineOf(image, vertices))
        return status;
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        DrGePoint3d point;
        if (DrGeLineSeg3d(vertices[i], vertices[i + 1]).intersectWith(line, point, DrGeContext::gTol))
            candidates.append(point);
    }
    return Drft::eOk;
}

// The points another entity found, seen along the plane's normal, are its own; each is
// replaced by the outline's point that lines up with it.
Drft::ErrorStatus moveOntoOutline(const DrDbRasterImage* image, const DrGePlane& plane, DrArray<DrGePoint3d>& points,
                                  int from)
{
    const DrGeVector3d normal = plane.normal();
    const DrGePlane imagePlane = framePlane(image);
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = outlineOf(image, vertices))
        return status;
    for (int k = from; k < points.length(); ++k) {
        const DrGePoint3d p = points[k].orthoProject(plane);
        DrArray<DrGePoint3d> candidates;
        if (const Drft::ErrorStatus status = intersectEdgesWithLine(image, DrGeLine3d(p, normal), candidates))
            return status;
        const DrGePoint3d q = p.project(imagePlane, normal);
        // A point that lines up with no edge (rounding kept them apart) goes to the outline's
        // point nearest where it meets the image's plane.
        if (candidates.isEmpty())
            for (int i = 0; i + 1 < vertices.length(); ++i)
                candidates.append(DrGeLineSeg3d(vertices[i], vertices[i + 1]).closestPointTo(q, DrGeContext::gTol));
        if (candidates.isEmpty())
            continue;
        int nearest = 0;
        for (int c = 1; c < candidates.length(); ++c)
            if (candidates[c].distanceTo(q) < candidates[nearest].distanceTo(q))
                nearest = c;
        points[k] = candidates[nearest];
    }
    return Drft::eOk;
}

// A line over each edge of the outline, lying in the image's plane, met by the entity.
Drft::ErrorStatus entityMeetsEdges(const DrDbRasterImage* image, const DrDbEntity* other, DrDb::Intersect code,
                                   const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = outlineOf(image, vertices))
        return status;
    const DrGeVector3d normal = framePlane(image).normal();
    const int from = points.length();
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        DrDbLine edge(vertices[i], vertices[i + 1]);
        edge.setNormal(normal);
        const Drft::ErrorStatus status = plane ? other->intersectWith(&edge, forOtherEntity(code), *plane, points, 0, 0)
                                               : other->intersectWith(&edge, forOtherEntity(code), points, 0, 0);
        if (status != Drft::eOk)
            return status;
    }
    return plane ? moveOntoOutline(image, *plane, points, from) : Drft::eOk;
}

// Polylines the host must turn into one curve first: spline-fit ones.
Drft::ErrorStatus intersectConverted(const DrDbRasterImage* image, const DrDbCurve* polyline, DrDb::Intersect code,
                                     const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    DrDbSpline* curve = nullptr;
    if (const Drft::ErrorStatus status = polyline->getSpline(curve)) {
        delete curve;
        return status;
    }
    DrArray<DrGePoint3d> vertices;
    outlineOf(image, vertices);
    const DrGeVector3d normal = framePlane(image).normal();
    const int from = points.length();
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        DrDbLine edge(vertices[i], vertices[i + 1]);
        edge.setNormal(normal);
        if (plane)
            curve->intersectWith(&edge, forOtherEntity(code), *plane, points, 0, 0);
        else
            curve->intersectWith(&edge, forOtherEntity(code), points, 0, 0);
    }
    delete curve;
    return plane ? moveOntoOutline(image, *plane, points, from) : Drft::eOk;
}

// The arc of a 2-D polyline's segment from start to end (world points), built in the
// polyline's plane and brought back to world coordinates: it runs from the start vertex to
// the end vertex, clockwise about the normal for a negative bulge.
bool bulgeArc(const DrGePoint3d& start, const DrGePoint3d& end, double bulge, const DrGeVector3d& normal,
              DrGeCircArc3d& arc)
{
    const double n[3] = {normal.x, normal.y, normal.z};
    double s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
    if (!drdbWcs2Ecs(s, s, n, false) || !drdbWcs2Ecs(e, e, n, false))
        return false;
    const DrGePoint2d from(s[0], s[1]), to(e[0], e[1]);
    if (from.isEqualTo(to, DrGeContext::gTol))
        return false;
    const DrGeCircArc2d planar(from, to, bulge, true);
    const DrGePoint2d c = planar.center(), p = planar.startPoint();
    double center[3] = {c.x, c.y, s[2]}, startPoint[3] = {p.x, p.y, s[2]};
    double axis[3] = {0, 0, planar.isClockWise() ? -1.0 : 1.0};
    drdbEcs2Wcs(center, center, n, false);
    drdbEcs2Wcs(startPoint, startPoint, n, false);
    drdbEcs2Wcs(axis, axis, n, true);
    const DrGePoint3d worldCenter(center[0], center[1], center[2]);
    const DrGePoint3d worldStart(startPoint[0], startPoint[1], startPoint[2]);
    arc.set(worldCenter, DrGeVector3d(axis[0], axis[1], axis[2]), worldStart - worldCenter,
            worldStart.distanceTo(worldCenter), 0, planar.endAng() - planar.startAng());
    return true;
}

// The vertices of a polyline in order, erased ones passed over, each opened for read and
// closed again.
template <typename Polyline, typename Vertex, typename Take>
Drft::ErrorStatus walkVertices(const Polyline* polyline, Take take)
{
    DrDbObjectIterator* it = polyline->vertexIterator();
    Drft::ErrorStatus status = Drft::eOk;
    for (it->start(); !it->done(); it->step()) {
        if (it->objectId().isErased())
            continue;
        Vertex* vertex = nullptr;
        if ((status = polyline->openVertex(vertex, it->objectId(), DrDb::kForRead)) != Drft::eOk)
            break;
        take(*vertex);
        vertex->close();
    }
    delete it;
    return status;
}

// Positions in world coordinates, whatever the polyline's plane.
Drft::ErrorStatus polyline2dVertices(const DrDb2dPolyline* polyline, DrArray<DrGePoint3d>& positions,
                                     DrArray<double>& bulges)
{
    return walkVertices<DrDb2dPolyline, DrDb2dVertex>(polyline, [&](const DrDb2dVertex& vertex) {
        positions.append(polyline->vertexPosition(vertex));
        bulges.append(vertex.bulge());
    });
}

Drft::ErrorStatus polyline3dVertices(const DrDb3dPolyline* polyline, DrArray<DrGePoint3d>& positions)
{
    return walkVertices<DrDb3dPolyline, DrDb3dPolylineVertex>(
        polyline, [&](const DrDb3dPolylineVertex& vertex) { positions.append(vertex.position()); });
}

// Only the last segment takes the caller's extension: the polyline is extended at its end.
DrDb::Intersect segmentCode(int segment, int segments, DrDb::Intersect code)
{
    return segment == segments - 1 ? code : DrDb::kOnBothOperands;
}

Drft::ErrorStatus intersect2dPolyline(const DrDbRasterImage* image, const DrDb2dPolyline* polyline,
                                      DrDb::Intersect code, const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    DrArray<DrGePoint3d> outline;
    if (const Drft::ErrorStatus status = image->getVertices(outline))
        return status;
    const DrGeVector3d normal = polyline->normal();
    switch (polyline->polyType()) {
    case DrDb::k2dSimplePoly:
    case DrDb::k2dFitCurvePoly: break;
    case DrDb::k2dQuadSplinePoly:
    case DrDb::k2dCubicSplinePoly: return intersectConverted(image, polyline, code, plane, points);
    default: return Drft::eInvalidInput;
    }
    DrArray<DrGePoint3d> positions;
    DrArray<double> bulges;
    if (const Drft::ErrorStatus status = polyline2dVertices(polyline, positions, bulges))
        return status;
    // The closing segment of a closed polyline is not met.
    const int segments = positions.length() - 1;
    for (int i = 0; i < segments; ++i) {
        const DrDb::Intersect segmentType = segmentCode(i, segments, code);
        DrGeCircArc3d arc;
        if (std::fabs(bulges[i]) > kStraightBulge) {
            if (bulgeArc(positions[i], positions[i + 1], bulges[i], normal, arc))
                intersectEdgesWithArc(image, arc, segmentType, plane, points);
        } else {
            intersectEdgesWithSegment(image, DrGeLineSeg3d(positions[i], positions[i + 1]), segmentType, plane,
                                      points);
        }
    }
    return Drft::eOk;
}

Drft::ErrorStatus intersect3dPolyline(const DrDbRasterImage* image, const DrDb3dPolyline* polyline,
                                      DrDb::Intersect code, const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    DrArray<DrGePoint3d> outline;
    if (const Drft::ErrorStatus status = image->getVertices(outline))
        return status;
    switch (polyline->polyType()) {
    case DrDb::k3dSimplePoly: break;
    case DrDb::k3dQuadSplinePoly:
    case DrDb::k3dCubicSplinePoly: return intersectConverted(image, polyline, code, plane, points);
    default: return Drft::eInvalidInput;
    }
    DrArray<DrGePoint3d> positions;
    if (const Drft::ErrorStatus status = polyline3dVertices(polyline, positions))
        return status;
    const int segments = positions.length() - 1;
    for (int i = 0; i < segments; ++i) {
        const Drft::ErrorStatus status = intersectEdgesWithSegment(
            image, DrGeLineSeg3d(positions[i], positions[i + 1]), segmentCode(i, segments, code), plane, points);
        if (status != Drft::eOk)
            return status;
    }
    return Drft::eOk;
}

Drft::ErrorStatus intersectImage(const DrDbRasterImage* image, const DrDbEntity* other, DrDb::Intersect code,
                                 const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    image->assertReadEnabled();
    if (!other)
        return kNullEntity;
    if (const auto* line = dynamic_cast<const DrDbLine*>(other))
        return intersectEdgesWithSegment(image, DrGeLineSeg3d(line->startPoint(), line->endPoint()), code, plane,
                                         points);
    if (const auto* arc = dynamic_cast<const DrDbArc*>(other)) {
        const DrGeCircArc3d curve(arc->center(), arc->normal(), arc->normal().perpVector(), arc->radius(),
                                  arc->startAngle(), arc->endAngle());
        return intersectEdgesWithArc(image, curve, code, plane, points);
    }
    if (const auto* circle = dynamic_cast<const DrDbCircle*>(other))
        return intersectEdgesWithCircle(image, DrGeCircArc3d(circle->center(), circle->normal(), circle->radius()),
                                        plane, points);
    if (const auto* polyline = dynamic_cast<const DrDb2dPolyline*>(other))
        return intersect2dPolyline(image, polyline, code, plane, points);
    if (const auto* polyline = dynamic_cast<const DrDb3dPolyline*>(other))
        return intersect3dPolyline(image, polyline, code, plane, points);
    return entityMeetsEdges(image, other, code, plane, points);
}

}  // namespace

Drft::ErrorStatus VexiDbImpRasterImage::intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                                      const DrGePlane& plane, DrArray<DrGePoint3d>& points, int,
                                                      int) const
{
    return intersectImage(self(), other, type, &plane, points);
}

Drft::ErrorStatus VexiDbImpRasterImage::intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                                      DrArray<DrGePoint3d>& points, int, int) const
{
    return intersectImage(self(), other, type, nullptr, points);
}
