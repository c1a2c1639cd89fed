// The AVX2 twins of the resampling loops: four samples per register, one fused
// multiply-add per tap. The plain forms in resample_rows.cpp are their oracle.
#include "imaging/filters/transform/resample_rows_p.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/cpu.h"

#if VEXI_HAS_TWINS
#include <immintrin.h>
#endif

namespace Pixa::avx2 {

#if VEXI_HAS_TWINS
namespace {

// Four consecutive bytes as four doubles.
VEXI_TWIN_AVX2 inline __m256d loadSamples(const uint8_t* p)
{
    int32_t word;
    std::memcpy(&word, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}

// Four accumulators as four int32 samples: truncated and clamped to 0..255.
VEXI_TWIN_AVX2 inline __m128i samplesOf(__m256d acc)
{
    acc = _mm256_min_pd(_mm256_max_pd(acc, _mm256_setzero_pd()), _mm256_set1_pd(255));
    return _mm256_cvttpd_epi32(acc);
}

VEXI_TWIN_AVX2 inline void storeSamples(uint8_t* out, __m128i samples)
{
    const __m128i words = _mm_packs_epi32(samples, samples);
    const __m128i bytes = _mm_packus_epi16(words, words);
    const int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &word, 4);
}

// The same for the horizontal pass, which widens one pixel per tap: each byte goes into
// the low bits of 2^52 and 2^52 is taken away again, exactly the byte.
VEXI_TWIN_AVX2 inline __m256d loadRowPixel(const uint8_t* p)
{
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m256d magic = _mm256_set1_pd(4503599627370496.0);
    const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(word));
    return _mm256_sub_pd(_mm256_or_pd(_mm256_castsi256_pd(wide), magic), magic);
}

// The taps from..count-1 of one list added to its accumulator, in order.
VEXI_TWIN_AVX2 inline __m256d addRowTaps(__m256d acc, const uint8_t* in, const ContributionList& list, int from)
{
    for (int k = from; k < list.count; ++k) {
        const Contribution& tap = list.entries[k];
        acc = _mm256_fmadd_pd(loadRowPixel(in + 4 * ptrdiff_t(tap.pixel)), _mm256_set1_pd(double(tap.weight)),
                              acc);
    }
    return acc;
}

}  // namespace

VEXI_TWIN_AVX2 void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out,
                                   const uint8_t* runs)
{
    const __m256d half = _mm256_set1_pd(0.5);
    int i = 0;
    // Four output pixels at a time, each accumulator over its own taps in their order: the
    // sums are the one-at-a-time sums, and the four chains of additions overlap.
    for (; i + 4 <= width; i += 4) {
        const ContributionList* l = lists + i;
        const int common = std::min(std::min(l[0].count, l[1].count), std::min(l[2].count, l[3].count));
        __m256d acc0 = half, acc1 = half, acc2 = half, acc3 = half;
        if (runs && runs[i / 4]) {
            // A scale whose phase repeats gives neighbours the same weights on runs of
            // pixels: each weight is widened once for the four, and the lists' pixels are
            // counted instead of read.
            const uint8_t* p0 = in + 4 * ptrdiff_t(l[0].entries[0].pixel);
            const uint8_t* p1 = in + 4 * ptrdiff_t(l[1].entries[0].pixel);
            const uint8_t* p2 = in + 4 * ptrdiff_t(l[2].entries[0].pixel);
            const uint8_t* p3 = in + 4 * ptrdiff_t(l[3].entries[0].pixel);
            for (int k = 0; k < common; ++k) {
                const __m256d w = _mm256_set1_pd(double(l[0].entries[k].weight));
                acc0 = _mm256_fmadd_pd(loadRowPixel(p0 + 4 * ptrdiff_t(k)), w, acc0);
                acc1 = _mm256_fmadd_pd(loadRowPixel(p1 + 4 * ptrdiff_t(k)), w, acc1);
                acc2 = _mm256_fmadd_pd(loadRowPixel(p2 + 4 * ptrdiff_t(k)), w, acc2);
                acc3 = _mm256_fmadd_pd(loadRowPixel(p3 + 4 * ptrdiff_t(k)), w, acc3);
            }
        } else {
            for (int k = 0; k < common; ++k) {
                const Contribution& t0 = l[0].entries[k];
                const Contribution& t1 = l[1].entries[k];
                const Contribution& t2 = l[2].entries[k];
                const Contribution& t3 = l[3].entries[k];
                acc0 = _mm256_fmadd_pd(loadRowPixel(in + 4 * ptrdiff_t(t0.pixel)), _mm256_set1_pd(double(t0.weight)),
                                       acc0);
                acc1 = _mm256_fmadd_pd(loadRowPixel(in + 4 * ptrdiff_t(t1.pixel)), _mm256_set1_pd(double(t1.weight)),
                                       acc1);
                acc2 = _mm256_fmadd_pd(loadRowPixel(in + 4 * ptrdiff_t(t2.pixel)), _mm256_set1_pd(double(t2.weight)),
                                       acc2);
                acc3 = _mm256_fmadd_pd(loadRowPixel(in + 4 * ptrdiff_t(t3.pixel)), _mm256_set1_pd(double(t3.weight)),
                                       acc3);
            }
        }
        acc0 = addRowTaps(acc0, in, l[0], common);
        acc1 = addRowTaps(acc1, in, l[1], common);
        acc2 = addRowTaps(acc2, in, l[2], common);
        acc3 = addRowTaps(acc3, in, l[3], common);
        const __m128i low = _mm_packs_epi32(samplesOf(acc0), samplesOf(acc1));
        const __m128i high = _mm_packs_epi32(samplesOf(acc2), samplesOf(acc3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * ptrdiff_t(i)), _mm_packus_epi16(low, high));
    }
    for (; i < width; ++i)
        storeSamples(out + 4 * ptrdiff_t(i), samplesOf(addRowTaps(half, in, lists[i], 0)));
}

VEXI_TWIN_AVX2 void resampleColumns(const uint8_t* const* rows, const Contribution* taps, int count,
                               int begin, int end, uint8_t* out)
{
    const __m256d half = _mm256_set1_pd(0.5);
    int b = begin;
    for (; b + 16 <= end; b += 16) {
        __m256d acc0 = half, acc1 = half, acc2 = half, acc3 = half;
        for (int k = 0; k < count; ++k) {
            const __m256d weight = _mm256_set1_pd(double(taps[k].weight));
            const uint8_t* p = rows[k] + b;
            acc0 = _mm256_fmadd_pd(loadSamples(p), weight, acc0);
            acc1 = _mm256_fmadd_pd(loadSamples(p + 4), weight, acc1);
            acc2 = _mm256_fmadd_pd(loadSamples(p + 8), weight, acc2);
            acc3 = _mm256_fmadd_pd(loadSamples(p + 12), weight, acc3);
        }
        const __m128i low = _mm_packs_epi32(samplesOf(acc0), samplesOf(acc1));
        const __m128i high = _mm_packs_epi32(samplesOf(acc2), samplesOf(acc3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), _mm_packus_epi16(low, high));
    }
    for (; b + 4 <= end; b += 4) {
        __m256d acc = half;
        for (int k = 0; k < count; ++k)
            acc = _mm256_fmadd_pd(loadSamples(rows[k] + b), _mm256_set1_pd(double(taps[k].weight)), acc);
        storeSamples(out + b, samplesOf(acc));
    }
    plain::resampleColumns(rows, taps, count, b, end, out);
}

#else

// Never chosen where AVX2 does not exist; the plain forms stand in.
void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out,
                    const uint8_t* runs)
{
    plain::resampleRgbRow(in, lists, width, out, runs);
}

void resampleColumns(const uint8_t* const* rows, const Contribution* taps, int count, int begin,
                     int end, uint8_t* out)
{
    plain::resampleColumns(rows, taps, count, begin, end, out);
}

#endif

}  // namespace Pixa::avx2
