/*
 * Checks the small values passed around the library: byte buffers with an encoding, file names,
 * single pixels, colours and exceptions. StringBuffer has two notions of equality: its operators
 * compare blocks, byte counts, encodings and bytes, while stringBuffersEqual compares the text
 * they hold. FileSpecifier adds a kind to such a buffer, and exceptions carry one as their message
 * along with an error code.
 */
#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/string_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Pixa;

TEST(StringBuffer, EqualityNeedsBlocksEncodingsAndBytes)
{
    StringBuffer a, b;
    EXPECT_FALSE(a == b) << "default buffers hold no block";
    EXPECT_TRUE(a != b);
    // Copying a buffer without a block creates a block of length zero, so the copies are equal
    // although their sources are not.
    StringBuffer ca(a), cb(b);
    EXPECT_TRUE(ca == cb) << "copies hold blocks of length zero";
    EXPECT_EQ(ca.numBytes(), 0);
    EXPECT_NE(ca.data(), nullptr);

    const char zero = 0;
    EXPECT_EQ(StringBuffer(1, &zero, StringBuffer::kAscii), StringBuffer(1, &zero, StringBuffer::kAscii));
    EXPECT_NE(StringBuffer(3, "ab", StringBuffer::kAscii), StringBuffer(3, "ab", StringBuffer::kMultiByte));
    EXPECT_NE(StringBuffer(3, "ab", StringBuffer::kAscii), StringBuffer(2, "ab", StringBuffer::kAscii));
}

// Emptiness concerns the text, not the byte count: a lone terminator, a fresh block of ten bytes
// and no block at all are all empty.
TEST(StringBuffer, IsEmpty)
{
    EXPECT_TRUE(AsciiStringBuffer().isEmpty());
    EXPECT_EQ(AsciiStringBuffer().numBytes(), 1);
    EXPECT_TRUE(StringBuffer(10, StringBuffer::kAscii).isEmpty());
    EXPECT_FALSE(AsciiStringBuffer("a").isEmpty());
    EXPECT_TRUE(StringBuffer().isEmpty());
}

TEST(StringBuffer, AssignmentCopiesAndSurvivesAliasing)
{
    AsciiStringBuffer s("hello");
    // The base reference makes this a self-assignment through StringBuffer, which must not lose
    // the text.
    StringBuffer& alias = s;
    alias = s;
    EXPECT_STREQ(s.c_str(), "hello");
    // Setting from the buffer's own tail must not read freed memory.
    s.set(3, static_cast<const char*>(s.data()) + 3, StringBuffer::kMultiByte);
    // The three bytes from index 3 of "hello" are l, o and the terminator.
    EXPECT_STREQ(s.c_str(), "lo");
    EXPECT_EQ(s.encoding(), StringBuffer::kMultiByte);

    StringBuffer t;
    t.set(s);
    EXPECT_EQ(t, s);
    EXPECT_EQ(AsciiStringBuffer("x").encoding(), StringBuffer::kAscii);
}

TEST(StringBuffer, TextEqualityByEncodingFamily)
{
    const char16_t wide[] = u"abc";
    const StringBuffer w(sizeof wide, wide, StringBuffer::kWide);
    // Four bytes longer than the text with its terminator, so the comparison must stop at the
    // terminator and ignore the rest.
    const StringBuffer wLonger(sizeof wide + 4, nullptr, StringBuffer::kWide);
    StringBuffer wPadded(wLonger);
    std::memcpy(const_cast<void*>(wPadded.data()), wide, sizeof wide);

    // ASCII and multi-byte text compare with each other, but wide text does not match ASCII even
    // with the same letters. A missing terminator makes no difference, and no block equals empty
    // text.
    struct Case {
        StringBuffer a, b;
        bool equal;
    } cases[] = {
        {AsciiStringBuffer("abc"), StringBuffer(4, "abc", StringBuffer::kMultiByte), true},
        {AsciiStringBuffer("abc"), AsciiStringBuffer("abd"), false},
        {AsciiStringBuffer("abc"), StringBuffer(6, "abc\0\0", StringBuffer::kAscii), true},
        {w, wPadded, true},
        {w, AsciiStringBuffer("abc"), false},
        {StringBuffer(3, "abc", StringBuffer::kAscii), AsciiStringBuffer("abc"), true},
        {StringBuffer(), AsciiStringBuffer(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringBuffersEqual(c.a, c.b), c.equal) << c.a.c_str() << " / " << c.b.c_str();
}

TEST(FileSpecifier, KindAndPathDecideEquality)
{
    EXPECT_EQ(FileSpecifier(), FileSpecifier());
    EXPECT_EQ(FileSpecifier().kind(), FileSpecifier::kNone);
    const AsciiStringBuffer path("/tmp/a.tif");
    EXPECT_NE(FileSpecifier(path, 0), FileSpecifier(path, 1));
    EXPECT_NE(FileSpecifier(path, 0), FileSpecifier(AsciiStringBuffer("/tmp/A.tif"), 0));
    FileSpecifier f;
    // set returns the stored string itself, not a copy.
    EXPECT_EQ(&f.set(path, 0), &f.string());
    FileSpecifier g;
    g = f;
    EXPECT_EQ(g, f);
    EXPECT_STREQ(g.string().c_str(), "/tmp/a.tif");
}

TEST(ImagePixel, SetToZeroClearsOnlyTheStoredBits)
{
    // The value is wider than most pixels, and bits above the stored ones survive: kGray turns
    // 0x1234 into 0x1200. kOneBit clears a whole byte, and an unknown type clears nothing.
    struct Case {
        DataModelAttributes::PixelType type;
        uint64_t before, after;
    } cases[] = {
        {DataModelAttributes::kGray, 0x1234, 0x1200},
        {DataModelAttributes::kOneBit, 0x1FF, 0x100},
        {DataModelAttributes::kSixteenBit, 0x123456, 0x120000},
        {DataModelAttributes::kRgb, 0x1'FFFFFFFFull, 0x1'00000000ull},
        {DataModelAttributes::kSixtyFourBit, ~0ull, 0},
        {DataModelAttributes::PixelType(9), 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        ImagePixel p(c.type, c.before);
        EXPECT_EQ(p.setToZero().value, c.after) << c.type;
    }
    // Equality takes in the whole value and the type, so bits above the stored byte still count.
    EXPECT_NE(ImagePixel(DataModelAttributes::kEightBit, 0x105), ImagePixel(DataModelAttributes::kEightBit, 0x205));
    EXPECT_NE(ImagePixel(DataModelAttributes::kEightBit, 5), ImagePixel(DataModelAttributes::kGray, 5));
}

TEST(RgbColor, WordLayoutIsRedLowAlphaHigh)
{
    const RgbColor gray(128, 128, 128, 255);
    EXPECT_EQ(RgbColor(1, 2, 3).alpha, 0) << "palette colours from red, green, blue";
    EXPECT_EQ(gray.word(), 0xFF808080u);
    // Four different bytes show the order, which the gray above cannot: red 1 comes from the
    // lowest byte, alpha 4 from the highest.
    EXPECT_EQ(RgbColor::fromWord(0x04030201u), RgbColor(1, 2, 3, 4));
}

TEST(Exceptions, CaughtByBaseKeepMessageAndCode)
{
    auto e = catchPixa([] { throwPixa<FileIOException>("Unable to create temporary file", 9); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getMessage().c_str(), "Unable to create temporary file");
    // The message has 31 characters, and the terminator is counted.
    EXPECT_EQ(e->getMessage().numBytes(), 32);
    EXPECT_EQ(errorOf(*e), 9);
    // The caught object keeps its derived type, so it was not sliced to the base.
    EXPECT_NE(dynamic_cast<FileIOException*>(e.get()), nullptr);

    const ImageContextException original(AsciiStringBuffer("Tile Already Allocated"), 0);
    const ImageContextException copy(original);
    EXPECT_EQ(copy.getError(), 0);
    EXPECT_EQ(copy.getMessage(), original.getMessage());
    EXPECT_FALSE(catchPixa([] {}));
}
