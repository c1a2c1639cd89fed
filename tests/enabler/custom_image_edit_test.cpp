// The enabler's own image entity under editing: snap points on its outline, grips that
// scale the frame or move the clip boundary's corners, moves and moved copies, its outline
// broken into lines and named by parts, and where the outline meets other entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "enabler/custom/raster_image.h"
#include "host/drdb/curves.h"
#include "host/drdb/ecs.h"
#include "host/drdb/output.h"
#include "host/drdb/polylines.h"
#include "host/drdb/subent_path.h"
#include "host/drdb/symbol_tables.h"
#include "host/drge/plane.h"
#include "host/testkit/recording_draw.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using rastertest::RasterTest;
using Points = std::vector<DrGePoint3d>;

// Writes the sample pictures under the names "100x50.tif" and "100x100.tif". loadedDefinition
// builds the same names from the size string given to addImage, so a test that wants another size
// needs that size in this list first. The first command that fails makes the set-up report false.
PixaTest::SharedFixture g_images("enabler-image-edit", [](const std::string& folder) {
    for (const char* size : {"100x50", "100x100"})
        if (!PixaTest::runCommand(std::string("/usr/bin/convert -size ") + size + " xc:olive -type TrueColor -depth 8 '" +
                                  folder + "/" + size + ".tif'"))
            return false;
    return true;
});

std::string text(const DrGePoint3d& p)
{
    std::ostringstream out;
    // With the stream's default six digits, two points that miss the 1e-9 tolerance would often
    // print alike. Twelve significant digits still show such a difference for coordinates up to
    // about a hundred, the largest the tests here use.
    out.precision(12);
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

// Compares in order, so a caller also checks the sequence in which the points were found. The
// first `from` points of `got` are left out of the count and the comparison, which lets a test put
// a point of its own in front.
void expectPoints(const DrArray<DrGePoint3d>& got, const Points& expected, double tolerance = 1e-9,
                  int from = 0)
{
    // The count is checked before any indexing, so the loop cannot run past the end of `got`. A
    // failed ASSERT returns from this helper alone: the calling test goes on and still reaches its
    // close calls.
    ASSERT_EQ(got.length() - from, int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_LE(got[from + int(i)].distanceTo(expected[i]), tolerance)
            << "point " << i << ": " << text(got[from + int(i)]) << " for " << text(expected[i]);
}

DrArray<DrGePoint2d> pixels(std::initializer_list<DrGePoint2d> points)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append(p);
    return out;
}

// Grip and stretch calls take their indices as a DrArray. Building it from a braced list lets a
// test write indices({0, 2}) in the call itself.
DrArray<int> indices(std::initializer_list<int> values)
{
    DrArray<int> out;
    for (int v : values)
        out.append(v);
    return out;
}

// The shown clip boundary of the worked image: pixels (9.5, 9.5) to (49.5, 39.5), the model
// rectangle from (1, 1) to (5, 4), its first edge along the top.
const DrArray<DrGePoint2d> kClip = pixels({{9.5, 9.5}, {49.5, 9.5}, {49.5, 39.5}, {9.5, 39.5}, {9.5, 9.5}});

// Builds images and polylines in the database that RasterTest provides and hands them over open.
// The test that asked for one closes it, and does so before it opens the same object again by its
// id. Expected values in the tests come from the worked image of addImage, whose pixel (x, y) has
// its centre at ((x + 0.5) / 10, (49.5 - y) / 10).
class ImageEdit : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        VexiDbRasterImage::rxInit();
    }
    void TearDown() override
    {
        // The view direction and the hidden query live outside the fixture, and the view direction
        // test leaves them changed. Without this reset a later test that drags a grip could follow
        // a slanted view and get another scale.
        hosttest::setViewDirection(0, 0, 1);
        hosttest::hideDredGetVar(false);
        RasterTest::TearDown();
    }

    DrDbObjectId loadedDefinition(const std::string& size)
    {
        // The counter gives each definition a name of its own, "100x50-1", then "100x50-2",
        // because a test that loops over cases adds several pictures of the same size to one
        // database.
        const DrDbObjectId id = addDefinition(size + "-" + std::to_string(++definitions), g_images.file(size + ".tif"));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        // The definition is closed before an image is tied to it. One that is still open can
        // refuse that: with a reader on it, getTransformedCopy fails with eWriteRefusedWhileRead,
        // as AFailedCopyLeavesNothingBehind shows.
        definition->close();
        return id;
    }

    // An image of the drawing placed at the origin with whole width u and height v; left
    // open for write. By default the worked image: 100 x 50 pixels over 10 x 5 units.
    VexiDbRasterImage* addImage(const std::string& size = "100x50", const DrGeVector3d& u = {10, 0, 0},
                                const DrGeVector3d& v = {0, 5, 0}, const DrGePoint3d& origin = {})
    {
        auto* image = new VexiDbRasterImage;
        DrDbObjectId id;
        EXPECT_EQ(db->addDrDbObject(id, image), Drft::eOk);
        EXPECT_EQ(image->setImageDefId(loadedDefinition(size)), Drft::eOk);
        // Unlike the calls above, which return an error status, setOrientation is checked against
        // 1 for success. The vectors span the whole picture, not one pixel: 10 units over 100
        // pixels make a pixel 0.1 wide.
        EXPECT_EQ(image->setOrientation(origin, u, v), 1);
        return image;
    }
    // The boundary is set as kPoly although kClip happens to be a rectangle. The type matters when
    // a corner is dragged: under kRect the neighbours come along, under kPoly a corner moves
    // alone.
    VexiDbRasterImage* addClippedImage()
    {
        VexiDbRasterImage* image = addImage();
        EXPECT_EQ(image->setClipBoundary(DrDbRasterImage::kPoly, kClip), Drft::eOk);
        return image;
    }

    // Reads the placement back through getOrientation and compares origin, width vector and height
    // vector separately, so a failure tells which of the three went wrong. Vectors are compared by
    // the length of their difference, which catches a wrong direction as well as a wrong size.
    static void expectPlacement(const DrDbRasterImage* image, const DrGePoint3d& origin, const DrGeVector3d& u,
                                const DrGeVector3d& v)
    {
        DrGePoint3d o;
        DrGeVector3d a, b;
        image->getOrientation(o, a, b);
        EXPECT_LE(o.distanceTo(origin), 1e-9) << text(o);
        EXPECT_LE((a - u).length(), 1e-9) << a.x << ", " << a.y << ", " << a.z;
        EXPECT_LE((b - v).length(), 1e-9) << b.x << ", " << b.y << ", " << b.z;
    }

    // Returns the clip boundary in pixel coordinates, not model units, with z set to 0 so that
    // distanceTo and text work on it. The ring keeps its closing point: a rectangle comes back as
    // five points, a triangle as four.
    static Points boundaryOf(const DrDbRasterImage* image)
    {
        Points out;
        for (const DrGePoint2d& p : image->clipBoundary())
            out.emplace_back(p.x, p.y, 0);
        return out;
    }

    // A polyline of the drawing through the points (x, y in its plane, z ignored) with the
    // bulges; open for write.
    DrDb2dPolyline* addPolyline2d(const Points& points, const std::vector<double>& bulges = {},
                                  DrDb::Poly2dType type = DrDb::k2dSimplePoly, const DrGeVector3d& normal = {0, 0, 1},
                                  double elevation = 0, bool closed = false)
    {
        auto* polyline = new DrDb2dPolyline;
        EXPECT_EQ(polyline->setNormal(normal), Drft::eOk);
        EXPECT_EQ(polyline->setElevation(elevation), Drft::eOk);
        EXPECT_EQ(polyline->setPolyType(type), Drft::eOk);
        if (closed)
            polyline->makeClosed();
        // A vertex without a bulge of its own gets 0, a straight segment, so a test lists bulges
        // only as far as it needs them. The new vertices are handed to the polyline and not
        // deleted here. A bulge belongs to the segment that starts at its vertex.
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(polyline->appendVertex(new DrDb2dVertex(points[i], i < bulges.size() ? bulges[i] : 0.0)),
                      Drft::eOk);
        DrDbObjectId id;
        EXPECT_EQ(db->addDrDbObject(id, polyline), Drft::eOk);
        return polyline;
    }
    // The counterpart of addPolyline2d for points in space: z is kept, and there are no bulges, no
    // normal and no closing. Tests use it to run the same straight, open shapes through the other
    // polyline class.
    DrDb3dPolyline* addPolyline3d(const Points& points, DrDb::Poly3dType type = DrDb::k3dSimplePoly)
    {
        auto* polyline = new DrDb3dPolyline;
        EXPECT_EQ(polyline->setPolyType(type), Drft::eOk);
        for (const DrGePoint3d& p : points)
            EXPECT_EQ(polyline->appendVertex(new DrDb3dPolylineVertex(p)), Drft::eOk);
        DrDbObjectId id;
        EXPECT_EQ(db->addDrDbObject(id, polyline), Drft::eOk);
        return polyline;
    }

    // Number of definitions added so far. The test framework makes a new fixture object for each
    // test, so the names start again at 1.
    int definitions = 0;
};

// ---- snap points ----

TEST_F(ImageEdit, SnapPointsOnThePickedEdgeOfTheFrameOrTheShownClipBoundary)
{
    // Markers count the outline's edges from 1. On the frame 1 is the left edge, 2 the top, 3 the
    // right and 4 the bottom. On the clip boundary, which starts along its top, 1 is the top, 2
    // the right, 3 the bottom and 4 the left. End points come in outline order, so marker 4 of the
    // frame gives (10, 0) before (0, 0).
    struct Case {
        bool clipped;
        DrDb::OsnapMode mode;
        int marker;
        // The point the user gave before; among these cases it matters for the perpendicular mode.
        // The foot is taken on the edge's endless line: from (20, 9) the top edge y = 5 gives (20,
        // 5), although the edge itself stops at x = 10.
        DrGePoint3d last;
        // The centre is that of the shown outline, (5, 2.5) for the frame and (3, 2.5) for the
        // clip from (1, 1) to (5, 4), whichever edge is picked. The insertion point stays the
        // image's origin even when the origin is clipped away.
        Points expected;
    } cases[] = {
        {false, DrDb::kOsModeEnd, 1, {}, {{0, 0, 0}, {0, 5, 0}}},
        {false, DrDb::kOsModeEnd, 4, {}, {{10, 0, 0}, {0, 0, 0}}},
        {false, DrDb::kOsModeMid, 2, {}, {{5, 5, 0}}},
        {false, DrDb::kOsModeMid, 1, {}, {{0, 2.5, 0}}},
        {false, DrDb::kOsModeCen, 1, {}, {{5, 2.5, 0}}},
        {false, DrDb::kOsModeCen, 3, {}, {{5, 2.5, 0}}},
        {false, DrDb::kOsModeIns, 2, {}, {{0, 0, 0}}},
        {false, DrDb::kOsModePerp, 2, {3, 9, 0}, {{3, 5, 0}}},
        {false, DrDb::kOsModePerp, 2, {20, 9, 0}, {{20, 5, 0}}},
        // Shown, the clip boundary is the outline: its edges carry the markers.
        {true, DrDb::kOsModeEnd, 1, {}, {{1, 4, 0}, {5, 4, 0}}},
        {true, DrDb::kOsModeMid, 3, {}, {{3, 1, 0}}},
        {true, DrDb::kOsModeCen, 2, {}, {{3, 2.5, 0}}},
        {true, DrDb::kOsModeIns, 1, {}, {{0, 0, 0}}},
        {true, DrDb::kOsModePerp, 2, {9, 3, 0}, {{5, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " marker " + std::to_string(c.marker) + (c.clipped ? " clipped" : ""));
        VexiDbRasterImage* image = c.clipped ? addClippedImage() : addImage();
        DrArray<DrGePoint3d> points;
        DrArray<int> ids;
        // An id the caller already had. The length of 1 checked after the call shows that the
        // image adds no ids of its own for a snap.
        ids.append(42);
        EXPECT_EQ(image->getOsnapPoints(c.mode, c.marker, {}, c.last, DrGeMatrix3d::kIdentity, points, ids), Drft::eOk);
        expectPoints(points, c.expected);
        EXPECT_EQ(ids.length(), 1);
        image->close();
    }
}

// Markers 1 to 4 name the frame's edges, so 0, -1, 5 and 9 are refused even with a mode that is
// otherwise supported, and modes without a meaning for the outline are refused even with a good
// marker. Both output arrays must stay empty, so that a caller cannot pick up a point from a
// failed call.
TEST_F(ImageEdit, OtherModesMarkerZeroAndMarkersOfNoEdgeSnapToNothing)
{
    const std::pair<DrDb::OsnapMode, int> refused[] = {
        {DrDb::kOsModeNode, 1}, {DrDb::kOsModeQuad, 2}, {DrDb::kOsModeTan, 1}, {DrDb::OsnapMode(11), 1},
        {DrDb::kOsModeEnd, 0},  {DrDb::kOsModeNear, 0}, {DrDb::kOsModeEnd, 5}, {DrDb::kOsModeMid, -1},
        {DrDb::kOsModeNear, 5}, {DrDb::kOsModePerp, 9},
    };
    VexiDbRasterImage* image = addImage();
    for (auto [mode, marker] : refused) {
        DrArray<DrGePoint3d> points;
        DrArray<int> ids;
        EXPECT_EQ(image->getOsnapPoints(mode, marker, {1, 1, 0}, {1, 1, 0}, DrGeMatrix3d::kIdentity, points, ids),
                  Drft::eInvalidInput)
            << mode << " " << marker;
        EXPECT_TRUE(points.isEmpty());
        EXPECT_TRUE(ids.isEmpty());
    }
    image->close();
}

// Runs the same pick through the image and through a host line laid over the picked edge, and
// wants the same point from both. Unlike the perpendicular mode, the nearest point stays on the
// edge: for the left edge, the pick (-4, 9) gives its end (0, 5) and not (0, 9).
TEST_F(ImageEdit, TheNearestPointIsTheHostLinesOwnForThePickedEdge)
{
    struct Case {
        bool clipped;
        int marker;
        DrGePoint3d pick;
        DrGePoint3d from, to;
        DrGePoint3d expected;
    } cases[] = {
        {false, 2, {3, 7, 0}, {0, 5, 0}, {10, 5, 0}, {3, 5, 0}},
        {false, 1, {-4, 9, 0}, {0, 0, 0}, {0, 5, 0}, {0, 5, 0}},
        {true, 2, {7, 2, 0}, {5, 4, 0}, {5, 1, 0}, {5, 2, 0}},
    };
    for (const Case& c : cases) {
        VexiDbRasterImage* image = c.clipped ? addClippedImage() : addImage();
        DrArray<DrGePoint3d> points, hostPoints;
        DrArray<int> ids, hostIds;
        ids.append(7);
        hostIds.append(7);
        EXPECT_EQ(image->getOsnapPoints(DrDb::kOsModeNear, c.marker, c.pick, {}, DrGeMatrix3d::kIdentity, points, ids),
                  Drft::eOk);
        DrDbLine line(c.from, c.to);
        EXPECT_EQ(line.getOsnapPoints(DrDb::kOsModeNear, 0, c.pick, {}, DrGeMatrix3d::kIdentity, hostPoints, hostIds),
                  Drft::eOk);
        expectPoints(points, {c.expected});
        expectPoints(hostPoints, {c.expected});
        // Both arrays started with one id, so equal lengths mean that the image adds exactly as
        // many ids as the host's line does, whatever that number is.
        EXPECT_EQ(ids.length(), hostIds.length());
        image->close();
    }
}

// ---- grips and stretching ----

TEST_F(ImageEdit, GripsAreTheOutlinesCornersAndSoAreTheStretchPoints)
{
    // The outline is a closed ring, yet its closing point is no grip: four corners give four
    // grips. Grip indices follow the outline's order, so index 0 is the lower left corner of the
    // frame but the upper left corner of the clip boundary. The drag tests below rely on this
    // numbering.
    for (bool clipped : {false, true}) {
        VexiDbRasterImage* image = clipped ? addClippedImage() : addImage();
        DrArray<DrGePoint3d> grips, stretch;
        DrArray<int> modes, ids;
        ids.append(3);
        EXPECT_EQ(image->getGripPoints(grips, modes, ids), Drft::eOk);
        expectPoints(grips, clipped ? Points{{1, 4, 0}, {5, 4, 0}, {5, 1, 0}, {1, 1, 0}}
                                    : Points{{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}});
        ASSERT_EQ(modes.length(), 4);
        for (int mode : modes)
            EXPECT_EQ(mode, DrDb::kOsModeEnd);
        EXPECT_EQ(ids.length(), 1);
        EXPECT_EQ(image->getStretchPoints(stretch), Drft::eOk);
        expectPoints(stretch, Points(grips.asArrayPtr(), grips.asArrayPtr() + grips.length()));
        image->close();
    }
}

// The opposite corner stays in place and the proportions are kept. In these cases the factor is
// the larger of the two ratios along width and height. Grip 0 dragged to (-5, 0) is 15 of 10 units
// wide and 5 of 5 high from (10, 5), so the factor is 1.5 and the origin lands at (10 - 15, 5 -
// 7.5) = (-5, -2.5).
TEST_F(ImageEdit, DraggingAFrameCornerScalesTheImageAboutTheOppositeCorner)
{
    struct Case {
        // With {0, 2} the result is the one that grip 2 gives alone. An empty list is a success
        // that changes nothing, while one bad index refuses the whole call, even next to a good
        // one as in {2, 9}.
        std::vector<int> grips;
        DrGeVector3d offset;
        Drft::ErrorStatus status;
        DrGePoint3d origin;
        DrGeVector3d u, v;
    } cases[] = {
        {{2}, {10, 0, 0}, Drft::eOk, {0, 0, 0}, {20, 0, 0}, {0, 10, 0}},
        {{2}, {-10, -5, 0}, Drft::eInvalidInput, {0, 0, 0}, {10, 0, 0}, {0, 5, 0}},
        // s = 1.5e-7: the width would be 1.5e-6 long, the height 7.5e-7, under 1e-6.
        {{2}, {1.5e-6 - 10, 7.5e-7 - 5, 0}, Drft::eInvalidInput, {0, 0, 0}, {10, 0, 0}, {0, 5, 0}},
        {{0}, {-5, 0, 0}, Drft::eOk, {-5, -2.5, 0}, {15, 0, 0}, {0, 7.5, 0}},
        {{1}, {0, 5, 0}, Drft::eOk, {-10, 0, 0}, {20, 0, 0}, {0, 10, 0}},
        {{0, 2}, {10, 0, 0}, Drft::eOk, {0, 0, 0}, {20, 0, 0}, {0, 10, 0}},
        {{}, {10, 0, 0}, Drft::eOk, {0, 0, 0}, {10, 0, 0}, {0, 5, 0}},
        // Indices that name no grip move nothing.
        {{4}, {10, 0, 0}, Drft::eInvalidInput, {0, 0, 0}, {10, 0, 0}, {0, 5, 0}},
        {{-1}, {10, 0, 0}, Drft::eInvalidInput, {0, 0, 0}, {10, 0, 0}, {0, 5, 0}},
        {{2, 9}, {10, 0, 0}, Drft::eInvalidInput, {0, 0, 0}, {10, 0, 0}, {0, 5, 0}},
    };
    // Grips and stretch points share their indices, so the whole table is run through both calls
    // and must give the same status and the same placement.
    for (bool stretching : {false, true})
        for (const Case& c : cases) {
            // The label stands in with -9 for the case without grips, because reading the first
            // element of an empty vector is undefined.
            SCOPED_TRACE(std::to_string(c.grips.empty() ? -9 : c.grips[0]) + (stretching ? " stretched" : ""));
            VexiDbRasterImage* image = addImage();
            DrArray<int> which;
            for (int g : c.grips)
                which.append(g);
            EXPECT_EQ(stretching ? image->moveStretchPointsAt(which, c.offset) : image->moveGripPointsAt(which, c.offset),
                      c.status);
            expectPlacement(image, c.origin, c.u, c.v);
            // Scaling changes the size of the pixels in the drawing and leaves their number alone.
            EXPECT_EQ(image->imageSize(0), DrGeVector2d(100, 50));
            image->close();
        }
}

// The pointer moves in the view: the grip goes where the view direction, given in the
// user's coordinates, meets the image's plane.
TEST_F(ImageEdit, TheDragFollowsTheViewDirectionInTheUsersCoordinates)
{
    // Whether the view direction can be asked for: answers gives it, hidden takes the query
    // function away, refused keeps the function but makes it fail. In the last two the drag falls
    // back to the image's own normal, so that (0, 4, 4) becomes (0, 4, 0).
    enum class Query { answers, hidden, refused };
    // Worked for "world": the offset (0, 4, 4) less twice (1, 0, 2) is (-2, 4, 0), so grip 2 goes
    // from (10, 5) to (8, 9) and the factor is the larger of 0.8 and 9 / 5 = 1.8. For "edge-on"
    // the direction lies in the image's plane and never meets it; the offset then loses its z part
    // and gives 1.8 again.
    struct Case {
        const char* name;
        bool turnedUcs;
        DrGeVector3d viewDir;
        Query query;
        double scale;
    } cases[] = {
        // UCS x along world y: (1, 0, 2) in it is (0, 1, 2) in the world; the offset
        // (0, 4, 4) meets the plane at (0, 2, 0).
        {"turned UCS", true, {1, 0, 2}, Query::answers, 1.4},
        {"world", false, {1, 0, 2}, Query::answers, 1.8},
        {"world slanted", false, {0, -1, 1}, Query::answers, 2.6},
        {"edge-on", false, {1, 0, 0}, Query::answers, 1.8},
        {"no query", true, {0, 1, 1}, Query::hidden, 1.8},
        {"no answer", true, {0, 1, 1}, Query::refused, 1.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user coordinate system belongs to the database, which the cases share. It is
        // therefore set in both branches; otherwise a world case would inherit the turned axes of
        // the case before it.
        if (c.turnedUcs)
            ASSERT_EQ(db->setUcs({3, 4, 0}, {0, 1, 0}, {-1, 0, 0}), Drft::eOk);
        else
            ASSERT_EQ(db->setUcs({}, {1, 0, 0}, {0, 1, 0}), Drft::eOk);
        hosttest::setViewDirection(c.viewDir.x, c.viewDir.y, c.viewDir.z, c.query == Query::refused);
        hosttest::hideDredGetVar(c.query == Query::hidden);
        VexiDbRasterImage* image = addImage();
        EXPECT_EQ(image->moveGripPointsAt(indices({2}), {0, 4, 4}), Drft::eOk);
        expectPlacement(image, {0, 0, 0}, {10 * c.scale, 0, 0}, {0, 5 * c.scale, 0});
        image->close();
    }
}

TEST_F(ImageEdit, DraggingARectangularClipCornerMovesItsNeighboursAndIsTrimmedToTheImage)
{
    // 100 x 100 pixels over 100 x 100 units: pixel (x, y) lies at (x + 0.5, 99.5 - y).
    VexiDbRasterImage* image = addImage("100x100", {100, 0, 0}, {0, 100, 0});
    // This ring first runs down the left side, which makes (49, 99) corner 2. The ring that comes
    // back after the drag runs along the top first, but its corner 2 is again the lower right one,
    // so the second drag can use the same index.
    ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, pixels({{0, 0}, {0, 99}, {49, 99}, {49, 0}, {0, 0}})),
              Drft::eOk);
    // Grip 2, pixel (49, 99) at (49.5, 0.5), lands on pixel (60, 120) at (60.5, -20.5).
    EXPECT_EQ(image->moveGripPointsAt(indices({0, 2}), {11, -21, 0}), Drft::eOk);
    EXPECT_EQ(image->isClipped(), 1);
    EXPECT_EQ(image->clipBoundaryType(), DrDbRasterImage::kRect);
    // The dragged corner would lie at y = 120. The picture's area ends half a pixel beyond the
    // last pixel centre, so y is cut to 99.5. Corner 0 stays at (0, 0) although its index was in
    // the list: for a rectangle the last index decides.
    Points expected{{0, 0, 0}, {60, 0, 0}, {60, 99.5, 0}, {0, 99.5, 0}, {0, 0, 0}};
    const Points got = boundaryOf(image);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(got[i].distanceTo(expected[i]), 1e-9) << i << ": " << text(got[i]);

    // Still a rectangle: corner 2, (60, 99.5), dragged to pixel (70, 80) takes corner 1 along
    // in x and corner 3 in y.
    EXPECT_EQ(image->moveGripPointsAt(indices({2}), {10, 19.5, 0}), Drft::eOk);
    expected = {{0, 0, 0}, {70, 0, 0}, {70, 80, 0}, {0, 80, 0}, {0, 0, 0}};
    const Points again = boundaryOf(image);
    ASSERT_EQ(again.size(), expected.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_LE(again[i].distanceTo(expected[i]), 1e-9) << i << ": " << text(again[i]);

    // Dragged onto its opposite side a corner leaves no rectangle.
    EXPECT_EQ(image->moveGripPointsAt(indices({2}), {-70, 0, 0}), Drft::eInvalidInput);
    // The refused drag would have put corner 2 at x = 0, on the left side, with no width left. The
    // former boundary must survive whole, which the count and the x of corner 2 show.
    EXPECT_EQ(boundaryOf(image).size(), 5u);
    EXPECT_EQ(boundaryOf(image)[2].x, 70);
    image->close();
}

// The corners of a boundary as a set: trimming may start the ring at another corner.
std::vector<std::pair<double, double>> cornerSet(const Points& ring)
{
    // Leaves out the closing point, which repeats the first. Coordinates are rounded to a
    // millionth and sorted so that two corner sets can be compared with plain equality, whatever
    // corner the ring starts at and whichever way it runs.
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        out.emplace_back(std::round(ring[i].x * 1e6) / 1e6, std::round(ring[i].y * 1e6) / 1e6);
    std::sort(out.begin(), out.end());
    return out;
}

// A polygon moves each listed corner and leaves the others, unlike a rectangle, which takes
// neighbours along. One index that is no corner refuses the whole edit. The ring of a triangle
// holds four points, but index 3, its closing point, is no grip.
TEST_F(ImageEdit, DraggingPolygonClipCornersMovesEachOrKeepsTheOldBoundary)
{
    using Set = std::vector<std::pair<double, double>>;
    // Worked for "cut at the edge": corner (50, 10) goes to (110, 10). The edge from there to (30,
    // 40) passes x = 99.5 at y = 10 + 30 * 10.5 / 80 = 13.9375, so the cut turns three corners
    // into four. In "left the image" the corner goes to (-7, -30), where nothing of the polygon
    // touches the picture: the call succeeds, but the old boundary stays.
    struct Case {
        const char* name;
        DrArray<DrGePoint2d> boundary;
        std::vector<int> grips;
        DrGeVector3d offset;  // in model units: (+1, -1) per pixel right and down
        Drft::ErrorStatus status;
        Set corners;
    } cases[] = {
        {"one corner", pixels({{10, 10}, {50, 10}, {30, 40}, {10, 10}}), {2}, {5, -5, 0}, Drft::eOk,
         {{10, 10}, {35, 45}, {50, 10}}},
        {"two corners", pixels({{10, 10}, {50, 10}, {30, 40}, {10, 10}}), {0, 1}, {2, -3, 0}, Drft::eOk,
         {{12, 13}, {30, 40}, {52, 13}}},
        {"cut at the edge", pixels({{10, 10}, {50, 10}, {30, 40}, {10, 10}}), {1}, {60, 0, 0}, Drft::eOk,
         {{10, 10}, {30, 40}, {99.5, 10}, {99.5, 13.9375}}},
        // Wholly outside the image the edit is not taken.
        {"left the image", pixels({{-10, -10}, {-5, -10}, {10, 10}, {-10, -10}}), {2}, {-17, 40, 0}, Drft::eOk,
         {{-10, -10}, {-5, -10}, {10, 10}}},
        {"no such corner", pixels({{10, 10}, {50, 10}, {30, 40}, {10, 10}}), {3}, {5, 5, 0}, Drft::eInvalidInput,
         {{10, 10}, {30, 40}, {50, 10}}},
        {"one of them no corner", pixels({{10, 10}, {50, 10}, {30, 40}, {10, 10}}), {0, 7}, {5, 5, 0},
         Drft::eInvalidInput, {{10, 10}, {30, 40}, {50, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VexiDbRasterImage* image = addImage("100x100", {100, 0, 0}, {0, 100, 0});
        ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kPoly, c.boundary), Drft::eOk);
        DrArray<int> which;
        for (int g : c.grips)
            which.append(g);
        EXPECT_EQ(image->moveGripPointsAt(which, c.offset), c.status);
        const Points ring = boundaryOf(image);
        // Three corners and the closing point are the least a polygon can have. The check must
        // stop the test here, since front and back of an empty ring are undefined.
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_EQ(cornerSet(ring), c.corners);
        EXPECT_EQ(image->isClipped(), 1);
        image->close();
    }
}

// ---- placement, copies, explode and parts ----

TEST_F(ImageEdit, AMoveScalesThePixelVectorsAndTakesTheExtendedDataAlong)
{
    VexiDbRasterImage* image = addImage();
    // Builds a chain of an application name followed by three values that a move must treat
    // differently: 1011 is moved, turned and scaled like a point, 1013 is only turned, and 1041 is
    // only scaled. The test owns this chain and releases it once the image has taken the data.
    resbuf* data = drutNewRb(1001);
    data->resval.rstring = drutNewString("VEXITEST");
    data->rbnext = drutNewRb(1011);
    data->rbnext->resval.rpoint[0] = 1;
    data->rbnext->resval.rpoint[1] = 2;
    data->rbnext->rbnext = drutNewRb(1013);
    data->rbnext->rbnext->resval.rpoint[0] = 1;
    data->rbnext->rbnext->rbnext = drutNewRb(1041);
    data->rbnext->rbnext->rbnext->resval.rreal = 3;
    ASSERT_EQ(image->setXData(data), Drft::eOk);
    drutRelRb(data);

    // A quarter turn about z, then twice the size.
    const DrGeMatrix3d move = DrGeMatrix3d::scaling(2) * DrGeMatrix3d::rotation(M_PI / 2, {0, 0, 1});
    // The width (10, 0, 0) turns to (0, 10, 0) and doubles to (0, 20, 0); the height (0, 5, 0)
    // ends as (-10, 0, 0). In the extended data the point (1, 2) turns to (-2, 1) and doubles to
    // (-4, 2), the direction (1, 0) becomes (0, 1) with its length kept, and the length 3 becomes
    // 6.
    EXPECT_EQ(image->transformBy(move), Drft::eOk);
    expectPlacement(image, {0, 0, 0}, {0, 20, 0}, {-10, 0, 0});
    EXPECT_EQ(image->imageSize(0), DrGeVector2d(100, 50));
    // The chain returned here is the caller's to release. Its first link is the application name,
    // so the walk over the values starts at the second.
    resbuf* moved = image->xData("VEXITEST");
    ASSERT_NE(moved, nullptr);
    const resbuf* point = moved->rbnext;
    EXPECT_NEAR(point->resval.rpoint[0], -4, 1e-12);
    EXPECT_NEAR(point->resval.rpoint[1], 2, 1e-12);
    EXPECT_NEAR(point->rbnext->resval.rpoint[1], 1, 1e-12);
    EXPECT_NEAR(point->rbnext->resval.rpoint[0], 0, 1e-12);
    EXPECT_NEAR(point->rbnext->rbnext->resval.rreal, 6, 1e-12);
    drutRelRb(moved);

    // A shear makes a parallelogram; a flattening matrix is refused.
    DrGeMatrix3d shear;
    // Adds half of y to x: the width (0, 20, 0) becomes (10, 20, 0), while the height (-10, 0, 0)
    // has no y and stays. The image's two vectors need not be at right angles afterwards.
    shear.entry[0][1] = 0.5;
    EXPECT_EQ(image->transformBy(shear), Drft::eOk);
    expectPlacement(image, {0, 0, 0}, {10, 20, 0}, {-10, 0, 0});
    EXPECT_EQ(image->transformBy(DrGeMatrix3d::scaling(0)), Drft::eInvalidInput);
    DrGeMatrix3d flat;
    // Flattens z alone. The image lies in z = 0 and would keep its shape, but the matrix cannot be
    // inverted, and that is enough for a refusal that leaves the placement as it was.
    flat.entry[2][2] = 0;
    EXPECT_EQ(image->transformBy(flat), Drft::eInvalidInput);
    expectPlacement(image, {0, 0, 0}, {10, 20, 0}, {-10, 0, 0});
    image->close();
}

bool hasPersistentReactor(const DrDbObject* object, DrDbObjectId reactor)
{
    // The list can hold entries of other kinds beside persistent ones. The kind is tested first,
    // so that an id is read only from an entry that has one.
    for (void* entry : *object->reactors())
        if (drdbIsPersistentReactor(entry) && drdbPersistentReactorObjectId(entry) == reactor)
            return true;
    return false;
}

// The copy must arrive complete: in the same database, open for write, placed by the matrix and
// pointing to the same definition. It needs a reactor of its own, since sharing the original's
// would tie both images to one object. The original must not move.
TEST_F(ImageEdit, AMovedCopyJoinsTheDrawingWithADefinitionReactorOfItsOwn)
{
    VexiDbRasterImage* image = addImage();
    const DrDbObjectId definitionId = image->imageDefId();
    DrDbEntity* copy = nullptr;
    ASSERT_EQ(image->getTransformedCopy(DrGeMatrix3d::translation({5, 1, 0}), copy), Drft::eOk);
    auto* moved = dynamic_cast<VexiDbRasterImage*>(copy);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->isDatabaseResident());
    EXPECT_EQ(moved->database(), db.get());
    EXPECT_TRUE(moved->isWriteEnabled()) << "handed over open";
    expectPlacement(moved, {5, 1, 0}, {10, 0, 0}, {0, 5, 0});
    expectPlacement(image, {0, 0, 0}, {10, 0, 0}, {0, 5, 0});
    EXPECT_EQ(moved->imageDefId(), definitionId);
    const DrDbObjectId reactorId = moved->reactorId();
    ASSERT_FALSE(reactorId.isNull());
    EXPECT_NE(reactorId, image->reactorId());
    moved->close();
    image->close();

    // The link is checked from both ends: the reactor is owned by the copy, and the definition
    // lists that reactor among its persistent ones. Copy and original are closed before this, and
    // the reactor's id was taken while the copy was still open.
    auto* reactor = open<DrDbRasterImageDefReactor>(reactorId, DrDb::kForRead);
    ASSERT_NE(reactor, nullptr);
    EXPECT_EQ(reactor->ownerId(), moved->objectId());
    reactor->close();
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
    EXPECT_TRUE(hasPersistentReactor(definition, reactorId));
    definition->close();
}

// A copy that cannot be tied to its definition or moved is erased with its reactor, and
// the caller's pointer stays as it was.
TEST_F(ImageEdit, AFailedCopyLeavesNothingBehind)
{
    // The matrix has no inverse, a reader keeps the definition from being opened for write, or the
    // definition has been erased. Each leads to a status of its own, named in `expected` below.
    enum class Failure { singular, definitionBusy, definitionGone };
    for (Failure failure : {Failure::singular, Failure::definitionBusy, Failure::definitionGone}) {
        SCOPED_TRACE(int(failure));
        VexiDbRasterImage* image = addImage();
        const DrDbObjectId definitionId = image->imageDefId();
        DrDbObject* reader = nullptr;
        if (failure == Failure::definitionBusy) {
            ASSERT_EQ(drdbOpenDrDbObject(reader, definitionId, DrDb::kForRead), Drft::eOk);
        }
        if (failure == Failure::definitionGone) {
            auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
            ASSERT_EQ(definition->erase(true), Drft::eOk);
            definition->close();
        }
        // The last argument opens the object even if it is erased, which the definitionGone case
        // needs. The count is taken after that erasure and just before the copy, so the comparison
        // at the end sees only what the copy added or left behind.
        const int reactorsBefore = [&] {
            DrDbObject* d = nullptr;
            EXPECT_EQ(drdbOpenDrDbObject(d, definitionId, DrDb::kForRead, true), Drft::eOk);
            const int n = d->reactors()->length();
            d->close();
            return n;
        }();
        // Recording starts after the image and its definition have been set up, so the events
        // below come from the copy attempt alone.
        hosttest::recordDbEvents();
        DrDbLine sentinel;  // stands for what the caller's pointer held
        DrDbEntity* copy = &sentinel;
        const Drft::ErrorStatus expected = failure == Failure::singular       ? Drft::eInvalidInput
                                           : failure == Failure::definitionBusy ? Drft::eWriteRefusedWhileRead
                                                                                 : Drft::eWasErased;
        // The singular matrix is passed in all three cases. That the other two report the
        // definition's error shows that the copy is tied to its definition before the matrix is
        // judged.
        EXPECT_EQ(image->getTransformedCopy(DrGeMatrix3d::scaling(0), copy), expected);
        EXPECT_EQ(copy, &sentinel);
        std::vector<std::uint32_t> appended, erased;
        for (const hosttest::DbEvent& e : hosttest::dbEvents()) {
            if (e.event == "objectAppended")
                appended.push_back(e.serial);
            if (e.event == "objectErased")
                erased.push_back(e.serial);
        }
        EXPECT_EQ(appended.size(), 2u) << "the copy and its reactor";
        // Compared as sequences: the same two objects must be erased, and in the order in which
        // they were added. An object missing from the second list would be left over in the
        // drawing.
        EXPECT_EQ(erased, appended);
        for (std::uint32_t serial : appended)
            EXPECT_TRUE(DrDbObjectId(serial).isErased());
        if (reader)
            reader->close();
        DrDbObject* d = nullptr;
        ASSERT_EQ(drdbOpenDrDbObject(d, definitionId, DrDb::kForRead, true), Drft::eOk);
        EXPECT_EQ(d->reactors()->length(), reactorsBefore);
        d->close();
        image->close();
    }
}

// The parts follow the outline's order, each line running from corner i to corner i + 1, with the
// last one closing the ring. That is why the expected corners repeat the first at the end. The
// lines take the image's normal, which turns over when the height vector points down.
TEST_F(ImageEdit, ExplodeGivesALinePerEdgeInTheImagesPlane)
{
    for (bool clipped : {false, true}) {
        VexiDbRasterImage* image = clipped ? addClippedImage() : addImage();
        DrArray<void*> parts;
        ASSERT_EQ(image->explode(parts), Drft::eOk);
        const Points corners = clipped ? Points{{1, 4, 0}, {5, 4, 0}, {5, 1, 0}, {1, 1, 0}, {1, 4, 0}}
                                       : Points{{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}, {0, 0, 0}};
        ASSERT_EQ(parts.length(), 4);
        for (int i = 0; i < parts.length(); ++i) {
            auto* line = static_cast<DrDbLine*>(parts[i]);
            EXPECT_EQ(line->isA(), DrDbLine::desc());
            EXPECT_FALSE(line->isDatabaseResident());
            EXPECT_EQ(line->startPoint(), corners[size_t(i)]);
            EXPECT_EQ(line->endPoint(), corners[size_t(i) + 1]);
            EXPECT_EQ(line->normal(), DrGeVector3d(0, 0, 1));
            // The exploded lines are in no database, so the caller owns and deletes them.
            delete line;
        }
        image->close();
    }
    // An image turned upside down has the opposite normal.
    VexiDbRasterImage* image = addImage("100x50", {10, 0, 0}, {0, -5, 0});
    DrArray<void*> parts;
    ASSERT_EQ(image->explode(parts), Drft::eOk);
    for (void* part : parts) {
        EXPECT_EQ(static_cast<DrDbLine*>(part)->normal(), DrGeVector3d(0, 0, -1));
        // The array holds void pointers. The cast comes before the delete because deleting through
        // void* is undefined and would not run the line's destructor.
        delete static_cast<DrDbLine*>(part);
    }
    image->close();
}

// Checks the naming in both directions. Markers count from 1 and part indices from 0, so marker 3
// is edge 2, and its corners are vertices 2 and 3. Asking for a face is accepted but gives no
// path, whereas marker 0 is refused.
TEST_F(ImageEdit, EdgesAndCornersAreNamedByTheirMarkers)
{
    VexiDbRasterImage* image = addImage();
    const DrDbObjectId id = image->objectId();
    struct Case {
        int type, marker;
        Drft::ErrorStatus status;
        std::vector<long> indices;
    } cases[] = {
        {DrDb::kEdgeSubentType, 3, Drft::eOk, {2}},
        {DrDb::kVertexSubentType, 3, Drft::eOk, {2, 3}},
        {DrDb::kEdgeSubentType, 1, Drft::eOk, {0}},
        {DrDb::kFaceSubentType, 3, Drft::eOk, {}},
        {DrDb::kEdgeSubentType, 0, Drft::eInvalidInput, {}},
    };
    for (const Case& c : cases) {
        int count = -1;
        // Starts the output at an address that is neither null nor an array, and the count at -1.
        // The checks can then tell whether the method wrote both, also when it finds nothing or
        // refuses. It must do so before the delete[] below, which is harmless on null but not on
        // this address.
        DrDbFullSubentPath* paths = reinterpret_cast<DrDbFullSubentPath*>(&count);
        EXPECT_EQ(image->getSubentPathsAtGsMarker(c.type, c.marker, {}, DrGeMatrix3d::kIdentity, count, paths),
                  c.status);
        ASSERT_EQ(count, int(c.indices.size()));
        if (c.indices.empty()) {
            EXPECT_EQ(paths, nullptr);
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(paths[i].objectIds().length(), 1);
            EXPECT_EQ(paths[i].objectIds()[0], id);
            EXPECT_EQ(paths[i].subentId().type(), c.type);
            EXPECT_EQ(paths[i].subentId().index(), c.indices[size_t(i)]);
        }
        delete[] paths;
    }

    // The way back from a part to a marker gives one marker even for a corner, where two edges
    // meet. Vertex 2 answers with marker 2, the edge that ends there; vertex 0 answers with marker
    // 1, the edge that starts there. A face has none, and that is no error.
    const std::pair<DrDbFullSubentPath, std::vector<int>> markers[] = {
        {{id, DrDb::kVertexSubentType, 0}, {1}},
        {{id, DrDb::kVertexSubentType, 2}, {2}},
        {{id, DrDb::kEdgeSubentType, 2}, {3}},
        {{id, DrDb::kFaceSubentType, 0}, {}},
    };
    for (const auto& [path, expected] : markers) {
        DrArray<int> got;
        EXPECT_EQ(image->getGsMarkersAtSubentPath(path, got), Drft::eOk);
        EXPECT_EQ(std::vector<int>(got.asArrayPtr(), got.asArrayPtr() + got.length()), expected);
    }
    image->close();
}

// The layer is created and its table closed first, because the image refers to it by id. A part
// comes back as a fresh entity outside the database, with layer and colour taken from the image,
// so each one is deleted by the test. Vertex 2 is the corner (10, 5), and edge 1 the top edge.
TEST_F(ImageEdit, APartIsANewPointOrLineWithTheImagesProperties)
{
    DrDbLayerTable* layers = nullptr;
    ASSERT_EQ(db->getSymbolTable(layers, DrDb::kForWrite), Drft::eOk);
    auto* record = new DrDbLayerTableRecord;
    ASSERT_EQ(record->setName("Frames"), Drft::eOk);
    DrDbObjectId layer;
    ASSERT_EQ(layers->add(layer, record), Drft::eOk);
    record->close();
    layers->close();

    VexiDbRasterImage* image = addImage();
    ASSERT_EQ(image->setLayer(layer), Drft::eOk);
    ASSERT_EQ(image->setColorIndex(3), Drft::eOk);
    const DrDbObjectId id = image->objectId();

    DrDbEntity* part = image->subentPtr({id, DrDb::kVertexSubentType, 2});
    auto* point = dynamic_cast<DrDbPoint*>(part);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->position(), DrGePoint3d(10, 5, 0));
    EXPECT_EQ(point->normal(), DrGeVector3d(0, 0, 1));
    EXPECT_EQ(point->layerId(), layer);
    EXPECT_EQ(point->colorIndex(), 3);
    EXPECT_FALSE(point->isDatabaseResident());
    delete part;

    part = image->subentPtr({id, DrDb::kEdgeSubentType, 1});
    auto* line = dynamic_cast<DrDbLine*>(part);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->startPoint(), DrGePoint3d(0, 5, 0));
    EXPECT_EQ(line->endPoint(), DrGePoint3d(10, 5, 0));
    EXPECT_EQ(line->layerId(), layer);
    EXPECT_EQ(line->colorIndex(), 3);
    delete part;

    // Faces and indices that name no part give nothing.
    const DrDbFullSubentPath none[] = {{id, DrDb::kFaceSubentType, 0},  {id, DrDb::kEdgeSubentType, 4},
                                       {id, DrDb::kEdgeSubentType, -1}, {id, DrDb::kVertexSubentType, 5},
                                       {id, DrDb::kVertexSubentType, -2}, {id, DrDb::kNullSubentType, 1}};
    for (const DrDbFullSubentPath& path : none)
        EXPECT_EQ(image->subentPtr(path), nullptr) << path.subentId().type() << " " << path.subentId().index();
    image->close();
}

TEST_F(ImageEdit, SavedForAnOlderFormTheOutlineIsOnePolyline)
{
    for (bool clipped : {false, true}) {
        VexiDbRasterImage* image = clipped ? addClippedImage() : addImage();
        hosttest::RecordingDraw draw(db.get());
        image->saveAs(draw.worldDraw(), DrDb::kR12Save);
        const std::vector<hosttest::GiCall> lines = draw.callsNamed("polyline");
        // Counting the calls of every kind as well as the polylines rules out that the picture or
        // a second outline is drawn beside the one polyline.
        ASSERT_EQ(draw.calls().size(), 1u);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].values, std::vector<double>{-1}) << "no normal, marker -1";
        DrArray<DrGePoint3d> vertices, drawn;
        image->getVertices(vertices);
        for (const DrGePoint3d& p : lines[0].points)
            drawn.append(p);
        // Tolerance 0: the drawn points must be exactly those of getVertices, in the same order
        // and with the closing point.
        expectPoints(drawn, Points(vertices.asArrayPtr(), vertices.asArrayPtr() + vertices.length()), 0);
        image->close();
    }
}

// ---- intersections ----

const double kHalfChord = std::sqrt(2.75);  // a circle of radius 3 about (5, 2.5) at y = 0 and 5

// The image is the first operand and the line the argument. kExtendArg therefore makes the line
// endless, while kExtendThis would lengthen the edges and has no effect here. Points come in edge
// order, not along the line: the frame gives its left edge x = 0 first, the clip boundary its
// right edge x = 5 before x = 1. A line of no length has no direction to extend and meets nothing.
TEST_F(ImageEdit, LinesMeetTheOutlineEdgeByEdgeAndOnlyTheLineIsExtended)
{
    struct Case {
        DrGePoint3d from, to;
        DrDb::Intersect code;
        bool clipped;
        Points expected;
    } cases[] = {
        {{-5, 2, 0}, {15, 2, 0}, DrDb::kOnBothOperands, false, {{0, 2, 0}, {10, 2, 0}}},
        {{2, 2, 0}, {3, 2, 0}, DrDb::kOnBothOperands, false, {}},
        {{2, 2, 0}, {3, 2, 0}, DrDb::kExtendThis, false, {}},
        {{2, 2, 0}, {3, 2, 0}, DrDb::kExtendArg, false, {{0, 2, 0}, {10, 2, 0}}},
        {{2, 2, 0}, {3, 2, 0}, DrDb::kExtendBoth, false, {{0, 2, 0}, {10, 2, 0}}},
        {{-5, 2, 0}, {-1, 2, 0}, DrDb::kOnBothOperands, false, {}},
        {{-5, 2, 0}, {-1, 2, 0}, DrDb::kExtendThis, false, {}},
        {{-5, 2, 0}, {-1, 2, 0}, DrDb::kExtendArg, false, {{0, 2, 0}, {10, 2, 0}}},
        {{-5, 2, 0}, {15, 2, 0}, DrDb::kOnBothOperands, true, {{5, 2, 0}, {1, 2, 0}}},
        {{3, 3, 0}, {3, 3, 0}, DrDb::kExtendBoth, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.from) + " " + std::to_string(c.code) + (c.clipped ? " clipped" : ""));
        VexiDbRasterImage* image = c.clipped ? addClippedImage() : addImage();
        DrDbLine line(c.from, c.to);
        DrArray<DrGePoint3d> points;
        points.append({99, 99, 99});  // what the caller had stays
        EXPECT_EQ(image->intersectWith(&line, c.code, points), Drft::eOk);
        EXPECT_EQ(points[0], DrGePoint3d(99, 99, 99));
        expectPoints(points, c.expected, 1e-9, 1);
        image->close();
    }
    VexiDbRasterImage* image = addImage();
    DrArray<DrGePoint3d> points;
    // A missing entity gives the same status in the plain form and in the form with a plane, and
    // no point is added.
    EXPECT_EQ(image->intersectWith(nullptr, DrDb::kOnBothOperands, points), Drft::ErrorStatus(20));
    EXPECT_EQ(image->intersectWith(nullptr, DrDb::kOnBothOperands, DrGePlane::kXYPlane, points),
              Drft::ErrorStatus(20));
    EXPECT_TRUE(points.isEmpty());
    image->close();
}

TEST_F(ImageEdit, CirclesAndArcsMeetTheEdgesInEdgeOrderArcsExtendedToTheirCircle)
{
    // Half the chord that the circle of radius 2 about (5, -1) cuts from y = 0: the square root of
    // 4 - 1. The line lies one unit above the centre.
    const double r3 = std::sqrt(3.0);
    struct Case {
        const char* name;
        // The table creates the curve, and the loop deletes it after its one use. The points
        // follow the direction of the edges: the top runs left to right and gives its smaller x
        // first, while the bottom runs back and gives its larger x first.
        DrDbCurve* curve;
        DrDb::Intersect code;
        Points expected;
    } cases[] = {
        {"small circle", new DrDbCircle({5, 2.5, 0}, {0, 0, 1}, 1), DrDb::kOnBothOperands, {}},
        {"circle", new DrDbCircle({5, 2.5, 0}, {0, 0, 1}, 3), DrDb::kOnBothOperands,
         {{5 - kHalfChord, 5, 0}, {5 + kHalfChord, 5, 0}, {5 + kHalfChord, 0, 0}, {5 - kHalfChord, 0, 0}}},
        {"circle, extended", new DrDbCircle({5, 2.5, 0}, {0, 0, 1}, 3), DrDb::kExtendBoth,
         {{5 - kHalfChord, 5, 0}, {5 + kHalfChord, 5, 0}, {5 + kHalfChord, 0, 0}, {5 - kHalfChord, 0, 0}}},
        // The lower half of a circle below the image: only its missing half crosses y = 0.
        {"arc", new DrDbArc({5, -1, 0}, 2, M_PI, 2 * M_PI), DrDb::kOnBothOperands, {}},
        {"arc, this extended", new DrDbArc({5, -1, 0}, 2, M_PI, 2 * M_PI), DrDb::kExtendThis, {}},
        {"arc, extended", new DrDbArc({5, -1, 0}, 2, M_PI, 2 * M_PI), DrDb::kExtendArg,
         {{5 + r3, 0, 0}, {5 - r3, 0, 0}}},
        {"upper arc", new DrDbArc({5, -1, 0}, 2, 0, M_PI), DrDb::kOnBothOperands, {{5 + r3, 0, 0}, {5 - r3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VexiDbRasterImage* image = addImage();
        DrArray<DrGePoint3d> points;
        EXPECT_EQ(image->intersectWith(c.curve, c.code, points), Drft::eOk);
        expectPoints(points, c.expected);
        delete c.curve;
        image->close();
    }
}

TEST_F(ImageEdit, PolylinesMeetTheOutlineSegmentBySegment)
{
    const double dx = std::sqrt(8.0);  // the half circle about (5, 6) of radius 3 at y = 5
    // Points are grouped by segment and, within a segment, by edge. In "straight" the segment at y
    // = 4 runs from right to left, yet it gives (0, 4) before (10, 4), because the left edge comes
    // first.
    struct Case {
        const char* name;
        Points vertices;
        // A bulge of 1 is a half circle that runs counterclockwise from its start. From (2, 6) to
        // (8, 6) it sags to y = 3 and crosses the top edge at 5 ± √8, about 2.17 and 7.83; with -1
        // it rises to y = 9 and misses. Swapping the ends swaps the signs. Extending completes the
        // circle, so the rising arc then finds the same two points.
        std::vector<double> bulges;
        bool closed;
        DrDb::Intersect code;
        Points expected;
    } cases[] = {
        {"straight", {{-5, 2, 0}, {15, 2, 0}, {15, 4, 0}, {-5, 4, 0}}, {}, false, DrDb::kOnBothOperands,
         {{0, 2, 0}, {10, 2, 0}, {0, 4, 0}, {10, 4, 0}}},
        // The closing segment would cross the image twice more.
        {"closed", {{2, -3, 0}, {2, 8, 0}, {8, 8, 0}}, {}, true, DrDb::kOnBothOperands, {{2, 5, 0}, {2, 0, 0}}},
        // Only the last segment is extended.
        {"extended", {{-1, 3, 0}, {-3, 2, 0}, {-5, 2, 0}}, {}, false, DrDb::kExtendArg, {{0, 2, 0}, {10, 2, 0}}},
        {"bulge down", {{2, 6, 0}, {8, 6, 0}}, {1}, false, DrDb::kOnBothOperands, {{5 - dx, 5, 0}, {5 + dx, 5, 0}}},
        {"bulge up", {{2, 6, 0}, {8, 6, 0}}, {-1}, false, DrDb::kOnBothOperands, {}},
        {"negative bulge down", {{8, 6, 0}, {2, 6, 0}}, {-1}, false, DrDb::kOnBothOperands,
         {{5 - dx, 5, 0}, {5 + dx, 5, 0}}},
        {"bulge up backwards", {{8, 6, 0}, {2, 6, 0}}, {1}, false, DrDb::kOnBothOperands, {}},
        {"bulge up, extended", {{2, 6, 0}, {8, 6, 0}}, {-1}, false, DrDb::kExtendArg,
         {{5 - dx, 5, 0}, {5 + dx, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VexiDbRasterImage* image = addImage();
        DrDb2dPolyline* flat = addPolyline2d(c.vertices, c.bulges, DrDb::k2dSimplePoly, {0, 0, 1}, 0, c.closed);
        DrArray<DrGePoint3d> points;
        EXPECT_EQ(image->intersectWith(flat, c.code, points), Drft::eOk);
        expectPoints(points, c.expected);
        flat->close();
        // A 3d polyline has neither bulges nor, as addPolyline3d builds it, a closing segment. The
        // straight open cases are the ones both classes can express, and they must give the same
        // points.
        if (c.bulges.empty() && !c.closed) {
            DrDb3dPolyline* polyline = addPolyline3d(c.vertices);
            DrArray<DrGePoint3d> again;
            EXPECT_EQ(image->intersectWith(polyline, c.code, again), Drft::eOk);
            expectPoints(again, c.expected);
            polyline->close();
        }
        image->close();
    }
}

// A polyline whose normal is not the world's z: its arcs are those the host itself draws
// for it, in the world.
TEST_F(ImageEdit, BulgedSegmentsOfATurnedPolylineLieWhereTheHostPutsThem)
{
    VexiDbRasterImage* image = addImage();
    const DrGeVector3d normal(0, 0, -1);
    const double n[3] = {0, 0, -1};
    // A 2d polyline stores its vertices in its own plane's coordinates. With the normal (0, 0, -1)
    // the x axis there is mirrored, so the world point (2, 6) is stored as (-2, 6). The conversion
    // puts the vertices at the chosen world points, and the bulges then bend the other way as seen
    // from above.
    Points inPlane;
    for (const DrGePoint3d& world : {DrGePoint3d(2, 6, 0), DrGePoint3d(8, 6, 0), DrGePoint3d(9, -2, 0)}) {
        double p[3] = {world.x, world.y, world.z};
        ASSERT_TRUE(drdbWcs2Ecs(p, p, n, false));
        inPlane.emplace_back(p[0], p[1], 0);
    }
    for (double bulge : {1.0, -1.0, 0.4}) {
        // The two segments get opposite bulges, so each polyline tests both turning directions at
        // once.
        DrDb2dPolyline* polyline = addPolyline2d(inPlane, {bulge, -bulge}, DrDb::k2dSimplePoly, normal);
        DrArray<DrGePoint3d> points;
        EXPECT_EQ(image->intersectWith(polyline, DrDb::kOnBothOperands, points), Drft::eOk);
        // The host's own: its polyline met by a line over each edge.
        DrArray<DrGePoint3d> vertices, host;
        image->getVertices(vertices);
        for (int i = 0; i + 1 < vertices.length(); ++i) {
            DrDbLine edge(vertices[i], vertices[i + 1]);
            polyline->intersectWith(&edge, DrDb::kOnBothOperands, host);
        }
        // The image goes segment by segment and the reference loop edge by edge, so the order may
        // differ. Rounding to a millionth and sorting make the two lists comparable as sets.
        auto sorted = [](const DrArray<DrGePoint3d>& a) {
            std::vector<std::tuple<double, double, double>> out;
            for (const DrGePoint3d& p : a)
                out.emplace_back(std::round(p.x * 1e6), std::round(p.y * 1e6), std::round(p.z * 1e6));
            std::sort(out.begin(), out.end());
            return out;
        };
        // Without this check two empty lists would agree, and the case would show nothing.
        EXPECT_GT(points.length(), 0) << bulge;
        EXPECT_EQ(sorted(points), sorted(host)) << bulge;
        polyline->close();
    }
    image->close();
}

// Spline-fit polylines go through the host's conversion into one curve. The frame (1, 8),
// (3, -4), (7, -4), (9, 8) is symmetric about x = 5 and dips to y = -1: the curve crosses
// the top edge and the bottom edge twice each.
TEST_F(ImageEdit, SplineFitPolylinesMeetTheOutlineAsTheHostsCurve)
{
    const Points frame{{1, 8, 0}, {3, -4, 0}, {7, -4, 0}, {9, 8, 0}};
    Points lifted;
    for (const DrGePoint3d& p : frame)
        lifted.emplace_back(p.x, p.y, 3);
    for (int form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        // Even forms are 2d polylines, odd ones 3d. Forms 0 and 1 lie in the image's plane; forms
        // 2 and 3 lie 3 above it, raised by elevation or by z, and are met along the normal of the
        // XY plane.
        const bool flat = form % 2 == 0, projected = form >= 2;
        VexiDbRasterImage* image = addImage();
        DrDbCurve* polyline = nullptr;
        if (flat)
            polyline = addPolyline2d(frame, {}, DrDb::k2dCubicSplinePoly, {0, 0, 1}, projected ? 3 : 0);
        else
            polyline = addPolyline3d(projected ? lifted : frame, DrDb::k3dCubicSplinePoly);
        DrArray<DrGePoint3d> points;
        EXPECT_EQ(projected ? image->intersectWith(polyline, DrDb::kExtendBoth, DrGePlane::kXYPlane, points)
                            : image->intersectWith(polyline, DrDb::kExtendBoth, points),
                  Drft::eOk);
        ASSERT_EQ(points.length(), 4);
        DrDbSpline* curve = nullptr;
        ASSERT_EQ(polyline->getSpline(curve), Drft::eOk);
        for (int i = 0; i < 4; ++i) {
            // The top edge comes before the bottom edge, so the first two points have y = 5 and
            // the last two y = 0.
            EXPECT_NEAR(points[i].y, i < 2 ? 5 : 0, 1e-9) << i;
            EXPECT_NEAR(points[i].z, 0, 1e-9) << "on the outline";
            DrGePoint3d onCurve;
            // Projected points are reported on the image, while the curve itself lies 3 higher.
            // The point is lifted by that height before its distance to the curve is measured.
            ASSERT_EQ(curve->getClosestPointTo(points[i] + DrGeVector3d(0, 0, projected ? 3 : 0), onCurve), Drft::eOk);
            EXPECT_LT(onCurve.distanceTo(points[i] + DrGeVector3d(0, 0, projected ? 3 : 0)), 1e-6) << i;
        }
        // The curve mirrors about x = 5, so the two x values on one edge add up to 10. This holds
        // without knowing where the crossings are.
        EXPECT_NEAR(points[0].x + points[1].x, 10, 1e-6);
        EXPECT_NEAR(points[2].x + points[3].x, 10, 1e-6);
        delete curve;
        polyline->close();
        image->close();
    }
}

// Any other entity meets a line over each edge itself; seen along a plane, the points it
// finds are taken onto the outline.
TEST_F(ImageEdit, AnEllipseMeetsTheEdgesItselfInBothForms)
{
    // The ellipse has half axes 6 and 3 about (5, 2.5). At the side edges, 5 from the centre, it
    // reaches 3√(1 - 25/36), about 1.66 up and down; at top and bottom, 2.5 away, it reaches 6√(1
    // - 6.25/9), about 3.32 to each side. Each of the four edges is therefore crossed twice.
    const double dy = 3 * std::sqrt(1 - 25.0 / 36), dx = 6 * std::sqrt(1 - 6.25 / 9);
    const Points expected{{0, 2.5 - dy, 0}, {0, 2.5 + dy, 0}, {5 - dx, 5, 0},  {5 + dx, 5, 0},
                          {10, 2.5 - dy, 0}, {10, 2.5 + dy, 0}, {5 - dx, 0, 0}, {5 + dx, 0, 0}};
    // Form 0 has the ellipse in the image's plane, form 1 has it 3 above and asks without a plane,
    // and form 2 has it 3 above and seen along z, which must give the points of form 0.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        VexiDbRasterImage* image = addImage();
        DrDbEllipse ellipse;
        ASSERT_EQ(ellipse.set({5, 2.5, form == 0 ? 0.0 : 3.0}, {0, 0, 1}, {6, 0, 0}, 0.5), Drft::eOk);
        DrArray<DrGePoint3d> points;
        if (form == 1) {
            // Above the image's plane nothing meets it.
            EXPECT_EQ(image->intersectWith(&ellipse, DrDb::kOnBothOperands, points), Drft::eOk);
            EXPECT_TRUE(points.isEmpty());
            image->close();
            continue;
        }
        EXPECT_EQ(form == 0 ? image->intersectWith(&ellipse, DrDb::kOnBothOperands, points)
                            : image->intersectWith(&ellipse, DrDb::kExtendArg, DrGePlane::kXYPlane, points),
                  Drft::eOk);
        ASSERT_EQ(points.length(), 8);
        // Edge by edge; within an edge in the ellipse's own order.
        for (int edge = 0; edge < 4; ++edge) {
            std::vector<DrGePoint3d> pair{points[2 * edge], points[2 * edge + 1]};
            // One coordinate is fixed along an edge of this frame, so the sum x + y sorts a pair
            // by the other one and the same rule serves all four edges.
            std::sort(pair.begin(), pair.end(),
                      [](const DrGePoint3d& a, const DrGePoint3d& b) { return a.x + a.y < b.x + b.y; });
            for (int k = 0; k < 2; ++k)
                EXPECT_LE(pair[size_t(k)].distanceTo(expected[size_t(2 * edge + k)]), 1e-9)
                    << edge << ": " << text(pair[size_t(k)]);
        }
        image->close();
    }
    // An ellipse on the line of the top edge, beyond its end: an extending code extends the
    // ellipse only, never the edges, so nothing meets it.
    VexiDbRasterImage* image = addImage();
    DrDbEllipse beyond;
    // It spans x from 13 to 17 on y = 5, so the endless line of the top edge would cut it twice,
    // while the edge ends at x = 10. Any point found here would mean that the edge had been
    // extended.
    ASSERT_EQ(beyond.set({15, 5, 0}, {0, 0, 1}, {2, 0, 0}, 0.5), Drft::eOk);
    for (DrDb::Intersect code : {DrDb::kExtendThis, DrDb::kExtendArg, DrDb::kExtendBoth}) {
        DrArray<DrGePoint3d> points;
        EXPECT_EQ(image->intersectWith(&beyond, code, points), Drft::eOk);
        EXPECT_TRUE(points.isEmpty()) << code;
    }
    image->close();
}

// Seen along a slanted direction, the edges' points that line up with the other entity: a
// line at height 4 along y = 6 lines up, along (0, 1, 1), with y = 2 of the image's plane.
TEST_F(ImageEdit, SeenAlongASlantedPlaneThePointsAreTheOutlines)
{
    // The second vector is the plane's normal and so the viewing direction. Going back from (x, 6,
    // 4) by 4 along (0, 1, 1) reaches (x, 2, 0), which is where the line seems to cross the side
    // edges.
    const DrGePlane slanted({0, 0, 0}, DrGeVector3d(0, 1, 1));
    VexiDbRasterImage* image = addImage();
    const Points expected{{0, 2, 0}, {10, 2, 0}};

    DrDbLine line({-5, 6, 4}, {15, 6, 4});
    DrArray<DrGePoint3d> points;
    EXPECT_EQ(image->intersectWith(&line, DrDb::kOnBothOperands, slanted, points), Drft::eOk);
    expectPoints(points, expected);

    // The middle vertex at x = 5 splits the line so that each segment crosses just one side edge.
    // The points must be the same as for the single line.
    DrDb3dPolyline* polyline = addPolyline3d({{-5, 6, 4}, {5, 6, 4}, {15, 6, 4}});
    points.removeAll();
    EXPECT_EQ(image->intersectWith(polyline, DrDb::kOnBothOperands, slanted, points), Drft::eOk);
    expectPoints(points, expected);
    polyline->close();

    // Another kind of entity: the ellipse finds its own points, which are taken onto the
    // outline.
    DrDbEllipse ellipse;
    // Half axes of 20 and 0.2 make the ellipse a narrow band about y = 6. It projects to y = 2 ±
    // 0.2, far from the top and bottom edges. At the side edges, 5 from its centre, the half
    // height is 0.2√(1 - 25/400).
    ASSERT_EQ(ellipse.set({5, 6, 4}, {0, 0, 1}, {20, 0, 0}, 0.01), Drft::eOk);
    points.removeAll();
    EXPECT_EQ(image->intersectWith(&ellipse, DrDb::kOnBothOperands, slanted, points), Drft::eOk);
    // Its thin outline crosses each side edge twice, a little above and below y = 2.
    const double dy = 0.2 * std::sqrt(1 - 0.0625);
    ASSERT_EQ(points.length(), 4);
    // The ellipse may give the two points of an edge in either order, so each pair is put in order
    // of y. The order of the edges, left before right, is still checked.
    for (int edge = 0; edge < 2; ++edge) {
        DrGePoint3d& a = points[2 * edge];
        DrGePoint3d& b = points[2 * edge + 1];
        if (a.y > b.y)
            std::swap(a, b);
    }
    expectPoints(points, {{0, 2 - dy, 0}, {0, 2 + dy, 0}, {10, 2 - dy, 0}, {10, 2 + dy, 0}}, 1e-9);

    // A circle seen from above: the points are the edges', in the image's plane.
    DrDbCircle circle({5, 2.5, 4}, {0, 0, 1}, 3);
    points.removeAll();
    EXPECT_EQ(image->intersectWith(&circle, DrDb::kOnBothOperands, DrGePlane::kXYPlane, points), Drft::eOk);
    expectPoints(points, {{5 - kHalfChord, 5, 0}, {5 + kHalfChord, 5, 0}, {5 + kHalfChord, 0, 0}, {5 - kHalfChord, 0, 0}});
    image->close();
}

// Shapely's intersection of each outline edge with each segment (the last one of a case
// extended far both ways for an extending code), edge by edge, segment by segment.
const char kShapelyScript[] = R"(import sys
from shapely.geometry import LineString, Point
lines = open(sys.argv[1]).read().split('\n')
outline = [float(v) for v in lines[0].split()]
corners = list(zip(outline[0::2], outline[1::2]))
out = []
for line in lines[1:]:
    if not line.strip():
        continue
    values = line.split()
    code = int(values[0])
    xy = [float(v) for v in values[1:]]
    vertices = list(zip(xy[0::2], xy[1::2]))
    found = []
    for s in range(len(vertices) - 1):
        a, b = vertices[s], vertices[s + 1]
        if code in (2, 3) and s == len(vertices) - 2:
            d = (b[0] - a[0], b[1] - a[1])
            a, b = (a[0] - 1e3 * d[0], a[1] - 1e3 * d[1]), (b[0] + 1e3 * d[0], b[1] + 1e3 * d[1])
        for e in range(len(corners) - 1):
            g = LineString([corners[e], corners[e + 1]]).intersection(LineString([a, b]))
            if g.is_empty:
                continue
            if not isinstance(g, Point):
                found.append('X')
                continue
            found.append('%.17g %.17g' % (g.x, g.y))
    out.append(' '.join(found))
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";

// Checks the intersections against an independent geometry library. The test writes the outline
// and the cases to a text file, runs the script on it and reads back one line of points per case.
// The points are compared in order, so the script's nesting, segments outside and edges inside,
// must match the order in which intersectWith reports them.
TEST_F(ImageEdit, RandomLinesAndPolylinesMeetTheOutlineWhereShapelyFindsThem)
{
    PixaTest::TemporaryFolder folder;
    // The fixed seed makes the cases the same on each run, so a failure can be repeated by its
    // case number.
    std::mt19937 random(92);
    // The frame placed below has its corners at (1, 2), (-1, 8), (7, 11) and (9, 5). The ranges
    // reach two or more units past it on each side, so that segments start and end both inside and
    // outside.
    std::uniform_real_distribution<double> x(-3, 12), y(0, 13);
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "frame");
        // A sheared frame, so that no edge runs along an axis.
        VexiDbRasterImage* image = addImage("100x50", {8, 3, 0}, {-2, 6, 0}, {1, 2, 0});
        if (clipped) {
            ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kPoly,
                                             pixels({{5, 5}, {90, 10}, {70, 45}, {20, 40}, {5, 5}})),
                      Drft::eOk);
        }
        DrArray<DrGePoint3d> outline;
        ASSERT_EQ(image->getVertices(outline), Drft::eOk);

        struct Case {
            DrDb::Intersect code;
            Points vertices;
        };
        std::vector<Case> cases;
        for (int i = 0; i < 60; ++i) {
            // Cases 0 to 24 are plain lines, 25 to 39 lines to be extended, and 40 to 59 polylines
            // of three to five vertices that are not extended.
            const int count = i < 40 ? 2 : 3 + i % 3;
            Case c{i >= 25 && i < 40 ? DrDb::kExtendArg : DrDb::kOnBothOperands, {}};
            for (int k = 0; k < count; ++k)
                c.vertices.emplace_back(x(random), y(random), 0);
            cases.push_back(c);
        }
        std::ofstream input(folder.file("cases.txt"));
        // Seventeen significant digits bring a double back unchanged. Fewer would have the script
        // work on slightly different points, and near-parallel segments could then miss the 1e-9
        // tolerance.
        input.precision(17);
        for (const DrGePoint3d& p : outline)
            input << p.x << " " << p.y << " ";
        input << "\n";
        for (const Case& c : cases) {
            // The code is written as its number, and the script extends the last segment for 2 and
            // 3, so those figures must keep matching the enumeration.
            input << int(c.code);
            for (const DrGePoint3d& p : c.vertices)
                input << " " << p.x << " " << p.y;
            input << "\n";
        }
        // The file is closed here so that its contents are on disk before the script reads it. The
        // script file itself is written by a temporary stream that closes at the end of its
        // statement.
        input.close();
        std::ofstream(folder.file("meet.py")) << kShapelyScript;
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/python3 '" + folder.file("meet.py") + "' '" +
                                         folder.file("cases.txt") + "' '" + folder.file("points.txt") + "'"));
        std::ifstream answers(folder.file("points.txt"));
        int met = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string line;
            // A case without crossings has an empty line, so lines are read one for each case and
            // none is skipped. The script marks an overlap along an edge with X, for which there
            // is no single point to compare.
            ASSERT_TRUE(std::getline(answers, line));
            ASSERT_EQ(line.find('X'), std::string::npos) << "a segment along an edge: " << i;
            std::istringstream values(line);
            Points expected;
            double px, py;
            while (values >> px >> py)
                expected.emplace_back(px, py, 0);
            DrArray<DrGePoint3d> points;
            // Two points are tested as a line and longer cases as a 2d polyline, so both ways
            // through intersectWith are held against the same reference.
            if (cases[i].vertices.size() == 2) {
                DrDbLine segment(cases[i].vertices[0], cases[i].vertices[1]);
                EXPECT_EQ(image->intersectWith(&segment, cases[i].code, points), Drft::eOk);
            } else {
                DrDb2dPolyline* polyline = addPolyline2d(cases[i].vertices);
                EXPECT_EQ(image->intersectWith(polyline, cases[i].code, points), Drft::eOk);
                polyline->close();
            }
            SCOPED_TRACE("case " + std::to_string(i));
            expectPoints(points, expected);
            met += int(expected.size());
        }
        // Counted afresh for the frame and for the clip boundary. If the points rarely crossed the
        // outline, the comparisons above would mostly match empty lists and prove little.
        EXPECT_GT(met, 40) << "the random cases should cross the outline often";
        image->close();
    }
}

}  // namespace
