// Damaged and hostile TIFF files, each the small form of a fault once found in the
// codec: every one is described and read as far as it goes, without a fault.

#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

std::string dataFile(const std::string& name)
{
    return std::string(VEXI_TEST_DATA_DIR) + "/" + name;
}

TEST(TiffDamagedFile, ColourBitsBeyondAnIntAreNoPixelsToDecode)
{
    // 50000 samples of 50000 bits each, in a colour model libtiff does not know.
    const tiff_test::Frame f = tiff_test::openFrame(dataFile("tiff_colour_bits_overflow.tif"));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->bitsPerPixel(), INT_MAX);
    EXPECT_EQ(f.frame->dataModelType(), 0);
    EXPECT_EQ(f.frame->createRowIterator(), nullptr);
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(f.frame->createPropertySetIterator());
    EXPECT_GT(set->numProperties(), 0);
}

TEST(TiffDamagedFile, TilesTallerThanTheImageAreReadAsFarAsTheImageGoes)
{
    // 32 by 32 gray pixels (x * 7 + y * 3) in two tiles 16 wide and 2147483632 tall.
    const tiff_test::Frame f = tiff_test::openFrame(dataFile("tiff_tiles_taller_than_image.tif"));
    ASSERT_TRUE(f.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    ASSERT_TRUE(rows);
    tiff_test::Rows expected;
    for (int y = 0; y < 32; ++y) {
        tiff_test::Bytes row;
        for (int x = 0; x < 32; ++x)
            row.push_back(uint8_t(x * 7 + y * 3));
        expected.push_back(row);
    }
    EXPECT_EQ(tiff_test::readRows(*rows, 32), expected);
}

}  // namespace
