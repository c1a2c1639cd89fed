/*
 * Asks the kernel factories for combinations of pixel type, line order and key, and checks whether
 * they return a kernel or an empty pointer. Callers can therefore test the result to learn whether
 * a combination is supported.
 */
#include "imaging/core/kernels/pixel_kernels.h"
#include "tests/kernels/kernel_reference.h"

#include <gtest/gtest.h>

using namespace Pixa;
using namespace kernel_test;

TEST(KernelFactories, AnswerNullForWhatTheyDoNotKnow)
{
    const ImagePixel key(DataModelAttributes::kEightBit, 0);
    // Two values are named types and two are bare numbers; the factories must refuse them alike.
    const PixelType unknownTypes[] = {PixelType(-1), DataModelAttributes::kBitonal,
                                      DataModelAttributes::kRgb, PixelType(9)};
    for (PixelType type : unknownTypes) {
        for (int order = 0; order <= 3; ++order) {
            EXPECT_FALSE(RowStitcher::create(type, order, false, nullptr));
            EXPECT_FALSE(RowSplitter::create(type, order, false, key));
            EXPECT_FALSE(PixelColumnCopier::create(type, order));
        }
        EXPECT_FALSE(PixelCopier::construct(type, false, nullptr));
        EXPECT_FALSE(RowShearer::create(type, 2048, true));
    }
    // These types are supported, so a refusal here comes from the order, just outside 0 to 3 on
    // either side.
    for (PixelType type : kBasicTypes)
        for (int order : {-1, 4}) {
            EXPECT_FALSE(RowStitcher::create(type, order, false, nullptr));
            EXPECT_FALSE(RowSplitter::create(type, order, true, key));
            EXPECT_FALSE(PixelColumnCopier::create(type, order));
        }
    // Nothing asks for a transparent stitcher, so none is made.
    EXPECT_FALSE(RowStitcher::create(DataModelAttributes::kEightBit, 0, true, &key));
    // A row blend cannot walk down a column.
    EXPECT_FALSE(RowSplitter::createBlend(kColumnOrder, 128, false, key));
    EXPECT_TRUE(RowSplitter::createBlend(kMirroredRowOrder, 128, true, key));
    // Keyed copiers need their key; one bit has none.
    EXPECT_FALSE(PixelCopier::construct(DataModelAttributes::kSixteenBit, true, nullptr));
    EXPECT_TRUE(PixelCopier::construct(DataModelAttributes::kOneBit, true, nullptr));
    // Sixteen bits is a basic type for the other factories, but the shearer refuses it with these
    // arguments.
    EXPECT_FALSE(RowShearer::create(DataModelAttributes::kSixteenBit, 2048, true));
}
