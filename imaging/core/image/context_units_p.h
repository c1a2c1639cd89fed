#pragma once
// How the contexts find a unit of 1, 8, 16, 32 or 64 bits (unit index 0..4) in a stored
// row: one-bit units lie most significant bit first in their byte, wider ones in native
// (little-endian) order, so that a 32-bit unit is one word of the row.

#include <cstdint>
#include <cstring>

namespace Pixa {

inline constexpr int kUnitBits[5] = {1, 8, 16, 32, 64};

// The byte of a row at which unit x starts.
inline int64_t unitByte(int unit, int64_t x)
{
    return unit == 0 ? x >> 3 : x * (kUnitBits[unit] / 8);
}

// The 32-bit word of a row that holds unit x (the first of two for 64 bits).
inline int64_t unitWord(int unit, int64_t x)
{
    return unitByte(unit, x) >> 2;
}

// The unit x, which starts at byte of row.
inline uint64_t loadUnit(const unsigned char* byte, int unit, int64_t x)
{
    switch (unit) {
    case 0: return (*byte >> (7 - (x & 7))) & 1u;
    case 1: return *byte;
    case 2: { uint16_t v; std::memcpy(&v, byte, sizeof v); return v; }
    case 3: { uint32_t v; std::memcpy(&v, byte, sizeof v); return v; }
    default: { uint64_t v; std::memcpy(&v, byte, sizeof v); return v; }
    }
}

// Stores the low bits of value as unit x; a one-bit unit is set for any value but 0.
inline void storeUnit(unsigned char* byte, int unit, int64_t x, uint64_t value)
{
    switch (unit) {
    case 0: {
        const auto mask = static_cast<unsigned char>(0x80u >> (x & 7));
        *byte = static_cast<unsigned char>(value != 0 ? *byte | mask : *byte & ~mask);
        return;
    }
    case 1: *byte = static_cast<unsigned char>(value); return;
    case 2: { const auto v = static_cast<uint16_t>(value); std::memcpy(byte, &v, sizeof v); return; }
    case 3: { const auto v = static_cast<uint32_t>(value); std::memcpy(byte, &v, sizeof v); return; }
    default: std::memcpy(byte, &value, sizeof value); return;
    }
}

}  // namespace Pixa
