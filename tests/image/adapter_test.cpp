// The image row adapters: a provider that owns the image it reads, and rows written into
// an image over a caller's buffer.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_row_adapters.h"

using namespace Pixa;
using namespace ImageTest;

namespace {

// The tests send small pictures with a different value in each pixel through the adapters, so that
// a shifted or swapped row shows. The provider is checked by reading rows and spans in turn and by
// the session's image count, which tells whether its image was deleted. For writeRows the caller's
// buffer, or the image read back, is the evidence, since the call returns false in every case
// here, whether rows were written or not.
constexpr auto kEight = DataModelAttributes::kEightBit;

using AdapterTest = SessionTest;

TEST_F(AdapterTest, TheProviderDeliversItsImageAndDeletesIt)
{
    DataModel eight(kEight, 8);
    Picture picture(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.at(x, y) = uint64_t(10 * y + x);
    const int before = session->imageCount();
    {
        // The inner block ends the provider's life, so the image count after it shows that the
        // image went with it.
        DeadmanImageRowProvider rows(new Image(new PictureRows(eight, picture), DataModelAttributes::kTileDefault));
        ASSERT_TRUE(rows.isValid());
        EXPECT_EQ(session->imageCount(), before + 1);
        EXPECT_EQ(rows.size(), Size(5, 3));
        // Five one-byte pixels sit in a row of 8 bytes; the last three are padding and are not
        // compared.
        EXPECT_EQ(rows.bytesPerRow(), 8);
        EXPECT_EQ(rows.numSpans(), 1);
        EXPECT_FALSE(rows.hasSpans());
        EXPECT_EQ(*rows.dataModel(), eight);
        DataBuffer row(rows.bytesPerRow());
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(rows.rowsRemaining(), 3 - y);
            rows.getNextRow(row);
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(row.data()[x], picture.at(x, y));
            // Each row has one span that covers its full width, although hasSpans says false. The
            // -1 values show that both arguments are set.
            int start = -1;
            int length = -1;
            EXPECT_TRUE(rows.getNextSpan(start, length));
            EXPECT_EQ(start, 0);
            EXPECT_EQ(length, 5);
        }
        EXPECT_EQ(rows.rowsRemaining(), 0);
    }
    EXPECT_EQ(session->imageCount(), before);

    // Deleted before its rows were read, it still lets the image go.
    { DeadmanImageRowProvider unread(new Image(new PictureRows(eight, picture), DataModelAttributes::kTileDefault)); }
    EXPECT_EQ(session->imageCount(), before);
}

TEST_F(AdapterTest, AProviderWithoutAnImageIsNotValid)
{
    DeadmanImageRowProvider rows(nullptr);
    EXPECT_FALSE(rows.isValid());
    EXPECT_EQ(rows.size(), Size(0, 0));
    EXPECT_EQ(rows.rowsRemaining(), 0);
    EXPECT_EQ(rows.numSpans(), 0);
    EXPECT_EQ(rows.bytesPerRow(), 0);
    // Values other than 0 or -1, to show that a failed call leaves its arguments alone.
    int start = 7;
    int length = 8;
    EXPECT_FALSE(rows.getNextSpan(start, length));
    EXPECT_EQ(start, 7);
    EXPECT_EQ(length, 8);
    DataBuffer row(8);
    rows.getNextRow(row);

    Image empty;
    // The empty image lives on the stack, so a provider that deleted it would destroy it twice.
    DeadmanImageRowProvider none(&empty);  // stays the caller's
    EXPECT_FALSE(none.isValid());
}

TEST_F(AdapterTest, RowsAreWrittenOnlyIntoStaticImagesFromTheBottomUp)
{
    DataModel eight(kEight, 8);
    std::vector<unsigned char> memory(16 * 4, 0);
    Image pixels(memory.data(), Size(16, 4), &eight);
    Picture picture(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.at(x, y) = uint64_t(10 * (y + 1) + x);
    // The flag is true for the provider made with new and false for those on the stack below,
    // which must not be deleted by the call.
    EXPECT_FALSE(writeRows(&pixels, new PictureRows(eight, picture), Offset(4, 1), true));
    // The first row delivered lands in buffer row 4 - 1 - 1, the second one above it.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            // For example, x = 5 expects 11 in buffer row 2, from the first picture row, and 21 in
            // row 1, from the second.
            const int expected = x >= 4 && x < 7 && (y == 1 || y == 2) ? 10 * (3 - y) + (x - 4) : 0;
            EXPECT_EQ(memory[size_t(y * 16 + x)], expected) << x << "," << y;
        }

    Image tiled(Size(16, 4), &eight, ImagePixel(kEight, 1), DataModelAttributes::kTileDefault);
    PictureRows rows(eight, Picture(3, 2, 9));
    EXPECT_FALSE(writeRows(&tiled, &rows, Offset(0, 0), false));
    // The refusal comes before any row is taken, so the same provider can serve the next two
    // calls.
    EXPECT_EQ(rows.rowsRemaining(), 2);
    EXPECT_FALSE(writeRows(nullptr, &rows, Offset(0, 0), false));
    Image empty;
    EXPECT_FALSE(writeRows(&empty, &rows, Offset(0, 0), false));
    std::unique_ptr<RowProviderInterface> back(Image::rep(tiled)->read(Size(16, 4), Offset(0, 0)));
    EXPECT_EQ(readAll(*back, 8), Picture(16, 4, 1));
}

}  // namespace
