#pragma once
// The small enumerations that describe a generation 3 image, their names and width rules,
// and the text helpers with which every generation 3 structure dumps itself as lines of
// "name:<tab>value". The numeric values are stored in files, so they never change.

#include <cstdint>
#include <string>

namespace Nimbrel {

// The statuses of the generation 3 kernel.
namespace Mg3Status {
constexpr int32_t kSuccess = 0;
constexpr int32_t kCopyFellShort = 1;
constexpr int32_t kReadFailure = 2001;
constexpr int32_t kWriteFailure = 2002;
constexpr int32_t kPositionFailure = 2004;
constexpr int32_t kBadGeoFlags = 2005;
constexpr int32_t kInvalidData = 2006;
constexpr int32_t kInterrupted = 2007;
// 2009 answers a key the database does not hold and, wherever else, an argument out of range;
// 2010 a key without a handler, a second initialisation or a missing element.
constexpr int32_t kNoSuchKey = 2009;
constexpr int32_t kOutOfRange = 2009;
constexpr int32_t kNoHandler = 2010;
constexpr int32_t kRefused = 2010;
// The decode engine's own failures: a feature it does not decode, and a broken state.
constexpr int32_t kUnsupported = 2014;
constexpr int32_t kEngineFailure = 2015;
}  // namespace Mg3Status

enum class Mg3DataType : int32_t {
    kNone = 0,
    kPad8 = 1,
    kPad16 = 2,
    kPad24 = 3,
    kPad32 = 4,
    kUint8 = 5,
    kSint8 = 6,
    kUint16 = 7,
    kSint16 = 8,
    kUint32 = 9,
    kSint32 = 10,
    kUint64 = 11,
    kSint64 = 12,
    kSingle = 13,
    kDouble = 14,
};

enum class Mg3ColorSpace : int32_t {
    kNone = 0,
    kGreyscale = 1,
    kLab = 2,
    kYiqAlpha = 4,
    kMultispectral = 5,
    kYiq = 8,
    kYiqk = 9,
    kRgb = 10,
    kCmyk = 11,
    kRgbk = 12,
    kJpeg2000Reversible = 13,
    kYiqExternal = 14,
    kDcShifted = 15,
    kJpeg2000ReversibleDcShift = 16,
};

enum class Mg3ColorTransform : int32_t {
    kIdentity = 1,
    kRgbToYiq = 10,
    kCmykToYiqk = 13,
    kCmykToYiqkProcessed = 16,
    kJpeg2000Reversible = 17,
    kRgbToYiqOutsideWavelet = 18,
    kDcShift = 19,
    kDcShiftNonChrominance = 20,
    kUnset = 254,
};

enum class Mg3KernelType : int32_t { k53HV = 0, k97HV = 2, k53VH = 3, k97VH = 4, kUnset = 5 };
enum class Mg3SubblockSubtype : int32_t { kClassic = 0, kJpeg2000 = 1, kAlternatingSign = 2 };
enum class Mg3BacType : int32_t { kNone = 0, kJb = 2, kQ15 = 3, kMq = 4, kZp = 5 };
enum class Mg3BoundaryCondition : int32_t { kReflective = 0, kPeriodic = 1, kUnset = 254 };

enum class Mg3PipelineOrder : int32_t {
    kNone = 0,
    kPipelined = 1,
    kNopipe = 2,
    kSbcp = 5,
    kPipelined97 = 6,
    kPipelined53Uniform = 7,
    kJpeg2kRpcl15 = 8,
};

enum class Mg3OrderStyle : int32_t { kInterleaved = 0, kLengthFirst = 1, kDataFirst = 2, kUnset = 4 };
enum class Mg3ContentKind : int32_t { kPackets = 2, kMg2Image = 3 };
enum class Mg3ExtentKind : int32_t { kImage = 1, kScale = 2, kScene = 3 };

// Value to name and name to value. Every one throws UnimplementedException naming the
// source and line for a value or text outside its table.
const char* mg3DataTypeName(Mg3DataType type);
// Signed texts give the unsigned type; there are no texts for other widths.
Mg3DataType mg3DataTypeFromName(const char* name);
uint8_t mg3BitsPerSample(Mg3DataType type);
uint8_t mg3BytesPerSample(Mg3DataType type);
// The precision the kit credits to the type: one bit less for signed integers.
uint8_t mg3PrecisionBits(Mg3DataType type);
// Never throws: false for anything but the four signed integer types.
bool mg3IsSigned(Mg3DataType type);

const char* mg3ColorSpaceName(Mg3ColorSpace space);
Mg3ColorSpace mg3ColorSpaceFromName(const char* name);
// 0 when the image, not the colour space, decides.
uint16_t mg3ColorSpaceComponents(Mg3ColorSpace space);
const char* mg3ColorTransformName(Mg3ColorTransform transform);
Mg3ColorTransform mg3ColorTransformFromName(const char* name);
const char* mg3KernelTypeName(Mg3KernelType kernel);
const char* mg3SubblockSubtypeName(Mg3SubblockSubtype subtype);
const char* mg3BacTypeName(Mg3BacType bac);
const char* mg3BoundaryConditionName(Mg3BoundaryCondition condition);
const char* mg3PipelineOrderName(Mg3PipelineOrder order);
// "onepass" and "twopass" are the only texts.
Mg3PipelineOrder mg3PipelineOrderFromName(const char* name);
const char* mg3OrderStyleName(Mg3OrderStyle style);
const char* mg3ContentKindName(Mg3ContentKind kind);
const char* mg3ExtentKindName(Mg3ExtentKind kind);

// Exact, case-sensitive equality of two texts; every text conversion uses it.
bool mg3NamesEqual(const char* a, const char* b);

// Marks the hexadecimal forms of the number and dump-line overloads.
struct Mg3Hex32 {
    uint32_t value;
};
struct Mg3Hex64 {
    uint64_t value;
};

std::string mg3ToString(int8_t value);
std::string mg3ToString(int16_t value);
std::string mg3ToString(int32_t value);
std::string mg3ToString(uint8_t value);
std::string mg3ToString(uint16_t value);
std::string mg3ToString(uint32_t value);
std::string mg3ToString(int64_t value);
std::string mg3ToString(uint64_t value);
std::string mg3ToString(Mg3Hex32 value);
std::string mg3ToString(Mg3Hex64 value);
// Six decimals.
std::string mg3ToString(float value);
std::string mg3ToString(double value);
// "T" or "F".
std::string mg3ToString(bool value);

inline const char* mg3DumpPrefix()
{
    return "";
}
inline const char* mg3DumpSuffix()
{
    return "\n";
}
// "name:\t" and "name[index]:\t".
std::string mg3DumpLabel(const char* name);
std::string mg3DumpIndexedLabel(const char* name, int32_t index);

// One line: prefix, label, value, suffix. Callers indent with leading blanks in the name.
std::string mg3DumpLine(const char* name, const char* text);
std::string mg3DumpLine(const char* name, bool value);
std::string mg3DumpLine(const char* name, uint8_t value);
std::string mg3DumpLine(const char* name, uint16_t value);
std::string mg3DumpLine(const char* name, uint32_t value);
std::string mg3DumpLine(const char* name, uint64_t value);
std::string mg3DumpLine(const char* name, int8_t value);
std::string mg3DumpLine(const char* name, int16_t value);
std::string mg3DumpLine(const char* name, int32_t value);
std::string mg3DumpLine(const char* name, int64_t value);
std::string mg3DumpLine(const char* name, Mg3Hex32 value);
std::string mg3DumpLine(const char* name, Mg3Hex64 value);
std::string mg3DumpLine(const char* name, float value);
std::string mg3DumpLine(const char* name, double value);
std::string mg3DumpLine(const char* name, int32_t index, const char* text);
std::string mg3DumpLine(const char* name, int32_t index, uint8_t value);
std::string mg3DumpLine(const char* name, int32_t index, bool value);
std::string mg3DumpLine(const char* name, int32_t index, uint16_t value);
// A line of the text alone.
std::string mg3DumpText(const char* text);

}  // namespace Nimbrel
