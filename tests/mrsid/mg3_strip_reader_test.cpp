/*
 * Checks how strips of rows pass from a strip tool through Mg3StripReader, together with the row
 * store and the cursor that measures a row. A synthetic tool writes each pixel's own level and
 * position into its samples, so a delivered byte tells where it came from. Tests set a region and
 * level, call start, then pull strips until none are left. Levels the tool has go straight to it;
 * deeper ones are read at its last level on a larger region and thinned out. Rectangles include
 * their right and bottom edges throughout.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_strip_reader.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Nimbrel;

namespace {

// A tool whose pixel (x, y) at level L has the samples L, x, y (low bytes): any shrink
// shows which source pixel it kept. It can be told to stop early.
class PatternTool : public Mg3StripTool {
public:
    // The 16 is the starting strip height, which the strip counts of tests that set no height rest
    // on.
    PatternTool(uint32_t width, uint32_t height, uint8_t levels) : Mg3StripTool(16), m_width(width), m_height(height), m_levels(levels) {}

    void setProgressCallback(Mg3ProgressCallback*) override {}
    void setInterruptCallback(Mg3InterruptCallback*) override {}
    int32_t mapRegion(const Mg3Rect& rect, int32_t shift, Mg3Rect& out) override
    {
        return mapRectToLevel(rect, shift, Mg3Size(int32_t(m_width), int32_t(m_height)), shift, out);
    }
    // Stores the request unchecked, so that getRegion can show a test exactly what the reader
    // asked of the tool.
    int32_t setRegion(const Mg3Rect& region, int8_t level) override
    {
        m_region = region;
        m_level = level;
        return 0;
    }
    void getRegion(Mg3Rect& region, int8_t& level) const override
    {
        region = m_region;
        level = m_level;
    }
    // Goes back to the top of the region, so it has to follow setRegion and come before the first
    // strip.
    int32_t start() override
    {
        m_next = m_region.yTop;
        ++starts;
        return 0;
    }
    // The stop row is looked at between strips, not within one. With strips of 16 from row 0 and a
    // stop at 100, the strip that starts at 96 still comes whole, up to row 111, and the next is
    // withheld.
    bool hasMoreStrips() override { return m_next <= m_region.yBottom && m_next < stopAtRow; }
    int32_t nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size) override
    {
        rect = Mg3Rect(m_region.xLeft, m_next, m_region.xRight,
                       std::min<int32_t>(m_next + int32_t(stripHeight()) - 1, m_region.yBottom));
        // The buffer has room for a full strip even when the last one is shorter. Rows beyond the
        // rectangle keep 0xEE, so a reader that takes them for pixels shows up in the samples. The
        // tool owns the buffer and overwrites it at the next strip.
        m_buffer.assign(size_t(stripHeight()) * size_t(rect.width()) * 3, 0xEE);
        for (int32_t y = rect.yTop; y <= rect.yBottom; ++y)
            for (int32_t x = rect.xLeft; x <= rect.xRight; ++x) {
                // Samples are interleaved, three to a pixel, and rows are packed to the
                // rectangle's width with no padding.
                uint8_t* p = &m_buffer[(size_t(y - rect.yTop) * size_t(rect.width()) + size_t(x - rect.xLeft)) * 3];
                p[0] = uint8_t(m_level);
                p[1] = uint8_t(x);
                p[2] = uint8_t(y);
            }
        buffer = m_buffer.data();
        size = m_buffer.size();
        m_next = rect.yBottom + 1;
        stripsRead.push_back(rect);
        return 0;
    }
    int32_t finish() override { return 0; }

    uint32_t width() const override { return m_width; }
    uint32_t height() const override { return m_height; }
    uint8_t numLevels() const override { return m_levels; }
    uint16_t numBands() const override { return 3; }
    uint8_t bytesPerSample() const override { return 1; }
    bool hasGeoreference() const override { return false; }
    double xResolution() const override { return 0; }
    double yResolution() const override { return 0; }
    double xUpperLeft() const override { return 0; }
    double yUpperLeft() const override { return 0; }
    double xLowerRight() const override { return 0; }
    double yLowerRight() const override { return 0; }
    double xExtent() const override { return 0; }
    double yExtent() const override { return 0; }
    bool hasTransparentPixel() const override { return false; }
    const Mg3PixelValue& transparentPixel() const override { return m_none; }
    bool hasBackgroundPixel() const override { return false; }
    const Mg3PixelValue& backgroundPixel() const override { return m_none; }

    // A row of the level being read, not of the full-size image. The default lets the region run
    // to its end.
    int32_t stopAtRow = INT32_MAX;
    int starts = 0;
    std::vector<Mg3Rect> stripsRead;

private:
    uint32_t m_width, m_height;
    uint8_t m_levels;
    Mg3Rect m_region;
    int8_t m_level = 0;
    int32_t m_next = 0;
    std::vector<uint8_t> m_buffer;
    Mg3PixelValue m_none;
};

// A strip's place with its own copy of the pixels, which outlives the buffer it was read from.
struct Strip {
    Mg3Rect rect;
    std::vector<uint8_t> bytes;
};

// Drains a reader that has been started. The byte count takes three bands of one byte, as
// PatternTool gives.
std::vector<Strip> readAll(Mg3StripReader& reader)
{
    std::vector<Strip> strips;
    while (reader.hasMoreStrips()) {
        Strip strip;
        const uint8_t* buffer = nullptr;
        uint8_t bytesPerSample = 0;
        EXPECT_EQ(reader.nextStrip(strip.rect, buffer, bytesPerSample), 0);
        EXPECT_EQ(bytesPerSample, 1);
        // Copied at once, because the tool reuses its buffer for the next strip.
        strip.bytes.assign(buffer, buffer + size_t(strip.rect.width()) * size_t(strip.rect.height()) * 3);
        strips.push_back(strip);
        // Ends the loop if hasMoreStrips stays true, so a reader that never finishes fails on its
        // strip count instead of hanging the test.
        if (strips.size() > 1000)
            break;
    }
    return strips;
}

}  // namespace

// The store has room for three rows of two bytes, and its first row is number 10. take hands out
// rows without removing them; consume then drops what the last take handed out and moves the first
// row on by as many.
TEST(Mg3RowFifo, KeepsRowsInOrderAndNeverWritesPastItsRoom)
{
    Mg3RowFifo fifo(3, 2, 10);
    EXPECT_FALSE(fifo.hasRows());
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8};
    fifo.push(2, rows, 2);
    EXPECT_EQ(fifo.count(), 2u);
    const uint8_t* taken = fifo.take(1);
    EXPECT_EQ(taken[0], 1);
    fifo.consume();
    EXPECT_EQ(fifo.firstRow(), 11);
    // Five rows are asked for and one is left, so one is given, and takeCount tells how many that
    // was.
    EXPECT_EQ(fifo.take(5)[0], 3);
    EXPECT_EQ(fifo.takeCount(), 1u);
    fifo.consume();
    // Four rows offered to room for three: the fourth is dropped. A row shorter than the
    // store's is completed with zeros.
    fifo.push(4, rows, 2);
    EXPECT_EQ(fifo.count(), 3u);
    const uint8_t shortRow[] = {9};
    // Nothing has been taken since the last consume, so this one drops nothing and the count stays
    // at 3.
    fifo.consume();
    EXPECT_EQ(fifo.count(), 3u);
    fifo.take(1);
    fifo.consume();
    fifo.push(1, shortRow, 1);
    fifo.take(3);
    // A second take without a consume gives the same rows again: {3, 4} and {5, 6} from the
    // earlier push, then the short row as {9, 0}.
    const uint8_t* all = fifo.take(3);
    EXPECT_EQ(std::vector<uint8_t>(all, all + 6), (std::vector<uint8_t>{3, 4, 5, 6, 9, 0}));
}

// Level 2 of a tool with five needs no thinning, so region and level reach the tool unchanged.
// Rows 3 to 40 come in strips of 16: 3 to 18, 19 to 34 and 35 to 40.
TEST(Mg3StripReader, LevelsOfTheToolPassThrough)
{
    PatternTool tool(100, 80, 5);
    Mg3StripReader reader(tool, 5);
    ASSERT_EQ(reader.init(), 0);
    ASSERT_EQ(reader.setRegion(Mg3Rect(2, 3, 9, 40), 2), 0);
    ASSERT_EQ(reader.start(), 0);
    Mg3Rect rect;
    int8_t level = 0;
    tool.getRegion(rect, level);
    EXPECT_EQ(rect, Mg3Rect(2, 3, 9, 40));
    EXPECT_EQ(level, 2);
    const std::vector<Strip> strips = readAll(reader);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[2].rect, Mg3Rect(2, 35, 9, 40));
    EXPECT_EQ(strips[0].bytes[0], 2);
    EXPECT_EQ(strips[0].bytes[1], 2);
    EXPECT_EQ(strips[0].bytes[2], 3);
}

// The pixel kept is the top left one of each block, neither an average nor a neighbour: (3, 2) at
// level 7 must carry the samples 5, 12, 8.
TEST(Mg3StripReader, LevelsBeyondTheToolKeepEveryFactorthPixel)
{
    struct Case {
        const char* what;
        Mg3Rect region;
        uint32_t stripHeight;
        int32_t stopAtRow;
    };
    const Case cases[] = {
        {"whole strips", Mg3Rect(0, 0, 24, 31), 16, INT32_MAX},
        {"a shorter last strip", Mg3Rect(3, 2, 20, 40), 16, INT32_MAX},
        {"strips of 5", Mg3Rect(1, 1, 24, 35), 5, INT32_MAX},
        {"a tool that runs out early", Mg3Rect(0, 0, 24, 40), 16, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Level 7 of a tool with 5 levels: 4 × 4 blocks of the tool's level 5.
        PatternTool tool(200 * 128, 200 * 128, 5);
        tool.stopAtRow = c.stopAtRow;
        ASSERT_TRUE(tool.setStripHeight(c.stripHeight));
        Mg3StripReader reader(tool, 5);
        ASSERT_EQ(reader.init(), 0);
        ASSERT_EQ(reader.setRegion(c.region, 7), 0);
        ASSERT_EQ(reader.start(), 0);
        Mg3Rect toolRegion;
        int8_t toolLevel = 0;
        tool.getRegion(toolRegion, toolLevel);
        EXPECT_EQ(toolLevel, 5);
        EXPECT_EQ(toolRegion.xLeft, c.region.xLeft * 4);
        EXPECT_EQ(toolRegion.yTop, c.region.yTop * 4);

        const std::vector<Strip> strips = readAll(reader);
        // Rounded up, so a shorter last strip counts: rows 2 to 40 are 39, and (39 + 15) / 16
        // gives 3. It holds for the tool that runs out too, whose reader still delivers the full
        // region.
        const uint32_t expected = (uint32_t(c.region.height()) + c.stripHeight - 1) / c.stripHeight;
        ASSERT_EQ(strips.size(), expected);
        int32_t nextRow = c.region.yTop;
        for (const Strip& strip : strips) {
            EXPECT_EQ(strip.rect.yTop, nextRow);
            EXPECT_EQ(strip.rect.xLeft, c.region.xLeft);
            EXPECT_EQ(strip.rect.xRight, c.region.xRight);
            nextRow = strip.rect.yBottom + 1;
            for (int32_t y = strip.rect.yTop; y <= strip.rect.yBottom; ++y)
                for (int32_t x = strip.rect.xLeft; x <= strip.rect.xRight; ++x) {
                    const uint8_t* p = &strip.bytes[(size_t(y - strip.rect.yTop) * size_t(strip.rect.width()) +
                                                     size_t(x - strip.rect.xLeft)) * 3];
                    // With a stop at 100, rows from 25 on have their source at or past the stop,
                    // so just their place is checked, not their samples.
                    if (4 * y >= c.stopAtRow) {
                        // Past the tool's last row: built from the rows that are left,
                        // or nothing.
                        continue;
                    }
                    ASSERT_EQ(p[0], 5) << x << "," << y;
                    // The largest source position here is 4 * 40 = 160, so the low byte is the
                    // whole number and no wrong pixel can match by wrapping round.
                    ASSERT_EQ(p[1], uint8_t(4 * x)) << x << "," << y;
                    ASSERT_EQ(p[2], uint8_t(4 * y)) << x << "," << y;
                }
        }
        EXPECT_EQ(nextRow, c.region.yBottom + 1);
    }
}

// With two levels in the tool, level 8 is six beyond it and accepted, and level 9 is seven beyond
// and refused. The image is large enough for the region to lie inside it at both, so the level
// alone decides.
TEST(Mg3StripReader, MoreThanSixExtraLevelsAreRefused)
{
    PatternTool tool(1 << 20, 1 << 20, 2);
    Mg3StripReader reader(tool, 2);
    ASSERT_EQ(reader.init(), 0);
    EXPECT_EQ(reader.setRegion(Mg3Rect(0, 0, 3, 3), 8), 0);
    EXPECT_EQ(reader.setRegion(Mg3Rect(0, 0, 3, 3), 9), 2010);
    // A height of zero is refused and leaves the earlier height in force.
    EXPECT_FALSE(reader.setStripHeight(0));
    EXPECT_EQ(reader.stripHeight(), 16u);
}

// A row of the widest region, three bytes a pixel, is longer than 32 bits can count: the
// decoder compares the whole length with what the scene buffer takes, never a wrapped one.
TEST(Mg3StripCursor, RowLengthsKeepEveryBit)
{
    PatternTool tool(uint32_t(INT32_MAX), 1, 1);
    EXPECT_EQ(Mg3StripCursor(tool, Mg3Rect(0, 0, 999, 0)).rowBytes(), 3000u);
    // The width of 2147483647 still fits 32 bits, but three bytes a pixel make 6442450941, which
    // would wrap to 2147483645.
    EXPECT_EQ(Mg3StripCursor(tool, Mg3Rect(0, 0, INT32_MAX - 1, 0)).rowBytes(), uint64_t(INT32_MAX) * 3);
}
