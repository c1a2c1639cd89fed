// Forged streams whose code blocks carry coded coefficients, read back through the data
// decoder and the entropy decoder as a decode reads them.

#include "mg2_fixtures.h"
#include "mrsid/mg2/mg2_entropy_decoder.h"
#include "tests/support/mrsid/mg2_forge_coding.h"

#include <gtest/gtest.h>

#include <random>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

// Fills four subbands of two bands with random indexes, codes them into a forged stream and checks
// that decoding gives the same indexes back. The expected values are kept subband by subband and
// band by band, so those of subband i, band k are at 2 * i + k. Each record is used up before the
// next getBlockSet call, since an uncached decoder reuses one set.
TEST(Mg2CodedStream, CodeBlocksReadFromTheStreamDecodeToTheForgedIndexes)
{
    std::mt19937 random(5253);
    Forge::Image image;
    image.numBands = 2;
    image.numLevels = 1;
    image.width = 40;
    image.height = 30;
    image.subbands.resize(4);
    std::vector<std::vector<int32_t>> indexes;
    for (int32_t i = 0; i < 4; ++i) {
        // The widths run 20, 19, 18, 17, so the last code block of a row is clipped differently in
        // each subband.
        Forge::Record r = record(0, 0, 19 - i, 14);
        const int32_t width = r.x1 + 1, height = r.y1 + 1;
        r.bands.resize(2);
        for (int32_t k = 0; k < 2; ++k) {
            std::vector<int32_t> q(size_t(width) * height, 0);
            // About two thirds stay zero; the rest lie between -200 and 200.
            for (int32_t& v : q)
                if (random() % 3 == 0)
                    v = int32_t(random() % 401) - 200;
            r.bands[k] = Forge::codedBandBlock(r, 6, 4, q, 1.5f);
            indexes.push_back(q);
        }
        image.subbands[i].records.push_back(r);
    }
    const Forge::Layout layout = Forge::write(image);
    auto decoder = open(Kind::Indexed, layout.bytes);
    decoder->beginAccess();
    for (uint32_t i = 0; i < 4; ++i) {
        Mg2BlockSet* set = decoder->getBlockSet(i, 0);
        const Rectangle& rect = set->getRectangle();
        const int32_t width = rect.getWidth();
        for (uint32_t k = 0; k < 2; ++k) {
            Mg2BandBlock* band = set->getBandBlock(k);
            const Mg2HuffmanDecoder huffman(band->getCounts(), band->getSymbols(), band->getSymbolCount());
            const Dimensions size = band->getCodeBlockSize();
            uint32_t n = 0;
            for (int32_t y = 0; y <= rect.y1; y += size.getHeight())
                for (int32_t x = 0; x <= rect.x1; x += size.getWidth(), ++n) {
                    // Blocks at the right and bottom edges are clipped to the record. With blocks
                    // 6 wide and x1 at 19, the fourth covers only columns 18 and 19.
                    const Rectangle block(Point(x, y), Point(std::min(rect.x1, x + size.getWidth() - 1),
                                                             std::min(rect.y1, y + size.getHeight() - 1)));
                    const uint8_t* data = band->readCodeBlock(n);
                    std::vector<int32_t> out(size_t(block.getArea()), 0);
                    ASSERT_NE(decodeCodeBlock(huffman, data, band->getCodeBlockLength(n) + 2, out.data(), block,
                                              block, nullptr),
                              nullptr);
                    // The output is packed by the block's own rows, the expected indexes by the
                    // record's. For a block at (6, 4) in a record 20 wide, out[0] is compared with
                    // index 4 * 20 + 6 = 86.
                    size_t at = 0;
                    for (int32_t r = block.y0; r <= block.y1; ++r)
                        for (int32_t c = block.x0; c <= block.x1; ++c, ++at)
                            ASSERT_EQ(out[at], indexes[2 * i + k][size_t(r) * width + c])
                                << "subband " << i << " band " << k << " at " << c << "," << r;
                }
            EXPECT_EQ(n, band->getCodeBlockCount());
        }
    }
    decoder->endAccess();
}

}  // namespace
