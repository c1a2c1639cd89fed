// Mosaics of embedded generation 2 images: the generation 2 tool, the element decoder
// that places and reads each image, the image list and the mosaic tool's composition.

#include "mrsid/kit/classical_metadata.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/transformer_registry.h"
#include "mrsid/nb_lib_mg3kernel/mg2_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_mosaic_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_image_element_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_image_list_tool.h"
#include "tests/support/mrsid/mg2_image_forge.h"
#include "tests/support/mrsid/mosaic_forge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Nimbrel;
using namespace PixaTest::Mosaic;
using PixaTest::Bytes;
using PixaTest::Mg3Forge;

namespace {

// The transformer registry is shared state outside the fixture, so it is filled before each test
// and emptied after it.
class Mosaics : public ::testing::Test {
protected:
    void SetUp() override { TransformerRegistry::registerDefaults(); }
    void TearDown() override { TransformerRegistry::clear(); }
};

// What one run of a tool delivered: the assembled pixels, the fractions reported and the strip
// rectangles in the order they came.
struct Decoded {
    Raster raster;
    std::vector<float> progress;
    std::vector<Mg3Rect> strips;
};

// Appends each reported fraction to a vector it does not own, which has to outlive the callback's
// use.
class ProgressLog : public Mg3ProgressCallback {
public:
    explicit ProgressLog(std::vector<float>& log) : m_log(&log) {}
    int32_t progress(float fraction) override
    {
        m_log->push_back(fraction);
        return 0;
    }

private:
    std::vector<float>* m_log;
};

// Runs a tool over the region at the level as the image decoder does.
Decoded decodeWith(Mg3StripTool& tool, const Mg3Rect& region, int8_t level, uint32_t stripHeight)
{
    Decoded d;
    ProgressLog log(d.progress);
    tool.setProgressCallback(&log);
    const int32_t samples = tool.numBands();
    // The fill of 0xCD makes pixels that no strip wrote stand out in the comparison, where zeros
    // could pass for black.
    d.raster = Raster{region.width(), region.height(), samples,
                      std::vector<uint8_t>(size_t(region.width()) * size_t(region.height()) * size_t(samples), 0xCD)};
    // The strip height goes in before start, which fixes the height of the strips that follow.
    EXPECT_TRUE(tool.setStripHeight(stripHeight));
    EXPECT_EQ(tool.setRegion(region, level), 0);
    EXPECT_EQ(tool.start(), 0);
    // The bound of 1000 strips ends the loop even if a tool keeps claiming that more are left.
    while (tool.hasMoreStrips() && d.strips.size() < 1000) {
        Mg3Rect rect;
        const uint8_t* buffer = nullptr;
        uint64_t size = 0;
        EXPECT_EQ(tool.nextStrip(rect, buffer, size), 0);
        d.strips.push_back(rect);
        // Strip rows are packed at the strip's own width. Rectangles are in the coordinates of the
        // level, so the region's corner is subtracted to find the place in the raster.
        const size_t rowBytes = size_t(rect.width()) * size_t(samples);
        for (int32_t y = rect.yTop; y <= rect.yBottom; ++y)
            std::memcpy(d.raster.at(rect.xLeft - region.xLeft, y - region.yTop),
                        buffer + size_t(y - rect.yTop) * rowBytes, rowBytes);
    }
    EXPECT_EQ(tool.finish(), 0);
    // The log lives on this stack frame while the tool belongs to the caller, so the pointer is
    // withdrawn before returning.
    tool.setProgressCallback(nullptr);
    return d;
}

// Cuts a rectangle out of a raster. Both edges are inclusive, so each row runs to one pixel past
// xRight: a rectangle of 3, 5, 15, 40 gives 13 columns and 36 rows.
Raster window(const Raster& whole, const Mg3Rect& rect)
{
    Raster r{rect.width(), rect.height(), whole.samples, {}};
    for (int32_t y = rect.yTop; y <= rect.yBottom; ++y)
        r.bytes.insert(r.bytes.end(), whole.at(rect.xLeft, y), whole.at(rect.xRight, y) + whole.samples);
    return r;
}

// The first pixel where two rasters differ, as text, or "".
std::string firstDifference(const Raster& a, const Raster& b)
{
    // A mismatch in samples also ends here, because the loops step through both rasters with a's
    // sample count.
    if (a.width != b.width || a.height != b.height || a.samples != b.samples)
        return "sizes differ";
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (!std::equal(a.at(x, y), a.at(x, y) + a.samples, b.at(x, y)))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.at(x, y)[0]) +
                       " against " + std::to_string(b.at(x, y)[0]);
    return "";
}

}  // namespace

TEST_F(Mosaics, TheEmbeddedToolDecodesStripsLikeTheGeneration2Decoder)
{
    // Pieces are placed relative to the frame's origin, with rows counting downwards while y
    // falls. Subtracting the origin here makes the upper left corner come out at exactly 1000,
    // 2000.
    const Piece p = piece(1000 - int32_t(kXOrigin), int32_t(kYOrigin) - 2000, 37, 100, 3, 1);
    PixaTest::MemoryCompatStream file(p.stream);
    Mg2ImageToolFactory factory(file);
    std::unique_ptr<Mg3StripTool> tool = factory.create(0, int64_t(p.stream.size()));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->initialStripHeight(), 32u);
    EXPECT_EQ(tool->width(), 37u);
    EXPECT_EQ(tool->numLevels(), 3);
    EXPECT_EQ(tool->numBands(), 3);
    EXPECT_EQ(tool->bytesPerSample(), 1);
    EXPECT_TRUE(tool->hasGeoreference());
    EXPECT_EQ(tool->xUpperLeft(), 1000.0);
    EXPECT_EQ(tool->yUpperLeft(), 2000.0);
    // The lower right corner names the last pixel, 1000 + 37 - 1 = 1036 and 2000 - 100 + 1 = 1901,
    // whereas the extents below count whole pixels, 37 and -100.
    EXPECT_EQ(tool->xLowerRight(), 1036.0);
    EXPECT_EQ(tool->yLowerRight(), 1901.0);
    EXPECT_EQ(tool->xExtent(), 37.0);
    EXPECT_EQ(tool->yExtent(), -100.0);
    EXPECT_FALSE(tool->hasTransparentPixel());
    EXPECT_FALSE(tool->hasBackgroundPixel());
    EXPECT_EQ(tool->transparentPixel().count(), 0);

    // 100 rows in strips of 32: 32, 32, 32 and 4 rows, every buffer sized for 32.
    ASSERT_EQ(tool->setRegion(Mg3Rect(0, 0, 36, 99), 0), 0);
    ASSERT_EQ(tool->start(), 0);
    std::vector<int32_t> heights;
    Raster decoded{37, 100, 3, std::vector<uint8_t>(37 * 100 * 3)};
    while (tool->hasMoreStrips()) {
        Mg3Rect rect;
        const uint8_t* buffer = nullptr;
        uint64_t size = 0;
        ASSERT_EQ(tool->nextStrip(rect, buffer, size), 0);
        // The reported size stays at 3552 bytes even for the last strip of 4 rows, so the copy
        // below goes by the rectangle's height and not by this size.
        EXPECT_EQ(size, 37u * 3 * 32);
        heights.push_back(rect.height());
        std::memcpy(decoded.at(0, rect.yTop), buffer, size_t(rect.height()) * 37 * 3);
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{32, 32, 32, 4}));
    EXPECT_EQ(firstDifference(decoded, decodeEmbedded(p.stream, 0)), "");

    // A window at level 1.
    const Mg3Rect region(3, 5, 15, 40);
    // The same tool is given a new region and started again. The region has 36 rows, so strips of
    // 7 leave a last strip of a single row.
    const Decoded level1 = decodeWith(*tool, region, 1, 7);
    EXPECT_EQ(firstDifference(level1.raster, window(decodeEmbedded(p.stream, 1), region)), "");
    Mg3Rect mapped;
    EXPECT_EQ(tool->mapRegion(Mg3Rect(0, 0, 36, 99), 2, mapped), 0);
    // The inclusive edges are divided by 4 at level 2: 36 becomes 9 and 99 becomes 24, which is 10
    // columns and 25 rows.
    EXPECT_EQ(mapped, Mg3Rect(0, 0, 9, 24));
}

TEST_F(Mosaics, TheEmbeddedToolReportsItsGeoreference)
{
    // The last argument asks for one sample a pixel, so the same georeference is read from a gray
    // image.
    const Piece p = piece(1000 - int32_t(kXOrigin), int32_t(kYOrigin) - 2000, 10, 20, 1, 2, 1);
    PixaTest::MemoryCompatStream file(p.stream);
    Mg2ImageToolFactory factory(file);
    std::unique_ptr<Mg3StripTool> tool = factory.create(0, int64_t(p.stream.size()));
    EXPECT_EQ(tool->numBands(), 1);
    EXPECT_EQ(tool->xLowerRight(), 1009.0);
    // The last of 20 rows, 2000 - 19, as y falls by one for each row.
    EXPECT_EQ(tool->yLowerRight(), 1981.0);
    EXPECT_EQ(tool->xExtent(), 10.0);
    EXPECT_EQ(tool->yExtent(), -20.0);
    EXPECT_EQ(tool->xResolution(), 1.0);
    EXPECT_EQ(tool->yResolution(), -1.0);
    // A negative offset yields a null tool instead of an exception.
    EXPECT_FALSE(factory.create(-1, 10));
}

TEST_F(Mosaics, ElementsArePlacedFromTheirGeoreferenceAndDeliverTheirBand)
{
    // Image 0 at the frame's corner, image 1 to its lower right.
    const std::vector<Piece> pieces = {piece(0, 0, 20, 16, 2, 3), piece(12, 9, 18, 20, 2, 4)};
    // The second argument is the number of levels the mosaic declares, which may differ from those
    // of its images.
    OpenedMosaic opened(forgeMosaic(pieces, 2));
    ASSERT_EQ(opened.status, 0);
    Mg2ImageToolFactory factory(opened.compat);
    Mg3ImageListTool list(opened.container);
    ASSERT_EQ(list.init(), 0);
    ASSERT_EQ(list.images().size(), 2u);

    // Both elements are measured against the same frame, the mosaic's georeference, which is what
    // turns their map coordinates into pixel offsets.
    Mg3ImageElementDecoder first(opened.container, *list.images()[0], &factory, *opened.mosaic->geo());
    Mg3ImageElementDecoder second(opened.container, *list.images()[1], &factory, *opened.mosaic->geo());
    ASSERT_EQ(first.open(), 0);
    ASSERT_EQ(second.open(), 0);
    EXPECT_EQ(first.placement(), Mg3Rect(0, 0, 19, 15));
    // Inclusive edges again: 12 + 18 - 1 = 29 and 9 + 20 - 1 = 28.
    EXPECT_EQ(second.placement(), Mg3Rect(12, 9, 29, 28));
    EXPECT_EQ(second.georeference().xUpperLeft, kXOrigin + 12);
    EXPECT_EQ(second.georeference().yResolution, -1.0);

    // Rows 2 to 13 of image 1 at full resolution, asked for in bands of 5 rows.
    const Raster source = decodeEmbedded(pieces[1].stream, 0);
    // The region is in the image's own pixels, not the mosaic's, so column 0 is the image's left
    // edge although it sits at column 12 of the mosaic.
    ASSERT_EQ(second.setRegion(Mg3Rect(0, 2, 17, 13), 0, 5, {12, 9}, {12, 9}), 0);
    Mg3ElementRows rows;
    // A band that ends above the region leaves the rows where they are.
    ASSERT_EQ(second.readRows(Mg3Rect(-5, -3, 30, 1), rows), 0);
    EXPECT_EQ(rows.rows, nullptr);
    EXPECT_TRUE(second.hasMoreRows());
    // Bands start at rows 2, 7 and 12. The last asks for rows up to 16 but is cut at the region's
    // row 13, and the columns from -5 to 30 are cut to 0 to 17.
    for (int32_t top = 2; top <= 13; top += 5) {
        ASSERT_EQ(second.readRows(Mg3Rect(-5, top, 30, top + 4), rows), 0);
        ASSERT_NE(rows.rows, nullptr);
        EXPECT_EQ(rows.rect, Mg3Rect(0, top, 17, std::min(top + 4, 13)));
        for (int32_t y = rows.rect.yTop; y <= rows.rect.yBottom; ++y)
            EXPECT_EQ(std::memcmp(rows.rows + size_t(y - top) * rows.rowBytes, source.at(0, y), 18 * 3), 0) << y;
    }
    EXPECT_FALSE(second.hasMoreRows());
    // A band below the region empties it.
    ASSERT_EQ(second.readRows(Mg3Rect(0, 20, 17, 24), rows), 0);
    EXPECT_EQ(rows.rows, nullptr);
    // Restarting must succeed even after the rows have been used up or dropped.
    EXPECT_EQ(second.restart(), 0);

    // A region that leaves rows in the store when a band below comes.
    ASSERT_EQ(second.setRegion(Mg3Rect(0, 0, 17, 19), 0, 8, {12, 9}, {12, 9}), 0);
    ASSERT_EQ(second.readRows(Mg3Rect(0, 0, 17, 3), rows), 0);
    EXPECT_TRUE(second.hasMoreRows());
    ASSERT_EQ(second.readRows(Mg3Rect(0, 40, 17, 47), rows), 0);
    EXPECT_EQ(rows.rows, nullptr);

    // A zero-area region delivers nothing and has no rows.
    ASSERT_EQ(second.setRegion(Mg3Rect(), 0, 8, {12, 9}, {12, 9}), 0);
    ASSERT_EQ(second.readRows(Mg3Rect(0, 0, 17, 7), rows), 0);
    EXPECT_EQ(rows.rows, nullptr);
    EXPECT_FALSE(second.hasMoreRows());
    EXPECT_EQ(second.restart(), 0);
}

TEST_F(Mosaics, ElementsThatCannotBeDecodedOrPlacedAreRefusedAtOpen)
{
    // One mosaic whose image 1 must be refused. With factory false the decoder gets a null
    // factory, and an empty withGeo leaves forgeMosaic to its default.
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        bool factory;
        std::vector<bool> withGeo;
    };
    const Case cases[] = {
        {"no factory for an embedded image", {piece(0, 0, 8, 8, 1, 1), piece(4, 4, 8, 8, 1, 2)}, false, {}},
        {"two bands", {piece(0, 0, 8, 8, 1, 1), piece(4, 4, 8, 8, 1, 2, 2)}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening the container and listing its images must still succeed, so that the refusal is
        // known to come from the element's open.
        OpenedMosaic opened(forgeMosaic(c.pieces, 1, nullptr, c.withGeo));
        ASSERT_EQ(opened.status, 0);
        Mg2ImageToolFactory factory(opened.compat);
        Mg3ImageListTool list(opened.container);
        ASSERT_EQ(list.init(), 0);
        Mg3ImageElementDecoder element(opened.container, *list.images()[1], c.factory ? &factory : nullptr,
                                       *opened.mosaic->geo());
        // The refusal has to arrive as a status. An exception is caught only to report its message
        // as a failure, so that the remaining cases still run.
        try {
            EXPECT_EQ(element.open(), 2010);
        } catch (const Nimbrel::Exception& e) {
            ADD_FAILURE() << e.getMessage();
        }
    }

    // Resolutions the place cannot be divided by, in the embedded image's own
    // georeference.
    const Raster picture = testPicture(8, 8, 3, 5);
    namespace Forge = PixaTest::Mg2Forge;
    // Zero, a NaN and an infinity: dividing an offset by the first gives no finite place, by the
    // second no number, and by the third it would collapse to zero.
    for (const double resolution : {0.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(resolution);
        Forge::ImageOptions options;
        options.numLevels = 1;
        options.xResolution = resolution;
        const Bytes stream = Forge::forgeImage(Forge::pictureFromRgb(8, 8, picture.bytes), options).bytes;
        Mg3Forge forge;
        forge.header(PixaTest::forgeImageInfo(0, 8, 8, 1)).geoInfo(0, placedGeo(0, 0, 8, 8));
        // The container's own georeference for image 1 is valid, so only the resolution inside the
        // embedded stream can cause the refusal.
        forge.mg2Image(1, stream).geoInfo(1, placedGeo(0, 0, 8, 8));
        OpenedMosaic opened(forge.bytes());
        ASSERT_EQ(opened.status, 0);
        Mg2ImageToolFactory factory(opened.compat);
        Mg3ImageListTool list(opened.container);
        ASSERT_EQ(list.init(), 0);
        Mg3ImageElementDecoder element(opened.container, *list.images()[1], &factory, *opened.mosaic->geo());
        EXPECT_EQ(element.open(), 2010);
    }
}

namespace {

// Three embedded images that overlap, leave gaps and reach past each other's edges;
// image 2 has black blocks, which show the background since it has no key pixel.
std::vector<Piece> overlappingPieces()
{
    std::vector<Piece> pieces = {piece(0, 0, 40, 30, 2, 6), piece(25, 20, 30, 26, 3, 7), piece(60, 3, 21, 17, 1, 8)};
    // A reference into the vector, so the black block lands in the piece's stored picture and not
    // in a copy.
    Raster& third = pieces[2].picture;
    for (int32_t y = 4; y < 12; ++y)
        for (int32_t x = 8; x < 16; ++x)
            std::fill_n(third.at(x, y), 3, 0);
    // The piece was coded before the block was painted, so the stream is forged again with the
    // same place and level count. Without this the picture and the stream would disagree.
    pieces[2].stream = forgeEmbeddedImage(third, 60, 3, 1);
    return pieces;
}

// The mosaic at the level as the forges' sources give it.
Raster expectedMosaic(const std::vector<Piece>& pieces, const OpenedMosaic& opened, int32_t level,
                      const std::vector<uint8_t>& background)
{
    // Keeps the pieces in their order, which decides which image ends up on top where they
    // overlap.
    std::vector<PlacedRaster> placed;
    for (const Piece& p : pieces) {
        // An image with 1 level asked for at level 3 is decoded at its level 1, and beyondCoarsest
        // then covers the remaining 2 levels.
        const int32_t own = std::min<int32_t>(level, int32_t(p.levels));
        Raster pixels = decodeEmbedded(p.stream, own);
        if (level > own)
            pixels = beyondCoarsest(pixels, level - own);
        // Embedded images carry no key pixels: black is their key.
        placed.push_back({pixels, p.x, p.y, std::vector<uint8_t>(3, 0)});
    }
    // Takes the size from the mosaic's full dimensions and not from the reduced images, whose own
    // rounding could give another result.
    Mg3Size size;
    sizeAtLevel(Mg3Size(int32_t(opened.mosaic->width()), int32_t(opened.mosaic->height())), level, size);
    return compose(size.width, size.height, 3, background, placed, level);
}

}  // namespace

TEST_F(Mosaics, StripsAreTheBackgroundWithEveryImageLaidOverInListOrder)
{
    const std::vector<Piece> pieces = overlappingPieces();
    const uint8_t backgroundSamples[] = {200, 10, 90};
    const Mg3PixelValue background(backgroundSamples, 3, Mg3DataType::kUint8);
    // Without a background pixel the expected fill is an empty vector, which leaves the choice of
    // fill to compose.
    for (const bool withBackground : {true, false}) {
        SCOPED_TRACE(withBackground ? "with a background pixel" : "without one");
        OpenedMosaic opened(forgeMosaic(pieces, 5, withBackground ? &background : nullptr));
        ASSERT_EQ(opened.status, 0);
        // Image 2 reaches furthest right, 60 + 21 = 81, and image 1 furthest down, 20 + 26 = 46.
        EXPECT_EQ(opened.mosaic->width(), 81u);
        EXPECT_EQ(opened.mosaic->height(), 46u);
        Mg2ImageToolFactory factory(opened.compat);
        Mg3MosaicTool tool(opened.container, *opened.mosaic, &factory);
        ASSERT_EQ(tool.init(), 0);
        EXPECT_EQ(tool.initialStripHeight(), 16u);
        EXPECT_EQ(tool.numLevels(), 5);
        // A tool is initialised once; a second call is refused with a status, and the tool goes on
        // working below.
        EXPECT_EQ(tool.init(), 2010);
        const std::vector<uint8_t> fill =
            withBackground ? std::vector<uint8_t>(backgroundSamples, backgroundSamples + 3) : std::vector<uint8_t>();
        // Levels 2 and 3 pass the coarsest level of images 2 and 1; 5 passes every one.
        for (int8_t level = 0; level <= 5; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            const Raster expected = expectedMosaic(pieces, opened, level, fill);
            Mg3Rect whole;
            // Maps the full-resolution frame to the level, and the next check ties the tool's
            // rounding of sizes to that of the expected picture.
            ASSERT_EQ(tool.mapRegion(Mg3Rect(0, 0, 80, 45), level, whole), 0);
            ASSERT_EQ(whole, Mg3Rect(0, 0, expected.width - 1, expected.height - 1));
            // The result must not depend on where strips are cut. 16 is the tool's initial height,
            // while strips of 5 meet the image edges at other rows.
            for (const uint32_t stripHeight : {16u, 5u}) {
                const Decoded decoded = decodeWith(tool, whole, level, stripHeight);
                EXPECT_EQ(firstDifference(decoded.raster, expected), "") << "strips of " << stripHeight;
            }
            if (level == 0) {
                // A window that starts inside image 1 and ends in the gap beside image 2.
                const Mg3Rect region(30, 7, 70, 40);
                // The window has 34 rows, which strips of 9 divide into 9, 9, 9 and 7, so neither
                // its first nor its last row falls on a strip boundary of the whole mosaic.
                const Decoded decoded = decodeWith(tool, region, 0, 9);
                EXPECT_EQ(firstDifference(decoded.raster, window(expected, region)), "");
                ASSERT_FALSE(decoded.progress.empty());
                // A run reports 0 at its beginning and 1 at its end, whatever lies between.
                EXPECT_EQ(decoded.progress.front(), 0.0f);
                EXPECT_EQ(decoded.progress.back(), 1.0f);
            }
        }
    }
}

TEST_F(Mosaics, AStripThatNoImageCoversIsBackgroundAndReportsNoProgress)
{
    const std::vector<Piece> pieces = overlappingPieces();
    const uint8_t samples[] = {1, 2, 3};
    const Mg3PixelValue background(samples, 3, Mg3DataType::kUint8);
    OpenedMosaic opened(forgeMosaic(pieces, 3, &background));
    ASSERT_EQ(opened.status, 0);
    Mg2ImageToolFactory factory(opened.compat);
    Mg3MosaicTool tool(opened.container, *opened.mosaic, &factory);
    ASSERT_EQ(tool.init(), 0);
    // Below image 2 and right of image 1: no image there.
    const Mg3Rect gap(58, 22, 80, 45);
    const Decoded decoded = decodeWith(tool, gap, 0, 8);
    // 24 rows in strips of 8.
    EXPECT_EQ(decoded.strips.size(), 3u);
    for (int32_t i = 0; i < decoded.raster.width * decoded.raster.height; ++i)
        ASSERT_TRUE(std::equal(samples, samples + 3, &decoded.raster.bytes[size_t(i) * 3])) << i;
    // Just the two marks from the start and end of the run; with no image to decode, nothing is
    // reported in between.
    EXPECT_EQ(decoded.progress, (std::vector<float>{0.0f, 1.0f}));

    // A strip height changed after start keeps to the strips the start sized.
    ASSERT_TRUE(tool.setStripHeight(4));
    ASSERT_EQ(tool.setRegion(Mg3Rect(0, 0, 80, 45), 0), 0);
    ASSERT_EQ(tool.start(), 0);
    // The new height is accepted, yet the strip in progress keeps to the buffer that start laid
    // out. Applying 40 rows at once would overrun a buffer made for 4.
    ASSERT_TRUE(tool.setStripHeight(40));
    Mg3Rect rect;
    const uint8_t* buffer = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(tool.nextStrip(rect, buffer, size), 0);
    EXPECT_EQ(rect, Mg3Rect(0, 0, 80, 3));
    // 972 bytes: 81 columns, 4 rows, 3 samples.
    EXPECT_EQ(size, 81u * 4 * 3);
    EXPECT_EQ(tool.finish(), 0);
}

TEST_F(Mosaics, AMosaicNeedsSeveralImagesOfItsOwnPixelSize)
{
    {
        // A single image is refused by the mosaic tool's init, although the container itself
        // opens.
        const std::vector<Piece> one = {piece(0, 0, 8, 8, 1, 1)};
        OpenedMosaic opened(forgeMosaic(one, 1));
        ASSERT_EQ(opened.status, 0);
        Mg2ImageToolFactory factory(opened.compat);
        Mg3MosaicTool tool(opened.container, *opened.mosaic, &factory);
        EXPECT_EQ(tool.init(), 2010);
    }
    {
        // A gray image among RGB ones would be composed byte for byte into RGB strips.
        const std::vector<Piece> mixed = {piece(0, 0, 8, 8, 1, 1), piece(4, 4, 8, 8, 1, 2, 1)};
        // The container accepts the mixture, so the check on pixel size rests with the mosaic
        // tool's init.
        OpenedMosaic opened(forgeMosaic(mixed, 1));
        ASSERT_EQ(opened.status, 0);
        Mg2ImageToolFactory factory(opened.compat);
        Mg3MosaicTool tool(opened.container, *opened.mosaic, &factory);
        EXPECT_EQ(tool.init(), 2010);
    }
}

TEST_F(Mosaics, TheImageListCopiesRemovesAndCollectsImages)
{
    const std::vector<Piece> pieces = {piece(0, 0, 16, 12, 1, 1), piece(5, 6, 14, 10, 2, 2)};
    OpenedMosaic opened(forgeMosaic(pieces, 1));
    ASSERT_EQ(opened.status, 0);
    Mg3ImageListTool list(opened.container);
    ASSERT_EQ(list.init(), 0);
    // Like the mosaic tool, the list refuses a second init and keeps the images it has already
    // gathered.
    EXPECT_EQ(list.init(), 2010);
    ASSERT_EQ(list.images().size(), 2u);
    EXPECT_EQ(list.images()[1]->type, Mg3ElementType::kMg2Image);
    Mg3ElementDescriptor found;
    EXPECT_TRUE(list.find(1, found));
    EXPECT_FALSE(list.find(7, found));

    // Image 1 collected alone opens as a container whose embedded image decodes as the
    // source's does.
    PixaTest::MemoryKernelStream collected;
    ASSERT_EQ(list.collectImage(1, collected), 0);
    // An image number that the list does not hold gives 2001 and not an exception.
    EXPECT_EQ(list.collectImage(9, collected), 2001);
    {
        OpenedMosaic alone(collected.bytes());
        ASSERT_EQ(alone.container.open(), 2010);  // opened already by the fixture
        ASSERT_EQ(alone.container.imageList().size(), 1u);
        EXPECT_EQ(alone.container.imageList()[0].kind, Mg3ContentKind::kMg2Image);
        Mg2ImageToolFactory factory(alone.compat);
        Mg3ImageListTool aloneList(alone.container);
        ASSERT_EQ(aloneList.init(), 0);
        // The frame starts at the image's own corner, 5, 6, so the placement comes out at 0, 0 and
        // not at the offset it had in the mosaic.
        Mg3GeoInfo frame = placedGeo(5, 6, 14, 10);
        Mg3ImageElementDecoder element(alone.container, *aloneList.images()[0], &factory, frame);
        ASSERT_EQ(element.open(), 0);
        EXPECT_EQ(element.placement(), Mg3Rect(0, 0, 13, 9));
        const Decoded decoded = decodeWith(*element.tool(), Mg3Rect(0, 0, 13, 9), 0, 4);
        EXPECT_EQ(firstDifference(decoded.raster, decodeEmbedded(pieces[1].stream, 0)), "");
    }

    // Image 0 copied in as image 5, then image 1 removed: the database keeps the copy's
    // elements under the new number and no longer any of image 1's.
    Mg3ElementDescriptor renumbered = *list.images()[0];
    renumbered.imageNumber = 1;
    // Number 1 is still taken by the second image, and copying never overwrites: it is refused
    // with 2009.
    EXPECT_EQ(list.copyImage(opened.container, 0, renumbered, 3), 2009);
    renumbered.imageNumber = 5;
    ASSERT_EQ(list.copyImage(opened.container, 0, renumbered, 3), 0);
    ASSERT_EQ(list.removeImage(1), 0);
    EXPECT_FALSE(list.find(1, found));
    EXPECT_TRUE(list.find(5, found));
    std::vector<DBObjectProxy*> five, one;
    // Only the image number is pinned in the searches below, so they return elements of whatever
    // type belong to that image.
    constexpr uint32_t any = Mg3ElementDescriptor::kAnyValue;
    list.database()->findAll(Mg3ElementDescriptor(Mg3ElementType::kAny, any, any, 5, 255, 255), five);
    list.database()->findAll(Mg3ElementDescriptor(Mg3ElementType::kAny, any, any, 1, 255, 255), one);
    EXPECT_EQ(five.size(), 3u);  // MG2Image, Header and georeference
    // Removal has to clear the elements in the database as well as the list entry; checking find
    // alone would miss leftovers.
    EXPECT_TRUE(one.empty());

    // Only version 3.0.26.'q' is edited.
    Mg3Forge older;
    older.version(Mg3FileVersion(3, 0, 26, 'o'));
    older.header(PixaTest::forgeImageInfo(0, 8, 8, 1));
    OpenedMosaic old(older.bytes());
    Mg3ImageListTool oldList(old.container);
    EXPECT_EQ(oldList.init(), 2006);
    // The descriptor still carries number 5, which the list now holds. The number clash is
    // reported ahead of the old version, hence 2009 and not 2006.
    EXPECT_EQ(list.copyImage(old.container, 0, renumbered, 0), 2009);
    // Number 8 is free, so the check on the source's version is reached and gives 2006.
    renumbered.imageNumber = 8;
    EXPECT_EQ(list.copyImage(old.container, 0, renumbered, 0), 2006);
}

TEST_F(Mosaics, DamagedMosaicsEndInStatusesOrKitExceptions)
{
    const uint8_t samples[] = {4, 5, 6};
    const Mg3PixelValue background(samples, 3, Mg3DataType::kUint8);
    // The images have 1 and 2 levels and overlap, so a damaged file can reach both the blending
    // and the reduction past an image's coarsest level.
    const Bytes good = forgeMosaic({piece(0, 0, 14, 11, 1, 1), piece(9, 7, 12, 9, 2, 2)}, 2, &background);
    // Every outcome but a crash or a foreign exception is acceptable; the sanitizers
    // watch the reads.
    const auto decodeAll = [](const Bytes& bytes) {
        try {
            OpenedMosaic opened(bytes);
            if (opened.status)
                return;
            Mg2ImageToolFactory factory(opened.compat);
            Mg3MosaicTool tool(opened.container, *opened.mosaic, &factory);
            if (tool.init())
                return;
            // Level 0 decodes everything, and level 2 goes past the single level of image 0.
            for (int8_t level : {int8_t(0), int8_t(2)}) {
                Mg3Rect whole;
                tool.mapRegion(Mg3Rect(0, 0, int32_t(tool.width()) - 1, int32_t(tool.height()) - 1), level, whole);
                // The conventions differ: setStripHeight returns true on success, while setRegion
                // and start return a status that is zero on success.
                if (!tool.setStripHeight(5) || tool.setRegion(whole, level) || tool.start())
                    continue;
                while (tool.hasMoreStrips()) {
                    Mg3Rect rect;
                    const uint8_t* buffer = nullptr;
                    uint64_t size = 0;
                    if (tool.nextStrip(rect, buffer, size))
                        break;
                }
                // Reached after a failed strip as well as after the last one, so that the tool can
                // be set up again for the next level.
                tool.finish();
            }
        } catch (const Nimbrel::Exception&) {
        }
    };
    // Prefixes of the file, from empty upwards in steps of 7 bytes.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        decodeAll(Bytes(good.begin(), good.begin() + long(cut)));
    // One flipped bit per copy. A step of 5 shares no factor with 8, so the bit changes each time:
    // 0, 5, 2, 7 and so on through all eight.
    for (size_t at = 0; at < good.size(); at += 5) {
        Bytes flipped = good;
        flipped[at] ^= uint8_t(1u << (at % 8));
        decodeAll(flipped);
    }
}

// The tool shows two bands as RGB, three samples a pixel, in a strip sized for two: the
// scene would be written past the strip, so such an image is refused instead.
TEST_F(Mosaics, AnEmbeddedImageWhosePixelsTheStripCannotHoldIsRefused)
{
    PixaTest::Mg2Forge::ImageOptions options;
    options.numLevels = 1;
    // Tags the image as gray although it has two bands, which brings about the mismatch between
    // bands and shown samples.
    options.metadata = [](ClassicalMetadataTable& t) {
        const int32_t one[1] = {1};
        const uint32_t gray = kGrayscale;
        classicalMetadataAddTag(&t, "IMAGE::COLOR_SCHEME", 3, 1, one, &gray);
    };
    // Two constant bands of 40 x 32 = 1280 samples each; the values do not matter, as no pixel is
    // ever delivered.
    const PixaTest::Mg2Forge::Picture picture{40, 32,
                                              std::vector<std::vector<double>>(2, std::vector<double>(1280, 3))};
    const PixaTest::Mg2Forge::ForgedImage forged = PixaTest::Mg2Forge::forgeImage(picture, options);
    PixaTest::MemoryCompatStream file(forged.bytes);
    Mg2ImageToolFactory factory(file);
    std::unique_ptr<Mg3StripTool> tool = factory.create(0, int64_t(forged.bytes.size()));
    // Creating the tool, setting the region and starting all succeed. The refusal comes with the
    // first strip, when the scene's pixel size meets the buffer's.
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->numBands(), 2);
    ASSERT_EQ(tool->setRegion(Mg3Rect(0, 0, 39, 31), 0), 0);
    ASSERT_EQ(tool->start(), 0);
    Mg3Rect rect;
    const uint8_t* buffer = nullptr;
    uint64_t size = 0;
    // Stands if nextStrip returns normally, so the comparison at the end then fails with a
    // readable text.
    std::string failure = "(nothing thrown)";
    try {
        // For these 32 rows two samples a pixel take 40 x 32 x 2 = 2560 bytes, while RGB would
        // need 3840. The exception must come before a write of that length.
        tool->nextStrip(rect, buffer, size);
    } catch (const Nimbrel::Exception& e) {
        failure = e.getMessage();
    }
    EXPECT_EQ(failure, "[4][2014]The Color Space is unknown, and not enough information is available to continue with "
                       "this image.");
}
