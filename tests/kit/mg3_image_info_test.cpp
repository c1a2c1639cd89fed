/*
 * Checks what an image record derives from its inputs: a forged record of a given size, level
 * count and subblock size goes in, and the subband table, subblock grid, dump text and colour
 * codes that come out are compared with numbers worked out by hand. Subband sizes go through one
 * shared helper, while block counts and totals are checked in the tests themselves. The tests
 * share no state, so their order does not matter.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <gtest/gtest.h>

using namespace Nimbrel;
using PixaTest::forgeImageInfo;

namespace {

struct Size {
    uint32_t width, height;
};

// The count check returns from the helper on a mismatch, so the loop cannot index past the end of
// the table.
void expectSizes(const Mg3ImageInfo& info, std::initializer_list<Size> sizes)
{
    ASSERT_EQ(info.subbands().size(), sizes.size());
    std::size_t i = 0;
    for (const Size& size : sizes) {
        EXPECT_EQ(info.subbands()[i].width, size.width) << "subband " << i;
        EXPECT_EQ(info.subbands()[i].height, size.height) << "subband " << i;
        ++i;
    }
}

}  // namespace

TEST(Mg3ImageInfo, SubbandTableOfTwoLevels)
{
    const Mg3ImageInfo info = forgeImageInfo(0, 640, 480, 2, 64);
    EXPECT_EQ(info.numSubbands, 9);
    // Two levels give 4 * 2 + 1 = 9 entries: five at a quarter of each side, then four at half.
    expectSizes(info, {{160, 120}, {160, 120}, {160, 120}, {160, 120}, {160, 120},
                       {320, 240}, {320, 240}, {320, 240}, {320, 240}});
    for (std::size_t i = 5; i < 9; ++i) {
        EXPECT_EQ(info.subbands()[i].blocksDown, 4);
        EXPECT_EQ(info.subbands()[i].blocksAcross, 5);
    }
    EXPECT_EQ(info.subbands()[0].blocksDown, 2);
    EXPECT_EQ(info.subbands()[0].blocksAcross, 3);
    // The five small subbands hold 2 * 3 = 6 subblocks each and the four large ones 4 * 5 = 20, so
    // 30 + 80 = 110.
    EXPECT_EQ(info.numSubblocks, 110u);
    EXPECT_EQ(info.subbands()[4].level, 2) << "entry 4j carries j + 1";
    // Both ends of the table stay outside that rule: 0 and 8 are multiples of four and still carry
    // level 0.
    EXPECT_EQ(info.subbands()[0].level, 0);
    EXPECT_EQ(info.subbands()[8].level, 0);
    EXPECT_EQ(info.domainBits, 8);
    // The support holds inclusive corners, so 640 columns end at 639.
    EXPECT_EQ(info.virtualSupport, (Mg3Support{0, 0, 639, 479}));
}

TEST(Mg3ImageInfo, OddSizesAndNoLevels)
{
    // An odd side splits into a rounded-up and a rounded-down half: 5 gives 3 and 2, 3 gives 2 and
    // 1.
    expectSizes(forgeImageInfo(0, 5, 3, 1, 64), {{3, 2}, {3, 2}, {2, 2}, {3, 1}, {2, 1}});
    const Mg3ImageInfo whole = forgeImageInfo(0, 100, 70, 0, 64);
    expectSizes(whole, {{100, 70}});
    EXPECT_EQ(whole.numSubbands, 1);
    EXPECT_EQ(whole.numSubblocks, 4u);
}

TEST(Mg3ImageInfo, SubblockArithmetic)
{
    const Mg3ImageInfo info = forgeImageInfo(0, 100, 200, 0, 64);
    // 100 / 64 rounds up to 2 columns, so row 2, column 1 is 2 * 2 + 1 = 5.
    EXPECT_EQ(info.subblockIndex(0, 2, 1), 5u);
    uint16_t row, column, width, height;
    info.subblockPosition(0, 5, row, column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    // Edge subblocks are cut to the image: column 1 keeps 100 - 64 = 36, and index 6 lies in row
    // 3, which keeps 200 - 192 = 8.
    info.subblockExtent(0, 5, width, height);
    EXPECT_EQ(width, 36) << "the last column";
    EXPECT_EQ(height, 64);
    info.subblockExtent(0, 6, width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 8) << "the last row";
}

TEST(Mg3ImageInfo, CopiesCompareAndDegenerateRecordsBuildNoGrid)
{
    Mg3ImageInfo info = forgeImageInfo(1, 640, 480, 2, 64);
    info.hasVirtualImageProps = true;
    info.levelsRemoved = 1;
    const Mg3ImageInfo copy(info);
    EXPECT_TRUE(copy == info);
    EXPECT_EQ(copy.subbands().size(), 9u);
    EXPECT_EQ(copy.numSubblocks, 110u);
    Mg3ImageInfo other = copy;
    // A difference in this one field is enough to break equality.
    other.reserved = 3;
    EXPECT_FALSE(other == info);

    const Mg3ImageInfo blank;
    EXPECT_EQ(blank.colorTransform, Mg3ColorTransform::kUnset);
    EXPECT_EQ(blank.kernelType, Mg3KernelType::kUnset);
    EXPECT_EQ(blank.subblockMode, 3);
    EXPECT_EQ(blank.virtualSupport, (Mg3Support{0, 0, -1, -1}));
    const Mg3ImageInfo blankCopy(blank);  // subblock size 0: no division
    EXPECT_EQ(blankCopy.numSubblocks, 0u);

    // 64 levels would wrap an 8-bit count; the table follows the levels instead.
    const Mg3ImageInfo deep = forgeImageInfo(0, 1000, 1000, 64, 64);
    // 4 * 64 + 1 = 257, which an 8-bit count would hold as 1.
    EXPECT_EQ(deep.subbands().size(), 257u);
}

TEST(Mg3ImageInfo, DumpAndColourSchemes)
{
    EXPECT_EQ(forgeImageInfo(0, 640, 480, 2, 64).dump(),
              "JPEGgable:\tF\nwidth:\t640\nheight:\t480\nsubblock_size:\t64\n"
              "num_components:\t3\nnum_levels:\t2\nnum_planes:\t8\ndomain_bits:\t8\n"
              "dynamic_range_min:\t0\ndynamic_range_max:\t255\ninput_colorspace:\tRGB\n"
              "wavelet_colorspace:\tYIQ\ncolor_transform:\tRGB to YIQ\nkernel_type:\t9-7 HV\n"
              "subblock_subtype:\t0\nbac_type:\tMQ\nboundary_conditions:\treflective\n");
    const int pairs[][2] = {{1, 3}, {5, 3000}, {8, 10}, {9, 11}, {10, 0}, {11, 2}, {12, 4}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(mg3ColorSpaceToScheme(Mg3ColorSpace(pair[0])), pair[1]);
        EXPECT_EQ(schemeToMg3ColorSpace(pair[1]), Mg3ColorSpace(pair[0]));
    }
    // A colour space without a scheme gives -1, and an unknown scheme gives kNone.
    EXPECT_EQ(mg3ColorSpaceToScheme(Mg3ColorSpace::kJpeg2000Reversible), -1);
    EXPECT_EQ(schemeToMg3ColorSpace(2000), Mg3ColorSpace::kNone);
}
