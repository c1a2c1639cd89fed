// The AVX2 twins of the resampling loops: four samples per register, one fused
// multiply-add per tap. The plain forms in resample_rows.cpp are their oracle.
#include "imaging/filters/transform/resample_rows_p.h"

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

}  // namespace

VEXI_TWIN_AVX2 void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width,
                              uint8_t* out)
{
    const __m256d half = _mm256_set1_pd(0.5);
    for (int i = 0; i < width; ++i) {
        const ContributionList& list = lists[i];
        __m256d acc = half;
        for (int k = 0; k < list.count; ++k) {
            const Contribution& tap = list.entries[k];
            const __m256d weight = _mm256_set1_pd(double(tap.weight));
            acc = _mm256_fmadd_pd(loadSamples(in + 4 * ptrdiff_t(tap.pixel)), weight, acc);
        }
        storeSamples(out + 4 * ptrdiff_t(i), samplesOf(acc));
    }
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
void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out)
{
    plain::resampleRgbRow(in, lists, width, out);
}

void resampleColumns(const uint8_t* const* rows, const Contribution* taps, int count, int begin,
                     int end, uint8_t* out)
{
    plain::resampleColumns(rows, taps, count, begin, end, out);
}

#endif

}  // namespace Pixa::avx2
