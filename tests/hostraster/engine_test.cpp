// The raster engine's core: shared representations that copy on write, filters and their
// slot order, images over buffers and filters, readers, paste and fill, the statics.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/testkit/hosttest.h"
#include "tests/drdb/vtable_slot.h"
#include "tests/hostraster/raster_fixture.h"

namespace {

using rastertest::rgbaOf;

// Drives the raster engine through its public constructors and compares bytes with worked values.
// The tests wrap local arrays or small filters in images, pull rows through row() or getNextRow(),
// and check error codes or null results for refused input. Pixels are shared between handles until
// one of them writes, so many tests change one handle and then look at another. After the test
// body has destroyed its locals, TearDown expects the counts of live images and spaces to be back
// at zero, so a handle left behind fails the test that ran.
class Engine : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(hosttest::liveEngineImages(), 0);
        EXPECT_EQ(hosttest::liveEngineSpaces(), 0);
    }
};

// Rows of one value each, counting the rows it made.
class CountingFilter : public QrFilter {
public:
    // Passes 0 to the base because it has no inputs and makes its own rows. The counter stays the
    // caller's and must outlive the filter.
    CountingFilter(QrSize size, QrPixTyp type, const CsSpace& space, int* made) : QrFilter(0), made_(made)
    {
        // Has to run before the buffer is made, since bytesPerRow() depends on the size and type
        // set here.
        init(size, type, space);
        buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
    }
    // Finds the row number from the rows still to come, so it relies on the count not yet
    // including the row being made. With height 3 the first call sees 3 remaining, giving y = 0
    // and bytes of 10; the next rows hold 20 and 30. The one buffer is used again for the next
    // row, so a caller must finish with a row before asking for another.
    QrBuffer* produceRow() override
    {
        const int y = size().height - rowsRemaining();
        std::memset(buffer_->data(), 10 * (y + 1), size_t(bytesPerRow()));
        ++*made_;
        return buffer_.get();
    }

private:
    int* made_;
    std::unique_ptr<QrBuffer> buffer_;
};

// Asks for RGBA rows of its input, whatever the input holds.
class WantsRgba : public QrFilter {
public:
    // Takes its size from the input, which therefore must not be null. Asking for RGBA here is
    // what brings in a conversion when the input holds another type.
    explicit WantsRgba(Qrf* input) : QrFilter(1)
    {
        init(input->size(), qrPixTypRgba, csRgb);
        connectInput(0, input, qrPixTypRgba, &csRgb);
        buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
    }
    // Passes the end of the input on as its own end. The copy may use this filter's row length
    // because the connected input delivers RGBA too: 3 pixels are 12 bytes on both sides.
    QrBuffer* produceRow() override
    {
        const std::uint8_t* row = getNextInputRow(0);
        if (!row)
            return nullptr;
        std::memcpy(buffer_->data(), row, size_t(bytesPerRow()));
        return buffer_.get();
    }

private:
    std::unique_ptr<QrBuffer> buffer_;
};

TEST_F(Engine, ColourSpaceCopiesNeverSeeALaterChange)
{
    std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 4, 0, nullptr, 0));
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->isIndexed());
    EXPECT_EQ(palette->count(), 4);
    CsSpace copy = *palette;
    // The palette was made without colours, so its entries start black. The two handles share one
    // representation until this write, which must give the palette its own and leave the copy
    // black.
    EXPECT_EQ(palette->setEntry(2, {1, 2, 3, 255}), 0);
    EXPECT_EQ(palette->entry(2), (CsRgb8{1, 2, 3, 255}));
    EXPECT_EQ(copy.entry(2), csBlack);
    // Four entries have indexes 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(palette->setEntry(4, csWhite), 3);
    // The library's own spaces are never changed through a handle.
    CsSpace bitonal = csBitonal;
    bitonal.setEntry(0, {9, 9, 9, 255});
    EXPECT_EQ(csBitonal.entry(0), csWhite);
    // A palette holds 1 to 256 entries; the counts on either side of that range give null.
    EXPECT_EQ(csSpaceRepConstructor1(csRgb, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(csSpaceRepConstructor1(csRgb, 257, 0, nullptr, 0), nullptr);
    const std::int32_t levels = 3;
    const CsRgb8 ends[2] = {csBlack, csWhite};
    std::unique_ptr<CsSpace> ramp(csSpaceRepConstructor2(csGray, &levels, 0, ends, 0));
    ASSERT_TRUE(ramp);
    // Three levels from black to white lie at 0, 127.5 and 255, and the middle one rounds up to
    // 128.
    EXPECT_EQ(ramp->entry(1), (CsRgb8{128, 128, 128, 255}));
}

// One-bit rows round up to whole bytes, so 9 pixels need 2. The RGB type takes four bytes a pixel,
// just like RGBA, which makes 9 pixels 36 bytes. A type without a pixel size and a width of zero
// both give 0.
TEST_F(Engine, RowBytesByPixelType)
{
    struct Case {
        QrPixTyp type;
        std::int32_t width, bytes;
    } cases[] = {{qrPixTyp1, 1, 1}, {qrPixTyp1, 8, 1}, {qrPixTyp1, 9, 2}, {qrPixTyp8, 9, 9},
                 {qrPixTypRgb, 9, 36}, {qrPixTypRgba, 3, 12}, {qrPixTypAny, 3, 0}, {qrPixTyp8, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(qrBytesPerRow(c.type, c.width), c.bytes) << c.type << " " << c.width;
}

// Pins the order of the virtual methods: adding, removing or moving one before the end shifts the
// numbers after it. The Itanium ABI gives a virtual destructor two entries, so the numbers here
// are one higher than in a table that holds a single one.
TEST_F(Engine, FilterSlotsStandInTheirOrder)
{
    using slots::itaniumIndex;
    // One destructor counted: size is slot 1.
    EXPECT_EQ(itaniumIndex(&QrFilter::size), 2);
    EXPECT_EQ(itaniumIndex(&QrFilter::pixTyp), 3);
    EXPECT_EQ(itaniumIndex(&QrFilter::colorSpace), 4);
    EXPECT_EQ(itaniumIndex(&QrFilter::setColorSpace), 5);
    EXPECT_EQ(itaniumIndex(&QrFilter::bytesPerRow), 6);
    EXPECT_EQ(itaniumIndex(&QrFilter::getNextRow), 7);
    EXPECT_EQ(itaniumIndex(&QrFilter::restore), 8);
    EXPECT_EQ(itaniumIndex(&QrFilter::rowsRemaining), 9);
    EXPECT_EQ(itaniumIndex(&QrFilter::isValid), 10);
    EXPECT_EQ(itaniumIndex(&QrFilter::castToReadContext), 11);
    EXPECT_EQ(itaniumIndex(&QrFilter::produceRow), 12);
    EXPECT_EQ(itaniumIndex(&QrFilter::processRestore), 13);
    EXPECT_EQ(itaniumIndex(&QrFilter::isActive), 14);
}

TEST_F(Engine, ImageOverABufferReadsItUntilItChanges)
{
    std::uint8_t pixels[2 * 3] = {1, 2, 3, 4, 5, 6};
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(pixels, {3, 2}, qrPixTyp8, csGray));
    ASSERT_TRUE(image);
    // Not copied: the caller's change shows.
    pixels[4] = 50;
    EXPECT_EQ(image->row(1)[1], 50);
    QrImg copy = *image;
    // Two handles share the caller's buffer at this point, so the write has to move the copy to
    // pixels of its own first.
    EXPECT_EQ(copy.fill(QrPixel{2, {7, 0, 0, 0}}), 0);
    EXPECT_EQ(copy.row(0)[0], 7);
    EXPECT_EQ(image->row(0)[0], 1);
    EXPECT_EQ(pixels[0], 1) << "a change through a copy writes the copy's own pixels";
    // The only handle left writes the caller's pixels: callers render into their buffers so.
    EXPECT_EQ(image->fill(QrPixel{2, {9, 0, 0, 0}}), 0);
    EXPECT_EQ(pixels[0], 9);
    EXPECT_EQ(copy.row(0)[0], 7);
    EXPECT_EQ(qrImgRepConstructor6(nullptr, {3, 2}, qrPixTyp8, csGray), nullptr);
    EXPECT_EQ(qrImgRepConstructor6(pixels, {0, 2}, qrPixTyp8, csGray), nullptr);
}

TEST_F(Engine, ImageOverAFilterReadsItOnFirstUse)
{
    int made = 0;
    std::unique_ptr<QrImg> image(
        qrImgRepConstructor3(new CountingFilter({4, 3}, qrPixTyp8, csGray, &made), qrSizeAny, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (QrSize{4, 3}));
    EXPECT_EQ(made, 0);
    // Asking for the third row makes the two before it as well, hence three rows made and the
    // value 10 * (2 + 1) = 30. Row 0 is then served from the rows kept, and the count stays at 3.
    EXPECT_EQ(image->row(2)[3], 30);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(image->row(0)[0], 10);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(image->row(3), nullptr);
    // A smaller size takes the rows from the top.
    std::unique_ptr<QrImg> part(qrImgRepConstructor3(new CountingFilter({4, 3}, qrPixTyp8, csGray, &made), {2, 2}, 0));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->bytesPerRow(), 2);
    EXPECT_EQ(part->row(1)[1], 20);
    EXPECT_EQ(qrImgRepConstructor3(nullptr, qrSizeAny, 0), nullptr);
}

TEST_F(Engine, ConnectingAnInputOfAnotherTypeInsertsAConversion)
{
    std::uint8_t gray[3] = {0, 128, 255};
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(gray, {3, 1}, qrPixTyp8, csGray));
    WantsRgba filter(image->reader());
    ASSERT_TRUE(filter.isValid());
    EXPECT_EQ(filter.bytesPerRow(), 12);
    const std::uint8_t* row = filter.getNextRow();
    ASSERT_NE(row, nullptr);
    // A gray level is repeated in red, green and blue, and the alpha is filled in as 255.
    const std::uint8_t expected[12] = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(row, expected, 12), 0);
    EXPECT_EQ(filter.getNextRow(), nullptr);
    // The input has a single row, so the second request gave null; restore rewinds the filter and
    // its input so that the row can be read again.
    EXPECT_EQ(filter.restore(), 0);
    EXPECT_NE(filter.getNextRow(), nullptr);
}

TEST_F(Engine, ConversionsBetweenTypes)
{
    // Bits set for ink become black; gray levels below 128 become ink.
    std::uint8_t bits[1] = {0xA0};
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {3, 1}, qrPixTyp1, csBitonal));
    std::unique_ptr<QrImg> asGray(
        qrImgRepConstructor3(newQrfConvert(bitonal->reader(), csGray, qrPixTyp8, qrPixelNull), qrSizeAny, 0));
    ASSERT_TRUE(asGray);
    // 0xA0 is 1010 0000, so the three pixels are ink, paper, ink.
    EXPECT_EQ(asGray->row(0)[0], 0);
    EXPECT_EQ(asGray->row(0)[1], 255);
    EXPECT_EQ(asGray->row(0)[2], 0);
    std::unique_ptr<QrImg> back(
        qrImgRepConstructor3(newQrfConvert(asGray->reader(), csBitonal, qrPixTyp1, qrPixelNull), qrSizeAny, 0));
    // The mask keeps the three real pixels; the other five bits of the byte are padding and are
    // not compared.
    EXPECT_EQ(back->row(0)[0] & 0xE0, 0xA0);
    // Colours to a palette by the nearest entry.
    const CsRgb8 entries[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 3, 0, entries, 0));
    std::uint8_t rgba[8] = {10, 240, 5, 255, 20, 0, 200, 255};
    std::unique_ptr<QrImg> colour(qrImgRepConstructor6(rgba, {2, 1}, qrPixTypRgba, csRgb));
    std::unique_ptr<QrImg> indexed(
        qrImgRepConstructor3(newQrfConvert(colour->reader(), *palette, qrPixTyp8, qrPixelNull), qrSizeAny, 0));
    // (10, 240, 5) lies nearest to green at index 1, and (20, 0, 200) nearest to blue at index 2.
    EXPECT_EQ(indexed->row(0)[0], 1);
    EXPECT_EQ(indexed->row(0)[1], 2);
    EXPECT_EQ(newQrfConvert(nullptr, csRgb, qrPixTypRgba, qrPixelNull), nullptr);
}

TEST_F(Engine, ReaderTakesARectangleAsItIsNow)
{
    std::uint8_t bits[2 * 2] = {0b10110000, 0b11000000, 0b01000000, 0b00000000};
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(bits, {10, 2}, qrPixTyp1, csBitonal));
    std::unique_ptr<Qrf> reader(image->reader({4, 2}, {2, 0}));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), (QrSize{4, 2}));
    const std::uint8_t* row = reader->getNextRow();
    // The rectangle starts inside a byte, so the reader shifts the bits until pixel 2 stands in
    // the top bit.
    EXPECT_EQ(row[0] & 0xF0, 0b11000000);  // pixels 2-5 of 1011 0000
    row = reader->getNextRow();
    EXPECT_EQ(row[0] & 0xF0, 0b00000000);
    // Columns 8 to 11 would run past a width of 10, and an offset of 10 leaves no column at all;
    // both give null instead of a clipped reader.
    EXPECT_EQ(image->reader({4, 2}, {8, 0}), nullptr);
    EXPECT_EQ(image->reader(qrSizeFull, {10, 0}), nullptr);
    // A change after the reader was made is not seen by it.
    std::unique_ptr<Qrf> before(image->reader());
    // The fill turns the image's first byte into all ones, while the earlier reader must still
    // deliver the old bits.
    image->fill(QrPixel{1, {1, 0, 0, 0}});
    EXPECT_EQ(before->getNextRow()[0], 0b10110000);
}

TEST_F(Engine, PasteByTheEvenOddRule)
{
    std::vector<std::uint8_t> pixels(20 * 20, 0);
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(pixels.data(), {20, 20}, qrPixTyp8, csGray));
    std::vector<std::uint8_t> white(20 * 20, 255);
    std::unique_ptr<QrImg> source(qrImgRepConstructor6(white.data(), {20, 20}, qrPixTyp8, csGray));
    // A square traced twice around a smaller one: the hole between is outside.
    const double rings[] = {0, 0, 20, 0, 20, 20, 0, 20, 0, 0, 5, 5, 5, 15, 15, 15, 15, 5, 5, 5};
    // The last argument counts points, not numbers: 20 doubles are 10 points. Pixel (1, 1) lies
    // inside one ring and is pasted; (10, 10) lies inside both, an even count, and keeps its 0.
    ASSERT_EQ(image->paste(source->reader(), qrOffsetOrigin, rings, 10), 0);
    EXPECT_EQ(image->row(1)[1], 255);
    EXPECT_EQ(image->row(10)[10], 0);
    EXPECT_EQ(image->row(18)[10], 255);
    // Index 21 is row 1, column 1 of a 20 pixel wide buffer.
    EXPECT_EQ(pixels[21], 255) << "pasted into the caller's pixels";
    // An offset moves the rows; pixels off the image are dropped.
    std::unique_ptr<QrImg> small(qrImgRepConstructor6(white.data(), {4, 4}, qrPixTyp8, csGray));
    // Of the 4 by 4 source just the 2 by 2 corner at columns and rows 18 and 19 lands on the
    // image.
    ASSERT_EQ(image->paste(small->reader(), {18, 18}), 0);
    EXPECT_EQ(image->row(19)[19], 255);
    EXPECT_EQ(image->paste(nullptr, qrOffsetOrigin), 3);
    // Two points enclose no area, so the outline is refused with the same code as a missing
    // source.
    EXPECT_EQ(image->paste(small->reader(), qrOffsetOrigin, rings, 2), 3);
}

TEST_F(Engine, PasteConvertsToTheImagesType)
{
    std::uint8_t rgba[4 * 2] = {0, 0, 0, 255, 255, 255, 255, 255};
    std::unique_ptr<QrImg> colour(qrImgRepConstructor6(rgba, {2, 1}, qrPixTypRgba, csRgb));
    std::uint8_t bits[1] = {0};
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {2, 1}, qrPixTyp1, csBitonal));
    ASSERT_EQ(bitonal->paste(colour->reader(), qrOffsetOrigin), 0);
    // The buffer starts as two white pixels, so the set top bit shows that black was written as
    // ink; the second pixel stays 0 for white.
    EXPECT_EQ(bitonal->row(0)[0] & 0xC0, 0x80);
    EXPECT_EQ(rgbaOf(*bitonal), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST_F(Engine, FillEveryType)
{
    for (QrPixTyp type : {qrPixTyp1, qrPixTyp8, qrPixTypRgb, qrPixTypRgba}) {
        std::vector<std::uint8_t> pixels(64, 0);
        const CsSpace& space = type == qrPixTyp1 ? csBitonal : type == qrPixTyp8 ? csGray : csRgb;
        std::unique_ptr<QrImg> image(qrImgRepConstructor6(pixels.data(), {3, 2}, type, space));
        // One pixel value serves all four types: a nonzero first number is ink at one bit, 8 bits
        // take the first number as the gray level, RGB takes three and reads back with alpha 255,
        // and RGBA takes all four.
        ASSERT_EQ(image->fill(QrPixel{1, {1, 2, 3, 4}}), 0);
        const std::vector<std::uint8_t> all = rgbaOf(*image);
        const std::vector<std::uint8_t> one(all.begin(), all.begin() + 4);
        const std::vector<std::uint8_t> want = type == qrPixTyp1   ? std::vector<std::uint8_t>{0, 0, 0, 255}
                                               : type == qrPixTyp8 ? std::vector<std::uint8_t>{1, 1, 1, 255}
                                               : type == qrPixTypRgb ? std::vector<std::uint8_t>{1, 2, 3, 255}
                                                                     : std::vector<std::uint8_t>{1, 2, 3, 4};
        EXPECT_EQ(one, want) << type;
        // Looking at the last pixel as well catches a fill that stops before the end of a row or
        // of the image.
        EXPECT_EQ(std::vector<std::uint8_t>(all.end() - 4, all.end()), want) << type;
    }
    // A default image has no pixels to fill.
    EXPECT_EQ(QrImg().fill(qrPixelZero), 3);
}

int g_progressAsked = 0;
// A nonzero answer asks the engine to stop: 100 remaining gives 0, 40 gives 1.
int stopAtHalf(int remaining)
{
    ++g_progressAsked;
    return remaining <= 50 ? 1 : 0;
}
int alwaysOne() { return 1; }

TEST_F(Engine, StaticsAreCountedAndHoldTheirSettings)
{
    ASSERT_EQ(csRep, nullptr);
    EXPECT_EQ(csInit(), 0);
    ASSERT_NE(csRep, nullptr);
    // csInit leaves one reference and this adds a second, so the first release keeps the statics
    // alive and the second clears the pointer.
    csRep->addRef();
    // A setter hands back the callback it replaces, which is null the first time.
    EXPECT_EQ(csRep->setColourCallback(alwaysOne), nullptr);
    EXPECT_EQ(csRep->colourCallback(), alwaysOne);
    csRep->release();
    EXPECT_NE(csRep, nullptr);
    csRep->release();
    EXPECT_EQ(csRep, nullptr);

    // A memory limit of zero is refused and takes no reference, so the single release at the end
    // matches the one successful call.
    EXPECT_EQ(qrEnter(0, 0, 0), 3);
    EXPECT_EQ(qrEnter(8388608, 0, 0), 0);
    ASSERT_NE(qrRep, nullptr);
    EXPECT_EQ(qrRep->memoryLimit(), 8388608);
    EXPECT_EQ(qrRep->setProgressCallback(stopAtHalf), nullptr);
    EXPECT_EQ(qrRep->reportProgress(100), 0);
    EXPECT_EQ(qrRep->reportProgress(40), 1);
    EXPECT_EQ(g_progressAsked, 2);
    qrRep->setFileAccess("win32io");
    qrRep->setCheckpointFile("/tmp/QR8x", 16384, 1);
    EXPECT_STREQ(qrRep->fileAccess(), "win32io");
    EXPECT_EQ(qrRep->checkpointSize(), 16384);
    EXPECT_EQ(qrRep->setProgressCallback(nullptr), stopAtHalf);
    qrRep->release();
    EXPECT_EQ(qrRep, nullptr);
}

}  // namespace
