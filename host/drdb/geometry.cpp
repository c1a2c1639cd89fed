/*
 * Turns entities into paths, made of curve pieces and loose dots in world coordinates, and
 * computes with them: extents, extension, intersections, the nearest point to a pick, and a joined
 * NURBS curve. geometryOf takes a curve's pieces from curvePath and obtains those of other
 * entities by having them draw into a geometry that records instead of displaying. A piece has two
 * parametrisations: from and to on its own curve, which may run downwards, and start and span
 * along the entity. Most calculations branch on the kind of curve, with exact formulas for lines,
 * circles and ellipses and sampling for the rest.
 */
#include "host/drdb/geometry_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/drdb/gi.h"
#include "host/drdb/polylines.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/knot_vector.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/nurb_curve3d.h"
#include "host/drge/plane.h"

namespace drdb {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The curve's whole parameter range. A line or ray has an infinite bound, so callers that may get
// one test the results with std::isfinite.
void interval(const DrGeCurve3d& curve, double& lo, double& hi)
{
    DrGeInterval range;
    curve.getInterval(range);
    lo = range.lowerBound(), hi = range.upperBound();
}

// Covers lines, rays and segments alike, so true says nothing about the curve having ends. The
// casts to DrGeLinearEnt3d further down depend on this test.
bool isLinear(const DrGeCurve3d& c) { return c.isKindOf(DrGe::kLinearEnt3d); }
bool isCircular(const DrGeCurve3d& c) { return c.isKindOf(DrGe::kCircArc3d); }
bool isElliptical(const DrGeCurve3d& c) { return c.isKindOf(DrGe::kEllipArc3d); }

// The normal of a planar piece; the zero vector for one that has no plane of its own.
DrGeVector3d planeNormal(const DrGeCurve3d& c)
{
    if (isCircular(c))
        return static_cast<const DrGeCircArc3d&>(c).normal();
    // The first normal() fetches the ellipse's normal, the second scales it to unit length.
    if (isElliptical(c))
        return static_cast<const DrGeEllipArc3d&>(c).normal().normal();
    // Lines and splines end here, even a spline that happens to lie in a plane. Callers test the
    // result with isZeroLength before they divide by it or project along it.
    return {};
}

}  // namespace

// The path takes ownership of the curve, so the caller must not delete it. A from above to is
// allowed and means that the piece runs against its curve.
void Path::add(DrGeCurve3d* curve, double from, double to, double start, double span)
{
    Piece piece;
    piece.curve.reset(curve);
    piece.from = from, piece.to = to, piece.start = start, piece.span = span;
    pieces.push_back(std::move(piece));
}

// Uses the curve's own parameters as the entity's: an arc over [1, 4] gets start 1 and span 3. The
// curve must have finite bounds, or the span would be infinite.
void Path::add(DrGeCurve3d* curve)
{
    double lo = 0, hi = 0;
    interval(*curve, lo, hi);
    add(curve, lo, hi, lo, hi - lo);
}

// ---- pieces of what an entity draws ----------------------------------------------------

namespace {

struct Capture;

// Capturing concerns shape alone, so whatever an entity sets here is dropped and what it reads
// back is a fixed default, not the value it has just set.
class CaptureTraits final : public DrGiDrawableTraits {
public:
    void setColor(std::uint16_t) override {}
    void setTrueColor(const DrCmEntityColor&) override {}
    void setLayer(DrDbObjectId) override {}
    void setLineType(DrDbObjectId) override {}
    void setSelectionMarker(std::intptr_t) override {}
    void setFillType(DrGiFillType) override {}
    void setLineWeight(DrDb::LineWeight) override {}
    void setLineTypeScale(double) override {}
    void setThickness(double) override {}
    std::uint16_t color() const override { return 256; }
    DrCmEntityColor trueColor() const override { return {}; }
    DrDbObjectId layerId() const override { return {}; }
    DrDbObjectId lineTypeId() const override { return {}; }
    DrGiFillType fillType() const override { return kDrGiFillNever; }
    DrDb::LineWeight lineWeight() const override { return DrDb::kLnWtByLayer; }
    double lineTypeScale() const override { return 1.0; }
    double thickness() const override { return 0.0; }
};

// Passes on the entity's database, which is null for an entity that is not in one; a drawable that
// asks for it here has to cope with that.
class CaptureContext final : public DrGiContext {
public:
    explicit CaptureContext(DrDbDatabase* db) : db_(db) {}
    bool isPsOut() const override { return false; }
    bool isPlotGeneration() const override { return false; }
    DrDbDatabase* database() const override { return db_; }
    bool isBoundaryClipping() const override { return false; }

private:
    DrDbDatabase* db_;
};

// A world geometry that keeps what is drawn as pieces in world coordinates.
class CaptureGeometry final : public DrGiWorldGeometry {
public:
    // Holds references only: the path and the draw object must outlive this geometry.
    CaptureGeometry(Path& path, DrGiWorldDraw& draw) : path_(path), draw_(draw) {}
    void getModelToWorldTransform(DrGeMatrix3d& m) const override { m = stack_.back(); }
    void getWorldToModelTransform(DrGeMatrix3d& m) const override { m = stack_.back().inverse(); }
    bool pushModelTransform(const DrGeMatrix3d& m) override
    {
        // The new map goes on the right, so it applies to a point first and the outer maps after
        // it. With a shift by (10, 0, 0) pushed and then a scale by 2, the point (1, 0, 0) becomes
        // (2, 0, 0) and then (12, 0, 0). The top of the stack is thus the complete map to the
        // world.
        stack_.push_back(stack_.back() * m);
        return true;
    }
    bool pushModelTransform(const DrGeVector3d& normal) override
    {
        return pushModelTransform(DrGeMatrix3d::planeToWorld(normal));
    }
    bool popModelTransform() override
    {
        // The identity at the bottom stays, so a pop without a push does no harm and stack_.back()
        // remains valid.
        if (stack_.size() > 1)
            stack_.pop_back();
        return true;
    }
    bool circle(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c) const override
    {
        DrGeCircArc3d arc(a, b, c);
        // The three-point constructor gives the arc from a through b to c; opening the angles to a
        // full turn makes it the circle.
        arc.setAngles(0, kTwoPi);
        addArc(arc);
        return false;
    }
    bool circle(const DrGePoint3d& center, double radius, const DrGeVector3d& normal) const override
    {
        addArc(DrGeCircArc3d(center, normal, radius));
        return false;
    }
    // The arc type is ignored: the arc itself is kept, without the chord or the radii that would
    // close it.
    bool circularArc(const DrGePoint3d& start, const DrGePoint3d& point, const DrGePoint3d& end,
                     DrGiArcType) const override
    {
        addArc(DrGeCircArc3d(start, point, end));
        return false;
    }
    bool circularArc(const DrGePoint3d& center, double radius, const DrGeVector3d& normal,
                     const DrGeVector3d& startVector, double sweep, DrGiArcType) const override
    {
        // Angles count from startVector, so the arc runs from 0 to sweep.
        addArc(DrGeCircArc3d(center, normal, startVector, radius, 0, sweep));
        return false;
    }
    bool polyline(std::uint32_t count, const DrGePoint3d* points, const DrGeVector3d*, std::intptr_t) const override
    {
        addChain(count, points, false);
        return false;
    }
    bool polygon(std::uint32_t count, const DrGePoint3d* points) const override
    {
        addChain(count, points, true);
        return false;
    }
    bool mesh(std::uint32_t rows, std::uint32_t columns, const DrGePoint3d* points, const DrGiEdgeData*,
              const DrGiFaceData*, const DrGiVertexData*, bool) const override
    {
        if (!points)
            return false;
        // Points are stored row by row. Each vertex draws the edge to its right and the edge to
        // the next row, so no edge comes twice: 2 rows of 3 columns give 4 edges along the rows
        // and 3 across them.
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c) {
                const DrGePoint3d& p = points[r * columns + c];
                if (c + 1 < columns)
                    addSegment(p, points[r * columns + c + 1]);
                if (r + 1 < rows)
                    addSegment(p, points[(r + 1) * columns + c]);
            }
        return false;
    }
    bool shell(std::uint32_t vertexCount, const DrGePoint3d* points, std::uint32_t size, const std::int32_t* faces,
               const DrGiEdgeData*, const DrGiFaceData*, const DrGiVertexData*, const resbuf*, bool) const override
    {
        if (!points || !faces)
            return false;
        // The list holds, for each face, a corner count and then that many vertex indices: {4, 0,
        // 1, 2, 3} is one quadrilateral. A negative count is taken by its size. An edge shared by
        // two faces is added once for each.
        for (std::uint32_t at = 0; at < size;) {
            const std::uint32_t n = std::uint32_t(std::abs(faces[at]));
            // A zero count, or a face that would run past the list, ends the walk; the edges found
            // so far are kept. In the example above at + n is 4 and size is 5, so the face just
            // fits.
            if (n == 0 || at + n >= size)
                break;
            for (std::uint32_t k = 0; k < n; ++k) {
                // The remainder brings the last corner back to the first, which closes the face.
                const std::int32_t i = faces[at + 1 + k], j = faces[at + 1 + (k + 1) % n];
                // An index outside the vertices drops just the edges that use it, not the whole
                // face.
                if (i >= 0 && j >= 0 && std::uint32_t(i) < vertexCount && std::uint32_t(j) < vertexCount)
                    addSegment(points[i], points[j]);
            }
            at += n + 1;
        }
        return false;
    }
    bool text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
              const char* message, std::int32_t length, bool, const DrGiTextStyle& style) const override
    {
        DrGePoint2d lowerLeft, upperRight;
        // Text counts as the rectangle its style measures; the letters' own outlines are not
        // captured.
        style.extents(message, length, lowerLeft, upperRight);
        addBox(position, normal, direction, lowerLeft, upperRight);
        return false;
    }
    bool text(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction, double height,
              double width, double, const char*) const override
    {
        // With no style to measure by, the rectangle is the given width and height, with its lower
        // left corner at the position.
        addBox(position, normal, direction, DrGePoint2d(0, 0), DrGePoint2d(width, height));
        return false;
    }
    // Infinite lines bound nothing and meet everything: they are left out.
    bool xline(const DrGePoint3d&, const DrGePoint3d&) const override { return false; }
    bool ray(const DrGePoint3d&, const DrGePoint3d&) const override { return false; }
    bool pline(const DrDbPolyline& polyline, std::uint32_t, std::uint32_t) const override
    {
        // The polyline's pieces are built in a temporary path, and addCurve copies each one
        // through the current transform. The temporary path then frees its own curves.
        Path own;
        if (curvePath(&polyline, own))
            for (Piece& piece : own.pieces)
                addCurve(*piece.curve);
        return false;
    }
    bool draw(DrGiDrawable* drawable) const override
    {
        // A nested drawable draws into the same CaptureDraw, so its pieces join the same path
        // under the transform current at this moment.
        if (drawable)
            drawable->worldDraw(&draw_);
        return false;
    }
    // Clipping is not applied: shapes are captured whole even where a boundary would hide part of
    // them.
    bool pushClipBoundary(DrGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
    void setExtents(DrGePoint3d*) const override {}
    void setModelToWorldTransform(const DrGeMatrix3d&) override {}

private:
    const DrGeMatrix3d& current() const { return stack_.back(); }
    // Works on a copy, so the caller's curve keeps its place, and gives that copy to the path,
    // which owns it from then on.
    void addCurve(const DrGeCurve3d& curve) const
    {
        DrGeCurve3d* placed = static_cast<DrGeCurve3d*>(curve.copy());
        // An arc cannot stay an arc under a map that does not keep circles round.
        if (isCircular(curve) && !current().isUniScaledOrtho()) {
            // A unit circle scaled by 2 along x alone becomes an ellipse with radii 2 and 1. The
            // change of type has to come before the transform, which a circle could not represent.
            delete placed;
            placed = new DrGeEllipArc3d(static_cast<const DrGeCircArc3d&>(curve));
        }
        placed->transformBy(current());
        path_.add(placed);
    }
    void addArc(const DrGeCircArc3d& arc) const { addCurve(arc); }
    void addSegment(const DrGePoint3d& a, const DrGePoint3d& b) const
    {
        DrGePoint3d p = a, q = b;
        // The ends are compared after the transform, because a map can shrink a segment to
        // nothing. Such a segment becomes a dot, since a line needs two distinct points for its
        // direction.
        p.transformBy(current()), q.transformBy(current());
        if (p.isEqualTo(q))
            path_.dots.push_back(p);
        else
            path_.add(new DrGeLineSeg3d(p, q));
    }
    void addChain(std::uint32_t count, const DrGePoint3d* points, bool closed) const
    {
        if (!points || count == 0)
            return;
        // A single point goes through addSegment with equal ends and so ends up as a dot.
        if (count == 1)
            return addSegment(points[0], points[0]);
        for (std::uint32_t i = 0; i + 1 < count; ++i)
            addSegment(points[i], points[i + 1]);
        // With two points the closing segment would run back over the first one, so it is left
        // out.
        if (closed && count > 2)
            addSegment(points[count - 1], points[0]);
    }
    void addBox(const DrGePoint3d& position, const DrGeVector3d& normal, const DrGeVector3d& direction,
                const DrGePoint2d& lowerLeft, const DrGePoint2d& upperRight) const
    {
        // y is perpendicular to both the normal and the direction, and both axes have unit length,
        // so the 2D corners keep their size in the entity's units.
        const DrGeVector3d x = direction.normal(), y = normal.crossProduct(direction).normal();
        // The corners go round the box in order, as addChain joins neighbours; another order would
        // draw the diagonals.
        const DrGePoint3d corners[4] = {position + x * lowerLeft.x + y * lowerLeft.y,
                                        position + x * upperRight.x + y * lowerLeft.y,
                                        position + x * upperRight.x + y * upperRight.y,
                                        position + x * lowerLeft.x + y * upperRight.y};
        addChain(4, corners, true);
    }

    Path& path_;
    // Needed by draw, which hands this object to nested drawables.
    DrGiWorldDraw& draw_;
    std::vector<DrGeMatrix3d> stack_{DrGeMatrix3d::kIdentity};
};

class CaptureDraw final : public DrGiWorldDraw {
public:
    // The geometry receives *this before construction has finished, which works because its
    // constructor stores the reference and calls nothing on it.
    CaptureDraw(Path& path, DrDbDatabase* db) : context_(db), geometry_(path, *this) {}
    DrGiRegenType regenType() const override { return kDrGiStandardDisplay; }
    bool regenAbort() const override { return false; }
    DrGiSubEntityTraits& subEntityTraits() const override { return traits_; }
    DrGiGeometry* rawGeometry() const override { return &geometry_; }
    bool isDragging() const override { return false; }
    double deviation(DrGiDeviationType, const DrGePoint3d&) const override { return 0.0; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    DrGiContext* context() override { return &context_; }
    DrGiWorldGeometry& geometry() const override { return geometry_; }

private:
    // Mutable because the interface's const accessors must hand out non-const references to the
    // traits and the geometry.
    mutable CaptureTraits traits_;
    CaptureContext context_;
    mutable CaptureGeometry geometry_;
};

}  // namespace

void drawnGeometry(const DrDbEntity* entity, Path& path)
{
    // The result of worldDraw is ignored, and whatever was drawn before it returned stays in the
    // path.
    CaptureDraw draw(path, entity->isDatabaseResident() ? entity->database() : nullptr);
    // Drawing only reads the entity; the drawing interface takes it as a drawable.
    const_cast<DrDbEntity*>(entity)->worldDraw(&draw);
}

// False means that curvePath could not describe a curve. Any other entity gives true even when it
// drew nothing, so a caller has to be ready for an empty path. Captured pieces carry their curves'
// own parameters, not parameters of the entity.
bool geometryOf(const DrDbEntity* entity, Path& path)
{
    if (const auto* curve = dynamic_cast<const DrDbCurve*>(entity))
        return curvePath(curve, path);
    drawnGeometry(entity, path);
    return true;
}

// ---- extents --------------------------------------------------------------------------

namespace {

// Endpoints and the points where each coordinate turns, of the arc's angles.
void ellipseExtents(const DrGeEllipArc3d& arc, double from, double to, DrDbExtents& extents)
{
    // A piece may run backwards, while the loop below climbs from the lower angle to the upper.
    if (from > to)
        std::swap(from, to);
    extents.addPoint(arc.evalPoint(from));
    extents.addPoint(arc.evalPoint(to));
    for (int k = 0; k < 3; ++k) {
        // Along axis k the ellipse is its center plus a cos t + b sin t, which turns where tan t =
        // b / a: at atan2(b, a) and every half turn from there.
        const double a = arc.majorRadius() * arc.majorAxis()[k], b = arc.minorRadius() * arc.minorAxis()[k];
        // The arc is flat along this axis, so its ends already give the coordinate.
        if (a == 0 && b == 0)
            continue;
        const double turn = std::atan2(b, a);
        // Starts at the first turn not below from. With from 0, to pi and turn -pi/2, the quotient
        // is 0.5, rounded up to 1, so t starts at pi/2; the next, 3pi/2, is past the end.
        for (double t = turn + kPi * std::ceil((from - turn) / kPi); t <= to; t += kPi)
            extents.addPoint(arc.evalPoint(t));
    }
}

}  // namespace

void addExtents(const Piece& piece, DrDbExtents& extents)
{
    const DrGeCurve3d& c = *piece.curve;
    if (isLinear(c)) {
        extents.addPoint(c.evalPoint(piece.from));
        extents.addPoint(c.evalPoint(piece.to));
    } else if (isCircular(c)) {
        // The circle is handled as an ellipse with equal radii. This relies on the conversion
        // keeping the arc's angles as parameters, since from and to are passed on unchanged.
        ellipseExtents(DrGeEllipArc3d(static_cast<const DrGeCircArc3d&>(c)), piece.from, piece.to, extents);
    } else if (isElliptical(c)) {
        ellipseExtents(static_cast<const DrGeEllipArc3d&>(c), piece.from, piece.to, extents);
    } else {
        DrArray<DrGePoint3d> points;
        DrArray<double> params;
        DrDbExtents rough;
        // The first sampling has a fixed tolerance of 1.0 and serves to measure the curve. The
        // second uses a ten-millionth of that size: a curve 100 across is sampled to 1e-5. The
        // samples lie on the curve, so the box can fall short of an extreme by a small amount of
        // that order.
        c.getSamplePoints(std::min(piece.from, piece.to), std::max(piece.from, piece.to), 1.0, points, params);
        for (const DrGePoint3d& p : points)
            rough.addPoint(p);
        // The fallback of 1.0 and the floor of 1e-9 below keep the tolerance above zero for a
        // curve with no samples or no size.
        const double size = rough.isEmpty() ? 1.0 : rough.minPoint().distanceTo(rough.maxPoint());
        c.getSamplePoints(std::min(piece.from, piece.to), std::max(piece.from, piece.to),
                          std::max(size, 1e-9) * 1e-7, points, params);
        for (const DrGePoint3d& p : points)
            extents.addPoint(p);
    }
}

// Adds to the extents without clearing them, so several paths can be gathered into one box. An
// empty path leaves it as it was.
void addExtents(const Path& path, DrDbExtents& extents)
{
    for (const Piece& piece : path.pieces)
        addExtents(piece, extents);
    for (const DrGePoint3d& dot : path.dots)
        extents.addPoint(dot);
}

// ---- extension ------------------------------------------------------------------------

namespace {

// A piece owns its curve, so a copied piece needs a curve of its own.
Piece copyOf(const Piece& piece)
{
    Piece copy;
    copy.curve.reset(static_cast<DrGeCurve3d*>(piece.curve->copy()));
    copy.from = piece.from, copy.to = piece.to, copy.start = piece.start, copy.span = piece.span;
    return copy;
}

// The piece beyond its ends: a segment to the whole line (or, at one end of a longer path,
// to the ray from its inner end outwards), an arc to its whole curve.
Piece extendedPiece(const Piece& piece, int end)
{
    const DrGeCurve3d& c = *piece.curve;
    DrGeCurve3d* whole = nullptr;
    if (isLinear(c)) {
        const DrGePoint3d p = c.evalPoint(piece.from), q = c.evalPoint(piece.to);
        // end is -1 for the first piece of a path, 1 for the last and 0 for one that is both. Each
        // ray starts at the joint with the neighbouring piece, so the extension goes outwards and
        // not back through the path.
        if (end < 0)
            whole = new DrGeRay3d(q, p - q);
        else if (end > 0)
            whole = new DrGeRay3d(p, q - p);
        else
            whole = new DrGeLine3d(p, q);
    } else if (isCircular(c) || isElliptical(c)) {
        whole = c.unboundedCopy();
    }
    // Splines, and a curve that yields no unbounded copy, stay as long as they were.
    if (!whole)
        return copyOf(piece);
    Piece out;
    out.curve.reset(whole);
    interval(*whole, out.from, out.to);
    out.start = piece.start, out.span = piece.span;
    if (isLinear(c)) {
        // Keep the entity's parameters along the line: 0 and 1 at the piece's ends.
        out.from = whole->paramOf(c.evalPoint(piece.from));
        out.to = whole->paramOf(c.evalPoint(piece.to));
    } else {
        // Goes a full turn from the same start in the piece's own direction. The span grows in
        // proportion, so that a point keeps its entity parameter: a quarter arc from 0 to pi/2
        // with span 1 becomes 0 to 2pi with span 4. The tiny floor avoids dividing by zero when
        // from equals to.
        out.from = piece.from, out.to = piece.from + (piece.to > piece.from ? kTwoPi : -kTwoPi);
        out.span = piece.span * kTwoPi / std::max(std::fabs(piece.to - piece.from), 1e-300);
    }
    return out;
}

}  // namespace

Path extended(const Path& path)
{
    Path out;
    out.closed = path.closed;
    out.dots = path.dots;
    const size_t n = path.pieces.size();
    for (size_t i = 0; i < n; ++i) {
        // A closed path has no free ends, and inner pieces are held by their neighbours, so these
        // are copied. Of three open pieces the first gets -1, the second is copied and the last
        // gets 1; a single piece gets 0 and grows both ways.
        if (path.closed || (i != 0 && i + 1 != n))
            out.pieces.push_back(copyOf(path.pieces[i]));
        else
            out.pieces.push_back(extendedPiece(path.pieces[i], n == 1 ? 0 : i == 0 ? -1 : 1));
    }
    return out;
}

// ---- intersections --------------------------------------------------------------------

namespace {

// A meeting of two curves, recorded on the first of them: intersect sorts by this parameter along
// its first path.
struct Hit {
    double param;  // of the piece's curve
    DrGePoint3d point;
};

// False for a ray as well as for a line, as one infinite end is enough.
bool bounded(const DrGeCurve3d& c)
{
    double lo = 0, hi = 0;
    interval(c, lo, hi);
    return std::isfinite(lo) && std::isfinite(hi);
}

// World to the coordinates of a plane of the normal, z along it.
struct Projection {
    DrGeMatrix3d toPlane;
    explicit Projection(const DrGeVector3d& normal) : toPlane(DrGeMatrix3d::worldToPlane(normal)) {}
    DrGePoint2d point(const DrGePoint3d& p) const
    {
        DrGePoint3d q = p;
        q.transformBy(toPlane);
        // Dropping z is the projection: points that differ only along the normal coincide here.
        return {q.x, q.y};
    }
    DrGeVector2d vector(const DrGeVector3d& v) const
    {
        DrGeVector3d w = v;
        w.transformBy(toPlane);
        return {w.x, w.y};
    }
};

// The range of a piece to search: its own, or for a line without ends the stretch whose
// projection covers the other piece's.
bool searchRange(const DrGeCurve3d& c, double lo, double hi, const std::vector<DrGePoint2d>& other,
                 const Projection& proj, double& from, double& to)
{
    if (std::isfinite(lo) && std::isfinite(hi)) {
        from = lo, to = hi;
        return true;
    }
    // Only linear curves may arrive without ends; the cast relies on that.
    const auto& line = static_cast<const DrGeLinearEnt3d&>(c);
    const DrGePoint2d q0 = proj.point(line.evalPoint(0));
    const DrGeVector2d d = proj.vector(line.evalPoint(1) - line.evalPoint(0));
    const double dd = d.x * d.x + d.y * d.y;
    // A line seen end-on projects to a single point and has no stretch to search. Written as a
    // negation, the test also rejects NaN.
    if (!(dd > 1e-24) || other.empty())
        return false;
    double a = std::numeric_limits<double>::infinity(), b = -a;
    for (const DrGePoint2d& p : other) {
        // The foot of the other curve's point on the line, as a parameter: with q0 (0, 0), d (2,
        // 0) and p (5, 3) it is 10 / 4 = 2.5.
        const double t = ((p.x - q0.x) * d.x + (p.y - q0.y) * d.y) / dd;
        a = std::min(a, t), b = std::max(b, t);
    }
    // The widening keeps a crossing at the very edge of the stretch, and gives it some length when
    // all the points have the same foot.
    const double margin = (b - a) * 0.01 + 1e-6;
    // A ray still stops at its own origin. If the whole stretch lies behind it, from is not below
    // to and there is nothing to search.
    from = std::max(lo, a - margin), to = std::min(hi, b + margin);
    return from < to;
}

void samples(const DrGeCurve3d& c, double from, double to, DrArray<DrGePoint3d>& points, DrArray<double>& params)
{
    // One chord represents a line exactly, so its two ends suffice.
    if (isLinear(c)) {
        points.removeAll(), params.removeAll();
        points.append(c.evalPoint(from)), params.append(from);
        points.append(c.evalPoint(to)), params.append(to);
        return;
    }
    c.getSamplePoints(from, to, 1.0, points, params);
    DrDbExtents box;
    for (const DrGePoint3d& p : points)
        box.addPoint(p);
    const double size = box.isEmpty() ? 1.0 : std::max(box.minPoint().distanceTo(box.maxPoint()), 1e-9);
    // A tolerance of 1/500 of the curve's size is coarse, but the chords just supply starting
    // points that Newton's steps then refine.
    c.getSamplePoints(from, to, size * 2e-3, points, params);
}

bool chordsCross(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c, const DrGePoint2d& d, double slack,
                 double& s, double& t)
{
    // Solves a + s (b - a) = c + t (d - c). For (0, 0)-(2, 0) and (1, -1)-(1, 1) den is 4 and both
    // s and t come to 0.5. The slack admits crossings slightly beyond the chords' ends.
    const double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
    const double den = rx * qy - ry * qx;
    // Parallel chords count as not crossing, even when they overlap.
    if (std::fabs(den) < 1e-300)
        return false;
    s = ((c.x - a.x) * qy - (c.y - a.y) * qx) / den;
    t = ((c.x - a.x) * ry - (c.y - a.y) * rx) / den;
    return s >= -slack && s <= 1 + slack && t >= -slack && t <= 1 + slack;
}

// Where the two curves' projections meet, by chords and then Newton's steps; with verify,
// only where the curves themselves meet.
void meetNumerically(const DrGeCurve3d& a, const DrGeCurve3d& b, const DrGeVector3d& normal, bool verify,
                     std::vector<Hit>& hits)
{
    const Projection proj(normal);
    double alo, ahi, blo, bhi;
    interval(a, alo, ahi);
    interval(b, blo, bhi);
    DrArray<DrGePoint3d> pa, pb;
    DrArray<double> ta, tb;
    double af, at, bf, bt;
    std::vector<DrGePoint2d> qa, qb;
    // A curve with ends is sampled first, because its points decide which stretch of an endless
    // partner is worth searching. At least one of the two must have ends; meet deals with pairs of
    // lines before it calls this.
    if (bounded(b)) {
        samples(b, blo, bhi, pb, tb);
        for (const DrGePoint3d& p : pb)
            qb.push_back(proj.point(p));
        if (!searchRange(a, alo, ahi, qb, proj, af, at))
            return;
        samples(a, af, at, pa, ta);
        for (const DrGePoint3d& p : pa)
            qa.push_back(proj.point(p));
        bf = blo, bt = bhi;
    } else {
        samples(a, alo, ahi, pa, ta);
        for (const DrGePoint3d& p : pa)
            qa.push_back(proj.point(p));
        if (!searchRange(b, blo, bhi, qa, proj, bf, bt))
            return;
        samples(b, bf, bt, pb, tb);
        for (const DrGePoint3d& p : pb)
            qb.push_back(proj.point(p));
        af = alo, at = ahi;
    }
    DrDbExtents box;
    for (const DrGePoint3d& p : pa)
        box.addPoint(p);
    for (const DrGePoint3d& p : pb)
        box.addPoint(p);
    // Tolerances grow with the geometry but do not shrink below those for a size of 1.
    const double scale = std::max(1.0, box.isEmpty() ? 1.0 : box.minPoint().distanceTo(box.maxPoint()));
    for (size_t i = 0; i + 1 < qa.size(); ++i)
        for (size_t j = 0; j + 1 < qb.size(); ++j) {
            double u = 0, v = 0;
            // Chords cut inside their curves, so a true crossing may fall just outside a chord.
            // The slack of 0.05 catches it, and a crossing found from two neighbouring chords is
            // dropped as known further down.
            if (!chordsCross(qa[i], qa[i + 1], qb[j], qb[j + 1], 0.05, u, v))
                continue;
            // The first guess takes the parameter as changing evenly along the chord.
            double s = ta[int(i)] + u * (ta[int(i) + 1] - ta[int(i)]);
            double t = tb[int(j)] + v * (tb[int(j) + 1] - tb[int(j)]);
            double error = 0;
            // Newton's method for two unknowns: s and t move until the projected points coincide.
            // The derivatives ja and -jb are the columns of the matrix, and each step solves the 2
            // by 2 system by determinants.
            for (int step = 0; step < 60; ++step) {
                DrArray<DrGeVector3d> da, db;
                const DrGePoint2d fa = proj.point(a.evalPoint(s, 1, da)), fb = proj.point(b.evalPoint(t, 1, db));
                const DrGeVector2d ja = proj.vector(da[0]), jb = proj.vector(db[0]);
                const double fx = fa.x - fb.x, fy = fa.y - fb.y;
                error = std::hypot(fx, fy);
                if (error < 1e-13 * scale)
                    break;
                const double det = ja.x * -jb.y - -jb.x * ja.y;
                // Parallel tangents leave no step to take. The error reached so far then decides
                // below whether this is a touching point.
                if (std::fabs(det) < 1e-300)
                    break;
                s += (-fx * -jb.y - -jb.x * -fy) / det;
                t += (ja.x * -fy - -fx * ja.y) / det;
                // Keeps a long step from leaving the searched ranges, where a meeting would not
                // belong to the curves.
                s = std::clamp(s, std::min(af, at), std::max(af, at));
                t = std::clamp(t, std::min(bf, bt), std::max(bf, bt));
            }
            // Looser than the 1e-13 at which the loop stops, so a touching point that converges
            // slowly still counts, while a start that led nowhere is dropped.
            if (error > 1e-9 * scale)
                continue;
            const DrGePoint3d point = a.evalPoint(s);
            // Curves that cross in projection can pass over one another in space; with verify such
            // a crossing is not a hit.
            if (verify && point.distanceTo(b.evalPoint(t)) > 1e-8 * scale)
                continue;
            bool known = false;
            // hits also holds what earlier pieces of the other path gave, so a meeting at their
            // joint is recorded once.
            for (const Hit& hit : hits)
                known = known || hit.point.distanceTo(point) <= 1e-8 * scale;
            if (!known)
                hits.push_back({s, point});
        }
}

// The point must lie on a, as its parameter is taken there. A point already known is ignored and
// the first one stays.
void keep(std::vector<Hit>& hits, const DrGeCurve3d& a, const DrGePoint3d& p)
{
    for (const Hit& hit : hits)
        if (hit.point.isEqualTo(p))
            return;
    hits.push_back({a.paramOf(p), p});
}

// A direction to project along when the curves are met in space: one of their planes'.
DrGeVector3d meetingNormal(const DrGeCurve3d& a, const DrGeCurve3d& b)
{
    DrGeVector3d n = planeNormal(a);
    if (n.isZeroLength())
        n = planeNormal(b);
    if (n.isZeroLength()) {
        // Two curves without planes: a direction across both.
        DrArray<DrGeVector3d> da, db;
        double lo, hi;
        interval(a, lo, hi);
        // An endless line has no lower bound to evaluate at, so parameter 0 serves.
        a.evalPoint(std::isfinite(lo) ? lo : 0, 1, da);
        interval(b, lo, hi);
        b.evalPoint(std::isfinite(lo) ? lo : 0, 1, db);
        n = da[0].crossProduct(db[0]);
        // Parallel tangents have no cross product; any direction across the first will do.
        if (n.isZeroLength())
            n = da[0].perpVector();
    }
    return n.normal();
}

void meet(const DrGeCurve3d& a, const DrGeCurve3d& b, const DrGePlane* plane, std::vector<Hit>& hits)
{
    DrGePoint3d p1, p2, p3, p4;
    int count = 0;
    // Without a plane the curves must meet in space. With one they meet where they appear to, seen
    // along its normal, and the point recorded is the one on a.
    if (!plane) {
        if (isLinear(a) && isLinear(b)) {
            if (static_cast<const DrGeLinearEnt3d&>(a).intersectWith(static_cast<const DrGeLinearEnt3d&>(b), p1))
                keep(hits, a, p1);
            return;
        }
        bool found = false, handled = true;
        // The arc's own method is called whichever side the arc is on. In space the meeting point
        // is common to both curves, so keep can take its parameter on a in either case.
        if (isCircular(a) && isLinear(b))
            found = static_cast<const DrGeCircArc3d&>(a).intersectWith(static_cast<const DrGeLinearEnt3d&>(b), count, p1, p2);
        else if (isLinear(a) && isCircular(b))
            found = static_cast<const DrGeCircArc3d&>(b).intersectWith(static_cast<const DrGeLinearEnt3d&>(a), count, p1, p2);
        else if (isCircular(a) && isCircular(b))
            found = static_cast<const DrGeCircArc3d&>(a).intersectWith(static_cast<const DrGeCircArc3d&>(b), count, p1, p2);
        else if (isElliptical(a) && isLinear(b))
            found = static_cast<const DrGeEllipArc3d&>(a).intersectWith(static_cast<const DrGeLinearEnt3d&>(b), count, p1, p2);
        else if (isLinear(a) && isElliptical(b))
            found = static_cast<const DrGeEllipArc3d&>(b).intersectWith(static_cast<const DrGeLinearEnt3d&>(a), count, p1, p2);
        else
            handled = false;
        // For these pairs the library's answer is final: finding nothing does not lead on to the
        // numerical search.
        if (handled) {
            if (found && count > 0)
                keep(hits, a, p1);
            if (found && count > 1)
                keep(hits, a, p2);
            return;
        }
        // Left for the numerical search are pairs of ellipses, a circle with an ellipse, and
        // whatever involves a spline.
        return meetNumerically(a, b, meetingNormal(a, b), true, hits);
    }
    const DrGeVector3d n = plane->normal();
    if (isLinear(a) && isLinear(b)) {
        if (static_cast<const DrGeLinearEnt3d&>(a).projIntersectWith(static_cast<const DrGeLinearEnt3d&>(b), n, p1, p2))
            keep(hits, a, p1);
        return;
    }
    // An arc seen edge-on is met by the numbers instead.
    if (isCircular(a) && isLinear(b) && std::fabs(planeNormal(a).dotProduct(n)) > 1e-9) {
        static_cast<const DrGeCircArc3d&>(a).projIntersectWith(static_cast<const DrGeLinearEnt3d&>(b), n, count, p1, p2, p3, p4);
        if (count > 0)
            keep(hits, a, p1);
        if (count > 1)
            keep(hits, a, p2);
        return;
    }
    if (isLinear(a) && isCircular(b) && std::fabs(planeNormal(b).dotProduct(n)) > 1e-9) {
        static_cast<const DrGeCircArc3d&>(b).projIntersectWith(static_cast<const DrGeLinearEnt3d&>(a), n, count, p1, p2, p3, p4);
        // The first two points lie on the arc and the last two on the line. Here a is the line, so
        // its own points are the third and fourth; in the branch above they are the first and
        // second.
        if (count > 0)
            keep(hits, a, p3);
        if (count > 1)
            keep(hits, a, p4);
        return;
    }
    // Pairs of two arcs come here as well, and no check in space follows, since only the
    // projections have to meet.
    meetNumerically(a, b, n.normal(), false, hits);
}

}  // namespace

// Points come out in order along a: piece by piece, and within a piece by entity parameter.
// Duplicates are dropped among the points of this call, while points already in the array are not
// compared. Dots of either path take no part.
void intersect(const Path& a, const Path& b, const DrGePlane* plane, DrArray<DrGePoint3d>& points)
{
    std::vector<DrGePoint3d> found;
    for (const Piece& pa : a.pieces) {
        std::vector<Hit> hits;
        for (const Piece& pb : b.pieces)
            meet(*pa.curve, *pb.curve, plane, hits);
        // Along the entity: by its parameter, which runs with or against the piece's.
        std::sort(hits.begin(), hits.end(), [&](const Hit& x, const Hit& y) {
            return pa.entityParam(x.param) < pa.entityParam(y.param);
        });
        for (const Hit& hit : hits) {
            bool known = false;
            for (const DrGePoint3d& p : found)
                known = known || p.isEqualTo(hit.point);
            if (!known)
                found.push_back(hit.point);  // where two pieces join, one point
        }
    }
    for (const DrGePoint3d& p : found)
        points.append(p);
}

// ---- nearest --------------------------------------------------------------------------

namespace {

// The point of the segment nearest the line through the pick along the direction.
DrGePoint3d nearestOnSegment(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& pick,
                             const DrGeVector3d& d)
{
    // Removes the part of a vector along d, which must have unit length for this to hold.
    auto flat = [&](const DrGeVector3d& v) { return v - d * v.dotProduct(d); };
    const DrGeVector3d ab = flat(b - a), ap = flat(pick - a);
    const double len = ab.lengthSqrd();
    // For a segment from (0, 0, 0) to (10, 0, 0), a pick at (3, 4, 7) and d along z, the flattened
    // product is 30 and len is 100, so t is 0.3. A segment seen end-on has no length across d and
    // gives its start.
    const double t = len > 0 ? std::clamp(ap.dotProduct(ab) / len, 0.0, 1.0) : 0.0;
    // t is applied to the real segment and not to the flattened one, so the result lies on it in
    // space.
    return a + (b - a) * t;
}

}  // namespace

bool nearest(const Path& path, const DrGePoint3d& pick, const DrGeVector3d& direction, DrGePoint3d& point)
{
    const DrGeVector3d d = direction.normal();
    double best = std::numeric_limits<double>::infinity();
    auto consider = [&](const DrGePoint3d& p) {
        const DrGeVector3d off = p - pick;
        // Distance is measured across the direction, so depth along it does not count. On a tie
        // the candidate considered first wins.
        const double distance = (off - d * off.dotProduct(d)).length();
        if (distance < best)
            best = distance, point = p;
    };
    for (const Piece& piece : path.pieces) {
        const DrGeCurve3d& c = *piece.curve;
        if (isLinear(c)) {
            consider(nearestOnSegment(c.evalPoint(piece.from), c.evalPoint(piece.to), pick, d));
            continue;
        }
        DrGePoint3d target = pick;
        const DrGeVector3d n = planeNormal(c);
        const DrGePoint3d onPlane = c.evalPoint(piece.from);
        // Slides the pick along the direction into the curve's plane, because closestPointTo
        // measures in space. A pick at (3, 0, 5) looking along z at a curve in z = 0 becomes (3,
        // 0, 0). A curve without a plane, or one seen edge-on, is measured from the pick itself.
        if (!n.isZeroLength() && std::fabs(n.dotProduct(d)) > 1e-9)
            target = pick + d * ((onPlane - pick).dotProduct(n) / d.dotProduct(n));
        consider(c.closestPointTo(target));
    }
    for (const DrGePoint3d& dot : path.dots)
        consider(dot);
    // False when the path has neither pieces nor dots; point is then left as it was.
    return std::isfinite(best);
}

// ---- one NURBS curve ------------------------------------------------------------------

DrGeNurbCurve3d* frameSpline(const std::vector<DrGePoint3d>& frame, int degree, bool closed)
{
    const int n = int(frame.size());
    // Two points are the least that make a curve. Otherwise the caller owns the curve returned.
    if (n < 2)
        return nullptr;
    DrArray<DrGePoint3d> points;
    DrArray<double> knots;
    if (closed && n > 2) {
        // A degree p needs at least p + 1 control points, so a short frame lowers the degree.
        const int p = std::min(degree, n - 1);
        // Wrapped: the first p points again, knots evenly spaced.
        for (int i = 0; i < n + p; ++i)
            points.append(frame[size_t(i % n)]);
        // A curve needs as many knots as control points plus p + 1. Four frame points at degree 3
        // give 7 control points and 11 knots, 0 to 10.
        for (int i = 0; i < n + 2 * p + 1; ++i)
            knots.append(double(i));
        auto* curve = new DrGeNurbCurve3d(p, DrGeKnotVector(knots), points, DrArray<double>(), true);
        // No control points means that the periodic definition was not accepted. The same wrapped
        // data is then set as an ordinary curve, which still closes because its first p points
        // repeat.
        if (curve->numControlPoints() == 0)
            curve->set(p, DrGeKnotVector(knots), points, DrArray<double>(), false);
        return curve;
    }
    const int p = std::min(degree, n - 1);
    for (const DrGePoint3d& q : frame)
        points.append(q);
    // A closed frame gets this far with just two points; the curve goes to the second and back.
    if (closed)
        points.append(frame.front());
    const int count = points.length();
    // p + 1 equal knots at each end make the curve start and finish on its outer control points.
    // Five points at degree 3 give 0 0 0 0 1 2 2 2 2.
    for (int i = 0; i <= p; ++i)
        knots.append(0.0);
    for (int i = 1; i < count - p; ++i)
        knots.append(double(i));
    for (int i = 0; i <= p; ++i)
        knots.append(double(count - p));
    return new DrGeNurbCurve3d(p, DrGeKnotVector(knots), points);
}

namespace {

// A piece as degree-2 rational data over [0, 1] of its own: a line with its middle point
// as the middle control point, an arc by the library's exact NURBS.
bool quadraticPiece(const Piece& piece, DrArray<DrGePoint3d>& points, DrArray<double>& weights,
                    DrArray<double>& knots)
{
    const DrGeCurve3d& c = *piece.curve;
    const DrGePoint3d p = c.evalPoint(piece.from), q = c.evalPoint(piece.to);
    if (isLinear(c)) {
        // With the middle point halfway and all weights 1, the quadratic is the same line, run at
        // an even pace.
        points.append(p), points.append(p + (q - p) * 0.5), points.append(q);
        weights.append(1), weights.append(1), weights.append(1);
        for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
            knots.append(k);
        return true;
    }
    if (!isCircular(c))
        return false;
    // The arc as the piece runs it, from p to q.
    DrGeCircArc3d along = static_cast<const DrGeCircArc3d&>(c);
    // Rebuilding the arc from its start, middle and end makes it run the piece's way even when
    // from is above to. A full circle has equal ends, from which three points cannot define it, so
    // it stays as it is.
    if (!p.isEqualTo(q))
        along.set(p, c.evalPoint((piece.from + piece.to) / 2), q);
    DrGeNurbCurve3d nurbs{DrGeEllipArc3d(along)};
    int degree = 0;
    bool rational = false, periodic = false;
    DrGeKnotVector kv;
    DrArray<DrGePoint3d> cp;
    DrArray<double> w;
    nurbs.getDefinitionData(degree, rational, periodic, kv, cp, w);
    if (degree != 2)
        return false;
    // Rescales the knots to [0, 1], so that the caller can stretch them over the piece's own span:
    // 0 0 0 2 2 4 4 4 becomes 0 0 0 0.5 0.5 1 1 1.
    const double k0 = kv[0], k1 = kv[kv.length() - 1];
    for (int i = 0; i < cp.length(); ++i) {
        points.append(cp[i]);
        // A curve that is not rational comes without weights, which is the same as all of them
        // being 1.
        weights.append(w.isEmpty() ? 1.0 : w[i]);
    }
    for (int i = 0; i < kv.length(); ++i)
        knots.append((kv[i] - k0) / (k1 - k0));
    return true;
}

}  // namespace

DrGeNurbCurve3d* joinedNurbs(const Path& path)
{
    // Null for an empty path, and below for a piece that has no quadratic form, such as an ellipse
    // or a spline; otherwise the caller owns the curve. The pieces must follow one another, each
    // starting where the last one ended, as no gap is looked for.
    if (path.pieces.empty())
        return nullptr;
    bool straight = true;
    for (const Piece& piece : path.pieces)
        straight = straight && isLinear(*piece.curve);
    DrArray<DrGePoint3d> points;
    DrArray<double> weights, knots;
    if (straight) {
        // Degree 1 through the vertices: the knots are the polyline's own parameters.
        points.append(path.pieces.front().curve->evalPoint(path.pieces.front().from));
        // The first and last knots are doubled for degree 1. Two pieces with starts 0 and 1 and
        // span 1 give three points and the knots 0 0 1 2 2.
        knots.append(path.pieces.front().start), knots.append(path.pieces.front().start);
        for (const Piece& piece : path.pieces) {
            points.append(piece.curve->evalPoint(piece.to));
            knots.append(piece.start + piece.span);
        }
        knots.append(knots.last());
        return new DrGeNurbCurve3d(1, DrGeKnotVector(knots), points);
    }
    // Degree 2, each piece over [start, start + span], joined where the pieces meet with
    // the knot of the join twice: every piece's knots but its last, the later pieces' without
    // their first three, and the very last knot at the end.
    for (const Piece& piece : path.pieces) {
        DrArray<DrGePoint3d> cp;
        DrArray<double> w, kv;
        if (!quadraticPiece(piece, cp, w, kv))
            return nullptr;
        // Tested before anything is appended. Later pieces leave out their first control point,
        // because the previous piece ended on it.
        const bool first = points.isEmpty();
        for (int i = first ? 0 : 1; i < cp.length(); ++i)
            points.append(cp[i]), weights.append(w[i]);
        // Two lines with starts 0 and 1 and span 1 give 0 0 0 1 1, then 2 2, and the final knot 2
        // after the loop: 8 knots for 5 control points, as degree 2 requires.
        for (int i = first ? 0 : 3; i + 1 < kv.length(); ++i)
            knots.append(piece.start + kv[i] * piece.span);
    }
    knots.append(path.pieces.back().start + path.pieces.back().span);
    return new DrGeNurbCurve3d(2, DrGeKnotVector(knots), points, weights);
}

}  // namespace drdb
