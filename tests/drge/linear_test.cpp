/*
 * Checks segments, rays, lines, planes and bounding blocks against small cases worked out by hand.
 * The calls under test mostly follow one pattern: a bool tells whether there is an answer and the
 * answer itself comes back through reference arguments, so a point is compared after a call that
 * returned true. Each test builds its own entities and shares nothing with the others, so they can
 * run in any order. Parallel, coincident and zero-length input appears beside the ordinary cases,
 * since those have no single answer to give.
 */
#include "host/drge/bound_block3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LinearEnt2d, IntersectionsHonourBoundsAndParallels)
{
    // Lies on y = x from x = 0 to x = 4; the table's expected points all follow from that.
    const DrGeLineSeg2d diagonal({0, 0}, {4, 4});
    struct Case {
        const char* what;
        std::unique_ptr<DrGeLinearEnt2d> other;
        bool meets;
        DrGePoint2d at;
    };
    // The first two cases share the line x + y = 4, which meets y = x at (2, 2); the second stops
    // at (1, 3) and so never gets there. Collinear entities meet only when they have exactly one
    // point in common: (4,4)-(6,6) touches at (4, 4), while (2,2)-(6,6) shares a whole stretch and
    // gives false.
    Case cases[] = {
        {"crossing segment", std::make_unique<DrGeLineSeg2d>(DrGePoint2d(0, 4), DrGePoint2d(4, 0)), true, {2, 2}},
        {"segment stopping short", std::make_unique<DrGeLineSeg2d>(DrGePoint2d(0, 4), DrGePoint2d(1, 3)), false, {}},
        {"line through the end", std::make_unique<DrGeLine2d>(DrGePoint2d(4, 0), DrGeVector2d(0, 1)), true, {4, 4}},
        {"line past the end", std::make_unique<DrGeLine2d>(DrGePoint2d(5, 0), DrGeVector2d(0, 1)), false, {}},
        {"ray towards it", std::make_unique<DrGeRay2d>(DrGePoint2d(3, 0), DrGeVector2d(0, 1)), true, {3, 3}},
        {"ray away from it", std::make_unique<DrGeRay2d>(DrGePoint2d(3, 0), DrGeVector2d(0, -1)), false, {}},
        {"parallel", std::make_unique<DrGeLine2d>(DrGePoint2d(0, 1), DrGeVector2d(1, 1)), false, {}},
        {"coincident", std::make_unique<DrGeLine2d>(DrGePoint2d(-1, -1), DrGeVector2d(2, 2)), false, {}},
        {"overlapping segment", std::make_unique<DrGeLineSeg2d>(DrGePoint2d(2, 2), DrGePoint2d(6, 6)), false, {}},
        {"segment end to end", std::make_unique<DrGeLineSeg2d>(DrGePoint2d(4, 4), DrGePoint2d(6, 6)), true, {4, 4}},
        {"collinear, apart", std::make_unique<DrGeLineSeg2d>(DrGePoint2d(5, 5), DrGePoint2d(6, 6)), false, {}},
        {"no direction", std::make_unique<DrGeLineSeg2d>(DrGePoint2d(2, 2), DrGePoint2d(2, 2)), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value that no case expects. When there is no meeting, the point must come back exactly
        // as it went in.
        DrGePoint2d p(-7, -7);
        EXPECT_EQ(diagonal.intersectWith(*c.other, p), c.meets);
        // Asked the other way round as well: the answer must not depend on which entity is the
        // receiver, even when the two are of different kinds.
        EXPECT_EQ(c.other->intersectWith(diagonal, p), c.meets);
        if (c.meets)
            EXPECT_TRUE(p == c.at) << p.x << ", " << p.y;
        else
            EXPECT_TRUE(p == DrGePoint2d(-7, -7));
    }
    // An end missed by less than the tolerance still meets.
    DrGePoint2d p;
    EXPECT_TRUE(diagonal.intersectWith(DrGeLine2d({4 + 1e-11, 0}, DrGeVector2d(0, 1)), p));
}

TEST(LinearEnt2d, BisectorsMeetAtTheCircumcentre)
{
    DrGeLine2d b1, b2;
    // All three points lie 5 away from (10, 10): the offsets are (5, 0), (3, -4) and (0, -5). The
    // perpendicular bisector of any chord passes through the centre, so two of them fix it.
    DrGeLineSeg2d({15, 10}, {13, 6}).getBisector(b1);
    DrGeLineSeg2d({13, 6}, {10, 5}).getBisector(b2);
    DrGePoint2d centre;
    ASSERT_TRUE(b1.intersectWith(b2, centre));
    EXPECT_TRUE(centre == DrGePoint2d(10, 10));
    // Collinear points: parallel bisectors; a point given twice: a bisector without direction.
    DrGeLineSeg2d({0, 0}, {1, 1}).getBisector(b1);
    // The two bisectors are x + y = 1 and x + y = 3.
    DrGeLineSeg2d({1, 1}, {2, 2}).getBisector(b2);
    EXPECT_FALSE(b1.intersectWith(b2, centre));
    // b1 still holds x + y = 1 here; only the second bisector is replaced.
    DrGeLineSeg2d({1, 1}, {1, 1}).getBisector(b2);
    EXPECT_FALSE(b1.intersectWith(b2, centre));
}

TEST(LinearEnt2d, ClosestPointsParametersAndKinds)
{
    // The point (-4, 3) has its foot at (-4, 0), before the start. The segment and the ray pull it
    // back to (0, 0), while the unbounded line keeps it.
    const DrGeLineSeg2d segment({0, 0}, {10, 0});
    EXPECT_TRUE(segment.closestPointTo({4, 3}) == DrGePoint2d(4, 0));
    EXPECT_TRUE(segment.closestPointTo({-4, 3}) == DrGePoint2d(0, 0));
    EXPECT_TRUE(DrGeLine2d(DrGePoint2d(0, 0), DrGePoint2d(10, 0)).closestPointTo({-4, 3}) == DrGePoint2d(-4, 0));
    EXPECT_TRUE(DrGeRay2d(DrGePoint2d(0, 0), DrGeVector2d(1, 0)).closestPointTo({-4, 3}) == DrGePoint2d(0, 0));
    // The parameter is the fraction of the way from start to end, taken at the foot of the point:
    // 2.5 / 10 = 0.25, whatever the 7 in y.
    EXPECT_DOUBLE_EQ(segment.paramOf({2.5, 7}), 0.25);
    EXPECT_TRUE(segment.isOn({10, 0}));
    EXPECT_FALSE(segment.isOn({10.001, 0}));
    // The arguments are parameters, not distances, so 0 to 1 covers the whole segment.
    EXPECT_DOUBLE_EQ(segment.length(0, 1), 10);
    EXPECT_TRUE(segment.direction() == DrGeVector2d(1, 0));
    // isKindOf also accepts the base kinds, but not a sibling such as the line. type() below names
    // the entity's own kind.
    EXPECT_TRUE(segment.isKindOf(DrGe::kLinearEnt2d));
    EXPECT_TRUE(segment.isKindOf(DrGe::kCurve2d));
    EXPECT_FALSE(segment.isKindOf(DrGe::kLine2d));
    // The caller owns what copy() returns, hence the unique_ptr.
    std::unique_ptr<DrGeEntity2d> copy(segment.copy());
    EXPECT_EQ(copy->type(), DrGe::kLineSeg2d);
}

TEST(LinearEnt3d, IntersectionsInSpaceAndSeenAlongADirection)
{
    const DrGeLineSeg3d a({0, 0, 0}, {4, 0, 0});
    DrGePoint3d p;
    EXPECT_TRUE(a.intersectWith(DrGeLineSeg3d({2, -1, 0}, {2, 1, 0}), p));
    EXPECT_TRUE(p == DrGePoint3d(2, 0, 0));
    // Skew: one passes above the other.
    const DrGeLineSeg3d above({2, -1, 5}, {2, 1, 5});
    EXPECT_FALSE(a.intersectWith(above, p));
    DrGePoint3d onA, onAbove;
    // Each entity gets its own point. Both have x = 2 and y = 0 and differ only along the view
    // direction, by the gap of 5.
    ASSERT_TRUE(a.projIntersectWith(above, DrGeVector3d::kZAxis, onA, onAbove));
    EXPECT_TRUE(onA == DrGePoint3d(2, 0, 0));
    EXPECT_TRUE(onAbove == DrGePoint3d(2, 0, 5));
    // Seen along x, the segments overlap in a line: no single crossing.
    EXPECT_FALSE(a.projIntersectWith(above, DrGeVector3d::kXAxis, onA, onAbove));
    // A zero vector is no direction to look along.
    EXPECT_FALSE(a.projIntersectWith(above, DrGeVector3d(), onA, onAbove));
    // Seen along z the crossing would be at x = 6, but a ends at x = 4.
    EXPECT_FALSE(a.projIntersectWith(DrGeLineSeg3d({6, -1, 5}, {6, 1, 5}), DrGeVector3d::kZAxis, onA, onAbove));
    // Parallel and coincident lines meet nowhere; collinear segments end to end meet once.
    EXPECT_FALSE(a.intersectWith(DrGeLine3d({0, 1, 0}, DrGeVector3d::kXAxis), p));
    // This line runs along the x axis and contains the whole segment, although its base point (9,
    // 0, 0) lies outside it.
    EXPECT_FALSE(a.intersectWith(DrGeLine3d({9, 0, 0}, DrGeVector3d::kXAxis), p));
    EXPECT_TRUE(a.intersectWith(DrGeLineSeg3d({4, 0, 0}, {9, 0, 0}), p));
    EXPECT_TRUE(p == DrGePoint3d(4, 0, 0));
}

TEST(LinearEnt3d, FootOfThePerpendicularOnAnUnboundedLine)
{
    // The object snap's perpendicular: may lie beyond the edge.
    const DrGePoint3d a(0, 0, 0), b(2, 2, 0);
    // With the unit direction (1, 1, 0) / √2, the point (5, 3, 0) lies 8 / √2 along the line,
    // which is (4, 4, 0), well past b.
    const DrGeLine3d line(a, (b - a).normal());
    EXPECT_TRUE(line.closestPointTo({5, 3, 0}) == DrGePoint3d(4, 4, 0));
    // Without a direction the line shrinks to its base point: no length, and the base point is
    // closest to everything.
    EXPECT_DOUBLE_EQ(DrGeLine3d(a, DrGeVector3d()).length(0, 1), 0);
    EXPECT_TRUE(DrGeLine3d(a, DrGeVector3d()).closestPointTo({5, 3, 0}) == a);
    DrGePlane bisector;
    // The bisector of a 3D segment is a plane, here z = 2. The normal may point either way along
    // z, so it is tested as parallel and not as codirectional.
    DrGeLineSeg3d({0, 0, 0}, {0, 0, 4}).getBisector(bisector);
    EXPECT_TRUE(bisector.isOn({7, -3, 2}));
    EXPECT_TRUE(bisector.normal().isParallelTo(DrGeVector3d::kZAxis));
}

TEST(Plane, PointsLinesAndBoundedPlanes)
{
    // The normal is given with length 2 on purpose: the distance below must still be -2 - 1 = -3
    // in plain units.
    const DrGePlane plane({0, 0, 1}, DrGeVector3d(0, 0, 2));
    DrGePoint3d origin;
    DrGeVector3d u, v;
    plane.get(origin, u, v);
    EXPECT_TRUE(u.isUnitLength() && v.isUnitLength() && u.isPerpendicularTo(v));
    EXPECT_TRUE(u.crossProduct(v).isCodirectionalTo(DrGeVector3d::kZAxis));
    EXPECT_DOUBLE_EQ(plane.signedDistanceTo({5, 5, -2}), -3);
    EXPECT_TRUE(plane.closestPointTo({5, 5, -2}) == DrGePoint3d(5, 5, 1));
    DrGePoint3d hit;
    EXPECT_TRUE(plane.intersectWith(DrGeLineSeg3d({1, 2, 0}, {1, 2, 4}), hit));
    EXPECT_TRUE(hit == DrGePoint3d(1, 2, 1));
    EXPECT_FALSE(plane.intersectWith(DrGeLineSeg3d({1, 2, 2}, {1, 2, 4}), hit));
    EXPECT_FALSE(plane.intersectWith(DrGeLine3d({0, 0, 0}, DrGeVector3d::kXAxis), hit));
    // From z = 7 down to z = 1 takes -6 steps of (1, 0, 1), so x goes from 3 to -3 and y stays.
    EXPECT_TRUE(DrGePoint3d(3, 4, 7).project(plane, DrGeVector3d(1, 0, 1)) == DrGePoint3d(-3, 4, 1));

    // The image frame: origin and full-size axes.
    const DrGeBoundedPlane frame({0, 0, 0}, {4, 0, 0}, {0, 3, 0});
    frame.get(origin, u, v);
    EXPECT_TRUE(u == DrGeVector3d(4, 0, 0) && v == DrGeVector3d(0, 3, 0));
    EXPECT_TRUE(frame.normal() == DrGeVector3d::kZAxis);
    // The far corner belongs to the frame; the bounds are inclusive.
    EXPECT_TRUE(frame.isOn({4, 3, 0}));
    EXPECT_FALSE(frame.isOn({4.5, 3, 0}));
    EXPECT_TRUE(frame.intersectWith(DrGeLine3d({1, 1, 5}, DrGeVector3d::kZAxis), hit));
    EXPECT_FALSE(frame.intersectWith(DrGeLine3d({5, 1, 5}, DrGeVector3d::kZAxis), hit));
    // The point drops to (6, 1, 0), and x is then held at the edge, 4.
    EXPECT_TRUE(frame.closestPointTo({6, 1, 2}) == DrGePoint3d(4, 1, 0));

    // Axes that span nothing: no normal, nothing on it.
    const DrGePlane flat({0, 0, 0}, DrGeVector3d(1, 0, 0), DrGeVector3d(2, 0, 0));
    EXPECT_TRUE(flat.normal().isZeroLength());
    EXPECT_FALSE(flat.isOn({0, 0, 0}));
    EXPECT_FALSE(flat.intersectWith(DrGeLine3d({0, 0, 1}, DrGeVector3d::kZAxis), hit));
}

TEST(BoundBlock3d, BoxesAndParallelepipeds)
{
    // The block of three side lengths at the origin.
    DrGeBoundBlock3d block({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4});
    DrGePoint3d base, lo, hi;
    DrGeVector3d d1, d2, d3;
    block.get(base, d1, d2, d3);
    EXPECT_DOUBLE_EQ(d1.length() * d2.length() * d3.length(), 24);
    EXPECT_TRUE(block.contains({2, 3, 4}));
    EXPECT_FALSE(block.contains({2, 3, 4.1}));

    // The corners may come in any mix: x falls from 5 to 1 while y and z rise. The block sorts
    // them to (1, 1, 1) and (5, 5, 2).
    DrGeBoundBlock3d box({5, 1, 1}, {1, 5, 2});
    EXPECT_TRUE(box.isBox());
    box.extend({-1, 0, 3});
    box.getMinMaxPoints(lo, hi);
    EXPECT_TRUE(lo == DrGePoint3d(-1, 0, 1) && hi == DrGePoint3d(5, 5, 3));
    // Swelling moves every face outwards by 1, so each side grows by 2.
    box.swell(1);
    box.getMinMaxPoints(lo, hi);
    EXPECT_TRUE(lo == DrGePoint3d(-2, -1, 0) && hi == DrGePoint3d(6, 6, 4));
    EXPECT_FALSE(box.isDisjoint(block));
    // Starts at x = 7, while the swollen box ends at x = 6.
    EXPECT_TRUE(box.isDisjoint(DrGeBoundBlock3d({7, 0, 0}, {8, 1, 1})));

    // A turned box is a parallelepiped until it is made a box again.
    DrGeBoundBlock3d turned({0, 0, 0}, {1, 1, 1});
    turned.transformBy(DrGeMatrix3d::rotation(0.5, DrGeVector3d::kZAxis));
    EXPECT_FALSE(turned.isBox());
    // Turned back by 0.5 radians, the point is about (0.73, -0.34), below the block's y range. The
    // upright box around the turned block spans x from about -0.48 to 0.88 and y from 0 to 1.36,
    // so it does take the point in.
    EXPECT_FALSE(turned.contains({0.8, 0.05, 0.5}));
    turned.setToBox(true);
    EXPECT_TRUE(turned.contains({0.8, 0.05, 0.5}));
    DrGeBoundBlock3d moved({0, 0, 0}, {1, 1, 1});
    // A shift keeps the sides along the axes, so the block remains a box, unlike after the
    // rotation above.
    moved.transformBy(DrGeMatrix3d::translation({1, 0, 0}));
    EXPECT_TRUE(moved.isBox());
}

}  // namespace
