/*
 * Computes resampled bytes as weighted sums of source bytes, along a row through one contribution
 * list per output pixel, or down columns through an array of row pointers. The pick functions
 * choose between plain and AVX2 kernels of the same signature, and sharedTapRuns marks groups of
 * four outputs with matching weights. The alpha variants handle fully transparent taps separately,
 * so that their colour does not bleed into a mixed result.
 */
#include "imaging/filters/transform/resample_rows_p.h"

#include "imaging/core/kernels/pixel_blocks_p.h"
#include "platform/cpu.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Pixa {
namespace {

const uint8_t* pixelAddress(const uint8_t* row, int index)
{
    // The index is widened before use, so that byte offsets beyond the int range do not overflow.
    return row + 4 * ptrdiff_t(index);
}

// The plain rule for the four bytes of one RGB pixel.
template <class PixelOf>
void resamplePixel(const Contribution* taps, int count, PixelOf pixelOf, uint8_t* out)
{
    // The sums start at the rounding term: 10 and 20 at weights of 0.5 reach 15.5 before sampleOf.
    double acc[4] = {0.5, 0.5, 0.5, 0.5};
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = pixelOf(k);
        const double w = taps[k].weight;
        for (int c = 0; c < 4; ++c)
            acc[c] += p[c] * w;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = sampleOf(acc[c]);
}

// The tap nearest to k, looking right first, whose pixel is not transparent; the caller
// knows that there is one.
template <class PixelOf>
int nearestOpaqueTap(int k, int count, PixelOf pixelOf)
{
    // The loop has no end of its own, so calling it with only transparent taps would never return.
    // At equal distance the right tap wins.
    for (int d = 1;; ++d) {
        if (k + d < count && pixelOf(k + d)[3] != 0)
            return k + d;
        if (k - d >= 0 && pixelOf(k - d)[3] != 0)
            return k - d;
    }
}

// Alpha above this after accumulation makes the pixel opaque; below, transparent.
constexpr uint8_t kOpaqueAbove = 108;
// How hard a transparent tap pulls the alpha down, per unit of weight.
constexpr double kTransparentPull = 10;

template <class PixelOf>
void resampleAlphaPixel(const Contribution* taps, int count, PixelOf pixelOf, uint8_t* out)
{
    int transparent = 0;
    for (int k = 0; k < count; ++k)
        transparent += pixelOf(k)[3] == 0;
    if (transparent == 0) {
        resamplePixel(taps, count, pixelOf, out);
        return;
    }
    // With nothing opaque to borrow from, the weights are ignored and the first tap's colour is
    // kept under alpha 0.
    if (transparent == count) {
        const uint8_t* first = pixelOf(0);
        out[0] = first[0];
        out[1] = first[1];
        out[2] = first[2];
        out[3] = 0;
        return;
    }
    double acc[4] = {0.5, 0.5, 0.5, 0.5};
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = pixelOf(k);
        const double w = taps[k].weight;
        if (p[3] != 0) {
            for (int c = 0; c < 4; ++c)
                acc[c] += p[c] * w;
        } else {
            // Opaque and transparent taps at 0.5 each give 0.5 + 127.5 - 5 = 123, which ends
            // opaque; at 0.4 and 0.6 they give 0.5 + 102 - 6 = 96.5, which ends transparent.
            acc[3] -= kTransparentPull * w;
            // The nearest opaque colour stands in at the transparent tap's weight, so the colour
            // weights keep their full sum and the edge does not darken.
            const uint8_t* lender = pixelOf(nearestOpaqueTap(k, count, pixelOf));
            for (int c = 0; c < 3; ++c)
                acc[c] += lender[c] * w;
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = sampleOf(acc[c]);
    out[3] = sampleOf(acc[3]) > kOpaqueAbove ? 255 : 0;
}

}  // namespace

namespace {

bool resampleTwinsUsable()
{
    // Both pickers ask this one test, so the row and column kernels come from the same set.
    return VEXI_HAS_TWINS && vectorKernelsUsable() && platform::cpuSupports(platform::kCpuAvx2 | platform::kCpuFma);
}

}  // namespace

ResampleRowKernel pickResampleRowKernel()
{
    return resampleTwinsUsable() ? avx2::resampleRgbRow : plain::resampleRgbRow;
}

// Holds one flag per whole group of four outputs: a width of 10 gives two flags, and the last two
// outputs have none.
std::vector<uint8_t> sharedTapRuns(const ContributionList* lists, int width)
{
    std::vector<uint8_t> runs(size_t(std::max(width, 0) / 4), 0);
    for (size_t g = 0; g < runs.size(); ++g) {
        const ContributionList* l = lists + 4 * g;
        const int common = std::min(std::min(l[0].count, l[1].count), std::min(l[2].count, l[3].count));
        // Only the taps all four lists have are compared, weights bit by bit, and each list's
        // pixels must be consecutive. Lists starting at pixels 5, 7, 9 and 11 still qualify when
        // their weights match.
        bool shared = true;
        for (int k = 0; k < common && shared; ++k)
            for (int j = 0; j < 4 && shared; ++j)
                shared = std::memcmp(&l[j].entries[k].weight, &l[0].entries[k].weight, sizeof(float)) == 0 &&
                         l[j].entries[k].pixel == l[j].entries[0].pixel + k;
        runs[g] = shared ? 1 : 0;
    }
    return runs;
}

ResampleColumnsKernel pickResampleColumnsKernel()
{
    return resampleTwinsUsable() ? avx2::resampleColumns : plain::resampleColumns;
}

namespace plain {

void resampleGrayRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out)
{
    // Output is written while later pixels still read the input, so the two rows must not overlap.
    for (int i = 0; i < width; ++i) {
        const ContributionList& list = lists[i];
        double acc = 0.5;
        for (int k = 0; k < list.count; ++k)
            acc += in[list.entries[k].pixel] * double(list.entries[k].weight);
        out[i] = sampleOf(acc);
    }
}

// The last parameter is unused here and keeps the signature equal to that of the AVX2 kernel.
void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out, const uint8_t*)
{
    for (int i = 0; i < width; ++i) {
        const ContributionList& list = lists[i];
        const auto pixelOf = [&](int k) { return pixelAddress(in, list.entries[k].pixel); };
        resamplePixel(list.entries, list.count, pixelOf, out + 4 * ptrdiff_t(i));
    }
}

void resampleColumns(const uint8_t* const* rows, const Contribution* taps, int count, int begin,
                     int end, uint8_t* out)
{
    // The range counts bytes, not pixels, so a row of four-byte pixels needs an end of four times
    // its width.
    for (int b = begin; b < end; ++b) {
        double acc = 0.5;
        for (int k = 0; k < count; ++k)
            acc += rows[k][b] * double(taps[k].weight);
        out[b] = sampleOf(acc);
    }
}

}  // namespace plain

void resampleRgbAlphaRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out)
{
    for (int i = 0; i < width; ++i) {
        const ContributionList& list = lists[i];
        const auto pixelOf = [&](int k) { return pixelAddress(in, list.entries[k].pixel); };
        resampleAlphaPixel(list.entries, list.count, pixelOf, out + 4 * ptrdiff_t(i));
    }
}

void resampleRgbAlphaColumns(const uint8_t* const* rows, const Contribution* taps, int count,
                             int width, uint8_t* out)
{
    // Every column uses the same taps, and their pixel fields are not read: rows[k] must already
    // be the row that belongs to taps[k].
    for (int x = 0; x < width; ++x) {
        const auto pixelOf = [&](int k) { return pixelAddress(rows[k], x); };
        resampleAlphaPixel(taps, count, pixelOf, out + 4 * ptrdiff_t(x));
    }
}

bool hasTransparentPixel(const uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x)
        if (row[4 * ptrdiff_t(x) + 3] == 0)
            return true;
    return false;
}

}  // namespace Pixa
