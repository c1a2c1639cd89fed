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

}  // namespace
