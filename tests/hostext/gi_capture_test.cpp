// Geometry capture and the streamers' slot tables: the capture objects answer in the host's
// slots and hand what a drawable draws to the streamer under its property stacks.
#include "hostext/framework/stream/vexi_gi_capture.h"
#include "hostext/framework/stream/vexi_stream_drgi.h"

#include "host/drdb/gi_drawable.h"
#include "tests/drdb/vtable_slot.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

using slots::itaniumIndex;

struct Segment {
    DrGePoint3d from, to;
    int color;
};

class SegmentStreamer : public VexiStreamDrft {
public:
    using VexiStreamDrft::VexiStreamDrft;
    void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) override
    {
        segments.push_back({from, to, color()});
    }
    int primitivesSupportThickness() const override { return 0; }
    using VexiStreamDrft::streamMeshAsShells;
    using VexiStreamDrft::streamShellAsLines;
    std::vector<Segment> segments;
};

// A drawable that is not an entity: it draws what the test asks through the draw it gets.
class Scripted : public DrGiDrawable {
public:
    explicit Scripted(std::function<void(DrGiWorldDraw*)> script) : m_script(std::move(script)) {}
    bool worldDraw(DrGiWorldDraw* draw) override
    {
        m_script(draw);
        return true;
    }

private:
    std::function<void(DrGiWorldDraw*)> m_script;
};

using CaptureTest = hostexttest::HostExtTest;

// Slots as the host numbers them (one destructor slot); the compiler's table has one more.
TEST(CaptureSlots, TheHostsSlotsAndTheStreamersOwn)
{
    const std::vector<std::pair<long, long>> pinned = {
        {itaniumIndex(&VexiGiContext::isPsOut), 6},
        {itaniumIndex(&VexiGiContext::database), 8},
        {itaniumIndex(&VexiGiContext::isBoundaryClipping), 9},
        {itaniumIndex(&VexiGiSubEntityTraits::setColor), 6},
        {itaniumIndex(&VexiGiSubEntityTraits::setThickness), 14},
        {itaniumIndex(&VexiGiSubEntityTraits::color), 18},
        {itaniumIndex(&VexiGiSubEntityTraits::trueColor), 19},
        {itaniumIndex(&VexiGiSubEntityTraits::thickness), 25},
        {itaniumIndex(&VexiGiViewport::getModelToEyeTransform), 6},
        {itaniumIndex(&VexiGiViewport::isPerspective), 10},
        {itaniumIndex(&VexiGiViewport::viewportId), 17},
        {itaniumIndex(&VexiGiViewport::getFrontAndBackClipValues), 20},
        {itaniumIndex(&VexiGiWorldDraw::regenType), 6},
        {itaniumIndex(&VexiGiWorldDraw::deviation), 11},
        {itaniumIndex(&VexiGiWorldDraw::geometry), 14},
        {itaniumIndex(&VexiGiViewportDraw::viewport), 14},
        {itaniumIndex(&VexiGiViewportDraw::geometry), 15},
        {itaniumIndex(&VexiGiViewportDraw::viewportObjectId), 18},
        {itaniumIndex(&VexiGiWorldGeometry::getModelToWorldTransform), 6},
        {itaniumIndex(&VexiGiWorldGeometry::pline), 23},
        {itaniumIndex(&VexiGiWorldGeometry::draw), 24},
        {itaniumIndex(&VexiGiWorldGeometry::pushClipBoundary), 25},
        {itaniumIndex(&VexiGiWorldGeometry::setExtents), 28},
        {itaniumIndex(&VexiGiViewportGeometry::polylineEye), 28},
        {itaniumIndex(&VexiGiViewportGeometry::rasterImageDc), 32},
        {itaniumIndex(&VexiGiViewportGeometry::ownerDrawDc), 33},
        {itaniumIndex(&VexiStreamDrft::streamDrawable), 6},
        {itaniumIndex(static_cast<void (VexiStreamDrft::*)(const DrGePoint3d&, const DrGeVector3d&,
                                                           const DrGeVector3d&, double, double, double, const char*)>(
             &VexiStreamDrft::text)),
         32},
        {itaniumIndex(&VexiStreamDrft::streamRayWcs), 50},
        {itaniumIndex(&VexiStreamDrft::viewDir), 73},
        {itaniumIndex(&VexiStreamDrft::setThickness), 89},
        {itaniumIndex(&SegmentStreamer::streamShellAsLines), 91},
        {itaniumIndex(&SegmentStreamer::streamMeshAsShells), 95},
        {itaniumIndex(&SegmentStreamer::primitivesSupportThickness), 97},
        {itaniumIndex(&VexiStreamDrGi::pushClipBoundary), 98},
        {itaniumIndex(&VexiStreamDrGi::popClipBoundary), 99},
    };
    for (std::size_t i = 0; i < pinned.size(); ++i)
        EXPECT_EQ(pinned[i].first, pinned[i].second + 1) << "entry " << i;
}

// What a drawable sets through the traits is resolved like a pushed value and in force for
// what it draws next; the true colour is always by entity; a normal's coordinate system is
// popped again; a viewport draw of a plain streamer is a plain view whose eye and device
// drawing draws nothing.
TEST_F(CaptureTest, TraitsTransformsAndAPlainViewport)
{
    hostexttest::TestDrawing drawing;
    SegmentStreamer streamer(drawing.db.get());
    streamer.pushColor(3);
    DrCmEntityColor trueColor;
    DrGeMatrix3d during;
    Scripted drawable([&](DrGiWorldDraw* draw) {
        draw->subEntityTraits().setColor(5);
        const DrGePoint3d line[2] = {{0, 0, 0}, {1, 0, 0}};
        draw->geometry().polyline(2, line);
        draw->subEntityTraits().setColor(0);  // by block: the colour below it
        draw->geometry().polyline(2, line);
        trueColor = draw->subEntityTraits().trueColor();
        draw->geometry().pushModelTransform(DrGeVector3d(1, 1, 1));
        draw->geometry().getModelToWorldTransform(during);
        draw->geometry().popModelTransform();
    });
    streamer.streamDrawable(&drawable);
    ASSERT_EQ(streamer.segments.size(), 2u);
    EXPECT_EQ(streamer.segments[0].color, 5);
    // The setter replaced the enclosing 3 with 5, so by block finds the empty stack's 7.
    EXPECT_EQ(streamer.segments[1].color, 7);
    EXPECT_EQ(trueColor.color(), 0xC2000000u);
    // The normal's system: an x axis across the normal, y = normal x that axis, z the normal.
    const DrGeVector3d normal(1, 1, 1), x(during.entry[0][0], during.entry[1][0], during.entry[2][0]),
        y(during.entry[0][1], during.entry[1][1], during.entry[2][1]),
        z(during.entry[0][2], during.entry[1][2], during.entry[2][2]);
    EXPECT_NEAR(x.dotProduct(normal), 0, 1e-12);
    EXPECT_NEAR((y - normal.crossProduct(x).normal()).length(), 0, 1e-12);
    EXPECT_NEAR((z - normal).length(), 0, 1e-12);
    EXPECT_EQ(during.translation(), DrGeVector3d(0, 0, 0));
    EXPECT_EQ(streamer.xform(), DrGeMatrix3d::kIdentity);

    // World to model undoes model to world: a block placed at (5, -2, 1) turned a quarter.
    const DrGeMatrix3d placed =
        DrGeMatrix3d::translation(DrGeVector3d(5, -2, 1)) * DrGeMatrix3d::rotation(M_PI / 2, DrGeVector3d::kZAxis);
    Scripted inverted([&](DrGiWorldDraw* draw) {
        draw->geometry().pushModelTransform(placed);
        DrGeMatrix3d worldToModel;
        draw->geometry().getWorldToModelTransform(worldToModel);
        // World (5, -1, 1) lies one unit along the turned x axis, so at model (1, 0, 0).
        DrGePoint3d p(5, -1, 1);
        p.transformBy(worldToModel);
        EXPECT_NEAR(p.distanceTo(DrGePoint3d(1, 0, 0)), 0, 1e-12);
        draw->geometry().popModelTransform();
    });
    streamer.streamDrawable(&inverted);

    VexiGiViewportDraw viewportDraw(&streamer);
    DrGeMatrix3d eye(DrGeMatrix3d::translation(DrGeVector3d(1, 2, 3)));
    viewportDraw.viewport().getModelToEyeTransform(eye);
    EXPECT_EQ(eye, DrGeMatrix3d::kIdentity);
    EXPECT_FALSE(viewportDraw.viewport().isPerspective());
    EXPECT_EQ(viewportDraw.sequenceNumber(), 0u);
    EXPECT_TRUE(viewportDraw.viewportObjectId().isNull());
    const DrGePoint3d points[2] = {{0, 0, 0}, {1, 1, 0}};
    EXPECT_FALSE(viewportDraw.geometry().polylineEye(2, points));
    EXPECT_FALSE(viewportDraw.geometry().polygonDc(2, points));
    EXPECT_EQ(streamer.segments.size(), 2u);
}

}  // namespace
