#pragma once
// Positioned big-endian reads of a generation 2 stream that throw the kit's read failure
// (IOException of kind read) for a failed seek or a short read.

#include "mrsid/kit/compat_stream.h"

#include <cstdint>

namespace Nimbrel {

class Mg2StreamReader {
public:
    explicit Mg2StreamReader(CompatStream& stream) : m_stream(stream) {}

    void seekTo(uint64_t position);
    void seekFromEnd(int64_t offset);
    uint64_t position();
    // Moves to the end and answers its position.
    uint64_t length();

    void readBytes(void* buffer, uint32_t count);
    uint8_t readU8();
    int8_t readI8() { return int8_t(readU8()); }
    uint32_t readU32();
    int32_t readI32() { return int32_t(readU32()); }
    float readFloat();

private:
    bool seek(int64_t offset, int32_t origin);

    CompatStream& m_stream;
};

}  // namespace Nimbrel
