// Rectangle clipping by walking the border.
//
// The polygon's ring is cut into pieces: the runs of it that lie in the closed rectangle,
// each entering and leaving through the border. What lies outside between two pieces can be
// pulled onto the border without changing the winding number of any point inside, so the
// clipped area is the pieces joined by runs along the border. How often each border run is
// walked (and which way) changes by one at every piece end and start, up to whole turns
// round the border, which one winding number read inside the rectangle settles. Pieces and
// border runs form a graph whose every node has as many ways in as out, and its cycles are
// the rings of the result: exact, with no invented vertices, for simple and for
// self-crossing polygons alike.

#include "host/drge/clip_boundary2d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

using Ring = std::vector<DrGePoint2d>;

struct Rect {
    double x0, y0, x1, y1;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    double perimeter() const { return 2 * (width() + height()); }
    bool contains(const DrGePoint2d& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }

    // Position along the border, counter-clockwise from the lower-left corner. Exact for
    // points whose border coordinate is exact, which every piece end is.
    double along(const DrGePoint2d& p) const
    {
        if (p.y == y0 && p.x < x1)
            return p.x - x0;
        if (p.x == x1 && p.y < y1)
            return width() + (p.y - y0);
        if (p.y == y1 && p.x > x0)
            return width() + height() + (x1 - p.x);
        return 2 * width() + height() + (y1 - p.y);
    }
    DrGePoint2d at(double s) const
    {
        const double w = width(), h = height();
        s = std::fmod(s, perimeter());
        if (s < w)
            return {x0 + s, y0};
        if (s < w + h)
            return {x1, y0 + (s - w)};
        if (s < 2 * w + h)
            return {x1 - (s - w - h), y1};
        return {x0, y1 - (s - 2 * w - h)};
    }
    DrGePoint2d corner(int k) const
    {
        const DrGePoint2d corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        return corners[k & 3];
    }
    double cornerAlong(int k) const
    {
        const double starts[4] = {0, width(), width() + height(), 2 * width() + height()};
        return starts[k & 3] + (k / 4) * perimeter();
    }
};

double signedArea(const Ring& ring)
{
    double twice = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const DrGePoint2d& a = ring[i];
        const DrGePoint2d& b = ring[(i + 1) % n];
        twice += (a.x - b.x) * (a.y + b.y);
    }
    return twice / 2;
}

// What the edge a-b adds to the winding number about q: +1 or -1 where it crosses the
// horizontal through q to the right of q (half-open in y, so vertices count once).
int crossing(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& q)
{
    const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
    if (a.y <= q.y)
        return b.y > q.y && side > 0 ? 1 : 0;
    return b.y <= q.y && side < 0 ? -1 : 0;
}

// Non-zero winding number of the ring about a point that is not on it.
int windingAt(const Ring& ring, const DrGePoint2d& q)
{
    int w = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i)
        w += crossing(ring[i], ring[(i + 1) % n], q);
    return w;
}

double distanceToSegment(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& q)
{
    const DrGeVector2d d = b - a;
    const double dd = d.lengthSqrd();
    const double t = dd > 0 ? std::clamp((q - a).dotProduct(d) / dd, 0.0, 1.0) : 0;
    return (a + d * t).distanceTo(q);
}

// A point well inside the rectangle and off the ring, to read winding numbers at.
DrGePoint2d probePoint(const Rect& r, const Ring& ring)
{
    static const double kAt[][2] = {{0.5123457, 0.4876543}, {0.3141593, 0.2718282}, {0.7071068, 0.5772157},
                                    {0.1618034, 0.8414710}, {0.9092974, 0.1411200}};
    DrGePoint2d best;
    double bestClearance = -1;
    for (const auto& at : kAt) {
        const DrGePoint2d q(r.x0 + at[0] * r.width(), r.y0 + at[1] * r.height());
        double clearance = std::numeric_limits<double>::infinity();
        for (size_t i = 0, n = ring.size(); i < n; ++i)
            clearance = std::min(clearance, distanceToSegment(ring[i], ring[(i + 1) % n], q));
        if (clearance > bestClearance) {
            best = q;
            bestClearance = clearance;
        }
    }
    return best;
}

void appendDistinct(Ring& ring, const DrGePoint2d& p)
{
    if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y)
        ring.push_back(p);
}

// The point of segment a-b at parameter t, put exactly on the border line it was clipped
// at (side 0 left, 1 right, 2 bottom, 3 top) and kept within the rectangle.
DrGePoint2d borderPoint(const Rect& r, const DrGePoint2d& a, const DrGePoint2d& b, double t, int side)
{
    DrGePoint2d p(std::clamp(a.x + t * (b.x - a.x), r.x0, r.x1), std::clamp(a.y + t * (b.y - a.y), r.y0, r.y1));
    if (side == 0)
        p.x = r.x0;
    else if (side == 1)
        p.x = r.x1;
    else if (side == 2)
        p.y = r.y0;
    else if (side == 3)
        p.y = r.y1;
    return p;
}

// Liang-Barsky: the part of a-b in the closed rectangle, ends on the border where cut.
bool clipSegment(const Rect& r, const DrGePoint2d& a, bool aIn, const DrGePoint2d& b, bool bIn, DrGePoint2d& from,
                 DrGePoint2d& to, bool& leaves)
{
    leaves = !bIn;
    if (aIn && bIn) {
        from = a;
        to = b;
        return true;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    double t0 = 0, t1 = 1;
    int side0 = -1, side1 = -1;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0 && t > t0)
            t0 = t, side0 = k;
        else if (p[k] > 0 && t < t1)
            t1 = t, side1 = k;
    }
    if (t0 > t1)
        return false;
    from = aIn ? a : borderPoint(r, a, b, t0, side0);
    to = bIn ? b : borderPoint(r, a, b, t1, side1);
    return true;
}

struct Piece {
    Ring points;
    size_t from = 0, to = 0;  // border nodes where it enters and leaves
};

// The runs of the ring inside the rectangle. The ring has a vertex outside.
std::vector<Piece> cutIntoPieces(const Rect& r, const Ring& ring)
{
    const size_t n = ring.size();
    std::vector<char> inside(n);
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        inside[i] = r.contains(ring[i]);
        if (!inside[i])
            start = i;
    }
    std::vector<Piece> pieces;
    bool open = false;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (start + k) % n, j = (i + 1) % n;
        DrGePoint2d from, to;
        bool leaves = false;
        if (!clipSegment(r, ring[i], inside[i], ring[j], inside[j], from, to, leaves))
            continue;
        if (!open) {
            pieces.emplace_back();
            pieces.back().points.push_back(from);
            open = true;
        }
        appendDistinct(pieces.back().points, to);
        if (leaves)
            open = false;
    }
    return pieces;
}

struct Edge {
    size_t from, to;
    int piece;          // index of the piece, or -1 for a border run
    double runFrom = 0; // border runs: positions walked, from and to
    double runTo = 0;
    bool used = false;
};

class RingBuilder {
public:
    RingBuilder(const Rect& r, const Ring& ring, std::vector<Piece>& pieces) : mRect(r), mRing(ring), mPieces(pieces) {}

    std::vector<Ring> build()
    {
        makeNodes();
        for (size_t k = 0; k < mPieces.size(); ++k)
            mEdges.push_back({mPieces[k].from, mPieces[k].to, int(k)});
        addBorderRuns();
        mLeaving.assign(mAlong.size(), {});
        for (size_t e = 0; e < mEdges.size(); ++e)
            mLeaving[mEdges[e].from].push_back(e);
        mNextLeaving.assign(mAlong.size(), 0);
        std::vector<Ring> rings;
        // Pieces first, so that each ring starts on the border at a piece.
        for (size_t e = 0; e < mEdges.size(); ++e)
            if (!mEdges[e].used)
                rings.push_back(walkFrom(e));
        return rings;
    }

private:
    void makeNodes()
    {
        for (const Piece& piece : mPieces) {
            mAlong.push_back(mRect.along(piece.points.front()));
            mAlong.push_back(mRect.along(piece.points.back()));
        }
        std::sort(mAlong.begin(), mAlong.end());
        mAlong.erase(std::unique(mAlong.begin(), mAlong.end()), mAlong.end());
        mNodePoint.assign(mAlong.size(), DrGePoint2d());
        for (Piece& piece : mPieces) {
            piece.from = nodeOf(piece.points.front());
            piece.to = nodeOf(piece.points.back());
        }
    }
    size_t nodeOf(const DrGePoint2d& p)
    {
        const size_t node = size_t(std::lower_bound(mAlong.begin(), mAlong.end(), mRect.along(p)) - mAlong.begin());
        mNodePoint[node] = p;
        return node;
    }

    // The border run after node i is walked w times counter-clockwise (clockwise when w < 0),
    // w being the ring's winding number there; from one run to the next it changes by the
    // pieces leaving (+1) and entering (-1) at the node between.
    void addBorderRuns()
    {
        const size_t m = mAlong.size();
        const double perimeter = mRect.perimeter();
        std::vector<int> change(m, 0);
        for (const Piece& piece : mPieces) {
            --change[piece.from];
            ++change[piece.to];
        }
        std::vector<int> w(m, 0);
        for (size_t i = 1; i < m; ++i)
            w[i] = w[i - 1] + change[i];
        // Runs walked w[i] times and the pieces give the ring's winding numbers inside the
        // rectangle up to a constant: whole turns round the border, read off at one point.
        const DrGePoint2d probe = probePoint(mRect, mRing);
        int relative = 0;
        for (const Piece& piece : mPieces)
            for (size_t k = 0; k + 1 < piece.points.size(); ++k)
                relative += crossing(piece.points[k], piece.points[k + 1], probe);
        for (size_t i = 0; i < m; ++i) {
            const double end = i + 1 < m ? mAlong[i + 1] : mAlong[0] + perimeter;
            Ring run;
            appendRun(run, i, (i + 1) % m, mAlong[i], end);
            int once = 0;
            for (size_t k = 0; k + 1 < run.size(); ++k)
                once += crossing(run[k], run[k + 1], probe);
            relative += w[i] * once;
        }
        const int offset = windingAt(mRing, probe) - relative;
        for (size_t i = 0; i < m; ++i) {
            const size_t next = (i + 1) % m;
            const double end = i + 1 < m ? mAlong[i + 1] : mAlong[0] + perimeter;
            const int times = w[i] + offset;
            for (int k = 0; k < std::abs(times); ++k)
                if (times > 0)
                    mEdges.push_back({i, next, -1, mAlong[i], end});
                else
                    mEdges.push_back({next, i, -1, end, mAlong[i]});
        }
    }

    Ring walkFrom(size_t first)
    {
        Ring ring;
        const size_t home = mEdges[first].from;
        size_t e = first;
        for (;;) {
            Edge& edge = mEdges[e];
            edge.used = true;
            appendEdge(ring, edge);
            if (edge.to == home)
                break;
            e = nextUnused(edge.to);
            if (e == mEdges.size())
                break;  // cannot happen with balanced nodes; ends the ring all the same
        }
        if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
            ring.pop_back();
        return ring;
    }
    size_t nextUnused(size_t node)
    {
        const std::vector<size_t>& leaving = mLeaving[node];
        size_t& next = mNextLeaving[node];
        while (next < leaving.size() && mEdges[leaving[next]].used)
            ++next;
        return next < leaving.size() ? leaving[next] : mEdges.size();
    }
    void appendEdge(Ring& ring, const Edge& edge) const
    {
        if (edge.piece >= 0) {
            for (const DrGePoint2d& p : mPieces[size_t(edge.piece)].points)
                appendDistinct(ring, p);
            return;
        }
        appendRun(ring, edge.from, edge.to, edge.runFrom, edge.runTo);
    }
    // The border from one node to another, corners included, either way round.
    void appendRun(Ring& ring, size_t from, size_t to, double runFrom, double runTo) const
    {
        appendDistinct(ring, mNodePoint[from]);
        const double lo = std::min(runFrom, runTo), hi = std::max(runFrom, runTo);
        std::vector<int> corners;
        for (int k = 0; k < 8; ++k)
            if (mRect.cornerAlong(k) > lo && mRect.cornerAlong(k) < hi)
                corners.push_back(k);
        if (runTo < runFrom)
            std::reverse(corners.begin(), corners.end());
        for (int k : corners)
            appendDistinct(ring, mRect.corner(k));
        appendDistinct(ring, mNodePoint[to]);
    }

    const Rect& mRect;
    const Ring& mRing;
    std::vector<Piece>& mPieces;
    std::vector<double> mAlong;
    std::vector<DrGePoint2d> mNodePoint;
    std::vector<Edge> mEdges;
    std::vector<std::vector<size_t>> mLeaving;  // edges by the node they leave, pieces first
    std::vector<size_t> mNextLeaving;
};

// Every edge of the ring on the border.
bool alongBorder(const Rect& rect, const Ring& ring)
{
    for (size_t i = 0; i < ring.size(); ++i) {
        const DrGePoint2d& p = ring[i];
        const DrGePoint2d& q = ring[(i + 1) % ring.size()];
        if (!(p.x == q.x && (p.x == rect.x0 || p.x == rect.x1)) && !(p.y == q.y && (p.y == rect.y0 || p.y == rect.y1)))
            return false;
    }
    return true;
}

// A ring walked there and back: all its points on one line, or all its edges on the border
// without going round. (A self-crossing ring may enclose areas that cancel in its signed area; it is
// kept.)
bool enclosesNothing(const Rect& rect, const Ring& ring)
{
    if (ring.size() < 3)
        return true;
    if (alongBorder(rect, ring))
        return std::fabs(signedArea(ring)) < rect.width() * rect.height() / 2;
    const DrGePoint2d& a = ring.front();
    const DrGePoint2d* far = &a;
    for (const DrGePoint2d& p : ring)
        if (a.distanceTo(p) > a.distanceTo(*far))
            far = &p;
    const DrGeVector2d axis = *far - a;
    return std::all_of(ring.begin(), ring.end(), [&](const DrGePoint2d& p) {
        return std::fabs(axis.crossProduct(p - a)) <= 1e-12 * axis.lengthSqrd();
    });
}

Ring rectangleRing(const Rect& r)
{
    return {r.corner(0), r.corner(1), r.corner(2), r.corner(3)};
}

// One closed ring: the rings one after another, each reached from the previous one's first
// point and left the same way back at the end.
void joinRings(const std::vector<Ring>& rings, bool reversed, DrArray<DrGePoint2d>& out)
{
    Ring joined;
    for (const Ring& ring : rings) {
        for (const DrGePoint2d& p : ring)
            joined.push_back(p);
        joined.push_back(ring.front());
    }
    for (size_t k = rings.size() - 1; k-- > 0;)
        joined.push_back(rings[k].front());
    if (reversed)
        std::reverse(joined.begin(), joined.end());
    out.setPhysicalLength(int(joined.size()));
    for (const DrGePoint2d& p : joined)
        out.append(p);
}

// Repeated neighbours and a closing repeat of the first point dropped; false for a point
// that is not finite.
bool cleanRing(const DrArray<DrGePoint2d>& polygon, Ring& ring)
{
    for (const DrGePoint2d& p : polygon) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        appendDistinct(ring, p);
    }
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    return true;
}

}  // namespace

Drft::ErrorStatus DrGeClipBoundary2d::set(const DrGePoint2d& cornerA, const DrGePoint2d& cornerB)
{
    mMin.set(std::min(cornerA.x, cornerB.x), std::min(cornerA.y, cornerB.y));
    mMax.set(std::max(cornerA.x, cornerB.x), std::max(cornerA.y, cornerB.y));
    mValid = std::isfinite(mMin.x) && std::isfinite(mMin.y) && std::isfinite(mMax.x) && std::isfinite(mMax.y) &&
             mMin.x < mMax.x && mMin.y < mMax.y;
    return mValid ? Drft::eOk : Drft::eInvalidInput;
}

Drft::ErrorStatus DrGeClipBoundary2d::clipPolygon(const DrArray<DrGePoint2d>& polygon, DrArray<DrGePoint2d>& clipped,
                                                  DrGe::ClipCondition& condition) const
{
    clipped.removeAll();
    condition = DrGe::kInvalidClip;
    Ring ring;
    if (!mValid || !cleanRing(polygon, ring) || ring.size() < 3)
        return Drft::eInvalidInput;
    const Rect rect{mMin.x, mMin.y, mMax.x, mMax.y};

    if (std::all_of(ring.begin(), ring.end(), [&](const DrGePoint2d& p) { return rect.contains(p); })) {
        condition = DrGe::kAllSegmentsInside;
        joinRings({ring}, false, clipped);
        return Drft::eOk;
    }
    // Worked on counter-clockwise; the result turns back at the end.
    const bool reversed = signedArea(ring) < 0;
    if (reversed)
        std::reverse(ring.begin(), ring.end());

    std::vector<Piece> pieces = cutIntoPieces(rect, ring);
    if (pieces.empty()) {
        const DrGePoint2d middle((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
        condition = windingAt(ring, middle) != 0 ? DrGe::kPolygonEnclosesBoundary : DrGe::kAllSegmentsOutside;
        if (condition == DrGe::kPolygonEnclosesBoundary)
            joinRings({rectangleRing(rect)}, reversed, clipped);
        return Drft::eOk;
    }

    std::vector<Ring> rings = RingBuilder(rect, ring, pieces).build();
    // Rings that enclose nothing are where the polygon only touches the border.
    std::erase_if(rings, [&](const Ring& r) { return enclosesNothing(rect, r); });
    const double rectArea = rect.width() * rect.height();
    const double negligible = rectArea * 1e-12;
    double area = 0;
    for (const Ring& r : rings)
        area += signedArea(r);
    if (rings.empty()) {
        condition = DrGe::kTouchesBoundaryOnly;
    } else if (rings.size() == 1 && alongBorder(rect, rings.front()) && std::fabs(area - rectArea) <= negligible) {
        condition = DrGe::kPolygonEnclosesBoundary;
        joinRings({rectangleRing(rect)}, reversed, clipped);
    } else {
        condition = DrGe::kSegmentsIntersect;
        joinRings(rings, reversed, clipped);
    }
    return Drft::eOk;
}
