/*
 * Converts the enumerations that describe a generation 3 image to names, widths and component
 * counts, turns some texts back into values, and formats values as dump lines. Each conversion is
 * a linear search of a constant table, and a miss throws with a line number fixed in the calling
 * function. The tables for names and for accepted texts are separate, so a printed name is not in
 * general a text that converts back. Dumping builds a label, formats the value through the
 * overload for its exact type, and joins both between prefix and suffix. Nothing here keeps
 * mutable state, so no order of calls is needed.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include "mrsid/kit/exceptions.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace Nimbrel {

namespace {

// The source name and lines the conversions report; callers match them in messages.
constexpr const char* kTypesSource = "mg3_types";

// One row of a two-column table. The name points at a string literal, so names handed out stay
// valid for the whole run and are not the caller's to free.
template <typename Value>
struct Named {
    Value value;
    const char* name;
};

// The array is taken by reference so that its length is deduced, and rows can be added without
// updating a count.
template <typename Value, std::size_t N>
const char* nameOf(const Named<Value> (&table)[N], Value value, int line)
{
    for (const auto& entry : table)
        if (entry.value == value)
            return entry.name;
    // Values left out of a table on purpose, such as the unset and none markers, end here just
    // like numbers outside the enumeration.
    throw UnimplementedException(kTypesSource, line);
}

// The reverse search compares by exact text and returns the first match, so if a table held one
// text twice, the later row would be unreachable.
template <typename Value, std::size_t N>
Value valueOf(const Named<Value> (&table)[N], const char* name, int line)
{
    // A null name skips the search and fails in the same way as an unknown text.
    if (name)
        for (const auto& entry : table)
            if (mg3NamesEqual(entry.name, name))
                return entry.value;
    throw UnimplementedException(kTypesSource, line);
}

// Storage width and credited precision are kept apart because they differ: SINT16 occupies 16 bits
// but is credited with 15, and the PAD types occupy bits with no precision at all.
struct DataTypeWidths {
    Mg3DataType type;
    const char* name;
    uint8_t bits;
    uint8_t precision;
};

// Holds a row for each enumerator of the type. The none type has widths of 0 and a null name, so
// asking for its width succeeds while asking for its name throws.
constexpr DataTypeWidths kDataTypes[] = {
    {Mg3DataType::kNone, nullptr, 0, 0},     {Mg3DataType::kPad8, "PAD8", 8, 0},
    {Mg3DataType::kPad16, "PAD16", 16, 0},   {Mg3DataType::kPad24, "PAD24", 24, 0},
    {Mg3DataType::kPad32, "PAD32", 32, 0},   {Mg3DataType::kUint8, "UINT8", 8, 8},
    {Mg3DataType::kSint8, "SINT8", 8, 7},    {Mg3DataType::kUint16, "UINT16", 16, 16},
    {Mg3DataType::kSint16, "SINT16", 16, 15}, {Mg3DataType::kUint32, "UINT32", 32, 32},
    {Mg3DataType::kSint32, "SINT32", 32, 31}, {Mg3DataType::kUint64, "UINT64", 64, 64},
    {Mg3DataType::kSint64, "SINT64", 64, 63}, {Mg3DataType::kSingle, "SINGLE", 32, 24},
    {Mg3DataType::kDouble, "DOUBLE", 64, 48},
};

// Returns a reference into the static table, which stays valid after the call. The line is the
// caller's, so a failure tells which property was asked for.
const DataTypeWidths& widthsOf(Mg3DataType type, int line)
{
    for (const auto& entry : kDataTypes)
        if (entry.type == type)
            return entry;
    throw UnimplementedException(kTypesSource, line);
}

// Two texts may share one value here because this table is searched only by text. Searched by
// value, the second row of each pair would never be found.
constexpr Named<Mg3DataType> kDataTypeTexts[] = {
    {Mg3DataType::kUint8, "uint8"},   {Mg3DataType::kUint8, "sint8"},
    {Mg3DataType::kUint16, "uint16"}, {Mg3DataType::kUint16, "sint16"},
    {Mg3DataType::kUint32, "uint32"}, {Mg3DataType::kUint32, "sint32"},
};

struct ColorSpaceEntry {
    Mg3ColorSpace space;
    const char* name;
    uint16_t components;
};

// The none colour space has no row, so both its name and its component count throw. A count of 0
// is therefore a valid answer, distinct from failure.
constexpr ColorSpaceEntry kColorSpaces[] = {
    {Mg3ColorSpace::kGreyscale, "greyscale", 1},
    {Mg3ColorSpace::kLab, "LAB", 0},
    {Mg3ColorSpace::kYiqAlpha, "YIQ Alpha", 4},
    {Mg3ColorSpace::kMultispectral, "multispectral", 0},
    {Mg3ColorSpace::kYiq, "YIQ", 3},
    {Mg3ColorSpace::kYiqk, "YIQK", 4},
    {Mg3ColorSpace::kRgb, "RGB", 3},
    {Mg3ColorSpace::kCmyk, "CMYK", 4},
    {Mg3ColorSpace::kRgbk, "RGBK", 4},
    {Mg3ColorSpace::kJpeg2000Reversible, "JPEG2000 Reversible", 0},
    {Mg3ColorSpace::kYiqExternal, "YIQ (external)", 0},
    {Mg3ColorSpace::kDcShifted, "DC shifted", 0},
    {Mg3ColorSpace::kJpeg2000ReversibleDcShift, "JPEG2000 Reversible with DC shift", 0},
};

const ColorSpaceEntry& colorSpaceOf(Mg3ColorSpace space, int line)
{
    for (const auto& entry : kColorSpaces)
        if (entry.space == space)
            return entry;
    throw UnimplementedException(kTypesSource, line);
}

// These texts are lower case and the comparison respects case: "rgb" converts, while "RGB", the
// name printed for the same value, throws.
constexpr Named<Mg3ColorSpace> kColorSpaceTexts[] = {
    {Mg3ColorSpace::kGreyscale, "greyscale"},
    {Mg3ColorSpace::kRgb, "rgb"},
    {Mg3ColorSpace::kCmyk, "cmyk"},
};

constexpr Named<Mg3ColorTransform> kTransforms[] = {
    {Mg3ColorTransform::kIdentity, "identity"},
    {Mg3ColorTransform::kRgbToYiq, "RGB to YIQ"},
    {Mg3ColorTransform::kCmykToYiqk, "CMYK to YIQK"},
    {Mg3ColorTransform::kCmykToYiqkProcessed, "CMYK to YIQK with pre/post processing"},
    {Mg3ColorTransform::kJpeg2000Reversible, "JPEG2000 reversible color transform"},
    {Mg3ColorTransform::kRgbToYiqOutsideWavelet, "RGB to YIQ outside wavelet"},
    {Mg3ColorTransform::kDcShift, "DC shift"},
    {Mg3ColorTransform::kDcShiftNonChrominance, "DC shift on non-chrominance bands"},
};

// Only "identity" is spelled as in the name table; "RGB to YIQ" is what gets printed, "rgb_to_yiq"
// is what gets accepted.
constexpr Named<Mg3ColorTransform> kTransformTexts[] = {
    {Mg3ColorTransform::kIdentity, "identity"},
    {Mg3ColorTransform::kRgbToYiq, "rgb_to_yiq"},
    {Mg3ColorTransform::kCmykToYiqk, "cmyk_to_yiqk"},
};

constexpr Named<Mg3KernelType> kKernels[] = {
    {Mg3KernelType::k53HV, "5-3 HV"},
    {Mg3KernelType::k97HV, "9-7 HV"},
    {Mg3KernelType::k53VH, "5-3 VH"},
    {Mg3KernelType::k97VH, "9-7 VH"},
};

constexpr Named<Mg3SubblockSubtype> kSubtypes[] = {
    {Mg3SubblockSubtype::kClassic, "MG3 Classic"},
    {Mg3SubblockSubtype::kJpeg2000, "JPEG2000"},
    {Mg3SubblockSubtype::kAlternatingSign, "alternating sign"},
};

constexpr Named<Mg3BacType> kBacTypes[] = {
    {Mg3BacType::kJb, "JB"},
    {Mg3BacType::kQ15, "Q15"},
    {Mg3BacType::kMq, "MQ"},
    {Mg3BacType::kZp, "ZP"},
};

constexpr Named<Mg3BoundaryCondition> kBoundaries[] = {
    {Mg3BoundaryCondition::kReflective, "reflective"},
    {Mg3BoundaryCondition::kPeriodic, "periodic"},
};

constexpr Named<Mg3PipelineOrder> kOrders[] = {
    {Mg3PipelineOrder::kPipelined, "pipelined"},
    {Mg3PipelineOrder::kNopipe, "nopipe"},
    {Mg3PipelineOrder::kSbcp, "sbcp"},
    {Mg3PipelineOrder::kPipelined97, "pipelined97"},
    {Mg3PipelineOrder::kPipelined53Uniform, "pipelined53_uniform"},
    {Mg3PipelineOrder::kJpeg2kRpcl15, "jpeg2k_rpcl15"},
};

// Shares no text with the name table: "onepass" gives the pipelined order, whose printed name is
// "pipelined", and that name does not convert back.
constexpr Named<Mg3PipelineOrder> kOrderTexts[] = {
    {Mg3PipelineOrder::kPipelined, "onepass"},
    {Mg3PipelineOrder::kNopipe, "twopass"},
};

constexpr Named<Mg3OrderStyle> kOrderStyles[] = {
    {Mg3OrderStyle::kInterleaved, "interleaved"},
    {Mg3OrderStyle::kLengthFirst, "lengthfirst"},
    {Mg3OrderStyle::kDataFirst, "datafirst"},
};

constexpr Named<Mg3ContentKind> kContentKinds[] = {
    {Mg3ContentKind::kPackets, "MG3 Packets"},
    {Mg3ContentKind::kMg2Image, "MG2 Image"},
};

constexpr Named<Mg3ExtentKind> kExtentKinds[] = {
    {Mg3ExtentKind::kImage, "image"},
    {Mg3ExtentKind::kScale, "scale"},
    {Mg3ExtentKind::kScene, "scene"},
};

template <typename... Args>
std::string printed(const char* format, Args... args)
{
    // The buffer bounds the result: snprintf cuts a longer text to 255 characters and still
    // terminates it. The arguments must match the format exactly, since they pass through a
    // variadic call without conversion to the type it expects.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Deducing the value's type keeps it exact, so an 8-bit value reaches its own number overload and
// is printed as digits, not as a character. For example, the name "levels" with the value 5 gives
// "levels:", a tab, "5" and a newline.
template <typename Value>
std::string line(const char* name, Value value)
{
    return mg3DumpPrefix() + mg3DumpLabel(name) + mg3ToString(value) + mg3DumpSuffix();
}

template <typename Value>
std::string indexedLine(const char* name, int32_t index, Value value)
{
    return mg3DumpPrefix() + mg3DumpIndexedLabel(name, index) + mg3ToString(value) +
           mg3DumpSuffix();
}

}  // namespace

const char* mg3DataTypeName(Mg3DataType type)
{
    const char* name = widthsOf(type, 59).name;
    // The none type is found in the table but has no name. It fails with the same line as an
    // unknown type, so callers see a single kind of failure.
    if (!name)
        throw UnimplementedException(kTypesSource, 59);
    return name;
}

Mg3DataType mg3DataTypeFromName(const char* name)
{
    return valueOf(kDataTypeTexts, name, 148);
}

uint8_t mg3BitsPerSample(Mg3DataType type)
{
    return widthsOf(type, 84).bits;
}

uint8_t mg3BytesPerSample(Mg3DataType type)
{
    const uint8_t bits = mg3BitsPerSample(type);
    // Rounds up to whole bytes: 24 bits give 3 + 0 = 3, and 0 bits give 0. An unknown type throws
    // from the bit lookup and so reports that function's line.
    return uint8_t(bits / 8 + (bits % 8 != 0 ? 1 : 0));
}

uint8_t mg3PrecisionBits(Mg3DataType type)
{
    return widthsOf(type, 119).precision;
}

bool mg3IsSigned(Mg3DataType type)
{
    // Compares directly instead of searching the width table, which is what keeps unknown values
    // from throwing. Floating-point types answer false although they can hold negative numbers.
    return type == Mg3DataType::kSint8 || type == Mg3DataType::kSint16 ||
           type == Mg3DataType::kSint32 || type == Mg3DataType::kSint64;
}

const char* mg3ColorSpaceName(Mg3ColorSpace space)
{
    return colorSpaceOf(space, 219).name;
}

Mg3ColorSpace mg3ColorSpaceFromName(const char* name)
{
    return valueOf(kColorSpaceTexts, name, 196);
}

uint16_t mg3ColorSpaceComponents(Mg3ColorSpace space)
{
    return colorSpaceOf(space, 243).components;
}

const char* mg3ColorTransformName(Mg3ColorTransform transform)
{
    return nameOf(kTransforms, transform, 171);
}

Mg3ColorTransform mg3ColorTransformFromName(const char* name)
{
    return valueOf(kTransformTexts, name, 181);
}

const char* mg3KernelTypeName(Mg3KernelType kernel)
{
    return nameOf(kKernels, kernel, 261);
}

const char* mg3SubblockSubtypeName(Mg3SubblockSubtype subtype)
{
    return nameOf(kSubtypes, subtype, 278);
}

const char* mg3BacTypeName(Mg3BacType bac)
{
    return nameOf(kBacTypes, bac, 296);
}

const char* mg3BoundaryConditionName(Mg3BoundaryCondition condition)
{
    return nameOf(kBoundaries, condition, 312);
}

const char* mg3PipelineOrderName(Mg3PipelineOrder order)
{
    return nameOf(kOrders, order, 346);
}

Mg3PipelineOrder mg3PipelineOrderFromName(const char* name)
{
    return valueOf(kOrderTexts, name, 326);
}

const char* mg3OrderStyleName(Mg3OrderStyle style)
{
    return nameOf(kOrderStyles, style, 363);
}

const char* mg3ContentKindName(Mg3ContentKind kind)
{
    return nameOf(kContentKinds, kind, 379);
}

const char* mg3ExtentKindName(Mg3ExtentKind kind)
{
    return nameOf(kExtentKinds, kind, 396);
}

bool mg3NamesEqual(const char* a, const char* b)
{
    // The null checks come first because strcmp needs two valid strings. Two null names count as
    // unequal.
    return a && b && std::strcmp(a, b) == 0;
}

std::string mg3ToString(int8_t value)
{
    return printed("%d", int(value));
}

std::string mg3ToString(int16_t value)
{
    return printed("%d", int(value));
}

std::string mg3ToString(int32_t value)
{
    return printed("%d", value);
}

std::string mg3ToString(uint8_t value)
{
    return printed("%u", unsigned(value));
}

std::string mg3ToString(uint16_t value)
{
    return printed("%u", unsigned(value));
}

std::string mg3ToString(uint32_t value)
{
    return printed("%u", value);
}

std::string mg3ToString(int64_t value)
{
    // The width of the format comes from a macro because the type behind int64_t differs between
    // platforms.
    return printed("%" PRId64, value);
}

std::string mg3ToString(uint64_t value)
{
    return printed("%" PRIu64, value);
}

std::string mg3ToString(Mg3Hex32 value)
{
    // Lower-case digits without prefix or padding: 255 gives "ff".
    return printed("%x", value.value);
}

std::string mg3ToString(Mg3Hex64 value)
{
    return printed("%" PRIx64, value.value);
}

std::string mg3ToString(float value)
{
    return printed("%f", double(value));
}

std::string mg3ToString(double value)
{
    return printed("%f", value);
}

std::string mg3ToString(bool value)
{
    return value ? "T" : "F";
}

std::string mg3DumpLabel(const char* name)
{
    // A null name counts as empty, since building a string from a null pointer is undefined. The
    // label is then just the colon and tab.
    return std::string(name ? name : "") + ":\t";
}

std::string mg3DumpIndexedLabel(const char* name, int32_t index)
{
    // The name "band" with index 2 gives "band[2]:" and a tab. The index is printed as signed and
    // is not checked.
    return std::string(name ? name : "") + "[" + printed("%d", index) + "]:\t";
}

std::string mg3DumpLine(const char* name, const char* text)
{
    // Text is appended directly rather than through the shared template: no number overload takes
    // a pointer, so it would convert to bool and print "T".
    return mg3DumpPrefix() + mg3DumpLabel(name) + (text ? text : "") + mg3DumpSuffix();
}

// These overloads differ only in the value's type, which selects the matching formatter. A new
// value type needs both an overload here and an mg3ToString for it.
std::string mg3DumpLine(const char* name, bool value) { return line(name, value); }
std::string mg3DumpLine(const char* name, uint8_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, uint16_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, uint32_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, uint64_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, int8_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, int16_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, int32_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, int64_t value) { return line(name, value); }
std::string mg3DumpLine(const char* name, Mg3Hex32 value) { return line(name, value); }
std::string mg3DumpLine(const char* name, Mg3Hex64 value) { return line(name, value); }
std::string mg3DumpLine(const char* name, float value) { return line(name, value); }
std::string mg3DumpLine(const char* name, double value) { return line(name, value); }

std::string mg3DumpLine(const char* name, int32_t index, const char* text)
{
    return mg3DumpPrefix() + mg3DumpIndexedLabel(name, index) + (text ? text : "") +
           mg3DumpSuffix();
}

std::string mg3DumpLine(const char* name, int32_t index, uint8_t value)
{
    return indexedLine(name, index, value);
}

std::string mg3DumpLine(const char* name, int32_t index, bool value)
{
    return indexedLine(name, index, value);
}

std::string mg3DumpLine(const char* name, int32_t index, uint16_t value)
{
    return indexedLine(name, index, value);
}

std::string mg3DumpText(const char* text)
{
    // The conversion to a string is needed because the prefix is a plain pointer too, and two
    // pointers cannot be joined with a plus. A null text gives an empty line.
    return mg3DumpPrefix() + std::string(text ? text : "") + mg3DumpSuffix();
}

}  // namespace Nimbrel
