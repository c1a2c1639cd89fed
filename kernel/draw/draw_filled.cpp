// Filled polygons, discs and ring sectors, scanned row by row into pen runs.
#include "kernel/draw/draw.h"

#include "host/drge/circ_arc2d.h"
#include "host/drge/clip_boundary2d.h"
#include "host/drge/linear_ent2d.h"
#include "kernel/draw/pixel_round.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

using VexGm::fitsPixel;
using VexGm::roundToPixel;

namespace {

bool fits(const DrGePoint2d& p)
{
    return fitsPixel(p.x) && fitsPixel(p.y);
}

}  // namespace

// The bounds are inclusive. On false they stay unclipped, so the caller must stop instead of
// scanning them.
bool VexGmDraw::clipRows(int64_t& top, int64_t& bottom) const
{
    if (!clipActive())
        return true;
    if (bottom < mMinY || top > mMaxY)
        return false;
    top = std::max<int64_t>(top, mMinY);
    bottom = std::min<int64_t>(bottom, mMaxY);
    return true;
}

// Takes the ends in either order and draws both, so crossings at 10 and 14 give five pixels and
// equal crossings give one. Trimming to the window happens on the doubles, before they become
// pixels.
void VexGmDraw::span(double left, double right, int64_t y)
{
    if (left > right)
        std::swap(left, right);
    if (clipActive()) {
        if (left > mMaxX || right < mMinX)
            return;
        left = std::max(left, double(mMinX));
        right = std::min(right, double(mMaxX));
    }
    const int64_t x0 = VexGm::truncToPixel(left);
    const int64_t x1 = VexGm::truncToPixel(right);
    mPen->draw(Pixa::Offset(int32_t(x0), int32_t(y)), int(std::min<int64_t>(x1 - x0 + 1, INT_MAX)));
}

// Takes the crossings two at a time, so the list must be sorted by x, and the fill follows the
// even-odd rule. A run stops short of the second crossing: edges at 3 and 7 draw 3 to 6, and two
// edges at the same x draw nothing.
void VexGmDraw::scanOutAET(EdgeState* list, int y)
{
    for (EdgeState* e = list; e && e->next; e = e->next->next) {
        // Runs longer than an int holds go to the pen in pieces.
        for (int64_t x = e->x; x < e->next->x;) {
            const int64_t count = std::min<int64_t>(e->next->x - x, INT_MAX);
            mPen->draw(Pixa::Offset(int32_t(x), y), int(count));
            x += count;
        }
    }
}

// Moves the active edges to the next row using integers only, then restores the order by x that
// scanOutAET relies on. `link` is the pointer leading to the current record, so unlinking needs no
// search for a predecessor.
void VexGmDraw::advanceAET(EdgeState** list)
{
    for (EdgeState** link = list; *link;) {
        EdgeState* e = *link;
        // An edge leaves after as many rows as it is high, so its bottom row is not scanned; an
        // edge starting at that vertex takes over there without a double count.
        if (--e->rows == 0) {
            *link = e->next;
            continue;
        }
        e->x += e->xStep;
        e->error += e->increment;
        // Between rows the accumulator lies above -denominator and not above zero. The increment
        // is at most the denominator, so one correction per row is enough.
        if (e->error > 0) {
            e->x += e->direction;
            e->error -= e->denominator;
        }
        link = &e->next;
    }
    // Neighbour swaps until a pass swaps nothing: the list is short and nearly sorted.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (EdgeState** link = list; *link && (*link)->next; link = &(*link)->next) {
            EdgeState* a = *link;
            EdgeState* b = a->next;
            // Equal positions stay put; swapping them would keep `swapped` true for ever.
            if (b->x < a->x) {
                a->next = b->next;
                b->next = a;
                *link = b;
                swapped = true;
            }
        }
    }
}

namespace {

// Inserts e before the first record that `before` says it precedes.
template <class Before>
void insertSorted(VexGmDraw::EdgeState** list, VexGmDraw::EdgeState* e, Before before)
{
    while (*list && !before(*e, **list))
        list = &(*list)->next;
    e->next = *list;
    *list = e;
}

}  // namespace

VexErrorCode VexGmDraw::filledPolygon(const DrArray<DrGePoint2d>& points)
{
    if (!mPen)
        return eUnInitializedData;
    for (int i = 0; i < points.length(); ++i)
        if (!fits(points[i]))
            return eInvalidParameter;
    DrArray<DrGePoint2d> ring = points;
    if (ring.length() > 0 && ring.first() != ring.last()) {
        const DrGePoint2d first = ring.first();  // a copy: appending may move the elements
        ring.append(first);
    }
    if (clipActive() && ring.length() >= 3) {
        DrArray<DrGePoint2d> clipped;
        DrGe::ClipCondition condition;
        // The scan leaves out the right column and bottom row of what it fills, so the box reaches
        // one past the inclusive window: with a maximum of 99 it ends at 100 and pixel 99 is still
        // painted.
        const DrGeClipBoundary2d box(DrGePoint2d(mMinX, mMinY), DrGePoint2d(double(mMaxX) + 1, double(mMaxY) + 1));
        box.clipPolygon(ring, clipped, condition);
        ring = clipped;
    }
    if (ring.length() < 3)
        return eOk;

    // A ring of n points has at most n - 1 usable edges. The lists below only link records inside
    // this table, so it has to outlive the scan.
    std::unique_ptr<EdgeState[]> table(new (std::nothrow) EdgeState[size_t(ring.length() - 1)]);
    if (!table)
        return eNoEdgeTable;
    EdgeState* edges = nullptr;
    int used = 0;
    for (int i = 0; i + 1 < ring.length(); ++i) {
        Pixa::Offset a(roundToPixel(ring[i].x), roundToPixel(ring[i].y));
        Pixa::Offset b(roundToPixel(ring[i + 1].x), roundToPixel(ring[i + 1].y));
        // Tested after rounding: such an edge has no height to divide by, and its neighbours
        // already bound the rows.
        if (a.y == b.y)
            continue;
        if (b.y < a.y)
            std::swap(a, b);
        const int64_t h = int64_t(b.y) - a.y;
        const int64_t d = int64_t(b.x) - a.x;
        const int64_t ad = d < 0 ? -d : d;
        EdgeState& e = table[size_t(used++)];
        e.x = a.x;
        e.topY = a.y;
        e.direction = d < 0 ? -1 : 1;
        // Splits the slope into a whole step and a remainder. From (0,0) to (7,3) xStep is 2, the
        // increment 1 and the denominator 3, so the rows get x 0, 3 and 5.
        e.xStep = h < ad ? e.direction * (ad / h) : 0;
        e.increment = h < ad ? ad % h : ad;
        // The two starting values make both directions round the exact crossing up. From (0,0) to
        // (-7,3) the crossings 0, -2.33 and -4.67 become 0, -2 and -4.
        e.error = d < 0 ? 1 - h : 0;
        e.denominator = h;
        e.rows = h;
        insertSorted(&edges, &e, [](const EdgeState& n, const EdgeState& o) {
            return o.topY > n.topY || (o.topY == n.topY && o.x >= n.x);
        });
    }
    EdgeState* active = nullptr;
    for (int64_t y = edges ? edges->topY : 0; edges || active; ++y) {
        // Edges join before their top row is scanned and advance only afterwards, so that row uses
        // the starting x.
        while (edges && edges->topY == y) {
            EdgeState* e = edges;
            edges = e->next;
            insertSorted(&active, e, [](const EdgeState& n, const EdgeState& o) { return o.x >= n.x; });
        }
        scanOutAET(active, int(y));
        advanceAET(&active);
    }
    // Once for the whole polygon: a flush writes back and lets go of the tiles the rows
    // touched, so one per row would write every tile back once per row crossing it.
    mPen->flush();
    return eOk;
}

VexErrorCode VexGmDraw::filledCircle(const DrGePoint2d& centre, const double& radius)
{
    if (!mPen)
        return eUnInitializedData;
    if (!(radius >= 1.0) || !fitsPixel(radius) || !fits(centre))
        return eInvalidParameter;
    const double r = roundToPixel(radius);
    const double cx = roundToPixel(centre.x);
    const double cy = roundToPixel(centre.y);
    const DrGeCircArc2d circle(DrGePoint2d(cx, cy), r);
    int64_t top = int64_t(std::trunc(cy - r));
    int64_t bottom = int64_t(cy) + int64_t(r);
    if (!clipRows(top, bottom))
        return eOk;
    for (int64_t y = top; y <= bottom; ++y) {
        // The middle row crosses at exactly cx - r and cx + r. The small overhang keeps those
        // crossings inside the segment instead of on its ends.
        const DrGeLineSeg2d row(DrGePoint2d(cx - r - 2e-5, double(y)), DrGePoint2d(cx + r + 2e-5, double(y)));
        int count = 0;
        DrGePoint2d p1, p2;
        if (!circle.intersectWith(row, count, p1, p2) || count == 0)
            continue;
        span(p1.x, count == 2 ? p2.x : p1.x, y);
    }
    mPen->flush();
    return eOk;
}

namespace {

// What one row of a ring sector crosses: outer arc, inner arc and the two radial edges.
struct SectorRow {
    int outer = 0;
    int inner = 0;
    double o[2] = {0, 0};
    double i[2] = {0, 0};
    std::optional<double> startEdge;
    std::optional<double> endEdge;
};

// With one crossing both slots hold it; with none they hold nothing usable, so `count` has to be
// looked at first.
void crossings(const DrGeCircArc2d& arc, const DrGeLineSeg2d& row, int& count, double* x)
{
    DrGePoint2d p1, p2;
    count = 0;
    if (!arc.intersectWith(row, count, p1, p2))
        count = 0;
    // Ordered by x, whatever order the host gives.
    x[0] = std::min(p1.x, count == 2 ? p2.x : p1.x);
    x[1] = std::max(p1.x, count == 2 ? p2.x : p1.x);
}

std::optional<double> crossing(const std::optional<DrGeLineSeg2d>& edge, const DrGeLineSeg2d& row)
{
    DrGePoint2d p;
    if (edge && edge->intersectWith(row, p))
        return p.x;
    return std::nullopt;
}

}  // namespace

VexErrorCode VexGmDraw::filledArc(const VexGmArc& arc, const double& outerRadius)
{
    if (!mPen)
        return eUnInitializedData;
    const double r = arc.radius();
    if (!(r >= 1.0) || !(outerRadius >= r + 1.0) || !fitsPixel(outerRadius) || !fits(arc.center()))
        return eInvalidParameter;
    const DrGePoint2d c = arc.center();
    const double sweep = arc.sweep();
    const bool whole = arc.isCircle() || sweep == 0;
    DrGeCircArc2d outer(c, std::floor(outerRadius));
    DrGeCircArc2d inner(c, std::floor(r));
    std::optional<DrGeLineSeg2d> startEdge;
    std::optional<DrGeLineSeg2d> endEdge;
    if (!whole) {
        // From the end point round to the start point in the host's sense, which is the
        // image's clockwise one.
        const DrGeVector2d ref = arc.endPoint().asDrGePoint() - c;
        outer.set(c, std::floor(outerRadius), 0, sweep, ref);
        inner.set(c, std::floor(r), 0, sweep, ref);
        // The host arcs begin at the end point of `arc`, so startEdge is the radial side there and
        // endEdge the one at its start point.
        startEdge.emplace(outer.startPoint(), inner.startPoint());
        endEdge.emplace(outer.endPoint(), inner.endPoint());
    }
    const double cx = roundToPixel(c.x);
    const double cy = roundToPixel(c.y);
    int64_t top = int64_t(std::trunc(cy - outerRadius));
    int64_t bottom = int64_t(cy) + roundToPixel(outerRadius);
    if (!clipRows(top, bottom))
        return eOk;
    for (int64_t y = top; y <= bottom; ++y) {
        const DrGeLineSeg2d row(DrGePoint2d(cx - outerRadius, double(y)), DrGePoint2d(cx + outerRadius, double(y)));
        SectorRow s;
        crossings(outer, row, s.outer, s.o);
        crossings(inner, row, s.inner, s.i);
        s.startEdge = crossing(startEdge, row);
        s.endEdge = crossing(endEdge, row);
        // These two differ only for a row that crosses both radial sides: the first prefers
        // startEdge, the second endEdge.
        const std::optional<double> radial = s.startEdge ? s.startEdge : s.endEdge;
        const std::optional<double> radialEndFirst = s.endEdge ? s.endEdge : s.startEdge;
        // The crossing counts choose the runs. In a whole ring with radii 13 and 20, the row 12
        // below the centre crosses at -16, -5, 5 and 16 relative to it and gets two runs around
        // the hole; the row 16 below misses the inner circle and gets one, from -12 to 12.
        if (s.outer == 2 && s.inner == 2) {
            span(s.o[0], s.i[0], y);
            span(s.i[1], s.o[1], y);
        } else if (s.outer == 2) {
            span(s.o[0], s.o[1], y);
        } else if (s.outer == 1 && s.inner == 0) {
            if (radial && *radial != s.o[0])
                span(s.o[0], *radial, y);
        } else if (s.outer == 1 && s.inner == 1) {
            span(s.o[0], s.i[0], y);
        } else if (s.outer == 1 && s.inner == 2) {
            // The inner crossing nearer the outer one closes the first run. Past the hole the
            // other opens a second, which ends at a radial side.
            const bool firstNearer = std::fabs(s.i[0] - s.o[0]) <= std::fabs(s.i[1] - s.o[0]);
            span(s.o[0], firstNearer ? s.i[0] : s.i[1], y);
            if (radialEndFirst)
                span(firstNearer ? s.i[1] : s.i[0], *radialEndFirst, y);
        } else if (s.inner == 2) {
            if (s.startEdge && s.endEdge) {
                span(s.i[0], std::min(*s.startEdge, *s.endEdge), y);
                span(std::max(*s.startEdge, *s.endEdge), s.i[1], y);
            }
        } else if (s.inner == 1) {
            if (radialEndFirst)
                span(s.i[0], *radialEndFirst, y);
            else
                span(row.startPoint().x, row.endPoint().x, y);
        } else if (s.startEdge && s.endEdge) {
            span(*s.startEdge, *s.endEdge, y);
        }
    }
    mPen->flush();
    return eOk;
}
