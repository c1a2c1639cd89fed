/*
 * Moves a table-given part of every sample to its left neighbour, or to the carry for the same
 * column of the next call, so that lines shift by less than a pixel. The free functions are the
 * plain loops; the shearer classes hold only a width in bytes and pass their rows either to these
 * or to the vector forms in sse2. A row shear keeps its carry in a local, while a column shear
 * keeps one carry per column in the caller's buffer, so its calls must follow the order of the
 * lines. Buffers go back to the shearer that lent them.
 */
#include "imaging/core/kernels/row_shearers_p.h"

#include <algorithm>
#include <cstdlib>

namespace Pixa {
// With T[v] = v / 4, the row {100, 200} and carry 0 become {125, 150}: 200 keeps 150 and hands 50
// on, 100 keeps 75 and gains the 50. The share of the leftmost sample, 25 here, leaves the row.
void shearRow8(uint8_t* destination, const uint8_t* source, const uint8_t* table, int width,
               uint8_t carry)
{
    for (int i = width - 1; i >= 0; --i) {
        // Read before destination[i] is written, so the row can also be sheared in place.
        const uint8_t p = source[i];
        const uint8_t share = table[p];
        destination[i] = uint8_t(p - share + carry);
        carry = share;
    }
}

void shearRow32(uint32_t* destination, const uint32_t* source, const uint8_t* table, int pixels,
                uint32_t carry)
{
    for (int i = pixels - 1; i >= 0; --i) {
        const uint32_t p = source[i];
        const uint32_t share = tableWord(p, table);
        // One subtraction serves four bytes, so no byte's share may exceed the byte and no byte's
        // sum may pass 255, or a borrow or carry would spill into the next colour. Tables of the
        // form floor(f * v) with f from 0 to 1 keep both rules.
        destination[i] = carry - share + p;
        carry = share;
    }
}

void shearColumns8(uint8_t* destination, const void* const* rows, const int* rowIndex,
                   const uint8_t* tables, uint8_t* carry, int width)
{
    // Each column has its own block of 256 entries, hence the step of tables; carry[x] is read
    // before it is replaced, so it must hold a value before the first line.
    for (int x = 0; x < width; ++x, tables += 256) {
        const uint8_t v = static_cast<const uint8_t*>(rows[rowIndex[x]])[x];
        destination[x] = uint8_t(v - tables[v] + carry[x]);
        carry[x] = tables[v];
    }
}

void shearColumns32(uint32_t* destination, const void* const* rows, const int* rowIndex,
                    const uint8_t* tables, uint32_t* carry, int pixels)
{
    // The block belongs to the pixel, not to the byte: all four bytes of column x use the same 256
    // entries.
    for (int x = 0; x < pixels; ++x, tables += 256) {
        const uint32_t v = static_cast<const uint32_t*>(rows[rowIndex[x]])[x];
        const uint32_t share = tableWord(v, tables);
        destination[x] = v - share + carry[x];
        carry[x] = share;
    }
}

void shearColumnsByFactors32(uint32_t* destination, const void* const* rows, const int* rowIndex,
                             const uint16_t* factors, uint32_t* carry, int pixels)
{
    // Four factors per pixel, one for each byte. A factor is at most 65535, so a share never
    // exceeds its byte and the subtraction cannot borrow.
    for (int x = 0; x < pixels; ++x, factors += 4) {
        const uint32_t v = static_cast<const uint32_t*>(rows[rowIndex[x]])[x];
        const uint32_t share = factorWord(v, factors);
        destination[x] = v - share + carry[x];
        carry[x] = share;
    }
}

// Finds one 16-bit multiplier that reproduces the whole table as (v * factor) >> 16. For T[v] = v
// / 4 the first shortfall is at v = 4, which gives 65539 / 4 = 16384, and no later entry raises
// it. On false, factor is left untouched.
bool fractionFactor(const unsigned char table[256], uint16_t& factor)
{
    // Every v asks for a factor in [65536 T[v] / v, 65536 (T[v] + 1) / v): the
    // smallest the lower ends allow, if no upper end is below it. A lower end is
    // divided out only where the factor so far falls short of it.
    uint32_t lowest = 0;
    // Starts at 1 because v is a divisor. The products fit 32 bits, being at most 255 * 255 *
    // 65536.
    for (uint32_t v = 1; v < 256; ++v)
        if ((v * lowest) >> 16 < table[v])
            lowest = (65536 * uint32_t(table[v]) + v - 1) / v;
    // The identity table ends here: T[1] = 1 already asks for 65536.
    if (lowest > 0xFFFF)
        return false;
    // Every entry checked, without a branch each: the loop becomes vector code.
    uint32_t differ = 0;
    // Includes v = 0, so a table with a nonzero first entry is refused.
    for (uint32_t v = 0; v < 256; ++v)
        differ |= ((v * lowest) >> 16) ^ table[v];
    if (differ != 0)
        return false;
    factor = uint16_t(lowest);
    return true;
}

void RowShearer::shearColumnsByFactors(uint32_t* destination, const void* const* rows, const int* rowIndex,
                                       const uint16_t* factors, uint32_t* carry, int pixels)
{
    shearColumnsByFactors32(destination, rows, rowIndex, factors, carry, pixels);
}

}  // namespace Pixa

using namespace Pixa;

namespace {

// The bytes come unset, and the column shears read a carry before writing it, so the borrower has
// to fill the buffer first.
void* heapBuffer(int size)
{
    return size > 0 ? std::malloc(size_t(size)) : nullptr;
}

}  // namespace

// Lending depends on the row width, not only on the size asked for: a shearer for 1025 bytes takes
// even small buffers from the heap.
EightBitRowShearer::EightBitRowShearer(int width)
    : m_width(width), m_internal(width <= kInternalShearBuffer)
{
}

void EightBitRowShearer::shearRow(void* destination, const void* source,
                                  const unsigned char* table)
{
    shearRow8(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), table,
              m_width);
}

void EightBitRowShearer::shearColumns(void* destination, const void* const* rows,
                                      const int* rowIndex, const unsigned char* tables,
                                      void* carry)
{
    shearColumns8(static_cast<uint8_t*>(destination), rows, rowIndex, tables,
                  static_cast<uint8_t*>(carry), m_width);
}

void* EightBitRowShearer::allocateBuffer(int size)
{
    // The own buffer serves one borrower at a time and never more than it holds.
    if (m_internal && !m_lent && size <= kInternalShearBuffer) {
        m_lent = true;
        return m_buffer;
    }
    return heapBuffer(size);
}

void EightBitRowShearer::releaseBuffer(void* buffer)
{
    // The address alone tells the two origins apart; a null from heapBuffer ends in free, which
    // ignores it.
    if (buffer == m_buffer)
        m_lent = false;
    else
        std::free(buffer);
}

// Unlike the base form, the last sample receives its own share back: 200 with T[v] = v / 4 stays
// 200, where the base gives 150.
void EightBitRowMMXShearer::shearRow(void* destination, const void* source,
                                     const unsigned char* table)
{
    sse2::shearRow8(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source),
                    table, m_width);
}

// Does not lend m_buffer, so releaseBuffer can free whatever it is given. A size of 20 is rounded
// up to 32.
void* EightBitRowSSE2Shearer::allocateBuffer(int size)
{
    if (size <= 0)
        return nullptr;
    // aligned_alloc wants a multiple of the alignment.
    return std::aligned_alloc(16, (size_t(size) + 15) & ~size_t(15));
}

void EightBitRowSSE2Shearer::releaseBuffer(void* buffer)
{
    std::free(buffer);
}

void ThirtyTwoBitRowShearer::shearRow(void* destination, const void* source,
                                      const unsigned char* table)
{
    // m_width counts bytes and the loop counts pixels.
    shearRow32(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source), table,
               m_width / 4);
}

void ThirtyTwoBitRowShearer::shearColumns(void* destination, const void* const* rows,
                                          const int* rowIndex, const unsigned char* tables,
                                          void* carry)
{
    shearColumns32(static_cast<uint32_t*>(destination), rows, rowIndex, tables,
                   static_cast<uint32_t*>(carry), m_width / 4);
}

void* ThirtyTwoBitRowShearer::allocateBuffer(int size)
{
    return heapBuffer(size);
}

void ThirtyTwoBitRowShearer::releaseBuffer(void* buffer)
{
    std::free(buffer);
}

void ThirtyTwoBitRowMMXShearer::shearColumnsByFactors(uint32_t* destination, const void* const* rows,
                                                      const int* rowIndex, const uint16_t* factors,
                                                      uint32_t* carry, int pixels)
{
    sse2::shearColumnsByFactors32(destination, rows, rowIndex, factors, carry, pixels);
}

void ThirtyTwoBitRowMMXShearer::shearRow(void* destination, const void* source,
                                         const unsigned char* table)
{
    sse2::shearRow32(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source),
                     table, m_width / 4);
}
