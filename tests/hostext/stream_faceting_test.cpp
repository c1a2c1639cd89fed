// The entity streamer's default decompositions: wide polylines and polylines with thickness
// as faces, shells and meshes as outlines and segments, partial polyline ranges, text
// styles read from the drawing and the flags that mirror and stack text.
#include "hostext/framework/stream/vexi_stream_drft.h"

#include "host/drdb/curves.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/point2d.h"
#include "hostext/framework/vexi/host_names.h"
#include "hostext/framework/vexi/vexi.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shx_font_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using hostexttest::TestDrawing;

struct PointRun {
    std::vector<DrGePoint3d> points;
    int closed;
    VexiStreamDrft::EntType kind;
    DrGiFillType fill;
};

// Takes segments and point runs whole, so faces can be told from lines.
class RunStreamer : public VexiStreamDrft {
public:
    using VexiStreamDrft::VexiStreamDrft;
    using VexiStreamDrft::facetPline;
    using VexiStreamDrft::getTestPointsForClipping;
    using VexiStreamDrft::getTextStyle;
    using VexiStreamDrft::streamMeshAsShells;
    using VexiStreamDrft::streamShellAsLines;
    void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) override { segments.push_back({from, to}); }
    void streamWcs(const DrGePoint3d* points, int count, int closed, EntType kind, const DrGeVector3d*) override
    {
        if (points && count > 0)
            runs.push_back({std::vector<DrGePoint3d>(points, points + count), closed, kind, fillType()});
    }
    using VexiStreamDrft::streamWcs;
    std::vector<std::array<DrGePoint3d, 2>> segments;
    std::vector<PointRun> runs;
};

DrDbPolyline* polylineThrough(const std::vector<DrGePoint2d>& points, double width = 0.0)
{
    auto* p = new DrDbPolyline;
    for (unsigned i = 0; i < points.size(); ++i)
        p->addVertexAt(i, points[i], 0.0, width, width);
    return p;
}

bool sameCorners(const std::vector<DrGePoint3d>& got, std::vector<DrGePoint3d> want)
{
    if (got.size() != want.size())
        return false;
    for (const DrGePoint3d& p : got) {
        const auto at = std::find_if(want.begin(), want.end(), [&](const DrGePoint3d& q) { return p.distanceTo(q) < 1e-9; });
        if (at == want.end())
            return false;
        want.erase(at);
    }
    return true;
}

class StreamFacetingTest : public hostexttest::HostExtTest {
protected:
    TestDrawing drawing;
};

// A wide polyline with a segment of no width, streamed inside a block reference that moves
// it: the wide segment arrives as its face (with a top and sides when it has thickness),
// filled while seen along its normal; the thin one as one moved line or one upright face.
TEST_F(StreamFacetingTest, WidePolylinesArriveAsFacesUnderTheBlockTransform)
{
    struct Case {
        double thickness;
        std::size_t wideFaces;
    };
    for (const Case& c : {Case{0.0, 1}, Case{2.0, 4}}) {
        SCOPED_TRACE(c.thickness);
        TestDrawing fresh;
        const DrDbObjectId inner = testdrawing::block(*fresh.db, "wide");
        DrDbPolyline* p = polylineThrough({{0, 0}, {4, 0}, {4, 3}});
        p->setWidthsAt(0, 1.0, 1.0);
        p->setThickness(c.thickness);
        testdrawing::append(inner, p);
        testdrawing::append(testdrawing::block(*fresh.db, "*Model_Space"),
                            new DrDbBlockReference(DrGePoint3d(5, 5, 0), inner));
        RunStreamer streamer(fresh.db.get());
        streamer.pushViewDir(DrGeVector3d::kZAxis);
        fresh.with<DrDbBlockTableRecord>(testdrawing::block(*fresh.db, "*Model_Space"), DrDb::kForRead,
                                         [&](DrDbBlockTableRecord* space) { streamer.streamBlock(space, 0); });
        EXPECT_EQ(streamer.fillType(), kDrGiFillNever);
        EXPECT_TRUE(streamer.segments.empty());
        ASSERT_EQ(streamer.runs.size(), c.wideFaces + 1);
        const DrGeVector3d t(0, 0, c.thickness);
        const DrGePoint3d ls(5, 5.5, 0), rs(5, 4.5, 0), re(9, 4.5, 0), le(9, 5.5, 0);
        const std::vector<std::vector<DrGePoint3d>> faces = {
            {ls, rs, re, le}, {ls + t, rs + t, re + t, le + t}, {ls, ls + t, le + t, le}, {rs, rs + t, re + t, re}};
        for (std::size_t i = 0; i < c.wideFaces; ++i) {
            const PointRun& run = streamer.runs[i];
            EXPECT_TRUE(sameCorners(run.points, faces[i])) << i;
            EXPECT_EQ(run.closed, 1);
            EXPECT_EQ(run.kind, VexiStreamDrft::kPolygon);
            EXPECT_EQ(run.fill, kDrGiFillAlways);
        }
        const PointRun& thin = streamer.runs.back();
        if (c.thickness == 0.0) {
            EXPECT_TRUE(sameCorners(thin.points, {DrGePoint3d(9, 5, 0), DrGePoint3d(9, 8, 0)}));
            EXPECT_EQ(thin.kind, VexiStreamDrft::kPolyline);
            EXPECT_EQ(thin.closed, 0);
        } else {
            EXPECT_TRUE(sameCorners(thin.points, {DrGePoint3d(9, 5, 0), DrGePoint3d(9, 8, 0), DrGePoint3d(9, 8, 2),
                                                  DrGePoint3d(9, 5, 2)}));
            EXPECT_EQ(thin.kind, VexiStreamDrft::kPolygon);
        }
    }
    // Seen from the side the faces are not filled.
    RunStreamer side(drawing.db.get());
    side.pushViewDir(DrGeVector3d::kXAxis);
    std::unique_ptr<DrDbPolyline> p(polylineThrough({{0, 0}, {4, 0}}, 1.0));
    side.pline(*p, 0, 0);
    ASSERT_EQ(side.runs.size(), 1u);
    EXPECT_EQ(side.runs[0].fill, kDrGiFillNever);
}

// Wide arcs: faces between the two edge arcs, every corner on its arc; the 2-D polyline form
// gives the same faces as the lightweight one.
TEST_F(StreamFacetingTest, WideArcsBecomeFacesBetweenTheirEdges)
{
    auto* p = new DrDbPolyline;
    p->addVertexAt(0, DrGePoint2d(0, 0), 1.0, 0.5, 0.5);  // a half circle of radius 2 about (2, 0)
    p->addVertexAt(1, DrGePoint2d(4, 0), 0.0, 0.0, 0.0);
    std::unique_ptr<DrDbPolyline> owned(p);
    RunStreamer streamer(drawing.db.get());
    streamer.pushViewDir(DrGeVector3d::kZAxis);
    streamer.pline(*p, 0, 0);
    ASSERT_GE(streamer.runs.size(), 4u);
    for (const PointRun& run : streamer.runs) {
        ASSERT_EQ(run.points.size(), 4u);
        EXPECT_EQ(run.kind, VexiStreamDrft::kPolygon);
        const double radii[4] = {2.25, 1.75, 1.75, 2.25};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(run.points[std::size_t(i)].distanceTo(DrGePoint3d(2, 0, 0)), radii[i], 1e-9) << i;
    }
}

// With thickness and no width a polyline is a two-row mesh: every segment an upright quad.
TEST_F(StreamFacetingTest, ThickPolylinesAreUprightQuads)
{
    std::unique_ptr<DrDbPolyline> p(polylineThrough({{0, 0}, {3, 0}, {3, 2}}));
    p->setThickness(1.5);
    RunStreamer streamer(drawing.db.get());
    streamer.pline(*p, 0, 0);
    ASSERT_FALSE(streamer.runs.empty());
    std::size_t upright = 0;
    for (const PointRun& run : streamer.runs) {
        ASSERT_EQ(run.points.size(), 4u);
        EXPECT_EQ(run.kind, VexiStreamDrft::kPolygon);
        EXPECT_EQ(run.points[0].z, 0.0);
        EXPECT_EQ(run.points[1].z, 0.0);
        EXPECT_EQ(run.points[2].z, 1.5);
        EXPECT_EQ(run.points[3].z, 1.5);
        upright += run.points[0].distanceTo(run.points[1]) > 1e-9;
    }
    EXPECT_EQ(upright, 2u) << "one quad per segment, besides those where segments meet";
}

// A range selects segments first to first + count - 1 (count 0: to the end) on every path:
// plain, moved, unevenly scaled, and for a wide polyline its faces.
TEST_F(StreamFacetingTest, PartialRangesSelectTheSameSegmentsOnEveryPath)
{
    std::unique_ptr<DrDbPolyline> p(polylineThrough({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    struct Case {
        std::uint32_t from, count;
        std::vector<double> starts;  // x of each segment's start
    };
    DrGeMatrix3d stretch;
    stretch.entry[0][0] = 2.0;
    const DrGeMatrix3d uniform = DrGeMatrix3d::scaling(3.0);
    // No transform, a uniform one (the polyline copied and moved) and an uneven one (taken
    // apart here).
    for (const DrGeMatrix3d* m : std::vector<const DrGeMatrix3d*>{nullptr, &uniform, &stretch}) {
        const double sx = m ? m->entry[0][0] : 1.0;
        for (const Case& c : {Case{0, 0, {0, 1, 2, 3}}, Case{1, 2, {1, 2}}, Case{2, 0, {2, 3}}, Case{3, 9, {3}},
                              Case{7, 1, {}}}) {
            SCOPED_TRACE(testing::Message() << c.from << ' ' << c.count << ' ' << sx);
            RunStreamer streamer(drawing.db.get());
            if (m)
                streamer.pushXform(*m);
            streamer.pline(*p, c.from, c.count);
            std::vector<double> starts;
            for (const auto& s : streamer.segments)
                starts.push_back(s[0].x / sx);
            EXPECT_EQ(starts, c.starts);
        }
    }
    p->setConstantWidth(0.5);
    RunStreamer wide(drawing.db.get());
    wide.pushViewDir(DrGeVector3d::kZAxis);
    wide.pline(*p, 1, 2);
    ASSERT_EQ(wide.runs.size(), 2u);
    double low = 1e9, high = -1e9;
    for (const PointRun& run : wide.runs)
        for (const DrGePoint3d& q : run.points)
            low = std::min(low, q.x), high = std::max(high, q.x);
    EXPECT_NEAR(low, 1.0, 1e-9);
    EXPECT_NEAR(high, 3.0, 1e-9);
}

// Shells: a face of 3 or 4 vertices keeps its edge visibility, a larger one is a closed
// outline with all its edges; as lines only the visible edges, and nothing without edge data.
// A mesh as shells gives each cell's visible edges.
TEST_F(StreamFacetingTest, ShellsAndMeshesKeepTheirVisibleEdges)
{
    const DrGePoint3d points[8] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
    const std::int32_t faces[] = {5, 0, 1, 2, 3, 4, 3, 5, 6, 7};
    const std::uint8_t visible[8] = {0, 0, 1, 1, 1, 1, 0, 1};
    DrGiEdgeData edges;
    edges.visibility = visible;
    RunStreamer streamer(drawing.db.get());
    streamer.shell(8, points, 10, faces, &edges, nullptr, nullptr, nullptr);
    ASSERT_EQ(streamer.runs.size(), 1u);
    EXPECT_EQ(streamer.runs[0].points.size(), 5u);
    EXPECT_EQ(streamer.runs[0].closed, 1);
    ASSERT_EQ(streamer.segments.size(), 2u) << "the triangle's two visible edges";
    EXPECT_EQ(streamer.segments[0][0], points[5]);
    EXPECT_EQ(streamer.segments[1][0], points[7]);

    RunStreamer lines(drawing.db.get());
    lines.streamShellAsLines(8, points, 10, faces, &edges, nullptr, nullptr, nullptr);
    EXPECT_EQ(lines.segments.size(), 5u) << "three of the outline's edges and two of the triangle's";
    lines.streamShellAsLines(8, points, 10, faces, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(lines.segments.size(), 5u);
    // A face list that runs past its end or names a vertex that is not there: nothing more.
    const std::int32_t broken[] = {4, 0, 1, 9, 2};
    lines.streamShellAsLines(8, points, 5, broken, &edges, nullptr, nullptr, nullptr);
    lines.streamShellAsLines(8, points, 3, faces, &edges, nullptr, nullptr, nullptr);
    EXPECT_EQ(lines.segments.size(), 5u);

    // A 2 x 3 mesh: row edges (0,0)-(0,1) visible only, and the column edge at column 2.
    const DrGePoint3d grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    const std::uint8_t meshVisible[7] = {1, 0, 0, 0, 0, 0, 1};
    edges.visibility = meshVisible;
    RunStreamer shells(drawing.db.get());
    shells.streamMeshAsShells(2, 3, grid, &edges, nullptr, nullptr);
    ASSERT_EQ(shells.segments.size(), 2u);
    EXPECT_EQ(shells.segments[0][0], grid[0]);
    EXPECT_EQ(shells.segments[0][1], grid[1]);
    EXPECT_EQ(shells.segments[1][0], grid[2]);
    EXPECT_EQ(shells.segments[1][1], grid[5]);
    shells.streamMeshAsShells(2, 3, grid, nullptr, nullptr, nullptr);
    EXPECT_EQ(shells.segments.size(), 2u);
}

TEST_F(StreamFacetingTest, TestPointsForClippingAndUnpairedParameters)
{
    DrArray<DrGePoint3d> out;
    const DrGePoint3d run[3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    RunStreamer::getTestPointsForClipping(run, 3, 1, out);
    ASSERT_EQ(out.length(), 4);
    EXPECT_EQ(out[0], run[0]);
    EXPECT_EQ(out[1], run[1]);
    EXPECT_EQ(out[2], run[2]);
    EXPECT_EQ(out[3], run[0]);
    RunStreamer::getTestPointsForClipping(DrGeLineSeg3d(run[1], run[1]), out);
    EXPECT_EQ(out.length(), 6) << "a segment of no length gives both its ends";

    // Pairs from the start; a last parameter without a partner draws nothing.
    RunStreamer streamer(drawing.db.get());
    DrArray<double> params;
    for (double t : {0.0, 0.25, 0.5})
        params.append(t);
    streamer.stream(DrGeLineSeg3d(DrGePoint3d(0, 0, 0), DrGePoint3d(4, 0, 0)), &params);
    ASSERT_EQ(streamer.segments.size(), 1u);
    EXPECT_EQ(streamer.segments[0][1], DrGePoint3d(1, 0, 0));
}

}  // namespace

// Text: "AB" in a style mirrored left to right and top to bottom, slanted and widened, and
// vertical text playing the instructions only vertical text takes; the style read from the
// drawing's "STANDARD" record for text given a height and a slant.
TEST_F(StreamFacetingTest, TextStylesMirrorAndStackText)
{
    // "I" 4 units tall; "A" 2 up then 2 east; "B" 1 east, and 3 down in vertical text only.
    const std::vector<testsupport::ShxShape> shapes = {
        {'I', {0x44, 0}}, {'A', {0x24, 0x20, 0}}, {'B', {0x10, 0x0E, 0x3C, 0}}};
    const std::string path = file("mirror.shx");
    testsupport::writeBytes(path, testsupport::shxFontBytes(shapes));
    const double oblique = 15 * M_PI / 180;
    const DrGePoint3d at(10, 20, 3);
    const DrGeVector3d normal(0, 0, 1), direction(0, 1, 0);
    const std::vector<std::array<double, 4>> font = {{0, 0, 0, 2}, {0, 2, 2, 2}, {2, 2, 3, 2}, {3, 2, 3, -1}};
    const double k = 8.0 / 4.0;
    struct Case {
        bool backward, upsideDown, vertical;
        std::size_t segments;
    };
    for (const Case& c : {Case{false, false, false, 3}, Case{true, false, false, 3}, Case{false, true, false, 3},
                          Case{true, true, false, 3}, Case{false, false, true, 4}}) {
        SCOPED_TRACE(testing::Message() << c.backward << c.upsideDown << c.vertical);
        DrGiTextStyle style;
        style.setFileName(path.c_str());
        style.setTextSize(8);
        style.setXScale(2);
        style.setObliquingAngle(oblique);
        style.setBackward(c.backward);
        style.setUpsideDown(c.upsideDown);
        style.setVertical(c.vertical);
        const auto placed = [&](double x, double y) {
            double u = k * (2 * x + std::tan(oblique) * y), v = k * y;
            u = c.backward ? -u : u;
            v = c.upsideDown ? -v : v;
            return DrGePoint3d(at.x - v, at.y + u, at.z);
        };
        RunStreamer streamer(drawing.db.get());
        streamer.text(at, normal, direction, "AB", -1, false, style);
        ASSERT_EQ(streamer.segments.size(), c.segments);
        for (std::size_t i = 0; i < c.segments; ++i) {
            EXPECT_NEAR(streamer.segments[i][0].distanceTo(placed(font[i][0], font[i][1])), 0, 1e-12) << i;
            EXPECT_NEAR(streamer.segments[i][1].distanceTo(placed(font[i][2], font[i][3])), 0, 1e-12) << i;
        }
    }

    // The "STANDARD" record: its font and flags; text given a height and a slant uses them
    // with that height and slant, whatever the record says.
    DrDbObjectId standard;
    ASSERT_EQ(Vexi::nameToSymbolId(DrDbTextStyleTableRecord::desc(), DrftString::standard, standard,
                                   drawing.db.get()),
              Drft::eOk);
    drawing.with<DrDbTextStyleTableRecord>(standard, DrDb::kForWrite, [&](DrDbTextStyleTableRecord* record) {
        record->setFileName(path.c_str());
        record->setTextSize(0.0);
        record->setXScale(2.0);
        record->setFlagBits(DrDbTextStyleTableRecord::kBackward);
    });
    DrGiTextStyle read;
    EXPECT_EQ(RunStreamer::getTextStyle(read, standard, 6.0), 1);
    EXPECT_STREQ(read.fileName(), path.c_str());
    EXPECT_EQ(read.textSize(), 6.0) << "a record without a size takes the height";
    EXPECT_EQ(read.xScale(), 2.0);
    EXPECT_TRUE(read.isBackward());
    EXPECT_FALSE(read.isUpsideDown());
    RunStreamer streamer(drawing.db.get());
    streamer.text(at, normal, direction, 16.0, 99.0, 0.0, "A");
    ASSERT_EQ(streamer.segments.size(), 2u);
    // Height 16 over an "I" of 4: k = 4; widened by 2 and mirrored: "A"'s east stroke runs west.
    EXPECT_NEAR(streamer.segments[1][1].distanceTo(DrGePoint3d(at.x - 8, at.y - 16, at.z)), 0, 1e-12);

    // A record that cannot be opened leaves the style as it was and says why.
    DrGiTextStyle untouched;
    EXPECT_EQ(RunStreamer::getTextStyle(untouched, DrDbObjectId(), 6.0), 0);
    EXPECT_EQ(untouched.textSize(), 1.0);
    EXPECT_NE(commandLine(), "");
}
