#include "hostext/raster/rubbersheet/rs_per_pixel.h"
#include "hostext/raster/rubbersheet/rs_triangular_linear.h"

#include "tests/hostext/rubbersheet_oracles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace rubbersheettest;

using RubberSheetTriangular = testing::Test;

DrArray<DrGePoint2d> warped(const DrArray<DrGePoint2d>& points)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append({30 + 1.1 * p.x - 0.2 * p.y + 0.0008 * p.x * p.y, 12 + 0.15 * p.x + 0.9 * p.y - 0.0005 * p.x * p.x});
    return out;
}

// The first triangle in list order that has the point as a corner (default host
// tolerance) or holds it by the even-odd rule with half-open edges.
int firstHolding(const DrArray<VexiRsTriangle>& triangles, const DrGePoint2d& p)
{
    for (int t = 0; t < triangles.length(); ++t) {
        const DrGePoint2d* c = triangles[t].corners;
        int crossings = 0;
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(p.x - c[k].x) <= 1e-10 && std::fabs(p.y - c[k].y) <= 1e-10)
                return t;
            const double low = std::min(c[k].y, c[k + 1].y), high = std::max(c[k].y, c[k + 1].y);
            if (p.y >= low && p.y < high && c[k].x + (c[k + 1].x - c[k].x) * (p.y - c[k].y) / (c[k + 1].y - c[k].y) > p.x)
                ++crossings;
        }
        if (crossings % 2)
            return t;
    }
    return -1;
}

// The forward fit maps every control point exactly to its partner.
void expectControlPointsMapExactly(VexiRsTriangularLinear& model, const DrArray<DrGePoint2d>& source,
                                   const DrArray<DrGePoint2d>& destination)
{
    model.setControlPoints(source, destination);
    ASSERT_EQ(model.fit(), eOk);
    for (int i = 0; i < source.length(); ++i) {
        DrGePoint2d image;
        ASSERT_EQ(model.transformPoint(source[i], image), eOk) << i;
        EXPECT_NEAR(image.x, destination[i].x, 1e-9) << i;
        EXPECT_NEAR(image.y, destination[i].y, 1e-9) << i;
        EXPECT_GE(model.foundTriangle(), 0);
    }
}

TEST_F(RubberSheetTriangular, ControlPointsMapExactly)
{
    std::mt19937 random(3);
    const DrArray<DrGePoint2d> source = randomPoints(random, 50, 1000.0);
    VexiRsTriangularLinear model;
    expectControlPointsMapExactly(model, source, warped(source));
    DrGePoint2d image;
    EXPECT_EQ(model.transformPoint({-500, -500}, image), eInvalidTransformation);
    EXPECT_EQ(image.x, -10.0);
    EXPECT_EQ(image.y, -10.0);
    EXPECT_EQ(model.foundTriangle(), -1);
}

// Prepared inverse, every output pixel: scipy's piecewise-linear interpolation over the
// Delaunay triangles of the moved destination points gives the same source position; it
// has no value where we have none. Every control point maps exactly to its partner.
void expectInverseEqualsScipysLinearInterpolation(const DrArray<DrGePoint2d>& source,
                                                   const DrArray<DrGePoint2d>& destination)
{
    VexiRsTriangularLinear model;
    expectControlPointsMapExactly(model, source, destination);
    PixaTest::TemporaryFolder folder;
    int width = 0, height = 0;
    ASSERT_TRUE(prepareInverseForScipy(model, source, destination, folder, width, height));
    writeText(folder.file("size.txt"), std::to_string(width) + " " + std::to_string(height));
    ASSERT_TRUE(runPython(folder, R"(
import numpy as np
from scipy.interpolate import LinearNDInterpolator
moved = np.loadtxt('moved.txt'); source = np.loadtxt('source.txt')
w, h = np.loadtxt('size.txt').astype(int)
j, i = np.mgrid[0:h, 0:w]
out = LinearNDInterpolator(moved, source)(np.column_stack([i.ravel(), j.ravel()]).astype(float))
np.savetxt('out.txt', out, fmt='%.17g')
)"));
    const std::vector<double> expected = readNumbers(folder.file("out.txt"));
    ASSERT_EQ(expected.size(), size_t(2 * width * height));
    int inside = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const size_t at = 2 * (size_t(j) * size_t(width) + size_t(i));
            DrGePoint2d exact, fast;
            const VexErrorCode status = model.transformPixel(i, j, exact);
            EXPECT_EQ(model.transformPixelFast(i, j, fast), eOk);
            if (std::isnan(expected[at])) {
                EXPECT_EQ(status, eInvalidTransformation) << i << "," << j;
                EXPECT_EQ(exact.x, -10.0);
                EXPECT_EQ(fast.x, -10.0);
                continue;
            }
            ++inside;
            ASSERT_EQ(status, eOk) << i << "," << j;
            EXPECT_NEAR(exact.x, expected[at], 1e-9) << i << "," << j;
            EXPECT_NEAR(exact.y, expected[at + 1], 1e-9) << i << "," << j;
            EXPECT_EQ(fast.x, exact.x);
            EXPECT_EQ(fast.y, exact.y);
        }
    EXPECT_GT(inside, width * height / 3);
}

TEST_F(RubberSheetTriangular, InverseEqualsScipysLinearInterpolation)
{
    std::mt19937 random(8);
    for (int count : {10, 50}) {
        SCOPED_TRACE(count);
        const DrArray<DrGePoint2d> source = randomPoints(random, count, 200.0);
        expectInverseEqualsScipysLinearInterpolation(source, warped(source));
    }
}

// The grid ticks of a scanned map: control points on a grid on one side, bent on the
// other. A grid's cells have their corners on a circle; where the grid is the
// destination, the source steps from line to line unevenly (the warp is affine in each
// cell, so either diagonal gives scipy's values). Where the grid is the source, the bend
// makes thin triangles on the destination's hull whose source corners lie on one of the
// grid's lines: they map no source point, the triangles beside them map the line. Both
// ways the fit is taken, and the warp is scipy's.
TEST_F(RubberSheetTriangular, GridsFitBothWays)
{
    struct Case {
        const char* what;
        int nx, ny;
        double angle;
    };
    const double columns[] = {0, 14, 25, 41, 50}, rows[] = {0, 9, 20, 32};
    for (const Case& c : {Case{"3x3", 3, 3, 0.0}, Case{"5x4", 5, 4, 0.0}, Case{"5x4 turned", 5, 4, 0.3}}) {
        SCOPED_TRACE(c.what);
        const double cosine = std::cos(c.angle), sine = std::sin(c.angle);
        DrArray<DrGePoint2d> grid, uneven;
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                // Steps off whole numbers and halves: on the hull's right and top edges
                // (outside by the crossing test, inside for scipy) no pixel lies.
                const double u = 12.3 * i, v = 10.7 * j;
                grid.append({3.5 + cosine * u - sine * v, 2.5 + sine * u + cosine * v});
                uneven.append({4 + columns[i] + 0.1 * rows[j], 3 + rows[j] + 0.05 * columns[i]});
            }
        {
            SCOPED_TRACE("grid to bent");
            expectInverseEqualsScipysLinearInterpolation(grid, bent(grid));
        }
        {
            SCOPED_TRACE("uneven to grid");
            expectInverseEqualsScipysLinearInterpolation(uneven, grid);
        }
    }
}

// A triangle inside the hull whose source corners lie on one line folds the plane over:
// no fit. Here the destination hexagon's middle triangle, its corners on a circle with the
// others outside it, has its source corners on a turned line but for rounding.
TEST_F(RubberSheetTriangular, AFoldInsideIsRefused)
{
    DrArray<DrGePoint2d> source, destination;
    const double c = std::cos(0.3), s = std::sin(0.3);
    const DrGePoint2d sources[] = {{3 * c, 3 * s}, {-6, 8}, {-10 * c, -10 * s}, {0, -9}, {10 * c, 10 * s}, {6, 8}};
    for (int k = 0; k < 6; ++k) {
        const double radius = k % 2 ? 12 : 10, angle = (90 + 60 * k) * M_PI / 180;
        destination.append({radius * std::cos(angle), radius * std::sin(angle)});
        source.append(sources[k]);
    }
    VexiRsTriangularLinear model;
    model.setControlPoints(source, destination);
    EXPECT_EQ(model.fit(), eInvalidTransformation);
    EXPECT_EQ(model.prepareInverse(), eInvalidTransformation);
    // The same with the middle source corner off the line maps.
    source[0] = {0, 1};
    model.setControlPoints(source, destination);
    EXPECT_EQ(model.fit(), eOk);
    EXPECT_EQ(model.triangles().length(), 4);
}

// Twice the signed area of a triangle: positive when its corners go round counter-clockwise.
double turn(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The index of the point, -1 when none is it.
int indexOf(const DrArray<DrGePoint2d>& points, const DrGePoint2d& p)
{
    for (int i = 0; i < points.length(); ++i)
        if (points[i].x == p.x && points[i].y == p.y)
            return i;
    return -1;
}

// A triangle the points turn over is a fold, and a fit tells the first one: for each
// triangle of the fit, the sign of its area over the source points and over the destination
// points, worked here; a fold is told exactly when one differs, by the pairs of a triangle
// whose signs differ. Two folds (two destination points swapped; a source point moved past
// its neighbour on a grid, either diagonal) and a warp that folds nothing.
TEST_F(RubberSheetTriangular, AFoldIsToldByItsPairs)
{
    const DrGePoint2d square[] = {{5, 5}, {55, 5}, {55, 35}, {5, 35}, {30, 20}};
    DrArray<DrGePoint2d> corners, swapped, grid, pastNeighbour, warpedGrid;
    for (const DrGePoint2d& p : square)
        corners.append(p);
    swapped = corners;
    std::swap(swapped[0], swapped[1]);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            grid.append({5.0 + 25 * i, 5.0 + 30 * j});
    pastNeighbour = warpedGrid = grid;
    pastNeighbour[1] = {58, 5};
    warpedGrid[1] = {34, 8};
    warpedGrid[4] = {28, 31};
    struct Case {
        const char* what;
        const DrArray<DrGePoint2d>*source, *destination;
        bool folds;
    } cases[] = {{"swapped destinations", &corners, &swapped, true},
                 {"a source past its neighbour", &pastNeighbour, &grid, true},
                 {"a warp", &warpedGrid, &grid, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VexiRsTriangularLinear model;
        model.setControlPoints(*c.source, *c.destination);
        ASSERT_EQ(model.fit(), eOk);
        bool anyFlips = false;
        for (const VexiRsTriangle& t : model.triangles()) {
            int k[3];
            for (int n = 0; n < 3; ++n)
                ASSERT_GE(k[n] = indexOf(*c.source, t.corners[n]), 0);
            const DrArray<DrGePoint2d>&from = *c.source, &to = *c.destination;
            anyFlips = anyFlips || (turn(from[k[0]], from[k[1]], from[k[2]]) > 0) !=
                                       (turn(to[k[0]], to[k[1]], to[k[2]]) > 0);
        }
        EXPECT_EQ(anyFlips, c.folds);
        int pairs[3] = {-1, -1, -1};
        ASSERT_EQ(model.firstFold(pairs), c.folds);
        if (!c.folds)
            continue;
        const DrArray<DrGePoint2d>&from = *c.source, &to = *c.destination;
        EXPECT_NE(turn(from[pairs[0]], from[pairs[1]], from[pairs[2]]) > 0,
                  turn(to[pairs[0]], to[pairs[1]], to[pairs[2]]) > 0);
    }
    // The swap folds the one triangle of the centre and the two swapped corners (the two
    // beside it are flat in the source, on the hull, and left out).
    VexiRsTriangularLinear model;
    model.setControlPoints(corners, swapped);
    ASSERT_EQ(model.fit(), eOk);
    int pairs[3];
    ASSERT_TRUE(model.firstFold(pairs));
    std::sort(pairs, pairs + 3);
    EXPECT_EQ(std::vector<int>(pairs, pairs + 3), (std::vector<int>{0, 1, 4}));
    // Prepared for resampling, the fit maps destination triangles to source points: one whose
    // source corners lie on one line but for rounding (the middle one a hair off it, on the
    // side that makes its area's sign the other one) is squeezed flat, not turned over.
    DrArray<DrGePoint2d> flatSource, inside;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(5, 5e-12), DrGePoint2d(10, 0), DrGePoint2d(5, -8)})
        flatSource.append(p);
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(5, -2), DrGePoint2d(10, 0), DrGePoint2d(5, -8)})
        inside.append(p);
    ASSERT_LT(turn(flatSource[0], flatSource[1], flatSource[2]) * turn(inside[0], inside[1], inside[2]), 0);
    model.setControlPoints(flatSource, inside);
    ASSERT_EQ(model.prepareInverse(), eOk);
    ASSERT_EQ(model.triangles().length(), 3) << "the flat triangle is one of the fit";
    EXPECT_FALSE(model.firstFold(pairs));
    // A fit that fails tells no fold: not for points on a line, nor for a fold beside a
    // triangle whose plane no double holds.
    DrArray<DrGePoint2d> farSource = corners, farDestination = swapped;
    farSource.append({1e300, 1e300});
    farDestination.append({30, 60});
    model.setControlPoints(farSource, farDestination);
    EXPECT_EQ(model.fit(), eInvalidTransformation);
    EXPECT_FALSE(model.firstFold(pairs));
    DrArray<DrGePoint2d> line;
    for (int i = 0; i < 5; ++i)
        line.append({double(i), double(i)});
    model.setControlPoints(line, swapped);
    EXPECT_NE(model.fit(), eOk);
    EXPECT_FALSE(model.firstFold(pairs));
}

// Whole-number control points put output pixels on shared edges and corners: the first
// triangle in list order that holds them decides, whatever the index does.
TEST_F(RubberSheetTriangular, FirstTriangleInListOrderDecidesOnSharedEdges)
{
    DrArray<DrGePoint2d> destination;
    for (int y = 0; y <= 40; y += 10)
        for (int x = 0; x <= 40; x += 10)
            destination.append({double(x + (y % 20 ? 5 : 0)), double(y)});
    DrArray<DrGePoint2d> source;
    for (const DrGePoint2d& p : destination)
        source.append({p.x * 2 + 0.5 * p.y, p.y * 1.5});
    VexiRsTriangularLinear model;
    model.setControlPoints(source, destination);
    ASSERT_EQ(model.prepareInverse(), eOk);
    const DrArray<VexiRsTriangle>& triangles = model.triangles();
    ASSERT_GT(triangles.length(), 20);
    for (int j = -1; j <= 42; ++j)
        for (int i = -1; i <= 47; ++i) {
            DrGePoint2d image;
            model.transformPixel(i, j, image);
            EXPECT_EQ(model.foundTriangle(), firstHolding(triangles, {double(i), double(j)})) << i << "," << j;
        }
}

// A destination point given twice is triangulated once, and takes the source point of
// its first pair.
TEST_F(RubberSheetTriangular, RepeatedDestinationsTakeTheFirstPair)
{
    DrArray<DrGePoint2d> source, destination;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(10, 0), DrGePoint2d(10, 10), DrGePoint2d(0, 10)}) {
        source.append(p);
        destination.append({p.x + 5, p.y + 5});
    }
    source.append({30, 30});
    destination.append(destination[1]);
    VexiRsTriangularLinear model;
    model.setControlPoints(source, destination);
    ASSERT_EQ(model.fit(), eOk);
    DrGePoint2d image;
    ASSERT_EQ(model.transformPoint({10, 0}, image), eOk);
    EXPECT_EQ(image.x, 15);
    EXPECT_EQ(image.y, 5);
    EXPECT_EQ(model.transformPoint({30, 30}, image), eInvalidTransformation);
}

TEST_F(RubberSheetTriangular, DegenerateAndMissingPoints)
{
    DrArray<DrGePoint2d> destination, collinear, two;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(10, 0), DrGePoint2d(0, 10)})
        destination.append(p);
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(1, 1), DrGePoint2d(2, 2)})
        collinear.append(p);
    two.append({0, 0});
    two.append({1, 0});
    VexiRsTriangularLinear model;
    // A source triangle without area has no plane.
    model.setControlPoints(collinear, destination);
    EXPECT_EQ(model.fit(), eInvalidTransformation);
    EXPECT_TRUE(model.triangles().isEmpty());
    // Destination points on a line have no triangle.
    model.setControlPoints(destination, collinear);
    EXPECT_EQ(model.fit(), eInvalidTransformation);
    EXPECT_EQ(model.prepareInverse(), eInvalidTransformation);
    model.setControlPoints(two, two);
    EXPECT_EQ(model.fit(), eInvalidTransformation);
    // Source points on a line but for rounding, or whose planes no double holds, give no
    // plane either, both ways; so do destinations the triangulation refuses.
    DrArray<DrGePoint2d> spread, rounded, far, infinite;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(40, 3), DrGePoint2d(7, 50), DrGePoint2d(60, 70)})
        spread.append(p);
    // Steps chosen so that rounding leaves every three of them off the line.
    for (int i : {0, 2, 3, 5})
        rounded.append({i * 0.1, i * 0.3});
    far = infinite = spread;
    far[3] = {1e308, -1e308};
    infinite[1].y = HUGE_VAL;
    // Far from the origin, with values as large, the planes' offsets overflow; from
    // corners so close together, their slopes.
    DrArray<DrGePoint2d> vast, tiny;
    for (const DrGePoint2d& p : spread) {
        vast.append({1e150 * (p.x + 20), 1e150 * (p.y + 30)});
        tiny.append({1e-160 * p.x, 1e-160 * p.y});
    }
    const std::pair<const DrArray<DrGePoint2d>*, const DrArray<DrGePoint2d>*> refused[] = {
        {&rounded, &spread}, {&far, &spread}, {&infinite, &spread}, {&spread, &rounded},
        {&spread, &far},     {&spread, &infinite}, {&vast, &vast},    {&tiny, &vast}};
    for (const auto& [from, to] : refused) {
        model.setControlPoints(*from, *to);
        EXPECT_EQ(model.fit(), eInvalidTransformation) << (*from)[3].x << " to " << (*to)[3].x;
        EXPECT_EQ(model.prepareInverse(), eInvalidTransformation) << (*from)[3].x << " to " << (*to)[3].x;
    }
    // Unequal lists pair nothing past the shorter one.
    model.setControlPoints(destination, two);
    EXPECT_EQ(model.fit(), eInvalidParameter);
    DrGePoint2d image;
    EXPECT_EQ(model.transformPoint({1, 1}, image), eInvalidTransformation);
}

// The destination's pixel extents are the first and last pixel centre among its points, on
// the grid whose pixel corners stand where the source's land: scaled by 3 in x, a source
// corner k - 0.5 lands on 3k - 6.5, a corner of its own, so centres stand at whole numbers,
// -5 to 25; scaled by 2 in y, on 2k + 6, so centres stand half way, 7.5 to 26.5 (7 and 27
// are corners). The model-space extents and the outline are the points' box and hull; the
// source outline takes each hull point's partner.
TEST_F(RubberSheetTriangular, ExtentsAndOutlines)
{
    DrArray<DrGePoint2d> source, destination;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(10, 0), DrGePoint2d(10, 10), DrGePoint2d(0, 10),
                                 DrGePoint2d(4, 6)}) {
        source.append(p);
        destination.append({p.x * 3 - 5, p.y * 2 + 7});
    }
    VexiRsTriangularLinear model;
    model.setControlPoints(source, destination);
    DrGeMatrix3d pixelToModel;
    pixelToModel.entry[0][3] = 100;
    model.setPixelToModel(pixelToModel);
    PAPERRECT box;
    model.getTransformedPixelExtents(box);
    EXPECT_EQ(box.minX, -5);
    EXPECT_EQ(box.minY, 7.5);
    EXPECT_EQ(box.maxX, 25);
    EXPECT_EQ(box.maxY, 26.5);
    DrDbExtents extents;
    model.getTransformedExtents(extents);
    EXPECT_EQ(extents.minPoint().x, 95);
    EXPECT_EQ(extents.maxPoint().x, 125);
    EXPECT_EQ(extents.maxPoint().y, 27);
    DrArray<DrGePoint3d> outline;
    model.getTransformedGeometry(outline);
    EXPECT_EQ(outline.length(), 8);
    model.getSourceGeometry(outline);
    ASSERT_EQ(outline.length(), 8);
    for (const DrGePoint3d& p : outline) {
        EXPECT_TRUE(p.x == 100 || p.x == 110) << p.x;
        EXPECT_TRUE(p.y == 0 || p.y == 10) << p.y;
    }
}

// The per-pixel model hands every role to the outside object and maps nothing without
// one.
TEST_F(RubberSheetTriangular, PerPixelForwardsToItsObject)
{
    class Outside : public VexiRsPerPixelObject {
    public:
        VexErrorCode transformPoint(const DrGePoint2d& p, DrGePoint2d& r) override
        {
            r.set(p.x + 1, p.y);
            return eOk;
        }
        VexErrorCode transformPixel(int x, int y, DrGePoint2d& r) override
        {
            r.set(x + 2, y);
            return eOk;
        }
        VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& r) override
        {
            r.set(x + 3, y);
            return eOk;
        }
        VexErrorCode fit() override { return static_cast<VexErrorCode>(41); }
        VexErrorCode prepareInverse() override { return static_cast<VexErrorCode>(42); }
        void getTransformedExtents(DrDbExtents& e) override { e.addPoint({1, 2, 3}); }
        void getTransformedPixelExtents(PAPERRECT& e) override { e = {1, 2, 3, 4}; }
        void getTransformedGeometry(DrArray<DrGePoint3d>& p) override { p.append({5, 6, 0}); }
        void getSourceGeometry(DrArray<DrGePoint3d>& p) override { p.append({7, 8, 0}); }
        void newImageOrigin(DrGePoint3d& o) override { o.set(9, 9, 0); }
        void setDestinationPoints(const DrArray<DrGePoint3d>&) override {}
        void setModelToPixel(const DrGeMatrix3d&) override {}
        VexErrorCode prepare() override { return eOk; }
    } outside;
    VexiRsPerPixel model(&outside);
    DrGePoint2d r;
    EXPECT_EQ(model.transformPoint({1, 1}, r), eOk);
    EXPECT_EQ(r.x, 2);
    model.transformPixel(1, 1, r);
    EXPECT_EQ(r.x, 3);
    model.transformPixelFast(1, 1, r);
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(model.fit(), 41);
    EXPECT_EQ(model.prepareInverse(), 42);
    PAPERRECT box;
    model.getTransformedPixelExtents(box);
    EXPECT_EQ(box.maxY, 4);
    DrArray<DrGePoint3d> points;
    model.getTransformedGeometry(points);
    model.getSourceGeometry(points);
    ASSERT_EQ(points.length(), 1);
    EXPECT_EQ(points[0].x, 5);
    DrGePoint3d origin;
    model.newImageOrigin(origin);
    EXPECT_EQ(origin.x, 9);
    DrArray<DrGePoint2d> pair;
    pair.append({1, 2});
    model.setControlPoints(pair, pair);
    DrArray<DrGePoint2d> s, d;
    outside.getControlPoints(s, d);
    EXPECT_EQ(s.length(), 1);
    model.setScreenSize({640, 480});
    model.setViewSize(12.5);

    VexiRsPerPixel without(nullptr);
    EXPECT_EQ(without.transformPoint({1, 1}, r), eInvalidTransformation);
    EXPECT_EQ(without.transformPixelFast(1, 1, r), eInvalidTransformation);
    EXPECT_EQ(without.fit(), eInvalidTransformation);
    EXPECT_EQ(without.prepareInverse(), eInvalidTransformation);
    without.getTransformedGeometry(points);
    EXPECT_EQ(points.length(), 1);
}

}  // namespace
