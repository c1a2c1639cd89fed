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

// The trace of points in general position: every site once; every Voronoi vertex, once
// printed, ends exactly three edges, each printed after it; one edge per bisector, and
// those left open at the end are the hull's.
void expectConsistentTrace(const std::string& trace, int count, int triangles, int hullEdges)
{
    std::istringstream in(trace);
    int sites = 0, bisectors = 0, edges = 0, open = 0;
    std::vector<int> ends;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line.substr(1));
        if (line[0] == 's')
            ++sites;
        else if (line[0] == 'l')
            ++bisectors;
        else if (line[0] == 'v')
            ends.push_back(0);
        else if (line[0] == 'e') {
            ++edges;
            int number = 0, left = 0, right = 0;
            fields >> number >> left >> right;
            for (int end : {left, right}) {
                if (end < 0) {
                    ++open;
                    continue;
                }
                ASSERT_LT(end, int(ends.size())) << "an edge ends at a vertex not yet made: " << line;
                ++ends[size_t(end)];
            }
        }
    }
    EXPECT_EQ(sites, count);
    EXPECT_EQ(edges, bisectors);
    EXPECT_EQ(int(ends.size()), triangles);
    EXPECT_EQ(open, hullEdges);
    for (size_t v = 0; v < ends.size(); ++v)
        EXPECT_EQ(ends[v], 3) << "vertex " << v;
}

// Runs the triangulation with its trace caught; returns the trace.
std::string triangulate(const DrArray<DrGePoint2d>& points, DrArray<VexiRsTriangle>& triangles,
                        DrArray<DrGePoint2d>& boundary, VexErrorCode& status)
{
    testing::internal::CaptureStdout();
    status = buildDelaunayTriangles(points, triangles, boundary);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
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
        VexErrorCode status = eUnknownError;
        const std::string trace = triangulate(points, triangles, boundary, status);
        ASSERT_EQ(status, eOk) << count;
        EXPECT_EQ(triangles.length(), int(expected.size())) << count;
        expectConsistentTrace(trace, count, triangles.length(), boundary.length() / 2);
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

// Three points: one triangle, three boundary edges, and the trace of the sweep: the sites
// from the bottom, three bisectors, one vertex at the circumcentre, three edges.
TEST(RubberSheetTriangulation, ThreePointsAndTheTrace)
{
    DrArray<DrGePoint2d> points;
    points.append({0, 4});
    points.append({4, 0});
    points.append({0, 0});
    DrArray<VexiRsTriangle> triangles;
    DrArray<DrGePoint2d> boundary;
    VexErrorCode status = eUnknownError;
    const std::string trace = triangulate(points, triangles, boundary, status);
    ASSERT_EQ(status, eOk);
    ASSERT_EQ(triangles.length(), 1);
    EXPECT_EQ(boundary.length(), 6);
    EXPECT_EQ(cornerIndices(triangles, points), (std::set<Triple>{{0, 1, 2}}));

    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 4u) << trace;
    EXPECT_EQ(lines[0], "s 0.000000 0.000000");
    EXPECT_EQ(lines[1], "s 4.000000 0.000000");
    // The bisector x = 2 of the two bottom sites: |dx| the larger, normalised to a = 1.
    EXPECT_EQ(lines[2], "l 1.000000 0.000000 2.000000");
    EXPECT_EQ(lines[3], "s 0.000000 4.000000");
    const std::regex bisector(R"(l -?\d+\.\d{6} -?\d+\.\d{6} -?\d+\.\d{6})");
    const std::regex edge(R"(e \d+ -?\d+ -?\d+)");
    int sites = 0, bisectors = 0, vertices = 0, edges = 0, edgesEndingAtTheVertex = 0;
    for (const std::string& line : lines) {
        sites += line[0] == 's';
        if (line[0] == 'l') {
            ++bisectors;
            EXPECT_TRUE(std::regex_match(line, bisector)) << line;
        }
        if (line[0] == 'v') {
            ++vertices;
            EXPECT_EQ(line, "v 2.000000 2.000000");
        }
        if (line[0] == 'e') {
            ++edges;
            EXPECT_TRUE(std::regex_match(line, edge)) << line;
            edgesEndingAtTheVertex += line.find(" 0 ") != std::string::npos || line.substr(line.size() - 2) == " 0";
        }
    }
    EXPECT_EQ(sites, 3);
    EXPECT_EQ(bisectors, 3);
    EXPECT_EQ(vertices, 1);
    EXPECT_EQ(edges, 3);
    EXPECT_EQ(edgesEndingAtTheVertex, 3);
}

// count points from the origin in steps of (dx, dy), each worked out on its own, so that
// rounding leaves them a little off the line they stand for.
std::vector<DrGePoint2d> onALine(int count, double dx, double dy)
{
    std::vector<DrGePoint2d> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(i * dx, i * dy);
    return points;
}

TEST(RubberSheetTriangulation, DuplicatesCollinearAndTooFewPoints)
{
    std::mt19937 random(99);
    DrArray<DrGePoint2d> points = randomPoints(random, 40, 100.0);
    DrArray<VexiRsTriangle> once, twice;
    DrArray<DrGePoint2d> boundaryOnce, boundaryTwice;
    VexErrorCode status = eUnknownError;
    triangulate(points, once, boundaryOnce, status);
    ASSERT_EQ(status, eOk);
    DrArray<DrGePoint2d> doubled = points;
    doubled.append(points[7]);
    doubled.append(points[0]);
    triangulate(doubled, twice, boundaryTwice, status);
    ASSERT_EQ(status, eOk);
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
        triangulate(list, triangles, boundary, status);
        EXPECT_EQ(status, eInvalidTransformation) << c.what;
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
    VexErrorCode status = eUnknownError;
    hostext::limitSweepMemory(40000);
    testing::internal::CaptureStderr();
    triangulate(points, triangles, boundary, status);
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

    triangulate(points, triangles, boundary, status);
    EXPECT_EQ(status, eOk);
    EXPECT_GT(triangles.length(), 900);
}

}  // namespace
