// Vexi's curve editing: trimming and extending onto boundaries, moving 2-D curve ends,
// offsets, point lists, 2-D transforms, and ellipse intersections against the real roots
// of the quartic that numpy solves.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"
#include "tests/hostext/geometry_expect.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PixaTest::runCommand;
using PixaTest::TemporaryFolder;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds an arc in the plane z = 0 with +Z as normal and +X as reference direction, so from and to
// are radians counted counter-clockwise from +X: circleArc(0, 0, 5, 0, kPi / 2) runs from (5, 0)
// to (0, 5).
DrGeCircArc3d circleArc(double cx, double cy, double r, double from, double to)
{
    return DrGeCircArc3d(DrGePoint3d(cx, cy, 0), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, r, from, to);
}

// --- trimming and extending ---

TEST(VexiTrim, SegmentsOntoSegmentsAndArcs)
{
    // One table row: atStart says which end of the segment s-e is carried to the boundary, and
    // both ends are compared afterwards. Rows in which nothing is met expect s and e back
    // unchanged.
    struct Case {
        bool atStart;
        DrGePoint3d s, e;
        // The boundary: a segment (r = 0) or an arc about (bx, by) of radius r.
        DrGePoint3d b1, b2;
        // r doubles as the switch between the two kinds of boundary, so an arc row needs a radius
        // other than 0. The angles from and to are in radians and go unread in segment rows.
        double bx, by, r, from, to;
        DrGePoint3d expectS, expectE;
    } cases[] = {
        // Extended and trimmed to a segment's infinite line.
        {false, {0, 0, 0}, {5, 0, 0}, {8, -1, 0}, {8, 1, 0}, 0, 0, 0, 0, 0, {0, 0, 0}, {8, 0, 0}},
        {false, {0, 0, 0}, {5, 0, 0}, {3, -1, 0}, {3, 1, 0}, 0, 0, 0, 0, 0, {0, 0, 0}, {3, 0, 0}},
        {true, {0, 0, 0}, {5, 0, 0}, {-2, 4, 0}, {-2, 9, 0}, 0, 0, 0, 0, 0, {-2, 0, 0}, {5, 0, 0}},
        // Behind the kept end: the ray never gets there.
        {false, {0, 0, 0}, {5, 0, 0}, {-2, -1, 0}, {-2, 1, 0}, 0, 0, 0, 0, 0, {0, 0, 0}, {5, 0, 0}},
        // Parallel: nothing.
        {false, {0, 0, 0}, {5, 0, 0}, {0, 1, 0}, {5, 1, 0}, 0, 0, 0, 0, 0, {0, 0, 0}, {5, 0, 0}},
        // An upper half circle about (10, 0), radius 2: the segment reaches it at (8, 0);
        // when it misses, its full circle is met along the ray, the nearer point taken.
        {false, {0, 0, 0}, {11, 0, 0}, {}, {}, 10, 0, 2, 0, kPi, {0, 0, 0}, {8, 0, 0}},
        {false, {0, 0, 0}, {13, 0, 0}, {}, {}, 10, 0, 2, 0, kPi, {0, 0, 0}, {12, 0, 0}},
        {false, {0, -1, 0}, {5, -1, 0}, {}, {}, 10, 0, 2, 0, kPi, {0, -1, 0}, {10 - std::sqrt(3.0), -1, 0}},
        {true, {5, -1, 0}, {0, -1, 0}, {}, {}, 10, 0, 2, 0, kPi, {10 - std::sqrt(3.0), -1, 0}, {0, -1, 0}},
        // A circle the ray never meets.
        {false, {0, 5, 0}, {5, 5, 0}, {}, {}, 10, 0, 2, 0, kPi, {0, 5, 0}, {5, 5, 0}},
    };
    // A crossing on the segment itself goes before one on its extension: with its end at (11, 0)
    // the segment holds (8, 0) but not (12, 0), so it is cut back to 8 although 12 is nearer to
    // the end. With its end at (13, 0) it holds both, and 12 wins, being 1 away against 5.
    for (const Case& c : cases) {
        DrGeLineSeg3d segment(c.s, c.e);
        // Held through the base class because the trimming calls accept any 3-D curve and find out
        // its kind themselves.
        std::unique_ptr<DrGeCurve3d> boundary;
        if (c.r == 0)
            boundary = std::make_unique<DrGeLineSeg3d>(c.b1, c.b2);
        else
            boundary = std::make_unique<DrGeCircArc3d>(circleArc(c.bx, c.by, c.r, c.from, c.to));
        if (c.atStart)
            Vexi::startAtCurve(&segment, boundary.get());
        else
            Vexi::endAtCurve(&segment, boundary.get());
        EXPECT_PT3(segment.startPoint(), c.expectS.x, c.expectS.y, c.expectS.z, 1e-12);
        EXPECT_PT3(segment.endPoint(), c.expectE.x, c.expectE.y, c.expectE.z, 1e-12);
    }
}

// Where two circles meet: a = (D^2 + r1^2 - r2^2) / 2D along the centre line, h across.
void circleCrossings(DrGePoint2d c1, double r1, DrGePoint2d c2, double r2, DrGePoint2d out[2])
{
    // The circles must have different centres and really cross. With the same centre there is no
    // direction u, and with circles apart the root for h is taken of a negative number and gives
    // NaN.
    const DrGeVector2d u = (c2 - c1).normal();
    // For radius 5 about (0, 0) and radius 6 about (1, 10): D^2 = 101, a = (101 + 25 - 36) / (2 *
    // 10.05) = 4.478 and h = sqrt(25 - 20.05) = 2.225, which puts the crossings near (-1.77, 4.68)
    // and (2.66, 4.23).
    const double d = c1.distanceTo(c2), a = (d * d + r1 * r1 - r2 * r2) / (2 * d), h = std::sqrt(r1 * r1 - a * a);
    out[0] = c1 + u * a + u.perpVector() * h;
    out[1] = c1 + u * a - u.perpVector() * h;
}

TEST(VexiTrim, ArcsOntoSegmentsAndArcs)
{
    // A quarter of the circle of radius 5 from (5, 0) to (0, 5), its end carried to the
    // line x = -3 (full circle meets it at (-3, +-4); (-3, 4) is nearer the end).
    DrGeCircArc3d arc = circleArc(0, 0, 5, 0, kPi / 2);
    DrGeLineSeg3d wall(DrGePoint3d(-3, 0, 0), DrGePoint3d(-3, 10, 0));
    Vexi::endAtCurve(&arc, &wall);
    EXPECT_PT3(arc.startPoint(), 5, 0, 0, 1e-12);
    EXPECT_PT3(arc.endPoint(), -3, 4, 0, 1e-12);
    // Trimming may change the arc's angles but not its circle, so the centre and the radius are
    // checked along with the ends.
    EXPECT_PT3(arc.center(), 0, 0, 0, 1e-12);
    EXPECT_NEAR(arc.radius(), 5, 1e-12);
    // Its start carried back onto the segment y = 3 that the arc itself crosses.
    DrGeLineSeg3d floor(DrGePoint3d(0, 3, 0), DrGePoint3d(10, 3, 0));
    // Works on the arc as the call before left it, now running from (5, 0) over (0, 5) to (-3, 4).
    // The line y = 3 also cuts the circle at (-4, 3), but that point lies past the arc's end and
    // off the segment, which leaves (4, 3).
    Vexi::startAtCurve(&arc, &floor);
    EXPECT_PT3(arc.startPoint(), 4, 3, 0, 1e-12);
    EXPECT_PT3(arc.endPoint(), -3, 4, 0, 1e-12);

    // Onto another circle: radius 6 about (1, 10); the arcs miss, the circles do not.
    for (bool atStart : {false, true}) {
        // Both directions of travel are covered. The end at (0, 5) goes forward to about (-1.77,
        // 4.68), lengthening the arc, while the start at (3.54, 3.54) goes forward to about (2.66,
        // 4.23), shortening it.
        DrGeCircArc3d moving = circleArc(0, 0, 5, kPi / 4, kPi / 2);
        // This quarter lies at y = 10 and above, out of reach of a circle of radius 5 about the
        // origin, so the result has to come from the boundary's full circle.
        DrGeCircArc3d boundary = circleArc(1, 10, 6, 0, kPi / 2);
        // Both points are copied before the call, since trimming edits the arc in place and the
        // old ends could not be read from it afterwards.
        const DrGePoint3d kept = atStart ? moving.endPoint() : moving.startPoint();
        const DrGePoint3d end = atStart ? moving.startPoint() : moving.endPoint();
        DrGePoint2d x[2];
        circleCrossings(DrGePoint2d(0, 0), 5, DrGePoint2d(1, 10), 6, x);
        // The expected point is the crossing closer to where the moving end stood before, measured
        // straight across and not along the arc.
        const DrGePoint2d nearer =
            DrGePoint2d(end.x, end.y).distanceTo(x[0]) < DrGePoint2d(end.x, end.y).distanceTo(x[1]) ? x[0] : x[1];
        if (atStart)
            Vexi::startAtCurve(&moving, &boundary);
        else
            Vexi::endAtCurve(&moving, &boundary);
        const DrGePoint3d moved = atStart ? moving.startPoint() : moving.endPoint();
        const DrGePoint3d stays = atStart ? moving.endPoint() : moving.startPoint();
        // Looser than the 1e-12 used above because the expected point itself comes out of two
        // square roots and a division.
        EXPECT_PT3(moved, nearer.x, nearer.y, 0, 1e-9);
        EXPECT_PT3(stays, kept.x, kept.y, 0, 1e-9);
        EXPECT_NEAR(moving.radius(), 5, 1e-9);
    }
    // Kinds that are neither stay as they are.
    DrGeEllipArc3d ellipse;
    DrGeCircArc3d before = circleArc(0, 0, 5, 0, 1), same = before;
    Vexi::endAtCurve(&same, &ellipse);
    // Compared for exact equality: an arc that is left alone has not been recomputed, so not even
    // a rounding difference is allowed.
    EXPECT_EQ(same.endAng(), before.endAng());
    // A null curve and a null boundary must both be accepted. There is no result to compare, so
    // coming back from the calls is the whole check.
    Vexi::endAtCurve(nullptr, &wall);
    Vexi::startAtCurve(&same, nullptr);
}

TEST(VexiTrim, LinesAndConnectedEdges)
{
    DrGeLineSeg3d segment(DrGePoint3d(0, 0, 0), DrGePoint3d(4, 0, 0));
    DrGeLine3d parallel(DrGePoint3d(0, 2, 0), DrGeVector3d::kXAxis);
    Vexi::startAtLine(segment, parallel);
    Vexi::endAtLine(segment, parallel);
    // The tolerance of 0 demands the very same coordinates, since a parallel line gives no
    // crossing to move an end to.
    EXPECT_PT3(segment.startPoint(), 0, 0, 0, 0);
    EXPECT_PT3(segment.endPoint(), 4, 0, 0, 0);
    // The line passes through (6, 0) at 45 degrees, so it meets the segment's own line y = 0 right
    // at its base point and the end goes from x = 4 to x = 6.
    DrGeLine3d slanted(DrGePoint3d(6, 0, 0), DrGeVector3d(1, 1, 0));
    Vexi::endAtLine(segment, slanted);
    EXPECT_PT3(segment.endPoint(), 6, 0, 0, 1e-12);
    // The base point (-1, 5) is well off the segment. What counts is the infinite line x = -1,
    // which crosses y = 0 at (-1, 0).
    DrGeLine3d back(DrGePoint3d(-1, 5, 0), DrGeVector3d(0, 1, 0));
    Vexi::startAtLine(segment, back);
    EXPECT_PT3(segment.startPoint(), -1, 0, 0, 1e-12);
    EXPECT_PT3(segment.endPoint(), 6, 0, 0, 1e-12);

    // connectEdge joins the end of the first edge to the start of the second where their lines
    // cross. Here y = 0 and x = 5 cross at (5, 0), so the first grows from 4 to 5 and the second
    // reaches down from (5, 1), while the outer ends stay.
    DrGeLineSeg3d first(DrGePoint3d(0, 0, 0), DrGePoint3d(4, 0, 0)), second(DrGePoint3d(5, 1, 0), DrGePoint3d(5, 5, 0));
    Vexi::connectEdge(&first, &second);
    EXPECT_PT3(first.startPoint(), 0, 0, 0, 0);
    EXPECT_PT3(first.endPoint(), 5, 0, 0, 1e-12);
    EXPECT_PT3(second.startPoint(), 5, 0, 0, 1e-12);
    EXPECT_PT3(second.endPoint(), 5, 5, 0, 1e-12);
    // Parallel to the first edge, so there is no corner to make and both edges keep their ends.
    DrGeLineSeg3d third(DrGePoint3d(0, 1, 0), DrGePoint3d(5, 1, 0));
    Vexi::connectEdge(&first, &third);
    EXPECT_PT3(first.endPoint(), 5, 0, 0, 1e-12);
    EXPECT_PT3(third.startPoint(), 0, 1, 0, 0);
    Vexi::connectEdge(&first, nullptr);
}

TEST(VexiTrim, TwoDimensionalEnds)
{
    DrGeLineSeg2d segment(DrGePoint2d(0, 0), DrGePoint2d(4, 0));
    // The start may go anywhere in the plane: the segment is redrawn from the new point to its old
    // end and need not keep its direction.
    Vexi::setCurveStartPt(&segment, DrGePoint2d(-1, 1));
    // The start already lies at (-1, 1), so accepting this point would leave a segment of no
    // length.
    Vexi::setCurveEndPt(&segment, DrGePoint2d(-1, 1));  // onto the start: refused
    EXPECT_PT2(segment.startPoint(), -1, 1, 0);
    EXPECT_PT2(segment.endPoint(), 4, 0, 0);
    DrGeLineSeg2d seg2(DrGePoint2d(0, 0), DrGePoint2d(4, 0));
    // A segment's parameter runs from 0 to 1 over its present length. 0.25 of 0..4 puts the start
    // at x = 1, and 0.5 of the remaining 1..4 then puts the end at 1 + 1.5 = 2.5, so the order of
    // the two calls matters.
    Vexi::setCurveStartParam(&seg2, 0.25);
    Vexi::setCurveEndParam(&seg2, 0.5);  // of the new segment
    EXPECT_PT2(seg2.startPoint(), 1, 0, 1e-12);
    EXPECT_PT2(seg2.endPoint(), 2.5, 0, 1e-12);
    Vexi::setCurveStartParam(&seg2, 1);  // onto the end: refused
    EXPECT_PT2(seg2.startPoint(), 1, 0, 1e-12);

    // The upper half of the unit circle: its ends moved along the circle.
    DrGeCircArc2d arc(DrGePoint2d(0, 0), 1, 0, kPi);
    // Two arcs of the circle join (0, -1) to (-1, 0). Going through the old middle picks the long
    // one, counter-clockwise over (1, 0) and (0, 1), and the check of (1, 0) below tells it from
    // the short one.
    Vexi::setCurveStartPt(&arc, DrGePoint2d(0, -1));  // through the middle (0, 1) to (-1, 0)
    EXPECT_PT2(arc.startPoint(), 0, -1, 1e-12);
    EXPECT_PT2(arc.endPoint(), -1, 0, 1e-12);
    EXPECT_TRUE(arc.isOn(DrGePoint2d(1, 0)));
    DrGeCircArc2d arc2(DrGePoint2d(0, 0), 1, 0, kPi);
    // An arc's parameter is its angle in radians, unlike the 0 to 1 of a segment, so kPi / 2
    // stands for the point (0, 1).
    Vexi::setCurveEndParam(&arc2, kPi / 2);
    EXPECT_PT2(arc2.endPoint(), 0, 1, 1e-12);
    // The ends alone would also fit the other way round the circle. The point at 45 degrees shows
    // that the first quarter is the part that was kept.
    EXPECT_TRUE(arc2.isOn(DrGePoint2d(std::cos(kPi / 4), std::sin(kPi / 4))));
    DrGeCircArc2d arc3(DrGePoint2d(0, 0), 1, 0, kPi);
    Vexi::setCurveStartParam(&arc3, kPi / 2);
    EXPECT_PT2(arc3.startPoint(), 0, 1, 1e-12);
    EXPECT_PT2(arc3.endPoint(), -1, 0, 1e-12);
    // The arc held the quarter from (0, 1) to (-1, 0). Carrying its end on to (0, -1) makes it the
    // left half of the circle.
    Vexi::setCurveEndPt(&arc3, DrGePoint2d(0, -1));
    EXPECT_PT2(arc3.endPoint(), 0, -1, 1e-12);
    Vexi::setCurveEndPt(&arc3, DrGePoint2d(0, 1));  // onto the start: refused
    EXPECT_PT2(arc3.endPoint(), 0, -1, 1e-12);
}

// --- offsets ---

TEST(VexiOffsets, PointChains)
{
    // A positive distance goes to the right of the direction of travel, a negative one to the
    // left. Moving (0, 0), (10, 0), (10, 10) by 1 gives the edges y = -1 and x = 11, whose lines
    // cross in the new corner (11, -1). A middle point on a straight run is dropped, so three
    // points can give two. Chains without two different points, and input holding a NaN, give 0
    // and an empty list.
    struct Case {
        std::vector<DrGePoint2d> in;
        double distance;
        int result;
        std::vector<DrGePoint2d> out;
    } cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}}, 1, 1, {{0, -1}, {11, -1}, {11, 10}}},
        {{{0, 0}, {5, 0}, {10, 0}}, 1, 1, {{0, -1}, {10, -1}}},
        {{{0, 0}, {10, 0}, {10, 10}}, -2, 1, {{0, 2}, {8, 2}, {8, 10}}},
        {{{3, 3}, {3, 3}}, 1, 0, {}},
        {{{3, 3}, {3, 3}, {3, 3}}, 1, 0, {}},
        {{{3, 3}}, 1, 0, {}},
        {{}, 1, 0, {}},
        {{{0, 0}, {kNaN, 1}, {2, 2}}, 1, 0, {}},
        {{{0, 0}, {1, 0}}, kNaN, 0, {}},
    };
    for (const Case& c : cases) {
        DrArray<DrGePoint2d> in, out;
        for (const auto& p : c.in)
            in.append(p);
        out.append({99, 99});  // emptied first
        EXPECT_EQ(Vexi::getOffsetPolyline(in, c.distance, out), c.result);
        // Stops the test on a wrong count, because the loop below uses the same index for the
        // expected list and would run past its end.
        ASSERT_EQ(out.length(), int(c.out.size()));
        for (int i = 0; i < out.length(); ++i)
            EXPECT_PT2(out[i], c.out[size_t(i)].x, c.out[size_t(i)].y, 1e-12);
    }
    // Random chains: every offset edge runs parallel to its edge at the distance, on its
    // right.
    std::mt19937 random(98);
    // The seed is fixed, so a failure comes back on the next run.
    std::uniform_real_distribution<double> coord(-50, 50);
    for (int round = 0; round < 50; ++round) {
        DrArray<DrGePoint2d> in, out;
        for (int i = 0; i < 6; ++i)
            in.append({coord(random), coord(random)});
        // The distance cycles through 0.5, 1.5, 2.5, 3.5 and 4.5 as the rounds go on.
        const double d = 0.5 + round % 5;
        ASSERT_EQ(Vexi::getOffsetPolyline(in, d, out), 1);
        // One point out for each point in holds here because random coordinates practically never
        // line up. Collinear neighbours would be merged, as in the table above.
        ASSERT_EQ(out.length(), in.length());
        // Attached to every failure inside this round, since the random points could not be told
        // from the message otherwise.
        std::ostringstream chain;
        for (int i = 0; i < in.length(); ++i)
            chain << in[i].x << ',' << in[i].y << " -> " << out[i].x << ',' << out[i].y << "; ";
        SCOPED_TRACE(chain.str());
        for (int i = 1; i < in.length(); ++i) {
            const DrGeVector2d u = (in[i] - in[i - 1]).normal();
            // Both ends of the offset edge are measured against the same source edge. If both lie
            // at distance d, the edge is parallel to it as well.
            for (const DrGePoint2d& o : {out[i - 1], out[i]}) {
                const DrGeVector2d w = o - in[i - 1];
                // The cross product with a unit vector is the signed distance from the edge's
                // line, positive on the left: u = (1, 0) and w = (0, -1) give -1, one unit to the
                // right. A sharp corner throws the offset point far out, so the tolerance grows
                // with the length of w.
                EXPECT_NEAR(u.crossProduct(w), -d, 1e-9 * (1 + w.length()));
            }
        }
    }
}

TEST(VexiOffsets, CurvesAndCollinearPoints)
{
    DrGeLineSeg3d segment(DrGePoint3d(0, 0, 0), DrGePoint3d(4, 0, 0));
    DrGeCurve3d* result = nullptr;
    // The offset curve is a new object handed back through the reference, and the caller has to
    // delete it; the unique_ptr takes it over at once. Seen against the normal +Z, a positive
    // distance lies to the right of the segment's direction, here at y = -2.
    Vexi::getOffsetCurve(&segment, result, 2, DrGeVector3d::kZAxis);
    std::unique_ptr<DrGeCurve3d> owned(result);
    ASSERT_TRUE(result && result->isKindOf(DrGe::kLineSeg3d));
    EXPECT_PT3(static_cast<DrGeLineSeg3d*>(result)->startPoint(), 0, -2, 0, 1e-12);
    EXPECT_PT3(static_cast<DrGeLineSeg3d*>(result)->endPoint(), 4, -2, 0, 1e-12);
    DrGeCircArc3d arc = circleArc(1, 1, 3, 0, 1);
    result = nullptr;
    // A negative distance shrinks this arc: 3 - 1 = 2.
    Vexi::getOffsetCurve(&arc, result, -1, DrGeVector3d::kZAxis);
    owned.reset(result);
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<DrGeCircArc3d*>(result)->radius(), 2);
    result = nullptr;
    // 3 - 5 would give a radius of -2. The result is still a curve, with its radius held at 0.
    Vexi::getOffsetCurve(&arc, result, -5, DrGeVector3d::kZAxis);
    owned.reset(result);
    EXPECT_EQ(static_cast<DrGeCircArc3d*>(result)->radius(), 0);
    DrGeEllipArc3d ellipse;
    // Reset to null so that the check shows that an ellipse yields no curve; otherwise the pointer
    // of the previous call would still be in it.
    result = nullptr;
    Vexi::getOffsetCurve(&ellipse, result, 1, DrGeVector3d::kZAxis);
    EXPECT_EQ(result, nullptr);

    // Inner points that lie on the line of their neighbours are removed. That takes in a chain
    // doubling back on itself, where 0, 1, 0 along x keeps just its two equal ends, and a repeated
    // starting point. The points that remain are not recomputed, hence the tolerance of 0 below.
    struct Case {
        std::vector<DrGePoint3d> in, out;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
        {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
        {{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {2, 3, 0}}, {{0, 0, 0}, {2, 2, 0}, {2, 3, 0}}},
        {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        DrArray<DrGePoint3d> points;
        for (const auto& p : c.in)
            points.append(p);
        Vexi::joinColinearEdges(points);
        ASSERT_EQ(points.length(), int(c.out.size()));
        for (int i = 0; i < points.length(); ++i)
            EXPECT_PT3(points[i], c.out[size_t(i)].x, c.out[size_t(i)].y, c.out[size_t(i)].z, 0);
    }
}

// --- point lists and transforms ---

TEST(VexiPointLists, VectorizedCurves)
{
    DrArray<DrGePoint3d> points;
    points.append({9, 9, 9});  // appended to, not emptied
    Vexi::vectorizeCurve(DrGeLineSeg3d(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 1)), points, 10);
    // The point already there plus the two ends of the segment. A straight piece needs no
    // division, so the 10 has no effect.
    EXPECT_EQ(points.length(), 3);
    points.removeAll();
    const DrGeCircArc3d half = circleArc(0, 0, 2, 0, kPi);
    // The number counts steps, not points: 4 steps of kPi / 4 give 5 points with both ends
    // included, the second of them at (1.414, 1.414).
    Vexi::vectorizeCurve(half, points, 4);
    ASSERT_EQ(points.length(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_PT3(points[k], 2 * std::cos(k * kPi / 4), 2 * std::sin(k * kPi / 4), 0, 1e-12);
    points.removeAll();
    // With no steps asked for, the list receives a single point, the end of the arc.
    Vexi::vectorizeCurve(half, points, 0);
    ASSERT_EQ(points.length(), 1);
    EXPECT_PT3(points[0], -2, 0, 0, 1e-12);
    points.removeAll();
    Vexi::vectorizeCurve(DrGeLine3d(DrGePoint3d(), DrGeVector3d::kXAxis), points, 4);  // unbounded: nothing
    EXPECT_TRUE(points.isEmpty());

    DrArray<DrGePoint2d> flat;
    // Two steps over a quarter turn fall at 0, 45 and 90 degrees, and the middle one is the centre
    // plus sqrt(0.5) each way.
    Vexi::vectorizeCurve(DrGeCircArc2d(DrGePoint2d(1, 1), 1, 0, kPi / 2), flat, 2);
    ASSERT_EQ(flat.length(), 3);
    EXPECT_PT2(flat[1], 1 + std::sqrt(0.5), 1 + std::sqrt(0.5), 1e-12);
    DrArray<DrGePoint3d> lifted;
    // The same 2-D arc written to a 3-D list, which chooses another overload. The points get z =
    // 0.
    Vexi::vectorizeCurve(DrGeCircArc2d(DrGePoint2d(1, 1), 1, 0, kPi / 2), lifted, 2);
    ASSERT_EQ(lifted.length(), 3);
    EXPECT_PT3(lifted[2], 1, 2, 0, 1e-12);

    DrDbArc dbArc(DrGePoint3d(0, 0, 1), 3, 0, kPi / 2);
    points.removeAll();
    Vexi::vectorizeCurve(&dbArc, points, 3);
    ASSERT_EQ(points.length(), 4);
    // Three steps of 30 degrees. The arc's own height z = 1 has to show up in the points.
    EXPECT_PT3(points[1], 3 * std::cos(kPi / 6), 3 * std::sin(kPi / 6), 1, 1e-9);
    DrDbLine line(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
    points.removeAll();
    Vexi::vectorizeCurve(&line, points, 7);
    // Two points and not eight: a line in the drawing is treated like the plain segment above.
    EXPECT_EQ(points.length(), 2);
}

TEST(VexiTransforms, TwoDimensionalCurves)
{
    // Turned a quarter about (1, 0) and moved up 2: (x, y) -> (1 - y, x - 1 + 2).
    DrGeMatrix3d m = DrGeMatrix3d::rotation(kPi / 2, DrGeVector3d::kZAxis, DrGePoint3d(1, 0, 0));
    // Multiplying from the left makes the shift act after the turn. The other order would turn the
    // shift as well and move the curve sideways instead of up.
    m.preMultBy(DrGeMatrix3d::translation(DrGeVector3d(0, 2, 0)));
    DrGeCurve2d* curve = new DrGeLineSeg2d(DrGePoint2d(2, 0), DrGePoint2d(3, 4));
    // 0 reports success. The start (2, 0) goes to (1 - 0, 2 - 1 + 2) = (1, 3) and the end (3, 4)
    // to (1 - 4, 3 - 1 + 2) = (-3, 4).
    EXPECT_EQ(Vexi::transformCurve2d(curve, m), 0);
    EXPECT_PT2(static_cast<DrGeLineSeg2d*>(curve)->startPoint(), 1, 3, 1e-12);
    EXPECT_PT2(static_cast<DrGeLineSeg2d*>(curve)->endPoint(), -3, 4, 1e-12);
    delete curve;
    DrGeCircArc2d* arc = new DrGeCircArc2d(DrGePoint2d(2, 0), 1, 0, kPi / 2);
    // curve and arc name the same object, and the checks through arc rely on the transformation
    // changing it in place. The one delete through curve further down frees it.
    curve = arc;
    EXPECT_EQ(Vexi::transformCurve2d(curve, m), 0);
    EXPECT_PT2(arc->startPoint(), 1, 4, 1e-12);  // from (3, 0)
    EXPECT_PT2(arc->endPoint(), 0, 3, 1e-12);    // from (2, 1)
    EXPECT_FALSE(arc->isClockWise());
    // A mirror turns the sense round: the ends go where the mirror takes them.
    const DrGeMatrix3d mirror = DrGeMatrix3d::mirroring(DrGePlane(DrGePoint3d(), DrGeVector3d::kXAxis));
    EXPECT_EQ(Vexi::transformCurve2d(curve, mirror), 0);
    // The mirror negates x, so the start (1, 4) becomes (-1, 4) and the end (0, 3) stays. Keeping
    // the old sense with these ends would describe the other three quarters of the circle.
    EXPECT_TRUE(arc->isClockWise());
    EXPECT_PT2(arc->startPoint(), -1, 4, 1e-12);
    EXPECT_PT2(arc->endPoint(), 0, 3, 1e-12);
    // A uniform scale scales the radius with the centre.
    EXPECT_EQ(Vexi::transformCurve2d(curve, DrGeMatrix3d::scaling(2)), 0);
    EXPECT_NEAR(arc->radius(), 2, 1e-12);
    EXPECT_PT2(arc->startPoint(), -2, 8, 1e-12);
    EXPECT_PT2(arc->endPoint(), 0, 6, 1e-12);
    delete curve;
    DrGeEllipArc2d ellipse(DrGePoint2d(1, 1), DrGeVector2d::kXAxis, DrGeVector2d::kYAxis, 3, 1);
    curve = &ellipse;
    // Ellipses are not handled: the answer is 3 and the curve is left exactly as it was. A null
    // pointer gets the same answer.
    EXPECT_EQ(Vexi::transformCurve2d(curve, m), 3);
    EXPECT_PT2(ellipse.center(), 1, 1, 0);
    curve = nullptr;
    EXPECT_EQ(Vexi::transformCurve2d(curve, m), 3);
}

// --- ellipses against numpy ---

// The points of ellipse 1, c + a cos t U + b sin t V, on ellipse 2: with u = tan(t / 2)
// the implicit equation of ellipse 2 becomes a quartic in u whose real roots numpy gives.
const char kQuarticScript[] = R"(
import sys, math
import numpy as np
P = np.polynomial.polynomial
out = open(sys.argv[2], 'w')
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    c1, U1, V1, a1, b1 = v[0:2], v[2:4], v[4:6], v[6], v[7]
    c2, U2, V2, a2, b2 = v[8:10], v[10:12], v[12:14], v[14], v[15]
    W = np.array([1.0, 0.0, 1.0])
    C = np.array([1.0, 0.0, -1.0])
    S = np.array([0.0, 2.0, 0.0])
    X = c1[0] * W + a1 * U1[0] * C + b1 * V1[0] * S - c2[0] * W
    Y = c1[1] * W + a1 * U1[1] * C + b1 * V1[1] * S - c2[1] * W
    p = U2[0] * X + U2[1] * Y
    q = V2[0] * X + V2[1] * Y
    quartic = P.polymul(p, p) / a2**2 + P.polymul(q, q) / b2**2 - P.polymul(W, W)
    points = []
    for r in np.roots(quartic[::-1]):
        if abs(r.imag) < 1e-7:
            t = 2 * math.atan(r.real)
            points += [c1[0] + a1 * math.cos(t) * U1[0] + b1 * math.sin(t) * V1[0],
                       c1[1] + a1 * math.cos(t) * U1[1] + b1 * math.sin(t) * V1[1]]
    out.write(' '.join('%.17g' % x for x in points) + '\n')
)";

// Two elliptical arcs to be intersected. Each case becomes one line of the request file and one
// line of the answer file, matched by position.
struct EllipseCase {
    DrGeEllipArc2d first, second;
};

TEST(VexiEllipses, MeetWhereTheQuarticSays)
{
    std::mt19937 random(980);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<EllipseCase> cases;
    for (int i = 0; i < 24; ++i) {
        EllipseCase c;
        for (DrGeEllipArc2d* e : {&c.first, &c.second}) {
            const double angle = 2 * kPi * unit(random);
            const DrGeVector2d u(std::cos(angle), std::sin(angle));
            // The second bound keeps the minor radius at least 0.1 below the major one: for big =
            // 2, small lies between 0.5 and 1.9.
            const double big = 2 + 3 * unit(random), small = 0.5 + (big - 0.6) * unit(random);
            // Arcs of half a turn and more, from anywhere; a clockwise one now and then.
            const double from = 2 * kPi * unit(random), sweep = kPi + kPi * unit(random);
            // In every third case the second ellipse gets its minor axis on the other side of the
            // major one, which reverses its sense of travel.
            const DrGeVector2d v = i % 3 == 0 && e == &c.second ? -u.perpVector() : u.perpVector();
            // Centres within a 2 by 2 square and major radii of at least 2 keep the pairs close
            // enough to cross often.
            e->set(DrGePoint2d(2 * unit(random), 2 * unit(random)), u, v, big, small, from, from + sweep);
        }
        cases.push_back(c);
    }
    TemporaryFolder folder;
    {
        // The block closes both files, and so writes them out, before Python opens them.
        std::ofstream requests(folder.file("requests.txt"));
        // 17 significant digits bring a double back unchanged, so the script works on the same
        // ellipses as the code under test.
        requests.precision(17);
        for (const EllipseCase& c : cases) {
            // Eight numbers for each ellipse: centre, major direction, minor direction and the two
            // radii. The script splits the 16 numbers of a line by position, so this order must
            // match its slices.
            for (const DrGeEllipArc2d* e : {&c.first, &c.second})
                requests << e->center().x << ' ' << e->center().y << ' ' << e->majorAxis().x << ' ' << e->majorAxis().y
                         << ' ' << e->minorAxis().x << ' ' << e->minorAxis().y << ' ' << e->majorRadius() << ' '
                         << e->minorRadius() << ' ';
            requests << '\n';
        }
        std::ofstream script(folder.file("quartic.py"));
        script << kQuarticScript;
    }
    ASSERT_TRUE(runCommand("/usr/bin/python3 " + folder.file("quartic.py") + " " + folder.file("requests.txt") + " " +
                           folder.file("answers.txt")));
    std::ifstream answers(folder.file("answers.txt"));
    int found = 0;
    for (const EllipseCase& c : cases) {
        std::string line;
        // The script writes a line for every case, an empty one when no root is real, so reading
        // line by line stays in step with the cases.
        ASSERT_TRUE(std::getline(answers, line));
        std::istringstream values(line);
        std::vector<DrGePoint2d> expected;
        // The quartic knows the full ellipses and nothing of where the arcs begin and end, so its
        // points are kept only if they lie on both arcs.
        for (double x, y; values >> x >> y;)
            if (c.first.isOn({x, y}, DrGeTol(1e-9, 1e-9)) && c.second.isOn({x, y}, DrGeTol(1e-9, 1e-9)))
                expected.push_back({x, y});
        DrArray<DrGePoint2d> points;
        DrGeTol tol;
        Vexi::intersectCurves(c.first, c.second, points, tol);
        // With equal counts and each expected point matched below, a surplus point cannot slip
        // through.
        ASSERT_EQ(points.length(), int(expected.size())) << line;
        for (const DrGePoint2d& e : expected) {
            bool matched = false;
            for (int i = 0; i < points.length(); ++i)
                matched = matched || points[i].distanceTo(e) < 1e-9;
            EXPECT_TRUE(matched) << e.x << " " << e.y;
        }
        for (int i = 0; i < points.length(); ++i) {
            // A second check that does not rest on numpy: each point found must lie on both arcs
            // themselves.
            EXPECT_LT(c.first.closestPointTo(points[i]).distanceTo(points[i]), 1e-9);
            EXPECT_LT(c.second.closestPointTo(points[i]).distanceTo(points[i]), 1e-9);
        }
        found += points.length();
    }
    // Guards against an empty success, in which neither side finds a crossing and all the loops
    // above have nothing to compare.
    EXPECT_GT(found, 20);  // the cases do meet
}

TEST(VexiEllipses, CirclesAndSpace)
{
    // The circle of the major radius touches the ellipse at the ends of its major axis.
    const DrGeEllipArc3d ellipse(DrGePoint3d(1, 1, 2), DrGeVector3d::kXAxis, DrGeVector3d::kYAxis, 3, 1);
    const DrGeCircArc3d circle(DrGePoint3d(1, 1, 2), DrGeVector3d::kZAxis, 3);
    DrArray<DrGePoint3d> points;
    DrGeTol tol;
    Vexi::intersectCurves(ellipse, circle, points, tol);
    ASSERT_EQ(points.length(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(std::fabs(points[i].x - 1), 3, 1e-9);
    // Only the points on the circle's arc: one from 0.1 to 1.5 holds neither end of the
    // axis, one from -0.5 to 0.5 holds (4, 1).
    points.removeAll();
    const auto arcOfIt = [](double from, double to) {
        return DrGeCircArc3d(DrGePoint3d(1, 1, 2), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 3, from, to);
    };
    // The touching points sit at angles 0 and kPi on the circle, and the range from 0.1 to 1.5
    // leaves out both.
    Vexi::intersectCurves(ellipse, arcOfIt(0.1, 1.5), points, tol);
    EXPECT_TRUE(points.isEmpty());
    points.removeAll();
    Vexi::intersectCurves(ellipse, arcOfIt(-0.5, 0.5), points, tol);
    ASSERT_EQ(points.length(), 1);
    EXPECT_PT3(points[0], 4, 1, 2, 1e-9);
    // A circle of no size meets nothing; a wider-than-long ellipse is met as well.
    points.removeAll();
    // The centre (4, 1, 2) lies on the ellipse itself, so the empty result comes from the radius
    // of 0 and not from a miss.
    Vexi::intersectCurves(ellipse, DrGeCircArc3d(DrGePoint3d(4, 1, 2), DrGeVector3d::kZAxis, 0), points, tol);
    EXPECT_TRUE(points.isEmpty());
    // The radius along the first axis is the smaller one here, so the code cannot count on the
    // major radius being the larger.
    const DrGeEllipArc3d tall(DrGePoint3d(1, 1, 2), DrGeVector3d::kXAxis, DrGeVector3d::kYAxis, 1, 3);
    Vexi::intersectEllipses(ellipse, tall, points, tol);
    EXPECT_EQ(points.length(), 4);
    // Subtracting the two equations gives x^2 = y^2, and then x^2 * 10 / 9 = 1, so x^2 = 0.9 in
    // all four corners.
    for (int i = 0; i < points.length(); ++i)
        EXPECT_NEAR(std::fabs(points[i].x - 1), std::sqrt(0.9), 1e-9);  // x^2/9 + y^2 = 1 = x^2 + y^2/9
    DrArray<DrGePoint2d> flat;
    const DrGeEllipArc2d e2(DrGePoint2d(0, 0), DrGeVector2d::kXAxis, DrGeVector2d::kYAxis, 3, 1);
    // Taking the ellipse from the circle leaves x^2 * 8 / 9 = 3, hence the 27 / 8, with y^2 = 5 /
    // 8.
    Vexi::intersectCurves(e2, DrGeCircArc2d(DrGePoint2d(0, 0), 2), flat, tol);
    EXPECT_EQ(flat.length(), 4);  // x^2/9 + y^2 = 1, x^2 + y^2 = 4: x^2 = 27/8
    for (int i = 0; i < flat.length(); ++i)
        EXPECT_NEAR(flat[i].x * flat[i].x, 27.0 / 8, 1e-9);
}

}  // namespace
