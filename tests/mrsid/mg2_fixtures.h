#pragma once
// Forged generation 2 streams shared by the generation 2 tests, and the ways to open them.

#include "mrsid/mg2/mg2_block_grid.h"
#include "tests/support/mrsid/memory_compat_stream.h"
#include "tests/support/mrsid/mg2_forge.h"

#include <cstdint>
#include <memory>
#include <random>

namespace Mg2Test {

namespace Forge = PixaTest::Mg2Forge;

// A band block of the given code-block size whose code blocks hold a few arbitrary bytes.
inline Forge::BandBlock band(const Forge::Record& record, int32_t width, int32_t height, std::mt19937& random)
{
    Forge::BandBlock block;
    block.counts[0] = 1;
    block.counts[2] = 2;
    block.symbols = {0, 107, 180};
    block.step = float(random() % 100) / 8.0f + 0.5f;
    block.codeBlockWidth = width;
    block.codeBlockHeight = height;
    const uint32_t count = Forge::codeBlockCount(record, block);
    for (uint32_t n = 0; n < count; ++n) {
        Forge::Bytes bytes(random() % 10);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        block.codeBlocks.push_back(bytes);
    }
    return block;
}

inline Forge::Record record(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Forge::Record r;
    r.x0 = x0;
    r.y0 = y0;
    r.x1 = x1;
    r.y1 = y1;
    return r;
}

// Three levels and two bands, and every layout the length rules meet: several records
// per subband on grids of unequal cells, a band offset 0, a grid hole, record widths no
// multiple of the code-block width, a record without data between two with data, band
// blocks whose counts sum to 0, a subband without records.
inline Forge::Image layoutImage(bool endOfData)
{
    std::mt19937 random(52);
    Forge::Image image;
    image.numBands = 2;
    image.numLevels = 3;
    image.width = 64;
    image.height = 48;
    image.endOfData = endOfData;
    image.trailer = {0x5A, 0xA5};
    image.subbands.resize(10);
    auto withBands = [&](Forge::Record r, bool band0, bool band1, int32_t w, int32_t h) {
        r.bands.resize(2);
        if (band0)
            r.bands[0] = band(r, w, h, random);
        if (band1)
            r.bands[1] = band(r, w, h, random);
        return r;
    };
    // A 2 x 2 grid with columns 8 and 5 wide, rows 6 and 3 high.
    for (int32_t y : {0, 6})
        for (int32_t x : {0, 8})
            image.subbands[0].records.push_back(
                withBands(record(x, y, x == 0 ? 7 : 12, y == 0 ? 5 : 8), true, true, 3, 4));
    image.subbands[0].ditherX = -1;
    image.subbands[0].ditherY = 17;
    // One row of three; the middle one without band 0.
    for (int32_t x : {0, 4, 8})
        image.subbands[1].records.push_back(withBands(record(x, 0, x + 3, 5), x != 4, true, 2, 2));
    // A grid hole: the lower right record is missing.
    image.subbands[2].records.push_back(withBands(record(0, 0, 4, 4), true, true, 4, 4));
    image.subbands[2].records.push_back(withBands(record(5, 0, 9, 4), true, false, 4, 4));
    image.subbands[2].records.push_back(withBands(record(0, 5, 4, 7), false, true, 4, 4));
    // A record without data between two with data.
    image.subbands[3].records.push_back(withBands(record(0, 0, 5, 2), true, true, 5, 2));
    image.subbands[3].records.push_back(withBands(record(6, 0, 9, 2), false, false, 5, 2));
    image.subbands[3].records.push_back(withBands(record(10, 0, 15, 2), true, false, 5, 2));
    // Counts that sum to 0: no symbols, the step at offset 18.
    {
        Forge::Record r = withBands(record(0, 0, 7, 7), true, true, 8, 8);
        for (auto& b : r.bands) {
            b->counts = {};
            b->symbols.clear();
        }
        image.subbands[4].records.push_back(r);
    }
    // Subband 5 has no records.
    for (size_t i = 6; i < 10; ++i)
        image.subbands[i].records.push_back(withBands(record(0, 0, 9, 6), true, i != 9, 4, 3));
    return image;
}

enum class Kind { Stream, Indexed };

inline Nimbrel::Mg2StreamDataDecoder* open(Kind kind, Nimbrel::CompatStream* stream, bool keepOpen = false,
                                           bool cacheBlocks = false)
{
    if (kind == Kind::Indexed)
        return new Nimbrel::Mg2IndexedDataDecoder(stream, true, keepOpen, cacheBlocks);
    return new Nimbrel::Mg2StreamDataDecoder(stream, true, keepOpen, cacheBlocks);
}

inline std::unique_ptr<Nimbrel::Mg2StreamDataDecoder> open(Kind kind, const Forge::Bytes& bytes,
                                                           bool keepOpen = false, bool cacheBlocks = false)
{
    return std::unique_ptr<Nimbrel::Mg2StreamDataDecoder>(
        open(kind, new PixaTest::MemoryCompatStream(bytes), keepOpen, cacheBlocks));
}

}  // namespace Mg2Test
