// The vector twins of the TIFF pixel loops: sixteen pixels a step.

#include "formats/raster/tiff/tiff_pixel_kernels_p.h"

#if VEXI_HAS_TWINS

#include <tmmintrin.h>

namespace PixaFormats {

VEXI_TWIN_SSSE3 void widenRgbToRgbaSsse3(const uint8_t* rgb, size_t pixels, uint8_t* rgba)
{
    // An index of -1 makes the shuffle write zero, leaving every fourth byte clear for the alpha
    // to be ORed in.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    // Each step loads exactly the 48 bytes of its sixteen pixels, so nothing past the row is read.
    for (; i + 16 <= pixels; i += 16, rgb += 48, rgba += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
        const __m128i pixels0 = a;
        // Pixels 4 to 7 start at byte 12: the last 4 bytes of a, then the first 8 of b that the
        // shuffle uses.
        const __m128i pixels4 = _mm_alignr_epi8(b, a, 12);
        const __m128i pixels8 = _mm_alignr_epi8(c, b, 8);
        // Pixels 12 to 15 are bytes 36 to 47, and c starts at byte 32, so its first 4 bytes are
        // dropped.
        const __m128i pixels12 = _mm_srli_si128(c, 4);
        auto* out = reinterpret_cast<__m128i*>(rgba);
        _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(pixels0, spread), alpha));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(pixels4, spread), alpha));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(pixels8, spread), alpha));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_shuffle_epi8(pixels12, spread), alpha));
    }
    // The pointers have already advanced, so the plain loop takes only the last 0 to 15 pixels.
    widenRgbToRgbaPlain(rgb, pixels - i, rgba);
}

VEXI_TWIN_SSSE3 void narrowRgbaToRgbSsse3(const uint8_t* rgba, size_t pixels, uint8_t* rgb)
{
    // Each register ends up with 12 colour bytes and 4 zero bytes on top, so shifted neighbours
    // can be joined by OR.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t i = 0;
    // Every step reads its 64 bytes before it writes 48, so rgb may be rgba itself.
    for (; i + 16 <= pixels; i += 16, rgba += 64, rgb += 48) {
        const auto* in = reinterpret_cast<const __m128i*>(rgba);
        const __m128i q0 = _mm_shuffle_epi8(_mm_loadu_si128(in), pack);
        const __m128i q1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), pack);
        const __m128i q2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), pack);
        const __m128i q3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), pack);
        auto* out = reinterpret_cast<__m128i*>(rgb);
        _mm_storeu_si128(out, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
        // Four groups of 12 bytes fill three registers: q0 with 4 bytes of q1, the other 8 of q1
        // with 8 of q2, then the last 4 of q2 with all of q3.
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
    }
    // Also sound in place: for 20 pixels the tail reads from byte 64 and writes from byte 48.
    narrowRgbaToRgbPlain(rgba, pixels - i, rgb);
}

}  // namespace PixaFormats

#endif
