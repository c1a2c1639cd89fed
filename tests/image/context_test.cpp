// Image contexts: units of every width, pixels, rows and tiles; out-of-bounds answers
// and refusals; the read-only cache's first-in-first-out eviction; and a writer and a
// reader on two threads, the reader's stale copy refreshed.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/models/rgb_gray_model.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace Pixa;
using namespace ImageTest;

namespace {

// The tests write through one context and check the result through another context, the image
// itself or the caller's memory. Pixel and unit calls take the column first and then the row,
// whereas row and tile calls take the row first. A read-write context holds the tile it works on
// and stores it when it moves on or is flushed; a read-only one keeps copies of several tiles,
// which can go stale. Blank tiles need care, since they read as the clear colour or as the
// out-of-bounds value depending on the call.
constexpr auto kEight = DataModelAttributes::kEightBit;
constexpr auto kOneBit = DataModelAttributes::kOneBit;
constexpr auto kThirtyTwo = DataModelAttributes::kThirtyTwoBit;

void expectContextError(int code, const std::function<void()>& call)
{
    // The position of a message is its error code, so code must be 0, 1 or 2.
    static const char* const messages[] = {"Tile Already Allocated", "Attempted Write with a ReadOnly Context",
                                           "Out of bounds request"};
    const PixaExceptionPtr e = catchPixa(call);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<ImageContextException*>(e.get()), nullptr);
    EXPECT_EQ(errorOf(*e), code);
    EXPECT_EQ(messageOf(*e), messages[code]);
}

// A tile of one value, to store behind the contexts' backs (no reactor hears of it).
void storeSilently(TiledImage& image, int tileRow, int tileColumn, unsigned char value)
{
    const std::vector<unsigned char> tile(size_t(image.bytesPerTile()), value);
    // The tile goes straight into the table, so a context that already has a copy keeps the old
    // one. That makes it visible which tiles a context still holds.
    image.tileTable().storeTile({tileRow, tileColumn}, tile.data());
}

using ContextTest = SessionTest;

TEST_F(ContextTest, UnitsOfEveryWidthShareTheStoredBytes)
{
    DataModel model(kThirtyTwo, 32);
    Image image(Size(200, 150), &model, ImagePixel(kThirtyTwo, 0), DataModelAttributes::kTile64);
    {
        // The writer's block ends before the image is read, so that what it holds is stored by
        // then.
        const std::unique_ptr<ImageContext> writer(image.createContext(kReadWriteAccess, 4));
        EXPECT_EQ(writer->getPixelType(), kThirtyTwo);
        writer->put32(70, 80, 0x44332211);
        // A column counts units of the call's own width: 64-bit unit 35 starts at pixel 2 * 35 =
        // 70. The low half goes to pixel 70 and the high half, 0x88776655, to pixel 71.
        writer->put64(35, 81, 0x8877665544332211ull);  // pixels 70 and 71 of row 81
        writer->put8(4 * 130 + 1, 5, 0xAB);            // byte 1 of pixel 130
        writer->put16(2 * 131 + 1, 5, 0xCDEF);         // high half of pixel 131
        writer->put1(32 * 132 + 7, 5, 5);              // bit 7 of the word, any value but 0
        // Byte 2 of 0x44332211, counted from the low end, is 0x33; the 16-bit unit below is the
        // upper half, 0x4433.
        EXPECT_EQ(writer->get8(4 * 70 + 2, 80), 0x33);
        EXPECT_EQ(writer->get16(2 * 70 + 1, 80), 0x4433);
        // The mask keeps pixel 70, the low half of the unit, and drops its neighbour.
        EXPECT_EQ(writer->get64(35, 80) & 0xFFFFFFFFull, 0x44332211u);
        EXPECT_EQ(writer->getPixel(71, 81), ImagePixel(kThirtyTwo, 0x88776655));
    }
    Picture expected(200, 150);
    expected.at(70, 80) = 0x44332211;
    expected.at(70, 81) = 0x44332211;
    expected.at(71, 81) = 0x88776655;
    expected.at(130, 5) = 0xAB00;
    expected.at(131, 5) = 0xCDEF0000;
    // One-bit units lie most significant bit first within each byte: unit 7 of a word is
    // the lowest bit of its first byte.
    expected.at(132, 5) = 0x01;
    EXPECT_EQ(readImage(*Image::rep(image)), expected);
}

TEST_F(ContextTest, OneBitImagesReadEightPixelsAByteMostSignificantFirst)
{
    DataModel bits(kOneBit, 1);
    Image image(Size(600, 40), &bits, ImagePixel(kOneBit, 0), DataModelAttributes::kTile512);
    const std::unique_ptr<ImageContext> writer(image.createContext(kReadWriteAccess, Size(20, 10), Offset(16, 4), 4));
    writer->putPixel(16, 4, ImagePixel(kOneBit, 1));
    writer->putPixel(18, 4, ImagePixel(kOneBit, 1));
    // Pixels 16 to 23 make up byte 2. With 16 and 18 set its bits are 10100000, which is 0xA0.
    EXPECT_EQ(writer->get8(2, 4), 0xA0);
    EXPECT_EQ(writer->get1(18, 4), 1);
    // The region's 20 pixels from 16 are bytes 2 to 4.
    EXPECT_EQ(writer->get8(4, 4), 0);
    expectContextError(2, [&] { writer->get8(5, 4); });
    expectContextError(2, [&] { writer->get8(1, 4); });
    expectContextError(2, [&] { writer->get1(15, 4); });
}

TEST_F(ContextTest, OutOfBoundsValues)
{
    DataModel eight(kEight, 8);
    Image image(Size(300, 200), &eight, ImagePixel(kEight, 7), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, Size(10, 10), Offset(5, 5), 4));
    context->setOutOfBoundsThrow(true);
    expectContextError(2, [&] { context->get8(4, 5); });
    // With throwing off, reads outside give the out-of-bounds pixel, which is 0 until it is set.
    // Writes outside still throw, as the checks below show.
    context->setOutOfBoundsThrow(false);
    EXPECT_EQ(context->get8(4, 5), 0);
    context->setOutOfBoundsPixel(ImagePixel(DataModelAttributes::kSixteenBit, 0x1234));
    // A unit narrower than the out-of-bounds pixel gets its low bits: 0x34 of 0x1234.
    EXPECT_EQ(context->get8(4, 5), 0x34);
    EXPECT_EQ(context->get16(0, 0), 0x1234);
    EXPECT_EQ(context->get8(5, 5), 7);  // inside: the clear colour of a blank tile
    expectContextError(2, [&] { context->put8(4, 5, 1); });
    expectContextError(2, [&] { context->putRow(5, 15, 1, "x"); });
    // Rows always throw outside, whatever the setting.
    unsigned char row[16];
    // The results fit a check of the last column, start + count - 1. An empty row from column 5
    // would end at 4, left of the region, and is refused; from column 6 it ends at 5 and passes.
    // Ten pixels from 6 end at 15, one past the region's last column.
    expectContextError(2, [&] { context->getRow(5, 5, 0, row); });
    expectContextError(2, [&] { context->getRow(5, 6, 10, row); });
    expectContextError(2, [&] { context->getRow(15, 5, 1, row); });
    context->getRow(5, 6, 0, row);  // nothing to copy, inside
    // Columns 295 to 304 run past the width of 300. The error is not a context error with code 0,
    // whose message would be another, so it is checked by hand.
    const PixaExceptionPtr e =
        catchPixa([&] { delete image.createContext(kReadOnlyAccess, Size(10, 10), Offset(295, 0), 4); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 0);
    EXPECT_EQ(messageOf(*e), "Image::createContext: Region Out Of Bounds");
}

TEST_F(ContextTest, ReadOnlyContextsRefuseEveryWrite)
{
    DataModel eight(kEight, 8);
    Image image(Size(300, 200), &eight, ImagePixel(kEight, 7), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> reader(image.createContext(kReadOnlyAccess, 4));
    const unsigned char byte = 1;
    const std::function<void()> writes[] = {
        [&] { reader->put1(1, 1, 1); },   [&] { reader->put8(1, 1, 1); },
        [&] { reader->put16(1, 1, 1); },  [&] { reader->put32(1, 1, 1); },
        [&] { reader->put64(1, 1, 1); },  [&] { reader->putPixel(1, 1, ImagePixel(kEight, 1)); },
        [&] { reader->putRow(1, 1, 1, &byte); }, [&] { reader->setRow(1, 1, 1, ImagePixel(kEight, 1)); },
        [&] {
            // Taking a tile is allowed on a read-only context; it is putting it back that throws.
            void* tile = nullptr;
            reader->getTile(0, 0, tile);
            reader->putTile();
        },
    };
    for (const auto& write : writes)
        expectContextError(1, write);
    // The last call in the list took a tile and its putTile threw, so the tile is given back here.
    reader->releaseTile();
    EXPECT_EQ(readImage(*Image::rep(image)), Picture(300, 200, 7));
}

TEST_F(ContextTest, RowsAcrossTilesAndTheirOneBitPadding)
{
    DataModel eight(kEight, 8);
    Image image(Size(300, 200), &eight, ImagePixel(kEight, 7), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, 4));
    std::vector<unsigned char> row(200);
    for (int i = 0; i < 200; ++i)
        row[size_t(i)] = uint8_t(i);
    // The row covers columns 50 to 249 and crosses the tile edge at 128, as do columns 120 to 139
    // of the next call.
    context->putRow(130, 50, 200, row.data());         // three tiles
    context->setRow(131, 120, 20, ImagePixel(kEight, 9));
    std::vector<unsigned char> back(200);
    context->getRow(130, 50, 200, back.data());
    EXPECT_EQ(back, row);
    Picture expected(300, 200, 7);
    for (int i = 0; i < 200; ++i)
        expected.at(50 + i, 130) = uint64_t(i);
    for (int i = 0; i < 20; ++i)
        expected.at(120 + i, 131) = 9;
    // The context is still open and has not been flushed, so the row writes must already be
    // visible to a reader of the image.
    EXPECT_EQ(readImage(*Image::rep(image)), expected);

    DataModel bits(kOneBit, 1);
    Image oneBit(Size(600, 20), &bits, ImagePixel(kOneBit, 1), DataModelAttributes::kTile512);
    const std::unique_ptr<ImageContext> reader(oneBit.createContext(kReadOnlyAccess, 4));
    // Filled with a mixed pattern so that bits the call fails to write would show.
    unsigned char packed[2] = {0x55, 0x55};
    reader->getRow(3, 508, 10, packed);  // across the tile edge at 512
    EXPECT_EQ(packed[0], 0x00);          // a blank tile reads as the out-of-bounds value 0
    EXPECT_EQ(packed[1], 0x00);          // and so does the padding after the 10 pixels
    reader->setOutOfBoundsPixel(ImagePixel(kOneBit, 1));
    // Ten pixels fill one byte and two bits of the next. Starting from 0, the second byte can
    // become 0xFF only if the six padding bits are written too.
    packed[1] = 0x00;
    reader->getRow(3, 508, 10, packed);
    EXPECT_EQ(packed[0], 0xFF);
    EXPECT_EQ(packed[1], 0xFF);
}

TEST_F(ContextTest, RowWritesIntoANeverWrittenTileKeepItsClearColour)
{
    DataModel eight(kEight, 8);
    Image image(Size(300, 200), &eight, ImagePixel(kEight, 7), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, 4));
    // A value unlike the clear colour, to tell which of the two fills the rest of the tile. A row
    // write must leave 7 there, whereas getTile hands out a blank tile filled with this value.
    context->setOutOfBoundsPixel(ImagePixel(kEight, 0x42));
    context->setRow(3, 10, 5, ImagePixel(kEight, 1));
    Picture expected(300, 200, 7);
    for (int i = 0; i < 5; ++i)
        expected.at(10 + i, 3) = 1;
    EXPECT_EQ(readImage(*Image::rep(image)), expected);
}

TEST_F(ContextTest, TilesAreHandedOutOneAtATime)
{
    DataModel eight(kEight, 8);
    Image image(Size(300, 200), &eight, ImagePixel(kEight, 7), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, 4));
    context->setOutOfBoundsPixel(ImagePixel(kEight, 0x42));
    EXPECT_FALSE(context->tileHasData(1, 2));
    void* data = nullptr;
    ASSERT_TRUE(context->getTile(1, 2, data));
    // A never-written tile comes out as the out-of-bounds value; its pixels read as the
    // clear colour.
    const auto* bytes = static_cast<unsigned char*>(data);
    EXPECT_EQ(std::count(bytes, bytes + 128 * 128, 0x42), 128 * 128);
    const std::unique_ptr<ImageContext> reader(image.createContext(kReadOnlyAccess, 4));
    // Pixel (256,128) is the first of tile row 1, column 2, which the other context holds at this
    // moment without having stored it.
    EXPECT_EQ(reader->get8(256, 128), 7);
    void* second = nullptr;
    // A context hands out one tile until it is put or released. The refused call leaves the first
    // tile held, so the putTile below still stores it.
    expectContextError(0, [&] { context->getTile(0, 0, second); });
    std::memset(data, 3, 128 * 128);
    EXPECT_TRUE(context->putTile());
    EXPECT_TRUE(context->tileHasData(1, 2));
    ASSERT_TRUE(context->getTile(0, 0, second));
    context->releaseTile();
    // The image's last pixel lies in the tile just stored: 299 / 128 is column 2 and 199 / 128 is
    // row 1.
    EXPECT_EQ(context->get8(299, 199), 3);
    // The 200 rows of the image need two rows of tiles, 0 and 1.
    expectContextError(2, [&] { context->getTile(2, 0, second); });
    EXPECT_TRUE(context->putTile());  // nothing held
}

TEST_F(ContextTest, PutPixelWritesTheLowBitsOfTheContextsWidth)
{
    RgbGrayModel gray;
    Image image(Size(300, 200), &gray, ImagePixel(DataModelAttributes::kGray, 0), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, 4));
    EXPECT_EQ(context->getPixelType(), DataModelAttributes::kGray);
    context->putPixel(4, 4, ImagePixel(DataModelAttributes::kRgb, 0x11223344));
    // No colour conversion takes place: the gray pixel is the low byte of 0x11223344. The
    // neighbour checked next shows that the other bytes are not written.
    EXPECT_EQ(context->getPixel(4, 4), ImagePixel(DataModelAttributes::kGray, 0x44));
    EXPECT_EQ(context->get8(5, 4), 0);
}

TEST_F(ContextTest, AReadOnlyContextDropsTheTileLoadedFirst)
{
    DataModel eight(kEight, 8);
    Image image(Size(640, 128), &eight, ImagePixel(kEight, 1), DataModelAttributes::kTile128);
    TiledImage& tiled = tiledOf(image);
    const std::unique_ptr<ImageContext> reader(image.createContext(kReadOnlyAccess, 4));
    // The image is five tiles wide and the context keeps four, so this loop fills the cache
    // without dropping a tile.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(reader->get8(column * 128, 0), 1);
    EXPECT_EQ(reader->get8(0, 0), 1);    // tile 0 used again: it still goes first
    EXPECT_EQ(reader->get8(512, 0), 1);  // a fifth tile
    for (int column = 0; column < 5; ++column)
        storeSilently(tiled, 0, column, uint8_t(10 + column));
    // Loading tile 4 dropped tile 0, the oldest. Loading tile 0 again now drops tile 1 and leaves
    // 2, 3, 4 and 0, which is why 2 and 3 still show their old value.
    EXPECT_EQ(reader->get8(0, 0), 10);   // dropped, loaded again
    EXPECT_EQ(reader->get8(256, 0), 1);  // tiles 2 and 3 are still the old copies
    EXPECT_EQ(reader->get8(384, 0), 1);

    // A threading hint below 1 keeps one tile.
    const std::unique_ptr<ImageContext> single(image.createContext(kReadOnlyAccess, 0));
    EXPECT_EQ(single->get8(0, 0), 10);
    EXPECT_EQ(single->get8(128, 0), 11);
    storeSilently(tiled, 0, 0, 20);
    storeSilently(tiled, 0, 1, 21);
    // Tile 1 is the one kept, so its new value 21 is not seen. Tile 0 was dropped for it and is
    // loaded afresh as 20.
    EXPECT_EQ(single->get8(128, 0), 11);
    EXPECT_EQ(single->get8(0, 0), 20);
}

TEST_F(ContextTest, AStaleCopyIsTakenAgainAfterAWriterOnAnotherThread)
{
    DataModel eight(kEight, 8);
    Image image(Size(300, 200), &eight, ImagePixel(kEight, 1), DataModelAttributes::kTile128);
    const std::unique_ptr<ImageContext> reader(image.createContext(kReadOnlyAccess, 4));
    // This read makes the copy that the writer then outdates.
    EXPECT_EQ(reader->get8(10, 10), 1);
    std::thread writing([&] {
        const std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, 4));
        context->put8(10, 10, 42);
        context->put8(200, 10, 43);  // moving on stores the first tile
        context->flush();
    });
    writing.join();
    EXPECT_EQ(reader->get8(10, 10), 42);
    EXPECT_EQ(reader->get8(200, 10), 43);

    // The same while both run: every tile the reader copies was written whole.
    const std::unique_ptr<ImageContext> writer(image.createContext(kReadWriteAccess, 4));
    auto fillTile = [&](int value) {
        void* data = nullptr;
        writer->getTile(0, 0, data);
        std::memset(data, value, 128 * 128);
        writer->putTile();
    };
    // The tile still holds the 42 written above among its other values, which the reading thread
    // would take for a torn copy. It has to be uniform before that thread starts.
    fillTile(0);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reading([&] {
        const std::unique_ptr<ImageContext> context(image.createContext(kReadOnlyAccess, 2));
        while (!done.load()) {
            void* data = nullptr;
            context->getTile(0, 0, data);
            const auto* bytes = static_cast<unsigned char*>(data);
            if (std::count(bytes, bytes + 128 * 128, bytes[0]) != 128 * 128)
                ++torn;
            context->releaseTile();
            // The value is not used; the call mixes a plain pixel read in with the tiles handed
            // out.
            context->get8(5, 5);
        }
    });
    for (int round = 1; round <= 50; ++round) {
        fillTile(round);
        writer->put8(130, 130, uint8_t(round));  // holds another tile write-locked in between
    }
    // The last put8 is still in the writer's held tile, and the final check at (130,130) needs it
    // stored.
    writer->flush();
    done = true;
    reading.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(reader->get8(5, 5), 50);
    EXPECT_EQ(reader->get8(130, 130), 50);
}

TEST_F(ContextTest, StaticImageContextsWorkOnTheCallersMemory)
{
    DataModel eight(kEight, 8);
    std::vector<unsigned char> memory(16 * 5, 0);
    // The image is 13 pixels wide but its rows lie 16 bytes apart, so row 4, column 12 is byte 4 *
    // 16 + 12.
    Image image(memory.data(), Size(13, 5), &eight);
    const std::unique_ptr<ImageContext> context(image.createContext(kReadOnlyAccess, 4));  // writable all the same
    context->put8(12, 4, 9);
    EXPECT_EQ(memory[4 * 16 + 12], 9);
    context->setRow(1, 2, 3, ImagePixel(kEight, 5));
    // Row 1, columns 2 to 4 were set; this is the last of them.
    EXPECT_EQ(memory[16 + 4], 5);
    void* data = nullptr;
    EXPECT_TRUE(context->getTile(0, 0, data));
    // The tile is the caller's buffer itself and not a copy, so writing to it changes the image at
    // once.
    EXPECT_EQ(data, memory.data());
    EXPECT_TRUE(context->tileHasData(0, 0));
    context->flush();
    // Column 13 is in the row's padding: the memory exists, but the bounds follow the image's
    // width.
    expectContextError(2, [&] { context->get8(13, 0); });
}

}  // namespace
