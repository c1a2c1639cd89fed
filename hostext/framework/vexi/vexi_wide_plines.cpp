// Wide polylines: the boundary edges of each segment, their mitred joints, and the faces,
// lines and arcs a wide polyline explodes into; polylines as geometry curves.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drdb/meshes.h"
#include "host/drdb/polylines.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "hostext/framework/vexi/constants.h"

#include <cmath>

namespace {

// The joints between two straight edges are mitred up to this turn (150 degrees); the
// edges of a sharper one would meet far out.
const double kLineJoinLimit = VexiAngle::kPi - VexiAngle::kPi / 6;
// Between a straight edge and an arc's end (165 degrees).
const double kArcJoinLimit = VexiAngle::kPi - VexiAngle::kPi / 12;

// The edge arrays hold untyped pointers, and a non-null one is taken to be a DrGeCurve3d without a
// check; nothing else may be put in them. Null, which marks a missing second edge, is neither a
// segment nor an arc.
bool isSegmentPiece(const void* c) { return c && static_cast<const DrGeCurve3d*>(c)->isKindOf(DrGe::kLineSeg3d); }
bool isArcPiece(const void* c) { return c && static_cast<const DrGeCurve3d*>(c)->isKindOf(DrGe::kCircArc3d); }
// Null covers both a missing edge and one of another kind, so callers need a single test.
DrGeLineSeg3d* segmentOf(void* c) { return isSegmentPiece(c) ? static_cast<DrGeLineSeg3d*>(c) : nullptr; }
DrGeCircArc3d* arcOf(void* c) { return isArcPiece(c) ? static_cast<DrGeCircArc3d*>(c) : nullptr; }

// On a circle the second derivative points from the curve to the centre, so this is the unit
// radius directed inwards. The array holds the first derivative at 0 and the second at 1.
DrGeVector3d unitSecondDeriv(const DrGeCircArc3d& arc, double param)
{
    DrArray<DrGeVector3d> derivatives;
    arc.evalPoint(param, 2, derivatives);
    return derivatives[1].normal();
}

// A circle of no size at the point, in the plane of the normal.
void zeroCircle(DrGeCircArc3d& arc, const DrGePoint3d& at, const DrGeVector3d& normal)
{
    arc.set(at, normal, 0.0);
}

// Appends the two edges of a wide segment from p to q, or nothing when the ends meet.
void appendStraightEdges(const DrGePoint3d& p, const DrGePoint3d& q, double s, double e, const DrGeVector3d& normal,
                         DrArray<void*>& a, DrArray<void*>& b)
{
    if (p == q)
        return;
    // The edges are handed over through the arrays, and whoever holds these must delete them, as
    // explodeFacetedPline does. Both arrays grow together so that equal indexes belong to one
    // segment.
    auto* edgeA = new DrGeLineSeg3d;
    auto* edgeB = new DrGeLineSeg3d;
    Vexi::getStraightEdges(p, q, s, e, normal, *edgeA, *edgeB);
    a.append(edgeA);
    b.append(edgeB);
}

// bulge is passed on by reference and comes back from getArcEdges as 1 or -1, so a caller that
// still needs its size must keep a copy.
void appendArcEdges(const DrGePoint3d& p, const DrGePoint3d& q, double& bulge, double s, double e,
                    const DrGeVector3d& normal, DrArray<void*>& a, DrArray<void*>& b)
{
    if (p == q)
        return;
    auto* edgeA = new DrGeCircArc3d;
    auto* edgeB = new DrGeCircArc3d;
    Vexi::getArcEdges(p, q, bulge, s, e, normal, *edgeA, *edgeB);
    a.append(edgeA);
    b.append(edgeB);
}

}  // namespace

// a lies to the left of the direction of travel and b to the right, seen against the normal. From
// (0,0) to (10,0) with normal Z and widths 2 and 4, a runs from (0,1) to (10,2) and b from (0,-1)
// to (10,-2). The points must differ, or there is no direction to take the sideways vector from.
void Vexi::getStraightEdges(const DrGePoint3d& p1, const DrGePoint3d& p2, double startWidth, double endWidth,
                            const DrGeVector3d& normal, DrGeLineSeg3d& a, DrGeLineSeg3d& b)
{
    const DrGeVector3d right = (p2 - p1).crossProduct(normal).normal();
    a.set(p1 - right * (startWidth / 2), p2 - right * (endWidth / 2));
    b.set(p1 + right * (startWidth / 2), p2 + right * (endWidth / 2));
}

// The edges keep the centre arc's bulge: each is the arc from bulge between the points half
// a width off the centre arc's ends, along its radii. A width past the diameter is cut to
// it, which brings the inner edge down to a circle of no size at the centre.
void Vexi::getArcEdges(const DrGePoint3d& p1, const DrGePoint3d& p2, double& bulge, double startWidth,
                       double endWidth, const DrGeVector3d& normal, DrGeCircArc3d& a, DrGeCircArc3d& b)
{
    DrGeCircArc3d centre;
    // Without a centre arc both edges become circles of no size at p1, and bulge keeps its value.
    if (p1 == p2 || setArcFromBulge(p1, p2, bulge, normal, centre, 0) != Drft::eOk) {
        zeroCircle(a, p1, normal);
        zeroCircle(b, p1, normal);
        return;
    }
    const double r = centre.radius();
    startWidth = std::min(startWidth, 2 * r);
    endWidth = std::min(endWidth, 2 * r);
    // Both vectors point to the centre, so a is the outer edge and b the inner one. A centre arc
    // of radius 1 with width 0.5 throughout gives radii 1.25 and 0.75.
    const DrGeVector3d r1 = unitSecondDeriv(centre, centre.startAng());
    const DrGeVector3d r2 = unitSecondDeriv(centre, centre.endAng());
    const DrGePoint3d a1 = p1 - r1 * (startWidth / 2), b1 = p1 + r1 * (startWidth / 2);
    const DrGePoint3d a2 = p2 - r2 * (endWidth / 2), b2 = p2 + r2 * (endWidth / 2);
    const DrGeTol loose(VexiTol::sLoose, VexiTol::sLoose);
    // Ends that nearly meet, as on an inner edge cut down to the centre, span no usable arc and
    // are replaced by a circle of no size. The last argument is 1 here, unlike for the centre arc,
    // so that the edges take the polyline's normal.
    if (a1.isEqualTo(a2, loose) || setArcFromBulge(a1, a2, bulge, normal, a, 1) != Drft::eOk)
        zeroCircle(a, a1, normal);
    if (b1.isEqualTo(b2, loose) || setArcFromBulge(b1, b2, bulge, normal, b, 1) != Drft::eOk)
        zeroCircle(b, b1, normal);
    // From here on only the direction is kept: -1 when the centre arc's normal differs from the
    // given one, else 1. joinEdges needs no more than this to tell which end of an arc lies at a
    // joint.
    bulge = centre.normal() != normal.normal() ? -1.0 : 1.0;
}

void Vexi::makeArcNormalMatchPlineNormal(DrGeCircArc3d* arc, const DrDbPolyline* pline)
{
    if (!arc || !pline || arc->normal().isCodirectionalTo(pline->normal()))
        return;
    // The same arc set through its points in reverse order runs the other way, which turns its
    // normal round. All three points are read first because set overwrites the arc they come from.
    const DrGePoint3d start = arc->startPoint(), middle = midpoint(*arc), end = arc->endPoint();
    arc->set(end, middle, start);
}

// Covers segments first up to but not including last. A wide segment adds an edge to each array;
// one without width adds its centre line or arc to a and null to b, so both stay equally long. The
// caller owns the curves.
void Vexi::getFacetedPlineBoundaryCurves(const DrDbPolyline* pline, DrArray<void*>& a, DrArray<void*>& b, int first,
                                         int last)
{
    if (!pline)
        return;
    const int vertices = int(pline->numVerts());
    const DrGeVector3d normal = pline->normal();
    for (int i = std::max(first, 0); i < last && i < vertices; ++i) {
        // In a closed polyline of 4 vertices with last = 4, segment 3 ends at vertex 0. In an open
        // one j would be 4, and the test on vertices below drops it.
        const int j = pline->isClosed() && i + 1 == last ? 0 : i + 1;
        double s = 0, e = 0, bulge = 0;
        DrGePoint3d p, q;
        if (j >= vertices || pline->getWidthsAt(i, s, e) != Drft::eOk || pline->getPointAt(i, p) != Drft::eOk ||
            pline->getPointAt(j, q) != Drft::eOk)
            continue;
        const bool wide = s != 0 || e != 0;
        switch (pline->segType(i)) {
        case DrDbPolyline::kLine:
            if (wide) {
                appendStraightEdges(p, q, s, e, normal, a, b);
            } else {
                auto* segment = new DrGeLineSeg3d;
                pline->getLineSegAt(i, *segment);
                a.append(segment);
                b.append(nullptr);
            }
            break;
        case DrDbPolyline::kArc:
            // Read into a local, so the change getArcEdges makes to it does not touch the
            // polyline.
            pline->getBulgeAt(i, bulge);
            if (wide) {
                appendArcEdges(p, q, bulge, s, e, normal, a, b);
            } else {
                auto* arc = new DrGeCircArc3d;
                pline->getArcSegAt(i, *arc);
                // Gives thin arcs the polyline's normal too, as the edges of wide ones have.
                makeArcNormalMatchPlineNormal(arc, pline);
                a.append(arc);
                b.append(nullptr);
            }
            break;
        // Segments of the other types have no extent and add no entry to either array.
        default:
            break;
        }
    }
}

// Works from arrays as collectVertices fills them: the closing segment of a closed polyline is
// found only because its first point is repeated at the end. The bulge of each wide arc is
// overwritten with 1 or -1, so the array serves afterwards for bevelling but not for building the
// arcs again.
void Vexi::getFacetedPlineBoundaryCurves(const DrDb2dPolyline* pline, DrArray<void*>& a, DrArray<void*>& b,
                                         const DrArray<DrGePoint3d>& points, DrArray<double>& bulges,
                                         const DrArray<double>& startWidths, const DrArray<double>& endWidths)
{
    if (!pline)
        return;
    // The shortest array sets the limit, so each index below is valid in all four.
    const int count = std::min({points.length(), bulges.length(), startWidths.length(), endWidths.length()});
    const DrGeVector3d normal = pline->normal();
    for (int i = 0; i + 1 < count; ++i) {
        const DrGePoint3d &p = points[i], &q = points[i + 1];
        const double s = startWidths[i], e = endWidths[i];
        const bool wide = s != 0 || e != 0;
        if (fuzzyEqual(bulges[i], 0)) {
            if (wide) {
                appendStraightEdges(p, q, s, e, normal, a, b);
            } else {
                a.append(new DrGeLineSeg3d(p, q));
                b.append(nullptr);
            }
        } else if (wide) {
            appendArcEdges(p, q, bulges[i], s, e, normal, a, b);
        } else {
            // Ends that meet make no arc: nothing, as for a wide segment.
            DrGeCircArc3d arc;
            // The arc is built on the stack and copied to the heap only on success, so a failure
            // leaves nothing to free and adds to neither array.
            if (setArcFromBulge(p, q, bulges[i], normal, arc, 1) == Drft::eOk) {
                a.append(new DrGeCircArc3d(arc));
                b.append(nullptr);
            }
        }
    }
}

namespace {

// The line across the ends of an arc's two edges (their starts, or their ends), along the
// arc's radius there when both edges end at one point.
DrGeLine3d acrossArcEnds(DrGeCircArc3d& edgeA, DrGeCircArc3d& edgeB, bool atStart)
{
    // The line runs from edge a to edge b, which is towards the arc's centre. The radius used when
    // the ends coincide, as at a width of 0, points the same way, so the angles in bothWithin mean
    // the same in both cases.
    const DrGePoint3d p = atStart ? edgeA.startPoint() : edgeA.endPoint();
    const DrGePoint3d q = atStart ? edgeB.startPoint() : edgeB.endPoint();
    if (p != q)
        return DrGeLine3d(p, q);
    return DrGeLine3d(p, unitSecondDeriv(edgeA, atStart ? edgeA.startAng() : edgeA.endAng()));
}

// Both edges of a straight segment run close enough to the line's direction to be met.
bool bothWithin(const DrGeLineSeg3d& a, const DrGeLineSeg3d& b, const DrGeLine3d& line)
{
    // A segment that runs smoothly into an arc crosses this line at 90 degrees. The joint is given
    // up as soon as one of the two edges is past the limit.
    return a.direction().angleTo(line.direction()) <= kArcJoinLimit &&
           b.direction().angleTo(line.direction()) <= kArcJoinLimit;
}

// The joint between segment d and the next one m. bulgeHere and bulgeNext are the bulges at
// the joint's two vertices.
void joinEdges(DrArray<void*>& a, DrArray<void*>& b, int d, int m, double bulgeHere, double bulgeNext)
{
    // Only d against a is left unchecked, since both callers loop over a's length.
    if (d >= b.length() || m >= a.length() || m >= b.length())
        return;
    // The bulges choose the case, and the kinds of the stored pieces are then checked against it.
    // Two arcs in a row match no branch, so their edges stay as they are.
    const bool lineHere = Vexi::fuzzyEqual(bulgeHere, 0), lineNext = Vexi::fuzzyEqual(bulgeNext, 0);
    DrGeLineSeg3d *segA = segmentOf(a[d]), *segB = segmentOf(b[d]);
    if (lineHere && lineNext) {
        DrGeLineSeg3d *nextA = segmentOf(a[m]), *nextB = segmentOf(b[m]);
        // The angle between the directions is the turn: a right-angled corner gives 90 degrees and
        // is mitred, while a turn of 160 is over the limit and keeps its plain ends.
        if (!segA || !nextA || segA->direction().angleTo(nextA->direction()) > kLineJoinLimit)
            return;
        Vexi::connectEdge(segA, nextA);
        // Edge b is missing on a segment without width, so it is joined only when both sides have
        // one.
        if (segB && nextB)
            Vexi::connectEdge(segB, nextB);
    } else if (lineHere) {
        DrGeCircArc3d *arcA = arcOf(a[m]), *arcB = arcOf(b[m]);
        if (!segA || !segB || !arcA || !arcB)
            return;
        // The edges of an arc carry the polyline's normal, so an arc of positive bulge starts at
        // its first vertex and one of negative bulge ends there. The joint here is at the next
        // segment's first vertex.
        DrGeLine3d across = acrossArcEnds(*arcA, *arcB, bulgeNext > 0);
        if (!bothWithin(*segA, *segB, across))
            return;
        // Only the straight edges are changed to fit; the arc's edges keep their ends.
        Vexi::endAtLine(*segA, across);
        Vexi::endAtLine(*segB, across);
    } else if (lineNext) {
        DrGeCircArc3d *arcA = arcOf(a[d]), *arcB = arcOf(b[d]);
        DrGeLineSeg3d *nextA = segmentOf(a[m]), *nextB = segmentOf(b[m]);
        if (!arcA || !arcB || !nextA || !nextB)
            return;
        // This joint is at the arc's second vertex, so the choice is the reverse of the case
        // above: the start for a negative bulge, the end for a positive one.
        DrGeLine3d across = acrossArcEnds(*arcA, *arcB, bulgeHere < 0);
        if (!bothWithin(*nextA, *nextB, across))
            return;
        Vexi::startAtLine(*nextA, across);
        Vexi::startAtLine(*nextB, across);
    }
}

}  // namespace

// Changes the edges in place, so it must run after getFacetedPlineBoundaryCurves and with the same
// first. Entry d is read together with vertex first + d.
void Vexi::bevelFacetedPlineBoundaryCurves(const DrDbPolyline* pline, DrArray<void*>& a, DrArray<void*>& b, int first,
                                           int)
{
    if (!pline)
        return;
    const int n = a.length();
    for (int d = 0; d < n; ++d) {
        // The last entry has no follower and is joined to entry 0, which the test below allows
        // only for a closed polyline. With 4 entries, d = 3 gives m = 0 and next = first.
        const bool wraps = d + 1 == n;
        const int c = first + d, m = wraps ? 0 : d + 1;
        const int next = wraps ? first : c + 1;
        double s = 0, e = 0, nextStart = 0, nextEnd = 0, bulgeHere = 0, bulgeNext = 0;
        if (c < 0 || next < 0 || pline->getWidthsAt(c, s, e) != Drft::eOk ||
            pline->getWidthsAt(next, nextStart, nextEnd) != Drft::eOk)
            continue;
        // A segment that starts at no width, or a next one that does, has no pair of edge ends at
        // the joint worth mitring, so the edges keep their ends.
        if (fuzzyEqual(s + e, 0) || fuzzyEqual(s, 0) || (wraps && !pline->isClosed()) || fuzzyEqual(nextStart, 0))
            continue;
        pline->getBulgeAt(c, bulgeHere);
        pline->getBulgeAt(next, bulgeNext);
        joinEdges(a, b, d, m, bulgeHere, bulgeNext);
    }
}

// Does the same from the collected arrays, where entry d goes with index d. Only the sign of a
// bulge and whether it is zero matter, so the 1 or -1 left by the boundary step is enough.
void Vexi::bevelFacetedPlineBoundaryCurves(const DrDb2dPolyline* pline, DrArray<void*>& a, DrArray<void*>& b,
                                           const DrArray<DrGePoint3d>&, const DrArray<double>& bulges,
                                           const DrArray<double>& startWidths, const DrArray<double>& endWidths)
{
    if (!pline)
        return;
    const int n = a.length();
    const int count = std::min({bulges.length(), startWidths.length(), endWidths.length()});
    for (int d = 0; d < n; ++d) {
        const bool wraps = d + 1 == n;
        const int m = wraps ? 0 : d + 1;
        const int next = wraps ? 0 : d + 1;
        // Guards the reads below, since the edge arrays may be longer than the vertex arrays.
        if (d >= count || next >= count)
            continue;
        if (fuzzyEqual(startWidths[d] + endWidths[d], 0) || (wraps && !pline->isClosed()) ||
            fuzzyEqual(startWidths[next], 0))
            continue;
        joinEdges(a, b, d, m, bulges[d], bulges[next]);
    }
}

// --- exploding ---

namespace {

// One quad piece between the two edges: its face and, with thickness, its top and sides;
// the caps close the first piece of the first entry and the last piece of the last one.
void appendQuad(const DrGePoint3d& a, const DrGePoint3d& b, const DrGePoint3d& c, const DrGePoint3d& d,
                double thickness, const DrGeVector3d& e, bool startCap, bool endCap, DrArray<void*>& entities)
{
    // The corners go round the piece: a and d lie on one edge, b and c on the other. e is the
    // normal times the thickness. A flat piece is one face; a thick one has four, and up to six
    // with both caps.
    entities.append(new DrDbFace(a, b, c, d));
    if (thickness == 0)
        return;
    entities.append(new DrDbFace(a + e, b + e, c + e, d + e));
    entities.append(new DrDbFace(a, a + e, d + e, d));
    entities.append(new DrDbFace(b, b + e, c + e, c));
    if (startCap)
        entities.append(new DrDbFace(a, b, b + e, a + e));
    if (endCap)
        entities.append(new DrDbFace(c, d, d + e, c + e));
}

// f + 1 points along the edge, or its centre f + 1 times for an edge of no size.
void edgePoints(const DrGeCircArc3d& edge, int f, DrArray<DrGePoint3d>& points)
{
    // An edge shrunk to a point still has to give f + 1 points, so that each finds its partner on
    // the other edge. The quads between them then narrow to triangles.
    if (Vexi::fuzzyEqual(edge.radius(), 0)) {
        for (int g = 0; g <= f; ++g)
            points.append(edge.center());
        return;
    }
    Vexi::vectorizeCurve(edge, points, f);
}

}  // namespace

// Builds the edges, mitres them, then turns each pair into faces, so the two calls below must stay
// in this order. The new entities are appended to the caller's array and belong to the caller.
void Vexi::explodeFacetedPline(const DrDbPolyline* pline, DrArray<void*>& entities)
{
    if (!pline)
        return;
    // With no width anywhere the polyline's own explode is enough. Past this point single segments
    // may still have none, and they become lines and arcs.
    if (!plineHasWidth(pline)) {
        pline->explode(entities);
        return;
    }
    DrArray<void*> a, b;
    getFacetedPlineBoundaryCurves(pline, a, b, 0, numSegments(pline));
    bevelFacetedPlineBoundaryCurves(pline, a, b, 0, numSegments(pline));
    const double t = pline->thickness();
    const DrGeVector3d normal = pline->normal();
    const DrGeVector3d e = normal * t;
    const int count = a.length();
    for (int k = 0; k < count; ++k) {
        void* edgeB = k < b.length() ? b[k] : nullptr;
        if (DrGeLineSeg3d* segA = segmentOf(a[k])) {
            if (DrGeLineSeg3d* segB = segmentOf(edgeB)) {
                // Passed in order round the quad: start of a, start of b, end of b, end of a. The
                // caps belong to the first and last entries alone, so the joints between stay open
                // inside.
                appendQuad(segA->startPoint(), segB->startPoint(), segB->endPoint(), segA->endPoint(), t, e, k == 0,
                           k == count - 1, entities);
            } else if (!edgeB) {
                auto* line = new DrDbLine(segA->startPoint(), segA->endPoint());
                line->setNormal(normal);
                line->setThickness(t);
                entities.append(line);
            }
        } else if (DrGeCircArc3d* arcA = arcOf(a[k])) {
            if (DrGeCircArc3d* arcB = arcOf(edgeB)) {
                // Both edges are cut into the same number of steps, the mean of what each would
                // take alone: 30 and 20 give 25. Unequal counts would leave points without a
                // partner.
                const int f = (getCurveRes(*arcA, 25) + getCurveRes(*arcB, 25)) / 2;
                DrArray<DrGePoint3d> pa, pb;
                edgePoints(*arcA, f, pa);
                edgePoints(*arcB, f, pb);
                for (int g = 0; g + 1 < pa.length() && g + 1 < pb.length(); ++g)
                    appendQuad(pa[g], pb[g], pb[g + 1], pa[g + 1], t, e, k == 0 && g == 0,
                               k == count - 1 && g + 2 == pa.length(), entities);
            } else if (!edgeB) {
                // The curve may come back as an arc or a full circle, and each has its own
                // setThickness, hence the two casts. A null result adds nothing.
                DrDbCurve* curve = geCurveToDbCurve(arcA);
                if (auto* arc = dynamic_cast<DrDbArc*>(curve))
                    arc->setThickness(t);
                else if (auto* circle = dynamic_cast<DrDbCircle*>(curve))
                    circle->setThickness(t);
                if (curve)
                    entities.append(curve);
            }
        }
        // The edges served only to build the entities, and the arrays hold plain pointers that
        // free nothing themselves. Deleting a null edge b does nothing.
        delete static_cast<DrGeCurve3d*>(a[k]);
        delete static_cast<DrGeCurve3d*>(edgeB);
    }
    for (int k = count; k < b.length(); ++k)
        delete static_cast<DrGeCurve3d*>(b[k]);
}

// Widths play no part: each line or arc segment gives its centre curve, and other segment types
// give nothing, so an index in curves need not equal the segment's. With matchNormals an arc may
// run against the polyline's direction. The caller owns the curves.
void Vexi::explodePlineToGeCurves3d(const DrDbPolyline* pline, DrArray<void*>& curves, int matchNormals)
{
    if (!pline)
        return;
    const int segments = numSegments(pline);
    for (int i = 0; i < segments; ++i) {
        if (pline->segType(i) == DrDbPolyline::kLine) {
            auto* segment = new DrGeLineSeg3d;
            pline->getLineSegAt(i, *segment);
            curves.append(segment);
        } else if (pline->segType(i) == DrDbPolyline::kArc) {
            auto* arc = new DrGeCircArc3d;
            pline->getArcSegAt(i, *arc);
            if (matchNormals)
                makeArcNormalMatchPlineNormal(arc, pline);
            curves.append(arc);
        }
    }
}

void Vexi::explodePlineToGeCurves3d(const DrDb2dPolyline* pline, DrArray<void*>& curves, int matchNormals)
{
    if (!pline)
        return;
    DrArray<DrGePoint3d> points;
    DrArray<double> bulges;
    // Asks for world coordinates, to go with the normal used for the arcs below. A closed polyline
    // brings its first point again, so the loop over neighbours covers the closing segment as
    // well.
    collectVertices(pline, points, bulges, 1);
    for (int i = 0; i + 1 < points.length() && i < bulges.length(); ++i) {
        if (fuzzyEqual(bulges[i], 0)) {
            curves.append(new DrGeLineSeg3d(points[i], points[i + 1]));
        } else {
            // Ends that meet make no arc: nothing rather than an arc of no meaning.
            DrGeCircArc3d arc;
            if (setArcFromBulge(points[i], points[i + 1], bulges[i], pline->normal(), arc, matchNormals) == Drft::eOk)
                curves.append(new DrGeCircArc3d(arc));
        }
    }
}

void Vexi::explodePline(const DrDb3dPolyline* pline, DrArray<void*>& lines)
{
    if (!pline)
        return;
    DrArray<DrGePoint3d> points;
    // The repeated first point of a closed polyline yields the closing line: 4 vertices give 5
    // points and so 4 lines, against 3 when open.
    collectVertices(pline, points);
    for (int i = 0; i + 1 < points.length(); ++i)
        lines.append(new DrDbLine(points[i], points[i + 1]));
}

void Vexi::explodePlineToGeCurves2d(const DrDbPolyline* pline, DrArray<void*>& curves)
{
    if (!pline)
        return;
    const int segments = numSegments(pline);
    const int vertices = int(pline->numVerts());
    for (int i = 0; i < segments; ++i) {
        DrGePoint2d p, q;
        double bulge = 0;
        // Wraps only for the closing segment: with 4 vertices, i = 3 gives 0. An open polyline's
        // last segment is i = 2, so it never wraps. Having a segment at all means vertices is not
        // zero.
        const int j = (i + 1) % vertices;
        if (pline->getPointAt(i, p) != Drft::eOk || pline->getPointAt(j, q) != Drft::eOk)
            continue;
        if (pline->segType(i) == DrDbPolyline::kLine) {
            curves.append(new DrGeLineSeg2d(p, q));
        } else if (pline->segType(i) == DrDbPolyline::kArc) {
            pline->getBulgeAt(i, bulge);
            DrGeCircArc2d arc;
            // The arc is copied to the heap only when it could be built, so a failure adds no
            // curve.
            if (setArcFromBulge(p, q, bulge, arc) == Drft::eOk)
                curves.append(new DrGeCircArc2d(arc));
        }
    }
}
