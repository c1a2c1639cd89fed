#include "formats/geospatial/dem/dem_colour_cells_p.h"

#include "formats/geospatial/dem/dem_row_iterators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace PixaFormats {

namespace {

// The four channels of a ramp colour as 32-bit lanes.
inline __m128i rampChannels(const uint8_t* colour)
{
    int32_t packed;
    std::memcpy(&packed, colour, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
}

// int(factor * lane) for each 32-bit lane, the product in doubles as the scalar form's.
inline __m128i scaledLanes(__m128i lanes, double factor)
{
    const __m128d f = _mm_set1_pd(factor);
    const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(f, _mm_cvtepi32_pd(lanes)));
    const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(f, _mm_cvtepi32_pd(_mm_shuffle_epi32(lanes, 0x0e))));
    return _mm_unpacklo_epi64(low, high);
}

// Colours one cell: the ramp's colour for the value (stepped, or interpolated between
// its neighbours), then its red, green and blue scaled by the shade. Each channel's sum
// and product is the one a channel-by-channel loop makes, four channels at a time.
template <int RampMode, bool Shaded>
inline void colourCell(const DemRampView& ramp, double value, double shade, uint8_t* rgba)
{
    const uint8_t* c = ramp.c;
    // Values that cannot be had (a spacing or exaggeration beyond floats) show as void;
    // values beyond the ramp's bounds take its first or last colour.
    if (!(value == value) || !(shade >= 0 && shade <= 1)) {
        std::memcpy(rgba, c, 4);
        return;
    }
    __m128i lanes;
    if constexpr (RampMode == DemVizRowIterator::kShadeGradient && Shaded) {
        // The second colour towards the third by the shade; alpha the second's.
        const __m128i from = rampChannels(c + 4);
        lanes = _mm_add_epi32(from, scaledLanes(_mm_sub_epi32(rampChannels(c + 8), from), shade));
        rgba[0] = uint8_t(_mm_cvtsi128_si32(lanes));
        rgba[1] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 4)));
        rgba[2] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 8)));
        rgba[3] = c[7];
        return;
    } else if constexpr (RampMode == DemVizRowIterator::kInterpolated) {
        double t = ramp.step > 0 ? (value - ramp.lower) / ramp.step + 1 : 1;
        // A ramp bound of a header's infinite elevation places no value (infinity over
        // infinity): void, rather than a colour index out of a NaN.
        if (!(t == t)) {
            std::memcpy(rgba, c, 4);
            return;
        }
        t = std::clamp(t, 1.0, double(ramp.last));
        const int i0 = int(t);
        const int i1 = std::min(i0 + (double(i0) < t ? 1 : 0), ramp.last);
        const __m128i from = rampChannels(c + 4 * i0);
        lanes = _mm_add_epi32(from, scaledLanes(_mm_sub_epi32(rampChannels(c + 4 * i1), from), t - i0));
    } else {
        // Stepped, and a shade gradient without shading.
        const double t = ramp.step > 0 ? std::floor((value - ramp.lower) / ramp.step) + 1 : 1;
        if (!(t == t)) {
            std::memcpy(rgba, c, 4);
            return;
        }
        const int i = int(std::clamp(t, 1.0, double(ramp.last)));
        if constexpr (!Shaded) {
            std::memcpy(rgba, c + 4 * i, 4);
            return;
        }
        lanes = rampChannels(c + 4 * i);
    }
    if constexpr (Shaded) {
        // Alpha keeps its lane.
        const __m128i alpha = _mm_set_epi32(-1, 0, 0, 0);
        lanes = _mm_or_si128(_mm_and_si128(alpha, lanes), _mm_andnot_si128(alpha, scaledLanes(lanes, shade)));
    }
    // Every lane lies in 0-255.
    const __m128i words = _mm_packs_epi32(lanes, lanes);
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(rgba, &packed, 4);
}

template <int RampMode, bool Shaded>
void colourCells(const DemRampView& ramp, const float* centre, const double* values, const double* shades,
                 int64_t count, uint8_t* rgba)
{
    for (int64_t i = 0; i < count; ++i)
        if (centre[i + 1] == centre[i + 1])  // void: left as it is
            colourCell<RampMode, Shaded>(ramp, values[i], Shaded ? shades[i] : 1.0, rgba + 4 * i);
}

}  // namespace

void colourDemCellsPlain(const DemRampView& ramp, int rampMode, bool shaded, const float* centre,
                         const double* values, const double* shades, int64_t count, uint8_t* rgba)
{
    const auto run = [&](auto colourRow) { colourRow(ramp, centre, values, shades, count, rgba); };
    if (rampMode == DemVizRowIterator::kShadeGradient)
        shaded ? run(colourCells<DemVizRowIterator::kShadeGradient, true>)
               : run(colourCells<DemVizRowIterator::kShadeGradient, false>);
    else if (rampMode == DemVizRowIterator::kInterpolated)
        shaded ? run(colourCells<DemVizRowIterator::kInterpolated, true>)
               : run(colourCells<DemVizRowIterator::kInterpolated, false>);
    else
        shaded ? run(colourCells<DemVizRowIterator::kStepped, true>)
               : run(colourCells<DemVizRowIterator::kStepped, false>);
}

void shadeDemCellsPlain(const DemShadeView& view, const float* west, const float* centre, const float* east,
                        int64_t start, int64_t end, double* shades)
{
    // Two cells at a time, each lane's sums and products those of the one-cell form below,
    // in its order.
    const double k = view.k, ax = view.ax, ay = view.ay, nz = view.nz;
    const std::array<double, 3> light = view.light;
    const auto orElse = [](float cell, double standIn) { return cell == cell ? double(cell) : standIn; };
    const auto cell = [&](int64_t c) {
        const double z = centre[c + 1];
        const double gx = k * (orElse(east[c + 1], z) - orElse(west[c + 1], z));
        const double gy = k * (orElse(centre[c + 2], z) - orElse(centre[c], z));
        const double nx = ax * gx;
        const double ny = ay * gy;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        return (1 - (nx * light[0] + ny * light[1] + nz * light[2]) / length) / 2;
    };
    const auto cells = [](const float* at) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
    };
    const auto orElsePair = [](__m128d cell, __m128d standIn) {
        const __m128d here = _mm_cmpord_pd(cell, cell);
        return _mm_or_pd(_mm_and_pd(here, cell), _mm_andnot_pd(here, standIn));
    };
    const __m128d kk = _mm_set1_pd(k), axx = _mm_set1_pd(ax), ayy = _mm_set1_pd(ay);
    const __m128d nz2 = _mm_set1_pd(nz * nz), lz = _mm_set1_pd(nz * light[2]);
    const __m128d lx = _mm_set1_pd(light[0]), ly = _mm_set1_pd(light[1]);
    // Halving by a product is exactly the division's halving, at a fraction of its cost.
    const __m128d one = _mm_set1_pd(1), half = _mm_set1_pd(0.5);
    int64_t c = start;
    for (; c + 2 <= end; c += 2) {
        const __m128d z = cells(centre + c + 1);
        const __m128d e = orElsePair(cells(east + c + 1), z), w = orElsePair(cells(west + c + 1), z);
        const __m128d n = orElsePair(cells(centre + c + 2), z), s = orElsePair(cells(centre + c), z);
        const __m128d gx = _mm_mul_pd(kk, _mm_sub_pd(e, w));
        const __m128d gy = _mm_mul_pd(kk, _mm_sub_pd(n, s));
        const __m128d nx = _mm_mul_pd(axx, gx);
        const __m128d ny = _mm_mul_pd(ayy, gy);
        const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), nz2));
        const __m128d lit = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, lx), _mm_mul_pd(ny, ly)), lz);
        _mm_storeu_pd(shades + (c - start), _mm_mul_pd(_mm_sub_pd(one, _mm_div_pd(lit, length)), half));
    }
    for (; c < end; ++c)
        shades[c - start] = cell(c);
}

void shadeDemCells(bool twin, const DemShadeView& view, const float* west, const float* centre, const float* east,
                   int64_t start, int64_t end, double* shades)
{
#if VEXI_HAS_TWINS
    if (twin) {
        shadeDemCellsAvx2(view, west, centre, east, start, end, shades);
        return;
    }
#else
    (void)twin;
#endif
    shadeDemCellsPlain(view, west, centre, east, start, end, shades);
}

bool demColourTwinUsable()
{
    return VEXI_HAS_TWINS && platform::cpuSupports(platform::kCpuAvx2);
}

void colourDemCells(bool twin, const DemRampView& ramp, int rampMode, bool shaded, const float* centre,
                    const double* values, const double* shades, int64_t count, uint8_t* rgba)
{
#if VEXI_HAS_TWINS
    if (twin && rampMode == DemVizRowIterator::kInterpolated) {
        colourDemInterpolatedCellsAvx2(ramp, shaded, centre, values, shades, count, rgba);
        return;
    }
#else
    (void)twin;
#endif
    colourDemCellsPlain(ramp, rampMode, shaded, centre, values, shades, count, rgba);
}

}  // namespace PixaFormats
