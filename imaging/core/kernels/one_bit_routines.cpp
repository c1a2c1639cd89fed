/*
 * Moves stretches of bits between rows at arbitrary bit offsets, in plain or mirrored order, and
 * either replaces destination bits or ORs into them. The public copies choose operation and
 * direction as template arguments of blitBits, which advances both row pointers to the first byte
 * concerned. From there blit walks the destination bytes: a masked head, whole words or bytes, a
 * masked tail. It asks ForwardBits or MirroredBits for source bits, and these read through
 * BitSpan, which knows where the source ends. setBits follows the same head, middle and tail
 * without a source.
 */
#include "imaging/core/kernels/one_bit_routines_p.h"

#include <cstring>

namespace Pixa {
namespace {

uint64_t loadBigEndian(const uint8_t* p)
{
    // memcpy accepts any alignment. On a little-endian host the swap puts p[0] in the top byte, so
    // shifting the word left drops the earliest pixels first.
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

void storeBigEndian(uint8_t* p, uint64_t w)
{
    w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

uint64_t reverseBits(uint64_t x)
{
    // The swap reverses the byte order; the steps below then exchange single bits, pairs and
    // nibbles within the bytes, so bit i ends at 63 - i.
    x = __builtin_bswap64(x);
    x = (x >> 1 & 0x5555555555555555ull) | (x & 0x5555555555555555ull) << 1;
    x = (x >> 2 & 0x3333333333333333ull) | (x & 0x3333333333333333ull) << 2;
    return (x >> 4 & 0x0F0F0F0F0F0F0F0Full) | (x & 0x0F0F0F0F0F0F0F0Full) << 4;
}

uint8_t reverseBits(uint8_t x)
{
    // The value starts in the lowest byte, so its reversal ends in the highest: 0x01 gives 0x80 <<
    // 56, and the shift brings back 0x80.
    return uint8_t(reverseBits(uint64_t(x)) >> 56);
}

// The source stretch that a blit reads: bits first .. last of row, where nothing outside
// the bytes holding them may be touched.
struct BitSpan {
    const uint8_t* row;
    int64_t last;  // first is 0..7: the row pointer is moved to the first byte

    // Eight bits from bit p on; bits outside the stretch come out as anything, bytes
    // outside it are not read.
    uint8_t byteFrom(int64_t p) const
    {
        // p may be negative, and the shift then rounds down: p = -3 gives b = -1 and r = 5, so
        // row[0] >> 3 fills the low five bits and nothing before the row is read. That is why the
        // two bytes are range-checked separately.
        const int64_t b = p >> 3;
        const int r = int(p & 7);
        unsigned v = 0;
        if (b >= 0 && b <= last >> 3)
            v = unsigned(row[b]) << r;
        if (r != 0 && b + 1 >= 0 && b + 1 <= last >> 3)
            v |= row[b + 1] >> (8 - r);
        return uint8_t(v);
    }
    // Sixty-four bits from bit p on, all inside the stretch.
    uint64_t wordFrom(int64_t p) const
    {
        const int64_t b = p >> 3;
        const int r = int(p & 7);
        uint64_t w = loadBigEndian(row + b);
        // With r = 0 the word is complete and row[b + 8] may lie past the stretch. Otherwise bit p
        // + 63 is in that ninth byte, so reading it stays inside.
        if (r != 0)
            w = w << r | row[b + 8] >> (8 - r);
        return w;
    }
};

// Destination bit t (counted from the destination's first byte) receives source bit
// origin + t.
struct ForwardBits {
    BitSpan span;
    int64_t origin;

    uint8_t byteAt(int64_t j) const { return span.byteFrom(origin + 8 * j); }
    uint64_t wordAt(int64_t j) const { return span.wordFrom(origin + 8 * j); }
    // With a byte-aligned origin, whole bytes move unchanged.
    const uint8_t* alignedBytes(int64_t j) const
    {
        return (origin & 7) == 0 ? span.row + (origin >> 3) + j : nullptr;
    }
};

// Destination bit t receives source bit origin - t.
struct MirroredBits {
    BitSpan span;
    int64_t origin;

    uint8_t byteAt(int64_t j) const { return reverseBits(span.byteFrom(origin - 8 * j - 7)); }
    uint64_t wordAt(int64_t j) const { return reverseBits(span.wordFrom(origin - 8 * j - 63)); }
    const uint8_t* alignedBytes(int64_t) const { return nullptr; }
};

enum class BitOp { kReplace, kOr };

template <BitOp op>
void applyByte(uint8_t& d, uint8_t bits, uint8_t mask)
{
    if constexpr (op == BitOp::kReplace)
        d = uint8_t((d & ~mask) | (bits & mask));
    else
        d |= uint8_t(bits & mask);
}

template <BitOp op>
void applyWord(uint8_t* d, uint64_t bits)
{
    if constexpr (op == BitOp::kOr)
        bits |= loadBigEndian(d);
    storeBigEndian(d, bits);
}

template <BitOp op>
void applyBytes(uint8_t* d, const uint8_t* s, int64_t n)
{
    if constexpr (op == BitOp::kReplace) {
        std::memmove(d, s, size_t(n));
    } else {
        for (int64_t k = 0; k < n; ++k)
            d[k] |= s[k];
    }
}

// Writes bits first .. first + count - 1 of destination (first 0..7) from source.
template <BitOp op, class Source>
void blit(uint8_t* d, int first, int64_t count, const Source& source)
{
    // Counted from the top bit of d[0]. For first = 3 and count = 20, end is 23, fullEnd 2,
    // headMask 0x1F and tailMask 0xFE: five bits go to byte 0, eight to byte 1, seven to byte 2.
    const int64_t end = first + count;
    const int64_t fullEnd = end >> 3;  // bytes before it are whole, from byte 1 on
    const uint8_t headMask = uint8_t(0xFF >> first);
    const uint8_t tailMask = uint8_t(0xFF00 >> (end & 7));
    if (fullEnd == 0) {
        applyByte<op>(d[0], source.byteAt(0), uint8_t(headMask & tailMask));
        return;
    }
    int64_t j = 0;
    if (first != 0)
        applyByte<op>(d[j++], source.byteAt(0), headMask);
    if (const uint8_t* s = source.alignedBytes(j)) {
        applyBytes<op>(d + j, s, fullEnd - j);
        j = fullEnd;
    }
    // The head must be done before this loop: wordAt checks no range, and a forward origin below
    // 0, which needs first above 0, is only made up for from byte 1 on.
    for (; j + 8 <= fullEnd; j += 8)
        applyWord<op>(d + j, source.wordAt(j));
    for (; j < fullEnd; ++j)
        applyByte<op>(d[j], source.byteAt(j), 0xFF);
    // Without the test, a stretch ending on a byte boundary would touch the byte after it.
    if (end & 7)
        applyByte<op>(d[fullEnd], source.byteAt(fullEnd), tailMask);
}

template <BitOp op, bool mirrored>
void blitBits(void* destination, int64_t destinationBit, const void* source, int64_t sourceBit,
              int64_t count)
{
    if (count <= 0)
        return;
    auto* d = static_cast<uint8_t*>(destination) + (destinationBit >> 3);
    const int first = int(destinationBit & 7);
    // For sourceBit = 13 and count = 10 the row starts at byte 1 and last is 5 + 9 = 14. The
    // mirrored origin last + first makes destination bit first receive source bit last.
    const BitSpan span{static_cast<const uint8_t*>(source) + (sourceBit >> 3),
                       (sourceBit & 7) + count - 1};
    if constexpr (mirrored)
        blit<op>(d, first, count, MirroredBits{span, span.last + first});
    else
        blit<op>(d, first, count, ForwardBits{span, (sourceBit & 7) - first});
}

}  // namespace

void setBits(void* row, int value, int64_t first, int64_t count)
{
    if (count <= 0)
        return;
    auto* d = static_cast<uint8_t*>(row) + (first >> 3);
    const uint8_t fill = value ? 0xFF : 0x00;
    const int64_t end = (first & 7) + count;
    const uint8_t headMask = uint8_t(0xFF >> (first & 7));
    const uint8_t tailMask = uint8_t(0xFF00 >> (end & 7));
    if (end <= 8) {
        // For end = 8, tailMask is 0xFF00 narrowed to 0, which would write nothing, so 0xFF stands
        // in for it.
        applyByte<BitOp::kReplace>(d[0], fill, uint8_t(headMask & (end == 8 ? 0xFF : tailMask)));
        return;
    }
    int64_t j = 0;
    if (first & 7)
        applyByte<BitOp::kReplace>(d[j++], fill, headMask);
    std::memset(d + j, fill, size_t((end >> 3) - j));
    if (end & 7)
        applyByte<BitOp::kReplace>(d[end >> 3], fill, tailMask);
}

void copyBits(void* destination, int64_t destinationBit, const void* source, int64_t sourceBit,
              int64_t count)
{
    blitBits<BitOp::kReplace, false>(destination, destinationBit, source, sourceBit, count);
}

void copyOnes(void* destination, int64_t destinationBit, const void* source, int64_t sourceBit,
              int64_t count)
{
    blitBits<BitOp::kOr, false>(destination, destinationBit, source, sourceBit, count);
}

void copyBitsMirrored(void* destination, int64_t destinationBit, const void* source,
                      int64_t sourceBit, int64_t count)
{
    blitBits<BitOp::kReplace, true>(destination, destinationBit, source, sourceBit, count);
}

void copyOnesMirrored(void* destination, int64_t destinationBit, const void* source,
                      int64_t sourceBit, int64_t count)
{
    blitBits<BitOp::kOr, true>(destination, destinationBit, source, sourceBit, count);
}

void putBits(void* destination, int64_t first, uint64_t bits, int count)
{
    // Big-endian storage makes the top bit of bits bit 0 of word: 0xA000000000000000 with count 3
    // writes 1, 0, 1. A count above 64 would read past word.
    uint8_t word[8];
    storeBigEndian(word, bits);
    copyBits(destination, first, word, 0, count);
}

}  // namespace Pixa
