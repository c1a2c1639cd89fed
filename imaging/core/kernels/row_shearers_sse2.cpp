// The vector twins of the plain row shears in row_shearers.cpp, which are their oracle
// for every pixel but the last of a row. The table cannot be applied in vector registers,
// so the shares of a stretch of the row are gathered first, a byte at a time, and the
// subtraction and the neighbour's share then go sixteen bytes at a time with saturation.
// Gathering a whole stretch before reading it back keeps the byte stores and the vector
// loads of the same bytes far apart.
#include "imaging/core/kernels/row_shearers_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace Pixa::sse2 {
namespace {

constexpr int kStretch = 1024;  // bytes gathered at a time, a multiple of 16

#if defined(__SSE2__)
template <int size>
__m128i load(const uint8_t* p)
{
    if constexpr (size == 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

template <int size>
void store(uint8_t* p, __m128i v)
{
    if constexpr (size == 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// size bytes: own holds the share of each byte, next that of the same byte of the pixel
// on the right.
template <int size>
void shearBlock(uint8_t* destination, const uint8_t* source, const uint8_t* own,
                const uint8_t* next)
{
    store<size>(destination, _mm_adds_epu8(_mm_subs_epu8(load<size>(source), load<size>(own)),
                                           load<size>(next)));
}
#else
template <int size>
void shearBlock(uint8_t* destination, const uint8_t* source, const uint8_t* own,
                const uint8_t* next)
{
    for (int k = 0; k < size; ++k) {
        const int v = source[k] > own[k] ? source[k] - own[k] : 0;
        destination[k] = uint8_t(std::min(255, v + next[k]));
    }
}
#endif

// Shears bytes lead .. width of a row of pixels of sizeof(Share) bytes, a whole number of
// 8-byte blocks, from the right end. gather(shares, begin, end) stores the shares of the
// pixels of bytes begin .. end. Returns the shares of the pixel at lead, the carry of the
// plain loop on its left.
template <class Share, class Gather>
Share shearBlocks(uint8_t* destination, const uint8_t* source, int lead, int width,
                  Gather gather)
{
    constexpr int pixelBytes = int(sizeof(Share));
    Share shares[kStretch / pixelBytes + 1];
    auto* shareBytes = reinterpret_cast<const uint8_t*>(shares);
    Share next;
    gather(&next, width - pixelBytes, width);  // the last pixel is its own neighbour
    for (int end = width; end > lead;) {
        const int begin = std::max(lead, end - kStretch);
        gather(shares, begin, end);
        shares[(end - begin) / pixelBytes] = next;
        // From the right, so that a destination right of the source stays safe.
        int i = end - begin;
        for (; i >= 16; i -= 16)
            shearBlock<16>(destination + begin + i - 16, source + begin + i - 16,
                           shareBytes + i - 16, shareBytes + i - 16 + pixelBytes);
        if (i == 8)
            shearBlock<8>(destination + begin, source + begin, shareBytes, shareBytes + pixelBytes);
        next = shares[0];
        end = begin;
    }
    return next;
}

// Shares of 8-bit samples: eight source bytes read at once, eight shares stored at once.
void gatherBytes(uint8_t* shares, const uint8_t* source, const uint8_t* table, int begin,
                 int end)
{
    int i = begin;
    for (; i + 8 <= end; i += 8, shares += 8) {
        uint64_t samples, gathered = 0;
        std::memcpy(&samples, source + i, 8);
        for (int b = 0; b < 64; b += 8)
            gathered |= uint64_t(table[samples >> b & 0xFF]) << b;
        std::memcpy(shares, &gathered, 8);
    }
    for (; i < end; ++i)
        *shares++ = table[source[i]];
}

}  // namespace

void shearRow8(uint8_t* destination, const uint8_t* source, const uint8_t* table, int width)
{
    if (width <= 0)
        return;
    const int lead = width % 8;
    const uint8_t carry = shearBlocks<uint8_t>(
        destination, source, lead, width, [&](uint8_t* shares, int begin, int end) {
            gatherBytes(shares, source, table, begin, end);
        });
    Pixa::shearRow8(destination, source, table, lead, carry);
}

void shearRow32(uint32_t* destination, const uint32_t* source, const uint8_t* table, int pixels)
{
    if (pixels <= 0)
        return;
    const int lead = pixels % 2;
    // A table of a fraction, as the shears make, is a multiplication: four pixels' shares
    // at once. Any other table is looked up.
    [[maybe_unused]] uint16_t factor = 0;
    [[maybe_unused]] const bool multiplied = fractionFactor(table, factor);
    const uint32_t carry = shearBlocks<uint32_t>(
        reinterpret_cast<uint8_t*>(destination), reinterpret_cast<const uint8_t*>(source),
        4 * lead, 4 * pixels, [&](uint32_t* shares, int begin, int end) {
            int i = begin / 4;
#if defined(__SSE2__)
            if (multiplied) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i factors = _mm_set1_epi16(short(factor));
                for (; i + 4 <= end / 4; i += 4, shares += 4) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
                    const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), factors);
                    const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), factors);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(shares), _mm_packus_epi16(low, high));
                }
            }
#endif
            for (; i < end / 4; ++i)
                *shares++ = tableWord(source[i], table);
        });
    Pixa::shearRow32(destination, source, table, lead, carry);
}

void shearColumnsByFactors32(uint32_t* destination, const void* const* rows, const int* rowIndex,
                             const uint16_t* factors, uint32_t* carry, int pixels)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= pixels; x += 4) {
        uint32_t samples[4];
        for (int k = 0; k < 4; ++k)
            samples[k] = static_cast<const uint32_t*>(rows[rowIndex[x + k]])[x + k];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
        // Bytes widened to 16 bits, times their factors, the high halves: the shares.
        const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + 4 * x)));
        const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + 4 * x + 8)));
        const __m128i share = _mm_packus_epi16(low, high);
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(carry + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x),
                         _mm_add_epi32(_mm_sub_epi32(v, share), kept));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(carry + x), share);
    }
#endif
    for (; x < pixels; ++x) {
        const uint32_t v = static_cast<const uint32_t*>(rows[rowIndex[x]])[x];
        const uint32_t share = factorWord(v, factors + 4 * x);
        destination[x] = v - share + carry[x];
        carry[x] = share;
    }
}

}  // namespace Pixa::sse2
