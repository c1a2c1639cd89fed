// The SSE2 twin of the plain column block: square blocks of as many lines as a vector
// holds pixels, turned in registers, so that every row takes a whole vector per block
// instead of one pixel per line. Columns and lines that do not fill a block go pixel by
// pixel, as the plain form does them; the plain form is the oracle of this one.
#include "imaging/core/kernels/column_blocks_p.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pixa::sse2 {

#if defined(__SSE2__)
namespace {

template <class Pixel>
constexpr int kLanes = int(16 / sizeof(Pixel));

// Interleaves the pixels of a and b: the low or the high halves.
template <class Pixel>
inline __m128i interleaveLow(__m128i a, __m128i b)
{
    if constexpr (sizeof(Pixel) == 1)
        return _mm_unpacklo_epi8(a, b);
    else if constexpr (sizeof(Pixel) == 2)
        return _mm_unpacklo_epi16(a, b);
    else if constexpr (sizeof(Pixel) == 4)
        return _mm_unpacklo_epi32(a, b);
    else
        return _mm_unpacklo_epi64(a, b);
}

template <class Pixel>
inline __m128i interleaveHigh(__m128i a, __m128i b)
{
    if constexpr (sizeof(Pixel) == 1)
        return _mm_unpackhi_epi8(a, b);
    else if constexpr (sizeof(Pixel) == 2)
        return _mm_unpackhi_epi16(a, b);
    else if constexpr (sizeof(Pixel) == 4)
        return _mm_unpackhi_epi32(a, b);
    else
        return _mm_unpackhi_epi64(a, b);
}

// Turns a square of kLanes vectors: pixel j of vector i goes to pixel i of vector j.
// Each round interleaves vector i with vector i + kLanes / 2; as many rounds as the
// lanes take bits give the turned square.
template <class Pixel>
inline void transpose(__m128i (&v)[kLanes<Pixel>])
{
    constexpr int n = kLanes<Pixel>;
    for (int round = 1; round < n; round *= 2) {
        __m128i next[n];
        for (int i = 0; i < n / 2; ++i) {
            next[2 * i] = interleaveLow<Pixel>(v[i], v[i + n / 2]);
            next[2 * i + 1] = interleaveHigh<Pixel>(v[i], v[i + n / 2]);
        }
        for (int i = 0; i < n; ++i)
            v[i] = next[i];
    }
}

}  // namespace

template <class Pixel>
void copyColumnBlock(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns, int line,
                     int count, unsigned char* const* rows, std::ptrdiff_t position, int step)
{
    constexpr int n = kLanes<Pixel>;
    const ColumnBlockFrame<Pixel> frame(tile, bytesPerLine, column, columnStep, columns, line, rows, position, step);
    const std::ptrdiff_t stride = frame.stride;
    const int blockColumns = columns - columns % n;
    const int blockLines = count - count % n;
    constexpr int kLinesAhead = 16;
    for (int k = 0; k < blockLines; k += n) {
        const Pixel* source = frame.first + std::ptrdiff_t(k) * stride;
        if (k + kLinesAhead < count)
            for (int i = 0; i < n; ++i)
                __builtin_prefetch(source + (kLinesAhead + i) * stride + (columnStep < 0 ? -(columns - 1) : 0));
        // Written rows run backwards when step is -1: taking the lines bottom up turns the
        // vectors to suit, and the stores start at the block's lowest position.
        const std::ptrdiff_t at = step > 0 ? k : -k - (n - 1);
        for (int c = 0; c < blockColumns; c += n) {
            // Columns that run to the left are loaded from their leftmost pixel: the vector
            // turned out of lane j belongs to the row of column n - 1 - j of the group.
            const Pixel* from = source + (columnStep > 0 ? c : -c - (n - 1));
            __m128i v[n];
            for (int i = 0; i < n; ++i) {
                const int lineOfLane = step > 0 ? i : n - 1 - i;
                v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + lineOfLane * stride));
            }
            transpose<Pixel>(v);
            for (int j = 0; j < n; ++j) {
                Pixel* row = frame.out[c + (columnStep > 0 ? j : n - 1 - j)];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), v[j]);
            }
        }
        frame.copyPixels(blockColumns, k, k + n);
    }
    frame.copyPixels(0, blockLines, count);
}

template void copyColumnBlock<uint8_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                       std::ptrdiff_t, int);
template void copyColumnBlock<uint16_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                        std::ptrdiff_t, int);
template void copyColumnBlock<uint32_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                        std::ptrdiff_t, int);
template void copyColumnBlock<uint64_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                        std::ptrdiff_t, int);
#endif

}  // namespace Pixa::sse2
