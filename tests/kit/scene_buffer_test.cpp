/*
 * Drives whole scenes through a buffer that is filled region by region, and checks the pixels, the
 * ownership of the memory and the error texts. The common path is to set extent, region height,
 * background and overlay first, then call beginScene, import blocks while a region is current,
 * step with nextRegion, and close with endScene. Pixels are read back from the buffer during or
 * after the scene. The last test compares this piecemeal path with a single transform over the
 * whole image.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/transformer_registry.h"

#include "tests/kit/thrown_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

using KitTest::thrownBy;

PixelProperties propertiesOf(int32_t code, int32_t dataType)
{
    return PixelProperties(0, ColorSpace(code), dataType);
}

class Scene : public ::testing::Test {
protected:
    // Runs before each test, because imports and background conversion look their transformer up
    // in the registry.
    void SetUp() override { TransformerRegistry::registerDefaults(); }
};

// Runs one complete scene without importing anything and collects the first and last row of each
// region, both inclusive. The extent must be set beforehand.
std::vector<std::pair<int32_t, int32_t>> regionRows(SceneBuffer& buffer)
{
    std::vector<std::pair<int32_t, int32_t>> rows;
    buffer.beginScene();
    for (; buffer.hasRegion(); buffer.nextRegion())
        rows.emplace_back(buffer.getRegion().y0, buffer.getRegion().y1);
    buffer.endScene();
    return rows;
}

TEST_F(Scene, RegionsStepDownTheExtent)
{
    SceneBuffer buffer(propertiesOf(kGrayscale, kUint8));
    EXPECT_EQ(buffer.getDataSize(), -1);
    buffer.setExtent(Dimensions(100, 300));
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    // Without a set height a region takes 128 rows, and the last one takes what is left: 300 - 2 *
    // 128 = 44 rows, 256 to 299.
    EXPECT_EQ(regionRows(buffer), (Rows{{0, 127}, {128, 255}, {256, 299}}));
    EXPECT_EQ(buffer.getDataSize(), 0);
    // A height of zero or less means one region over the whole extent, not an empty scene.
    for (int32_t height : {0, -5}) {
        SceneBuffer whole(propertiesOf(kGrayscale, kUint8));
        whole.setExtent(Dimensions(100, 100));
        whole.setRegionHeight(height);
        EXPECT_EQ(regionRows(whole), (Rows{{0, 99}}));
    }
}

TEST_F(Scene, RowsArePaddedToTheAlignment)
{
    // Ten pixels of three bytes need 30 bytes; an alignment of 4 rounds that up to 32, an
    // alignment of 1 leaves it.
    for (const auto& [alignment, rowBytes] : {std::pair{4, 32}, std::pair{1, 30}}) {
        PixelProperties rgb = propertiesOf(kRGB, kUint8);
        rgb.setRowAlignment(alignment);
        SceneBuffer buffer(rgb);
        buffer.setExtent(Dimensions(10, 3));
        buffer.beginScene();
        EXPECT_EQ(buffer.getRowBytes(), rowBytes);
        buffer.endScene();
    }
}

TEST_F(Scene, CallerMemoryStaysTheCallers)
{
    std::vector<uint8_t> memory(30, 0);
    {
        SceneBuffer buffer(propertiesOf(kRGB, kUint8), memory.data());
        buffer.setExtent(Dimensions(10, 1));
        buffer.beginScene();
        buffer.endScene();
        // Null tells the caller that no ownership moved. Handing out the vector's memory here
        // would lead to a second release of it.
        EXPECT_EQ(buffer.releaseData(), nullptr);
        EXPECT_EQ(buffer.getData(), memory.data());
    }
    SceneBuffer owned(propertiesOf(kRGB, kUint8));
    owned.setExtent(Dimensions(10, 1));
    owned.beginScene();
    owned.endScene();
    // Ownership moves to the unique_ptr, which frees with delete[]. The buffer forgets the array,
    // so a second call has nothing to give and returns null.
    std::unique_ptr<uint8_t[]> released(owned.releaseData());
    ASSERT_TRUE(released);
    EXPECT_EQ(owned.getData(), nullptr);
    EXPECT_EQ(owned.releaseData(), nullptr);
}

TEST_F(Scene, BackgroundPaintsEveryRegion)
{
    // Never set: nothing painted, and owned memory starts zeroed.
    SceneBuffer plain(propertiesOf(kGrayscale, kUint8));
    plain.setExtent(Dimensions(7, 5));
    plain.setRegionHeight(2);
    plain.beginScene();
    for (; plain.hasRegion(); plain.nextRegion()) {
    }
    plain.endScene();
    for (int32_t i = 0; i < 35; ++i)
        EXPECT_EQ(plain.getData()[i], 0);

    // Gray 200: what the decoder never writes keeps 200.
    SceneBuffer buffer(propertiesOf(kGrayscale, kUint8));
    buffer.setExtent(Dimensions(7, 5));
    buffer.setRegionHeight(2);
    Pixel gray(propertiesOf(kGrayscale, kUint8));
    const uint8_t level = 200;
    gray.setSamples(&level);
    buffer.setBackgroundPixel(gray);
    const uint8_t written = 9;
    buffer.beginScene();
    // The point counts from the corner of the current region, not of the buffer. With regions
    // starting at rows 0, 2 and 4, the same Point(0, 0) therefore puts the 9 at the left of each
    // even row.
    for (; buffer.hasRegion(); buffer.nextRegion())
        buffer.importSamples(&written, Dimensions(1, 1), 1, propertiesOf(kGrayscale, kUint8), Point(0, 0));
    buffer.endScene();
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(*buffer.getPixelAddress(x, y, 0), x == 0 && y % 2 == 0 ? 9 : 200) << x << "," << y;

    // A background without samples paints zeros over whatever was there.
    std::vector<uint8_t> memory(21, 0x55);
    SceneBuffer zeros(propertiesOf(kRGB, kUint8), memory.data());
    zeros.setExtent(Dimensions(7, 1));
    // Setting a pixel without samples differs from setting none: the 0x55 bytes are overwritten,
    // whereas a buffer with no background leaves its memory alone.
    zeros.setBackgroundPixel(Pixel());
    zeros.beginScene();
    zeros.endScene();
    for (uint8_t b : memory)
        EXPECT_EQ(b, 0);
}

TEST_F(Scene, BackgroundOfAnotherSpaceIsConvertedOncePerScene)
{
    SceneBuffer buffer(propertiesOf(kGrayscale, kUint8));
    buffer.setExtent(Dimensions(3, 2));
    Pixel red(propertiesOf(kRGB, kUint16));
    const uint16_t samples[] = {65535, 0, 0};
    red.setSamples(samples);
    buffer.setBackgroundPixel(red);
    // The start of the scene replaces the background with its converted form, so the getter now
    // answers in the buffer's own space and type, and the first region is already painted.
    buffer.beginScene();
    // 0.3 * 65535 = 19660 in 16 bits, 76 in 8.
    EXPECT_EQ(buffer.getBackgroundPixel().getProperties().getColorSpace().getCode(), kGrayscale);
    EXPECT_EQ(buffer.getBackgroundPixel().getProperties().getDataType(), kUint8);
    EXPECT_EQ(*buffer.getPixelAddress(2, 1, 0), 76);
    buffer.endScene();

    // The output window and level take part: the window narrows the output to 11 levels
    // (scale 11 / 65536), the level moves them to 195..205, so 19660 lands on 198.
    SceneBuffer narrowed(propertiesOf(kGrayscale, kUint8));
    narrowed.setExtent(Dimensions(3, 2));
    narrowed.setBackgroundPixel(red);
    // Traced through: 19660 * 11 / 65536 is 3.3, cut to 3, and 3 above the low end of 195 gives
    // 198.
    narrowed.setOutputDynamicRangeWindow(11);
    narrowed.setOutputDynamicRangeLevel(200);
    narrowed.beginScene();
    EXPECT_EQ(*narrowed.getPixelAddress(0, 0, 0), 198);
    narrowed.endScene();

    // A background that no transformer reaches ends the scene's start.
    SceneBuffer rgbk(propertiesOf(kRGBK, kUint8));
    rgbk.setExtent(Dimensions(3, 2));
    rgbk.setBackgroundPixel(red);
    EXPECT_EQ(thrownBy([&] { rgbk.beginScene(); }), "[4][2211]Cannot find transformer for RGB to RGBK.");
}

TEST_F(Scene, FailuresOfImportAndFill)
{
    std::vector<uint8_t> memory(12, 0x11);
    SceneBuffer buffer(propertiesOf(kGrayscale, kUint8), memory.data());
    buffer.setExtent(Dimensions(4, 3));
    buffer.beginScene();
    const uint8_t cmyk[4] = {1, 2, 3, 4};
    EXPECT_EQ(thrownBy([&] {
                  buffer.importSamples(cmyk, Dimensions(1, 1), 4, propertiesOf(kCMYK, kUint8), Point(0, 0));
              }),
              "[4][2395]No transformer registered.");
    buffer.endScene();
    // No background was set, so the bytes keep their initial 0x11 only if the refused import wrote
    // nothing before it threw.
    for (uint8_t b : memory)
        EXPECT_EQ(b, 0x11);

    const PixelProperties wide = propertiesOf(kGrayscale, kFourByteSample);
    SceneBuffer odd(wide);
    odd.setExtent(Dimensions(2, 2));
    Pixel background(wide);
    // Setters accept these properties without complaint; the error comes only when the scene
    // starts.
    odd.setBackgroundPixel(background);
    EXPECT_EQ(thrownBy([&] { odd.beginScene(); }), "[4][2397]Invalid properties.");
}

// A block that reaches past the region is clipped to it: the extent is the region here,
// so an unclipped block would write past the buffer.
TEST_F(Scene, ImportedBlocksAreClippedToTheRegion)
{
    SceneBuffer buffer(propertiesOf(kGrayscale, kUint8));
    buffer.setExtent(Dimensions(10, 8));
    std::vector<uint8_t> block(12 * 12);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i);
    buffer.beginScene();
    // Region pixel (x, y) takes block pixel (x - 3, y - 4), so columns 3 to 9 and rows 4 to 7 are
    // written. Pixel (9, 7) gets 3 * 12 + 6 = 42.
    buffer.importSamples(block.data(), Dimensions(12, 12), 12, propertiesOf(kGrayscale, kUint8), Point(3, 4));
    // Only the block's last column, 11, falls inside, on x = 0, and its rows 2 to 9 land on rows 0
    // to 7. Pixel (0, 0) gets 2 * 12 + 11 = 35.
    buffer.importSamples(block.data(), Dimensions(12, 12), 12, propertiesOf(kGrayscale, kUint8), Point(-11, -2));
    // Starts one column past the right edge, so nothing is left after clipping and the call must
    // simply do nothing.
    buffer.importSamples(block.data(), Dimensions(12, 12), 12, propertiesOf(kGrayscale, kUint8), Point(10, 0));
    buffer.endScene();
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            int32_t expected = 0;
            if (x >= 3 && y >= 4)
                expected = (y - 4) * 12 + (x - 3);
            if (x == 0 && y < 8)
                expected = (y + 2) * 12 + 11;
            EXPECT_EQ(*buffer.getPixelAddress(x, y, 0), expected) << x << "," << y;
        }
}

TEST_F(Scene, ALaterLargerSceneGrowsOwnedMemory)
{
    SceneBuffer buffer(propertiesOf(kRGB, kUint8));
    Pixel white(propertiesOf(kRGB, kUint8));
    const uint8_t samples[] = {255, 255, 255};
    white.setSamples(samples);
    buffer.setBackgroundPixel(white);
    // One buffer serves three scenes: 64 needs more memory than 4 did, and 8 then needs less. The
    // last pixel is the one that would fall outside an array that had not grown.
    for (int32_t side : {4, 64, 8}) {
        buffer.setExtent(Dimensions(side, side));
        buffer.beginScene();
        while (buffer.hasRegion())
            buffer.nextRegion();
        buffer.endScene();
        EXPECT_EQ(*buffer.getPixelAddress(side - 1, side - 1, 0), 255);
    }
}

TEST_F(Scene, OverlayIsPlacedByAnchorAndCompositedWhereRegionsMeetIt)
{
    std::vector<uint8_t> overlayBytes(20 * 10, 77);
    auto* shared = new uint8_t[overlayBytes.size()];
    std::copy(overlayBytes.begin(), overlayBytes.end(), shared);
    SharedArrayHolder holder;
    // The holder takes over the raw array and the overlay shares it, so the test itself does not
    // delete it.
    holder = shared;
    const SampleBuffer overlay(holder, 20, 10, 20, propertiesOf(kGrayscale, kUint8));

    SceneBuffer buffer(propertiesOf(kGrayscale, kUint8));
    buffer.setExtent(Dimensions(100, 50));
    buffer.setRegionHeight(16);
    buffer.setOverlay(overlay, kLowerRight);
    buffer.beginScene();
    EXPECT_EQ(buffer.getOverlayPlace(), Rectangle(Point(80, 40, 0), Point(99, 49, 0)));
    // A region gets its part of the overlay when nextRegion leaves it, not when it becomes
    // current. That is why row 48 still reads 0 below, while its region is open.
    buffer.nextRegion();  // rows 0-15
    buffer.nextRegion();  // rows 16-31
    EXPECT_EQ(*buffer.getPixelAddress(90, 45, 0), 0);
    buffer.nextRegion();  // rows 32-47: rows 40-47 of the overlay land
    EXPECT_EQ(*buffer.getPixelAddress(80, 40, 0), 77);
    EXPECT_EQ(*buffer.getPixelAddress(99, 47, 0), 77);
    EXPECT_EQ(*buffer.getPixelAddress(99, 48, 0), 0);
    EXPECT_EQ(*buffer.getPixelAddress(79, 40, 0), 0);
    buffer.nextRegion();  // rows 48-49
    EXPECT_FALSE(buffer.hasRegion());
    buffer.endScene();
    EXPECT_EQ(*buffer.getPixelAddress(99, 49, 0), 77);
    EXPECT_EQ(*buffer.getPixelAddress(50, 49, 0), 0);

    // Centred places halve the free space: (100 - 20) / 2 = 40 across and (50 - 10) / 2 = 20 down.
    // An unknown anchor such as 42 falls back to the lower right.
    const struct {
        int32_t anchor, x, y;
    } places[] = {{kCenter, 40, 20}, {kLeftCenter, 0, 20}, {kRightCenter, 80, 20}, {kUpperLeft, 0, 0},
                  {kUpperCenter, 40, 0}, {kUpperRight, 80, 0}, {kLowerLeft, 0, 40}, {kLowerCenter, 40, 40},
                  {42, 80, 40}};
    for (const auto& p : places) {
        SceneBuffer placed(propertiesOf(kGrayscale, kUint8));
        placed.setExtent(Dimensions(100, 50));
        placed.setOverlay(overlay, p.anchor);
        placed.beginScene();
        EXPECT_EQ(placed.getOverlayPlace(), Rectangle(Point(p.x, p.y, 0), Point(p.x + 19, p.y + 9, 0)))
            << p.anchor;
        placed.endScene();
    }
}

// A decoder that hands over odd-sized blocks region by region gives the pixels of one
// transform over the whole buffer.
TEST_F(Scene, OddStripsEqualOneWholeTransform)
{
    // A fixed seed gives the same image and the same strip widths on each run, so a failure can be
    // repeated.
    std::mt19937 rng(51);
    const int32_t width = 37, height = 29;
    const PixelProperties source = propertiesOf(kRGB, kUint16);
    std::vector<uint16_t> image(std::size_t(width * height * 3));
    for (auto& v : image)
        v = uint16_t(rng());
    PixelProperties target = propertiesOf(kRGB, kUint8);
    const int32_t bgr[] = {2, 1, 0};
    target.setBandMap(bgr);
    // A row holds 37 * 3 = 111 bytes and is padded to 112.
    target.setRowAlignment(4);

    SceneBuffer buffer(target);
    buffer.setExtent(Dimensions(width, height));
    buffer.setRegionHeight(8);
    buffer.setDynamicRangeWindow(30000);
    buffer.setDynamicRangeLevel(20000);
    buffer.beginScene();
    for (; buffer.hasRegion(); buffer.nextRegion()) {
        const Rectangle region = buffer.getRegion();
        int32_t x = 0;
        while (x < width) {
            const int32_t w = std::min<int32_t>(width - x, 1 + int32_t(rng() % 13));
            // Finds the strip's first sample in the full image, which has no row padding. The
            // source step stays width * 6 bytes, that of the full image, however narrow the strip
            // is.
            const uint16_t* corner = image.data() + (std::size_t(region.y0) * width + std::size_t(x)) * 3;
            buffer.importSamples(corner, Dimensions(w, region.getHeight()), width * 6, source, Point(x, 0));
            x += w;
        }
    }
    buffer.endScene();

    // Zeros match the buffer's owned memory, which also starts zeroed. The comparison below spans
    // the padding byte of each row, so both sides need the same value there.
    std::vector<uint8_t> whole(std::size_t(buffer.getRowBytes() * height), 0);
    // The destination comes first in this lookup, and the caller owns the transformer it returns.
    std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(target, source));
    t->setSource(image.data(), Dimensions(width, height), width * 6, source);
    t->setDestination(whole.data(), Dimensions(width, height), buffer.getRowBytes(), target);
    t->setSourceWindow(30000);
    t->setSourceLevel(20000);
    t->transform();
    EXPECT_EQ(std::vector<uint8_t>(buffer.getData(), buffer.getData() + whole.size()), whole);
}

}  // namespace
