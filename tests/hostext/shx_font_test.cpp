// Shape fonts: fonts written by the test-side writer as the format is documented, loaded
// and played; the segments expected are worked out by hand from the pen programs.
#include "hostext/framework/stream/vexi_shx_font.h"

#include "host/drge/linear_ent3d.h"
#include "tests/hostext/hostext_fixture.h"
#include "tests/support/shx_font_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using testsupport::ShxShape;
using Segment = std::array<double, 4>;

// Tests build a font in memory with the shape writer, put it in the test's folder and either load
// it by hand or let play() load and draw it in one go. Drawn lines are reduced to {x1, y1, x2,
// y2}, so expected results can be written as plain numbers.
class ShxFontTest : public hostexttest::HostExtTest {
protected:
    // With the default name, repeated calls go to the same path, so a font has to be loaded before
    // the next one is written.
    std::string write(const std::vector<std::uint8_t>& bytes, const std::string& name = "font.shx")
    {
        const std::string path = file(name);
        testsupport::writeBytes(path, bytes);
        return path;
    }

    // Turns what drawString puts out into values that compare with ==. The comparison is exact,
    // which works because the expected coordinates are multiples of 0.5 and so have exact binary
    // forms.
    std::vector<Segment> draw(VexiShxFontData& font, const char* text, int vertical = 0, double scale = 1.0)
    {
        DrArray<void*> output;
        font.drawString(text, output, vertical, scale);
        std::vector<Segment> segments;
        for (int i = 0; i < output.length(); ++i) {
            // The array holds untyped pointers, and the cast relies on line segments being all
            // that drawString puts there.
            auto* segment = static_cast<DrGeLineSeg3d*>(output[i]);
            const DrGePoint3d a = segment->startPoint(), b = segment->endPoint();
            EXPECT_EQ(a.z, 0.0);
            EXPECT_EQ(b.z, 0.0);
            segments.push_back({a.x, a.y, b.x, b.y});
            // The caller owns the segments. The coordinates are copied out first, since nothing
            // may read the segment after this.
            delete segment;
        }
        return segments;
    }

    std::vector<Segment> play(const std::vector<ShxShape>& shapes, const char* text, int vertical = 0)
    {
        // The path string is a temporary that lives only until the constructor returns, so the
        // file has to be read within the constructor.
        VexiShxFontData font(write(testsupport::shxFontBytes(shapes)).c_str());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(font.usable());
        return draw(font, text, vertical);
    }
};

TEST_F(ShxFontTest, ConstructorLoadsShxFilesOfAnyCase)
{
    const auto bytes = testsupport::shxFontBytes({{'I', {1, 0x34, 0}}}, "roman");
    for (const char* name : {"a.shx", "b.SHX", "c.ShX"}) {
        VexiShxFontData font(write(bytes, name).c_str());
        EXPECT_EQ(font.usable(), 1) << name;
        EXPECT_STREQ(font.fontName(), "roman");
        EXPECT_EQ(font.shapeCount(), 1);
    }
    // The same bytes that loaded above are refused here, so the extension alone decides.
    VexiShxFontData other(write(bytes, "d.fnt").c_str());
    EXPECT_EQ(other.usable(), 0);
    EXPECT_EQ(other.shapeCount(), 0);
    VexiShxFontData missing(file("none.shx").c_str());
    EXPECT_EQ(missing.usable(), 0);
    VexiShxFontData null(nullptr);
    EXPECT_EQ(null.usable(), 0);
}

TEST_F(ShxFontTest, LoaderRefusesBadFiles)
{
    // One object takes all the loads below, so a refused file must leave it fit for the next load.
    VexiShxFontData font("");
    // Any header byte changed: refused with the message.
    auto wrongHeader = testsupport::shxFontBytes({});
    wrongHeader[24] = 0x1B;
    EXPECT_EQ(font.loadShxFontFile(write(wrongHeader).c_str()), 0);
    EXPECT_EQ(commandLine(), hostexttest::expectedMessage(14091));
    // Emptied so that the later checks for an empty command line prove the other refusals silent;
    // only the changed header gives a message.
    hosttest::clearCommandLine();
    // Shorter than 40 bytes: refused without a word.
    auto shortFile = testsupport::shxFontBytes({});
    shortFile.resize(30);
    EXPECT_EQ(font.loadShxFontFile(write(shortFile).c_str()), 0);
    // Only the information record: loaded, no shapes.
    EXPECT_EQ(font.loadShxFontFile(write(testsupport::shxFontBytes({})).c_str()), 1);
    EXPECT_EQ(font.shapeCount(), 0);
    EXPECT_EQ(commandLine(), "");

    // An information length below 6 leaves no room for the name.
    auto noRoom = testsupport::shxFontBytes({{'A', {0x10}}});
    // Bytes 29 and 30 hold the information record's length, low byte first.
    noRoom[29] = 5;
    noRoom[30] = 0;
    EXPECT_EQ(font.loadShxFontFile(write(noRoom).c_str()), 0);
    // A shape name longer than its record: refused, not a wrapped 16-bit count.
    auto longName = testsupport::shxFontBytes({{'A', {0x10}}, {'B', {0x20}, "a-long-name"}});
    // The last record is counted back from the end of the file: 4 bytes for number and length, 12
    // for the name with its closing zero, 1 for the pen program.
    const size_t second = longName.size() - (4 + 12 + 1);
    ASSERT_EQ(longName[second], 'B');
    // Taking the name from this length gives 3 - 12 = -9, which would be 65527 in an unsigned
    // 16-bit count.
    longName[second + 2] = 3;  // D = 3, the name alone takes 12
    longName[second + 3] = 0;
    EXPECT_EQ(font.loadShxFontFile(write(longName).c_str()), 0);
    EXPECT_EQ(font.shapeCount(), 1) << "shapes read before the failure stay";
    // More records counted than the file holds.
    auto moreCounted = testsupport::shxFontBytes({{'A', {0x10}}, {'B', {0x20}}});
    moreCounted[25] = 9;
    EXPECT_EQ(font.loadShxFontFile(write(moreCounted).c_str()), 0);
    EXPECT_EQ(font.shapeCount(), 2);
    EXPECT_EQ(commandLine(), "");
}

TEST_F(ShxFontTest, EveryPrefixOfAFontIsRefusedWithoutHarm)
{
    // The shapes have a name, pen codes with operands, a pair list and a subshape call, so the
    // cuts fall inside each of these as well as in the header.
    const auto bytes = testsupport::shxFontBytes(
        {{'A', {1, 0x34, 2, 8, 3, 0xFD, 9, 1, 1, 2, 2, 0, 0}, "cap a"}, {'B', {7, 'A', 0x10}}, {'I', {0x40}}});
    VexiShxFontData font("");
    ASSERT_EQ(font.loadShxFontFile(write(bytes).c_str()), 1);
    ASSERT_EQ(font.shapeCount(), 3);
    // Stops one byte short of the whole file, which is the one length that loads.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        EXPECT_EQ(font.loadShxFontFile(write(prefix).c_str()), 0) << size;
        // The result is dropped on purpose. The text reaches all three shapes, and B also calls A,
        // so whatever a refused load left behind gets played.
        draw(font, "ABI");
    }
    EXPECT_EQ(commandLine(), "");
}

TEST_F(ShxFontTest, VectorsAndCodesDrawWhatTheirBytesSay)
{
    struct Case {
        const char* what;
        std::vector<ShxShape> shapes;
        const char* text;
        // Nonzero plays the text vertically, which decides whether code 14 skips the command after
        // it.
        int vertical;
        std::vector<Segment> expected;
    };
    // A vector byte has its length in the high half and one of 16 directions in the low half,
    // counter-clockwise from the right. Operands are signed: 0xFE is -2. In the row for codes 10
    // to 13, the moves (2, 0) and (0, 1) bring the pen to (2, 1). The 9 after the closing 0, 0 is
    // read as the third byte of that triple, so 0x10 still runs and draws to (3, 1).
    const std::vector<Case> cases = {
        {"0x34: 3 units up; 0x1F: 1 unit to (1, -0.5)", {{'A', {0x34, 0x1F}}}, "A", 0, {{0, 0, 0, 3}, {0, 3, 1, 2.5}}},
        {"every direction once", {{'A', {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
                                         0x1C, 0x1D, 0x1E, 0x1F}}}, "A", 0,
         {{0, 0, 1, 0}, {1, 0, 2, 0.5}, {2, 0.5, 3, 1.5}, {3, 1.5, 3.5, 2.5}, {3.5, 2.5, 3.5, 3.5},
          {3.5, 3.5, 3, 4.5}, {3, 4.5, 2, 5.5}, {2, 5.5, 1, 6}, {1, 6, 0, 6}, {0, 6, -1, 5.5},
          {-1, 5.5, -2, 4.5}, {-2, 4.5, -2.5, 3.5}, {-2.5, 3.5, -2.5, 2.5}, {-2.5, 2.5, -2, 1.5},
          {-2, 1.5, -1, 0.5}, {-1, 0.5, 0, 0}}},
        {"pen up carries into the next character", {{'A', {0x10, 2}}, {'B', {0x10, 1, 0x14}}}, "AB", 0,
         {{0, 0, 1, 0}, {2, 0, 2, 1}}},
        {"code 3 with 2 halves the scale for what follows", {{'A', {3, 2, 0x20}}, {'B', {0x40}}}, "AB", 0,
         {{0, 0, 1, 0}, {1, 0, 3, 0}}},
        {"code 4 with -2 turns and doubles", {{'A', {4, 0xFE, 0x10}}}, "A", 0, {{0, 0, -2, 0}}},
        {"code 3 with factor 0 is ignored", {{'A', {3, 0, 0x10}}}, "A", 0, {{0, 0, 1, 0}}},
        {"push and pop", {{'A', {5, 0x10, 6, 0x14}}}, "A", 0, {{0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"subshape, then the byte after its number", {{'A', {7, 'B', 0x14}}, {'B', {0x10}}}, "A", 0,
         {{0, 0, 1, 0}, {1, 0, 1, 1}}},
        {"code 8 and code 9 to the zero pair", {{'A', {8, 3, 0xFF, 9, 1, 1, 0xFE, 0, 0, 0, 0x10}}}, "A", 0,
         {{0, 0, 3, -1}, {3, -1, 4, 0}, {4, 0, 2, 0}, {2, 0, 3, 0}}},
        {"codes 10 to 13 draw nothing and 12, 13 move", {{'A', {10, 1, 2, 11, 1, 2, 3, 4, 5, 12, 2, 0, 9, 13, 0, 1, 7,
                                                                   0, 0, 9, 0x10}}}, "A", 0, {{2, 1, 3, 1}}},
        {"code 14 skips code 8 in horizontal text", {{'A', {14, 8, 5, 5, 0x10}}}, "A", 0, {{0, 0, 1, 0}}},
        {"code 14 lets code 8 run in vertical text", {{'A', {14, 8, 5, 5, 0x10}}}, "A", 1,
         {{0, 0, 5, 5}, {5, 5, 6, 5}}},
        {"code 14 skips code 9 up to its zero pair", {{'A', {14, 9, 1, 1, 2, 2, 0, 0, 0x10}}}, "A", 0, {{0, 0, 1, 0}}},
        {"character 233 draws shape 233", {{233, {0x30}}}, "\xE9", 0, {{0, 0, 3, 0}}},
        {"a character without a shape leaves the pen", {{'A', {0x10}}}, "ZA", 0, {{0, 0, 1, 0}}},
        {"a move to the same point draws nothing", {{'A', {8, 0, 0, 0x10}}}, "A", 0, {{0, 0, 1, 0}}},
        // Outside input: what a definition cuts short or loops on ends there.
        {"code 8 cut short at the end", {{'A', {0x10, 8, 3}}}, "A", 0, {{0, 0, 1, 0}}},
        {"code 9 without its zero pair", {{'A', {9, 1, 0, 1}}}, "A", 0, {{0, 0, 1, 0}}},
        {"code 12 cut short", {{'A', {0x10, 12, 1, 1}}}, "A", 0, {{0, 0, 1, 0}}},
        {"code 13 cut short", {{'A', {13, 1, 1, 0, 1}, }}, "AA", 0, {}},
        {"code 7 without its number", {{'A', {0x10, 7}}}, "A", 0, {{0, 0, 1, 0}}},
    };
    // Each case gets its own font object, so pen, scale and stack cannot carry over from one row
    // to the next.
    for (const Case& c : cases)
        EXPECT_EQ(play(c.shapes, c.text, c.vertical), c.expected) << c.what;
}

TEST_F(ShxFontTest, SubshapesCallingEachOtherStop)
{
    const auto segments = play({{'A', {0x10, 7, 'B'}}, {'B', {0x14, 7, 'A'}}}, "A");
    ASSERT_FALSE(segments.empty());
    // Each level draws one segment before calling the other shape, so this bound allows at most 16
    // nested levels.
    EXPECT_LE(segments.size(), 16u);
    // Two calls per level double the work each time: 9 full levels give 511 segments, 10 would
    // give 1023 and break the bound.
    const auto self = play({{'A', {0x10, 7, 'A', 7, 'A'}}}, "A");
    EXPECT_LT(self.size(), 1000u);
}

// The stack holds four positions, so of five pushes and five pops only the fifth of each is
// reported, with the shape number 65 for 'A'. All pushes happen at the origin, so the pops that
// succeed return there and 0x14 draws from (0, 0) to (0, 1).
TEST_F(ShxFontTest, StackOverflowAndUnderflowAreReportedAndIgnored)
{
    const auto segments = play({{'A', {5, 5, 5, 5, 5, 0x10, 6, 6, 6, 6, 6, 0x14}}}, "A");
    EXPECT_EQ(segments, (std::vector<Segment>{{0, 0, 1, 0}, {0, 0, 0, 1}}));
    EXPECT_EQ(commandLine(), hostexttest::expectedMessage(14082, {"65"}) + hostexttest::expectedMessage(14083, {"65"}));
}

}  // namespace
