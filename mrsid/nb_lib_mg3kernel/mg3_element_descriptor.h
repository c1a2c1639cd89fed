#pragma once
// The header in front of every element of a generation 3 container: what the element is,
// which image it belongs to, its optional format version and the length of its body.
// The same object serves as the pattern with which elements are looked up, where -1 in
// the type, subtypes or image number matches anything.

#include "mrsid/kit/kernel_stream.h"

#include <cstdint>
#include <string>

namespace Nimbrel {

enum class Mg3ElementType : int32_t {
    kRaw = 0,
    kHeader = 1,
    kMetadata = 2,
    kIndex = 3,
    kPlaneset = 4,
    kReserved = 5,
    kContents = 6,
    kMg2Image = 7,
    kAny = -1,
};

class Mg3ElementDescriptor {
public:
    static constexpr uint32_t kAnyValue = 0xFFFFFFFFu;

    Mg3ElementDescriptor() = default;
    Mg3ElementDescriptor(Mg3ElementType type, uint32_t subType, uint32_t subSubType,
                         uint32_t imageNumber, uint8_t versionMajor, uint8_t versionMinor);
    Mg3ElementDescriptor(const Mg3ElementDescriptor&) = default;
    Mg3ElementDescriptor& operator=(const Mg3ElementDescriptor&) = default;
    virtual ~Mg3ElementDescriptor();

    // Owned by the caller; the sequence number is not carried over, the header position
    // only when the descriptor was read.
    virtual Mg3ElementDescriptor* clone() const;
    // Type, subtypes and image number equal, or -1 on either side.
    virtual bool matches(const Mg3ElementDescriptor& pattern) const;
    // One header at the stream's position: 2001 for a short read or a negative position,
    // 2006 (after the whole header) for reserved bits in the first byte.
    virtual int32_t read(KernelStream& stream, int64_t& bodyLength);
    // The real length over the placeholder at the position; the stream's position stays.
    virtual int32_t patchLength(KernelStream& stream, int64_t position, int64_t length);
    // The header with an 8-byte placeholder length whose position is handed back; 2002.
    virtual int32_t write(KernelStream& stream, int64_t& lengthPosition) const;

    // The bytes write produces.
    uint32_t encodedSize() const;
    static const char* typeName(Mg3ElementType type);
    std::string dump() const;

    Mg3ElementType type = Mg3ElementType::kRaw;
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint32_t subType = 0;
    uint32_t subSubType = 0;
    uint32_t imageNumber = 0;
    uint32_t sequenceNumber = 0;
    bool hasHeaderOffset = false;
    int64_t headerOffset = 0;
    int64_t headerLength = 0;
};

}  // namespace Nimbrel
