/*
 * Tests the typed MetadataValue and the MetadataElement that arranges such values in rows under a
 * key. It fixes which conversions are allowed, when two values are equal and which bytes are
 * written. The helper bytesOf writes an object into a string that a string stream can feed back to
 * read, while expectBadCast and messageOf turn exceptions into text to compare. Truncated and
 * damaged bytes are read as well, and must end in an exception or a shortened text.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/metadata_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <sstream>

using namespace Nimbrel;

namespace {

std::string bytesOf(const StreamWritable& object, ByteOrder order)
{
    std::ostringstream out;
    object.write(out, order);
    return out.str();
}

void expectBadCast(const std::function<void()>& call)
{
    try {
        call();
        // FAIL records the failure and returns instead of throwing, so the catch below does not
        // see it and the calling test goes on.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2408]Bad cast in metadata.");
    }
}

// Catches only E and types derived from it; an exception of another type escapes and fails the
// test.
template <typename E>
std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const E& e) {
        return e.getMessage();
    }
    return "no exception";
}

}  // namespace

TEST(MetadataValue, AccessorsWidenWithinTheirFamilyOnly)
{
    const MetadataValue empty;
    EXPECT_EQ(empty.getType(), kTypeUnknown);
    // An unset value has no family, so even the narrowest accessor refuses it.
    expectBadCast([&] { empty.asUint8(); });
    expectBadCast([&] { empty.asString(); });
    expectBadCast([&] { empty.toDouble(); });

    const MetadataValue byte(uint8_t{200});
    EXPECT_EQ(byte.asUint32(), 200u);
    EXPECT_EQ(byte.asDouble(), 200.0);
    // 200 would fit, but the unsigned and signed families do not mix, whatever the number.
    expectBadCast([&] { byte.asInt32(); });
    expectBadCast([&] { MetadataValue(int8_t{-3}).asUint32(); });
    EXPECT_EQ(MetadataValue(int8_t{-3}).asInt32(), -3);
    EXPECT_EQ(MetadataValue(int16_t{-300}).asInt32(), -300);
    EXPECT_EQ(MetadataValue(uint16_t{65535}).asUint32(), 65535u);
    // The largest 32-bit unsigned number is exact in a double, so the comparison needs no
    // tolerance.
    EXPECT_EQ(MetadataValue(uint32_t{4294967295u}).toDouble(), 4294967295.0);
    EXPECT_EQ(MetadataValue(0.25f).asDouble(), 0.25);

    MetadataValue text;
    // A null text is stored as an empty string of type ASCII, unlike a value that was never set.
    text.setString(nullptr);
    EXPECT_EQ(text.getType(), kTypeAscii);
    EXPECT_STREQ(text.asString(), "");
    expectBadCast([&] { text.toDouble(); });
}

TEST(MetadataValue, EqualityAndTypeNames)
{
    // Unset values equal nothing, not even each other, so an element with an unset slot also
    // differs from its own copy.
    EXPECT_FALSE(MetadataValue() == MetadataValue());
    EXPECT_TRUE(MetadataValue("abc") == MetadataValue("abc"));
    // Equality needs the same type as well as the same number.
    EXPECT_FALSE(MetadataValue(uint8_t{1}) == MetadataValue(int8_t{1}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(MetadataValue(nan) == MetadataValue(nan));
    const std::pair<MetadataValue, const char*> names[] = {
        {MetadataValue(uint8_t{1}), "unsigned char"}, {MetadataValue(uint16_t{1}), "unsigned short"},
        {MetadataValue(uint32_t{1}), "unsigned long"}, {MetadataValue("x"), "ascii string"},
        {MetadataValue(1.0f), "float"}, {MetadataValue(1.0), "double"},
        {MetadataValue(int8_t{1}), "signed char"}, {MetadataValue(int16_t{1}), "signed short"},
        {MetadataValue(int32_t{1}), "signed long"}, {MetadataValue(), "Unknown"}};
    for (const auto& [value, name] : names)
        EXPECT_EQ(metadataTypeName(value), name);
    // Codes without a name, inside or beyond the range in use, answer "Unknown" instead of
    // failing.
    EXPECT_STREQ(metadataTypeName(4), "Unknown");
    EXPECT_STREQ(metadataTypeName(99), "Unknown");
}

TEST(MetadataValue, BinaryFormIsByteExact)
{
    // A text is the type byte 5, a four-byte length that counts the NUL, and then the characters
    // with their NUL.
    EXPECT_EQ(bytesOf(MetadataValue("abc"), BigEndian), std::string("\x05\0\0\0\x04" "abc\0", 9));
    // The length of a text stays big-endian whichever order is asked for; numbers such as the
    // 16-bit one below do follow the order.
    EXPECT_EQ(bytesOf(MetadataValue("abc"), LittleEndian), std::string("\x05\0\0\0\x04" "abc\0", 9));
    EXPECT_EQ(bytesOf(MetadataValue(uint16_t{0x1234}), BigEndian), "\x02\x12\x34");
    EXPECT_EQ(bytesOf(MetadataValue(uint16_t{0x1234}), LittleEndian), "\x02\x34\x12");
    // An unset value is its type byte and nothing more.
    EXPECT_EQ(bytesOf(MetadataValue(), BigEndian), "\x0b");

    for (const char* type : {"\x04", "\x0b", "\x00", "\xff"}) {
        // The explicit length of 1 keeps the "\x00" case, which would otherwise become an empty
        // string.
        std::istringstream in(std::string(type, 1) + "rest");
        MetadataValue value(uint8_t{7});
        value.read(in, BigEndian);
        // These type codes have no payload: read takes one byte, leaves the old value alone and
        // does not touch "rest".
        EXPECT_EQ(value.asUint8(), 7);
        EXPECT_EQ(in.tellg(), 1);
    }
}

TEST(MetadataValue, DamagedTextsNeitherOverreadNorAllocate)
{
    // In the last case the length 5 spans an inner NUL, and the C string ends there.
    const std::pair<std::string, const char*> cases[] = {
        {std::string("\x05\0\0\0\0", 5), ""},           // a length of 0
        {std::string("\x05\0\0\0\x03" "abc", 8), "abc"},  // characters without their NUL
        {std::string("\x05\0\0\0\x05" "a\0bc\0", 10), "a"}};
    for (const auto& [bytes, text] : cases) {
        std::istringstream in(bytes);
        MetadataValue value;
        value.read(in, BigEndian);
        EXPECT_STREQ(value.asString(), text);
    }
    // In turn: a length of 2^32 - 1 with three characters behind it, a length cut off after two
    // bytes, a 32-bit number with two of its four bytes, and a double with none.
    for (const std::string& bytes : {std::string("\x05\xff\xff\xff\xff" "abc", 8), std::string("\x05\0\0", 3),
                                    std::string("\x03\0\0", 3), std::string("\x07", 1)}) {
        std::istringstream in(bytes);
        MetadataValue value;
        EXPECT_THROW(value.read(in, BigEndian), IOException);
    }
}

TEST(MetadataElement, ConstructorsAndTheirShapes)
{
    const MetadataElement empty;
    EXPECT_TRUE(empty.isNull());
    // Dimensionality 1 does not mean that a value exists: the null element has it too, with no
    // rows at all.
    EXPECT_EQ(empty.getDimensionality(), 1);
    EXPECT_EQ(empty.getDimensions(), Dimensions(0, 0));
    EXPECT_EQ(empty.getNumRows(), 0);

    const MetadataElement single("K");
    EXPECT_EQ(single.getNumRows(), 1);
    EXPECT_EQ(single.getEntry(0).size(), 1u);
    EXPECT_EQ(single.getDimensions(), Dimensions(1, 1));
    EXPECT_EQ(single.firstValue().getType(), kTypeUnknown);
    EXPECT_NE(single, MetadataElement(single));  // an empty value equals nothing

    const MetadataElement table("T", 3, 2);
    EXPECT_EQ(table.getDimensionality(), 3);
    // Width comes before height in the constructor, so ("T", 3, 2) has two rows of three values.
    EXPECT_EQ(table.getNumRows(), 2);
    EXPECT_EQ(table.getEntry(1).size(), 3u);

    // A length of 1 is no array and a height of 1 no table, so each is refused under its own
    // number. A negative length raises a different exception type, which is why messageOf takes
    // the type to catch.
    EXPECT_NE(messageOf<InvalidArgumentException>([] { MetadataElement("A", 1); }).find("[4][2405]"),
              std::string::npos);
    EXPECT_NE(messageOf<GeometryException>([] { MetadataElement("A", -1); }).find("[4][2361]"), std::string::npos);
    EXPECT_NE(messageOf<InvalidArgumentException>([] { MetadataElement("T", 3, 1); }).find("[4][2406]"),
              std::string::npos);
    // The four-argument form names the dimensionality first: 4 is out of range, and 1 contradicts
    // a width of 2.
    EXPECT_NE(messageOf<InvalidArgumentException>([] { MetadataElement("X", 4, 1, 1); }).find("[4][2407]"),
              std::string::npos);
    EXPECT_NE(messageOf<InvalidArgumentException>([] { MetadataElement("X", 1, 2, 1); }).find("[4][2404]"),
              std::string::npos);
}

TEST(MetadataElement, RandomElementsReadBackEqualInBothOrders)
{
    std::mt19937 random(50);
    for (int round = 0; round < 200; ++round) {
        // Sizes start at 2 because the table constructor refuses 1.
        const int32_t width = 2 + static_cast<int32_t>(random() % 5);
        const int32_t height = 2 + static_cast<int32_t>(random() % 4);
        MetadataElement element("IMAGE::TABLE", width, height);
        for (int32_t y = 0; y < height; ++y) {
            for (MetadataValue& value : element.getEntry(y)) {
                const uint32_t bits = static_cast<uint32_t>(random());
                // Every slot gets a value, and none of the divisions can give a NaN; an unset slot
                // or a NaN would make the element unequal to its copy.
                switch (random() % 9) {
                case 0: value.setUint8(static_cast<uint8_t>(bits)); break;
                case 1: value.setUint16(static_cast<uint16_t>(bits)); break;
                case 2: value.setUint32(bits); break;
                case 3: value.setString(std::to_string(bits).c_str()); break;
                case 4: value.setFloat(static_cast<float>(bits) / 7.0f); break;
                case 5: value.setDouble(bits / 3.0); break;
                case 6: value.setInt8(static_cast<int8_t>(bits)); break;
                case 7: value.setInt16(static_cast<int16_t>(bits)); break;
                default: value.setInt32(static_cast<int32_t>(bits)); break;
                }
            }
        }
        for (const ByteOrder order : {BigEndian, LittleEndian}) {
            std::istringstream in(bytesOf(element, order));
            // Starts as a null element, so key, shape and values must all come from the bytes.
            MetadataElement back;
            back.read(in, order);
            EXPECT_EQ(back, element);
        }
    }
}

TEST(MetadataElement, AbsurdCountsEndInAShortRead)
{
    // The row count comes first, then each row as a value count and its values, then the key
    // length. The first input holds two empty rows before it runs out, the second two one-byte
    // unset values, and the third has no rows and goes straight to the key.
    const std::string cases[] = {
        std::string("\xff\xff\xff\xff\0\0\0\0\0\0\0\0", 12),       // 2^32 - 1 rows
        std::string("\0\0\0\x01\xff\xff\xff\x7f\x0b\x0b", 10),    // one row of 2^31 values
        std::string("\0\0\0\0\xff\xff\xff\xf0", 8)};              // a key of 4 GB
    for (const std::string& bytes : cases) {
        std::istringstream in(bytes);
        MetadataElement element;
        EXPECT_THROW(element.read(in, BigEndian), IOException);
    }
}
