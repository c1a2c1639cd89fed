// The span filter's combinations of shapes, the stencil as a shape, and span-filtered
// rows pasted into tiled images in memory and over a file under a small budget.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/internal/stencil_clip.h"
#include "imaging/filters/library/circular_clip.h"
#include "imaging/filters/library/polygonal_clip.h"
#include "imaging/filters/library/span_filter.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/filters/row_sources.h"
#include "tests/filters/span_shapes.h"
#include "tests/support/fixture_folder_test.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Pixa;
using namespace PixaFilters;
using namespace PixaTest;

namespace {

// A gray input of the size given; its pixels do not matter to the spans.
SpanFilter* filterOver(int width, int height)
{
    // The caller owns the returned filter and wraps it in a unique_ptr. The row callback writes
    // nothing, so a test may rely on the size and the spans but not on the bytes it pulls.
    return new SpanFilter(new GeneratedRows(RgbGrayModel(), Size(width, height), [](int, uint8_t*) {}));
}

// Every row's spans as the filter reports them after reading the row.
std::vector<Spans> filteredSpans(SpanFilter& filter)
{
    // Spans belong to the row last pulled, so each row is read first and then asked for its spans.
    // A row without spans still adds an empty entry, which keeps the index in the result equal to
    // the row number.
    std::vector<Spans> rows;
    DataBuffer row(filter.bytesPerRow());
    while (filter.rowsRemaining() > 0) {
        filter.getNextRow(row);
        Spans spans;
        // The count is taken before any span is fetched. Exactly that many fetches must then
        // succeed, which checks numSpans and getNextSpan against each other.
        const int n = filter.numSpans();
        for (int i = 0; i < n; ++i) {
            int start = 0, length = 0;
            EXPECT_TRUE(filter.getNextSpan(start, length));
            spans.emplace_back(start, length);
        }
        // One fetch beyond the count must fail, otherwise the filter holds more spans than it
        // announced.
        int start = 0, length = 0;
        EXPECT_FALSE(filter.getNextSpan(start, length));
        rows.push_back(spans);
    }
    return rows;
}

TEST(SpanFilterTest, WithoutShapesEveryRowIsValidWhole)
{
    // With nothing attached hasSpans is false, yet a row still reports one span over its full
    // width. A consumer can therefore walk the spans without treating an unclipped filter as a
    // special case.
    std::unique_ptr<SpanFilter> filter(filterOver(10, 3));
    EXPECT_FALSE(filter->hasSpans());
    EXPECT_EQ(filter->size(), Size(10, 3));
    for (const Spans& row : filteredSpans(*filter))
        EXPECT_EQ(row, Spans({{0, 10}}));
}

TEST(SpanFilterTest, TheWorkedDiscAppearsOnItsRows)
{
    std::unique_ptr<SpanFilter> filter(filterOver(10, 10));
    {
        // The disc lives only in this inner block and is gone before the first row is pulled, so a
        // filter that kept a reference to it would read a dead object here.
        const CircularClip disc(Point2d(5.5, 5.5), 1);
        EXPECT_EQ(filter->attachSpanProvider(disc, 0, 0, 1), 1);
    }  // the filter keeps its own copy
    EXPECT_TRUE(filter->hasSpans());
    const std::vector<Spans> rows = filteredSpans(*filter);
    const std::vector<Spans> expected = {{}, {}, {}, {}, {{5, 1}}, {{4, 3}}, {{5, 1}}, {}, {}, {}};
    EXPECT_EQ(rows, expected);

    // Moved up four rows, the disc's top row falls on the filter's first.
    std::unique_ptr<SpanFilter> shifted(filterOver(10, 4));
    // The offset is added to the shape's rows: with -4, disc rows 4, 5 and 6 land on filter rows
    // 0, 1 and 2, and row 3 stays empty. The three rows above the disc must be passed over before
    // the first row is delivered.
    shifted->attachSpanProvider(CircularClip(Point2d(5.5, 5.5), 1), 0, -4, 1);
    EXPECT_EQ(filteredSpans(*shifted), (std::vector<Spans>{{{5, 1}}, {{4, 3}}, {{5, 1}}, {}}));
}

TEST(SpanFilterTest, SpansAreCutToTheRowAndMovedByTheOffset)
{
    std::unique_ptr<SpanFilter> filter(filterOver(10, 3));
    // Runs are start and length. (-3, 5) covers -3 to 1 and keeps 0 and 1, giving (0, 2). (10, 4)
    // starts past the last pixel, 9, and (-9, 2) ends at -8, so both vanish. (8, 9) is cut at the
    // right edge to (8, 2).
    filter->attachSpanProvider(ListedSpans({{{-3, 5}, {6, 2}}, {{10, 4}, {-9, 2}}, {{8, 9}}}), 0, 0, 1);
    EXPECT_EQ(filteredSpans(*filter), (std::vector<Spans>{{{0, 2}, {6, 2}}, {}, {{8, 2}}}));
    std::unique_ptr<SpanFilter> moved(filterOver(10, 1));
    // The offset has to be applied before the cut: -3 + 4 = 1 leaves the run whole as (1, 5).
    // Cutting first would lose its three leading pixels.
    moved->attachSpanProvider(ListedSpans({{{-3, 5}}}), 4, 0, 1);
    EXPECT_EQ(filteredSpans(*moved), (std::vector<Spans>{{{1, 5}}}));
}

TEST(SpanFilterTest, ModeZeroTakesTheComplementWithItsOutline)
{
    // Each pair is the inside runs and the expected outside runs of a row 10 wide. The end pixels
    // of an inside run belong to the outside as well. In the second case the inside is [0, 2] and
    // [6, 7], so the outside is [2, 6] and [7, 9], with nothing before the run that starts at 0.
    const std::pair<Spans, Spans> cases[] = {
        {{{2, 3}}, {{0, 3}, {4, 6}}},            // [2, 4] -> [0, 2], [4, 9]
        {{{0, 3}, {6, 2}}, {{2, 5}, {7, 3}}},    // from the first inside run's end
        {{}, {{0, 10}}},                         // nothing inside: all of it
        {{{0, 10}}, {{9, 1}}},                   // all inside: the last outline pixel
    };
    for (const auto& [inside, outside] : cases) {
        std::unique_ptr<SpanFilter> filter(filterOver(10, 1));
        // The last argument selects the side of the shape: 0 here for the outside, 1 in the other
        // tests for the inside.
        filter->attachSpanProvider(ListedSpans({inside}), 0, 0, 0);
        EXPECT_EQ(filteredSpans(*filter), std::vector<Spans>{outside});
    }
}

TEST(SpanFilterTest, ShapesIntersectOrUniteInTheOrderAttached)
{
    std::unique_ptr<SpanFilter> both(filterOver(30, 1));
    // The runs are [0, 10] and [10, 20], so pixel 10 alone is in both. An end taken as one past
    // the run, or an off-by-one in the comparison, would change this result.
    both->attachSpanProvider(ListedSpans({{{0, 11}}}), 0, 0, 1);
    both->attachSpanProvider(ListedSpans({{{10, 11}}}), 0, 0, 1);
    EXPECT_EQ(filteredSpans(*both), std::vector<Spans>({{{10, 1}}}));  // sharing one pixel

    std::unique_ptr<SpanFilter> either(filterOver(30, 1));
    either->attachSpanProvider(ListedSpans({{{0, 5}, {20, 3}}}), 0, 0, 1);
    // The false makes this list unite with what was attached before it, where the lists built
    // without it intersect.
    either->attachSpanProvider(ListedSpans({{{4, 3}, {8, 2}, {23, 2}}}, false), 0, 0, 1);
    // [0, 4] and [4, 6] share a pixel and merge; [20, 22] and [23, 24] only touch.
    EXPECT_EQ(filteredSpans(*either), std::vector<Spans>({{{0, 7}, {8, 2}, {20, 3}, {23, 2}}}));
}

// A shape that has ended leaves nothing to intersect with: the disc's rows end at 6, and
// the square below it must not show through.
TEST(SpanFilterTest, AnEndedShapeStillClipsAndAnEndedUnionAddsNothing)
{
    const Point2d square[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    std::unique_ptr<SpanFilter> clipped(filterOver(10, 10));
    // The disc comes first and ends first, so rows 7 to 9 test what the filter does when an
    // earlier shape has no rows left but a later one still has.
    clipped->attachSpanProvider(CircularClip(Point2d(5.5, 5.5), 1), 0, 0, 1);
    clipped->attachSpanProvider(PolygonalClip(4, square, 0), 0, 0, 1);
    const std::vector<Spans> rows = filteredSpans(*clipped);
    EXPECT_EQ(rows[5], Spans({{4, 3}}));
    for (int y = 7; y < 10; ++y)
        EXPECT_TRUE(rows[size_t(y)].empty()) << y;

    std::unique_ptr<SpanFilter> united(filterOver(10, 10));
    // The shapes combine in order as (square and disc) or triangle. The disc is attached before
    // the triangle, so it cuts the square and leaves the triangle alone.
    united->attachSpanProvider(PolygonalClip(4, square, 0), 0, 0, 1);
    united->attachSpanProvider(CircularClip(Point2d(5.5, 5.5), 1), 0, 0, 1);
    const Point2d small[] = {{0, 0}, {2, 0}, {2, 2}};
    united->attachSpanProvider(PolygonalClip(3, small, 1), 0, 0, 1);  // mode 1: unites
    const std::vector<Spans> unitedRows = filteredSpans(*united);
    // The disc does not reach row 0, so square and disc give nothing there and the span can come
    // only from the triangle.
    EXPECT_EQ(unitedRows[0], Spans({{1, 2}}));  // the small triangle's own row, half a row down
    EXPECT_EQ(unitedRows[5], Spans({{4, 3}}));  // the disc, though the triangle has ended
}

TEST(SpanFilterTest, ResetReadsTheRowsSpansAgain)
{
    std::unique_ptr<SpanFilter> filter(filterOver(20, 1));
    filter->attachSpanProvider(ListedSpans({{{1, 2}, {5, 3}, {12, 1}}}), 0, 0, 1);
    DataBuffer row(filter->bytesPerRow());
    // The row is pulled once, outside the loop. Both passes read the spans of this same row, so
    // reset has to go back to its first span without asking the input for another row.
    filter->getNextRow(row);
    for (int pass = 0; pass < 2; ++pass) {
        Spans spans;
        int start = 0, length = 0;
        while (filter->getNextSpan(start, length))
            spans.emplace_back(start, length);
        EXPECT_EQ(spans, Spans({{1, 2}, {5, 3}, {12, 1}}));
        filter->reset();
    }
}

TEST(SpanFilterTest, RowsPassThroughUnchanged)
{
    std::unique_ptr<SpanFilter> filter(new SpanFilter(new GeneratedRows(
        RgbGrayModel(), Size(12, 5), [](int y, uint8_t* row) {
            // The noise depends only on x and y, so the check below can recompute each expected
            // byte instead of keeping a copy of the input.
            for (int x = 0; x < 12; ++x)
                row[x] = noise(uint32_t(x), uint32_t(y));
        })));
    // The disc covers just part of the 12 by 5 image, yet the bytes outside it must come through
    // too: the spans are reported beside the pixels and do not mask them.
    filter->attachSpanProvider(CircularClip(Point2d(3, 3), 2), 0, 0, 1);
    const std::vector<Bytes> rows = pullAll(*filter);
    ASSERT_EQ(rows.size(), 5u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(rows[size_t(y)][size_t(x)], noise(uint32_t(x), uint32_t(y)));
}

// ---- stencils ------------------------------------------------------------------------

class StencilClipTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Any session left over from an earlier test is dropped first, so that the new one starts
        // over this test's own folder.
        destroySession();
        createSession(m_folder.path().c_str());
    }
    void TearDown() override { destroySession(); }

    // A tiled image of the rows, each given as bytes in the library's layout.
    static Image imageOf(const DataModel& model, int width, std::vector<Bytes> rows)
    {
        // The height is read before the rows are moved into the generator. Taken inside the same
        // expression as the move, it could see an emptied vector.
        const int height = int(rows.size());
        return Image(new GeneratedRows(model, Size(width, height), rowsOf(std::move(rows))),
                     DataModelAttributes::kTileDefault);
    }

    // As a member the folder exists before SetUp passes its path to the session, and it is
    // destroyed after TearDown has ended that session.
    TemporaryFolder m_folder;
};

TEST_F(StencilClipTest, EightBitRunsAreTheNonKeyBytes)
{
    // The three rows are the three situations with key 0: key and other pixels mixed, key pixels
    // alone, and no key pixel at all.
    const Image stencil = imageOf(RgbGrayModel(), 6, {{0, 5, 5, 0, 0, 7}, {0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}});
    InternalFilters::StencilClip clip(stencil, ImagePixel(DataModelAttributes::kEightBit, 0));
    EXPECT_TRUE(clip.isValidClip());
    EXPECT_EQ(clip.numRows(), 3);
    // The corners are inclusive, so a stencil of 6 by 3 pixels ends at 5 and 2.
    EXPECT_EQ(clip.boundingBox(), BoundingBox(0, 0, 5, 2));
    // A pass starts with begin, which stands on row 0 without a call to nextRow. nextRow then
    // moves down a row at a time, and end closes the pass.
    clip.begin();
    EXPECT_EQ(clip.numSpans(), 2);
    int start = 0, length = 0;
    ASSERT_TRUE(clip.getNextSpan(start, length));
    EXPECT_EQ(std::make_pair(start, length), std::make_pair(1, 2));
    ASSERT_TRUE(clip.getNextSpan(start, length));
    EXPECT_EQ(std::make_pair(start, length), std::make_pair(5, 1));
    EXPECT_FALSE(clip.getNextSpan(start, length));
    ASSERT_TRUE(clip.nextRow());
    EXPECT_EQ(clip.numSpans(), 0);  // only key pixels
    EXPECT_FALSE(clip.getNextSpan(start, length));
    // A failed fetch also sets the length to 0, so a caller that looks at the length alone sees
    // that there is no span.
    EXPECT_EQ(length, 0);
    ASSERT_TRUE(clip.nextRow());
    EXPECT_FALSE(clip.nextRow());  // past the last row: nothing more is pulled
    EXPECT_FALSE(clip.getNextSpan(start, length));
    EXPECT_EQ(length, 0);
    clip.end();
    // A clone, and a second pass, see the same.
    const std::unique_ptr<PixaFilters::SpanProviderInterface> copy(clip.clone());
    // The row of key pixels stays in the list as an empty entry, so later rows keep their numbers.
    EXPECT_EQ(spansOf(*copy), (std::vector<Spans>{{{1, 2}, {5, 1}}, {}, {{0, 6}}}));
    EXPECT_EQ(spansOf(clip), spansOf(*copy));
}

TEST_F(StencilClipTest, OneBitKeysPickSetOrClearBits)
{
    // 0b10110001 and 0b1 followed by clear bits: 12 pixels wide.
    const Image stencil = imageOf(BitonalModel(), 12, {{0xB1, 0x80}});
    // The highest bit is the leftmost pixel, so the row reads 1011 0001 1000. With key 1 the spans
    // are the clear bits: 1, 4 to 6 and 9 to 11. The last run stops at the width of 12, although
    // the four unused bits of the second byte are clear as well.
    InternalFilters::StencilClip keyOne(stencil, ImagePixel(DataModelAttributes::kOneBit, 1));
    EXPECT_EQ(spansOf(keyOne), std::vector<Spans>({{{1, 1}, {4, 3}, {9, 3}}}));  // clear bits
    // 0x300 has bits set, but none in its low byte, and it must act as key 0. The run (7, 2) joins
    // the last bit of the first byte to the first bit of the second, so runs have to continue
    // across bytes.
    InternalFilters::StencilClip keyZero(stencil, ImagePixel(DataModelAttributes::kOneBit, 0x300));
    EXPECT_EQ(spansOf(keyZero), std::vector<Spans>({{{0, 1}, {2, 2}, {7, 2}}}));  // set bits
}

TEST_F(StencilClipTest, ThirtyTwoBitPixelsCompareWhole)
{
    // Lowest byte first, the order in which a 32-bit pixel lies in memory on a little-endian
    // machine.
    auto word = [](uint32_t w) { return Bytes{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; };
    Bytes row;
    for (uint32_t w : {0xFF112233u, 0x00112233u, 0xFF112233u, 0xFF000000u})
        for (uint8_t b : word(w))
            row.push_back(b);
    const Image stencil = imageOf(RgbModel(), 4, {row});
    InternalFilters::StencilClip clip(stencil, ImagePixel(DataModelAttributes::kRgb, 0xFF112233u));
    EXPECT_EQ(spansOf(clip), std::vector<Spans>({{{1, 1}, {3, 1}}}));  // alpha alone differs at 1
}

TEST_F(StencilClipTest, SixteenBitStencilsHaveNoSpans)
{
    // The pixels are 1, 2 and 3, none equal to the key 0. The empty result therefore comes from
    // the depth and not from the pixels matching the key, while the row itself is still counted.
    const Image stencil = imageOf(DataModel(DataModelAttributes::kSixteenBit, 16), 3, {{1, 0, 2, 0, 3, 0}});
    InternalFilters::StencilClip clip(stencil, ImagePixel(DataModelAttributes::kSixteenBit, 0));
    EXPECT_EQ(clip.numRows(), 1);
    EXPECT_EQ(spansOf(clip), std::vector<Spans>({{}}));
}

// ---- pasting through the filter --------------------------------------------------------

constexpr uint32_t kInk = 0xFF2040E0u;

// An RGB source of the ink colour, behind a span filter holding the disc.
SpanFilter* inkDisc(Size size, const Point2d& centre, double radius)
{
    // The width is captured by value because the callback runs after this function has returned
    // and its size parameter is gone. Pixels outside the disc are ink too, so a paste that ignored
    // the spans would show.
    auto* filter = new SpanFilter(new GeneratedRows(RgbModel(), size, [width = size.width](int, uint8_t* row) {
        for (int x = 0; x < width; ++x)
            std::memcpy(row + 4 * x, &kInk, 4);
    }));
    filter->attachSpanProvider(CircularClip(centre, radius), 0, 0, 1);
    return filter;
}

std::vector<uint32_t> pixelsOfImage(const Image& image)
{
    // Reads the whole image from its top left corner. The loop takes four bytes a pixel, so the
    // image must be 32 bits deep; memcpy avoids assuming that the row's bytes are aligned for a
    // word.
    const Size size = Image::rep(image)->size();
    const std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(size, Offset(0, 0)));
    std::vector<uint32_t> out;
    for (const Bytes& row : pullAll(*rows))
        for (int x = 0; x < size.width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, &row[size_t(4 * x)], 4);
            out.push_back(pixel);
        }
    return out;
}

// What the image must hold: the ink on the disc's pixels, before elsewhere.
std::vector<uint32_t> withDisc(std::vector<uint32_t> before, Size size, const Point2d& centre, double radius)
{
    // The expected pixels come from the disc's own spans without the span filter. These are not
    // yet cut to the image, hence the clamping of x below. Rows of the shape count as rows of the
    // image, which holds because the tests paste at offset (0, 0).
    CircularClip disc(centre, radius);
    const std::vector<Spans> rows = spansOf(disc, size.height);
    for (size_t y = 0; y < rows.size(); ++y)
        for (const auto& [start, length] : rows[y])
            for (int x = std::max(start, 0); x < std::min(start + length, size.width); ++x)
                before[y * size_t(size.width) + size_t(x)] = kInk;
    return before;
}

TEST_F(StencilClipTest, APastedDiscChangesExactlyItsPixelsInATiledImage)
{
    const Size size(300, 200);
    const RgbModel model;
    Image image(new GeneratedRows(model, size, [](int y, uint8_t* row) {
                    for (int x = 0; x < 300; ++x) {
                        // Opaque, with noise in the second byte and the column in the lowest, so a
                        // pixel that ends up in the wrong place is likely to differ from the one
                        // expected there.
                        const uint32_t pixel = 0xFF000000u | noise(uint32_t(x), uint32_t(y)) << 8 | uint32_t(x & 0xFF);
                        std::memcpy(row + 4 * x, &pixel, 4);
                    }
                }),
                DataModelAttributes::kTile64);
    const std::vector<uint32_t> before = pixelsOfImage(image);
    // Across tile edges, and cut by the image's right edge.
    const Point2d centres[] = {{128.5, 64.5}, {280.2, 150.7}};
    // Carried from one paste to the next: the second disc is expected on top of the image that
    // already holds the first.
    std::vector<uint32_t> expected = before;
    for (const Point2d& centre : centres) {
        // The first disc is pasted under a limit of 51200 and the second, centred at x = 280.2,
        // under a limit of 1. The pixels are compared after both, so the first disc must also
        // survive the drop in budget.
        PIXASession::current()->setMemoryLimit(centre.x > 200 ? 1 : 51200);
        image.paste(inkDisc(size, centre, 47.3), Offset(0, 0), false);
        expected = withDisc(expected, size, centre, 47.3);
    }
    EXPECT_EQ(pixelsOfImage(image), expected);
    // Guards the comparison above, which would also hold if the disc had no spans and nothing had
    // been painted.
    EXPECT_NE(expected, before);
}

class FileDiscTest : public FixtureFolderTest<FileDiscTest> {
public:
    static std::vector<std::string> fixtureCommands()
    {
        // The order matters, since the second command reads what the first one writes. The fixed
        // seed makes the noise repeatable. The raw file holds the same pixels as bare RGB bytes,
        // so the test learns the expected values without going through the codec under the image.
        return {
            "/usr/bin/convert -seed 7 -size 333x257 xc:gray +noise Random -depth 8 ppm:noise.ppm",
            "/usr/bin/convert noise.ppm -depth 8 rgb:noise.raw",
        };
    }

protected:
    PnmTestCodec m_pnm;
    // Declared after the codec it points to: members are destroyed in reverse order, so the
    // session ends while the codec still exists.
    CodecSession m_session{&m_pnm};
};

TEST_F(FileDiscTest, APastedDiscChangesExactlyItsPixelsOverAFileUnderASmallBudget)
{
    const Size size(333, 257);
    const Bytes raw = readFileBytes(path("noise.raw"));
    // The size here must agree with the 333x257 of the fixture command. This has to stop the test,
    // because the loop below reads three bytes at a time.
    ASSERT_EQ(raw.size(), size_t(size.width) * size_t(size.height) * 3);
    std::vector<uint32_t> before;
    // Red goes to the lowest byte and blue to the third, with alpha full: the bytes 0x10, 0x20,
    // 0x30 become 0xFF302010.
    for (size_t i = 0; i < raw.size(); i += 3)
        before.push_back(0xFF000000u | uint32_t(raw[i + 2]) << 16 | uint32_t(raw[i + 1]) << 8 | raw[i]);
    // Set before the image is opened, so that the first read, the paste and the last read all run
    // under the small limit.
    m_session.session()->setMemoryLimit(1);
    FileReadDescriptor descriptor(fileSpecifierOf(path("noise.ppm")));
    Image image(descriptor, DataModelAttributes::kTileDefault);
    // Settles that the file reads back correctly before anything is painted, so a later mismatch
    // points to the paste.
    ASSERT_EQ(pixelsOfImage(image), before);
    // The disc spans about 69 to 272 across and 19 to 222 down, so it lies wholly inside the image
    // and, unlike the second disc of the test above, no edge cuts it.
    const Point2d centre(170.4, 120.9);
    image.paste(inkDisc(size, centre, 101.6), Offset(0, 0), false);
    EXPECT_EQ(pixelsOfImage(image), withDisc(before, size, centre, 101.6));
}

}  // namespace
