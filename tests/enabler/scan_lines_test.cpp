// Scan lines of standard definitions drawn by the enabler's own renderers: every
// organisation and orientation against ImageMagick's nearest-neighbour sampling, through
// the caller's buffer and through a buffer made for the answer; the request's geometry
// (row sizes, offsets, clip boundaries), palettes, progress and the user's Escape; and
// requests that cannot be served.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "enabler/override/scan_lines.h"
#include "formats/framework/kept_decoders.h"
#include "host/drdb/host_services.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "platform/key_queue.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::Answer;

using overridetest::EnablerTest;
using PixaTest::runCommand;

constexpr int kWidth = 7, kHeight = 5;
// The palette source's colours, in the order Pillow stores them.
const std::array<std::array<std::uint8_t, 3>, 6> kPaletteColors = {
    {{200, 30, 40}, {20, 180, 60}, {30, 40, 220}, {250, 220, 10}, {10, 10, 10}, {240, 240, 240}}};

// What ImageMagick's nearest sampling gives for each row and column order, by code.
const char* const kOrientationOps[8] = {"",           "-flip",        "-flop",       "-rotate 180",
                                        "-transpose", "-rotate 270", "-rotate 90", "-transverse"};

// Three 7 x 5 sources (distinct colours, two-level ink and paper, six palette colours) and,
// for each, ImageMagick's 300% sample in every orientation as raw RGB.
PixaTest::SharedFixture g_sources("enabler-scan-lines", [](const std::string& folder) {
    std::string palette;
    for (const auto& c : kPaletteColors) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "(%d,%d,%d),", c[0], c[1], c[2]);
        palette += entry;
    }
    const std::string script =
        "from PIL import Image\n"
        "import sys\n"
        "d = sys.argv[1]\n"
        "w, h = 7, 5\n"
        "rgb = Image.new('RGB', (w, h))\n"
        "rgb.putdata([(37 * i % 256, 255 - 29 * i % 256, 91 * i % 256) for i in range(w * h)])\n"
        "rgb.save(d + '/rgb.tif')\n"
        "ink = Image.new('1', (w, h))\n"
        "ink.putdata([255 if (x * 3 + y * 5) % 4 else 0 for y in range(h) for x in range(w)])\n"
        "ink.save(d + '/ink.tif')\n"
        "colors = [" + palette + "]\n"
        "pal = Image.new('P', (w, h))\n"
        "pal.putpalette([v for c in colors for v in c])\n"
        "pal.putdata([(x + 2 * y) % len(colors) for y in range(h) for x in range(w)])\n"
        "pal.save(d + '/palette.tif')\n"
        "pal.save(d + '/palette.png')\n"
        "for name, im in (('rgb', rgb), ('ink', ink), ('palette', pal)):\n"
        "    open(d + '/' + name + '.raw', 'wb').write(im.convert('RGB').tobytes())\n";
    if (!PixaTest::writeFileBytes(folder + "/make.py", PixaTest::Bytes(script.begin(), script.end())) ||
        !runCommand("/usr/bin/python3 '" + folder + "/make.py' '" + folder + "'"))
        return false;
    for (const char* source : {"rgb", "ink", "palette"})
        for (int code = 0; code < 8; ++code)
            // Pillow writes TIFF colour maps as 8-bit values times 256, which ImageMagick reads
            // a level darker: the palette image's reference comes from its PNG twin.
            if (!runCommand(enablertest::kConvert + " '" + folder + "/" + source +
                            (std::string(source) == "palette" ? ".png" : ".tif") + "' -sample 300% " +
                            kOrientationOps[code] + " -depth 8 'rgb:" + folder + "/" + source + "-" +
                            std::to_string(code) + ".rgb'"))
                return false;
    return true;
});

// Image pixels to screen pixels at a scale, pixel centres on whole numbers.
DrGeMatrix2d scaling(double s)
{
    DrGeMatrix2d m;
    m.entry[0][0] = m.entry[1][1] = s;
    m.entry[0][2] = m.entry[1][2] = 0.5 * s - 0.5;
    return m;
}

// A request for a width x height screen rectangle, rows in the organisation and order.
DrGiRequestScanLines requestOf(int width, int height, int organization, int orientation = 0)
{
    DrGiRequestScanLines request;
    request.pixelMaxX = width - 1;
    request.pixelMaxY = height - 1;
    request.organization = DrGiImageOrg(organization);
    request.orientation = DrGiImageOrient(orientation);
    request.background = 0xFFFFFF;
    request.foreground = 0;
    request.engineBypass = 1;
    return request;
}

// One output pixel as red, green and blue, by organisation; palette indexes through the
// host's palette, bits as ink (black) and paper (white).
std::array<std::uint8_t, 3> colorAt(const std::uint8_t* row, int x, int organization, const std::uint8_t* palette)
{
    const std::uint8_t* p = row + 4 * x;
    switch (organization) {
    case 0: {
        const std::uint8_t v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        return {v, v, v};
    }
    case 1: return {palette[3 * row[x]], palette[3 * row[x] + 1], palette[3 * row[x] + 2]};
    case 4: return {p[2], p[1], p[0]};
    case 5: return {p[1], p[2], p[3]};
    case 6: return {p[3], p[2], p[1]};
    case 7: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 8: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    default: return {p[0], p[1], p[2]};
    }
}

int rowBytesOf(int width, int organization)
{
    switch (organization) {
    case 0: return (width + 7) / 8;
    case 1: return width;
    case 7:
    case 8: return 3 * width;
    default: return 4 * width;
    }
}

class ScanLines : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        ASSERT_FALSE(g_sources.folder().empty());
        platform::clearMessageQueue();
        hosttest::clearMeterCalls();
    }
    void TearDown() override
    {
        platform::clearMessageQueue();
        EnablerTest::TearDown();
    }

    DrDbObjectId loaded(const std::string& source)
    {
        const DrDbObjectId id = addDefinition(source, g_sources.file(source + ".tif"));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        definition->close();
        return id;
    }

    Answer draw(DrDbObjectId id, const DrGiRequestScanLines& request, const DrGeMatrix2d& pixelToScreen,
                DrArray<DrGePoint2d>* clip = nullptr, int quickDraw = 1, int transparent = 0)
    {
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
        Answer answer(definition->makeScanLines(&request, pixelToScreen, clip, quickDraw, transparent, 50, 50, 0));
        definition->close();
        return answer;
    }

    // The host palette of organisation 1 cases: the palette source's colours, then magenta,
    // far from all of them, so that no nearest-colour search can take another entry.
    static std::vector<std::uint8_t> hostPalette()
    {
        std::vector<std::uint8_t> palette;
        for (const auto& c : kPaletteColors)
            palette.insert(palette.end(), c.begin(), c.end());
        for (int i = int(kPaletteColors.size()); i < 256; ++i)
            palette.insert(palette.end(), {255, 0, 255});
        return palette;
    }
};

// Which source serves an organisation: bits from ink and paper, indexes from the palette
// image, colours from the RGB one.
const char* sourceFor(int organization) { return organization == 0 ? "ink" : organization == 1 ? "palette" : "rgb"; }

TEST_F(ScanLines, EveryOrganisationAndOrientationEqualsNearestSamplingThroughBothDeliveries)
{
    std::vector<std::uint8_t> palette = hostPalette();
    const int screenW = 3 * kWidth, screenH = 3 * kHeight;
    for (int organization : {0, 1, 3, 4, 5, 6, 7, 8}) {
        const DrDbObjectId id = loaded(sourceFor(organization));
        for (int orientation = 0; orientation < 8; ++orientation) {
            const PixaTest::Bytes expected = PixaTest::readFileBytes(
                g_sources.file(std::string(sourceFor(organization)) + "-" + std::to_string(orientation) + ".rgb"));
            const bool odd = orientation >= 4;
            const int bufW = odd ? screenH : screenW, bufH = odd ? screenW : screenH;
            ASSERT_EQ(expected.size(), size_t(bufW * bufH * 3));
            // Rows exactly as long as the organisation needs, which is no multiple of 8, and
            // guard bytes after the last.
            const int callerRowBytes = rowBytesOf(bufW, organization);
            for (bool callersBuffer : {false, true}) {
                SCOPED_TRACE("organisation " + std::to_string(organization) + ", orientation " +
                             std::to_string(orientation) + (callersBuffer ? ", caller's buffer" : ", made buffer"));
                DrGiRequestScanLines request = requestOf(screenW, screenH, organization, orientation);
                request.paletteBits = 8;
                request.palette = palette.data();
                request.paletteRequest = 0;
                std::vector<std::uint8_t> buffer(size_t(callerRowBytes) * bufH + 16, 0x5A);
                if (callersBuffer) {
                    request.buffer = buffer.data();
                    request.bufferRowBytes = callerRowBytes;
                    request.bufferRows = bufH;
                } else {
                    request.deliveryMode = orientation % 2;  // bypassing the engine either way
                }
                Answer answer = draw(id, request, scaling(3));
                ASSERT_NE(answer, nullptr);
                ASSERT_EQ(answer->status, 0);
                EXPECT_EQ(answer->failed, 0);
                const std::uint8_t* rows = callersBuffer ? buffer.data() : answer->pixelBuffer;
                const int rowBytes = callersBuffer ? callerRowBytes : answer->rowBytes;
                if (callersBuffer) {
                    EXPECT_EQ(answer->pixelBuffer, nullptr);
                    for (size_t i = buffer.size() - 16; i < buffer.size(); ++i)
                        ASSERT_EQ(buffer[i], 0x5A) << "written past the buffer";
                } else {
                    ASSERT_NE(rows, nullptr);
                    EXPECT_EQ(rowBytes, (rowBytesOf(bufW, organization) + 3) / 4 * 4);
                    EXPECT_EQ(answer->bufferBytes, rowBytes * bufH);
                }
                int wrong = 0;
                for (int y = 0; y < bufH; ++y)
                    for (int x = 0; x < bufW; ++x) {
                        const auto c = colorAt(rows + size_t(y) * rowBytes, x, organization, palette.data());
                        const std::uint8_t* e = &expected[(size_t(y) * bufW + x) * 3];
                        wrong += c[0] != e[0] || c[1] != e[1] || c[2] != e[2];
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// The rectangle sits at the bottom of a taller buffer, rows bufferRowBytes apart whatever
// their alignment; rows that would leave the buffer are refused and nothing is written.
TEST_F(ScanLines, TheCallersBufferTakesTheRectangleAtItsOffset)
{
    const DrDbObjectId id = loaded("rgb");
    // 21 x 100 screen pixels of the image at 20 times, placed from column 2 in a buffer of
    // 400 rows of 30 pixels and a 4-byte tail.
    const int rowBytes = 4 * 30 + 4;
    std::vector<std::uint8_t> buffer(size_t(rowBytes) * 400, 0x11);
    DrGiRequestScanLines request = requestOf(21, 100, 3);
    request.pixelMinX = 2;
    request.pixelMaxX = 22;
    request.buffer = buffer.data();
    request.bufferRowBytes = rowBytes;
    request.bufferRows = 400;
    Answer answer = draw(id, request, scaling(20));
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->status, 0);
    for (int y = 0; y < 400; ++y) {
        const std::uint8_t* row = &buffer[size_t(y) * rowBytes];
        for (int x = 0; x < 30; ++x) {
            const bool written = y >= 300 && x >= 2 && x < 23;
            ASSERT_EQ(row[4 * x + 3] == 255, written) << x << "," << y;
        }
        ASSERT_EQ(row[4 * 30], 0x11) << "row tail written at " << y;
    }

    // One row more than the buffer holds above the rectangle's bottom.
    std::vector<std::uint8_t> small(size_t(rowBytes) * 99, 0x22);
    request.buffer = small.data();
    request.bufferRows = 99;
    answer = draw(id, request, scaling(20));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->failed, 1);
    EXPECT_EQ(answer->status, 1);
    EXPECT_EQ(answer->pixelBuffer, nullptr);
    EXPECT_EQ(small, std::vector<std::uint8_t>(small.size(), 0x22));
    // Wider than the buffer's rows.
    request.buffer = buffer.data();
    request.bufferRows = 400;
    request.bufferRowBytes = 4 * 22;
    answer = draw(id, request, scaling(20));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->failed, 1);

    // Packed three-byte pixels start three bytes a pixel in.
    const PixaTest::Bytes expected = PixaTest::readFileBytes(g_sources.file("rgb-0.rgb"));
    std::vector<std::uint8_t> packed(75 * 15, 0x44);
    DrGiRequestScanLines rgb = requestOf(21, 15, 8);
    rgb.pixelMinX = 2;
    rgb.pixelMaxX = 22;
    rgb.buffer = packed.data();
    rgb.bufferRowBytes = 75;
    rgb.bufferRows = 15;
    answer = draw(id, rgb, scaling(3));
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->status, 0);
    for (int y = 0; y < 15; ++y)
        for (int i = 0; i < 75; ++i) {
            const std::uint8_t want = i >= 6 && i < 69 ? expected[size_t(y) * 63 + size_t(i - 6)] : 0x44;
            ASSERT_EQ(packed[size_t(y) * 75 + size_t(i)], want) << i << "," << y;
        }
}

TEST_F(ScanLines, MadeBuffersHaveRowsPaddedToFourBytes)
{
    struct Case {
        const char* source;
        int organization, width, rowBytes;
    } cases[] = {{"ink", 0, 33, 8}, {"rgb", 3, 3, 12}, {"rgb", 7, 5, 16}, {"palette", 1, 6, 8}};
    std::vector<std::uint8_t> palette = hostPalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.organization);
        const DrDbObjectId id = loaded(c.source);
        DrGiRequestScanLines request = requestOf(c.width, 4, c.organization);
        request.paletteBits = 8;
        request.palette = palette.data();
        request.paletteRequest = 0;
        Answer answer = draw(id, request, scaling(5));
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->status, 0);
        EXPECT_EQ(answer->rowBytes, c.rowBytes);
        EXPECT_EQ(answer->bufferBytes, 4 * c.rowBytes);
    }
    // Turned a quarter, 300 x 200 screen pixels make 200 x 300 buffer pixels.
    const DrDbObjectId id = loaded("rgb");
    for (int orientation = 4; orientation < 8; ++orientation) {
        Answer answer = draw(id, requestOf(300, 200, 3, orientation), scaling(50));
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->status, 0);
        EXPECT_EQ(answer->rowBytes, 800);
        EXPECT_EQ(answer->bufferBytes, 800 * 300);
    }
}

// The clip boundary in image pixels, moved into the buffer: no common area draws nothing,
// a boundary around the whole buffer draws it unclipped, a partial one only inside. At
// twice the size the buffer's edges fall on quarter pixels of the image.
TEST_F(ScanLines, ClipBoundariesByTheClippersCondition)
{
    const DrDbObjectId id = loaded("rgb");
    auto box = [](double x0, double y0, double x1, double y1) {
        DrArray<DrGePoint2d> points;
        for (DrGePoint2d p : {DrGePoint2d(x0, y0), DrGePoint2d(x1, y0), DrGePoint2d(x1, y1), DrGePoint2d(x0, y1)})
            points.append(p);
        return points;
    };
    const DrGiRequestScanLines request = requestOf(14, 10, 3);
    Answer plain = draw(id, request, scaling(2));
    ASSERT_EQ(plain->status, 0);

    // Outside (condition 3) and touching the right edge only (condition 5).
    for (DrArray<DrGePoint2d> clip : {box(20, 20, 30, 30), box(6.75, -0.25, 9, 4.75)}) {
        Answer answer = draw(id, request, scaling(2), &clip);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->status, 0);
        EXPECT_EQ(answer->pixelBuffer, nullptr);
        EXPECT_EQ(answer->failed + answer->cancelled, 0);
    }
    // Around everything (condition 4): as without a boundary.
    DrArray<DrGePoint2d> around = box(-5, -5, 20, 20);
    Answer whole = draw(id, request, scaling(2), &around);
    ASSERT_EQ(whole->status, 0);
    ASSERT_EQ(whole->bufferBytes, plain->bufferBytes);
    EXPECT_EQ(std::memcmp(whole->pixelBuffer, plain->pixelBuffer, size_t(plain->bufferBytes)), 0);

    // The left part: image columns 0 to 2 are buffer columns 0 to 5.
    DrArray<DrGePoint2d> left = box(-0.5, -0.5, 2.5, 4.5);
    Answer part = draw(id, request, scaling(2), &left);
    ASSERT_EQ(part->status, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x) {
            const std::uint8_t* got = part->pixelBuffer + y * part->rowBytes + 4 * x;
            const std::uint8_t* full = plain->pixelBuffer + y * plain->rowBytes + 4 * x;
            if (x < 6)
                ASSERT_EQ(std::memcmp(got, full, 4), 0) << x << "," << y;
            else
                ASSERT_EQ(got[3], 0) << "outside the clip at " << x << "," << y;
        }

    // Into the caller's buffer, in an organisation with alpha first: outside stays untouched.
    std::vector<std::uint8_t> buffer(14 * 4 * 10, 0x33);
    DrGiRequestScanLines into = requestOf(14, 10, 5);
    into.buffer = buffer.data();
    into.bufferRowBytes = 14 * 4;
    into.bufferRows = 10;
    left = box(-0.5, -0.5, 2.5, 4.5);
    Answer caller = draw(id, into, scaling(2), &left);
    ASSERT_EQ(caller->status, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x)
            ASSERT_EQ(buffer[size_t(y) * 56 + 4 * x] == 0x33, x >= 6) << x << "," << y;
}

TEST_F(ScanLines, ClipBoundaryConditionsAndOrientationTransforms)
{
    DrGiRequestScanLines request = requestOf(301, 201, 3);
    const double W = 300, H = 200;
    const struct {
        int code;
        double x, y;  // where screen point (10, 20) goes
    } cases[] = {{0, 10, 20},        {1, 10, H - 20},     {2, W - 10, 20}, {3, W - 10, H - 20},
                 {4, 20, 10},        {5, 20, W - 10},     {6, H - 20, 10}, {7, H - 20, W - 10}, {9, 10, 20}};
    for (const auto& c : cases) {
        request.orientation = DrGiImageOrient(c.code);
        DrGePoint2d p(10, 20);
        p.transformBy(screenToBufTransform(&request));
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.code;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.code;
    }

    DrArray<DrGePoint2d>* clipped = reinterpret_cast<DrArray<DrGePoint2d>*>(1);
    EXPECT_EQ(clipClipBoundary(DrGeMatrix2d(), 10, 10, nullptr, clipped), Drft::eOk);
    EXPECT_EQ(clipped, nullptr);
    // Two points are no polygon: the clipper refuses them.
    DrArray<DrGePoint2d> line;
    line.append(DrGePoint2d(1, 1));
    line.append(DrGePoint2d(5, 5));
    EXPECT_EQ(clipClipBoundary(DrGeMatrix2d(), 10, 10, &line, clipped), Drft::eInvalidInput);
    EXPECT_EQ(clipped, nullptr);
}

TEST_F(ScanLines, OnePaletteBitIsServedAsBitsWithTransparentPaper)
{
    const DrDbObjectId id = loaded("ink");
    const PixaTest::Bytes expected = PixaTest::readFileBytes(g_sources.file("ink-0.rgb"));
    for (int transparent : {0, 1}) {
        SCOPED_TRACE(transparent);
        std::vector<std::uint8_t> buffer(3 * 15, 0xFF);
        DrGiRequestScanLines request = requestOf(21, 15, 1);
        request.paletteBits = 1;
        request.buffer = buffer.data();
        request.bufferRowBytes = 3;
        request.bufferRows = 15;
        Answer answer = draw(id, request, scaling(3), nullptr, 1, transparent);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->status, 0);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x) {
                const bool ink = expected[(size_t(y) * 21 + x) * 3] == 0;
                const bool set = (buffer[size_t(y) * 3 + (x >> 3)] >> (7 - (x & 7))) & 1;
                // Transparent paper is not written: the buffer's set bits stay.
                ASSERT_EQ(set, ink || transparent) << x << "," << y;
            }
    }
}

// The own paste: blue, green, red, alpha rows straight into the caller's buffer, paper in
// the background colour, left out only when the entity is drawn transparent (flag 1). The
// request reaches 3 pixels past the image's right and lower edges: the paste writes only
// where the image is.
TEST_F(ScanLines, TheOwnPasteLeavesThePaperOutOnlyForTransparentOne)
{
    const DrDbObjectId id = loaded("ink");
    const PixaTest::Bytes expected = PixaTest::readFileBytes(g_sources.file("ink-0.rgb"));
    constexpr int kW = 24, kH = 18;
    for (int transparent : {0, 1, 2}) {
        SCOPED_TRACE(transparent);
        std::vector<std::uint8_t> buffer(4 * kW * kH, 0x33);
        DrGiRequestScanLines request = requestOf(kW, kH, 4);
        request.background = 0x102030;  // red 0x30, green 0x20, blue 0x10
        request.buffer = buffer.data();
        request.bufferRowBytes = 4 * kW;
        request.bufferRows = kH;
        Answer answer = draw(id, request, scaling(3), nullptr, 1, transparent);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->status, 0);
        EXPECT_EQ(answer->pixelBuffer, nullptr);
        using Pixel = std::vector<std::uint8_t>;
        const Pixel ink = {0, 0, 0, 255};
        const Pixel paper = transparent == 1 ? Pixel(4, 0x33) : Pixel{0x10, 0x20, 0x30, 255};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x < 21 && y < 15;
                const bool inked = inside && expected[(size_t(y) * 21 + x) * 3] == 0;
                const auto* got = &buffer[(size_t(y) * kW + x) * 4];
                ASSERT_EQ(Pixel(got, got + 4), inked ? ink : inside ? paper : Pixel(4, 0x33)) << x << "," << y;
            }
    }
}

// Contours of the request clip only when the first has three vertices or more.
TEST_F(ScanLines, ContoursWhoseFirstIsNoPolygonClipNothing)
{
    const DrDbObjectId id = loaded("rgb");
    DrGiRequestScanLines request = requestOf(14, 10, 3);
    Answer plain = draw(id, request, scaling(2));
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->status, 0);
    // A line, then a square over the left half.
    std::int32_t points[] = {0, 0, 13, 9, 0, 0, 7, 0, 7, 10, 0, 10};
    std::int32_t sizes[] = {2, 4};
    request.contourPoints = points;
    request.contourCount = 2;
    request.contourSizes = sizes;
    Answer contoured = draw(id, request, scaling(2));
    ASSERT_NE(contoured, nullptr);
    ASSERT_EQ(contoured->status, 0);
    ASSERT_EQ(contoured->bufferBytes, plain->bufferBytes);
    EXPECT_EQ(std::memcmp(contoured->pixelBuffer, plain->pixelBuffer, size_t(plain->bufferBytes)), 0);
}

TEST_F(ScanLines, AGeneratedPaletteIsWrittenBackIntoTheRequest)
{
    const DrDbObjectId id = loaded("palette");
    std::vector<std::uint8_t> palette(3 * 256, 0x77);
    DrGiRequestScanLines request = requestOf(21, 15, 1);
    request.paletteBits = 8;
    request.paletteRequest = -1;
    request.paletteMode = 1;
    request.palette = palette.data();
    Answer answer = draw(id, request, scaling(3));
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(answer->status, 0);
    // The image's own palette comes back (as many entries as it has), and its indexes map to it.
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    const auto* model = dynamic_cast<const Pixa::RgbPaletteModel*>(overrideOf(definition)->imageDataModelA());
    definition->close();
    ASSERT_NE(model, nullptr);
    const int count = model->numEntries();
    ASSERT_GE(count, int(kPaletteColors.size()));
    ASSERT_LE(count, 256);
    for (size_t i = 0; i < kPaletteColors.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(palette[3 * i + c], kPaletteColors[i][c]) << i;
    for (size_t i = 3 * size_t(count); i < palette.size(); ++i)
        ASSERT_EQ(palette[i], 0x77) << "written past the palette at " << i;
    const PixaTest::Bytes expected = PixaTest::readFileBytes(g_sources.file("palette-0.rgb"));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 21; ++x) {
            const auto c = colorAt(answer->pixelBuffer + y * answer->rowBytes, x, 1, palette.data());
            ASSERT_EQ(c[0], expected[(size_t(y) * 21 + x) * 3]) << x << "," << y;
        }
}

// Progress is shown from 1,000,000 pixels on; Escape pressed while it shows stops the
// delivery: the answer is cancelled without pixels, and rows in a caller's buffer stay.
TEST_F(ScanLines, ProgressFromAMillionPixelsAndEscapeCancels)
{
    const DrDbObjectId id = loaded("rgb");
    for (const auto& [width, height, shown] : {std::tuple{999, 1001, false}, std::tuple{1000, 1000, true}}) {
        SCOPED_TRACE(width);
        hosttest::clearMeterCalls();
        Answer answer = draw(id, requestOf(width, height, 3), scaling(150));
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->status, 0);
        bool started = false;
        for (const hosttest::MeterCall& call : hosttest::meterCalls())
            started = started || call.call == "start";
        EXPECT_EQ(started, shown);
    }

    // Escape waits in the queue for a request too small to show progress.
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    Answer small = draw(id, requestOf(999, 1001, 3), scaling(150));
    EXPECT_EQ(small->status, 0);
    EXPECT_EQ(platform::queuedMessageCount(), 1u);

    Answer made = draw(id, requestOf(1000, 1000, 3), scaling(150));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->cancelled, 1);
    EXPECT_EQ(made->failed, 0);
    EXPECT_EQ(made->pixelBuffer, nullptr);

    std::vector<std::uint8_t> buffer(size_t(4000) * 1000, 0);
    DrGiRequestScanLines into = requestOf(1000, 1000, 4);
    into.buffer = buffer.data();
    into.bufferRowBytes = 4000;
    into.bufferRows = 1000;
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    Answer caller = draw(id, into, scaling(150));
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(caller->cancelled, 1);
    EXPECT_EQ(caller->failed, 0);
}

TEST_F(ScanLines, RequestsThatCannotBeServed)
{
    const DrDbObjectId id = loaded("palette");
    DrGeMatrix2d singular;
    singular.entry[0][0] = 0;
    EXPECT_EQ(draw(id, requestOf(21, 15, 3), singular), nullptr);

    std::vector<std::uint8_t> palette = hostPalette();
    struct Case {
        const char* what;
        DrGiRequestScanLines request;
        DrGeMatrix2d toScreen;
    };
    std::vector<Case> cases;
    for (int organization : {2, 9, -1})
        cases.push_back({"organisation", requestOf(21, 15, organization), scaling(3)});
    DrGeMatrix2d away = scaling(3);
    away.entry[0][2] = 5000;
    cases.push_back({"an image the rectangle does not show", requestOf(21, 15, 3), away});
    for (int bits : {0, 9, 16}) {
        DrGiRequestScanLines wide = requestOf(21, 15, 1);
        wide.paletteBits = std::int16_t(bits);
        wide.palette = palette.data();
        cases.push_back({"palette bits", wide, scaling(3)});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = draw(id, c.request, c.toScreen);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->failed, 1);
        EXPECT_EQ(answer->cancelled, 0);
        EXPECT_EQ(answer->status, 1);
        EXPECT_EQ(answer->pixelBuffer, nullptr);
    }

    // A definition without a loadable image answers nothing.
    const DrDbObjectId missing = addDefinition("missing");
    EXPECT_EQ(draw(missing, requestOf(21, 15, 3), scaling(3)), nullptr);
}

// One-strip pictures large enough to be read as a display needs them, a band of rows at a
// time, drawn as DISPLAY, QUICK and ENGINE draw them: once the rows are delivered no frame
// keeps its decoder, nor the strip it decoded whole for the bands.
TEST_F(ScanLines, NoDecoderIsKeptOnceTheRowsAreDelivered)
{
    PixaTest::TemporaryFolder pictures;
    std::vector<DrDbObjectId> ids;
    for (const char* name : {"a", "b"}) {
        const std::string path = pictures.file(std::string(name) + ".tif");
        ASSERT_TRUE(runCommand("pgmramp -diagonal 1100 1000 | pnmtotiff -packbits -rowsperstrip 1000 > '" + path +
                               "' 2>/dev/null"));
        ids.push_back(addDefinition(name, path));
        auto* definition = open<DrDbRasterImageDef>(ids.back(), DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        definition->close();
    }
    for (const auto& [quickDraw, engine] : {std::pair{0, false}, {1, false}, {1, true}}) {
        SCOPED_TRACE(engine ? "engine" : quickDraw ? "quick" : "filtered");
        DrGiRequestScanLines request = requestOf(22, 20, 4);
        request.paletteBits = 32;
        request.engineBypass = engine ? 0 : 1;
        request.deliveryMode = engine ? 1 : 0;
        for (const DrDbObjectId id : ids) {
            Answer answer = draw(id, request, scaling(0.02), nullptr, quickDraw);
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->status, 0);
            EXPECT_EQ(PixaFormats::keptDecoderBytes(), 0u);
        }
    }
}

}  // namespace

namespace {

// Image pixels to screen pixels: turned by the angle about the image's centre, placed in
// the middle of a size x size screen, pixel centres on whole numbers.
DrGeMatrix2d turning(double degrees, int size)
{
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double cx = (kWidth - 1) / 2.0, cy = (kHeight - 1) / 2.0, mid = (size - 1) / 2.0;
    DrGeMatrix2d m;
    m.entry[0][0] = 2 * c, m.entry[0][1] = -2 * s, m.entry[0][2] = mid - 2 * (c * cx - s * cy);
    m.entry[1][0] = 2 * s, m.entry[1][1] = 2 * c, m.entry[1][2] = mid - 2 * (s * cx + c * cy);
    return m;
}

}  // namespace

// Turned images in every organisation: around the image the rows hold what stands for
// nothing (paper, the fill index, transparent or background white), never the image's own
// clear value; a quick display samples the nearest source pixel exactly.
TEST_F(ScanLines, AroundATurnedImageIsNothingAndAQuickTurnSamplesTheNearestPixel)
{
    std::vector<std::uint8_t> palette = hostPalette();
    constexpr int kSize = 24;
    for (const char* source : {"ink", "palette", "rgb"}) {
        const DrDbObjectId id = loaded(source);
        const PixaTest::Bytes pixels = PixaTest::readFileBytes(g_sources.file(std::string(source) + ".raw"));
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 3));
        for (int organization : {0, 1, 3, 5, 7}) {
            for (double degrees : {15.0, 30.0, -45.0, 90.0, 180.0}) {
                for (int quick : {0, 1})
                for (int transparent : {0, 1}) {
                    SCOPED_TRACE(std::string(source) + ", organisation " + std::to_string(organization) + ", " +
                                 std::to_string(degrees) + " degrees" + (quick ? ", quick" : "") +
                                 (transparent ? ", transparent" : ""));
                    DrGiRequestScanLines request = requestOf(kSize, kSize, organization);
                    request.paletteBits = 8;
                    request.palette = palette.data();
                    // Magenta: no colour of any image lands on it.
                    request.fillIndex = 6;
                    const DrGeMatrix2d m = turning(degrees, kSize);
                    Answer answer = draw(id, request, m, nullptr, quick, transparent);
                    ASSERT_NE(answer, nullptr);
                    ASSERT_EQ(answer->status, 0);
                    const DrGeMatrix2d back = m.inverse();
                    int stray = 0, unlike = 0;
                    for (int y = 0; y < kSize; ++y)
                        for (int x = 0; x < kSize; ++x) {
                            const std::uint8_t* row = answer->pixelBuffer + size_t(y) * answer->rowBytes;
                            const auto c = colorAt(row, x, organization, palette.data());
                            DrGePoint2d p(x, y);
                            p.transformBy(back);
                            // Farther than half a screen pixel outside the image's edges.
                            if (p.x < -0.75 || p.y < -0.75 || p.x > kWidth - 0.25 || p.y > kHeight - 0.25) {
                                const std::uint8_t* alpha = organization == 3 ? row + 4 * x + 3
                                                            : organization == 5 ? row + 4 * x : nullptr;
                                // Transparent where the rows have alpha and the drawing is
                                // transparent, else the background.
                                const bool white = c[0] == 255 && c[1] == 255 && c[2] == 255;
                                const bool nothing = organization == 1 ? row[x] == 6
                                                     : alpha && transparent ? *alpha == 0
                                                                            : (alpha && *alpha == 0) || white;
                                stray += !nothing;
                                continue;
                            }
                            const double fx = p.x + 0.5 - std::floor(p.x + 0.5), fy = p.y + 0.5 - std::floor(p.y + 0.5);
                            const bool clear = fx > 0.02 && fx < 0.98 && fy > 0.02 && fy < 0.98;
                            const int sx = int(std::floor(p.x + 0.5)), sy = int(std::floor(p.y + 0.5));
                            if (!quick || !clear || sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight)
                                continue;
                            const std::uint8_t* e = &pixels[(size_t(sy) * kWidth + size_t(sx)) * 3];
                            // Where the rows can hold the source's colours as they are: bits of
                            // bits, indexes of a palette the host shares, colours of anything.
                            const bool exact = organization >= 3 || (organization == 1 && source[0] == 'p') ||
                                               (organization == 0 && source[0] == 'i');
                            unlike += exact && (c[0] != e[0] || c[1] != e[1] || c[2] != e[2]);
                        }
                    EXPECT_EQ(stray, 0) << "pixels around the image that are not nothing";
                    EXPECT_EQ(unlike, 0) << "quick pixels other than the nearest source pixel";
                }
            }
        }
    }
}
