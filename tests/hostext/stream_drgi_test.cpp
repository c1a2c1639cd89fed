// The host-drawing streamer over the recording draw: what reaches the host's geometry, and
// when the host's traits are set.
#include "hostext/framework/stream/vexi_stream_drgi.h"

#include "host/drdb/curves.h"
#include "host/drdb/polylines.h"
#include "host/drge/point2d.h"
#include "host/testkit/recording_draw.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using hostexttest::TestDrawing;
using hosttest::RecordingDraw;

constexpr int kTraitsPerUpdate = 8;

class StreamDrGiTest : public hostexttest::HostExtTest {
protected:
    void streamEntity(VexiStreamDrGi& streamer, DrDbObjectId id)
    {
        drawing.with<DrDbEntity>(id, DrDb::kForRead, [&](DrDbEntity* e) { streamer.stream(e, 1); });
    }
    std::vector<std::string> names(const RecordingDraw& draw) const
    {
        std::vector<std::string> out;
        for (const hosttest::GiCall& call : draw.calls())
            out.push_back(call.call);
        return out;
    }
    TestDrawing drawing;
};

// The first primitive sets every trait; the next with the same properties sets none, a
// change of colour sets them all again. Lines of one and no length are host polylines.
TEST_F(StreamDrGiTest, TraitsAreSetOnTheFirstPrimitiveThenOncePerChange)
{
    const DrDbObjectId layer = testdrawing::layer(*drawing.db, "red", 1);
    auto* line = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
    line->setLayer(layer);
    line->setColorIndex(5);
    const DrDbObjectId first = drawing.append(line);
    auto* same = new DrDbLine(DrGePoint3d(2, 2, 0), DrGePoint3d(2, 2, 0));
    same->setLayer(layer);
    same->setColorIndex(5);
    const DrDbObjectId second = drawing.append(same);
    auto* other = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 1, 0));
    other->setLayer(layer);
    other->setColorIndex(6);
    const DrDbObjectId third = drawing.append(other);

    RecordingDraw draw(drawing.db.get());
    VexiStreamDrGi streamer(drawing.db.get(), draw.worldDraw());
    streamEntity(streamer, first);
    EXPECT_EQ(draw.traitSets(), kTraitsPerUpdate);
    streamEntity(streamer, second);
    EXPECT_EQ(draw.traitSets(), kTraitsPerUpdate);
    streamEntity(streamer, third);
    EXPECT_EQ(draw.traitSets(), 2 * kTraitsPerUpdate);
    const auto lines = draw.callsNamed("polyline");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].points.size(), 2u);
    EXPECT_EQ(lines[0].traits.color, 5);
    EXPECT_EQ(lines[0].traits.layer, layer);
    EXPECT_EQ(lines[0].traits.selectionMarker, 1);
    EXPECT_EQ(lines[1].points.size(), 1u) << "a segment whose ends are equal";
    EXPECT_EQ(lines[2].traits.color, 6);

    // A closed run of one point is a one-point polyline; of two or more points a polygon.
    draw.clear();
    const DrGePoint3d run[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    streamer.polygon(1, run);
    streamer.polygon(2, run);
    streamer.polygon(3, run);
    EXPECT_EQ(names(draw), (std::vector<std::string>{"polyline", "polygon", "polygon"}));
    EXPECT_EQ(draw.calls()[0].points.size(), 1u);
    EXPECT_EQ(draw.calls()[1].points.size(), 2u);

    // A segment handed over as two points: one point when they are equal, else both.
    draw.clear();
    streamer.stream(run[1], run[1]);
    streamer.stream(run[1], run[2]);
    EXPECT_EQ(names(draw), (std::vector<std::string>{"polyline", "polyline"}));
    ASSERT_EQ(draw.calls()[0].points.size(), 1u);
    EXPECT_EQ(draw.calls()[0].points[0], run[1]);
    ASSERT_EQ(draw.calls()[1].points.size(), 2u);
    EXPECT_EQ(draw.calls()[1].points[1], run[2]);
}

// Thickness is the host's: a circle with thickness is one host circle with the thickness in
// the traits; an arc keeps its start direction and sweep; a visibility run is a one-face shell.
TEST_F(StreamDrGiTest, CirclesWithThicknessArcsAndFacesGoWhole)
{
    auto* circle = new DrDbCircle(DrGePoint3d(1, 2, 0), DrGeVector3d::kZAxis, 3.0);
    circle->setThickness(2.5);
    const DrDbObjectId id = drawing.append(circle);
    RecordingDraw draw(drawing.db.get());
    VexiStreamDrGi streamer(drawing.db.get(), draw.worldDraw());
    streamEntity(streamer, id);
    EXPECT_EQ(names(draw), std::vector<std::string>{"circle"});
    EXPECT_EQ(draw.calls()[0].traits.thickness, 2.5);
    EXPECT_EQ(draw.calls()[0].values[0], 3.0);

    draw.clear();
    streamer.circularArc(DrGePoint3d(0, 0, 0), 2.0, DrGeVector3d::kZAxis, DrGeVector3d(0, 1, 0), 1.0, kDrGiArcChord);
    const auto arcs = draw.callsNamed("circularArc");
    ASSERT_EQ(arcs.size(), 1u);
    // radius, normal, start vector, sweep, type 0
    EXPECT_NEAR(arcs[0].values[4], 0.0, 1e-12);
    EXPECT_NEAR(arcs[0].values[5], 1.0, 1e-12);
    EXPECT_NEAR(arcs[0].values[7], 1.0, 1e-12);
    EXPECT_EQ(arcs[0].values[8], 0.0);

    draw.clear();
    const DrGePoint3d quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    DrArray<int> visibility;
    for (int v : {1, 0, 1})
        visibility.append(v);
    streamer.stream(quad, visibility, 4);
    EXPECT_EQ(names(draw), std::vector<std::string>{"shell"});
}

// A polyline is the host's pline with its range; under a regeneration for proxy graphics it
// arrives as the base's faces and segments instead.
TEST_F(StreamDrGiTest, PolylinesAreHostPlinesExceptForProxyGraphics)
{
    auto* p = new DrDbPolyline;
    p->addVertexAt(0, DrGePoint2d(0, 0), 0.0, 0.5, 0.5);
    p->addVertexAt(1, DrGePoint2d(4, 0));
    p->addVertexAt(2, DrGePoint2d(4, 4));
    std::unique_ptr<DrDbPolyline> owned(p);
    RecordingDraw draw(drawing.db.get());
    VexiStreamDrGi streamer(drawing.db.get(), draw.worldDraw());
    streamer.pline(*p, 1, 1);
    ASSERT_EQ(names(draw), std::vector<std::string>{"pline"});
    EXPECT_EQ(draw.calls()[0].values, (std::vector<double>{1, 1}));

    draw.clear();
    draw.setRegenType(kDrGiSaveWorldDrawForProxy);
    streamer.pline(*p, 0, 0);
    EXPECT_EQ(names(draw), (std::vector<std::string>{"polygon", "polyline"}));
    EXPECT_EQ(draw.calls()[0].points.size(), 4u);
}

// A clip boundary is taken back through the streamer's transform before the host gets it.
TEST_F(StreamDrGiTest, ClipBoundariesUnderTheInverseTransform)
{
    RecordingDraw draw(drawing.db.get());
    VexiStreamDrGi streamer(drawing.db.get(), draw.worldDraw());
    DrGiClipBoundary plain;
    EXPECT_TRUE(streamer.pushClipBoundary(&plain));
    streamer.pushXform(DrGeMatrix3d::translation(DrGeVector3d(5, -2, 0)));
    DrGiClipBoundary moved;
    streamer.pushClipBoundary(&moved);
    streamer.popClipBoundary();
    const auto pushes = draw.callsNamed("pushClipBoundary");
    ASSERT_EQ(pushes.size(), 2u);
    ASSERT_EQ(pushes[1].values.size(), 32u);
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(pushes[0].values[std::size_t(16 * m + 3)], 0.0);
        EXPECT_EQ(pushes[1].values[std::size_t(16 * m + 3)], -5.0);
        EXPECT_EQ(pushes[1].values[std::size_t(16 * m + 7)], 2.0);
    }
    EXPECT_EQ(draw.callsNamed("popClipBoundary").size(), 1u);
}

// Over a viewport draw: the viewport draw's answers, the camera's view and up directions, and
// an entity drawn through the capture viewport draw sees the host's viewport.
TEST_F(StreamDrGiTest, ViewportDrawAnswersAndAStreamerWithoutADraw)
{
    RecordingDraw draw(drawing.db.get());
    VexiStreamDrGi streamer(drawing.db.get(), draw.viewportDraw());
    EXPECT_EQ(streamer.viewDir(), DrGeVector3d(0, 0, 1));
    EXPECT_EQ(streamer.upDir(), DrGeVector3d(0, 1, 0));
    draw.setRegenAbort(true);
    EXPECT_EQ(streamer.regenAbort(), 1);
    EXPECT_EQ(streamer.numberOfIsolines(), 4);
    EXPECT_EQ(streamer.filterOffLayers(), 0);
    EXPECT_EQ(streamer.resolveByLayerTraits(), 0);
    EXPECT_EQ(streamer.filterFrozenLayers(), 1);

    // Nothing to draw into: nothing is drawn, until the streamer is reset onto a draw.
    VexiStreamDrGi idle(drawing.db.get());
    idle.stream(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
    idle.circle(DrGePoint3d(0, 0, 0), 1.0, DrGeVector3d::kZAxis);
    EXPECT_FALSE(idle.pushClipBoundary(nullptr));
    RecordingDraw later(drawing.db.get());
    idle.resetStream(later.worldDraw());
    idle.stream(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
    EXPECT_EQ(later.callsNamed("polyline").size(), 1u);
    EXPECT_EQ(idle.upDir(), DrGeVector3d(0, 1, 0));
}

}  // namespace
