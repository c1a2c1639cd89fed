// The AVX2 twin of the column block for 32-bit pixels, the width of colour images:
// squares of eight lines by eight columns turned in registers, each row taking 32 bytes
// per square. What does not fill a square goes pixel by pixel; the plain form is the
// oracle of this one.
#include "imaging/core/kernels/column_blocks_p.h"

#include "platform/cpu.h"

#include <cstdint>

#if VEXI_HAS_TWINS
#include <immintrin.h>
#endif

namespace Pixa::avx2 {

#if VEXI_HAS_TWINS
namespace {

// Pixel j of vector i goes to pixel i of vector j.
VEXI_TWIN_AVX2 inline void transpose8(__m256i (&v)[8])
{
    __m256i t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
    }
    // Within each 128-bit half: u[0..3] hold columns 0..3 (low half) and 4..7 (high half)
    // of lines 0..3, u[4..7] the same of lines 4..7.
    __m256i u[8];
    for (int half = 0; half < 8; half += 4) {
        u[half] = _mm256_unpacklo_epi64(t[half], t[half + 2]);
        u[half + 1] = _mm256_unpackhi_epi64(t[half], t[half + 2]);
        u[half + 2] = _mm256_unpacklo_epi64(t[half + 1], t[half + 3]);
        u[half + 3] = _mm256_unpackhi_epi64(t[half + 1], t[half + 3]);
    }
    for (int j = 0; j < 4; ++j) {
        v[j] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
        v[j + 4] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
    }
}

}  // namespace

VEXI_TWIN_AVX2 void copyColumnBlock32(const unsigned char* tile, int bytesPerLine, int column, int columnStep,
                                      int columns, int line, int count, unsigned char* const* rows,
                                      std::ptrdiff_t position, int step)
{
    using Pixel = uint32_t;
    constexpr int n = 8;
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
        // Backward rows take the lines bottom up and store from the square's lowest position;
        // columns that run to the left load from their leftmost pixel and hand lane j to the
        // row of column n - 1 - j of the group.
        const std::ptrdiff_t at = step > 0 ? k : -k - (n - 1);
        for (int c = 0; c < blockColumns; c += n) {
            const Pixel* from = source + (columnStep > 0 ? c : -c - (n - 1));
            __m256i v[n];
            for (int i = 0; i < n; ++i) {
                const int lineOfLane = step > 0 ? i : n - 1 - i;
                v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + lineOfLane * stride));
            }
            transpose8(v);
            for (int j = 0; j < n; ++j) {
                Pixel* row = frame.out[c + (columnStep > 0 ? j : n - 1 - j)];
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + at), v[j]);
            }
        }
        frame.copyPixels(blockColumns, k, k + n);
    }
    frame.copyPixels(0, blockLines, count);
}
#endif

}  // namespace Pixa::avx2
