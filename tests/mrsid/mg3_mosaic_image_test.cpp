// Mosaics of generation 3 and embedded generation 2 images read through the kit's stream
// image and navigator, against the composition made from the forges' own sources.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "tests/support/mrsid/mg3_image_forge.h"
#include "tests/support/mrsid/mosaic_forge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Nimbrel;
using namespace PixaTest::Mosaic;
using PixaTest::Bytes;
using PixaTest::Mg3Forge;
using PixaTest::Mg3Planes;

namespace {

// A generation 3 image of the mosaic: its picture, levels and coded bands.
struct Native {
    // Offset of the image from the mosaic's upper left corner, in full-resolution pixels. The same
    // values feed the forged georeference and the expected composition, so the two cannot drift
    // apart.
    int32_t x, y;
    Raster picture;
    uint8_t levels;
    PixaTest::Mg3Subbands subbands;
    Nimbrel::Mg3ImageInfo info;
};

// Builds the picture first, then codes it, so the bands already contain the block painted in the
// key colour. The seed drives both the picture and the residuals, which keeps each run identical.
Native native(uint32_t number, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t levels, uint32_t seed)
{
    Native n{x, y, testPicture(width, height, 3, seed), levels, {}, {}};
    // A block of the key colour, which the image's transparent pixel hides.
    for (int32_t row = 2; row < std::min(height, 10); ++row)
        for (int32_t column = 3; column < std::min(width, 13); ++column)
            std::fill_n(n.picture.at(column, row), 3, 7);
    // The coder takes one plane per sample, so the interleaved picture is split here. This has to
    // follow the key block's painting, or the block would be missing from the coded image.
    Mg3Planes planes(width, height, 3);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            for (int32_t k = 0; k < 3; ++k)
                planes.at(k, column, row) = n.picture.at(column, row)[k];
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = levels;
    n.info = PixaTest::forgeMg3ImageInfo(uint32_t(width), uint32_t(height), 3, recipe);
    // The number must agree with the one later given to geoInfo and planeset for this image, since
    // the forge writes them as separate elements.
    n.info.imageNumber = number;
    std::mt19937 residuals(seed);
    n.subbands = PixaTest::forgeMg3Subbands(planes, levels, false, &residuals, 64);
    return n;
}

// Gives the pixels expected at a level by undoing only part of the transform. An image of 2 levels
// read at level 0 passes 2 to the inverse; at level 3, own is 2, the inverse gets 0, and
// beyondCoarsest covers the one level left.
Raster nativeAt(const Native& n, int32_t level)
{
    const int32_t own = std::min<int32_t>(level, n.levels);
    const Mg3Planes planes = PixaTest::referenceMg3Inverse(n.subbands, n.levels - own, false);
    Raster r{planes.width, planes.height, 3, std::vector<uint8_t>(size_t(planes.width) * size_t(planes.height) * 3)};
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x)
            for (int32_t k = 0; k < 3; ++k)
                r.at(x, y)[k] = uint8_t(std::clamp(planes.at(k, x, y), 0, 255));
    return level > own ? beyondCoarsest(r, level - own) : r;
}

// Sets the level before placing and sizing the view, because the size passed to resize is the one
// the image has at that level.
Raster readWhole(SidImage& image, int32_t level)
{
    MrSIDNavigator navigator(image);
    navigator.setLevel(level);
    const Dimensions size = image.getDimensionsAtLevel(level);
    navigator.moveTo(0, 0, kUpperLeft);
    navigator.resize(size.getWidth(), size.getHeight(), kUpperLeft);
    SceneBuffer buffer(PixelProperties(0, ColorSpace(kRGB), kUint8));
    buffer.setRegionHeight(11);
    navigator.readScene(buffer);
    Raster r{size.getWidth(), size.getHeight(), 3, {}};
    // Copies the pixels out because the buffer is local to this function. The length assumes
    // packed rows of three bytes a pixel.
    r.bytes.assign(buffer.getData(), buffer.getData() + size_t(r.width) * size_t(r.height) * 3);
    return r;
}

// Returns text rather than a bool so that an EXPECT_EQ against "" prints the position and both
// colours. Sizes are compared first, since the loops index b with a's bounds.
std::string firstDifference(const Raster& a, const Raster& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y)))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.at(x, y)[0]) +
                       "," + std::to_string(a.at(x, y)[1]) + "," + std::to_string(a.at(x, y)[2]) + " against " +
                       std::to_string(b.at(x, y)[0]) + "," + std::to_string(b.at(x, y)[1]) + "," +
                       std::to_string(b.at(x, y)[2]);
    return "";
}

}  // namespace

TEST(Mg3MosaicImages, ReadThroughTheStreamImageTheyEqualTheComposition)
{
    TransformerRegistry::registerDefaults();
    // Image 0 native at the corner, image 1 native with a transparent pixel overlapping
    // it, image 2 embedded, past image 1's right edge and leaving gaps.
    const Native zero = native(0, 0, 0, 40, 30, 2, 1);
    const Native one = native(1, 24, 18, 33, 26, 3, 2);
    const Piece two = piece(50, 4, 22, 17, 1, 3);
    // Equal to the value native() paints into its block, so the block in image 1 lets image 0 or
    // the background show through.
    const uint8_t key[] = {7, 7, 7};
    const uint8_t backgroundSamples[] = {200, 10, 90};

    Mg3Forge forge;
    Mg3GeoInfo geo0 = placedGeo(zero.x, zero.y, zero.picture.width, zero.picture.height);
    geo0.setBackPixel(Mg3PixelValue(backgroundSamples, 3, Mg3DataType::kUint8));
    Mg3GeoInfo geo1 = placedGeo(one.x, one.y, one.picture.width, one.picture.height);
    geo1.setTransPixel(Mg3PixelValue(key, 3, Mg3DataType::kUint8));
    forge.header(zero.info).geoInfo(0, geo0).planeset(0, 1, PixaTest::forgeCodedPlaneset(zero.info, zero.subbands));
    forge.header(one.info).geoInfo(1, geo1).planeset(1, 1, PixaTest::forgeCodedPlaneset(one.info, one.subbands));
    forge.mg2Image(2, two.stream).geoInfo(2, placedGeo(two.x, two.y, two.picture.width, two.picture.height));
    const Bytes file = forge.bytes();

    PixaTest::MemoryCompatStream stream(file);
    SidStreamImage image(stream, 0);
    // Image 2 sets the width, 50 + 22 = 72, and image 1 the height, 18 + 26 = 44.
    ASSERT_EQ(image.getWidth(), 72);
    ASSERT_EQ(image.getHeight(), 44);
    for (int32_t level = 0; level <= image.getNumLevels(); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // The embedded image has a single level of its own, so from level 2 on its level 1 pixels
        // are reduced further.
        Raster embedded = decodeEmbedded(two.stream, std::min<int32_t>(level, 1));
        if (level > 1)
            embedded = beyondCoarsest(embedded, level - 1);
        const std::vector<PlacedRaster> placed = {
            // Image 0's key is its background pixel, image 2's black.
            {nativeAt(zero, level), zero.x, zero.y, std::vector<uint8_t>(backgroundSamples, backgroundSamples + 3)},
            {nativeAt(one, level), one.x, one.y, std::vector<uint8_t>(key, key + 3)},
            {embedded, two.x, two.y, std::vector<uint8_t>(3, 0)},
        };
        const Dimensions size = image.getDimensionsAtLevel(level);
        const Raster expected = compose(size.getWidth(), size.getHeight(), 3,
                                        std::vector<uint8_t>(backgroundSamples, backgroundSamples + 3), placed, level);
        EXPECT_EQ(firstDifference(readWhole(image, level), expected), "");
    }
    TransformerRegistry::clear();
}

TEST(Mg3MosaicImages, DamagedMosaicsGiveKitExceptions)
{
    TransformerRegistry::registerDefaults();
    const Native zero = native(0, 0, 0, 20, 14, 1, 4);
    const Piece two = piece(12, 6, 15, 12, 1, 5);
    Mg3Forge forge;
    forge.header(zero.info).geoInfo(0, placedGeo(0, 0, 20, 14));
    forge.planeset(0, 1, PixaTest::forgeCodedPlaneset(zero.info, zero.subbands));
    forge.mg2Image(1, two.stream).geoInfo(1, placedGeo(two.x, two.y, 15, 12));
    const Bytes good = forge.bytes();
    // Swallows only the kit's exceptions; anything else leaves the lambda and fails the test.
    const auto readAll = [](const Bytes& bytes) {
        try {
            PixaTest::MemoryCompatStream stream(bytes);
            SidStreamImage image(stream, 0);
            // Damage to a header can declare a huge picture, and readWhole would then allocate for
            // all of it, so such sizes are skipped.
            if (image.getWidth() > 4096 || image.getHeight() > 4096)
                return;
            readWhole(image, image.getNumLevels());
            readWhole(image, 0);
        } catch (const Nimbrel::Exception&) {
        }
    };
    // Starts with an empty file and then keeps 11 more bytes each time.
    for (size_t cut = 0; cut < good.size(); cut += 11)
        readAll(Bytes(good.begin(), good.begin() + long(cut)));
    // Flips one bit per copy. As 7 and 8 share no factor, the bit moves on each time: byte 0 has
    // bit 0 flipped, byte 7 bit 7, byte 14 bit 6.
    for (size_t at = 0; at < good.size(); at += 7) {
        Bytes flipped = good;
        flipped[at] ^= uint8_t(1u << (at % 8));
        readAll(flipped);
    }
    TransformerRegistry::clear();
}

