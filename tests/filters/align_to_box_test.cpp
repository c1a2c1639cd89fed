/*
 * Checks a filter that shows its input through a box laid at an offset, and a source that delivers
 * rows of one fill pixel. The gray input encodes each pixel's position in its value, so a shifted
 * or swapped row or column shows up as a wrong number. The expected picture is computed straight
 * from coordinates, while the filter's rows are pulled until none remain, cut to the bytes that
 * hold pixels and compared with it.
 */
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/align_to_box.h"
#include "imaging/filters/transform/blank_source.h"
#include "tests/filters/row_sources.h"

#include <gtest/gtest.h>

using namespace Pixa;
using namespace PixaTest;

namespace {

// 238 lies above every value the gray inputs here produce (23 for 4 x 3, 93 for 4 x 10), so fill
// cannot be mistaken for input.
constexpr uint8_t kFill = 0xEE;

// A 4 x 3 gray input whose pixel (x, y) is 10 y + x.
GeneratedRows* grayInput(int width = 4, int height = 3)
{
    // The lambda copies width because the rows are generated after this function has returned.
    return new GeneratedRows(RgbGrayModel(), Size(width, height), [width](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x)
            row[x] = uint8_t(10 * y + x);
    });
}

// The box as the input shows through it: input pixels where the box covers the input,
// the fill elsewhere.
std::vector<Bytes> expectedBox(Offset offset, Size box, int width = 4, int height = 3)
{
    std::vector<Bytes> rows;
    for (int r = 0; r < box.height; ++r) {
        Bytes row;
        for (int c = 0; c < box.width; ++c) {
            // The offset is the box's corner in input coordinates. With offset.x = -2, box column
            // 0 maps to x = -2 and gets the fill, and column 2 maps to x = 0, the first input
            // pixel.
            const int x = c + offset.x, y = r + offset.y;
            row.push_back(x >= 0 && x < width && y >= 0 && y < height ? uint8_t(10 * y + x) : kFill);
        }
        rows.push_back(row);
    }
    return rows;
}

struct AlignCase {
    const char* name;
    Offset offset;
    Size box;
};

void PrintTo(const AlignCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlignToBoxCases : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignToBoxCases, ShowsTheInputThroughTheBox)
{
    const AlignCase& c = GetParam();
    AlignToBox align(grayInput(), c.offset, c.box, ImagePixel(DataModelAttributes::kGray, kFill));
    ASSERT_TRUE(align.isValid());
    EXPECT_EQ(align.size(), c.box);
    EXPECT_EQ(align.rowsRemaining(), c.box.height);
    EXPECT_EQ(cropped(pullAll(align), size_t(c.box.width)), expectedBox(c.offset, c.box));
    EXPECT_EQ(align.rowsRemaining(), 0);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. BothPads gives one fill column, four input columns and two fill columns.
// CroppedOnAllSides leaves just the pixels 11 and 12.
INSTANTIATE_TEST_SUITE_P(
    Offsets, AlignToBoxCases,
    testing::Values(AlignCase{"Identity", {0, 0}, {4, 3}},
                    AlignCase{"PaddedLeftAndTop", {-2, -1}, {6, 4}},
                    AlignCase{"InputLeftOfTheBox", {5, 0}, {4, 3}},
                    AlignCase{"CroppedOnAllSides", {1, 1}, {2, 1}},
                    AlignCase{"PaddedRightAndBelow", {0, 0}, {7, 5}},
                    AlignCase{"BothPads", {-1, 0}, {7, 3}},
                    AlignCase{"InputRightOfTheBox", {-4, 0}, {4, 3}},
                    AlignCase{"InputFarRightOfTheBox", {-1000, 2}, {4, 3}},
                    AlignCase{"InputFarBelowTheBox", {0, -50}, {4, 3}},
                    AlignCase{"InputFarAboveTheBox", {0, 50}, {4, 3}}),
    [](const testing::TestParamInfo<AlignCase>& info) { return info.param.name; });

TEST(AlignToBox, ReadsOnlyTheRowsItShowsAndInOrder)
{
    auto* input = grayInput(4, 10);
    AlignToBox align(input, Offset(0, 3), Size(4, 4), ImagePixel(DataModelAttributes::kGray, kFill));
    pullAll(align);
    // The box shows input rows 3 to 6. Rows 0 to 2 are still read, in order, to get past them, and
    // rows 7 to 9 below the box are left unread.
    EXPECT_EQ(input->read, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(AlignToBox, MovesBitsAtAnyOffset)
{
    // Row: 1011 0011 1, placed 3 pixels right in a box of 16 with white fill.
    auto* input = new GeneratedRows(BitonalModel(), Size(9, 1), [](int, uint8_t* row) {
        row[0] = 0xB3;
        row[1] = 0x80;
    });
    // Three fill bits, nine input bits and four fill bits make up the 16, so the input straddles
    // the byte boundary at a shift that is no multiple of 8.
    AlignToBox align(input, Offset(-3, 0), Size(16, 1), ImagePixel(DataModelAttributes::kBitonal, 1));
    const Bytes row = cropped(pullAll(align), 2)[0];
    EXPECT_EQ(row, (Bytes{0xF6, 0x7F}));  // 111 1011 0011 1 1111
}

TEST(AlignToBox, ReportsOneSpanOfTheBoxWidth)
{
    // The nine columns are one of fill, four of input and four of fill, yet they are reported as a
    // single span.
    AlignToBox align(grayInput(), Offset(-1, 0), Size(9, 3), ImagePixel(DataModelAttributes::kGray, 0));
    int start = -1, length = -1;
    EXPECT_TRUE(align.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(align.numSpans(), 1);
}

TEST(AlignToBox, RefusesAMissingInputLikeEveryFilter)
{
    const PixaExceptionPtr e = catchPixa([] { AlignToBox(nullptr, Offset(), Size(2, 2), ImagePixel()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(errorOf(*e), ImageFilter::kNoValidInputs);
}

TEST(BlankSource, DeliversRowsOfTheFillPixel)
{
    const RgbColor colour(1, 2, 3, 255);
    BlankSource blank(Size(3, 2), ImagePixel(DataModelAttributes::kRgb, colour.word()), RgbModel());
    EXPECT_TRUE(blank.isValid());
    EXPECT_EQ(blank.size(), Size(3, 2));
    EXPECT_EQ(blank.bytesPerRow(), 16);
    EXPECT_EQ(blank.dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    // Three pixels of four bytes take 12 of the 16 bytes in a row, so the comparison drops the
    // last four.
    const Bytes pixels{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255};
    EXPECT_EQ(cropped(pullAll(blank), 12), (std::vector<Bytes>{pixels, pixels}));
    EXPECT_EQ(blank.rowsRemaining(), 0);
}

TEST(BlankSource, FillsBitsWithoutTouchingTheRestOfTheRow)
{
    BlankSource blank(Size(11, 1), ImagePixel(DataModelAttributes::kBitonal, 1), BitonalModel());
    DataBuffer row(blank.bytesPerRow());
    blank.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0xFF);
    // Of the 11 pixels, eight fill the first byte and three the top bits of the second: 1110 0000.
    EXPECT_EQ(row.data()[1], 0xE0);
    EXPECT_EQ(row.data()[2], 0x00);
}

}  // namespace
