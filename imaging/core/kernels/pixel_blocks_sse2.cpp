// The SSE2 twins of the plain block routines: sixteen bytes per step, the pixels that do
// not fill a step done one by one. The plain forms in pixel_blocks.cpp are their oracle.
#include "imaging/core/kernels/pixel_blocks_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pixa::sse2 {

#if defined(__SSE2__)
namespace {

template <class Pixel>
constexpr int kPerStep = int(16 / sizeof(Pixel));

template <class Pixel>
__m128i broadcast(Pixel value)
{
    Pixel lanes[kPerStep<Pixel>];
    for (Pixel& lane : lanes)
        lane = value;
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
}

// All ones in every pixel lane whose two operands are equal.
template <class Pixel>
__m128i lanesEqual(__m128i a, __m128i b)
{
    if constexpr (sizeof(Pixel) == 1)
        return _mm_cmpeq_epi8(a, b);
    else if constexpr (sizeof(Pixel) == 2)
        return _mm_cmpeq_epi16(a, b);
    else if constexpr (sizeof(Pixel) == 4)
        return _mm_cmpeq_epi32(a, b);
    else {
        // No 64-bit compare in SSE2: both 32-bit halves must agree.
        const __m128i halves = _mm_cmpeq_epi32(a, b);
        return _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
    }
}

}  // namespace

template <class Pixel>
void fillPixels(Pixel* destination, Pixel value, int count)
{
    const __m128i pattern = broadcast(value);
    auto* d = reinterpret_cast<__m128i*>(destination);
    int k = 0;
    for (; k + 4 * kPerStep<Pixel> <= count; k += 4 * kPerStep<Pixel>, d += 4) {
        _mm_storeu_si128(d, pattern);
        _mm_storeu_si128(d + 1, pattern);
        _mm_storeu_si128(d + 2, pattern);
        _mm_storeu_si128(d + 3, pattern);
    }
    for (; k + kPerStep<Pixel> <= count; k += kPerStep<Pixel>)
        _mm_storeu_si128(d++, pattern);
    for (; k < count; ++k)
        destination[k] = value;
}

template <class Pixel>
void copyUnlessKey(Pixel* destination, const Pixel* source, int count, Pixel key, Pixel mask)
{
    const __m128i keys = broadcast(key);
    const __m128i masks = broadcast(mask);
    int k = 0;
    for (; k + kPerStep<Pixel> <= count; k += kPerStep<Pixel>) {
        auto* d = reinterpret_cast<__m128i*>(destination + k);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k));
        const __m128i keep = lanesEqual<Pixel>(_mm_and_si128(s, masks), keys);
        const __m128i old = _mm_loadu_si128(d);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, s)));
    }
    plain::copyUnlessKey(destination + k, source + k, count - k, key, mask);
}

#else

template <class Pixel>
void fillPixels(Pixel* destination, Pixel value, int count)
{
    plain::fillPixels(destination, value, count);
}

template <class Pixel>
void copyUnlessKey(Pixel* destination, const Pixel* source, int count, Pixel key, Pixel mask)
{
    plain::copyUnlessKey(destination, source, count, key, mask);
}

#endif

PIXA_INSTANTIATE_BLOCK_ROUTINES

}  // namespace Pixa::sse2
