// Fortune's sweep over the control points: a horizontal line moves up through the sites;
// the beach line is a doubly linked list of half-edges (bisector pieces) found through a
// bucket hash on x, and circle events wait in a bucket queue on the y of their vertex
// plus its distance to the site. Every Voronoi vertex closes one Delaunay triangle.
#include "hostext/raster/rubbersheet/delaunay.h"

#include "host/base/error_status.h"
#include "hostext/raster/rubbersheet/on_one_line_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

size_t gMemoryLimit = 0;

constexpr int kLeft = 0;
constexpr int kRight = 1;

// An input site (numbered by its place in the input) or a Voronoi vertex. Vertices are
// counted so that they go back to their pool once no edge ends at them; input sites stay
// where they are.
struct Site {
    DrGePoint2d coord;
    int number = 0;
    int references = 0;
    bool isVertex = false;
};

// The bisector a·x + b·y = c of two sites, the larger of |a| and |b| being 1.
struct Edge {
    double a = 0, b = 0, c = 0;
    Site* end[2] = {nullptr, nullptr};
    Site* region[2] = {nullptr, nullptr};
};

struct HalfEdge {
    HalfEdge* left = nullptr;
    HalfEdge* right = nullptr;
    Edge* edge = nullptr;
    int references = 0;
    int side = kLeft;
    bool deleted = false;
    Site* vertex = nullptr;
    double ystar = 0;
    HalfEdge* next = nullptr;
};

struct OutOfMemory {};

class Sweep;

// Nodes of one kind, handed out from blocks of a fixed count and taken back for reuse.
template <class Node>
class NodePool {
public:
    NodePool(Sweep& sweep) : mSweep(sweep) {}
    Node* get();
    void release(Node* node) { mFree.push_back(node); }

private:
    Sweep& mSweep;
    std::vector<std::unique_ptr<std::byte[]>> mBlocks;
    std::vector<Node*> mFree;
};

class Sweep {
public:
    explicit Sweep(const DrArray<DrGePoint2d>& points);
    void run();
    // Counts the bytes handed out; throws OutOfMemory after the message when they cannot
    // be had.
    void reserveBytes(size_t bytes);
    std::unique_ptr<std::byte[]> sweepAlloc(size_t bytes);

    int blockCount() const { return mBlockCount; }
    const std::vector<std::array<int, 3>>& triples() const { return mTriples; }

private:
    Site* nextDistinctSite();

    HalfEdge* createHalfEdge(Edge* edge, int side);
    void insertAfter(HalfEdge* before, HalfEdge* inserted);
    void deleteHalfEdge(HalfEdge* he);
    HalfEdge* hashEntry(int bucket);
    HalfEdge* leftBoundary(const DrGePoint2d& p);
    bool rightOf(const HalfEdge* he, const DrGePoint2d& p) const;
    Site* leftRegion(const HalfEdge* he) const;
    Site* rightRegion(const HalfEdge* he) const;

    Edge* bisect(Site* s1, Site* s2);
    Site* intersect(HalfEdge* h1, HalfEdge* h2);
    void setEndPoint(Edge* e, int side, Site* s);
    void reference(Site* s) { ++s->references; }
    void dereference(Site* s);

    int eventBucket(const HalfEdge* he);
    void insertEvent(HalfEdge* he, Site* v, double offset);
    void deleteEvent(HalfEdge* he);
    DrGePoint2d minimumEvent();
    HalfEdge* extractMinimumEvent();

    std::vector<Site> mSites;
    size_t mSiteIndex = 0;
    const Site* mPrevious = nullptr;
    double mXMin = 0, mXMax = 0, mYMin = 0, mYMax = 0, mDeltaX = 0, mDeltaY = 0;
    int mSqrtSites = 1;
    int mBlockCount = 1;
    size_t mBytesInUse = 0;

    NodePool<Edge> mEdges{*this};
    NodePool<HalfEdge> mHalfEdges{*this};
    NodePool<Site> mVertices{*this};

    std::vector<HalfEdge*> mHash;
    HalfEdge* mLeftEnd = nullptr;
    HalfEdge* mRightEnd = nullptr;
    std::vector<HalfEdge*> mQueue;
    int mQueueCount = 0;
    int mQueueMin = 0;
    Site* mBottom = nullptr;
    std::vector<std::array<int, 3>> mTriples;
};

template <class Node>
Node* NodePool<Node>::get()
{
    if (mFree.empty()) {
        const size_t count = size_t(mSweep.blockCount());
        std::unique_ptr<std::byte[]> block = mSweep.sweepAlloc(sizeof(Node) * count);
        mFree.reserve(mFree.size() + count);
        for (size_t i = count; i-- > 0;)
            mFree.push_back(new (block.get() + i * sizeof(Node)) Node());
        mBlocks.push_back(std::move(block));
    }
    Node* node = mFree.back();
    mFree.pop_back();
    *node = Node();
    return node;
}

// A bucket from a position within a span: NaN (an empty span) and positions before it
// go to the first bucket, those past it to the last.
int bucketOf(double offset, double span, int buckets)
{
    const double t = offset / span * buckets;
    if (!(t >= 0))
        return 0;
    if (t >= buckets - 1)
        return buckets - 1;
    return int(t);
}

bool sitesYX(const Site& s1, const Site& s2)
{
    if (s1.coord.y != s2.coord.y)
        return s1.coord.y < s2.coord.y;
    return s1.coord.x < s2.coord.x;
}

double distance(const Site* s, const Site* t)
{
    return std::hypot(s->coord.x - t->coord.x, s->coord.y - t->coord.y);
}

Sweep::Sweep(const DrArray<DrGePoint2d>& points)
{
    const size_t n = size_t(points.length());
    reserveBytes(n * sizeof(Site));
    mSites.resize(n);
    for (size_t i = 0; i < n; ++i) {
        mSites[i].coord = points[int(i)];
        mSites[i].number = int(i);
    }
    std::stable_sort(mSites.begin(), mSites.end(), sitesYX);
    if (n) {
        mXMin = mXMax = mSites[0].coord.x;
        for (const Site& s : mSites) {
            mXMin = std::min(mXMin, s.coord.x);
            mXMax = std::max(mXMax, s.coord.x);
        }
        mYMin = mSites.front().coord.y;
        mYMax = mSites.back().coord.y;
    }
    mDeltaX = mXMax - mXMin;
    mDeltaY = mYMax - mYMin;
    mSqrtSites = int(std::sqrt(double(n) + 4));
    mBlockCount = mSqrtSites;
    reserveBytes(3 * n * sizeof(std::array<int, 3>));
    mTriples.reserve(3 * n);
}

void Sweep::reserveBytes(size_t bytes)
{
    if (bytes > SIZE_MAX - mBytesInUse || (gMemoryLimit && mBytesInUse + bytes > gMemoryLimit)) {
        std::fprintf(stderr, "Insufficient memory processing site %d (%d bytes in use)\n", int(mSiteIndex),
                     int(std::min<size_t>(mBytesInUse, INT32_MAX)));
        throw OutOfMemory();
    }
    mBytesInUse += bytes;
}

std::unique_ptr<std::byte[]> Sweep::sweepAlloc(size_t bytes)
{
    reserveBytes(bytes);
    std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[bytes]);
    if (!block) {
        mBytesInUse -= bytes;
        reserveBytes(SIZE_MAX);
    }
    return block;
}

Site* Sweep::nextDistinctSite()
{
    while (mSiteIndex < mSites.size()) {
        Site* s = &mSites[mSiteIndex++];
        const bool same = mPrevious && s->coord.x == mPrevious->coord.x && s->coord.y == mPrevious->coord.y;
        mPrevious = s;
        if (!same)
            return s;
    }
    return nullptr;
}

HalfEdge* Sweep::createHalfEdge(Edge* edge, int side)
{
    HalfEdge* he = mHalfEdges.get();
    he->edge = edge;
    he->side = side;
    return he;
}

void Sweep::insertAfter(HalfEdge* before, HalfEdge* inserted)
{
    inserted->left = before;
    inserted->right = before->right;
    before->right->left = inserted;
    before->right = inserted;
}

void Sweep::deleteHalfEdge(HalfEdge* he)
{
    he->left->right = he->right;
    he->right->left = he->left;
    he->deleted = true;
}

// The hash may still point at a half-edge taken out of the list: such an entry is
// cleared, and the half-edge goes back to its pool once no entry holds it.
HalfEdge* Sweep::hashEntry(int bucket)
{
    if (bucket < 0 || bucket >= int(mHash.size()))
        return nullptr;
    HalfEdge* he = mHash[size_t(bucket)];
    if (!he || !he->deleted)
        return he;
    mHash[size_t(bucket)] = nullptr;
    if (--he->references == 0)
        mHalfEdges.release(he);
    return nullptr;
}

HalfEdge* Sweep::leftBoundary(const DrGePoint2d& p)
{
    const int buckets = int(mHash.size());
    const int bucket = bucketOf(p.x - mXMin, mDeltaX, buckets);
    HalfEdge* he = hashEntry(bucket);
    // The ends of the list sit in the first and last buckets and are never deleted.
    for (int i = 1; !he; ++i) {
        if ((he = hashEntry(bucket - i)))
            break;
        he = hashEntry(bucket + i);
    }
    if (he == mLeftEnd || (he != mRightEnd && rightOf(he, p))) {
        do
            he = he->right;
        while (he != mRightEnd && rightOf(he, p));
        he = he->left;
    } else {
        do
            he = he->left;
        while (he != mLeftEnd && !rightOf(he, p));
    }
    if (bucket > 0 && bucket < buckets - 1) {
        if (mHash[size_t(bucket)])
            --mHash[size_t(bucket)]->references;
        mHash[size_t(bucket)] = he;
        ++he->references;
    }
    return he;
}

bool Sweep::rightOf(const HalfEdge* he, const DrGePoint2d& p) const
{
    const Edge* e = he->edge;
    const Site* top = e->region[1];
    const bool rightOfSite = p.x > top->coord.x;
    if (rightOfSite && he->side == kLeft)
        return true;
    if (!rightOfSite && he->side == kRight)
        return false;
    bool above;
    if (e->a == 1.0) {
        const double dyp = p.y - top->coord.y;
        const double dxp = p.x - top->coord.x;
        bool fast = false;
        if ((!rightOfSite && e->b < 0.0) || (rightOfSite && e->b >= 0.0)) {
            above = dyp >= e->b * dxp;
            fast = above;
        } else {
            above = p.x + p.y * e->b > e->c;
            if (e->b < 0.0)
                above = !above;
            if (!above)
                fast = true;
        }
        if (!fast) {
            const double dxs = top->coord.x - e->region[0]->coord.x;
            above = e->b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0 + 2.0 * dxp / dxs + e->b * e->b);
            if (e->b < 0.0)
                above = !above;
        }
    } else {
        const double yl = e->c - e->a * p.x;
        const double t1 = p.y - yl;
        const double t2 = p.x - top->coord.x;
        const double t3 = yl - top->coord.y;
        above = t1 * t1 > t2 * t2 + t3 * t3;
    }
    return he->side == kLeft ? above : !above;
}

Site* Sweep::leftRegion(const HalfEdge* he) const
{
    if (!he->edge)
        return mBottom;
    return he->side == kLeft ? he->edge->region[kLeft] : he->edge->region[kRight];
}

Site* Sweep::rightRegion(const HalfEdge* he) const
{
    if (!he->edge)
        return mBottom;
    return he->side == kLeft ? he->edge->region[kRight] : he->edge->region[kLeft];
}

Edge* Sweep::bisect(Site* s1, Site* s2)
{
    Edge* e = mEdges.get();
    e->region[0] = s1;
    e->region[1] = s2;
    reference(s1);
    reference(s2);
    const double dx = s2->coord.x - s1->coord.x;
    const double dy = s2->coord.y - s1->coord.y;
    e->c = s1->coord.x * dx + s1->coord.y * dy + (dx * dx + dy * dy) * 0.5;
    if (std::fabs(dx) > std::fabs(dy)) {
        e->a = 1.0;
        e->b = dy / dx;
        e->c /= dx;
    } else {
        e->b = 1.0;
        e->a = dx / dy;
        e->c /= dy;
    }
    return e;
}

Site* Sweep::intersect(HalfEdge* h1, HalfEdge* h2)
{
    const Edge* e1 = h1->edge;
    const Edge* e2 = h2->edge;
    if (!e1 || !e2 || e1->region[1] == e2->region[1])
        return nullptr;
    const double d = e1->a * e2->b - e1->b * e2->a;
    if (-1.0e-17 < d && d < 1.0e-17)
        return nullptr;
    const double x = (e1->c * e2->b - e2->c * e1->b) / d;
    const double y = (e2->c * e1->a - e1->c * e2->a) / d;
    const HalfEdge* he = h2;
    const Edge* e = e2;
    const DrGePoint2d& r1 = e1->region[1]->coord;
    const DrGePoint2d& r2 = e2->region[1]->coord;
    if (r1.y < r2.y || (r1.y == r2.y && r1.x < r2.x)) {
        he = h1;
        e = e1;
    }
    const bool rightOfSite = x >= e->region[1]->coord.x;
    if ((rightOfSite && he->side == kLeft) || (!rightOfSite && he->side == kRight))
        return nullptr;
    Site* v = mVertices.get();
    v->isVertex = true;
    v->coord.set(x, y);
    return v;
}

void Sweep::setEndPoint(Edge* e, int side, Site* s)
{
    e->end[side] = s;
    reference(s);
    if (!e->end[kRight - side])
        return;
    dereference(e->region[kLeft]);
    dereference(e->region[kRight]);
    dereference(e->end[kLeft]);
    dereference(e->end[kRight]);
    mEdges.release(e);
}

void Sweep::dereference(Site* s)
{
    if (--s->references == 0 && s->isVertex)
        mVertices.release(s);
}

int Sweep::eventBucket(const HalfEdge* he)
{
    const int bucket = bucketOf(he->ystar - mYMin, mDeltaY, int(mQueue.size()));
    mQueueMin = std::min(mQueueMin, bucket);
    return bucket;
}

void Sweep::insertEvent(HalfEdge* he, Site* v, double offset)
{
    he->vertex = v;
    reference(v);
    he->ystar = v->coord.y + offset;
    HalfEdge** link = &mQueue[size_t(eventBucket(he))];
    while (HalfEdge* next = *link) {
        if (!(he->ystar > next->ystar || (he->ystar == next->ystar && v->coord.x > next->vertex->coord.x)))
            break;
        link = &next->next;
    }
    he->next = *link;
    *link = he;
    ++mQueueCount;
}

void Sweep::deleteEvent(HalfEdge* he)
{
    if (!he->vertex)
        return;
    HalfEdge** link = &mQueue[size_t(eventBucket(he))];
    while (*link != he)
        link = &(*link)->next;
    *link = he->next;
    --mQueueCount;
    dereference(he->vertex);
    he->vertex = nullptr;
}

DrGePoint2d Sweep::minimumEvent()
{
    while (!mQueue[size_t(mQueueMin)])
        ++mQueueMin;
    const HalfEdge* first = mQueue[size_t(mQueueMin)];
    return {first->vertex->coord.x, first->ystar};
}

HalfEdge* Sweep::extractMinimumEvent()
{
    HalfEdge* first = mQueue[size_t(mQueueMin)];
    mQueue[size_t(mQueueMin)] = first->next;
    --mQueueCount;
    return first;
}

void Sweep::run()
{
    reserveBytes(size_t(4 * mSqrtSites + 2 * mSqrtSites) * sizeof(HalfEdge*));
    mQueue.assign(size_t(4 * mSqrtSites), nullptr);
    mBottom = nextDistinctSite();
    if (!mBottom)
        return;
    mHash.assign(size_t(2 * mSqrtSites), nullptr);
    mLeftEnd = createHalfEdge(nullptr, kLeft);
    mRightEnd = createHalfEdge(nullptr, kLeft);
    mLeftEnd->right = mRightEnd;
    mRightEnd->left = mLeftEnd;
    mHash.front() = mLeftEnd;
    mHash.back() = mRightEnd;

    Site* newSite = nextDistinctSite();
    DrGePoint2d nextEvent;
    for (;;) {
        if (mQueueCount)
            nextEvent = minimumEvent();
        if (newSite && (!mQueueCount || newSite->coord.y < nextEvent.y ||
                        (newSite->coord.y == nextEvent.y && newSite->coord.x < nextEvent.x))) {
            HalfEdge* lbnd = leftBoundary(newSite->coord);
            HalfEdge* rbnd = lbnd->right;
            Site* bottom = rightRegion(lbnd);
            Edge* e = bisect(bottom, newSite);
            HalfEdge* bisector = createHalfEdge(e, kLeft);
            insertAfter(lbnd, bisector);
            if (Site* p = intersect(lbnd, bisector)) {
                deleteEvent(lbnd);
                insertEvent(lbnd, p, distance(p, newSite));
            }
            lbnd = bisector;
            bisector = createHalfEdge(e, kRight);
            insertAfter(lbnd, bisector);
            if (Site* p = intersect(bisector, rbnd))
                insertEvent(bisector, p, distance(p, newSite));
            newSite = nextDistinctSite();
        } else if (mQueueCount) {
            HalfEdge* lbnd = extractMinimumEvent();
            HalfEdge* llbnd = lbnd->left;
            HalfEdge* rbnd = lbnd->right;
            HalfEdge* rrbnd = rbnd->right;
            Site* bottom = leftRegion(lbnd);
            Site* top = rightRegion(rbnd);
            mTriples.push_back({bottom->number, top->number, rightRegion(lbnd)->number});
            Site* v = lbnd->vertex;
            setEndPoint(lbnd->edge, lbnd->side, v);
            setEndPoint(rbnd->edge, rbnd->side, v);
            deleteHalfEdge(lbnd);
            deleteEvent(rbnd);
            deleteHalfEdge(rbnd);
            int side = kLeft;
            if (bottom->coord.y > top->coord.y) {
                std::swap(bottom, top);
                side = kRight;
            }
            Edge* e = bisect(bottom, top);
            HalfEdge* bisector = createHalfEdge(e, side);
            insertAfter(llbnd, bisector);
            setEndPoint(e, kRight - side, v);
            dereference(v);
            if (Site* p = intersect(llbnd, bisector)) {
                deleteEvent(llbnd);
                insertEvent(llbnd, p, distance(p, bottom));
            }
            if (Site* p = intersect(bisector, rrbnd))
                insertEvent(bisector, p, distance(p, bottom));
        } else {
            break;
        }
    }
}

// The edges that only one triangle has, chained end to end from the first of them.
void collectBoundaryEdges(const std::vector<std::array<int, 3>>& triples, const DrArray<DrGePoint2d>& points,
                          DrArray<DrGePoint2d>& boundary)
{
    std::map<std::pair<int, int>, int> counts;
    std::vector<std::pair<int, int>> order;
    for (const auto& t : triples)
        for (int k = 0; k < 3; ++k) {
            const int a = t[size_t(k)];
            const int b = t[size_t((k + 1) % 3)];
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            if (counts[key]++ == 0)
                order.emplace_back(a, b);
        }
    std::vector<std::pair<int, int>> remaining;
    for (const auto& edge : order)
        if (counts[{std::min(edge.first, edge.second), std::max(edge.first, edge.second)}] == 1)
            remaining.push_back(edge);
    if (remaining.empty())
        return;
    std::multimap<int, size_t> byEnd;
    for (size_t i = 0; i < remaining.size(); ++i) {
        byEnd.emplace(remaining[i].first, i);
        byEnd.emplace(remaining[i].second, i);
    }
    std::vector<bool> taken(remaining.size(), false);
    taken[0] = true;
    boundary.append(points[remaining[0].first]);
    boundary.append(points[remaining[0].second]);
    int last = remaining[0].second;
    for (;;) {
        size_t found = remaining.size();
        auto range = byEnd.equal_range(last);
        for (auto it = range.first; it != range.second; ++it)
            if (!taken[it->second] && it->second < found)
                found = it->second;
        if (found == remaining.size())
            break;
        taken[found] = true;
        const int other = remaining[found].first == last ? remaining[found].second : remaining[found].first;
        boundary.append(points[last]);
        boundary.append(points[other]);
        last = other;
    }
}

// Whether the finite points span a plane the sweep can work in: some point stands off the
// line through the two farthest apart along the wider side of their box. Points on one
// line within rounding have no triangle, yet the sweep, whose bisectors of such points are
// parallel only up to rounding, would make slivers of them; and points so far apart that
// the square of their distance, which the bisectors and circle events take, has no finite
// value count as on a line.
bool spansAPlane(const DrArray<DrGePoint2d>& points)
{
    if (points.length() < 3)
        return false;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 1; i < points.length(); ++i) {
        if (points[i].x < points[minX].x)
            minX = i;
        if (points[i].x > points[maxX].x)
            maxX = i;
        if (points[i].y < points[minY].y)
            minY = i;
        if (points[i].y > points[maxY].y)
            maxY = i;
    }
    const double width = points[maxX].x - points[minX].x, height = points[maxY].y - points[minY].y;
    const DrGePoint2d& a = points[width >= height ? minX : minY];
    const DrGePoint2d& b = points[width >= height ? maxX : maxY];
    for (const DrGePoint2d& p : points)
        if (!hostext::onOneLine(a, b, p))
            return true;
    return false;
}

// The sweep's triples that are triangles. Where sites lie on one line (a row of a grid on
// the hull), their bisectors are parallel but for rounding and may meet far out: the
// triple of such a vertex is three sites on the line, a triangle of no area beside the
// true ones, which cover the hull without it. Four or more sites on one circle (the
// corners of a grid's cells) give vertices at one place, each with a true triangle: the
// sweep's order chooses the diagonals.
std::vector<std::array<int, 3>> trueTriangles(const std::vector<std::array<int, 3>>& triples,
                                              const DrArray<DrGePoint2d>& points)
{
    std::vector<std::array<int, 3>> kept;
    kept.reserve(triples.size());
    for (const auto& t : triples)
        if (!hostext::onOneLine(points[t[0]], points[t[1]], points[t[2]]))
            kept.push_back(t);
    return kept;
}

}  // namespace

VexErrorCode buildDelaunayTriangles(const DrArray<DrGePoint2d>& points, DrArray<VexiRsTriangle>& triangles,
                                    DrArray<DrGePoint2d>& boundary)
{
    triangles.removeAll();
    boundary.removeAll();
    // Positions without a value have no order for the sweep to follow.
    for (const DrGePoint2d& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return eInvalidTransformation;
    if (!spansAPlane(points))
        return eInvalidTransformation;
    // The pools live with the run: whatever ends it, they are given back.
    try {
        Sweep sweep(points);
        sweep.run();
        const std::vector<std::array<int, 3>> kept = trueTriangles(sweep.triples(), points);
        if (kept.empty())
            return eInvalidTransformation;
        for (const auto& t : kept) {
            VexiRsTriangle triangle;
            for (int k = 0; k < 3; ++k)
                triangle.corners[k] = points[t[size_t(k)]];
            triangle.corners[3] = triangle.corners[0];
            triangles.append(triangle);
        }
        collectBoundaryEdges(kept, points, boundary);
    } catch (const OutOfMemory&) {
        triangles.removeAll();
        boundary.removeAll();
        return static_cast<VexErrorCode>(Drft::eOutOfMemory);
    } catch (const std::bad_alloc&) {
        triangles.removeAll();
        boundary.removeAll();
        return static_cast<VexErrorCode>(Drft::eOutOfMemory);
    }
    return eOk;
}

void hostext::limitSweepMemory(size_t bytes)
{
    gMemoryLimit = bytes;
}
