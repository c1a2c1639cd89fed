// The single-image decoder tool on forged files: regions mapped to levels and cut into
// strips, progress, the statuses of impossible requests, the kernels it refuses, and the
// output shift's sample rewriting.

#include "mg2_failure_text.h"
#include "mg3_decode_fixtures.h"

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_plane_store_setup.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_single_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"

#include <gtest/gtest.h>

using namespace Nimbrel;
using Mg2Test::failureOf;
using PixaTest::Bytes;
using PixaTest::Mg3ImageRecipe;
using PixaTest::Mg3Planes;

namespace {

// Keeps the reported fractions in call order, so that a test can compare the whole sequence at
// once. It returns 0, with which the run goes on to its last strip.
class RecordedProgress : public Mg3ProgressCallback {
public:
    int32_t progress(float fraction) override
    {
        seen.push_back(fraction);
        return 0;
    }
    std::vector<float> seen;
};

// The tool over a container read from the bytes, as the image decoder builds it.
struct ToolOver {
    explicit ToolOver(Bytes bytes) : stream(std::move(bytes)), container(stream)
    {
        // Fatal assertions return from the enclosing function and so do not compile in a
        // constructor; a failed step here is recorded and the next one still runs.
        EXPECT_EQ(container.open(), 0);
        image = std::make_unique<Mg3ContainerImage>(container, 0, false);
        EXPECT_EQ(image->init(), 0);
        setup = std::make_unique<Mg3FilePlaneStoreSetup>(*image);
        EXPECT_EQ(setup->init(), 0);
        tool = std::make_unique<Mg3SingleImageTool>(*setup);
    }
    // The order of these members matters: the container is built on the stream, and the image, the
    // setup and the tool are each built on the one before. Destruction runs in reverse, so the
    // tool goes first and the stream last.
    PixaTest::MemoryKernelStream stream;
    Mg3StreamContainer container;
    std::unique_ptr<Mg3ContainerImage> image;
    std::unique_ptr<Mg3FilePlaneStoreSetup> setup;
    std::unique_ptr<Mg3SingleImageTool> tool;
};

// Neighbours differ by 7 across and 3 down, so a strip cut a row or a column off does not match.
// Values wrap at 256: pixel (40, 0) is 280 % 256 = 24.
Mg3Planes gradient(int32_t width, int32_t height)
{
    Mg3Planes planes(width, height, 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            planes.at(0, x, y) = (x * 7 + y * 3) % 256;
    return planes;
}

Mg3ImageRecipe grayRecipe(uint8_t levels)
{
    Mg3ImageRecipe recipe;
    recipe.levels = levels;
    recipe.subblockSize = 16;
    recipe.transform = Mg3ColorTransform::kDcShift;
    return recipe;
}

}  // namespace

TEST(Mg3SingleImageTool, HandsOutTheRegionAtItsLevelStripByStrip)
{
    const auto forged = PixaTest::forgeMg3Image(gradient(200, 100), grayRecipe(3));
    ToolOver over(forged.bytes);
    Mg3SingleImageTool& tool = *over.tool;
    ASSERT_EQ(tool.init(), 0);
    EXPECT_EQ(tool.initialStripHeight(), 16u);
    RecordedProgress progress;
    tool.setProgressCallback(&progress);

    // The region is given in the coordinates of its level, and both corners belong to it: at level
    // 1 the 200 x 100 image is 100 x 50, so columns 0 to 99 and rows 0 to 49 are all of it.
    ASSERT_EQ(tool.setRegion(Mg3Rect(0, 0, 99, 49), 1), 0);
    ASSERT_EQ(tool.start(), 0);
    const Mg3Planes level = forged.expectedAt(1);
    std::vector<int32_t> heights;
    while (tool.hasMoreStrips()) {
        Mg3Rect strip;
        const uint8_t* buffer = nullptr;
        uint64_t size = 0;
        ASSERT_EQ(tool.nextStrip(strip, buffer, size), 0);
        heights.push_back(strip.height());
        // One band of one byte a sample, with no padding between the rows.
        ASSERT_EQ(size, uint64_t(strip.width()) * strip.height());
        EXPECT_EQ(Bytes(buffer, buffer + size),
                  PixaTest::interleavedSamples(
                      PixaTest::cropPlanes(level, strip.xLeft, strip.yTop, strip.xRight, strip.yBottom), 1));
    }
    ASSERT_EQ(tool.finish(), 0);
    // Fifty rows in strips of 16 leave 2 for the last strip.
    EXPECT_EQ(heights, (std::vector<int32_t>{16, 16, 16, 2}));
    // A strip reports its last row over the region's 50 rows: 15, 31, 47 and 49. A 0 comes before
    // them and a 1 after.
    EXPECT_EQ(progress.seen, (std::vector<float>{0.0f, 15.0f / 50, 31.0f / 50, 47.0f / 50, 49.0f / 50, 1.0f}));

    Mg3Rect mapped;
    // mapRegion takes full-size coordinates, unlike setRegion: at level 2 the 200 x 100 pixels
    // become 50 x 25, so the inclusive corner is (49, 24).
    ASSERT_EQ(tool.mapRegion(Mg3Rect(0, 0, 199, 99), 2, mapped), 0);
    EXPECT_EQ(mapped, Mg3Rect(0, 0, 49, 24));
    // Too deep, negative (never magnified), and outside the image at the level.
    EXPECT_EQ(tool.setRegion(Mg3Rect(0, 0, 9, 9), 4), 2009);
    EXPECT_EQ(tool.setRegion(Mg3Rect(0, 0, 9, 9), -1), 2009);
    // Level 1 ends at column 99, so a region starting at column 100 shares nothing with it.
    EXPECT_EQ(tool.setRegion(Mg3Rect(100, 0, 120, 9), 1), 2009);
    EXPECT_EQ(tool.setRegion(Mg3Rect(-20, -20, -1, -1), 0), 2009);
}

// A refusal can come from init or later from start, as an exception or as a status; a case's
// fields say where its run stops.
TEST(Mg3SingleImageTool, RefusesKernelsAndBoundariesWithoutADecoder)
{
    struct Case {
        Mg3KernelType kernel;
        Mg3BoundaryCondition boundary;
        std::string atInit;   // thrown by init, or empty
        std::string atStart;  // thrown by start, or empty for a status
        int32_t startStatus;
    };
    // The digits a case adds differ from place to place, so an exact match also shows which
    // refusal was met.
    const std::string unimplemented = "[4][2202]Unimplemented method - file:mg3_decoderTool line:";
    const std::vector<Case> cases = {
        {Mg3KernelType::k53VH, Mg3BoundaryCondition::kReflective, unimplemented + "181.", "", 0},
        {Mg3KernelType::k97VH, Mg3BoundaryCondition::kReflective, unimplemented + "186.", "", 0},
        {Mg3KernelType::kUnset, Mg3BoundaryCondition::kReflective, unimplemented + "190.", "", 0},
        {Mg3KernelType::k97HV, Mg3BoundaryCondition::kReflective, "", unimplemented + "502.", 0},
        // Periodic boundaries build no strip decoder: the start is refused.
        {Mg3KernelType::k53HV, Mg3BoundaryCondition::kPeriodic, "", "", 2010},
    };
    for (const Case& c : cases) {
        Mg3ImageRecipe recipe = grayRecipe(1);
        recipe.kernel = c.kernel;
        recipe.boundary = c.boundary;
        ToolOver over(PixaTest::forgeMg3Image(gradient(20, 20), recipe).bytes);
        Mg3SingleImageTool& tool = *over.tool;
        if (!c.atInit.empty()) {
            EXPECT_EQ(failureOf([&] { tool.init(); }), c.atInit);
            continue;
        }
        ASSERT_EQ(tool.init(), 0);
        ASSERT_EQ(tool.setRegion(Mg3Rect(0, 0, 19, 19), 0), 0);
        if (!c.atStart.empty()) {
            EXPECT_EQ(failureOf([&] { tool.start(); }), c.atStart);
            continue;
        }
        EXPECT_EQ(tool.start(), c.startStatus);
        // After a refused start there are no strips to fetch, yet finish may still be called and
        // returns 0.
        EXPECT_FALSE(tool.hasMoreStrips());
        EXPECT_EQ(tool.finish(), 0);
    }
}

TEST(Mg3SingleImageTool, OutputShiftRewritesSamplesInTheImageType)
{
    uint16_t words[3] = {0x1234, 0x00FF, 7};
    // Shifting right by 4 first adds half a step, 8, and then keeps the low byte: 0x1234 gives
    // 0x123, stored as 0x23 without clamping; 0xFF gives 0x107 >> 4 = 0x10; 7 gives 15 >> 4 = 0.
    // The narrower results are packed at the front of the same buffer, so they are read back as
    // bytes.
    applyOutputShift(words, 3, 4, Mg3DataType::kUint16, Mg3DataType::kUint8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2]}), (std::vector<int>{0x23, 0x10, 0}));

    // Scaling up by 4 adds half of the step, one less at odd positions.
    uint8_t small[2] = {3, 3};
    // 3 x 4 = 12, then 12 + 2 = 14 at position 0 and 12 + 1 = 13 at position 1.
    applyOutputShift(small, 2, -2, Mg3DataType::kUint8, Mg3DataType::kUint8);
    EXPECT_EQ((std::vector<int>{small[0], small[1]}), (std::vector<int>{14, 13}));

    uint32_t wide[1] = {1};
    EXPECT_EQ(failureOf([&] { applyOutputShift(wide, 1, 1, Mg3DataType::kUint32, Mg3DataType::kUint32); }),
              "[4][2202]Unimplemented method - file:mg3_decoderTool line:897.");
    EXPECT_EQ(failureOf([&] { applyOutputShift(wide, 1, 1, Mg3DataType::kSint8, Mg3DataType::kUint8); }),
              "[4][2202]Unimplemented method - file:mg3_decoderTool line:970.");

    // A value equal to the type's own maximum moves to the next wider type of the same signedness,
    // as 255 does from 8 to 16 bits; a smaller one, such as 200, keeps the type.
    EXPECT_EQ(chooseOutputDataType(Mg3DataType::kUint8, 255), Mg3DataType::kUint16);
    EXPECT_EQ(chooseOutputDataType(Mg3DataType::kUint16, 65535), Mg3DataType::kUint32);
    EXPECT_EQ(chooseOutputDataType(Mg3DataType::kUint8, 200), Mg3DataType::kUint8);
    EXPECT_EQ(chooseOutputDataType(Mg3DataType::kSint16, 32767), Mg3DataType::kSint32);
    EXPECT_EQ(chooseOutputDataType(Mg3DataType::kSint8, 100), Mg3DataType::kSint8);
}
