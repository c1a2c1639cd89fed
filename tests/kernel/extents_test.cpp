/*
 * Checks the box that VexGmDrawnExtents records for a drawing call, first against boxes worked out
 * by hand and then against real drawing. A successful call replaces the box of the one before, so
 * the box must be read before the next call. The random test makes the same call on a VexGmDraw,
 * whose pixels a RecordingWriter collects, and on the extents, and looks for pixels outside the
 * box. Both sides must be given the same pen size, since the pen widens the box.
 */
#include "draw_fixture.h"

#include "kernel/draw/drawn_extents.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

using namespace drawtest;

constexpr double kHalfPi = 1.5707963267948966;

void expectBox(const VexGmDrawnExtents& e, Pixa::Offset offset, Pixa::Size size)
{
    EXPECT_EQ(e.getDrawnOffset(), offset);
    EXPECT_EQ(e.getDrawnSize(), size);
}

TEST(DrawnExtents, WorkedBoxes)
{
    VexGmDrawnExtents fresh;
    // An unused record holds the extremes of int. A default-built one has no usable pen, so the
    // point below is refused.
    expectBox(fresh, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN});
    EXPECT_EQ(fresh.point(VexGmPoint(1, 1)), eUnInitializedData);

    // The box starts half a pen, in whole pixels, before the rounded point: a 5 x 3 pen at (10,
    // 10) starts at 10 - 2 = 8 and 10 - 1 = 9. (2.5, 3.4) rounds to (3, 3).
    const struct {
        Pixa::Size pen;
        VexGmPoint p;
        Pixa::Offset offset;
        Pixa::Size size;
    } points[] = {{{1, 1}, {2.5, 3.4}, {3, 3}, {1, 1}},
                  {{5, 3}, {10, 10}, {8, 9}, {5, 3}},
                  {{4, 4}, {10, 10}, {8, 8}, {4, 4}},
                  {{1, 1}, {-10, -10}, {-10, -10}, {1, 1}}};
    for (const auto& c : points) {
        VexGmDrawnExtents e(c.pen);
        EXPECT_EQ(e.point(c.p), eOk);
        expectBox(e, c.offset, c.size);
    }
    // A pen without width is refused, and the record stays as it was.
    VexGmDrawnExtents thin(Pixa::Size(0, 3));
    EXPECT_EQ(thin.point(VexGmPoint(4, 4)), eUnInitializedData);
    expectBox(thin, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN});

    VexGmDrawnExtents e(Pixa::Size(1, 1));
    e.point(VexGmPoint(0, 0));
    // Radius 3 around (10, 20) covers columns 7 to 13 and rows 17 to 23. The earlier point (0, 0)
    // is no longer in the box.
    EXPECT_EQ(e.filledCircle(DrGePoint2d(10, 20), 3), eOk);
    expectBox(e, {7, 17}, {7, 7});
    e.setPenSize(Pixa::Size(3, 3));
    // Radius 5 plus one pixel of the 3 x 3 pen: 10 - 6 = 4 up to 16, which is 13 pixels.
    EXPECT_EQ(e.arc(VexGmArc(Pixa::Offset(10, 10), 5.0)), eOk);
    expectBox(e, {4, 4}, {13, 13});

    // Runs from (15, 10) up the image to (10, 5), so the box covers columns 10 to 15 and rows 5 to
    // 10.
    const VexGmArc quarter(VexGmPoint(10, 10), VexGmVector(5, 0), kHalfPi);
    VexGmDrawnExtents arcBox(Pixa::Size(1, 1));
    EXPECT_EQ(arcBox.arc(quarter), eOk);
    expectBox(arcBox, {10, 5}, {6, 6});
    VexGmDrawnExtents sector(Pixa::Size(1, 1));
    // The second argument is the outer radius: the box now reaches to column 18 and up to row 2.
    EXPECT_EQ(sector.filledArc(quarter, 8), eOk);
    expectBox(sector, {10, 2}, {9, 9});

    VexGmDrawnExtents noPen(Pixa::Size(1, 0));
    EXPECT_EQ(noPen.arc(quarter), eUnInitializedData);
    // Unlike a refused point, a refused arc does not leave the starting extremes.
    expectBox(noPen, {0, 0}, {-1, -1});
    EXPECT_EQ(noPen.filledArc(quarter, 8), eUnInitializedData);

    DrArray<DrGePoint2d> square;
    for (const auto& [x, y] : {Pixel(0, 0), Pixel(4, 0), Pixel(4, 4), Pixel(0, 4)})
        square.append(DrGePoint2d(x, y));
    VexGmDrawnExtents polygon(Pixa::Size(1, 1));
    EXPECT_EQ(polygon.filledPolygon(square), eOk);
    // The vertices span 0 to 4, five pixels, but the box is six wide and high: it holds the shape
    // without being tight.
    expectBox(polygon, {0, 0}, {6, 6});
}

TEST(DrawnExtents, PolygonWithoutVerticesLeavesTheRecord)
{
    VexGmDrawnExtents e(Pixa::Size(1, 1));
    // No vertices is a success that changes nothing, whereas other successful calls replace the
    // box.
    EXPECT_EQ(e.filledPolygon(DrArray<DrGePoint2d>()), eOk);
    expectBox(e, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN});
    e.point(VexGmPoint(3, 4));
    EXPECT_EQ(e.filledPolygon(DrArray<DrGePoint2d>()), eOk);
    expectBox(e, {3, 4}, {1, 1});
}

// The box of a call holds every pixel the same call draws into an image that clips nothing.
TEST(DrawnExtents, BoxHoldsWhatTheSameCallDraws)
{
    std::mt19937 random(46);
    // With a radius of at most 40, shapes stay between about 20 and 180, and the pen adds a few
    // pixels. The 220 x 220 writer therefore clips nothing that could hide an error.
    std::uniform_real_distribution<double> coordinate(60, 140);
    for (int trial = 0; trial < 300; ++trial) {
        const int kind = trial % 5;
        // Points, lines and arcs get pens up to 6 x 5; the filled shapes are tried with a single
        // pixel only.
        const bool anyPen = kind < 3;
        const Pixa::Size pen = anyPen ? Pixa::Size(1 + int(random() % 6), 1 + int(random() % 5)) : Pixa::Size(1, 1);
        RecordingWriter writer(Pixa::Size(220, 220));
        VexGmRectangularPen rectangular(writer, pen);
        VexGmThinPen thin(writer);
        // The draw object works through a pointer to one of the two pens, so both are declared
        // before it and outlive it.
        VexGmDraw draw(pen.width > 1 || pen.height > 1 ? static_cast<VexGmPen*>(&rectangular) : &thin);
        VexGmDrawnExtents extents(pen);
        const VexGmPoint a(coordinate(random), coordinate(random));
        const VexGmPoint b(coordinate(random), coordinate(random));
        const Pixa::Offset centre = a.roundToOffset();
        const double radius = 1 + double(random() % 40);
        switch (kind) {
        case 0:
            draw.point(a);
            extents.point(a);
            break;
        case 1:
            draw.line(VexGmLine(a, b));
            extents.line(VexGmLine(a, b));
            break;
        case 2: {
            // The direction towards b is scaled to the radius, and the sweep goes from 0 to 6.27,
            // just short of a full turn.
            const VexGmArc arc(VexGmPoint(centre), VexGmVector(b - VexGmPoint(centre)).normalize() * radius,
                               double(random() % 628) / 100);
            draw.arc(arc);
            extents.arc(arc);
            break;
        }
        case 3: {
            DrArray<DrGePoint2d> polygon;
            for (int i = 0; i < 7; ++i)
                polygon.append(DrGePoint2d(coordinate(random), coordinate(random)));
            draw.filledPolygon(polygon);
            extents.filledPolygon(polygon);
            break;
        }
        default:
            draw.filledCircle(a.asDrGePoint(), radius);
            extents.filledCircle(a.asDrGePoint(), radius);
        }
        const Pixa::Offset o = extents.getDrawnOffset();
        const Pixa::Size s = extents.getDrawnSize();
        // Right and bottom bounds are exclusive: offset 8 with width 5 holds columns 8 to 12.
        for (const auto& [x, y] : writer.pixels())
            ASSERT_TRUE(x >= o.x && y >= o.y && x < o.x + s.width && y < o.y + s.height)
                << "trial " << trial << " pixel " << x << "," << y;
    }
}

}  // namespace
