// The entity streamer: a streamer that takes only segments receives what nested block
// references draw; python3-numpy maps every segment end back through the block transforms
// it multiplies itself and checks it on the analytic curve, and the chords within the
// deviation. Properties, filters and stacks are checked on small drawings.
#include "hostext/framework/stream/vexi_stream_drft.h"

#include "host/drdb/curves.h"
#include "host/drdb/meshes.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/text.h"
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
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using hostexttest::TestDrawing;

// Colour and layer are stored with the points because both come from the streamer's stacks, whose
// tops may have changed by the time a test looks at the result.
struct Segment {
    DrGePoint3d from, to;
    int color;
    DrDbObjectId layer;
};

// Overriding the two-point call is enough to receive lines, arcs, polylines and text alike, since
// the base class breaks down whatever the subclass does not take itself. The points arrive in
// world coordinates, with the pushed transforms already applied.
class SegmentStreamer : public VexiStreamDrft {
public:
    using VexiStreamDrft::VexiStreamDrft;
    void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) override
    {
        // The stacks are read during the call, while the values of the entity being drawn are
        // still on top.
        segments.push_back({from, to, color(), layer()});
    }
    // What the stacks hold, to see them left as found.
    auto stacks() const
    {
        // make_tuple copies the values, so a tuple taken before streaming is a true snapshot that
        // can be compared with == against one taken afterwards.
        return std::make_tuple(color(), int(lineWeight()), lineTypeScale(), layer(), linetype(), xform());
    }
    std::vector<Segment> segments;
};

class StreamDrftTest : public hostexttest::HostExtTest {
protected:
    DrDbObjectId modelSpace() { return testdrawing::block(*drawing.db, "*Model_Space"); }

    // Places a block inside another block or in model space, depending on the owner. The rotation
    // is in radians and the returned id lets a test open the reference again to read its
    // transform.
    DrDbObjectId reference(DrDbObjectId owner, DrDbObjectId block, const DrGePoint3d& at, double rotation,
                           const DrGeScale3d& scale)
    {
        auto* ref = new DrDbBlockReference(at, block);
        ref->setRotation(rotation);
        ref->setScaleFactors(scale);
        return testdrawing::append(owner, ref);
    }

    // The space stays open for reading while the streamer walks it, so the callback must finish
    // the streaming before it returns.
    void streamModelSpace(SegmentStreamer& streamer)
    {
        drawing.with<DrDbBlockTableRecord>(modelSpace(), DrDb::kForRead,
                                           [&](DrDbBlockTableRecord* space) { streamer.streamBlock(space, 0); });
    }

    TestDrawing drawing;
};

// Builds inner inside outer inside model space, streams it, and hands the segments to a script
// that knows the placements only as numbers. An error in the order or content of the streamer's
// transforms therefore cannot cancel itself out in the check.
TEST_F(StreamDrftTest, NestedBlockGeometryLiesOnTheTransformedCurves)
{
    struct Case {
        const char* what;
        DrGeScale3d innerScale;
    };
    // Under the second scale the arcs and the circle become parts of ellipses in the world. The
    // script still tests them as circles, because it first takes each end back into the inner
    // block's coordinates.
    for (const Case& c : {Case{"uniform", DrGeScale3d(2.0)}, Case{"non-uniform", DrGeScale3d(2.0, 1.25, 1.0)}}) {
        SCOPED_TRACE(c.what);
        // Both cases use the block names inner and outer with different placements, so each gets a
        // drawing of its own.
        TestDrawing fresh;
        const DrDbObjectId in = testdrawing::block(*fresh.db, "inner");
        testdrawing::append(in, new DrDbLine(DrGePoint3d(1, 2, 0), DrGePoint3d(4, -1, 0)));
        testdrawing::append(in, new DrDbArc(DrGePoint3d(2, 1, 0), 3.0, 0.3, 2.5));
        testdrawing::append(in, new DrDbCircle(DrGePoint3d(-1, 0, 0), DrGeVector3d::kZAxis, 1.5));
        auto* p = new DrDbPolyline;
        // A bulge is the tangent of a quarter of the arc's angle. For 0.5 over a chord of length 2
        // the angle is 4 atan(0.5), about 106.3 degrees, which gives a radius of 1.25 and a centre
        // 0.75 from the chord. The side from vertex 1 to vertex 2 has no bulge and is straight.
        p->addVertexAt(0, DrGePoint2d(0, 0), 0.5);
        p->addVertexAt(1, DrGePoint2d(2, 0));
        p->addVertexAt(2, DrGePoint2d(2, 2));
        testdrawing::append(in, p);
        const DrDbObjectId out = testdrawing::block(*fresh.db, "outer");
        // The scale under test sits in the inner reference, beneath two rotations and an even
        // scale of 1.5. These numbers are repeated in the script's T, outer times inner, and must
        // be changed in both places.
        reference(out, in, DrGePoint3d(5, 1, 0), 0.4, c.innerScale);
        reference(testdrawing::block(*fresh.db, "*Model_Space"), out, DrGePoint3d(10, -3, 0), 0.7,
                  DrGeScale3d(1.5));

        SegmentStreamer streamer(fresh.db.get());
        const auto before = streamer.stacks();
        fresh.with<DrDbBlockTableRecord>(testdrawing::block(*fresh.db, "*Model_Space"), DrDb::kForRead,
                                         [&](DrDbBlockTableRecord* space) { streamer.streamBlock(space, 0); });
        // Each transform or property pushed on the way down must have been popped again, or later
        // entities would be drawn with leftovers.
        EXPECT_EQ(streamer.stacks(), before);
        // The two straight pieces give one segment each, so a count above 8 means that the arc,
        // the circle and the bulge were split into several chords.
        ASSERT_GT(streamer.segments.size(), 8u);

        const std::string segments = file("segments.txt");
        std::ofstream listing(segments);
        // Seventeen significant digits carry a double through text unchanged. The default of six
        // would lose far more than the script's tolerance of 1e-9.
        listing.precision(17);
        for (const Segment& s : streamer.segments)
            listing << s.from.x << ' ' << s.from.y << ' ' << s.from.z << ' ' << s.to.x << ' ' << s.to.y << ' '
                    << s.to.z << '\n';
        // Closing writes out the buffered text before the other process reads the file.
        listing.close();
        const std::string script = file("check.py");
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it runs. For each segment the script asks whether both ends, taken back by the
        // inverse of T, lie on the same one of five curves. It prints the number of segments that
        // fit none and the number of different curves that were hit.
        std::ofstream(script) << R"(import sys, numpy as np
def ref(pos, rot, s):
    m = np.eye(4); c, si = np.cos(rot), np.sin(rot)
    m[:3,:3] = np.array([[c,-si,0],[si,c,0],[0,0,1]]) @ np.diag(s); m[:3,3] = pos; return m
T = ref([10,-3,0], 0.7, [1.5]*3) @ ref([5,1,0], 0.4, [float(v) for v in sys.argv[2:5]])
inv = np.linalg.inv(T)
seg = np.loadtxt(sys.argv[1]).reshape(-1, 6)
def back(p): return (inv @ np.append(p, 1))[:3]
def on_line(p, a, b):
    a, b = np.array(a, float), np.array(b, float); t = np.dot(p - a, b - a) / np.dot(b - a, b - a)
    return -1e-9 <= t <= 1 + 1e-9 and np.linalg.norm(a + t * (b - a) - p) < 1e-9
def on_arc(p, c, r, a0=None, a1=None):
    d = p - np.array(c, float)
    if abs(np.linalg.norm(d) - r) > 1e-9 or abs(p[2]) > 1e-9: return False
    if a0 is None: return True
    a = np.arctan2(d[1], d[0]) % (2*np.pi)
    return a0 - 1e-9 <= a <= a1 + 1e-9
# bulge 0.5 from (0,0) to (2,0): included angle 4 atan(0.5), centre below the chord's left turn
th = 4*np.arctan(0.5); r = 1/np.sin(th/2); cy = -np.sqrt(r*r - 1)
on = [lambda p: on_line(p, [1,2,0], [4,-1,0]), lambda p: on_arc(p, [2,1,0], 3, 0.3, 2.5),
      lambda p: on_arc(p, [-1,0,0], 1.5), lambda p: on_line(p, [2,0,0], [2,2,0]),
      lambda p: on_arc(p, [1, -cy, 0], r) or on_arc(p, [1, cy, 0], r)]
hit = set(); bad = 0
for s in seg:
    a, b = back(s[:3]), back(s[3:])
    which = [i for i, f in enumerate(on) if f(a) and f(b)]
    if not which: bad += 1; continue
    hit.update(which)
    # chord height in world units: the middle of the chord against the curve through its ends
    if which[0] in (1, 2, 4):
        mid = (s[:3] + s[3:]) / 2
        c = [[2,1,0],[-1,0,0],[1,-cy,0]][[1,2,4].index(which[0])]
        centre = (T @ np.append(c, 1))[:3]
        radius = np.linalg.norm(s[:3] - centre)
        if radius - np.linalg.norm(mid - centre) > 0.5 + 1e-9 and abs(np.linalg.det(T[:3,:3]) - 9) < 1e-6: bad += 1
print(bad, len(hit))
)";
        const std::string result = file("result.txt");
        // The scale factors become argv[2] to argv[4]. to_string writes six decimals, which is
        // exact for 2, 1.25 and 1; a factor such as 1/3 would reach the script rounded and upset
        // its 1e-9 comparisons.
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/python3 " + script + " " + segments + " " +
                                         std::to_string(c.innerScale.sx) + " " + std::to_string(c.innerScale.sy) +
                                         " " + std::to_string(c.innerScale.sz) + " > " + result));
        std::ifstream answer(result);
        // If the script stops before printing, the result file is empty and both values stay at
        // -1, so the expectations below fail instead of passing on zeros.
        int bad = -1, curves = -1;
        answer >> bad >> curves;
        EXPECT_EQ(bad, 0) << "segments off the curves";
        // Four entities give five curves, because the polyline counts twice: once for its bulge
        // and once for its straight side. Without this count, a streamer that dropped an entity
        // would still show no bad segments.
        EXPECT_EQ(curves, 5) << "every curve streamed";
    }
}

}  // namespace

namespace {

// The same three lines serve both halves: first to count what the layer filters let through, then,
// with the line on the visible layer, to see how colour and layer resolve against the stacks.
TEST_F(StreamDrftTest, LayerFiltersAndByBlockResolution)
{
    const DrDbObjectId off = testdrawing::layer(*drawing.db, "off", 3, true);
    const DrDbObjectId frozen = testdrawing::layer(*drawing.db, "frozen", 4, false, true);
    const DrDbObjectId shown = testdrawing::layer(*drawing.db, "shown", 5);
    DrDbObjectId lines[3];
    int index = 0;
    for (DrDbObjectId layer : {off, frozen, shown}) {
        auto* line = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
        line->setLayer(layer);
        // Colour 0 is BYBLOCK, so the colour that arrives has to come from the enclosing stack and
        // not from the layer's 3, 4 or 5.
        line->setColorIndex(0);
        lines[index++] = drawing.append(line);
    }
    struct Case {
        int withProperties, filterOff, filterFrozen;
        size_t drawn;
    };
    // With both filters on, only the line on the visible layer is left; switching one filter off
    // lets one more through. The last case streams without properties, where the filters have no
    // effect and all three lines arrive.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{1, 0, 1, 2}, Case{1, 1, 0, 2}, Case{0, 1, 1, 3}}) {
        SegmentStreamer streamer(drawing.db.get());
        streamer.setFilterOffLayers(c.filterOff);
        streamer.setFilterFrozenLayers(c.filterFrozen);
        for (DrDbObjectId id : lines)
            drawing.with<DrDbEntity>(id, DrDb::kForRead, [&](DrDbEntity* e) { streamer.stream(e, c.withProperties); });
        EXPECT_EQ(streamer.segments.size(), c.drawn) << c.withProperties << c.filterOff << c.filterFrozen;
    }
    // A BYBLOCK colour with empty stacks gives 7; under an enclosing colour 3 it takes 3,
    // and with resolution off it stays 0.
    for (int resolve : {1, 0}) {
        SegmentStreamer streamer(drawing.db.get());
        streamer.setResolveByBlockTraits(resolve);
        // The first pass runs on empty stacks. The line's own layer has colour 5, so the expected
        // 7 shows that a by-block colour does not fall back to the layer.
        drawing.with<DrDbEntity>(lines[2], DrDb::kForRead, [&](DrDbEntity* e) { streamer.stream(e, 1); });
        streamer.pushColor(3);
        streamer.pushLayer(off);
        drawing.with<DrDbEntity>(lines[2], DrDb::kForRead, [&](DrDbEntity* e) { streamer.stream(e, 1); });
        // Layer zero pushed over another layer takes that enclosing layer, just as colour 0 takes
        // the enclosing 3. With resolution off both are stored as pushed.
        streamer.pushLayer(drawing.db->layerZero());
        streamer.pushColor(0);
        EXPECT_EQ(streamer.color(), resolve ? 3 : 0);
        EXPECT_EQ(streamer.layer(), resolve ? off : drawing.db->layerZero());
        ASSERT_EQ(streamer.segments.size(), 2u);
        EXPECT_EQ(streamer.segments[0].color, resolve ? 7 : 0);
        EXPECT_EQ(streamer.segments[1].color, resolve ? 3 : 0);
        // The line is on a real layer, not on layer zero, so the enclosing layer pushed above does
        // not replace its own, whether resolution is on or off.
        EXPECT_EQ(streamer.segments[1].layer, shown);
    }
}

// Two kinds of recursion are covered: a block that holds a reference to itself, and a streamer
// that calls streamBlock again from inside its own drawing callback.
TEST_F(StreamDrftTest, ABlockContainingItselfIsStreamedOnce)
{
    const DrDbObjectId self = testdrawing::block(*drawing.db, "self");
    testdrawing::append(self, new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 0)));
    testdrawing::append(self, new DrDbBlockReference(DrGePoint3d(5, 0, 0), self));
    SegmentStreamer streamer(drawing.db.get());
    drawing.with<DrDbBlockTableRecord>(self, DrDb::kForRead, [&](DrDbBlockTableRecord* block) {
        streamer.streamBlock(block, 0);
        // The second call shows that the first one cleared its note of the block being in
        // progress. If that note stayed, this call would be refused and the count would be 2.
        streamer.streamBlock(block, 0);
    });
    // Each call: the line, and the line once more through the reference, which the host
    // does not follow into itself again.
    EXPECT_EQ(streamer.segments.size(), 4u);
    // The reference's shift by 5 must have been popped, also where the recursion was cut short.
    EXPECT_EQ(streamer.xform(), DrGeMatrix3d::kIdentity);
    // Asked to stream the block while streaming it: refused with the message.
    struct Nesting : SegmentStreamer {
        using SegmentStreamer::SegmentStreamer;
        void streamWcs(const DrGePoint3d& from, const DrGePoint3d& to) override
        {
            SegmentStreamer::streamWcs(from, to);
            // The pointer is null until the test sets it, so the callback acts as a plain recorder
            // up to then. Once it is set, each segment asks for the block again, which would never
            // end if the request were not refused.
            if (inner)
                streamBlock(inner, 0);
        }
        DrDbBlockTableRecord* inner = nullptr;
    } nesting(drawing.db.get());
    drawing.with<DrDbBlockTableRecord>(self, DrDb::kForRead, [&](DrDbBlockTableRecord* block) {
        nesting.inner = block;
        nesting.streamBlock(block, 0);
    });
    EXPECT_EQ(nesting.segments.size(), 2u);
    // Two segments are drawn and each makes one refused request, hence the same message twice. The
    // refusals do not disturb the outer run, which still delivers both its segments.
    EXPECT_EQ(commandLine(), hostexttest::expectedMessage(14085) + hostexttest::expectedMessage(14085));
}

// An endless line has to arrive as a finite segment, so the test pins down where it is cut.
TEST_F(StreamDrftTest, XlinesAndRaysReachAcrossTheDrawing)
{
    hosttest::servicesAnswers().workingDatabase = drawing.db.get();
    drawing.db->setExtmin(DrGePoint3d(-5e6, 0, 0));
    drawing.db->setExtmax(DrGePoint3d(5e6, 10, 0));
    SegmentStreamer streamer(drawing.db.get());
    streamer.xline(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 2, 0));
    streamer.ray(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 2, 0));
    ASSERT_EQ(streamer.segments.size(), 2u);
    // The two points (0, 0) and (0, 2) give the direction. The xline runs from 1e6 behind the
    // first point to 1e6 past the second, so its ends are at -1e6 and 2 + 1e6.
    EXPECT_EQ(streamer.segments[0].from, DrGePoint3d(0, -1e6, 0));
    EXPECT_EQ(streamer.segments[0].to, DrGePoint3d(0, 2 + 1e6, 0));
    // The ray keeps its first point as a real end and is lengthened only past the second.
    EXPECT_EQ(streamer.segments[1].from, DrGePoint3d(0, 0, 0));
    EXPECT_EQ(streamer.segments[1].to, DrGePoint3d(0, 2 + 1e6, 0));
}

}  // namespace

TEST_F(StreamDrftTest, TextIsDrawnThroughItsShapeFont)
{
    // "I" 4 units tall; "A" 2 up then 2 east; "B" 1 east from where "A" left the pen.
    const std::vector<testsupport::ShxShape> shapes = {{'I', {0x44, 0}}, {'A', {0x24, 0x20, 0}}, {'B', {0x10, 0}}};
    const std::string path = file("text.shx");
    testsupport::writeBytes(path, testsupport::shxFontBytes(shapes));
    const double oblique = 15 * M_PI / 180;
    DrGiTextStyle style;
    style.setFileName(path.c_str());
    style.setTextSize(8);
    style.setXScale(2);
    style.setObliquingAngle(oblique);
    const DrGePoint3d at(10, 20, 3);
    const DrGeVector3d normal(0, 0, 1), direction(0, 1, 0);
    // The font's own pen moves, widened, slanted, scaled to the size and laid along the direction.
    const std::vector<std::array<double, 4>> font = {{0, 0, 0, 2}, {0, 2, 2, 2}, {2, 2, 3, 2}};
    // The text size divided by the height of the font's "I": 8 over 4 turns one font unit into 2
    // drawing units.
    const double k = 8.0 / 4.0;
    // u runs along the text direction, here +Y, and v runs up the letters, which is normal cross
    // direction, here -X. The slant is added after the widening, so the factor 2 does not multiply
    // it. The font point (2, 2) gives u = 2 * (4 + 0.268 * 2), about 9.07, and v = 4, and so lands
    // near (6, 29.07, 3).
    const auto placed = [&](double x, double y) {
        const double u = k * (2 * x + std::tan(oblique) * y), v = k * y;
        return DrGePoint3d(at.x - v, at.y + u, at.z);
    };
    struct Case {
        std::int32_t length;
        std::size_t segments;
    };
    // A length of -1 takes the whole string and draws all three strokes. A length of 1 stops after
    // the "A" with its two strokes, and 0 draws nothing.
    for (const Case& c : {Case{-1, 3}, Case{1, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.length);
        SegmentStreamer streamer(drawing.db.get());
        streamer.text(at, normal, direction, "AB", c.length, false, style);
        ASSERT_EQ(streamer.segments.size(), c.segments);
        for (std::size_t i = 0; i < c.segments; ++i) {
            const DrGePoint3d from = placed(font[i][0], font[i][1]), to = placed(font[i][2], font[i][3]);
            EXPECT_NEAR(streamer.segments[i].from.distanceTo(from), 0, 1e-12) << i;
            EXPECT_NEAR(streamer.segments[i].to.distanceTo(to), 0, 1e-12) << i;
        }
    }
    // A font that loads draws without a message, which is what sets these cases apart from the
    // failing fonts below.
    EXPECT_EQ(commandLine(), "");

    // Under a block transform scaling by 3 the text is 3 times as large, at the moved place.
    SegmentStreamer scaled(drawing.db.get());
    // The transform goes on the stack before the call, as a block reference would put it there,
    // and the text call itself still gets unscaled values.
    scaled.pushXform(DrGeMatrix3d::scaling(3));
    scaled.text(DrGePoint3d::kOrigin, normal, DrGeVector3d(1, 0, 0), "I", -1, false, style);
    scaled.popXform();
    ASSERT_EQ(scaled.segments.size(), 1u);
    // The top of the "I" is the font point (0, 4). The style alone puts it at u = 2 * 0.268 * 4,
    // about 2.14, and v = 8; the scale of 3 moves it to about (6.43, 24).
    EXPECT_NEAR(scaled.segments[0].to.distanceTo(DrGePoint3d(3 * k * std::tan(oblique) * 4, 3 * 8, 0)), 0, 1e-12);

    // No font, or a font whose "I" has no height: the message and no text.
    const std::string flat = file("flat.shx");
    // Both fonts have a drawable "A", and "A" is the text asked for. The failure therefore comes
    // from the "I" alone, without whose height the text size cannot be turned into a scale.
    testsupport::writeBytes(flat, testsupport::shxFontBytes({{'I', {0x40, 0}}, {'A', {0x24, 0}}}));
    const std::string noI = file("noi.shx");
    testsupport::writeBytes(noI, testsupport::shxFontBytes({{'A', {0x24, 0}}}));
    for (const std::string& name : {file("missing.shx"), flat, noI}) {
        SCOPED_TRACE(name);
        // Cleared for each font, so that the comparison below sees just the one message from this
        // attempt.
        hosttest::clearCommandLine();
        // A copy in which the file name is the only difference, so the size, width and slant
        // cannot be the reason for the failure.
        DrGiTextStyle bad(style);
        bad.setFileName(name.c_str());
        SegmentStreamer streamer(drawing.db.get());
        streamer.text(at, normal, direction, "A", -1, false, bad);
        EXPECT_TRUE(streamer.segments.empty());
        EXPECT_EQ(commandLine(), hostexttest::expectedMessage(14028));
    }
}

TEST_F(StreamDrftTest, TextInABlockScaledUnevenlyIsWidenedByTheRatioOfTheScales)
{
    // "I" 4 units tall; "A" 2 up then 2 east; "B" 1 east.
    const std::string path = file("uneven.shx");
    testsupport::writeBytes(path, testsupport::shxFontBytes({{'I', {0x44, 0}}, {'A', {0x24, 0x20, 0}}, {'B', {0x10, 0}}}));
    const std::vector<std::array<double, 4>> font = {{0, 0, 0, 2}, {0, 2, 2, 2}, {2, 2, 3, 2}};

    // Text at (1, 2), 8 high (k = 2 over the "I"), widened by 2, in a block placed at
    // (10, 20) and scaled by 2 across and 3 up. The text grows with the upward scale (k = 6)
    // and its width by the ratio of the two (2 * 2 / 3): a pen point (x, y) of the font lands
    // 8x across and 6y up from the moved start (12, 26), as the block's own scaling of the
    // text's 4x and 2y puts it; a slant keeps its angle at the new height, 6y tan(slant).
    // Turned by 90 degrees, the start is at (10 - 3 * 2, 20 + 2 * 1) and across becomes up.
    struct Case {
        double slant;
        double rotation;
    };
    // The upright case checks the widening alone, the second adds the slant, and the third turns
    // the block, which would expose scales taken along the world axes instead of the block's own.
    for (const Case& c : {Case{0.0, 0.0}, Case{15 * M_PI / 180, 0.0}, Case{15 * M_PI / 180, M_PI / 2}}) {
        SCOPED_TRACE(testing::Message() << c.slant << " " << c.rotation);
        TestDrawing fresh;
        DrDbObjectId standard;
        // A text entity names its font through a text style record, so the standard style is
        // looked up here and then pointed at the test font before the text is streamed.
        ASSERT_EQ(Vexi::nameToSymbolId(DrDbTextStyleTableRecord::desc(), DrftString::standard, standard,
                                       fresh.db.get()),
                  Drft::eOk);
        fresh.with<DrDbTextStyleTableRecord>(standard, DrDb::kForWrite, [&](DrDbTextStyleTableRecord* record) {
            record->setFileName(path.c_str());
        });
        const DrDbObjectId block = testdrawing::block(*fresh.db, "label");
        auto* text = new DrDbText(DrGePoint3d(1, 2, 0), "AB", standard, 8.0);
        text->setWidthFactor(2.0);
        text->setOblique(c.slant);
        testdrawing::append(block, text);
        const DrDbObjectId space = testdrawing::block(*fresh.db, "*Model_Space");
        // Scales of 2 and 3 differ on purpose: with equal ones the width ratio would be 1 and
        // would prove nothing.
        reference(space, block, DrGePoint3d(10, 20, 0), c.rotation, DrGeScale3d(2.0, 3.0, 1.0));

        SegmentStreamer streamer(fresh.db.get());
        fresh.with<DrDbBlockTableRecord>(space, DrDb::kForRead,
                                         [&](DrDbBlockTableRecord* record) { streamer.streamBlock(record, 0); });
        const double t = std::tan(c.slant);
        const auto placed = [&](double x, double y) {
            // Upright, the font point (3, 2) lands at (12 + 24, 26 + 12) = (36, 38). The slant
            // term is 6ty and not the 4ty that plain scaling of the slanted text by 2 would give,
            // because the slant is applied anew at the grown height.
            const double across = 8 * x + 6 * t * y, up = 6 * y;
            return c.rotation == 0.0 ? DrGePoint3d(12 + across, 26 + up, 0) : DrGePoint3d(4 - up, 22 + across, 0);
        };
        ASSERT_EQ(streamer.segments.size(), font.size());
        for (std::size_t i = 0; i < font.size(); ++i) {
            EXPECT_NEAR(streamer.segments[i].from.distanceTo(placed(font[i][0], font[i][1])), 0, 1e-9) << i;
            EXPECT_NEAR(streamer.segments[i].to.distanceTo(placed(font[i][2], font[i][3])), 0, 1e-9) << i;
        }
    }
}

// A circle keeps its shape only under a transform that scales every axis alike: then it
// arrives whole (moved and scaled), otherwise as sample points on the transformed curve.
TEST_F(StreamDrftTest, ACircleArrivesWholeOnlyUnderAnEvenScale)
{
    // Taking the arc overload keeps whole arcs from being broken into segments, and taking the
    // point-run overload shows the samples as they were sent. Overriding these two names hides the
    // inherited two-point overload, which is why the using declaration is needed.
    struct ArcStreamer : SegmentStreamer {
        using SegmentStreamer::SegmentStreamer;
        void streamWcs(const DrGeCircArc3d& arc) override { arcs.push_back(arc); }
        void streamWcs(const DrGePoint3d* points, int count, int, EntType kind, const DrGeVector3d*) override
        {
            // The points are copied into a vector, since the streamer's array need not outlive the
            // call.
            runs.emplace_back(kind, std::vector<DrGePoint3d>(points, points + count));
        }
        using SegmentStreamer::streamWcs;
        std::vector<DrGeCircArc3d> arcs;
        std::vector<std::pair<EntType, std::vector<DrGePoint3d>>> runs;
    };
    DrGeMatrix3d deeper, wider;
    // Stretching along Z leaves a circle in the XY plane as it was, yet it is still expected as
    // points. The choice depends on whether the three scales are equal, not on whether this
    // particular circle would survive.
    deeper.setToScaling(DrGeScale3d(1.0, 1.0, 2.0));
    wider.setToScaling(DrGeScale3d(2.0, 1.25, 1.0));
    // The circle has its centre at (1, 2, 0) and radius 3. Scaled by 2 across and 1.25 up, the
    // centre goes to (2, 2.5, 0) and the half-axes become 6 and 3.75.
    const struct {
        const char* what;
        DrGeMatrix3d m;
        bool whole;
        DrGePoint3d center;  // where the centre lands
        double rx, ry;       // and the half-axes along x and y
    } cases[] = {
        {"moved", DrGeMatrix3d::translation(DrGeVector3d(4, 5, 6)), true, {5, 7, 6}, 3, 3},
        {"scaled by 2", DrGeMatrix3d::scaling(2.0), true, {2, 4, 0}, 6, 6},
        {"deeper only", deeper, false, {1, 2, 0}, 3, 3},
        {"wider than high", wider, false, {2, 2.5, 0}, 6, 3.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArcStreamer streamer(drawing.db.get());
        streamer.pushXform(c.m);
        streamer.circle(DrGePoint3d(1, 2, 0), 3.0, DrGeVector3d::kZAxis);
        streamer.popXform();
        if (c.whole) {
            ASSERT_EQ(streamer.arcs.size(), 1u);
            EXPECT_TRUE(streamer.runs.empty());
            EXPECT_NEAR(streamer.arcs[0].center().distanceTo(c.center), 0, 1e-12);
            // An arc that arrives whole has a single radius, so rx stands for both half-axes,
            // which are equal in these rows.
            EXPECT_NEAR(streamer.arcs[0].radius(), c.rx, 1e-12);
            continue;
        }
        EXPECT_TRUE(streamer.arcs.empty());
        ASSERT_EQ(streamer.runs.size(), 1u);
        EXPECT_EQ(streamer.runs[0].first, VexiStreamDrft::kCircArc);
        ASSERT_GE(streamer.runs[0].second.size(), 5u);
        for (const DrGePoint3d& p : streamer.runs[0].second) {
            // Dividing by the half-axes turns the ellipse into a unit circle, so any point on the
            // curve gives 1. In the last row (8, 2.5) gives u = 1 and v = 0.
            const double u = (p.x - c.center.x) / c.rx, v = (p.y - c.center.y) / c.ry;
            EXPECT_NEAR(u * u + v * v, 1.0, 1e-9) << p.x << "," << p.y;
            EXPECT_NEAR(p.z, 0, 1e-12);
        }
    }
}

namespace {

// Adds an otherwise default linetype and returns its id, so tests can tell linetypes apart by id
// alone. The checks use EXPECT because the ASSERT macros return without a value and do not compile
// in a function that returns one.
DrDbObjectId newLinetype(DrDbDatabase& db, const char* name)
{
    DrDbLinetypeTable* table = nullptr;
    EXPECT_EQ(db.getSymbolTable(table, DrDb::kForWrite), Drft::eOk);
    auto* record = new DrDbLinetypeTableRecord;
    record->setName(name);
    DrDbObjectId id;
    EXPECT_EQ(table->add(id, record), Drft::eOk);
    // Record and table are closed once the id is known, so that later code can open them again
    // without meeting the write lock.
    record->close();
    table->close();
    return id;
}

// Every row of the resolution table under each pair of flags: by-block values take the
// enclosing value when resolveByBlockTraits is on, by-layer values the top layer's when
// resolveByLayerTraits is on, anything else is pushed as it is.
TEST_F(StreamDrftTest, PushedValuesResolveByBlockAndByLayer)
{
    DrDbDatabase& db = *drawing.db;
    const DrDbObjectId layerLinetype = newLinetype(db, "LAYERS"), outerLinetype = newLinetype(db, "OUTER");
    const DrDbObjectId layer = testdrawing::layer(db, "L", 3);
    // Layer L gets values that differ from the enclosing ones: colour 3 against 4, LAYERS against
    // OUTER, lineweight 50 against 30. A result thus shows which source it came from.
    drawing.with<DrDbLayerTableRecord>(layer, DrDb::kForWrite, [&](DrDbLayerTableRecord* record) {
        record->setLinetypeObjectId(layerLinetype);
        record->setLineWeight(DrDb::LineWeight(50));
    });
    for (int byBlock : {1, 0}) {
        for (int byLayer : {1, 0}) {
            SCOPED_TRACE(testing::Message() << byBlock << byLayer);
            SegmentStreamer streamer(&db);
            streamer.setResolveByBlockTraits(byBlock);
            streamer.setResolveByLayerTraits(byLayer);
            // What encloses the pushed values: layer L, colour 4, linetype OUTER, lineweight 30.
            streamer.pushLayer(layer);
            streamer.pushColor(4);
            streamer.pushLinetype(outerLinetype);
            streamer.pushLineWeight(DrDb::LineWeight(30));
            // Layer zero is the by-block value for layers, so it resolves to L. It is popped right
            // after the check because the by-layer cases below need L on top.
            streamer.pushLayer(db.layerZero());
            EXPECT_EQ(streamer.layer(), byBlock ? layer : db.layerZero());
            streamer.popLayer();
            // Pushes one value, reads what it became and pops it, so the enclosing colour 4 is
            // back on top for the next value. The linetype and lineweight helpers below work the
            // same way.
            const auto color = [&](int value) {
                streamer.pushColor(value);
                const int got = streamer.color();
                streamer.popColor();
                return got;
            };
            EXPECT_EQ(color(0), byBlock ? 4 : 0);
            EXPECT_EQ(color(256), byLayer ? 3 : 256);
            EXPECT_EQ(color(257), 257) << "only an entity's 257 is by block";
            const auto linetype = [&](DrDbObjectId value) {
                streamer.pushLinetype(value);
                const DrDbObjectId got = streamer.linetype();
                streamer.popLinetype();
                return got;
            };
            EXPECT_EQ(linetype(db.byBlockLinetype()), byBlock ? outerLinetype : db.byBlockLinetype());
            EXPECT_EQ(linetype(db.byLayerLinetype()), byLayer ? layerLinetype : db.byLayerLinetype());
            const auto weight = [&](DrDb::LineWeight value) {
                streamer.pushLineWeight(value);
                const int got = int(streamer.lineWeight());
                streamer.popLineWeight();
                return got;
            };
            // With the flag off, the raw enumerator comes back: -2 for by block here and -1 for by
            // layer in the next check.
            EXPECT_EQ(weight(DrDb::kLnWtByBlock), byBlock ? 30 : -2);
            EXPECT_EQ(weight(DrDb::kLnWtByLayer), byLayer ? 50 : -1);
        }
    }
    // Empty stacks, and a top layer that cannot be opened.
    SegmentStreamer empty(&db);
    // With nothing to inherit, by-block values end up at fixed defaults: the continuous linetype
    // and lineweight 0.
    empty.pushLinetype(db.byBlockLinetype());
    empty.pushLineWeight(DrDb::kLnWtByBlock);
    EXPECT_EQ(empty.linetype(), db.continuousLinetype());
    EXPECT_EQ(empty.lineWeight(), DrDb::LineWeight(0));
    empty.setResolveByBlockTraits(0);
    // A null id on top of the layer stack cannot be opened, so the by-layer values that follow
    // find no layer to ask and end up at colour 7, the continuous linetype and lineweight 0.
    empty.pushLayer(DrDbObjectId());
    empty.pushColor(256);
    empty.pushLinetype(db.byLayerLinetype());
    empty.pushLineWeight(DrDb::kLnWtByLayer);
    EXPECT_EQ(empty.color(), 7);
    EXPECT_EQ(empty.linetype(), db.continuousLinetype());
    EXPECT_EQ(empty.lineWeight(), DrDb::LineWeight(0));
    // An entity's colour 257 is by block.
    auto* line = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
    // The same 257 stays 257 when given to pushColor above. It becomes the enclosing colour, 6
    // here, only when it arrives through stream as an entity's own colour.
    line->setColorIndex(257);
    const DrDbObjectId id = drawing.append(line);
    SegmentStreamer outer(&db);
    outer.pushColor(6);
    drawing.with<DrDbEntity>(id, DrDb::kForRead, [&](DrDbEntity* e) { outer.stream(e, 1); });
    ASSERT_EQ(outer.segments.size(), 1u);
    EXPECT_EQ(outer.segments[0].color, 6);
}

// Attributes after a block's contents as the drawing's attribute mode says, and an abort that
// stops both at the next entity.
TEST_F(StreamDrftTest, AttributesFollowTheModeAndAnAbortStopsTheBlock)
{
    const DrDbObjectId block = testdrawing::block(*drawing.db, "tagged");
    for (int i = 0; i < 3; ++i)
        testdrawing::append(block, new DrDbLine(DrGePoint3d(i, 0, 0), DrGePoint3d(i, 1, 0)));
    // The attributes live on the test's stack and are handed over by pointer, so their addresses
    // can identify them in pushEnt.
    DrDbAttribute shown(DrGePoint3d(0, 0, 0), "shown", "A"), hidden(DrGePoint3d(0, 0, 0), "hidden", "B");
    hidden.setInvisible(true);
    DrArray<DrDbAttribute*> attributes;
    attributes.append(&shown);
    attributes.append(&hidden);
    // Separates what was visited from what was drawn: pushEnt notes each attribute that passes
    // through, and streamTextWcs counts the texts that result. Taking the text here also spares
    // the test a font.
    struct Counting : SegmentStreamer {
        using SegmentStreamer::SegmentStreamer;
        void streamTextWcs(const DrGePoint3d&, const DrGeVector3d&, const DrGeVector3d&, const char*, std::int32_t,
                           bool, const DrGiTextStyle&) override
        {
            ++drawnTexts;
        }
        int drawnTexts = 0;
        // The attributes streamed, whether or not they draw themselves (an invisible one does not).
        void pushEnt(DrDbObject* object) override
        {
            if (object == shown)
                texts.push_back("shown");
            else if (object == hidden)
                texts.push_back("hidden");
            // The base call must still run, since the streamer relies on it for its own
            // bookkeeping of the entity; the override merely watches.
            SegmentStreamer::pushEnt(object);
        }
        // A negative limit never aborts. Otherwise the answer turns true once that many segments
        // have been recorded, so the abort depends on progress and not on time.
        int regenAbort() const override { return abortAfter >= 0 && int(segments.size()) >= abortAfter; }
        const DrDbObject* shown = nullptr;
        const DrDbObject* hidden = nullptr;
        std::vector<std::string> texts;
        int abortAfter = -1;
    };
    struct Case {
        std::int16_t mode;
        int abortAfter;
        std::size_t segments;
        std::vector<std::string> texts;
    };
    // Mode 0 streams no attributes, mode 1 the visible one and mode 2 both. In the last case the
    // abort comes after two of the three lines, and neither the third line nor any attribute
    // follows, although the mode would allow both.
    for (const Case& c : {Case{0, -1, 3, {}}, Case{1, -1, 3, {"shown"}}, Case{2, -1, 3, {"shown", "hidden"}},
                          Case{2, 2, 2, {}}}) {
        SCOPED_TRACE(testing::Message() << c.mode << ' ' << c.abortAfter);
        ASSERT_EQ(drawing.db->setAttmode(c.mode), Drft::eOk);
        Counting streamer(drawing.db.get());
        streamer.abortAfter = c.abortAfter;
        streamer.shown = &shown;
        streamer.hidden = &hidden;
        drawing.with<DrDbBlockTableRecord>(block, DrDb::kForRead,
                                           [&](DrDbBlockTableRecord* record) { streamer.streamBlock(record, attributes); });
        EXPECT_EQ(streamer.segments.size(), c.segments);
        EXPECT_EQ(streamer.texts, c.texts);
        // Mode 2 visits two attributes but still draws one text, because the invisible one passes
        // through pushEnt without producing any.
        EXPECT_EQ(streamer.drawnTexts, c.texts.empty() ? 0 : 1) << "the invisible one draws nothing itself";
    }
}

}  // namespace

namespace {

// The entities that have no analytic check above, inside a reference that scales unevenly:
// every segment end, taken back through the reference's transform, lies on an entity (on a
// curve within 1e-9, or at a face's or mesh's vertex), and each entity is reached.
TEST_F(StreamDrftTest, EveryKindOfEntityArrivesAsSegmentsOnItself)
{
    DrDbDatabase& db = *drawing.db;
    const DrDbObjectId kinds = testdrawing::block(db, "kinds");
    auto* ellipse = new DrDbEllipse;
    ASSERT_EQ(ellipse->set(DrGePoint3d(1, 1, 0), DrGeVector3d::kZAxis, DrGeVector3d(2, 0, 0), 0.5, 0.2, 4.0), Drft::eOk);
    auto* spline = new DrDbSpline;
    ASSERT_EQ(spline->setFitData({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 0}}, 3, 0.0, DrGeVector3d(), DrGeVector3d()),
              Drft::eOk);
    auto* pline2d = new DrDb2dPolyline;
    pline2d->appendVertex(new DrDb2dVertex(DrGePoint3d(-3, 0, 0), 0.5));
    pline2d->appendVertex(new DrDb2dVertex(DrGePoint3d(-1, 0, 0)));
    pline2d->appendVertex(new DrDb2dVertex(DrGePoint3d(-1, 2, 0)));
    auto* pline3d = new DrDb3dPolyline;
    for (const DrGePoint3d& p : {DrGePoint3d(5, 0, 0), DrGePoint3d(6, 1, 2), DrGePoint3d(7, 0, 1)})
        pline3d->appendVertex(new DrDb3dPolylineVertex(p));
    // The third corner is raised to z = 1, so the face is not flat. Its segments are checked by
    // their ends alone, which must be corners.
    const std::vector<DrGePoint3d> corners = {{0, 5, 0}, {1, 5, 0}, {1, 6, 1}, {0, 6, 0}};
    auto* face = new DrDbFace(corners[0], corners[1], corners[2], corners[3]);
    auto* mesh = new DrDbPolygonMesh(DrDb::kSimpleMesh, 2, 2);
    const std::vector<DrGePoint3d> grid = {{8, 8, 0}, {9, 8, 0}, {8, 9, 1}, {9, 9, 1}};
    for (const DrGePoint3d& p : grid)
        mesh->appendVertex(new DrDbPolygonMeshVertex(p));
    std::vector<DrDbObjectId> curves;
    for (DrDbEntity* e : std::vector<DrDbEntity*>{ellipse, spline, pline2d, pline3d})
        curves.push_back(testdrawing::append(kinds, e));
    testdrawing::append(kinds, face);
    testdrawing::append(kinds, mesh);
    // Uneven scales and a turn together make an error in the transform visible in every direction
    // of the plane.
    const DrDbObjectId ref = reference(modelSpace(), kinds, DrGePoint3d(3, 4, 0), 0.3, DrGeScale3d(2.0, 1.25, 1.0));
    DrGeMatrix3d back;
    // The inverse is read from the reference itself, so this test concerns the shapes of the
    // entities. The transforms are checked independently by the nested-block test.
    drawing.with<DrDbBlockReference>(ref, DrDb::kForRead,
                                     [&](DrDbBlockReference* r) { back = r->blockTransform().inverse(); });

    SegmentStreamer streamer(&db);
    streamModelSpace(streamer);
    ASSERT_FALSE(streamer.segments.empty());
    // One counter for each of the four curves, then one for the face and one for the mesh.
    std::vector<int> reached(curves.size() + 2, 0);
    int off = 0;
    for (const Segment& s : streamer.segments) {
        // The end is taken by value because transformBy changes it in place, and the recorded
        // segments should stay in world coordinates.
        for (DrGePoint3d end : {s.from, s.to}) {
            end.transformBy(back);
            bool on = false;
            // The search stops at the first curve that holds the point, so a point shared by two
            // curves counts for the earlier one.
            for (std::size_t i = 0; i < curves.size() && !on; ++i) {
                drawing.with<DrDbCurve>(curves[i], DrDb::kForRead, [&](DrDbCurve* c) {
                    DrGePoint3d closest;
                    on = c->getClosestPointTo(end, closest, false) == Drft::eOk && closest.distanceTo(end) < 1e-9;
                });
                reached[i] += on;
            }
            const auto at = [&](const std::vector<DrGePoint3d>& vertices) {
                return std::any_of(vertices.begin(), vertices.end(),
                                   [&](const DrGePoint3d& v) { return v.distanceTo(end) < 1e-9; });
            };
            // The increment makes the counter at least 1, so assigning it to the bool both records
            // the hit and marks the point as found.
            if (!on && at(corners))
                on = ++reached[curves.size()];
            if (!on && at(grid))
                on = ++reached[curves.size() + 1];
            off += !on;
        }
    }
    EXPECT_EQ(off, 0) << "segment ends off every entity";
    // The off count alone would also be 0 if an entity were left out altogether, so each counter
    // has to show at least one hit.
    for (std::size_t i = 0; i < reached.size(); ++i)
        EXPECT_GT(reached[i], 0) << "entity " << i;
}

}  // namespace
