#include "hostext/raster/rubbersheet/rs_triangular_linear.h"

#include "hostext/raster/rubbersheet/on_one_line_p.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <utility>

namespace {

constexpr DrGePoint2d kNoTrianglePosition(-10.0, -10.0);

bool sameInXAndY(const DrGePoint2d& a, const DrGePoint2d& b, double tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

// Even-odd crossings of a ray from the point towards +x; an edge counts when the point's
// y lies in the half-open span of its ends' y.
bool inside(const VexiRsTriangle& triangle, const DrGePoint2d& p)
{
    bool in = false;
    for (int k = 0; k < 3; ++k) {
        const DrGePoint2d& a = triangle.corners[k];
        const DrGePoint2d& b = triangle.corners[k + 1];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The first index (in list order) of a point equal to the one asked for within the
// tolerance in x and in y, found through the points sorted by x.
class PointLookup {
public:
    PointLookup(const DrArray<DrGePoint2d>& points, double tolerance) : mPoints(points), mTolerance(tolerance)
    {
        mOrder.resize(size_t(points.length()));
        for (size_t i = 0; i < mOrder.size(); ++i)
            mOrder[i] = int(i);
        std::stable_sort(mOrder.begin(), mOrder.end(), [&](int a, int b) { return points[a].x < points[b].x; });
    }
    int find(const DrGePoint2d& p) const
    {
        auto first = std::lower_bound(mOrder.begin(), mOrder.end(), p.x - mTolerance,
                                      [&](int i, double x) { return mPoints[i].x < x; });
        int best = -1;
        for (auto it = first; it != mOrder.end() && mPoints[*it].x <= p.x + mTolerance; ++it)
            if (sameInXAndY(p, mPoints[*it], mTolerance) && (best < 0 || *it < best))
                best = *it;
        return best;
    }

private:
    const DrArray<DrGePoint2d>& mPoints;
    double mTolerance;
    std::vector<int> mOrder;
};

// Which triangles keep a plane. One whose input corners lie on one line has none. On the
// hull it maps no input but a line the triangles beside it map already: the straight edge
// of a grid whose other side bends outwards gives such slivers, left out, as is one that
// leaving them out bares likewise. Anywhere else the mapping folds the plane over: false.
// Corners too far apart for their distance to have a value are no line: their triangle
// stays, for the plane to refuse.
bool leaveOutFlatHullTriangles(const std::vector<std::array<int, 3>>& corners, const DrArray<DrGePoint2d>& input,
                               std::vector<bool>& kept)
{
    kept.assign(corners.size(), true);
    std::map<std::pair<int, int>, int> uses;
    const auto forEdges = [](const std::array<int, 3>& t, auto&& action) {
        for (size_t k = 0; k < 3; ++k)
            action(std::minmax(t[k], t[(k + 1) % 3]));
    };
    std::vector<size_t> flat;
    for (size_t i = 0; i < corners.size(); ++i) {
        forEdges(corners[i], [&](const std::pair<int, int>& edge) { ++uses[edge]; });
        const DrGePoint2d &a = input[corners[i][0]], &b = input[corners[i][1]], &c = input[corners[i][2]];
        if (hostext::onOneLine(a, b, c) && std::isfinite(hostext::longestSide(a, b, c)))
            flat.push_back(i);
    }
    for (bool bared = true; bared;) {
        bared = false;
        for (size_t i : flat) {
            bool outer = false;
            forEdges(corners[i], [&](const std::pair<int, int>& edge) { outer = outer || uses[edge] == 1; });
            if (!kept[i] || !outer)
                continue;
            kept[i] = false;
            forEdges(corners[i], [&](const std::pair<int, int>& edge) { --uses[edge]; });
            bared = true;
        }
    }
    return std::none_of(flat.begin(), flat.end(), [&](size_t i) { return bool(kept[i]); });
}

// A point on an edge of the triangle, within the tolerance: the crossing test leaves out
// the right and lower edges, which on the outline of the triangles hold pixel centres of
// their own (a translation by whole pixels of points at pixel centres puts a column and a
// row of them there).
bool onEdge(const VexiRsTriangle& triangle, const DrGePoint2d& p, double tolerance)
{
    for (int k = 0; k < 3; ++k) {
        const DrGePoint2d& a = triangle.corners[k];
        const DrGePoint2d& b = triangle.corners[k + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        if (!(length > 0))
            continue;
        const double across = (dx * (p.y - a.y) - dy * (p.x - a.x)) / length;
        const double along = (dx * (p.x - a.x) + dy * (p.y - a.y)) / length;
        if (std::fabs(across) <= tolerance && along >= -tolerance && along <= length + tolerance)
            return true;
    }
    return false;
}

// A fraction of a pixel this close to whole is whole: what rounding alone put there.
constexpr double kWholeWithinRounding = 1e-9;

// Where the pixel centres of the output stand between whole positions, 0 to 1: the one
// place that puts a corner of the output's pixels on the point the map carries a corner
// of the source's pixels to.
double centrePhase(double mappedCorner)
{
    const double phase = mappedCorner + 0.5 - std::floor(mappedCorner + 0.5);
    return phase < kWholeWithinRounding || phase > 1 - kWholeWithinRounding ? 0.0 : phase;
}

// The first and last pixel centre of the phase from lo to hi (centres on the ends within
// rounding count); the centre nearest the middle when no centre lies between them.
void centresWithin(double lo, double hi, double phase, double& first, double& last)
{
    first = std::ceil(lo - phase - kWholeWithinRounding) + phase;
    last = std::floor(hi - phase + kWholeWithinRounding) + phase;
    if (first > last)
        first = last = std::floor((lo + hi) / 2 - phase + 0.5) + phase;
}

int cellOf(double offset, double size, int cells)
{
    const double t = std::floor(offset / size);
    if (!(t >= 0))
        return 0;
    return t >= cells - 1 ? cells - 1 : int(t);
}

}  // namespace

VexiRsTriangularLinear::VexiRsTriangularLinear() = default;
VexiRsTriangularLinear::~VexiRsTriangularLinear() = default;

VexErrorCode VexiRsTriangularLinear::plane(const DrGePoint2d corners[3], const double values[3],
                                           VexiMatrix& result) const
{
    const double ux = corners[1].x - corners[0].x, uy = corners[1].y - corners[0].y, uz = values[1] - values[0];
    const double vx = corners[2].x - corners[0].x, vy = corners[2].y - corners[0].y, vz = values[2] - values[0];
    const double a = uy * vz - uz * vy;
    const double b = uz * vx - ux * vz;
    const double c = ux * vy - uy * vx;
    // Corners on one line within rounding were left out or refused before they came here;
    // values past what the products hold leave a plane without coefficients.
    const double d = -(a * corners[0].x + b * corners[0].y + c * values[0]);
    const double plane[4] = {a / c, b / c, 1.0, d / c};
    for (double coefficient : plane)
        if (!std::isfinite(coefficient))
            return eInvalidTransformation;
    result.setSize(4, 1);
    for (int k = 0; k < 4; ++k)
        result(k, 0) = plane[k];
    return eOk;
}

VexErrorCode VexiRsTriangularLinear::build(const DrArray<DrGePoint2d>& triangulated)
{
    mXPlanes.removeAll();
    mYPlanes.removeAll();
    mColumns = mRows = 0;
    DrArray<VexiRsTriangle> found;
    mTriangles.removeAll();
    mPairs.clear();
    // Lists of different lengths have no pairs past the shorter one.
    if (mInput.length() != mOutput.length() || triangulated.length() != mInput.length())
        return eInvalidParameter;
    const VexErrorCode status = buildDelaunayTriangles(triangulated, found, mBoundary);
    if (status != eOk)
        return status;
    const PointLookup lookup(triangulated, DrGeContext::gTol.equalPoint());
    std::vector<std::array<int, 3>> matched;
    for (const VexiRsTriangle& t : found) {
        std::array<int, 3> index{};
        bool all = true;
        for (size_t k = 0; k < 3 && all; ++k) {
            index[k] = lookup.find(t.corners[k]);
            all = index[k] >= 0;
        }
        if (all)
            matched.push_back(index);
    }
    std::vector<bool> withPlane;
    if (!leaveOutFlatHullTriangles(matched, mInput, withPlane) ||
        std::none_of(withPlane.begin(), withPlane.end(), [](bool b) { return b; }))
        return eInvalidTransformation;
    for (size_t i = 0; i < matched.size(); ++i) {
        if (!withPlane[i])
            continue;
        const std::array<int, 3>& index = matched[i];
        DrGePoint2d corners[3];
        double xs[3], ys[3];
        for (size_t k = 0; k < 3; ++k) {
            corners[k] = mInput[index[k]];
            xs[k] = mOutput[index[k]].x;
            ys[k] = mOutput[index[k]].y;
        }
        VexiMatrix xPlane, yPlane;
        if (plane(corners, xs, xPlane) != eOk || plane(corners, ys, yPlane) != eOk) {
            mTriangles.removeAll();
            mPairs.clear();
            mXPlanes.removeAll();
            mYPlanes.removeAll();
            return eInvalidTransformation;
        }
        VexiRsTriangle kept;
        for (int k = 0; k < 3; ++k)
            kept.corners[k] = corners[k];
        kept.corners[3] = corners[0];
        kept.xPlane = kept.yPlane = mXPlanes.append(xPlane);
        mYPlanes.append(yPlane);
        mTriangles.append(kept);
        mPairs.push_back(index);
    }
    buildIndex();
    return eOk;
}

bool VexiRsTriangularLinear::firstFold(int pairs[3]) const
{
    const auto turn = [](const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    for (const std::array<int, 3>& corner : mPairs) {
        const DrGePoint2d &a = mInput[corner[0]], &b = mInput[corner[1]], &c = mInput[corner[2]];
        const DrGePoint2d &p = mOutput[corner[0]], &q = mOutput[corner[1]], &r = mOutput[corner[2]];
        // Flat in the input, a triangle has no plane: it was left out. Flat in the output
        // (after prepareInverse, the source points), it lies on a line but for rounding,
        // which decides the sign of its area: squeezed, not turned over.
        if (hostext::onOneLine(p, q, r))
            continue;
        if ((turn(a, b, c) > 0) != (turn(p, q, r) > 0)) {
            std::copy(corner.begin(), corner.end(), pairs);
            return true;
        }
    }
    return false;
}

void VexiRsTriangularLinear::buildIndex()
{
    mColumns = mRows = 0;
    mCellStart.clear();
    mCellTriangles.clear();
    if (mTriangles.isEmpty())
        return;
    const double grow = DrGeTol().equalPoint();
    std::vector<PAPERRECT> boxes;
    boxes.reserve(size_t(mTriangles.length()));
    PAPERRECT all{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const VexiRsTriangle& t : mTriangles) {
        PAPERRECT box{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (int k = 0; k < 3; ++k) {
            box.minX = std::fmin(box.minX, t.corners[k].x - grow);
            box.minY = std::fmin(box.minY, t.corners[k].y - grow);
            box.maxX = std::fmax(box.maxX, t.corners[k].x + grow);
            box.maxY = std::fmax(box.maxY, t.corners[k].y + grow);
        }
        all = {std::fmin(all.minX, box.minX), std::fmin(all.minY, box.minY), std::fmax(all.maxX, box.maxX),
               std::fmax(all.maxY, box.maxY)};
        boxes.push_back(box);
    }
    const int side = std::max(1, int(std::sqrt(double(mTriangles.length()))));
    mColumns = mRows = side;
    mGridX = all.minX;
    mGridY = all.minY;
    mGridMaxX = all.maxX;
    mGridMaxY = all.maxY;
    mCellWidth = (all.maxX - all.minX) / side;
    mCellHeight = (all.maxY - all.minY) / side;
    if (!(mCellWidth > 0))
        mCellWidth = 1;
    if (!(mCellHeight > 0))
        mCellHeight = 1;
    // Two passes: count per cell, then place, keeping list order within each cell.
    std::vector<int> counts(size_t(side) * size_t(side) + 1, 0);
    auto forCells = [&](const PAPERRECT& box, auto&& action) {
        const int c0 = cellOf(box.minX - mGridX, mCellWidth, mColumns), c1 = cellOf(box.maxX - mGridX, mCellWidth, mColumns);
        const int r0 = cellOf(box.minY - mGridY, mCellHeight, mRows), r1 = cellOf(box.maxY - mGridY, mCellHeight, mRows);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                action(size_t(r) * size_t(mColumns) + size_t(c));
    };
    for (const PAPERRECT& box : boxes)
        forCells(box, [&](size_t cell) { ++counts[cell + 1]; });
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    mCellStart = counts;
    mCellTriangles.assign(size_t(counts.back()), 0);
    for (size_t t = 0; t < boxes.size(); ++t)
        forCells(boxes[t], [&](size_t cell) { mCellTriangles[size_t(counts[cell]++)] = int(t); });
}

int VexiRsTriangularLinear::locate(const DrGePoint2d& point, bool cornersCount) const
{
    if (mColumns == 0 || !(point.x >= mGridX && point.x <= mGridMaxX && point.y >= mGridY && point.y <= mGridMaxY))
        return -1;
    const size_t cell = size_t(cellOf(point.y - mGridY, mCellHeight, mRows)) * size_t(mColumns) +
                        size_t(cellOf(point.x - mGridX, mCellWidth, mColumns));
    const double tolerance = DrGeTol().equalPoint();
    for (int i = mCellStart[cell]; i < mCellStart[cell + 1]; ++i) {
        const int index = mCellTriangles[size_t(i)];
        const VexiRsTriangle& t = mTriangles[index];
        if (cornersCount && (sameInXAndY(point, t.corners[0], tolerance) ||
                             sameInXAndY(point, t.corners[1], tolerance) ||
                             sameInXAndY(point, t.corners[2], tolerance)))
            return index;
        if (inside(t, point) || onEdge(t, point, tolerance))
            return index;
    }
    return -1;
}

void VexiRsTriangularLinear::evaluate(int triangle, const DrGePoint2d& p, DrGePoint2d& result) const
{
    const VexiMatrix& xp = mXPlanes[mTriangles[triangle].xPlane];
    const VexiMatrix& yp = mYPlanes[mTriangles[triangle].yPlane];
    result.set(-(xp(0, 0) * p.x + xp(1, 0) * p.y + xp(3, 0)), -(yp(0, 0) * p.x + yp(1, 0) * p.y + yp(3, 0)));
}

VexErrorCode VexiRsTriangularLinear::transformPoint(const DrGePoint2d& point, DrGePoint2d& result)
{
    mQuery = point;
    mFound = locate(point, true);
    if (mFound < 0) {
        result = kNoTrianglePosition;
        return eInvalidTransformation;
    }
    evaluate(mFound, point, result);
    return eOk;
}

VexErrorCode VexiRsTriangularLinear::transformPixel(int x, int y, DrGePoint2d& result)
{
    return transformPoint(DrGePoint2d(x, y), result);
}

VexErrorCode VexiRsTriangularLinear::transformPixelFast(int x, int y, DrGePoint2d& result)
{
    const DrGePoint2d point(x, y);
    const int found = locate(point, false);
    if (found < 0)
        result = kNoTrianglePosition;
    else
        evaluate(found, point, result);
    return eOk;
}

VexErrorCode VexiRsTriangularLinear::fit()
{
    mInput = mSource;
    mOutput = mDestination;
    return build(mDestination);
}

VexErrorCode VexiRsTriangularLinear::buildSwapped()
{
    mInput = mDestination;
    mOutput = mSource;
    return build(mInput);
}

VexErrorCode VexiRsTriangularLinear::prepareInverse()
{
    const VexErrorCode fitted = fit();
    if (fitted != eOk)
        return fitted;
    PAPERRECT box;
    getTransformedPixelExtents(box);
    if (mTriangles.isEmpty())
        return eInvalidTransformation;
    mTranslation.setToTranslation(DrGeVector2d(-box.minX, -box.minY));
    mInput = mDestination;
    for (DrGePoint2d& p : mInput)
        p.transformBy(mTranslation);
    mOutput = mSource;
    return build(mInput);
}

bool VexiRsTriangularLinear::outputPhase(DrGePoint2d& phase)
{
    phase.set(0, 0);
    if (fit() != eOk || mTriangles.isEmpty())
        return false;
    // The corner before the source pixel that holds the first triangle's first corner,
    // carried by that triangle: near its points, so that the plane's rounding stays small.
    const DrGePoint2d& near = mTriangles[0].corners[0];
    const DrGePoint2d corner(std::floor(near.x + 0.5) - 0.5, std::floor(near.y + 0.5) - 0.5);
    DrGePoint2d mapped;
    evaluate(0, corner, mapped);
    phase.set(centrePhase(mapped.x), centrePhase(mapped.y));
    return true;
}

void VexiRsTriangularLinear::getTransformedPixelExtents(PAPERRECT& extents)
{
    extents = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    // The output's pixels lie where the source's land, so that a translation, or a
    // scaling by whole numbers, lays each source pixel on whole output pixels. A grid
    // whose pixel centres stood on the destination points would put them, for points on
    // pixel corners, on the edges of the source's pixels, each sampled on one side of them.
    DrGePoint2d phase;
    outputPhase(phase);
    if (buildSwapped() != eOk)
        return;
    PAPERRECT points = extents;
    for (const VexiRsTriangle& t : mTriangles)
        for (int k = 0; k < 3; ++k) {
            points.minX = std::fmin(points.minX, t.corners[k].x);
            points.minY = std::fmin(points.minY, t.corners[k].y);
            points.maxX = std::fmax(points.maxX, t.corners[k].x);
            points.maxY = std::fmax(points.maxY, t.corners[k].y);
        }
    // The pixel centres among the points, which the triangles map.
    centresWithin(points.minX, points.maxX, phase.x, extents.minX, extents.maxX);
    centresWithin(points.minY, points.maxY, phase.y, extents.minY, extents.maxY);
}

void VexiRsTriangularLinear::getTransformedExtents(DrDbExtents& extents)
{
    if (buildSwapped() != eOk)
        return;
    for (const DrGePoint2d& p : mBoundary)
        extents.addPoint(toModel(p));
}

void VexiRsTriangularLinear::getTransformedGeometry(DrArray<DrGePoint3d>& points)
{
    points.removeAll();
    if (buildSwapped() != eOk)
        return;
    for (const DrGePoint2d& p : mBoundary)
        points.append(toModel(p));
}

void VexiRsTriangularLinear::getSourceGeometry(DrArray<DrGePoint3d>& points)
{
    points.removeAll();
    // The boundary is the destination points' own: fit so that it is, whatever ran last.
    if (buildSwapped() != eOk)
        return;
    const PointLookup lookup(mInput, DrGeContext::gTol.equalPoint());
    for (const DrGePoint2d& p : mBoundary) {
        const int i = lookup.find(p);
        if (i >= 0)
            points.append(toModel(mOutput[i]));
    }
}
