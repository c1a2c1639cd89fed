/*
 * Checks the row, tile and pixel arithmetic that images are laid out by, and the DataModel values
 * that carry it. The static functions of DataModelAttributes turn a pixel type and a width into
 * bytes, or a tile code into its edges. The DataModel tests then build on them, working out the
 * tile size in bytes from the model's own default code. The loops rely on the basic types from
 * kOneBit to kSixtyFourBit being numbered 0 to 4, which is also how the tables are indexed.
 */
#include "imaging/core/values/data_model.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Pixa;
using DMA = DataModelAttributes;

// A row is rounded up to whole bytes and then to a multiple of eight: 65 one-bit pixels need 9
// bytes and take 16.
TEST(DataModelAttributes, RowsArePaddedToEightBytes)
{
    struct Case {
        int width;
        DMA::PixelType type;
        int bytes;
    } cases[] = {
        {1, DMA::kOneBit, 8},         {64, DMA::kOneBit, 8},        {65, DMA::kOneBit, 16},
        {0, DMA::kOneBit, 0},         {9, DMA::kEightBit, 16},      {8, DMA::kEightBit, 8},
        {5, DMA::kSixteenBit, 16},    {4, DMA::kSixteenBit, 8},     {3, DMA::kThirtyTwoBit, 16},
        {2, DMA::kThirtyTwoBit, 8},   {1, DMA::kSixtyFourBit, 8},   {3, DMA::kSixtyFourBit, 24},
        {100, DMA::kPalette, 0},      {100, DMA::kRgb, 0},
        // Widths whose byte count passes the int range are clamped, not wrapped.
        {1 << 30, DMA::kSixtyFourBit, INT32_MAX & ~7},
    };
    for (const Case& c : cases) {
        const int bytes = DMA::bytesPerRow(c.width, c.type);
        EXPECT_EQ(bytes, c.bytes) << c.width << " pixels of type " << c.type;
        EXPECT_EQ(bytes % 8, 0);
    }
    // The first bound shows that the pixels fit, the second that padding stays below 72 bits; one
    // pixel of one bit leaves 63 spare.
    for (int width = 1; width < 200; ++width)
        for (int type = DMA::kOneBit; type <= DMA::kSixtyFourBit; ++type) {
            const int bits = DMA::bitsPerPixel(DMA::PixelType(type));
            const int bytes = DMA::bytesPerRow(width, DMA::PixelType(type));
            EXPECT_GE(bytes * 8, width * bits);
            EXPECT_LT(bytes * 8 - width * bits, 64 + 8);
        }
}

TEST(DataModelAttributes, BitsAndTileEdges)
{
    EXPECT_EQ(DMA::bitsPerPixel(DMA::kSixtyFourBit), 64);
    EXPECT_EQ(DMA::bitsPerPixel(DMA::kGray), 6) << "only basic types translate";
    // Starting from -1 shows that kTileDefault leaves both outputs as they were.
    int w = -1, h = -1;
    DMA::tileSize(DMA::kTileDefault, w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    DMA::tileSize(DMA::kTile1024, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
}

TEST(DataModel, DefaultTilesHoldThirtyTwoOrSixtyFourKilobytes)
{
    // Indexed by type. At one bit, 512 rows of 64 bytes make 32768; at eight bits, 256 rows of 256
    // bytes make 65536.
    const int expected[] = {DMA::kTile512, DMA::kTile256, DMA::kTile128, DMA::kTile128, DMA::kTile64};
    for (int type = DMA::kOneBit; type <= DMA::kSixtyFourBit; ++type) {
        const DataModel m(DMA::kGeneric, DMA::PixelType(type));
        EXPECT_EQ(m.defaultTileSize(), expected[type]);
        EXPECT_EQ(m.bitsUsed(), DMA::bitsPerPixel(DMA::PixelType(type)));
        int edge = 0, unused = 0;
        DMA::tileSize(m.defaultTileSize(), edge, unused);
        const int tileBytes = DMA::bytesPerRow(edge, DMA::PixelType(type)) * edge;
        EXPECT_TRUE(tileBytes == 32768 || tileBytes == 65536) << tileBytes;
    }
}

TEST(DataModel, CompatibleTileSizes)
{
    // Rows: basic types 1, 8, 16, 32, 64 bits; columns: tile codes 0..6.
    const bool table[5][7] = {
        {false, false, false, true, true, false, false},
        {false, true, true, true, false, false, false},
        {false, true, true, true, false, false, false},
        {true, true, true, false, false, false, false},
        {true, true, true, false, false, false, false},
    };
    for (int type = 0; type < 5; ++type)
        for (int code = 0; code < 7; ++code)
            EXPECT_EQ(DataModel(DMA::kGeneric, DMA::PixelType(type)).isCompatibleTileSize(DMA::TileSize(code)),
                      table[type][code])
                << "type " << type << " code " << code;
}

TEST(DataModel, EqualityCloneAndPixelType)
{
    const DataModel a(DMA::kEightBit, 6);
    EXPECT_EQ(a.dataModelType(), DMA::kGeneric);
    EXPECT_TRUE(a == DataModel(DMA::kGeneric, DMA::kEightBit, 6));
    EXPECT_TRUE(a != DataModel(DMA::kGrayModel, DMA::kEightBit, 6));
    EXPECT_FALSE(a == DataModel(DMA::kEightBit, 8));
    std::unique_ptr<DataModel> c(a.clone());
    // A clone that fell back on the type's default would report 8 bits.
    EXPECT_EQ(c->bitsUsed(), 6);
    EXPECT_TRUE(*c == a);
    EXPECT_EQ(c->pixelType(), DMA::kEightBit);
    EXPECT_TRUE(a.isCompatiblePixelType(DMA::kEightBit));
    EXPECT_FALSE(a.isCompatiblePixelType(DMA::kGray));
}
