// The scan-line seed fill against a brute-force flood fill (edge neighbours in mode 0,
// corner neighbours too in mode 1) on random masks, its row order and ring fill, the
// canvas of one pixel's width or height, seeds it refuses; the three selector bases on
// real images; and the expansion filter's row layout.

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/expand_filter.h"
#include "imaging/filters/library/explode_select.h"
#include "imaging/filters/library/pixel_selectors.h"
#include "tests/filters/row_sources.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Pixa;
using namespace PixaTest;
using PixaFilters::ExplodeSelect;

namespace {

using Mask = std::vector<std::vector<uint8_t>>;  // [y][x]

// Selects the set cells of a mask until they are acted on, and records every call.
class MaskSelector : public PixaFilters::PixelSelectorInterface {
    // Must stay declared before acted, whose size is taken from this member after the parameter
    // has been moved from. The mask needs at least one row.
    Mask m_mask;

public:
    explicit MaskSelector(Mask mask) : m_mask(std::move(mask)), acted(m_mask.size(), std::vector<int>(m_mask[0].size())) {}

    bool isSelected(int x, int y) override
    {
        // A failed expectation does not stop the call, so the checked at() below throws on a bad
        // coordinate instead of reading outside the mask.
        EXPECT_TRUE(y >= 0 && y < int(m_mask.size()) && x >= 0 && x < int(m_mask[0].size()))
            << "asked outside: " << x << ", " << y;
        // Cells already acted on count as unselected, which is how the fill sees that a pixel is
        // done.
        return m_mask.at(size_t(y)).at(size_t(x)) && !acted[size_t(y)][size_t(x)];
    }
    // Takes y before x, the reverse of isSelected.
    void setSelected(int y, int x, int count) override
    {
        // Cells are counted rather than flagged, so a pixel covered by two runs shows as 2 and
        // fails the comparisons with 0 or 1.
        runs.emplace_back(y, x, count);
        for (int i = x; i < x + count; ++i)
            ++acted.at(size_t(y)).at(size_t(i));
    }
    void flush() override { ++flushes; }

    std::vector<std::tuple<int, int, int>> runs;  // (y, x, count)
    std::vector<std::vector<int>> acted;
    int flushes = 0;
};

// The reference result: a breadth-first search over single cells. The start cell is marked without
// a look at the mask, so callers must pass a set one.
Mask floodFill(const Mask& mask, int sx, int sy, bool corners)
{
    Mask out(mask.size(), std::vector<uint8_t>(mask[0].size()));
    std::deque<std::pair<int, int>> todo{{sx, sy}};
    out[size_t(sy)][size_t(sx)] = 1;
    while (!todo.empty()) {
        // A copy, not a reference, because pop_front destroys the element.
        const auto [x, y] = todo.front();
        todo.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Skips the cell itself and, unless corners count, the four diagonal steps, where
                // both offsets are nonzero.
                if ((dx == 0 && dy == 0) || (!corners && dx != 0 && dy != 0))
                    continue;
                const int nx = x + dx;
                const int ny = y + dy;
                if (ny < 0 || ny >= int(mask.size()) || nx < 0 || nx >= int(mask[0].size()))
                    continue;
                if (mask[size_t(ny)][size_t(nx)] && !out[size_t(ny)][size_t(nx)]) {
                    // Marked when queued rather than when taken out, so a cell reached from
                    // several neighbours enters the queue once.
                    out[size_t(ny)][size_t(nx)] = 1;
                    todo.emplace_back(nx, ny);
                }
            }
    }
    return out;
}

// A cell is set when its noise byte, 0 to 255, lies below density, so 150 sets roughly 59 percent
// of the cells and 220 roughly 86. The same arguments give the same mask, which makes a failure
// repeatable.
Mask randomMask(int width, int height, int density, uint32_t seed)
{
    Mask mask(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask[size_t(y)][size_t(x)] = noise(uint32_t(x), uint32_t(y), seed) < density;
    return mask;
}

TEST(SeedFill, EqualsABruteForceFloodFill)
{
    // Six sizes, three densities, six seeds, two modes and two canvas settings make 432 cases. The
    // sizes include single rows and columns.
    const Size sizes[] = {{1, 1}, {1, 12}, {12, 1}, {2, 2}, {17, 9}, {40, 31}};
    int filled = 0;
    for (const Size& size : sizes)
        for (int density : {150, 180, 220})
            for (uint32_t seed = 0; seed < 6; ++seed)
                for (int mode : {0, 1})
                    for (bool imageCanvas : {true, false}) {
                        const Mask mask = randomMask(size.width, size.height, density, seed);
                        // Spreads the start points and wraps them into the mask: seed 5 on 17 x 9
                        // starts at column 35 % 17 = 1, row 25 % 9 = 7.
                        const int sx = int(seed * 7) % size.width;
                        const int sy = int(seed * 5) % size.height;
                        MaskSelector selector(mask);
                        // The box takes its last column and row inclusively, hence the - 1.
                        ExplodeSelect fill(&selector, BoundingBox(0, 0, size.width - 1, size.height - 1));
                        if (imageCanvas)
                            fill.setCanvasSize(size);
                        const bool seeded = fill.seedFill(sx, sy, mode);
                        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                                 " density " + std::to_string(density) + " seed " +
                                                 std::to_string(seed) + " mode " + std::to_string(mode) +
                                                 (imageCanvas ? " image canvas" : " default canvas");
                        // The fill reports whether the start pixel was selected. This is an ASSERT
                        // because the reference fill below relies on a set start cell.
                        ASSERT_EQ(seeded, bool(mask[size_t(sy)][size_t(sx)])) << what;
                        // One flush is expected per call, even when the start pixel is refused.
                        EXPECT_EQ(selector.flushes, 1) << what;
                        if (!seeded) {
                            EXPECT_TRUE(selector.runs.empty()) << what;
                            continue;
                        }
                        ++filled;
                        const Mask expected = floodFill(mask, sx, sy, mode == 1);
                        for (int y = 0; y < size.height; ++y)
                            for (int x = 0; x < size.width; ++x)
                                ASSERT_EQ(selector.acted[size_t(y)][size_t(x)], int(expected[size_t(y)][size_t(x)]))
                                    << what << " at (" << x << ", " << y << ")";
                    }
    // Keeps the test from passing on refused starts alone: more than 100 of the cases must really
    // have filled something.
    EXPECT_GT(filled, 100);
}

TEST(SeedFill, RowOrderOfAnOpenSquare)
{
    MaskSelector selector(Mask(10, std::vector<uint8_t>(10, 1)));
    ExplodeSelect fill(&selector, BoundingBox(0, 0, 9, 9));
    fill.setCanvasSize(Size(10, 10));
    ASSERT_TRUE(fill.seedFill(5, 5, 0));
    std::vector<std::tuple<int, int, int>> expected;
    // The seed's row comes first, then the rows above it up to the top, then those below. Each row
    // is a single run over the full width, so ten runs are expected.
    for (int y : {5, 4, 3, 2, 1, 0, 6, 7, 8, 9})
        expected.emplace_back(y, 0, 10);
    EXPECT_EQ(selector.runs, expected);
}

TEST(SeedFill, RingAroundAHoleAndCornerJoins)
{
    // A one-pixel-thick square from 1 to 5 in both directions, around a 3 x 3 hole.
    Mask ring(7, std::vector<uint8_t>(7, 0));
    for (int i = 1; i <= 5; ++i)
        ring[1][size_t(i)] = ring[5][size_t(i)] = ring[size_t(i)][1] = ring[size_t(i)][5] = 1;
    MaskSelector ringSelector(ring);
    ExplodeSelect ringFill(&ringSelector, BoundingBox(0, 0, 6, 6));
    ringFill.setCanvasSize(Size(7, 7));
    // Starts in the middle of the bottom side, so the fill goes round the hole both ways and meets
    // itself; the comparison below also fails if a pixel is acted on twice.
    ASSERT_TRUE(ringFill.seedFill(3, 5, 0));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(ringSelector.acted[size_t(y)][size_t(x)], int(ring[size_t(y)][size_t(x)])) << x << ", " << y;

    // A run turned back that reaches one pixel past a widened parent still finds the
    // pixel above it.
    const Mask hook = {{1, 0, 1}, {1, 1, 1}};
    // The pixel at column 2 of the top row is cut off from the start by the gap beside it, so the
    // fill must go down to the full row and come back up, whichever neighbours count.
    for (int mode : {0, 1}) {
        MaskSelector selector(hook);
        ExplodeSelect fill(&selector, BoundingBox(0, 0, 2, 1));
        fill.setCanvasSize(Size(3, 2));
        ASSERT_TRUE(fill.seedFill(0, 0, mode));
        EXPECT_EQ(selector.acted[0][2], 1) << "mode " << mode;
    }

    // The two set pixels touch at a corner alone, so the second is reached in mode 1 and not in
    // mode 0.
    const Mask diagonal = {{1, 0}, {0, 1}};
    for (int mode : {0, 1}) {
        MaskSelector selector(diagonal);
        ExplodeSelect fill(&selector, BoundingBox(0, 0, 1, 1));
        fill.setCanvasSize(Size(2, 2));
        ASSERT_TRUE(fill.seedFill(0, 0, mode));
        EXPECT_EQ(selector.acted[1][1], mode == 1 ? 1 : 0);
    }
}

// A one-pixel-wide or one-pixel-high work area, as the default canvas of such an image
// is, has no extent to wrap coordinates by.
TEST(SeedFill, CanvasOfOnePixelWidthOrHeight)
{
    // setCanvasSize is left out on purpose of the case: the fill has to work with its default
    // canvas. It starts in the bottom left corner and must act on each pixel exactly once.
    for (const Size& size : {Size(1, 10), Size(10, 1), Size(1, 1)}) {
        MaskSelector selector(Mask(size_t(size.height), std::vector<uint8_t>(size_t(size.width), 1)));
        ExplodeSelect fill(&selector, BoundingBox(0, 0, size.width - 1, size.height - 1));
        ASSERT_TRUE(fill.seedFill(0, size.height - 1, 0));
        for (const auto& row : selector.acted)
            for (int n : row)
                EXPECT_EQ(n, 1);
    }
}

TEST(SeedFill, RefusedSeeds)
{
    Mask mask(4, std::vector<uint8_t>(4, 1));
    // The mask is indexed by row first, so this clears x = 1, y = 2, the start pixel refused
    // below.
    mask[2][1] = 0;
    MaskSelector selector(mask);
    ExplodeSelect fill(&selector, BoundingBox(0, 0, 3, 3));
    fill.setCanvasSize(Size(4, 4));
    EXPECT_FALSE(fill.seedFill(1, 2, 0));
    EXPECT_EQ(selector.flushes, 1);
    EXPECT_TRUE(selector.runs.empty());

    // One start beyond each side of the 4 x 4 area. Unlike an unselected pixel, which gives false,
    // these throw.
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, 4}, std::pair{2, -7}}) {
        // The init captures copy x and y, because before C++20 a lambda may not capture structured
        // bindings directly.
        const PixaExceptionPtr e = catchPixa([&, x = x, y = y] { fill.seedFill(x, y, 0); });
        ASSERT_TRUE(e && dynamic_cast<ImageContextException*>(e.get())) << x << ", " << y;
        EXPECT_EQ(errorOf(*e), kOutOfBounds);
    }
    EXPECT_TRUE(selector.runs.empty());
}

class SelectorImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ends any session still open before the test opens its own.
        destroySession();
        createSession(fileSpecifierOf(m_folder.file("TevImageTest")), 0);
    }
    void TearDown() override { destroySession(); }

private:
    // Outlives the session, as the test framework calls TearDown before it destroys the fixture
    // and its members.
    TemporaryFolder m_folder;
};

// Fills the pixels of one level that touch the seed with another.
class LevelFill : public PixaFilters::FillPixelSelectorBase {
public:
    // The selector keeps to the base class for writing and adds just the choice of pixels. The
    // level and the fill should differ, so that a filled pixel stops matching.
    LevelFill(ImageContext* context, uint8_t level, uint8_t fill)
        : FillPixelSelectorBase(context, ImagePixel(DataModelAttributes::kGray, fill)), m_level(level)
    {
    }
    bool isSelected(int x, int y) override { return !alreadySelected(x, y) && m_context->get8(x, y) == m_level; }

private:
    uint8_t m_level;
};

TEST_F(SelectorImages, FillThroughAContext)
{
    RgbGrayModel gray;
    const int width = 30;
    const int height = 20;
    Image image(new GeneratedRows(gray, Size(width, height),
                                  [](int y, uint8_t* row) {
                                      // Column 10 and row 12 are zero and split the image into
                                      // four separate areas of level 100.
                                      for (int x = 0; x < 30; ++x)
                                          row[x] = (x == 10 || y == 12) ? 0 : 100;
                                  }),
                DataModelAttributes::kTileDefault);
    std::unique_ptr<ImageContext> context(image.createContext(kReadWriteAccess, 4));
    LevelFill selector(context.get(), 100, 7);
    ExplodeSelect fill(&selector, BoundingBox(0, 0, width - 1, height - 1));
    fill.setCanvasSize(Size(width, height));
    // The start lies in the upper left area, so its 10 x 12 = 120 pixels turn to 7, while the bars
    // and the other three areas keep their levels.
    ASSERT_TRUE(fill.seedFill(3, 3, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int expected = (x == 10 || y == 12) ? 0 : (x < 10 && y < 12) ? 7 : 100;
            ASSERT_EQ(int(context->get8(x, y)), expected) << x << ", " << y;
        }
    EXPECT_FALSE(fill.seedFill(3, 3, 0));  // already filled
}

TEST_F(SelectorImages, CutCopiesTheRunAndFillsTheSource)
{
    BitonalModel bitonal;
    Image source(new GeneratedRows(bitonal, Size(24, 3), [](int, uint8_t* row) { row[0] = 0xA5, row[1] = 0xFF, row[2] = 0x3C; }),
                 DataModelAttributes::kTileDefault);
    Image destination(Size(24, 3), &bitonal, ImagePixel(DataModelAttributes::kBitonal, 0), DataModelAttributes::kTileDefault);
    std::unique_ptr<ImageContext> from(source.createContext(kReadWriteAccess, 4));
    std::unique_ptr<ImageContext> to(destination.createContext(kReadWriteAccess, 4));

    // Gives the test access to the buffer capacity. No fill runs here: the test calls setSelected
    // itself, so isSelected does not choose the run.
    struct Cut : PixaFilters::CutPixelSelectorBase {
        using CutPixelSelectorBase::CutPixelSelectorBase;
        bool isSelected(int, int) override { return true; }
        int capacity() const { return m_bufferCapacity; }
    } cut(from.get(), ImagePixel(DataModelAttributes::kBitonal, 0), to.get());
    cut.setSelected(1, 3, 9);  // pixels 3..11: two bytes of the buffer
    cut.flush();
    EXPECT_EQ(cut.capacity(), 2);
    // The bits of 0xA5, 0xFF and 0x3C, highest first. The run 3 to 11 starts and ends inside a
    // byte and holds both zeros and ones, so a copy shifted by a bit would be noticed.
    const uint8_t sourceBits[24] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0};
    for (int x = 0; x < 24; ++x) {
        const bool inRun = x >= 3 && x <= 11;
        EXPECT_EQ(int(from->get1(x, 1)), inRun ? 0 : sourceBits[x]) << x;
        EXPECT_EQ(int(to->get1(x, 1)), inRun ? sourceBits[x] : 0) << x;
        // Row 0 has the same content and must come through unchanged, which shows that the cut
        // kept to row 1.
        EXPECT_EQ(int(from->get1(x, 0)), sourceBits[x]) << x;
    }
    EXPECT_TRUE(cut.alreadySelected(4, 1));
    EXPECT_FALSE(cut.alreadySelected(0, 1));
}

TEST_F(SelectorImages, CopyMarksWhatItCopied)
{
    RgbGrayModel gray;
    Image source(new GeneratedRows(gray, Size(16, 4),
                                   [](int y, uint8_t* row) {
                                       for (int x = 0; x < 16; ++x)
                                           row[x] = uint8_t(10 * y + x);
                                   }),
                 DataModelAttributes::kTileDefault);
    // The destination starts out filled with the marker, so a pixel still holding it has not been
    // copied. The source must not contain that value; its highest is 10 x 3 + 15 = 45.
    const ImagePixel marker(DataModelAttributes::kGray, 255);
    Image destination(Size(16, 4), &gray, marker, DataModelAttributes::kTileDefault);
    // Read-only access is enough, since copying leaves the source alone, unlike the cut above.
    std::unique_ptr<ImageContext> from(source.createContext(kReadOnlyAccess, 4));
    std::unique_ptr<ImageContext> to(destination.createContext(kReadWriteAccess, 4));
    struct Copy : PixaFilters::CopyPixelSelectorBase {
        using CopyPixelSelectorBase::CopyPixelSelectorBase;
        bool isSelected(int x, int y) override { return !alreadySelected(x, y); }
    } copy(from.get(), to.get(), marker);
    copy.setSelected(2, 5, 4);
    copy.flush();
    for (int x = 0; x < 16; ++x) {
        // Four pixels from column 5 of row 2 carry 25 to 28; the rest of the row keeps the marker.
        EXPECT_EQ(int(to->get8(x, 2)), x >= 5 && x <= 8 ? 20 + x : 255) << x;
        EXPECT_EQ(copy.alreadySelected(x, 2), x >= 5 && x <= 8) << x;
    }
    // Runs outside the images are the contexts' errors.
    const PixaExceptionPtr e = catchPixa([&] { copy.setSelected(2, 14, 4); });
    // The run would cover columns 14 to 17, but the images end at column 15.
    ASSERT_TRUE(e);
    EXPECT_EQ(errorOf(*e), kOutOfBounds);
}

// Runs the filter on a gray input and returns its rows without padding. Here x and y give the
// input position shown at the output's upper left corner, so output pixel (i, j) shows input pixel
// (x + i, y + j), or 0xEE where the input has none. Input row 0 starts at 10, row 1 at 20.
std::vector<Bytes> expanded(Size inputSize, int x, int y, int width, int height)
{
    PixaFilters::ExpandFilter filter(new GeneratedRows(RgbGrayModel(), inputSize,
                                                       [w = inputSize.width](int row, uint8_t* out) {
                                                           for (int i = 0; i < w; ++i)
                                                               out[i] = uint8_t(10 * (row + 1) + i);
                                                       }),
                                     x, y, width, height, ImagePixel(DataModelAttributes::kEightBit, 0xEE));
    // A negative width or height counts as zero.
    EXPECT_EQ(filter.size(), Size(std::max(width, 0), std::max(height, 0)));
    std::vector<Bytes> rows = pullAll(filter);
    for (Bytes& row : rows)
        row.resize(size_t(std::max(width, 0)));
    return rows;
}

TEST(ExpandFilter, RowLayouts)
{
    const uint8_t F = 0xEE;
    // Starting at (-2, -1) puts two fill pixels before each input row and one fill row above; the
    // 4 x 2 input then leaves two pixels and one row to fill at the far sides.
    EXPECT_EQ(expanded(Size(4, 2), -2, -1, 8, 4),
              (std::vector<Bytes>{Bytes(8, F), {F, F, 10, 11, 12, 13, F, F}, {F, F, 20, 21, 22, 23, F, F}, Bytes(8, F)}));
    // Columns 3 and 4 are the last of the input, so two pixels of fill follow.
    EXPECT_EQ(expanded(Size(5, 1), 3, 0, 4, 1), (std::vector<Bytes>{{13, 14, F, F}}));
    // Cut on the right, rows dropped above, rows past the input's end filled.
    EXPECT_EQ(expanded(Size(6, 3), 1, 2, 3, 2), (std::vector<Bytes>{{31, 32, 33}, Bytes(3, F)}));
    // Offsets far outside the input leave only fill, within the row.
    EXPECT_EQ(expanded(Size(4, 2), -100, 0, 8, 2), (std::vector<Bytes>(2, Bytes(8, F))));
    EXPECT_EQ(expanded(Size(4, 2), 100, 0, 8, 1), (std::vector<Bytes>(1, Bytes(8, F))));
    EXPECT_EQ(expanded(Size(4, 2), 0, 50, 3, 1), (std::vector<Bytes>(1, Bytes(3, F))));
    // The output ends inside the input: two pixels of fill, then the first input pixel alone.
    EXPECT_EQ(expanded(Size(4, 2), -2, 0, 3, 1), (std::vector<Bytes>{{F, F, 10}}));
    // A width of -3 still yields both rows, each of them empty.
    EXPECT_TRUE(expanded(Size(4, 2), 0, 0, -3, 2).size() == 2);
}

}  // namespace
