/*
 * Checks the enumeration and formatting helpers of mg3_types.h: widths, names, text parsing,
 * number printing and dump lines. Expectations compare exact results, so a changed letter or digit
 * fails. Where a helper has to refuse a value, thrown turns the exception into its text and at
 * builds the text expected for a given line number. The tests share no state and can run in any
 * order.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Nimbrel;

namespace {

// The text of the exception the call throws, or "" when it returns.
std::string thrown(const std::function<void()>& call)
{
    // Only UnimplementedException is caught; another exception type leaves the helper and fails
    // the running test. A call that returns gives "", which never equals a text built by at, so a
    // missing exception fails the comparison too.
    try {
        call();
    } catch (const UnimplementedException& e) {
        return e.getMessage();
    }
    return "";
}

// The reported line is part of the compared text: at(59) ends in "line:59.", so an exception of
// the right type that names another line still fails.
std::string at(int line)
{
    return "[4][2202]Unimplemented method - file:mg3_types line:" + std::to_string(line) + ".";
}

}  // namespace

TEST(Mg3Types, DataTypeWidthsAndNames)
{
    // For the signed types, precision leaves out the sign bit: SINT16 has 16 bits and a precision
    // of 15. The pad types take up bytes but have precision 0, and the floating types count as not
    // signed.
    struct Row {
        int type;
        const char* name;
        int bits, bytes, precision;
        bool isSigned;
    };
    const Row rows[] = {
        {1, "PAD8", 8, 1, 0, false},     {3, "PAD24", 24, 3, 0, false},
        {5, "UINT8", 8, 1, 8, false},    {6, "SINT8", 8, 1, 7, true},
        {7, "UINT16", 16, 2, 16, false}, {8, "SINT16", 16, 2, 15, true},
        {10, "SINT32", 32, 4, 31, true}, {12, "SINT64", 64, 8, 63, true},
        {13, "SINGLE", 32, 4, 24, false}, {14, "DOUBLE", 64, 8, 48, false},
    };
    for (const Row& row : rows) {
        const auto type = Mg3DataType(row.type);
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(mg3DataTypeName(type), row.name);
        EXPECT_EQ(mg3BitsPerSample(type), row.bits);
        EXPECT_EQ(mg3BytesPerSample(type), row.bytes);
        EXPECT_EQ(mg3PrecisionBits(type), row.precision);
        EXPECT_EQ(mg3IsSigned(type), row.isSigned);
    }
    // kNone has a size of 0, yet asking for its name throws. mg3IsSigned answers false for 99
    // instead of throwing.
    EXPECT_EQ(mg3BytesPerSample(Mg3DataType::kNone), 0);
    EXPECT_FALSE(mg3IsSigned(Mg3DataType(99)));
    EXPECT_EQ(thrown([] { mg3DataTypeName(Mg3DataType::kNone); }), at(59));
    EXPECT_EQ(thrown([] { mg3BitsPerSample(Mg3DataType(15)); }), at(84));
    // The byte size of 15 has to fail with the same reported line as its bit width.
    EXPECT_EQ(thrown([] { mg3BytesPerSample(Mg3DataType(15)); }), at(84));
    EXPECT_EQ(thrown([] { mg3PrecisionBits(Mg3DataType(-1)); }), at(119));
}

TEST(Mg3Types, TextsParseExactlyAndSignedNamesGiveUnsignedTypes)
{
    // Parsing keeps the width but drops the sign, so a caller cannot learn from the parsed type
    // that the text said "sint16".
    EXPECT_EQ(mg3DataTypeFromName("sint16"), Mg3DataType::kUint16);
    EXPECT_EQ(mg3DataTypeFromName("uint8"), Mg3DataType::kUint8);
    EXPECT_EQ(mg3DataTypeFromName("sint32"), Mg3DataType::kUint32);
    EXPECT_EQ(thrown([] { mg3DataTypeFromName("UINT16"); }), at(148));
    // A null name is refused like an unknown one, with the same exception text, and must not be
    // dereferenced.
    EXPECT_EQ(thrown([] { mg3DataTypeFromName(nullptr); }), at(148));
    EXPECT_EQ(mg3ColorSpaceFromName("rgb"), Mg3ColorSpace::kRgb);
    EXPECT_EQ(thrown([] { mg3ColorSpaceFromName("RGB"); }), at(196));
    EXPECT_EQ(mg3ColorTransformFromName("cmyk_to_yiqk"), Mg3ColorTransform::kCmykToYiqk);
    EXPECT_EQ(thrown([] { mg3ColorTransformFromName("RGB to YIQ"); }), at(181));
    // Parsing and printing use different words. "onepass" prints as "pipelined", which the parser
    // refuses below, so printed names cannot be fed back.
    EXPECT_EQ(mg3PipelineOrderFromName("twopass"), Mg3PipelineOrder::kNopipe);
    EXPECT_STREQ(mg3PipelineOrderName(mg3PipelineOrderFromName("twopass")), "nopipe");
    EXPECT_STREQ(mg3PipelineOrderName(mg3PipelineOrderFromName("onepass")), "pipelined");
    EXPECT_EQ(thrown([] { mg3PipelineOrderFromName("pipelined"); }), at(326));
    EXPECT_TRUE(mg3NamesEqual("a", "a"));
    EXPECT_FALSE(mg3NamesEqual("a", "A"));
}

TEST(Mg3Types, NamesOfTheSmallEnumerationsAndTheirLines)
{
    // The casts from plain integers tie each tested number to its name, so renumbering an entry
    // fails here even when its name stays.
    EXPECT_STREQ(mg3ColorSpaceName(Mg3ColorSpace(16)), "JPEG2000 Reversible with DC shift");
    // Multispectral has no fixed component count and reports 0, while a value the helper does not
    // know, such as 6 below, throws.
    EXPECT_EQ(mg3ColorSpaceComponents(Mg3ColorSpace::kMultispectral), 0);
    EXPECT_EQ(mg3ColorSpaceComponents(Mg3ColorSpace::kYiqAlpha), 4);
    EXPECT_STREQ(mg3ColorTransformName(Mg3ColorTransform(16)),
                 "CMYK to YIQK with pre/post processing");
    EXPECT_STREQ(mg3KernelTypeName(Mg3KernelType(4)), "9-7 VH");
    EXPECT_STREQ(mg3SubblockSubtypeName(Mg3SubblockSubtype(2)), "alternating sign");
    EXPECT_STREQ(mg3BacTypeName(Mg3BacType(5)), "ZP");
    EXPECT_STREQ(mg3BoundaryConditionName(Mg3BoundaryCondition(1)), "periodic");
    EXPECT_STREQ(mg3PipelineOrderName(Mg3PipelineOrder(8)), "jpeg2k_rpcl15");
    EXPECT_STREQ(mg3OrderStyleName(Mg3OrderStyle(2)), "datafirst");
    EXPECT_STREQ(mg3ContentKindName(Mg3ContentKind(3)), "MG2 Image");
    EXPECT_STREQ(mg3ExtentKindName(Mg3ExtentKind(2)), "scale");

    EXPECT_EQ(thrown([] { mg3ColorTransformName(Mg3ColorTransform(2)); }), at(171));
    EXPECT_EQ(thrown([] { mg3ColorSpaceName(Mg3ColorSpace(3)); }), at(219));
    EXPECT_EQ(thrown([] { mg3ColorSpaceComponents(Mg3ColorSpace(6)); }), at(243));
    EXPECT_EQ(thrown([] { mg3KernelTypeName(Mg3KernelType(1)); }), at(261));
    EXPECT_EQ(thrown([] { mg3SubblockSubtypeName(Mg3SubblockSubtype(3)); }), at(278));
    EXPECT_EQ(thrown([] { mg3BacTypeName(Mg3BacType(1)); }), at(296));
    EXPECT_EQ(thrown([] { mg3BoundaryConditionName(Mg3BoundaryCondition(2)); }), at(312));
    EXPECT_EQ(thrown([] { mg3PipelineOrderName(Mg3PipelineOrder(3)); }), at(346));
    EXPECT_EQ(thrown([] { mg3OrderStyleName(Mg3OrderStyle(4)); }), at(363));
    EXPECT_EQ(thrown([] { mg3ContentKindName(Mg3ContentKind(1)); }), at(379));
    EXPECT_EQ(thrown([] { mg3ExtentKindName(Mg3ExtentKind(0)); }), at(396));
}

TEST(Mg3Types, NumbersPrintInTheirFormats)
{
    // int8_t is a character type to the standard streams, so it needs numeric treatment to print
    // as -5 and not as one character.
    EXPECT_EQ(mg3ToString(int8_t(-5)), "-5");
    EXPECT_EQ(mg3ToString(uint16_t(65535)), "65535");
    EXPECT_EQ(mg3ToString(uint32_t(4294967295u)), "4294967295");
    EXPECT_EQ(mg3ToString(int64_t(-1234567890123LL)), "-1234567890123");
    EXPECT_EQ(mg3ToString(uint64_t(0x123456789ABull)), "1250999896491");
    // The wrapper type selects hexadecimal: lower case, with no prefix. The same value as a plain
    // uint64_t prints in decimal.
    EXPECT_EQ(mg3ToString(Mg3Hex32{0xBEEF}), "beef");
    EXPECT_EQ(mg3ToString(Mg3Hex64{0x123456789ABull}), "123456789ab");
    EXPECT_EQ(mg3ToString(0.5f), "0.500000");
    EXPECT_EQ(mg3ToString(-2.25), "-2.250000");
    EXPECT_EQ(mg3ToString(true), "T");
    EXPECT_EQ(mg3ToString(false), "F");
}

TEST(Mg3Types, DumpLinesAreNameColonTabValueNewline)
{
    EXPECT_EQ(mg3DumpLine("width", uint32_t(640)), "width:\t640\n");
    EXPECT_EQ(mg3DumpLine("flag", true), "flag:\tT\n");
    // A pointer converts implicitly to bool, so text needs a form of its own; taken as a flag,
    // "Header" would print as T.
    EXPECT_EQ(mg3DumpLine("type", "Header"), "type:\tHeader\n");
    EXPECT_EQ(mg3DumpLine("offset", int64_t(-8)), "offset:\t-8\n");
    EXPECT_EQ(mg3DumpLine("bitflags", Mg3Hex64{0x8006}), "bitflags:\t8006\n");
    EXPECT_EQ(mg3DumpLine("x", 1.5), "x:\t1.500000\n");
    // The index goes in brackets straight after the name, and leading spaces in the name are kept
    // as indentation.
    EXPECT_EQ(mg3DumpLine("   transDataValue", 2, uint8_t(7)), "   transDataValue[2]:\t7\n");
    EXPECT_EQ(mg3DumpLine("v", 0, uint16_t(300)), "v[0]:\t300\n");
    EXPECT_EQ(mg3DumpLine("b", 1, false), "b[1]:\tF\n");
    EXPECT_EQ(mg3DumpLine("t", 3, "x"), "t[3]:\tx\n");
    EXPECT_EQ(mg3DumpText("Imp data:"), "Imp data:\n");
}
