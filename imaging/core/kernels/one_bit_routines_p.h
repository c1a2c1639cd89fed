#pragma once
// Bit routines of the one-bit kernels. Bit i of a row is bit 7 - i % 8 of byte i / 8: the
// first pixel is the most significant bit. Stretches are moved a 64-bit word at a time,
// so a copy costs the same on noisy and on uniform rows; only the partial bytes at the
// ends go through masks. A count of 0 or less changes nothing.

#include <cstdint>

namespace Pixa {

inline int bitAt(const uint8_t* row, int64_t i)
{
    return (row[i >> 3] >> (7 - (i & 7))) & 1;
}

inline void setBitAt(uint8_t* row, int64_t i, bool value)
{
    const uint8_t mask = uint8_t(0x80 >> (i & 7));
    if (value)
        row[i >> 3] |= mask;
    else
        row[i >> 3] &= uint8_t(~mask);
}

// Sets (value not 0) or clears bits first .. first + count - 1.
void setBits(void* row, int value, int64_t first, int64_t count);

// Destination bit destinationBit + k receives source bit sourceBit + k, for k < count.
void copyBits(void* destination, int64_t destinationBit, const void* source, int64_t sourceBit,
              int64_t count);
// As copyBits, but source 0s leave the destination bit alone: a bitwise OR.
void copyOnes(void* destination, int64_t destinationBit, const void* source, int64_t sourceBit,
              int64_t count);

// Destination bit destinationBit + k receives source bit sourceBit + count - 1 - k: the
// source stretch reversed.
void copyBitsMirrored(void* destination, int64_t destinationBit, const void* source,
                      int64_t sourceBit, int64_t count);
void copyOnesMirrored(void* destination, int64_t destinationBit, const void* source,
                      int64_t sourceBit, int64_t count);

// Writes the count (1..64) leading bits of bits from destination bit first on.
void putBits(void* destination, int64_t first, uint64_t bits, int count);

}  // namespace Pixa
