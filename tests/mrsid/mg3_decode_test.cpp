// Generation 3 images decoded through the kit: pictures of other programs forged at every
// colour choice and read back level by level and window by window, and the image
// decoder's handling of scenes, strips, callbacks and statuses.

#include "mg2_failure_text.h"
#include "mg3_decode_fixtures.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_reader.h"
#include "tests/support/mrsid/memory_compat_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

using namespace Nimbrel;
using namespace Mg3Test;
using Mg2Test::failureOf;
using PixaTest::Mg3ImageRecipe;
using PixaTest::Mg3Planes;

namespace {

const std::string kInvalidArgument = "[4][2005]Invalid argument passed to function";

Mg3ImageRecipe recipeOf(uint8_t levels, uint16_t subblock, Mg3ColorTransform transform, Mg3PipelineOrder order,
                        Mg3DataType type = Mg3DataType::kUint8)
{
    Mg3ImageRecipe recipe;
    recipe.levels = levels;
    recipe.subblockSize = subblock;
    recipe.transform = transform;
    recipe.order = order;
    recipe.dataType = type;
    return recipe;
}

// A lossy recipe: planes below lastPlane left out, the listed ones raw.
Mg3ImageRecipe lossy(Mg3ImageRecipe recipe, uint8_t lastPlane, std::vector<uint8_t> rawPlanes)
{
    recipe.lastPlane = lastPlane;
    recipe.rawPlanes = std::move(rawPlanes);
    return recipe;
}

Bytes expectedWindow(const Mg3Planes& level, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t bytes)
{
    return PixaTest::interleavedSamples(PixaTest::cropPlanes(level, x0, y0, x1, y1), bytes);
}

}  // namespace

TEST(Mg3Images, PicturesOfOtherProgramsComeBackAtEveryLevelAndWindow)
{
    PixaTest::TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string command;
        Mg3ImageRecipe recipe;
    };
    using T = Mg3ColorTransform;
    using O = Mg3PipelineOrder;
    const std::vector<Case> cases = {
        {"plasma rgb", "/usr/bin/convert -seed 7 -size 64x48 plasma:fractal -depth 8 ppm:-",
         recipeOf(3, 16, T::kRgbToYiq, O::kSbcp)},
        {"plasma rgb 16", "/usr/bin/convert -seed 7 -size 37x29 plasma:fractal -depth 16 ppm:-",
         recipeOf(2, 16, T::kDcShiftNonChrominance, O::kNopipe, Mg3DataType::kUint16)},
        {"plasma gray 16", "/usr/bin/convert -seed 7 -size 50x21 plasma:fractal -colorspace gray -depth 16 pgm:-",
         recipeOf(4, 16, T::kDcShift, O::kPipelined, Mg3DataType::kUint16)},
        {"ramp 3x3", "pgmramp -diagonal 3 3", recipeOf(1, 64, T::kDcShift, O::kSbcp)},
        {"ramp without levels", "pgmramp -lr 17 5", recipeOf(0, 16, T::kDcShift, O::kSbcp)},
        {"pattern", "ppmpat -gingham3 131 77", recipeOf(5, 64, T::kRgbToYiq, O::kPipelined)},
        {"wide ramp", "pgmramp -lr 1023 517", recipeOf(6, 64, T::kDcShift, O::kNopipe)},
        // Lossy, with raw planes, in the pipelined order the forge lays out by its own steps.
        {"plasma rgb lossy", "/usr/bin/convert -seed 7 -size 150x130 plasma:fractal -depth 8 ppm:-",
         lossy(recipeOf(4, 16, T::kRgbToYiq, O::kPipelined), 28, {27, 28})},
        {"plasma gray lossy", "/usr/bin/convert -seed 3 -size 97x301 plasma:fractal -colorspace gray -depth 8 pgm:-",
         lossy(recipeOf(5, 20, T::kIdentity, O::kPipelined), 27, {26})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mg3Planes picture = pictureBy(folder, c.command);
        ASSERT_GT(picture.width, 0);
        const auto forged = PixaTest::forgeMg3Image(picture, c.recipe);
        if (c.recipe.lastPlane >= 31) {
            ASSERT_EQ(forged.expectedAt(0), picture);
        } else {
            // What the planes left out allow: each coefficient is off by less than a step of
            // the last plane coded.
            const Mg3Planes reference = forged.expectedAt(0);
            const double step = double(1u << (31 - c.recipe.lastPlane));
            double error = 0;
            int64_t samples = 0;
            for (std::size_t k = 0; k < picture.components.size(); ++k)
                for (std::size_t i = 0; i < picture.components[k].size(); ++i, ++samples)
                    error += std::abs(reference.components[k][i] - picture.components[k][i]);
            EXPECT_GT(error, 0) << "the planes left out must show";
            EXPECT_LT(error / double(samples), step);
        }
        Mg3File file(folder, "image.sid", forged.bytes);
        const SidImage& image = *file.image;
        ASSERT_EQ(image.getNumLevels(), c.recipe.levels);
        const uint8_t bytes = forged.info.bytesPerSample();
        MrSIDNavigator navigator(*file.image);
        for (uint8_t level = 0; level <= c.recipe.levels; ++level) {
            SCOPED_TRACE(int(level));
            const Dimensions size = image.getDimensionsAtLevel(level);
            const int32_t w = size.getWidth(), h = size.getHeight();
            windowAt(navigator, level, 0, 0, w, h);
            if (w < 3 || h < 3) {
                // The synthesis needs three rows and columns.
                EXPECT_EQ(failureOf([&] { readWindow(navigator); }), kInvalidArgument);
                continue;
            }
            const Mg3Planes expected = forged.expectedAt(level);
            ASSERT_EQ(readWindow(navigator), expectedWindow(expected, 0, 0, w - 1, h - 1, bytes));
            // A window inside, decoded with regions shorter than the strips of a whole decode.
            const int32_t x0 = w / 3, y0 = h / 4, x1 = std::max(x0, w - 2), y1 = std::max(y0, h * 3 / 4);
            windowAt(navigator, level, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
            EXPECT_EQ(readWindow(navigator, 5), expectedWindow(expected, x0, y0, x1, y1, bytes));
        }
    }
}

namespace {

// A forged RGB plasma picture of the given size as a file image.
struct PlasmaFile {
    PlasmaFile(int32_t width, int32_t height, Mg3ImageRecipe recipe)
    {
        picture = pictureBy(folder, "/usr/bin/convert -seed 7 -size " + std::to_string(width) + "x" +
                                        std::to_string(height) + " plasma:fractal -depth 8 ppm:-");
        forged = PixaTest::forgeMg3Image(picture, recipe);
        file = std::make_unique<Mg3File>(folder, "plasma.sid", forged.bytes);
    }
    PixaTest::TemporaryFolder folder;
    Mg3Planes picture;
    PixaTest::ForgedMg3Image forged;
    std::unique_ptr<Mg3File> file;
};

struct DirectDecode {
    explicit DirectDecode(SidImage& image) : decoder(image.createDecoder()) {}
    std::unique_ptr<ImageDecoder> decoder;
};

}  // namespace

TEST(Mg3ImageDecoder, ScenesAcrossStripsAndOutsideTheImage)
{
    PlasmaFile plasma(70, 40, recipeOf(2, 16, Mg3ColorTransform::kRgbToYiq, Mg3PipelineOrder::kSbcp));
    MrSIDNavigator navigator(*plasma.file->image);
    const Mg3Planes& picture = plasma.picture;

    // A scene that starts above and left of the image: every region of 16 rows straddles
    // two of the tool's strips of 16, and what the image does not cover stays untouched.
    windowAt(navigator, 0, -3, -5, 30, 40);
    const Bytes scene = readWindow(navigator, 16, 0xEE);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t ix = x - 3, iy = y - 5;
                const int32_t want = ix < 0 || iy < 0 ? 0xEE : picture.at(c, ix, iy);
                ASSERT_EQ(scene[(size_t(y) * 30 + size_t(x)) * 3 + size_t(c)], want) << x << "," << y << "," << c;
            }

    // Wholly outside: nothing written, nothing thrown.
    windowAt(navigator, 0, 200, 10, 8, 8);
    EXPECT_EQ(readWindow(navigator, 16, 0x5A), Bytes(8 * 8 * 3, 0x5A));
}

TEST(Mg3ImageDecoder, BufferSettingsLevelsAndInterrupts)
{
    PlasmaFile plasma(40, 30, recipeOf(2, 16, Mg3ColorTransform::kRgbToYiq, Mg3PipelineOrder::kSbcp));
    SidImage& image = *plasma.file->image;
    CopyingTransformers copying(0);
    const PixelProperties properties = samplesOf(image);
    Bytes memory(40 * 30 * 3);
    auto decode = [&](ImageDecoder& decoder, SceneBuffer& buffer, int32_t level) {
        decoder.setLevel(level);
        decoder.setScene(Rectangle(Point(0, 0), Point(9, 9)));
        buffer.setExtent(Dimensions(10, 10));
        buffer.beginScene();
        decoder.initialize();
        decoder.decode(buffer);
        decoder.finish();
        buffer.endScene();
    };

    DirectDecode direct(image);
    ASSERT_NE(direct.decoder, nullptr);
    SceneBuffer unset(properties, memory.data());
    decode(*direct.decoder, unset, 0);
    EXPECT_EQ(unset.getDynamicRangeWindow(), 256.0f);
    EXPECT_EQ(unset.getDynamicRangeLevel(), 128.0f);

    SceneBuffer set(properties, memory.data());
    set.setDynamicRangeWindow(100.0f);
    set.setDynamicRangeLevel(60.0f);
    decode(*direct.decoder, set, 1);
    EXPECT_EQ(set.getDynamicRangeWindow(), 100.0f);
    EXPECT_EQ(set.getDynamicRangeLevel(), 60.0f);

    // A buffer of no rows has regions of no rows.
    SceneBuffer flat(properties, memory.data());
    flat.setRegionHeight(0);
    flat.setExtent(Dimensions(10, 0));
    flat.beginScene();
    direct.decoder->setLevel(0);
    direct.decoder->initialize();
    EXPECT_EQ(failureOf([&] { direct.decoder->decode(flat); }), kInvalidArgument);
    flat.endScene();
    // Levels past the coarsest, negative ones (never magnified) and ones beyond a byte.
    for (const int32_t level : {3, -1, -2, 258, -255}) {
        SceneBuffer buffer(properties, memory.data());
        EXPECT_EQ(failureOf([&] { decode(*direct.decoder, buffer, level); }), kInvalidArgument) << level;
    }

    MrSIDNavigator navigator(image);
    windowAt(navigator, 0, 0, 0, 40, 30);
    navigator.setInterruptFunction([]() -> int32_t { return 1; });
    bool interrupted = false;
    try {
        readWindow(navigator);
    } catch (const Interrupt& error) {
        interrupted = true;
        EXPECT_STREQ(error.getMessage(), "[4][2006]Program interrupt encountered");
    }
    EXPECT_TRUE(interrupted);
}

TEST(Mg3ImageDecoder, KernelStatusesBecomeKitExceptions)
{
    const std::vector<std::pair<int32_t, std::string>> table = {
        {0, "[4][2002]Failure"},
        {1, "[4][2002]Failure"},
        {2014, "[4][2002]Failure"},
        {2015, "[4][2002]Failure"},
        {2001, "[4][4007]Cannot read stream."},
        {2002, "[4][4008]Cannot write stream."},
        {2003, "[4][4009]Cannot open stream."},
        {2004, "[4][2210]An I/O problem has occurred."},
        {2005, "[4][2415]Error parsing MrSID stream."},
        {2006, "[4][2415]Error parsing MrSID stream."},
        {2007, "[4][2006]Program interrupt encountered"},
        {2009, kInvalidArgument},
        {2010, kInvalidArgument},
        {2012, "[4][2095]Memory allocation error."},
        {2013, "[4][2347]An unknown exception has been thrown.%s"},
        {9999, "[4][2347]An unknown exception has been thrown.%s"},
    };
    for (const auto& [status, text] : table)
        EXPECT_EQ(failureOf([&] { mg3StatusToException(status); }), text) << status;
    EXPECT_THROW(mg3StatusToException(2007), Interrupt);
}

// Cut short or with one bit flipped, a forged file ends in a kit exception or a read: never a
// crash, a read past a buffer or an allocation that a header's damaged sizes ask for (a small
// window must not cost a row as wide as the image says it is).
TEST(Mg3Images, DamagedFilesEndInKitExceptions)
{
    PixaTest::TemporaryFolder folder;
    const Mg3Planes picture =
        pictureBy(folder, "/usr/bin/convert -seed 7 -size 40x28 plasma:fractal -depth 8 ppm:-");
    const Bytes good = PixaTest::forgeMg3Image(
                           picture, recipeOf(3, 16, Mg3ColorTransform::kRgbToYiq, Mg3PipelineOrder::kPipelined))
                           .bytes;
    const auto readSome = [](const Bytes& bytes) {
        try {
            PixaTest::MemoryCompatStream stream(bytes);
            SidStreamImage image(stream, 0);
            MrSIDNavigator navigator(image);
            windowAt(navigator, 0, 3, 2, std::min(image.getWidth(), 12), std::min(image.getHeight(), 9));
            readWindow(navigator, 4);
            const Dimensions coarsest = image.getDimensionsAtLevel(image.getNumLevels());
            if (int64_t(coarsest.getWidth()) * coarsest.getHeight() <= 4096) {
                windowAt(navigator, image.getNumLevels(), 0, 0, coarsest.getWidth(), coarsest.getHeight());
                readWindow(navigator);
            }
        } catch (const Exception&) {
        }
    };
    for (size_t cut = 0; cut < good.size(); cut += 5)
        readSome(Bytes(good.begin(), good.begin() + long(cut)));
    for (size_t at = 0; at < good.size(); at += 3) {
        Bytes flipped = good;
        flipped[at] ^= uint8_t(1u << (at % 8));
        readSome(flipped);
    }
}
