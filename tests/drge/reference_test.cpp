// The clipper and the matrix inverses against independent programs: shapely's polygon
// intersection and numpy's inverse and determinant, computed once for the whole area.

#include "host/drge/clip_boundary2d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace PixaTest;

namespace {

// Reads one request per line and writes one answer line for each, in the same order; the tests
// find an answer by its position alone. A clip answer is the area, the number of vertices and
// their coordinates; a matrix answer is the determinant and the inverse row by row. corners()
// leaves out the repeated closing point and points on a straight run, and polygons() keeps only
// pieces with area. Seventeen digits bring a double back unchanged.
const char kReferenceScript[] = R"(
import sys
import numpy
from shapely.geometry import Polygon, box

def corners(ring):
    pts = list(ring.coords)[:-1]
    kept = []
    for i, p in enumerate(pts):
        a, b = pts[i - 1], pts[(i + 1) % len(pts)]
        cross = (p[0] - a[0]) * (b[1] - p[1]) - (p[1] - a[1]) * (b[0] - p[0])
        if abs(cross) > 1e-12:
            kept.append(p)
    return kept

def polygons(g):
    if g.is_empty:
        return []
    if g.geom_type == 'Polygon':
        return [g]
    return [p for part in g.geoms for p in polygons(part)]

out = open(sys.argv[2], 'w')
for line in open(sys.argv[1]):
    f = line.split()
    kind, v = f[0], [float(x) for x in f[1:]]
    if kind == 'clip':
        rect = box(v[0], v[1], v[2], v[3])
        poly = Polygon(list(zip(v[4::2], v[5::2])))
        result = poly.intersection(rect)
        pts = [p for g in polygons(result) for r in [g.exterior] + list(g.interiors) for p in corners(r)]
        out.write('%.17g %d %s\n' % (result.area, len(pts), ' '.join('%.17g %.17g' % p for p in pts)))
    else:
        n = 3 if kind == 'm2' else 4
        m = numpy.array(v).reshape(n, n)
        out.write('%.17g %s\n' % (numpy.linalg.det(m), ' '.join('%.17g' % x for x in numpy.linalg.inv(m).flatten())))
)";

using Points = std::vector<DrGePoint2d>;

// A rectangle given by its lower and upper corner, and a polygon whose first point is not repeated
// at the end.
struct ClipCase {
    DrGePoint2d lo, hi;
    Points polygon;
};

// Star-shaped about a centre: angles sorted, radii drawn from [rMin, rMax]; a single radius
// gives a convex polygon.
Points starShaped(std::mt19937& rng, const DrGePoint2d& centre, int n, double rMin, double rMax)
{
    // Each draw advances the caller's generator, so changing the number or order of draws here
    // changes all later cases too.
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(rMin, rMax);
    std::vector<double> angles(size_t(n), 0.0);
    for (double& a : angles)
        a = angle(rng);
    std::sort(angles.begin(), angles.end());
    Points points;
    for (double a : angles) {
        const double r = radius(rng);
        points.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    }
    return points;
}

// Called once to write the requests and again by each test, so it must return the same cases in
// the same order every time. That is why the generator is local and has a fixed seed.
std::vector<ClipCase> clipCases()
{
    std::vector<ClipCase> cases;
    const DrGePoint2d lo(0, 0), hi(10, 10);
    // A U opening upwards whose base lies below the rectangle: two separate pieces.
    cases.push_back({lo, hi, {{1, -5}, {9, -5}, {9, 8}, {6, 8}, {6, -2}, {4, -2}, {4, 8}, {1, 8}}});
    // The same U reaching over three sides.
    cases.push_back({lo, hi, {{-2, -5}, {12, -5}, {12, 14}, {7, 14}, {7, 3}, {3, 3}, {3, 14}, {-2, 14}}});
    // A five-pointed star over a corner, and one straddling the whole rectangle.
    for (DrGePoint2d centre : {DrGePoint2d(1, 1), DrGePoint2d(5, 5)}) {
        Points star;
        for (int k = 0; k < 10; ++k) {
            // Outer and inner points alternate every 36 degrees. The extra 0.1 radians keeps the
            // tips from lying exactly along the axes.
            const double r = k % 2 == 0 ? 9.0 : 3.5, a = k * std::numbers::pi / 5 + 0.1;
            star.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
        }
        cases.push_back({lo, hi, star});
    }
    // A convex hexagon cutting all four corners, clockwise.
    cases.push_back({lo, hi, {{-1, 5}, {2, 12}, {8, 12}, {11, 5}, {8, -2}, {2, -2}}});
    std::reverse(cases.back().polygon.begin(), cases.back().polygon.end());
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> place(-4, 14), size(3, 12);
    std::uniform_int_distribution<int> count(3, 40);
    for (int i = 0; i < 300; ++i) {
        // C++ leaves open which of the two arguments is drawn first, so another build may give
        // other cases. Requests and tests still agree, as both use this function.
        const DrGePoint2d a(place(rng), place(rng));
        // Every third rectangle has a fifth of the height, between 0.6 and 2.4, so that many
        // polygons reach across it.
        const DrGePoint2d b(a.x + size(rng), a.y + size(rng) * (i % 3 == 0 ? 0.2 : 1.0));
        const DrGePoint2d centre(place(rng), place(rng));
        const double rMax = size(rng);
        const double rMin = i % 4 == 0 ? rMax : rMax * 0.2;  // every fourth convex
        Points polygon = starShaped(rng, centre, count(rng), rMin, rMax);
        // Rising angles run counterclockwise; reversing the odd cases covers the clockwise
        // direction as well.
        if (i % 2 == 1)
            std::reverse(polygon.begin(), polygon.end());
        cases.push_back({a, b, polygon});
    }
    return cases;
}

// Like clipCases, this must give the same sequence on every call, because the requests and the
// comparison each build their own list.
std::vector<DrGeMatrix2d> randomMatrices2d()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-10, 10);
    std::vector<DrGeMatrix2d> out(50);
    // Only the first two rows are drawn. The bottom row stays as constructed, so the matrices
    // remain affine maps.
    for (DrGeMatrix2d& m : out)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j)
                m.entry[i][j] = value(rng);
    return out;
}

std::vector<DrGeMatrix3d> randomMatrices3d()
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> value(-10, 10);
    std::vector<DrGeMatrix3d> out(50);
    for (DrGeMatrix3d& m : out)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                m.entry[i][j] = value(rng);
    return out;
}

// The shoelace sum. The ring must repeat its first point at the end, as the loop does not wrap
// round: for (0,0), (1,0), (1,1), (0,1), (0,0) the terms are 0, 1, 1, 0 and the area is 1. A
// bridge between pieces is walked there and back, so its terms cancel. An empty ring gives 0, and
// the winding does not matter.
double absArea(const DrArray<DrGePoint2d>& ring)
{
    double twice = 0;
    for (int i = 0; i + 1 < ring.length(); ++i)
        twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::fabs(twice / 2);
}

bool containsNear(const Points& points, const DrGePoint2d& p)
{
    for (const DrGePoint2d& q : points)
        if (std::fabs(q.x - p.x) <= 1e-9 && std::fabs(q.y - p.y) <= 1e-9)
            return true;
    return false;
}

// Python runs once for the whole suite and both tests read its answers. googletest makes a new
// fixture object for each test, so the shared data has to be static.
class ReferenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TemporaryFolder>();
        std::ofstream requests(s_folder->file("requests.txt"));
        // Enough digits for Python to read back exactly the double used here; the default of 6
        // would pose a slightly different problem.
        requests.precision(17);
        for (const ClipCase& c : clipCases()) {
            requests << "clip " << c.lo.x << ' ' << c.lo.y << ' ' << c.hi.x << ' ' << c.hi.y;
            for (const DrGePoint2d& p : c.polygon)
                requests << ' ' << p.x << ' ' << p.y;
            requests << '\n';
        }
        for (const DrGeMatrix2d& m : randomMatrices2d()) {
            requests << "m2";
            // Writes the bottom row too: 9 numbers for a 2D matrix and 16 for a 3D one, as the
            // script's reshape expects.
            for (const auto& row : m.entry)
                for (double v : row)
                    requests << ' ' << v;
            requests << '\n';
        }
        for (const DrGeMatrix3d& m : randomMatrices3d()) {
            requests << "m3";
            for (const auto& row : m.entry)
                for (double v : row)
                    requests << ' ' << v;
            requests << '\n';
        }
        // Closed before the script starts, since text still in the buffer would be missing from
        // what it reads.
        requests.close();
        const std::string script = s_folder->file("reference.py");
        // The -1 leaves out the null character that ends the string literal.
        ASSERT_TRUE(writeFileBytes(script, Bytes(std::begin(kReferenceScript), std::end(kReferenceScript) - 1)));
        ASSERT_TRUE(runCommand("/usr/bin/python3 " + script + " " + s_folder->file("requests.txt") + " " +
                               s_folder->file("answers.txt")));
        std::ifstream answers(s_folder->file("answers.txt"));
        // Line k answers request k: first the clip cases, then the 2D and then the 3D matrices.
        for (std::string line; std::getline(answers, line);)
            s_answers.push_back(line);
    }
    static void TearDownTestSuite()
    {
        s_folder.reset();
        s_answers.clear();
    }

    static inline std::unique_ptr<TemporaryFolder> s_folder;
    static inline std::vector<std::string> s_answers;
};

TEST_F(ReferenceTest, ClippedPolygonsHaveShapelysAreaAndVertices)
{
    const std::vector<ClipCase> cases = clipCases();
    // If the setup stopped early there are too few answers, and indexing them below would run past
    // the end.
    ASSERT_GE(s_answers.size(), cases.size());
    int intersecting = 0;
    int severalPieces = 0;  // results joined by bridges: some point comes back
    for (size_t k = 0; k < cases.size(); ++k) {
        const ClipCase& c = cases[k];
        std::istringstream answer(s_answers[k]);
        double area = 0;
        int n = 0;
        answer >> area >> n;
        Points expected(static_cast<size_t>(n));
        for (DrGePoint2d& p : expected)
            answer >> p.x >> p.y;

        DrArray<DrGePoint2d> polygon, clipped;
        for (const DrGePoint2d& p : c.polygon)
            polygon.append(p);
        DrGe::ClipCondition condition = DrGe::kInvalidClip;
        // Prints k itself, because the trace naming the case is set only after this line.
        ASSERT_EQ(DrGeClipBoundary2d(c.lo, c.hi).clipPolygon(polygon, clipped, condition), Drft::eOk) << k;
        SCOPED_TRACE("case " + std::to_string(k));
        // Relative for large areas and absolute for small ones: an area of 50 may differ by 5e-8,
        // one of 0.01 by 1e-9.
        EXPECT_NEAR(absArea(clipped), area, 1e-9 * std::max(1.0, area));
        if (condition == DrGe::kAllSegmentsOutside || condition == DrGe::kTouchesBoundaryOnly) {
            EXPECT_TRUE(clipped.isEmpty());
            EXPECT_EQ(area, 0);
            continue;
        }
        intersecting += condition == DrGe::kSegmentsIntersect;
        // The smallest result is a triangle with its first point repeated.
        ASSERT_GE(clipped.length(), 4);
        EXPECT_TRUE(clipped.first().x == clipped.last().x && clipped.first().y == clipped.last().y);
        // Without the closing point, which would otherwise count as a point that comes back in the
        // search below.
        Points ours(clipped.begin(), clipped.end() - 1);
        // Each point is looked up among those after it. The break counts a case once, however many
        // points repeat.
        for (size_t i = 0; i < ours.size(); ++i)
            if (containsNear(Points(ours.begin() + std::ptrdiff_t(i) + 1, ours.end()), ours[i])) {
                ++severalPieces;
                break;
            }
        // Compared as sets in both directions, because the two programs may start at different
        // vertices, run the other way round or repeat points along a bridge.
        for (const DrGePoint2d& p : expected)
            EXPECT_TRUE(containsNear(ours, p)) << "missing " << p.x << ", " << p.y;
        for (const DrGePoint2d& p : ours)
            EXPECT_TRUE(containsNear(expected, p)) << "extra " << p.x << ", " << p.y;
    }
    // Guards the test itself: if the generated cases drifted to mostly outside or single-piece
    // results, the checks above would pass while proving little.
    EXPECT_GT(intersecting, 100);
    EXPECT_GT(severalPieces, 10);
}

TEST_F(ReferenceTest, InversesAndDeterminantsMatchNumpy)
{
    // The matrix answers follow the clip answers. With 305 cases, the 2D matrices start at index
    // 305 and the 3D ones at 355.
    const size_t first = clipCases().size();
    const std::vector<DrGeMatrix2d> m2 = randomMatrices2d();
    const std::vector<DrGeMatrix3d> m3 = randomMatrices3d();
    ASSERT_EQ(s_answers.size(), first + m2.size() + m3.size());
    for (size_t k = 0; k < m2.size(); ++k) {
        std::istringstream answer(s_answers[first + k]);
        double det = 0;
        answer >> det;
        // Relative to the determinant, whose size varies widely between random matrices.
        EXPECT_NEAR(m2[k].det(), det, 1e-9 * std::fabs(det));
        const DrGeMatrix2d inverse = m2[k].inverse();
        // Reads the entries row by row, the order in which the script flattens its inverse, with
        // the bottom row included.
        for (const auto& row : inverse.entry)
            for (double v : row) {
                double expected = 0;
                answer >> expected;
                EXPECT_NEAR(v, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
            }
    }
    for (size_t k = 0; k < m3.size(); ++k) {
        std::istringstream answer(s_answers[first + m2.size() + k]);
        double det = 0;
        answer >> det;
        EXPECT_NEAR(m3[k].det(), det, 1e-9 * std::fabs(det));
        const DrGeMatrix3d inverse = m3[k].inverse();
        for (const auto& row : inverse.entry)
            for (double v : row) {
                double expected = 0;
                answer >> expected;
                // Entries below 1 are allowed an absolute error of 1e-9; a purely relative limit
                // would be 0 for the zeros of the bottom row.
                EXPECT_NEAR(v, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
            }
    }
}

}  // namespace
