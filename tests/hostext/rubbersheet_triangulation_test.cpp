#include "hostext/raster/rubbersheet/delaunay.h"

#include "tests/hostext/rubbersheet_oracles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <vector>

namespace {

using namespace rubbersheettest;

using Triple = std::array<int, 3>;

// The input index of every corner (the points are distinct).
std::set<Triple> cornerIndices(const DrArray<VexiRsTriangle>& triangles, const DrArray<DrGePoint2d>& points)
{
    std::map<std::pair<double, double>, int> index;
    for (int i = 0; i < points.length(); ++i)
        index.emplace(std::make_pair(points[i].x, points[i].y), i);
    std::set<Triple> out;
    for (const VexiRsTriangle& t : triangles) {
        EXPECT_EQ(t.corners[3].x, t.corners[0].x);
        EXPECT_EQ(t.corners[3].y, t.corners[0].y);
        EXPECT_EQ(t.xPlane, 0);
        EXPECT_EQ(t.yPlane, 0);
        Triple triple{};
        for (int k = 0; k < 3; ++k)
            triple[size_t(k)] = index.at({t.corners[k].x, t.corners[k].y});
        std::sort(triple.begin(), triple.end());
        out.insert(triple);
    }
    return out;
}

// Runs the triangulation; a library writes nothing on the standard output.
VexErrorCode triangulate(const DrArray<DrGePoint2d>& points, DrArray<VexiRsTriangle>& triangles,
                         DrArray<DrGePoint2d>& boundary)
{
    testing::internal::CaptureStdout();
    const VexErrorCode status = buildDelaunayTriangles(points, triangles, boundary);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return status;
}

// Random points in general position from 4 to 10⁴, and a set of pairs that share a column
// and stand next to each other in the sweep's order (each is a site of its own): the
// triangles are qhull's Delaunay triangles, and the boundary edges (end to end, each shared
// point twice) are scipy's convex hull.
TEST(RubberSheetTriangulation, RandomSetsEqualQhullsTrianglesAndHull)
{
    std::mt19937 random(1234);
    PixaTest::TemporaryFolder folder;
    std::vector<DrArray<DrGePoint2d>> sets;
    for (int count : {4, 5, 10, 57, 300, 2000, 10000})
        sets.push_back(randomPoints(random, count, 5000.0));
    DrArray<DrGePoint2d> columns = randomPoints(random, 301, 5000.0);
    for (int i = 0; i + 1 < columns.length(); i += 2)
        columns[i + 1] = DrGePoint2d(columns[i].x, columns[i].y + 0.5);
    sets.push_back(columns);
    for (const DrArray<DrGePoint2d>& points : sets) {
        const int count = points.length();
        writeText(folder.file("points.txt"), "2\n" + std::to_string(count) + "\n" + pointsText(points));
        ASSERT_TRUE(PixaTest::runCommand("qdelaunay Qt i < '" + folder.file("points.txt") + "' > '" +
                                         folder.file("qhull.txt") + "'"));
        writeText(folder.file("hull_in.txt"), pointsText(points));
        ASSERT_TRUE(runPython(folder, R"(
import numpy as np
from scipy.spatial import ConvexHull
np.savetxt('hull.txt', ConvexHull(np.loadtxt('hull_in.txt', ndmin=2)).simplices, fmt='%d')
)"));
        const std::vector<double> qhull = readNumbers(folder.file("qhull.txt"));
        ASSERT_FALSE(qhull.empty());
        std::set<Triple> expected;
        for (size_t i = 1; i + 2 < qhull.size(); i += 3) {
            Triple t{int(qhull[i]), int(qhull[i + 1]), int(qhull[i + 2])};
            std::sort(t.begin(), t.end());
            expected.insert(t);
        }
        ASSERT_EQ(expected.size(), size_t(qhull[0])) << count;

        DrArray<VexiRsTriangle> triangles;
        DrArray<DrGePoint2d> boundary;
        ASSERT_EQ(triangulate(points, triangles, boundary), eOk) << count;
        EXPECT_EQ(triangles.length(), int(expected.size())) << count;
        EXPECT_EQ(cornerIndices(triangles, points), expected) << count;

        const std::vector<double> hull = readNumbers(folder.file("hull.txt"));
        std::set<std::pair<int, int>> hullEdges;
        for (size_t i = 0; i + 1 < hull.size(); i += 2)
            hullEdges.insert(std::minmax(int(hull[i]), int(hull[i + 1])));
        std::map<std::pair<double, double>, int> index;
        for (int i = 0; i < points.length(); ++i)
            index.emplace(std::make_pair(points[i].x, points[i].y), i);
        ASSERT_EQ(boundary.length(), int(2 * hullEdges.size())) << count;
        std::set<std::pair<int, int>> edges;
        for (int i = 0; i < boundary.length(); i += 2) {
            edges.insert(std::minmax(index.at({boundary[i].x, boundary[i].y}),
                                     index.at({boundary[i + 1].x, boundary[i + 1].y})));
            if (i + 2 < boundary.length()) {
                EXPECT_EQ(boundary[i + 1].x, boundary[i + 2].x) << "edges end to end";
                EXPECT_EQ(boundary[i + 1].y, boundary[i + 2].y) << "edges end to end";
            }
        }
        EXPECT_EQ(edges, hullEdges) << count;
        EXPECT_EQ(boundary.last().x, boundary.first().x) << "the chain closes";
    }
}

double doubledArea(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// A grid of nx by ny points, dx and dy apart, turned by angle about the origin and moved
// by (x0, y0); each point worked out on its own, so that a turn leaves the rows on lines
// and the cells' corners on circles only but for rounding.
DrArray<DrGePoint2d> grid(int nx, int ny, double dx, double dy, double angle, double x0, double y0)
{
    DrArray<DrGePoint2d> points;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            points.append({x0 + c * i * dx - s * j * dy, y0 + s * i * dx + c * j * dy});
    return points;
}

// Sets whose points stand four or more on one circle with nothing inside it: grids square
// and oblong, turned, small, large and far from the origin; regular polygons with and
// without their centre; a grid with points given twice. Each is a Delaunay triangulation
// by the definition: no triangle without area, no point inside a triangle's circumcircle,
// no triangle over another (each one's centroid lies in it alone), every point a corner;
// and the triangles are the convex hull, scipy's hull's area, with as many triangles as
// qhull's triangulation has with an area, and the boundary runs round its perimeter.
TEST(RubberSheetTriangulation, PointsOnACircleTakeEitherDiagonal)
{
    struct Set {
        std::string what;
        DrArray<DrGePoint2d> points;
    };
    std::vector<Set> sets;
    const std::pair<int, int> sizes[] = {{2, 2}, {3, 3}, {5, 4}, {9, 7}};
    const std::pair<double, double> steps[] = {{1, 1}, {0.1, 0.1}, {30, 20}, {7.3, 7.3}};
    const std::pair<double, double> origins[] = {{0, 0}, {-0.5, -0.5}, {1e5, 3e4}};
    for (const auto& [nx, ny] : sizes)
        for (double angle : {0.0, 0.3, 0.7853981633974483, 1.0, 1.5707963267948966, 2.5})
            for (const auto& [dx, dy] : steps)
                for (const auto& [x0, y0] : origins) {
                    std::ostringstream what;
                    what << nx << "x" << ny << " grid, steps " << dx << "," << dy << ", turned " << angle << ", at "
                         << x0 << "," << y0;
                    sets.push_back({what.str(), grid(nx, ny, dx, dy, angle, x0, y0)});
                }
    for (int n = 4; n <= 12; ++n)
        for (bool centre : {false, true}) {
            DrArray<DrGePoint2d> polygon;
            for (int k = 0; k < n; ++k)
                polygon.append({3 + 10 * std::cos(0.1 + 2 * M_PI * k / n), -2 + 10 * std::sin(0.1 + 2 * M_PI * k / n)});
            if (centre)
                polygon.append({3, -2});
            sets.push_back({std::to_string(n) + "-gon" + (centre ? " and its centre" : ""), polygon});
        }
    DrArray<DrGePoint2d> doubled = grid(4, 4, 5, 5, 0, 0, 0);
    doubled.append(doubled[5]);
    doubled.append(doubled[0]);
    doubled.append(doubled[15]);
    sets.push_back({"4x4 grid with points twice", doubled});

    PixaTest::TemporaryFolder folder;
    std::string text;
    for (const Set& set : sets)
        text += std::to_string(set.points.length()) + "\n" + pointsText(set.points);
    writeText(folder.file("sets.txt"), text);
    ASSERT_TRUE(runPython(folder, R"(
import numpy as np
from scipy.spatial import ConvexHull, Delaunay
values = open('sets.txt').read().split(); at = 0; out = []
while at < len(values):
    n = int(values[at]); at += 1
    points = np.unique(np.array(values[at:at + 2 * n], dtype=float).reshape(n, 2), axis=0); at += 2 * n
    hull, triangles = ConvexHull(points), Delaunay(points)
    # qhull too makes slivers of points on a line but for rounding: its triangles with area.
    t = points[triangles.simplices]
    sides = np.stack([t[:, 1] - t[:, 0], t[:, 2] - t[:, 1], t[:, 0] - t[:, 2]], 1)
    doubled = np.abs(sides[:, 0, 0] * sides[:, 2, 1] - sides[:, 0, 1] * sides[:, 2, 0])
    with_area = np.count_nonzero(doubled > 1e-9 * (sides ** 2).sum(2).max(1))
    out.append('%r %r %d %d' % (hull.volume, hull.area, with_area, len(triangles.coplanar)))
open('hulls.txt', 'w').write('\n'.join(out) + '\n')
)"));
    const std::vector<double> hulls = readNumbers(folder.file("hulls.txt"));
    ASSERT_EQ(hulls.size(), 4 * sets.size());

    for (size_t s = 0; s < sets.size(); ++s) {
        SCOPED_TRACE(sets[s].what);
        const DrArray<DrGePoint2d>& points = sets[s].points;
        const double hullArea = hulls[4 * s], perimeter = hulls[4 * s + 1];
        ASSERT_EQ(hulls[4 * s + 3], 0) << "qhull left points out";
        DrArray<VexiRsTriangle> triangles;
        DrArray<DrGePoint2d> boundary;
        ASSERT_EQ(triangulate(points, triangles, boundary), eOk);
        EXPECT_EQ(triangles.length(), int(hulls[4 * s + 2]));

        double area = 0;
        std::set<std::pair<double, double>> corners;
        for (const VexiRsTriangle& t : triangles) {
            const DrGePoint2d &a = t.corners[0], &b = t.corners[1], &c = t.corners[2];
            const double doubled = doubledArea(a, b, c);
            const double longest = std::max({a.distanceTo(b), b.distanceTo(c), c.distanceTo(a)});
            EXPECT_GT(std::fabs(doubled), 1e-6 * longest * longest) << "a triangle without area";
            area += std::fabs(doubled) / 2;
            for (int k = 0; k < 3; ++k)
                corners.emplace(t.corners[k].x, t.corners[k].y);
            // The circumcentre, from the corners taken relative to a.
            const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
            const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / (2 * doubled);
            const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / (2 * doubled);
            const double radius2 = ux * ux + uy * uy;
            for (const DrGePoint2d& p : points) {
                const double px = p.x - a.x - ux, py = p.y - a.y - uy;
                EXPECT_GE(px * px + py * py, radius2 * (1 - 1e-8)) << "a point inside a circumcircle";
            }
            const DrGePoint2d centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3);
            int holding = 0;
            for (const VexiRsTriangle& u : triangles) {
                const double whole = doubledArea(u.corners[0], u.corners[1], u.corners[2]);
                bool inside = true;
                for (int k = 0; k < 3; ++k)
                    inside = inside && doubledArea(u.corners[k], u.corners[k + 1], centroid) * whole > 0;
                holding += inside;
            }
            EXPECT_EQ(holding, 1) << "triangles over one another";
        }
        EXPECT_NEAR(area, hullArea, 1e-9 * hullArea);
        for (const DrGePoint2d& p : points)
            EXPECT_TRUE(corners.count({p.x, p.y})) << "a point is no corner: " << p.x << "," << p.y;

        double around = 0;
        for (int i = 0; i + 1 < boundary.length(); i += 2) {
            around += boundary[i].distanceTo(boundary[i + 1]);
            if (i + 2 < boundary.length()) {
                EXPECT_EQ(boundary[i + 1].x, boundary[i + 2].x) << "edges end to end";
                EXPECT_EQ(boundary[i + 1].y, boundary[i + 2].y) << "edges end to end";
            }
        }
        EXPECT_NEAR(around, perimeter, 1e-9 * perimeter);
        EXPECT_EQ(boundary.last().x, boundary.first().x) << "the chain closes";
        EXPECT_EQ(boundary.last().y, boundary.first().y) << "the chain closes";
    }
}

// Three points: one triangle, three boundary edges.
TEST(RubberSheetTriangulation, ThreePoints)
{
    DrArray<DrGePoint2d> points;
    points.append({0, 4});
    points.append({4, 0});
    points.append({0, 0});
    DrArray<VexiRsTriangle> triangles;
    DrArray<DrGePoint2d> boundary;
    ASSERT_EQ(triangulate(points, triangles, boundary), eOk);
    ASSERT_EQ(triangles.length(), 1);
    EXPECT_EQ(boundary.length(), 6);
    EXPECT_EQ(cornerIndices(triangles, points), (std::set<Triple>{{0, 1, 2}}));
}

// count points from (x0, y0) in steps of (dx, dy), each worked out on its own, so that
// rounding leaves them a little off the line they stand for.
std::vector<DrGePoint2d> onALine(int count, double dx, double dy, double x0 = 0, double y0 = 0)
{
    std::vector<DrGePoint2d> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(x0 + i * dx, y0 + i * dy);
    return points;
}

TEST(RubberSheetTriangulation, DuplicatesCollinearAndTooFewPoints)
{
    std::mt19937 random(99);
    DrArray<DrGePoint2d> points = randomPoints(random, 40, 100.0);
    DrArray<VexiRsTriangle> once, twice;
    DrArray<DrGePoint2d> boundaryOnce, boundaryTwice;
    ASSERT_EQ(triangulate(points, once, boundaryOnce), eOk);
    DrArray<DrGePoint2d> doubled = points;
    doubled.append(points[7]);
    doubled.append(points[0]);
    ASSERT_EQ(triangulate(doubled, twice, boundaryTwice), eOk);
    EXPECT_EQ(cornerIndices(twice, points), cornerIndices(once, points));
    EXPECT_EQ(boundaryTwice.length(), boundaryOnce.length());

    struct Case {
        const char* what;
        std::vector<DrGePoint2d> points;
    };
    const Case cases[] = {
        {"none", {}},
        {"one", {{1, 1}}},
        {"two", {{1, 1}, {3, 2}}},
        {"one point three times", {{1, 1}, {1, 1}, {1, 1}}},
        {"two distinct of three", {{1, 1}, {5, 1}, {1, 1}}},
        {"on a slanted line", {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {-4, -8}}},
        {"on a horizontal line", {{0, 3}, {7, 3}, {2, 3}}},
        {"on a vertical line", {{5, 0}, {5, 7}, {5, 2}, {5, -1}}},
        {"a position without a value", {{0, 0}, {4, 0}, {0, 4}, {std::nan(""), 1}}},
        {"an infinite position", {{0, 0}, {4, 0}, {0, 4}, {1, -HUGE_VAL}}},
        {"a thousand on a slanted line", onALine(1000, 0.1, 0.3)},
        {"a thousand on a steep line", onALine(1000, 1e-3, 7.77)},
        {"a turned row of a grid far out", onALine(9, 7.3 * std::cos(0.3), 7.3 * std::sin(0.3), 1e5, 3e4)},
        {"positions past what a difference holds", {{0, 0}, {1e308, 0}, {0, 1e308}, {-1e308, -1e308}}},
        {"positions past what a square holds", {{0, 0}, {1e200, 0}, {0, 1e200}, {3e199, 2e199}}},
    };
    for (const Case& c : cases) {
        DrArray<DrGePoint2d> list;
        for (const DrGePoint2d& p : c.points)
            list.append(p);
        DrArray<VexiRsTriangle> triangles;
        DrArray<DrGePoint2d> boundary;
        triangles.append({});
        boundary.append({});
        // Refused before the sweep runs, on values it could make nothing of: it takes no
        // memory.
        hostext::limitSweepMemory(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(triangulate(list, triangles, boundary), eInvalidTransformation) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        hostext::limitSweepMemory(0);
        EXPECT_TRUE(triangles.isEmpty()) << c.what;
        EXPECT_TRUE(boundary.isEmpty()) << c.what;
    }
}

// Out of node memory the sweep says so on the standard error and stops with the host's
// out-of-memory status, its pools given back (the leak check sees any that are not);
// the next run has all it needs again.
TEST(RubberSheetTriangulation, OutOfMemoryStopsTheSweep)
{
    std::mt19937 random(5);
    const DrArray<DrGePoint2d> points = randomPoints(random, 500, 1000.0);
    DrArray<VexiRsTriangle> triangles;
    DrArray<DrGePoint2d> boundary;
    hostext::limitSweepMemory(40000);
    testing::internal::CaptureStderr();
    const VexErrorCode status = triangulate(points, triangles, boundary);
    const std::string message = testing::internal::GetCapturedStderr();
    hostext::limitSweepMemory(0);
    EXPECT_EQ(status, static_cast<VexErrorCode>(6));
    EXPECT_TRUE(triangles.isEmpty());
    EXPECT_TRUE(boundary.isEmpty());
    EXPECT_TRUE(std::regex_match(message, std::regex(R"(Insufficient memory processing site (\d+) \((\d+) bytes in use\)\n)")))
        << message;
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(message, parts, std::regex(R"(site (\d+) \((\d+) bytes)")));
    EXPECT_GT(std::stoi(parts[1]), 1);
    EXPECT_LE(std::stoi(parts[2]), 40000);

    EXPECT_EQ(triangulate(points, triangles, boundary), eOk);
    EXPECT_GT(triangles.length(), 900);
}

}  // namespace
