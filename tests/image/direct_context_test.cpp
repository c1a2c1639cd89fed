// Direct tile contexts: tiles kept round robin, written back only when changed, blank
// tiles as the clear colour, and the refusal of images without tiles.

#include "image_fixture.h"

#include "imaging/core/image/direct_tile_context.h"
#include "imaging/core/image/image.h"

#include <cstring>

using namespace Pixa;
using namespace ImageTest;

namespace {

constexpr auto kEight = DataModelAttributes::kEightBit;

// A tile of one value, stored behind the context's back.
void storeSilently(TiledImage& image, int tileColumn, unsigned char value)
{
    const std::vector<unsigned char> tile(size_t(image.bytesPerTile()), value);
    image.tileTable().storeTile({0, tileColumn}, tile.data());
}

uint8_t pixelOfImage(TiledImage& image, int x, int y)
{
    std::unique_ptr<RowProviderInterface> rows(image.read(Size(1, 1), Offset(x, y)));
    DataBuffer row(rows->bytesPerRow());
    rows->getNextRow(row);
    return row.data()[0];
}

class DirectContextTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        image = std::make_unique<Image>(Size(512, 128), &m_model, ImagePixel(kEight, 6), DataModelAttributes::kTile128);
        tiled = &tiledOf(*image);
    }
    void TearDown() override
    {
        image.reset();
        SessionTest::TearDown();
    }

    std::unique_ptr<Image> image;
    TiledImage* tiled = nullptr;

private:
    DataModel m_model{kEight, 8};
};

TEST_F(DirectContextTest, TilesAreReplacedRoundRobin)
{
    DirectTileContextImp context(tiled, 2);
    // Tiles A, B, C: C replaces A.
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(context.get8(column * 128, 0), 6);
    for (int column = 0; column < 3; ++column)
        storeSilently(*tiled, column, uint8_t(10 + column));
    EXPECT_EQ(context.get8(128, 0), 6);  // B still held
    EXPECT_EQ(context.get8(256, 0), 6);  // C still held
    EXPECT_EQ(context.get8(0, 0), 10);   // A again, in place of B
    EXPECT_EQ(context.get8(256, 0), 6);
    EXPECT_EQ(context.get8(128, 0), 11);
}

TEST_F(DirectContextTest, ChangedTilesAreWrittenBackOnceWhenDropped)
{
    {
        DirectTileContextImp context(tiled, 2);
        context.put8(5, 5, 42);            // A changed
        context.get8(128, 0);              // B
        context.get8(256, 0);              // C drops A, which goes back
        EXPECT_EQ(pixelOfImage(*tiled, 5, 5), 42);
        EXPECT_EQ(context.get8(5, 5), 42);  // A again, only read
        storeSilently(*tiled, 0, 77);
        context.get8(384, 0);              // drops C
        context.get8(128, 0);              // drops A, unchanged: not written back
        EXPECT_EQ(pixelOfImage(*tiled, 5, 5), 77);
        context.put16(70, 100, 0x0909);    // pixels 140 and 141, in tile B
        EXPECT_EQ(pixelOfImage(*tiled, 140, 100), 6);  // not yet
    }
    EXPECT_EQ(pixelOfImage(*tiled, 141, 100), 9);  // the context wrote it back when it ended
}

TEST_F(DirectContextTest, BlankTilesReadAsTheClearColour)
{
    DirectTileContextImp context(tiled, 1);
    context.setOutOfBoundsPixel(ImagePixel(kEight, 0x42));  // ignored
    EXPECT_FALSE(context.tileHasData(0, 3));
    EXPECT_EQ(context.getPixel(400, 7), ImagePixel(kEight, 6));
    void* data = nullptr;
    ASSERT_TRUE(context.getTile(0, 3, data));
    const auto* bytes = static_cast<unsigned char*>(data);
    EXPECT_EQ(std::count(bytes, bytes + 128 * 128, 6), 128 * 128);
    void* second = nullptr;
    const PixaExceptionPtr e = catchPixa([&] { context.getTile(0, 0, second); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 0);
    context.releaseTile();

    const unsigned char row[3] = {1, 2, 3};
    context.putRow(9, 126, 3, row);  // across two tiles
    unsigned char back[3] = {};
    context.getRow(9, 126, 3, back);
    EXPECT_EQ(std::memcmp(back, row, 3), 0);
    EXPECT_EQ(pixelOfImage(*tiled, 128, 9), 3);
    EXPECT_EQ(pixelOfImage(*tiled, 129, 9), 6);
    EXPECT_TRUE(context.tileHasData(0, 1));
}

TEST_F(DirectContextTest, ImagesWithoutTilesAreRefused)
{
    DataModel eight(kEight, 8);
    std::vector<unsigned char> memory(64);
    Image pixels(memory.data(), Size(8, 8), &eight);
    const PixaExceptionPtr e = catchPixa([&] { DirectTileContextImp context(Image::rep(pixels), 2); });
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<ImageContextException*>(e.get()), nullptr);
    EXPECT_EQ(errorOf(*e), 3);
}

}  // namespace
