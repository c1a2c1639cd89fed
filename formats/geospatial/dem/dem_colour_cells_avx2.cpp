// The AVX2 twin of the DEM colouring on interpolated ramps: four cells at a time, each
// channel of the four in a register of doubles. The plain form in dem_colour_cells.cpp is
// its oracle: every sum, product and truncation here is the plain form's, in its order.
#include "formats/geospatial/dem/dem_colour_cells_p.h"

#include "formats/geospatial/dem/dem_row_iterators.h"

#include <cstring>

#if VEXI_HAS_TWINS
#include <immintrin.h>

namespace PixaFormats {

namespace {

// Channel B of four packed colours, one 32-bit lane each.
template <int B>
VEXI_TWIN_AVX2 inline __m128i channelLanes(__m128i colours)
{
    constexpr char z = char(0x80);
    return _mm_shuffle_epi8(colours, _mm_setr_epi8(B, z, z, z, 4 + B, z, z, z, 8 + B, z, z, z, 12 + B, z, z, z));
}

// int(factor * lane) for four lanes, the product in doubles.
VEXI_TWIN_AVX2 inline __m128i scaledLanes4(__m128i lanes, __m256d factor)
{
    return _mm256_cvttpd_epi32(_mm256_mul_pd(factor, _mm256_cvtepi32_pd(lanes)));
}

// Channel B of the colours from towards to by frac.
template <int B>
VEXI_TWIN_AVX2 inline __m128i interpolatedLanes(__m128i from, __m128i to, __m256d frac)
{
    const __m128i start = channelLanes<B>(from);
    return _mm_add_epi32(start, scaledLanes4(_mm_sub_epi32(channelLanes<B>(to), start), frac));
}

// Ramps of up to eight colours are looked up in a register; longer ones gathered.
template <bool InRegister>
VEXI_TWIN_AVX2 inline __m128i coloursAt(const uint8_t* ramp, __m256i table, __m128i index)
{
    if constexpr (InRegister)
        return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(table, _mm256_castsi128_si256(index)));
    else
        return _mm_i32gather_epi32(reinterpret_cast<const int*>(ramp), index, 4);
}

template <bool Shaded, bool InRegister>
VEXI_TWIN_AVX2 void colourFours(const DemRampView& ramp, const float* centre, const double* values,
                                const double* shades, int64_t count, uint8_t* rgba)
{
    alignas(32) int32_t entries[8] = {};
    if constexpr (InRegister)
        std::memcpy(entries, ramp.c, 4 * size_t(ramp.last + 1));
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(entries));
    int32_t voidColour;
    std::memcpy(&voidColour, ramp.c, 4);
    const __m128i colour0 = _mm_set1_epi32(voidColour);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1);
    const __m256d last = _mm256_set1_pd(double(ramp.last));
    const __m256d lower = _mm256_set1_pd(ramp.lower), step = _mm256_set1_pd(ramp.step);
    const bool divides = ramp.step > 0;
    const __m128i lastIndex = _mm_set1_epi32(ramp.last);
    // The 64-bit lanes of a mask of doubles as 32-bit lanes.
    const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    // Channel-major bytes (four reds, four greens, ...) back to cell-major.
    const __m128i cellMajor = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (int64_t i = 0; i < count; i += 4) {
        const __m256d v = _mm256_loadu_pd(values + i);
        const __m256d t = divides ? _mm256_add_pd(_mm256_div_pd(_mm256_sub_pd(v, lower), step), one) : one;
        // The plain form's void cases: no value, no place on the ramp, a shade out of 0-1.
        __m256d ok = _mm256_and_pd(_mm256_cmp_pd(v, v, _CMP_ORD_Q), _mm256_cmp_pd(t, t, _CMP_ORD_Q));
        __m256d shade = one;
        if constexpr (Shaded) {
            shade = _mm256_loadu_pd(shades + i);
            ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(shade, zero, _CMP_GE_OQ),
                                                 _mm256_cmp_pd(shade, one, _CMP_LE_OQ)));
        }
        // Clamped to 1..last; a NaN becomes 1, whose colour the mask discards.
        const __m256d placed = _mm256_min_pd(_mm256_max_pd(t, one), last);
        const __m128i i0 = _mm256_cvttpd_epi32(placed);
        const __m256d frac = _mm256_sub_pd(placed, _mm256_cvtepi32_pd(i0));
        // Where placed is whole, frac is 0 and the next colour adds nothing, as the plain
        // form's colour i0 with itself.
        const __m128i i1 = _mm_min_epi32(_mm_add_epi32(i0, _mm_set1_epi32(1)), lastIndex);
        const __m128i from = coloursAt<InRegister>(ramp.c, table, i0);
        const __m128i to = coloursAt<InRegister>(ramp.c, table, i1);
        __m128i red = interpolatedLanes<0>(from, to, frac);
        __m128i green = interpolatedLanes<1>(from, to, frac);
        __m128i blue = interpolatedLanes<2>(from, to, frac);
        const __m128i alpha = interpolatedLanes<3>(from, to, frac);
        if constexpr (Shaded) {
            red = scaledLanes4(red, shade);
            green = scaledLanes4(green, shade);
            blue = scaledLanes4(blue, shade);
        }
        // Every lane lies in 0-255.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(red, green), _mm_packs_epi32(blue, alpha));
        const __m128i okLanes =
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(ok), evenLanes));
        const __m128i coloured = _mm_blendv_epi8(colour0, _mm_shuffle_epi8(bytes, cellMajor), okLanes);
        // Void cells keep what the row holds.
        const __m128 cells = _mm_loadu_ps(centre + i + 1);
        const __m128i here = _mm_castps_si128(_mm_cmpord_ps(cells, cells));
        __m128i* out = reinterpret_cast<__m128i*>(rgba + 4 * i);
        _mm_storeu_si128(out, _mm_blendv_epi8(_mm_loadu_si128(out), coloured, here));
    }
}

}  // namespace

VEXI_TWIN_AVX2 void colourDemInterpolatedCellsAvx2(const DemRampView& ramp, bool shaded, const float* centre,
                                                   const double* values, const double* shades, int64_t count,
                                                   uint8_t* rgba)
{
    const int64_t fours = count / 4 * 4;
    const bool inRegister = ramp.last < 8;
    if (shaded)
        inRegister ? colourFours<true, true>(ramp, centre, values, shades, fours, rgba)
                   : colourFours<true, false>(ramp, centre, values, shades, fours, rgba);
    else
        inRegister ? colourFours<false, true>(ramp, centre, values, shades, fours, rgba)
                   : colourFours<false, false>(ramp, centre, values, shades, fours, rgba);
    colourDemCellsPlain(ramp, DemVizRowIterator::kInterpolated, shaded, centre + fours, values + fours,
                        shaded ? shades + fours : shades, count - fours, rgba + 4 * fours);
}

}  // namespace PixaFormats

#endif
