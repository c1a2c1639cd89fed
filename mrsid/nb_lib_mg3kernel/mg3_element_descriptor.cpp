/*
 * Encodes and decodes the variable-length header of an element and compares headers during lookup.
 * Its first two bytes describe the rest: one holds the type and a version flag, the other the
 * widths of the subtypes, the presence of the sequence and image numbers, and the width of the
 * length. Fields that are zero are left out by write and come back as zero from read. To store an
 * element, call write, emit the body, then hand patchLength the position that write gave back
 * together with the real length.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_element_descriptor.h"

#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

namespace Nimbrel {

namespace {

constexpr uint8_t kVersionPresent = 0x40;
// Bits 4, 5 and 7 of the first byte. The low four bits are the type and bit 6 is the version flag,
// so every bit is accounted for.
constexpr uint8_t kReservedBits = 0xB0;
constexpr uint8_t kSequencePresent = 0x08;
constexpr uint8_t kImagePresent = 0x04;
// Occupies the length field until patchLength overwrites it. Its 64-bit type makes the field eight
// bytes wide, as length code 3 announces.
constexpr uint64_t kLengthPlaceholder = 0x00000000FFFFFFFFull;

// Width code 0 leaves the field out, 1 one byte, 2 two bytes, 3 four bytes.
unsigned widthCode(uint32_t value)
{
    // Zero needs no bytes because readField yields 0 for code 0. Otherwise the smallest width
    // wins: 255 gives code 1, 256 gives code 2 and 65536 gives code 3.
    if (value == 0)
        return 0;
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    return 3;
}

// Bytes per width code. They must agree with what readField and writeField transfer, or
// encodedSize would differ from the header written.
constexpr uint32_t kFieldWidths[4] = {0, 1, 2, 4};

bool readField(KernelStream& stream, unsigned code, uint32_t& value)
{
    // Cleared first, so that code 0, which reads nothing and succeeds, yields zero.
    value = 0;
    switch (code) {
    case 1: {
        uint8_t byte;
        if (!mg3Read(stream, byte))
            return false;
        value = byte;
        return true;
    }
    case 2: {
        uint16_t word;
        if (!mg3Read(stream, word))
            return false;
        value = word;
        return true;
    }
    case 3:
        return mg3Read(stream, value);
    default:
        return true;
    }
}

bool writeField(KernelStream& stream, unsigned code, uint32_t value)
{
    // The narrowing casts lose nothing as long as the code came from widthCode for the same value.
    switch (code) {
    case 1:
        return mg3Write(stream, uint8_t(value));
    case 2:
        return mg3Write(stream, uint16_t(value));
    case 3:
        return mg3Write(stream, value);
    default:
        return true;
    }
}

bool fieldMatches(uint32_t a, uint32_t b)
{
    // The wildcard counts on both sides, so a stored field of 0xFFFFFFFF matches every pattern
    // value too.
    return a == b || a == Mg3ElementDescriptor::kAnyValue || b == Mg3ElementDescriptor::kAnyValue;
}

}  // namespace

Mg3ElementDescriptor::Mg3ElementDescriptor(Mg3ElementType type, uint32_t subType,
                                           uint32_t subSubType, uint32_t imageNumber,
                                           uint8_t versionMajor, uint8_t versionMinor)
    : type(type), versionMajor(versionMajor), versionMinor(versionMinor), subType(subType),
      subSubType(subSubType), imageNumber(imageNumber)
{
}

Mg3ElementDescriptor::~Mg3ElementDescriptor() = default;

Mg3ElementDescriptor* Mg3ElementDescriptor::clone() const
{
    auto* copy = new Mg3ElementDescriptor(type, subType, subSubType, imageNumber, versionMajor,
                                          versionMinor);
    if (hasHeaderOffset) {
        copy->hasHeaderOffset = true;
        copy->headerOffset = headerOffset;
        copy->headerLength = headerLength;
    }
    return copy;
}

bool Mg3ElementDescriptor::matches(const Mg3ElementDescriptor& pattern) const
{
    // The cast turns kAny, which is -1, into kAnyValue, so one helper serves all four fields.
    // Version and sequence number play no part in a match.
    return fieldMatches(uint32_t(type), uint32_t(pattern.type)) &&
           fieldMatches(subType, pattern.subType) &&
           fieldMatches(subSubType, pattern.subSubType) &&
           fieldMatches(imageNumber, pattern.imageNumber);
}

int32_t Mg3ElementDescriptor::read(KernelStream& stream, int64_t& bodyLength)
{
    hasHeaderOffset = true;
    headerOffset = stream.tell();
    if (headerOffset < 0)
        return Mg3Status::kReadFailure;
    uint8_t first;
    uint8_t widths;
    if (!mg3Read(stream, first))
        return Mg3Status::kReadFailure;
    // Four bits give 0 to 15, so a type read here may have no enumerator, but it can never be
    // kAny.
    type = Mg3ElementType(first & 0x0F);
    const bool hasVersion = first & kVersionPresent;
    // Only remembered here. The status is returned after the whole header has been consumed, when
    // the body length is set and the stream stands at the body.
    const bool reserved = first & kReservedBits;
    if (!mg3Read(stream, widths))
        return Mg3Status::kReadFailure;
    // Bits 7 and 6 size the subtype, bits 5 and 4 the second one. A widths byte of 0x67 means one
    // byte, then two, an image number, no sequence number and an eight-byte length.
    if (!readField(stream, widths >> 6, subType) ||
        !readField(stream, (widths >> 4) & 3, subSubType))
        return Mg3Status::kReadFailure;
    // Absent fields are reset, so reading into a used descriptor leaves no old numbers behind.
    sequenceNumber = 0;
    if ((widths & kSequencePresent) && !mg3Read(stream, sequenceNumber))
        return Mg3Status::kReadFailure;
    imageNumber = 0;
    if ((widths & kImagePresent) && !mg3Read(stream, imageNumber))
        return Mg3Status::kReadFailure;
    versionMajor = 0;
    versionMinor = 0;
    if (hasVersion && (!mg3Read(stream, versionMajor) || !mg3Read(stream, versionMinor)))
        return Mg3Status::kReadFailure;
    // These codes mean 1, 2, 4 and 8 bytes. Unlike the subtype codes, 0 does not mean absent: a
    // length is always there.
    switch (widths & 3) {
    case 0: {
        uint8_t length;
        if (!mg3Read(stream, length))
            return Mg3Status::kReadFailure;
        bodyLength = length;
        break;
    }
    case 1: {
        uint16_t length;
        if (!mg3Read(stream, length))
            return Mg3Status::kReadFailure;
        bodyLength = length;
        break;
    }
    case 2: {
        uint32_t length;
        if (!mg3Read(stream, length))
            return Mg3Status::kReadFailure;
        bodyLength = length;
        break;
    }
    default: {
        uint64_t length;
        if (!mg3Read(stream, length))
            return Mg3Status::kReadFailure;
        bodyLength = int64_t(length);
        break;
    }
    }
    const int64_t end = stream.tell();
    if (end < 0)
        return Mg3Status::kReadFailure;
    // Covers the length field as well, so headerOffset plus headerLength is where the body starts.
    headerLength = end - headerOffset;
    return reserved ? Mg3Status::kInvalidData : Mg3Status::kSuccess;
}

int32_t Mg3ElementDescriptor::write(KernelStream& stream, int64_t& lengthPosition) const
{
    // Version 0.0 is written as no version at all, which read turns back into two zeros.
    const bool hasVersion = versionMajor != 0 || versionMinor != 0;
    const uint8_t first = uint8_t((uint32_t(type) & 0x0F) | (hasVersion ? kVersionPresent : 0));
    const unsigned subCode = widthCode(subType);
    const unsigned subSubCode = widthCode(subSubType);
    // The closing 3 selects an eight-byte length whatever the body's size, so patchLength can
    // overwrite it in place. Subtypes 5 and 300 with image 1 and no sequence number give 0x40 |
    // 0x20 | 0x04 | 3 = 0x67.
    const uint8_t widths = uint8_t((subCode << 6) | (subSubCode << 4) |
                                   (sequenceNumber ? kSequencePresent : 0) |
                                   (imageNumber ? kImagePresent : 0) | 3);
    if (!mg3Write(stream, first) || !mg3Write(stream, widths) ||
        !writeField(stream, subCode, subType) || !writeField(stream, subSubCode, subSubType))
        return Mg3Status::kWriteFailure;
    if (sequenceNumber && !mg3Write(stream, sequenceNumber))
        return Mg3Status::kWriteFailure;
    if (imageNumber && !mg3Write(stream, imageNumber))
        return Mg3Status::kWriteFailure;
    if (hasVersion && (!mg3Write(stream, versionMajor) || !mg3Write(stream, versionMinor)))
        return Mg3Status::kWriteFailure;
    lengthPosition = stream.tell();
    if (lengthPosition < 0 || !mg3Write(stream, kLengthPlaceholder))
        return Mg3Status::kWriteFailure;
    return Mg3Status::kSuccess;
}

int32_t Mg3ElementDescriptor::patchLength(KernelStream& stream, int64_t position, int64_t length)
{
    const int64_t saved = stream.tell();
    if (saved < 0)
        return Mg3Status::kPositionFailure;
    if (const int32_t status = stream.seek(position, kSeekFromStart))
        return status;
    const bool written = mg3Write(stream, uint64_t(length));
    // Seeks back even after a failed write, so the caller can carry on from its old position. If
    // both fail, the status of the seek is the one returned.
    const int32_t status = stream.seek(saved, kSeekFromStart);
    if (!written && status == 0)
        return Mg3Status::kWriteFailure;
    return status;
}

uint32_t Mg3ElementDescriptor::encodedSize() const
{
    // Must follow the same omission rules as write. Subtypes 5 and 300 with image 1 take 2 + 1 + 2
    // + 4 + 8 = 17 bytes.
    return 2 + kFieldWidths[widthCode(subType)] + kFieldWidths[widthCode(subSubType)] +
           (imageNumber ? 4 : 0) + (sequenceNumber ? 4 : 0) +
           (versionMajor || versionMinor ? 2 : 0) + 8;
}

const char* Mg3ElementDescriptor::typeName(Mg3ElementType type)
{
    switch (type) {
    case Mg3ElementType::kHeader:
        return "Header";
    case Mg3ElementType::kMetadata:
        return "Metadata";
    case Mg3ElementType::kIndex:
        return "Index";
    case Mg3ElementType::kPlaneset:
        return "Planeset";
    case Mg3ElementType::kContents:
        return "Contents";
    case Mg3ElementType::kMg2Image:
        return "MG2Image";
    // Raw, reserved, wildcard and unlisted types get an empty name rather than null, so dump can
    // use the result unchecked.
    default:
        return "";
    }
}

std::string Mg3ElementDescriptor::dump() const
{
    std::string text = mg3DumpLine("type", typeName(type));
    text += mg3DumpLine("subType", subType);
    text += mg3DumpLine("subSubType", subSubType);
    text += mg3DumpLine("imageNumber", imageNumber);
    text += mg3DumpLine("sequenceNumber", sequenceNumber);
    text += mg3DumpLine("versionMajor", versionMajor);
    text += mg3DumpLine("versionMinor", versionMinor);
    text += mg3DumpLine("hasHeaderOffset", hasHeaderOffset);
    if (hasHeaderOffset) {
        text += mg3DumpLine("headerOffset", headerOffset);
        text += mg3DumpLine("headerLength", headerLength);
    }
    return text;
}

}  // namespace Nimbrel
