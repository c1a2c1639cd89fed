/*
 * Turns raw stream bytes into numbers and checks each step. Moves go through seek and numbers
 * through readBytes, so a failure surfaces as an exception and not as a wrong value. The reader
 * keeps no position of its own: readers on the same stream disturb each other's place, and a
 * caller must seek again after another one has been used.
 */
#include "mrsid/mg2/mg2_stream_reader_p.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_stream_format.h"

#include <cstring>

namespace Nimbrel {

void throwMarkerProblem()
{
    throw Exception(Mg2Status::kMarkerProblem);
}

// Without 64-bit support, an offset outside the signed 32-bit range fails here instead of being
// truncated to a wrong position.
bool Mg2StreamReader::seek(int64_t offset, int32_t origin)
{
    if (m_stream.supports64Bit())
        return m_stream.seek64(offset, origin);
    if (offset < INT32_MIN || offset > INT32_MAX)
        return false;
    return m_stream.seek(int32_t(offset), origin);
}

void Mg2StreamReader::seekTo(uint64_t position)
{
    if (position > uint64_t(INT64_MAX) || !seek(int64_t(position), kSeekFromStart))
        throw IOException(IOException::kRead);
}

void Mg2StreamReader::seekFromEnd(int64_t offset)
{
    if (!seek(offset, kSeekFromEnd))
        throw IOException(IOException::kRead);
}

uint64_t Mg2StreamReader::position()
{
    if (m_stream.supports64Bit()) {
        int64_t position = 0;
        if (!m_stream.tell64(position) || position < 0)
            throw IOException(IOException::kRead);
        return uint64_t(position);
    }
    uint32_t position = 0;
    if (!m_stream.tell(position))
        throw IOException(IOException::kRead);
    return position;
}

uint64_t Mg2StreamReader::length()
{
    seekFromEnd(0);
    return position();
}

// A count of 0 succeeds without touching the stream or the buffer.
void Mg2StreamReader::readBytes(void* buffer, uint32_t count)
{
    if (count != 0 && !m_stream.read(buffer, count))
        throw IOException(IOException::kRead);
}

uint8_t Mg2StreamReader::readU8()
{
    uint8_t value;
    readBytes(&value, 1);
    return value;
}

uint32_t Mg2StreamReader::readU32()
{
    uint8_t bytes[4];
    readBytes(bytes, 4);
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Copies the bit pattern, since a conversion would keep the integer's numeric value: 0x3F800000
// must read as 1.0.
float Mg2StreamReader::readFloat()
{
    const uint32_t bits = readU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace Nimbrel
