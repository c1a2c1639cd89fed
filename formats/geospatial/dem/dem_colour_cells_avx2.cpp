// The AVX2 twins of the DEM shading and of the colouring on interpolated ramps: four cells
// at a time, each channel of the four in a register of doubles. The plain forms in
// dem_colour_cells.cpp are their oracles: every sum, product, root, quotient and
// truncation here is the plain form's, in its order, and none is fused.
#include "formats/geospatial/dem/dem_colour_cells_p.h"

#include "formats/geospatial/dem/dem_row_iterators.h"

#include <cstring>

#if VEXI_HAS_TWINS
#include <immintrin.h>

// AVX2 without FMA: a product added to a sum would otherwise be fused and rounded once,
// unlike the plain form's.
#define DEM_TWIN_AVX2 __attribute__((target("avx2")))

namespace PixaFormats {

namespace {

// Channel B of four packed colours, one 32-bit lane each.
template <int B>
DEM_TWIN_AVX2 inline __m128i channelLanes(__m128i colours)
{
    constexpr char z = char(0x80);
    return _mm_shuffle_epi8(colours, _mm_setr_epi8(B, z, z, z, 4 + B, z, z, z, 8 + B, z, z, z, 12 + B, z, z, z));
}

// int(factor * lane) for four lanes, the product in doubles.
DEM_TWIN_AVX2 inline __m128i scaledLanes4(__m128i lanes, __m256d factor)
{
    return _mm256_cvttpd_epi32(_mm256_mul_pd(factor, _mm256_cvtepi32_pd(lanes)));
}

// Channel B of the colours from towards to by frac.
template <int B>
DEM_TWIN_AVX2 inline __m128i interpolatedLanes(__m128i from, __m128i to, __m256d frac)
{
    const __m128i start = channelLanes<B>(from);
    return _mm_add_epi32(start, scaledLanes4(_mm_sub_epi32(channelLanes<B>(to), start), frac));
}

// Ramps of up to eight colours are looked up in a register; longer ones gathered.
template <bool InRegister>
DEM_TWIN_AVX2 inline __m128i coloursAt(const uint8_t* ramp, __m256i table, __m128i index)
{
    if constexpr (InRegister)
        return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(table, _mm256_castsi128_si256(index)));
    else
        return _mm_i32gather_epi32(reinterpret_cast<const int*>(ramp), index, 4);
}

// Four cells of a padded profile as doubles.
DEM_TWIN_AVX2 inline __m256d elevations4(const float* at)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(at));
}

// The cells, or the stand-ins where they lie outside their profile or are void.
DEM_TWIN_AVX2 inline __m256d orElse4(__m256d cells, __m256d standIns)
{
    return _mm256_blendv_pd(standIns, cells, _mm256_cmp_pd(cells, cells, _CMP_ORD_Q));
}

template <bool Shaded, bool InRegister>
DEM_TWIN_AVX2 void colourFours(const DemRampView& ramp, const float* centre, const double* values,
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

DEM_TWIN_AVX2 void colourDemInterpolatedCellsAvx2(const DemRampView& ramp, bool shaded, const float* centre,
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

DEM_TWIN_AVX2 void shadeDemCellsAvx2(const DemShadeView& view, const float* west, const float* centre,
                                      const float* east, int64_t start, int64_t end, double* shades)
{
    const __m256d k = _mm256_set1_pd(view.k), ax = _mm256_set1_pd(view.ax), ay = _mm256_set1_pd(view.ay);
    const __m256d nz2 = _mm256_set1_pd(view.nz * view.nz), lz = _mm256_set1_pd(view.nz * view.light[2]);
    const __m256d lx = _mm256_set1_pd(view.light[0]), ly = _mm256_set1_pd(view.light[1]);
    const __m256d one = _mm256_set1_pd(1), half = _mm256_set1_pd(0.5);
    int64_t c = start;
    for (; c + 4 <= end; c += 4) {
        const __m256d z = elevations4(centre + c + 1);
        const __m256d e = orElse4(elevations4(east + c + 1), z), w = orElse4(elevations4(west + c + 1), z);
        const __m256d n = orElse4(elevations4(centre + c + 2), z), s = orElse4(elevations4(centre + c), z);
        const __m256d nx = _mm256_mul_pd(ax, _mm256_mul_pd(k, _mm256_sub_pd(e, w)));
        const __m256d ny = _mm256_mul_pd(ay, _mm256_mul_pd(k, _mm256_sub_pd(n, s)));
        const __m256d length =
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, nx), _mm256_mul_pd(ny, ny)), nz2));
        const __m256d lit = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, lx), _mm256_mul_pd(ny, ly)), lz);
        _mm256_storeu_pd(shades + (c - start), _mm256_mul_pd(_mm256_sub_pd(one, _mm256_div_pd(lit, length)), half));
    }
    shadeDemCellsPlain(view, west, centre, east, c, end, shades + (c - start));
}

}  // namespace PixaFormats

#undef DEM_TWIN_AVX2

#endif
