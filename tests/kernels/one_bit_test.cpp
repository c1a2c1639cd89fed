// Cases of the one-bit kernels that random rows hit rarely: exact edges of partial bytes,
// uniform rows, and pastes that span two tiles.
#include "imaging/core/kernels/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Pixa;

namespace {

std::unique_ptr<PixelCopier> oneBitCopier(bool transparent)
{
    return PixelCopier::construct(DataModelAttributes::kOneBit, transparent, nullptr);
}

}  // namespace

TEST(OneBitKernels, PartialBytesKeepTheirOtherBits)
{
    // 20 bits from source bit 0 to destination bit 3: three leading and all trailing
    // destination bits stay.
    alignas(8) uint8_t source[8] = {0xA5, 0x3C, 0xF0, 0xFF, 0, 0, 0, 0};
    alignas(8) uint8_t row[8] = {0x55, 0x55, 0x55, 0x55, 0, 0, 0, 0};
    oneBitCopier(false)->copy(row, 3, source, 0, 20);
    // 010 | 10100101 00111100 1111 | 0 01010101
    const uint8_t expected[4] = {0x54, 0xA7, 0x9F, 0x55};
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), std::vector<uint8_t>(expected, expected + 4));

    // Fill of 2 bits from bit 5 touches bits 5 and 6 alone; one bit reads the low byte.
    alignas(8) uint8_t fill[8] = {};
    oneBitCopier(false)->fill(fill, 5, ImagePixel(DataModelAttributes::kOneBit, 1), 2);
    EXPECT_EQ(fill[0], 0x06);
    oneBitCopier(false)->fill(fill, 0, ImagePixel(DataModelAttributes::kOneBit, 0x100), 8);
    EXPECT_EQ(fill[0], 0x00);
}

TEST(OneBitKernels, TransparentPasteDrawsOnlyOnes)
{
    for (int start : {0, 12}) {
        auto splitter = RowSplitter::create(DataModelAttributes::kOneBit, kRowOrder, true,
                                            ImagePixel(DataModelAttributes::kOneBit, 0));
        std::vector<uint8_t> tile(16, 0x5A), zeros(16, 0x00), ones(16, 0xFF);
        splitter->setSource(zeros.data(), 100);
        splitter->split(tile.data(), start, 0, 100);
        EXPECT_EQ(tile, std::vector<uint8_t>(16, 0x5A));
        splitter->setSource(ones.data(), 100);
        splitter->split(tile.data(), start, 0, 100);
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(tile[i / 8] >> (7 - i % 8) & 1, i >= start && i < start + 100 ? 1 : (0x5A >> (7 - i % 8) & 1))
                << "start " << start << " bit " << i;
    }
}

TEST(OneBitKernels, MirroredPasteAcrossTwoTiles)
{
    // A row of 12 pixels pasted mirrored into two tiles of 8: input pixel 0 lands on the
    // last covered position of the second tile.
    auto splitter = RowSplitter::create(DataModelAttributes::kOneBit, kMirroredRowOrder, false,
                                        ImagePixel());
    alignas(8) uint8_t input[8] = {0x80, 0x10};  // pixels 0 and 11 set
    alignas(8) uint8_t first[8] = {}, second[8] = {};
    splitter->setSource(input, 12);
    splitter->split(first, 4, 0, 4);   // tile columns 4..7
    splitter->split(second, 0, 4, 8);  // tile columns 0..7
    EXPECT_EQ(first[0], 0x08);   // input pixel 11 at column 4 of the first tile
    EXPECT_EQ(second[0], 0x01);  // input pixel 0 at column 7 of the second
}
