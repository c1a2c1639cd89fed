// What a generation 3 read fetches of its file: a reduced level of an image stored band
// by band from the coarsest reads the coarse bands at the Planeset's start, not the
// whole file, and a fault in the finer bands it does not need leaves it whole; a window
// reads the subblocks that cover it, the whole image each byte about once, a row of
// subblocks at a time.

#include "mg3_decode_fixtures.h"

#include "mrsid/kit/exceptions.h"
#include "tests/support/mrsid/memory_compat_stream.h"

#include <gtest/gtest.h>

using namespace Nimbrel;
using namespace Mg3Test;
using PixaTest::Mg3Planes;

namespace {

uint64_t bytesRead(const PixaTest::MemoryStreamLog& log)
{
    uint64_t total = 0;
    for (const auto& read : log.reads)
        total += read.count;
    return total;
}

// The whole image at the level, read through the stream's image.
Bytes readLevel(SidImage& image, int32_t level)
{
    MrSIDNavigator navigator(image);
    const Dimensions size = image.getDimensionsAtLevel(level);
    windowAt(navigator, level, 0, 0, size.getWidth(), size.getHeight());
    return readWindow(navigator);
}

// What reads asked of a stream: bytes, reads and seeks.
struct Fetched {
    uint64_t bytes = 0;
    std::size_t reads = 0;
    int seeks = 0;
};

Fetched fetchedSoFar(const PixaTest::MemoryStreamLog& log)
{
    return {bytesRead(log), log.reads.size(), log.seeks};
}

// What the stream gave while the read ran.
template <typename Read>
Fetched fetchedBy(const PixaTest::MemoryStreamLog& log, Read read)
{
    const Fetched before = fetchedSoFar(log);
    read();
    const Fetched after = fetchedSoFar(log);
    return {after.bytes - before.bytes, after.reads - before.reads, after.seeks - before.seeks};
}

struct CoarseBandsCase {
    int32_t width;
    int32_t height;
    uint8_t levels;
    uint16_t subblock;
    int32_t level;
};

}  // namespace

TEST(Mg3Images, ReducedLevelsReadTheBandsTheyNeedNotTheFile)
{
    PixaTest::TemporaryFolder folder;
    for (const CoarseBandsCase c : {CoarseBandsCase{1024, 768, 3, 32, 2}, CoarseBandsCase{1000, 900, 4, 64, 2},
                                    CoarseBandsCase{768, 768, 4, 16, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " level " + std::to_string(c.level));
        const Mg3Planes picture =
            pictureBy(folder, "/usr/bin/convert -seed 7 -size " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + " plasma:fractal -colorspace gray -depth 8 pgm:-");
        ASSERT_GT(picture.width, 0);
        PixaTest::Mg3ImageRecipe recipe;
        recipe.levels = c.levels;
        recipe.subblockSize = c.subblock;
        recipe.order = Mg3PipelineOrder::kSbcp;
        const auto forged = PixaTest::forgeMg3Image(picture, recipe);

        // The bands the level needs: band 0, the four of every level it synthesises and
        // the residual of the first level it leaves out. A Planeset of those alone, the
        // rest zero (no chunks), is what the read has to fetch.
        const uint32_t needed = 4 * uint32_t(c.levels - c.level) + 1;
        PixaTest::Mg3Subbands coarse = forged.subbands;
        for (std::size_t band = needed + 1; band < coarse.bands.size(); ++band)
            for (auto& component : coarse.bands[band].components)
                std::fill(component.begin(), component.end(), 0);
        const uint64_t coarseBytes = PixaTest::forgeCodedPlaneset(forged.info, coarse).size();
        const uint64_t planesetBytes = PixaTest::forgeCodedPlaneset(forged.info, forged.subbands).size();
        const uint64_t container = forged.bytes.size() - planesetBytes;
        const uint64_t bound = 2 * coarseBytes + 64 * 1024 + container;
        ASSERT_GT(planesetBytes, 2 * bound) << "the fine bands must hold most of the file";

        PixaTest::MemoryCompatStream stream(forged.bytes);
        SidStreamImage image(stream, 0);
        EXPECT_EQ(readLevel(image, c.level), PixaTest::interleavedSamples(forged.expectedAt(uint8_t(c.level)), 1));
        // Each needed chunk read at most twice (walked over, then loaded), the walk's last
        // window of 64 KB past them, and the container's own packets.
        EXPECT_LE(bytesRead(*stream.log()), bound);

        // Chunks of the finest bands zeroed over more than a chunk's length, so that a
        // header there is malformed: the reduced level still reads whole, the full one
        // fails rather than show what follows as zeros.
        Bytes damaged = forged.bytes;
        const std::size_t at = damaged.size() - planesetBytes / 8;
        std::fill(damaged.begin() + long(at), damaged.begin() + long(at + 8192), uint8_t(0));
        PixaTest::MemoryCompatStream damagedStream(damaged);
        SidStreamImage damagedImage(damagedStream, 0);
        EXPECT_EQ(readLevel(damagedImage, c.level), readLevel(image, c.level));
        EXPECT_THROW(readLevel(damagedImage, 0), Exception);
    }
}

TEST(Mg3Images, WindowsReadTheirSubblocksAndTheWholeImageEachByteOnce)
{
    PixaTest::TemporaryFolder folder;
    constexpr int32_t kSide = 768;
    const Mg3Planes picture = pictureBy(folder, "/usr/bin/convert -seed 7 -size 768x768 plasma:fractal "
                                                "-colorspace gray -depth 8 pgm:-");
    ASSERT_EQ(picture.width, kSide);
    // A sixteenth of the image, in its middle.
    constexpr int32_t kWindow = kSide / 4;
    constexpr int32_t kAt = (kSide - kWindow) / 2;
    // With the chunks' lengths in a table, a read walks the table and reads the subblocks it
    // needs. With each length before its chunk, the first read walks the chunks up to the
    // last subblock it needs: a window on a new image reads about the file up to there, the
    // whole image the file twice (walked, then read); later reads take what they need.
    struct StyleCase {
        Mg3OrderStyle style;
        double firstWindow;
        double whole;
    };
    for (const StyleCase c : {StyleCase{Mg3OrderStyle::kDataFirst, 1.0 / 3, 1.2},
                              StyleCase{Mg3OrderStyle::kInterleaved, 1.2, 2.2}}) {
        SCOPED_TRACE(c.style == Mg3OrderStyle::kDataFirst ? "datafirst" : "interleaved");
        PixaTest::Mg3ImageRecipe recipe;
        recipe.levels = 4;
        recipe.subblockSize = 32;
        recipe.style = c.style;
        const auto forged = PixaTest::forgeMg3Image(picture, recipe);
        const Mg3Planes expected = forged.expectedAt(0);
        const Bytes whole = PixaTest::interleavedSamples(expected, 1);
        const Bytes middle = PixaTest::interleavedSamples(
            PixaTest::cropPlanes(expected, kAt, kAt, kAt + kWindow - 1, kAt + kWindow - 1), 1);
        const double file = double(forged.bytes.size());

        PixaTest::MemoryCompatStream stream(forged.bytes);
        const PixaTest::MemoryStreamLog& log = *stream.log();
        SidStreamImage image(stream, 0);
        MrSIDNavigator navigator(image);
        const auto readArea = [&](int32_t at, int32_t side, const Bytes& samples) {
            windowAt(navigator, 0, at, at, side, side);
            EXPECT_EQ(readWindow(navigator), samples);
        };
        const Fetched firstWindow = fetchedBy(log, [&] { readArea(kAt, kWindow, middle); });
        EXPECT_LT(double(firstWindow.bytes), c.firstWindow * file);
        const Fetched wholeImage = fetchedBy(log, [&] { readArea(0, kSide, whole); });
        EXPECT_LE(double(wholeImage.bytes), c.whole * file);
        // A row of subblocks takes a seek or two to read, a subblock alone as many.
        EXPECT_LT(uint32_t(wholeImage.seeks), forged.info.numSubblocks / 2);
        const Fetched laterWindow = fetchedBy(log, [&] { readArea(kAt, kWindow, middle); });
        EXPECT_LT(double(laterWindow.bytes), file / 3);
        EXPECT_LE(laterWindow.bytes, firstWindow.bytes);
    }
}
