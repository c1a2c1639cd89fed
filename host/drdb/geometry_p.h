#pragma once
// The geometry of entities inside the library: an entity as pieces of geometry curves, from
// which extents, nearest points, parameters and intersections are worked out once for every
// class.
#include <memory>
#include <numbers>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/extents.h"
#include "host/drge/entity.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"

class DrDbEntity;
class DrDbCurve;
class DrDbSpline;
class DrGePlane;
class DrGeNurbCurve3d;

namespace drdb {

inline constexpr double kTwoPi = 2 * std::numbers::pi;

// One piece: a bounded geometry curve over [from, to] of its own parameters (to may lie
// below from when the entity runs the curve backwards), standing for the entity's
// parameters start to start + span.
struct Piece {
    std::unique_ptr<DrGeCurve3d> curve;
    double from = 0, to = 0;
    double start = 0, span = 0;
    // The curve's parameter for an entity parameter, and back.
    double curveParam(double param) const { return span > 0 ? from + (param - start) / span * (to - from) : from; }
    double entityParam(double g) const { return to != from ? start + (g - from) / (to - from) * span : start; }
    // d(curve parameter) / d(entity parameter).
    double rate() const { return span > 0 ? (to - from) / span : 0.0; }
};

struct Path {
    std::vector<Piece> pieces;
    std::vector<DrGePoint3d> dots;  // what is drawn as single points
    bool closed = false;
    // Takes the curve: the piece runs over [from, to] and stands for [start, start + span].
    void add(DrGeCurve3d* curve, double from, double to, double start, double span);
    void add(DrGeCurve3d* curve);  // over its whole interval, entity parameters the same
    bool empty() const { return pieces.empty() && dots.empty(); }
};

// A curve entity's own pieces with its parameters; false for a curve that is no curve (a
// line of no length, a polyline of fewer than two vertices, a spline without data).
bool curvePath(const DrDbCurve* curve, Path& path);
// Any entity: a curve's own pieces, else what it draws (block contents placed, text as its
// box, faces and meshes as their edges); false for a degenerate curve.
bool geometryOf(const DrDbEntity* entity, Path& path);
// What an entity draws, caught as pieces in world coordinates.
void drawnGeometry(const DrDbEntity* entity, Path& path);

void addExtents(const Piece& piece, DrDbExtents& extents);
void addExtents(const Path& path, DrDbExtents& extents);

// The pieces with the ends extended as intersectWith extends them.
Path extended(const Path& path);
// Appends where a meets b as points of a, in a's order; with a plane, as seen along its
// normal.
void intersect(const Path& a, const Path& b, const DrGePlane* plane, DrArray<DrGePoint3d>& points);
// The point of the path nearest the pick as seen along the direction; false for none.
bool nearest(const Path& path, const DrGePoint3d& pick, const DrGeVector3d& direction, DrGePoint3d& point);

// The clamped uniform B-spline of a frame of points (closed: wrapped round), of the degree
// or of fewer points' highest; null for fewer than two points.
DrGeNurbCurve3d* frameSpline(const std::vector<DrGePoint3d>& frame, int degree, bool closed);
// The pieces of a path as one NURBS curve: lines and arcs exactly (degree 2 where an arc is
// present), splines as they are; null when it cannot be joined.
DrGeNurbCurve3d* joinedNurbs(const Path& path);

}  // namespace drdb
