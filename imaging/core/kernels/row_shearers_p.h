#pragma once
// Sub-pixel shifts of 8-bit and 32-bit rows for the shear filters, in a plain form and in
// vector forms that the factory picks for long rows. Every byte goes through the table:
// the part T[v] of a sample v moves to the pixel on its left.

#include "imaging/core/kernels/pixel_kernels.h"

#include <cstdint>

namespace Pixa {

// The table applied to each byte of a 32-bit pixel.
inline uint32_t tableWord(uint32_t pixel, const uint8_t* table)
{
    return uint32_t(table[pixel & 0xFF]) | uint32_t(table[pixel >> 8 & 0xFF]) << 8 |
           uint32_t(table[pixel >> 16 & 0xFF]) << 16 | uint32_t(table[pixel >> 24]) << 24;
}

// The share of a 32-bit pixel whose byte b has the factor factors[b].
inline uint32_t factorWord(uint32_t pixel, const uint16_t* factors)
{
    uint32_t share = 0;
    for (int b = 0; b < 4; ++b)
        share |= ((pixel >> 8 * b & 0xFF) * factors[b] >> 16) << 8 * b;
    return share;
}

// destination[i] = source[i] - T[source[i]] + T[source[i + 1]] in 8-bit arithmetic, carry
// standing for T of the pixel beyond the last; from the right end, so destination may lie
// right of source.
void shearRow8(uint8_t* destination, const uint8_t* source, const uint8_t* table, int width,
               uint8_t carry = 0);
// The same on 32-bit pixels, each byte through the table and the sum one 32-bit operation.
void shearRow32(uint32_t* destination, const uint32_t* source, const uint8_t* table, int pixels,
                uint32_t carry = 0);
// Column x: v = rows[rowIndex[x]][x]; destination[x] = v - T_x[v] + carry[x];
// carry[x] = T_x[v], where T_x is block x of tables.
void shearColumns8(uint8_t* destination, const void* const* rows, const int* rowIndex,
                   const uint8_t* tables, uint8_t* carry, int width);
void shearColumns32(uint32_t* destination, const void* const* rows, const int* rowIndex,
                    const uint8_t* tables, uint32_t* carry, int pixels);
// The same with a multiplier for each byte of each column in place of its table: byte b
// of column x has the share (v * factors[4 * x + b]) >> 16.
void shearColumnsByFactors32(uint32_t* destination, const void* const* rows, const int* rowIndex,
                             const uint16_t* factors, uint32_t* carry, int pixels);

namespace sse2 {
// The vector forms: saturating byte arithmetic from the right end in blocks of 8 bytes
// (one 8-bit block or two 32-bit pixels), the last pixel's neighbour being itself, so
// the last pixel comes out unchanged. The pixels left of the last whole block are done
// as in the plain form.
void shearRow8(uint8_t* destination, const uint8_t* source, const uint8_t* table, int width);
void shearRow32(uint32_t* destination, const uint32_t* source, const uint8_t* table,
                int pixels);
// Four columns at a time: the samples gathered from their rows, the shares of all their
// bytes one multiplication, the sums whole pixels; the columns right of the last four
// as in the plain form.
void shearColumnsByFactors32(uint32_t* destination, const void* const* rows, const int* rowIndex,
                             const uint16_t* factors, uint32_t* carry, int pixels);
}  // namespace sse2

}  // namespace Pixa

// Rows of up to this many bytes borrow the shearer's own carry buffer instead of the heap.
constexpr int kInternalShearBuffer = 1024;

class EightBitRowShearer : public Pixa::RowShearer {
public:
    explicit EightBitRowShearer(int width);
    void shearRow(void* destination, const void* source, const unsigned char* table) override;
    void shearColumns(void* destination, const void* const* rows, const int* rowIndex,
                      const unsigned char* tables, void* carry) override;
    void* allocateBuffer(int size) override;
    void releaseBuffer(void* buffer) override;

protected:
    int m_width;

private:
    alignas(16) uint8_t m_buffer[kInternalShearBuffer];
    bool m_internal;  // the width allows lending m_buffer
    bool m_lent = false;
};

class EightBitRowMMXShearer : public EightBitRowShearer {
public:
    using EightBitRowShearer::EightBitRowShearer;
    void shearRow(void* destination, const void* source, const unsigned char* table) override;
};

// The MMX form with a carry buffer from the heap, aligned to 16 bytes.
class EightBitRowSSE2Shearer final : public EightBitRowMMXShearer {
public:
    using EightBitRowMMXShearer::EightBitRowMMXShearer;
    void* allocateBuffer(int size) override;
    void releaseBuffer(void* buffer) override;
};

class ThirtyTwoBitRowShearer : public Pixa::RowShearer {
public:
    explicit ThirtyTwoBitRowShearer(int width) : m_width(width) {}
    void shearRow(void* destination, const void* source, const unsigned char* table) override;
    void shearColumns(void* destination, const void* const* rows, const int* rowIndex,
                      const unsigned char* tables, void* carry) override;
    void* allocateBuffer(int size) override;
    void releaseBuffer(void* buffer) override;

protected:
    int m_width;  // bytes: four per pixel
};

class ThirtyTwoBitRowMMXShearer final : public ThirtyTwoBitRowShearer {
public:
    using ThirtyTwoBitRowShearer::ThirtyTwoBitRowShearer;
    void shearRow(void* destination, const void* source, const unsigned char* table) override;
    void shearColumnsByFactors(uint32_t* destination, const void* const* rows, const int* rowIndex,
                               const uint16_t* factors, uint32_t* carry, int pixels) override;
};
