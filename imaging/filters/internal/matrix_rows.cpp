/*
 * Computes the inner pixels of a filtered row in long runs, either as a median or as a weighted
 * sum divided by the matrix's divisor. filterInteriorRow chooses the routine: medians go straight
 * to the output, while sums are first written to a scratch row and then divided and clamped to
 * bytes in a second pass. A bound on the largest possible sum decides between 16-bit sums, 32-bit
 * sums and refusing the matrix. The helpers do no bounds checks of their own and rely on the
 * caller's range.
 */
#include "imaging/filters/internal/matrix_rows_p.h"

#include "imaging/filters/internal/convolve_matrix.h"

#include <algorithm>
#include <cstdlib>

namespace InternalFilters {
namespace {

// The largest magnitude a sum of weight x value can reach.
int64_t largestSum(const int32_t* weights, int count)
{
    int64_t total = 0;
    // Widening before llabs matters for INT32_MIN, whose magnitude does not fit 32 bits. A centre
    // weight of 8 with eight weights of -1 totals 16, giving a bound of 4080.
    for (int i = 0; i < count; ++i)
        total += std::llabs(int64_t(weights[i]));
    return total * 255;
}

uint8_t clampToByte(int32_t v)
{
    return uint8_t(std::min(std::max(v, 0), 255));
}

void sums3x3(const int32_t* weights, const unsigned char* const* rows, int first, int last,
             int32_t* __restrict sums)
{
    // Weights are stored row by row, so w0 to w2 belong to the row above the pixel and w6 to w8 to
    // the row below. No partial sum can overflow, because filterInteriorRow has already limited
    // the bound to INT32_MAX.
    const int32_t w0 = weights[0], w1 = weights[1], w2 = weights[2];
    const int32_t w3 = weights[3], w4 = weights[4], w5 = weights[5];
    const int32_t w6 = weights[6], w7 = weights[7], w8 = weights[8];
    const unsigned char* __restrict a = rows[0];
    const unsigned char* __restrict b = rows[1];
    const unsigned char* __restrict c = rows[2];
    for (int x = first; x <= last; ++x)
        sums[x] = w0 * a[x - 1] + w1 * a[x] + w2 * a[x + 1] + w3 * b[x - 1] + w4 * b[x] + w5 * b[x + 1] +
                  w6 * c[x - 1] + w7 * c[x] + w8 * c[x + 1];
}

// The same where every sum fits 16 bits: stored as 16-bit values, the sums are worked out
// in 16-bit lanes (the wrap-around of the narrower lanes cannot change a sum that fits),
// twice as many pixels at a time.
void sums3x3Narrow(const int32_t* weights, const unsigned char* const* rows, int first, int last,
                   int16_t* __restrict sums)
{
    // Narrowing loses nothing here: a bound below 2^15 means the weights' magnitudes total at most
    // 128.
    const int16_t w0 = int16_t(weights[0]), w1 = int16_t(weights[1]), w2 = int16_t(weights[2]);
    const int16_t w3 = int16_t(weights[3]), w4 = int16_t(weights[4]), w5 = int16_t(weights[5]);
    const int16_t w6 = int16_t(weights[6]), w7 = int16_t(weights[7]), w8 = int16_t(weights[8]);
    const unsigned char* __restrict a = rows[0];
    const unsigned char* __restrict b = rows[1];
    const unsigned char* __restrict c = rows[2];
    for (int x = first; x <= last; ++x)
        sums[x] = int16_t(w0 * a[x - 1] + w1 * a[x] + w2 * a[x + 1] + w3 * b[x - 1] + w4 * b[x] + w5 * b[x + 1] +
                          w6 * c[x - 1] + w7 * c[x] + w8 * c[x + 1]);
}

void divideNarrowSums(const int16_t* __restrict sums, int first, int last, int divisor, unsigned char* __restrict out)
{
    if (divisor == 1) {
        for (int x = first; x <= last; ++x)
            out[x] = clampToByte(sums[x]);
        return;
    }
    // Each 16-bit sum is exact as a float, and the caller admits only divisors below 2^24 in
    // magnitude. A sum of 1000 over 9 gives 111.1 and is stored as 111; -50 over 9 truncates to -5
    // and is clamped to 0.
    const float d = float(divisor);
    for (int x = first; x <= last; ++x)
        out[x] = clampToByte(int32_t(float(sums[x]) / d));
}

// Any size: one pass over the row per weight that is not 0.
void sumsAnySize(const ConvolveMatrix& matrix, const unsigned char* const* rows, int first, int last,
                 int32_t* __restrict sums)
{
    const int columns = matrix.numColumns();
    const int half = columns / 2;
    // The scratch row still holds the sums of an earlier row, and the passes below only add to it.
    std::fill(sums + first, sums + last + 1, 0);
    for (int r = 0; r < matrix.numRows(); ++r)
        for (int c = 0; c < columns; ++c) {
            const int32_t w = matrix.weights()[r * columns + c];
            if (w == 0)
                continue;
            // Shifting the pointer lines up in[x] with the pixel under column c: in a matrix five
            // columns wide, column 0 reads pixel x - 2.
            const unsigned char* __restrict in = rows[r] + c - half;
            for (int x = first; x <= last; ++x)
                sums[x] += w * in[x];
        }
}

// The quotient truncated toward zero. For sums below 2^24 in magnitude a float quotient
// truncates to the same integer as the exact one (its rounding error stays below the
// distance 1/divisor to the next integer), and unlike an integer division it runs many
// pixels at a time.
void divideSums(const int32_t* __restrict sums, int first, int last, int divisor, bool floatExact,
                unsigned char* __restrict out)
{
    if (divisor == 1) {
        for (int x = first; x <= last; ++x)
            out[x] = clampToByte(sums[x]);
    } else if (floatExact) {
        const float d = float(divisor);
        for (int x = first; x <= last; ++x)
            out[x] = clampToByte(int32_t(float(sums[x]) / d));
    } else {
        // Here a float could round the sum or the divisor, so the slower integer division is used;
        // it also truncates toward zero.
        for (int x = first; x <= last; ++x)
            out[x] = clampToByte(sums[x] / divisor);
    }
}

// Leaves the smaller value in a and the larger in b. The minimum is kept aside because a is still
// needed to find the maximum.
inline void order(uint8_t& a, uint8_t& b)
{
    const uint8_t low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The fifth of nine values by a fixed exchange network, which vectorises over x.
void median3x3(const unsigned char* const* rows, int first, int last, unsigned char* __restrict out)
{
    const unsigned char* __restrict a = rows[0];
    const unsigned char* __restrict b = rows[1];
    const unsigned char* __restrict c = rows[2];
    for (int x = first; x <= last; ++x) {
        uint8_t p0 = a[x - 1], p1 = a[x], p2 = a[x + 1];
        uint8_t p3 = b[x - 1], p4 = b[x], p5 = b[x + 1];
        uint8_t p6 = c[x - 1], p7 = c[x], p8 = c[x + 1];
        // These three lines sort each row's triple, so that p0, p3 and p6 are the smallest values,
        // p1, p4 and p7 the middle ones and p2, p5 and p8 the largest.
        order(p1, p2); order(p4, p5); order(p7, p8);
        order(p0, p1); order(p3, p4); order(p6, p7);
        order(p1, p2); order(p4, p5); order(p7, p8);
        // From here only three candidates matter: p6 becomes the largest of the smallest values,
        // p4 the median of the middle ones and p2 the smallest of the largest. The median of those
        // three is the median of all nine, and the last exchanges leave it in p4.
        order(p0, p3); order(p5, p8); order(p4, p7);
        order(p3, p6); order(p1, p4); order(p2, p5);
        order(p4, p7); order(p4, p2); order(p6, p4);
        order(p4, p2);
        out[x] = p4;
    }
}

void medianAnySize(const ConvolveMatrix& matrix, const unsigned char* const* rows, int first, int last,
                   unsigned char* out)
{
    const int rowCount = matrix.numRows();
    const int columns = matrix.numColumns();
    const int half = columns / 2;
    std::vector<uint8_t> cells(size_t(rowCount) * size_t(columns));
    // For 25 cells this is index 12, the thirteenth smallest. The iterator stays good for the
    // whole row because cells is never resized.
    const auto middle = cells.begin() + (std::ptrdiff_t(cells.size()) - 1) / 2;
    for (int x = first; x <= last; ++x) {
        auto at = cells.begin();
        for (int r = 0; r < rowCount; ++r)
            at = std::copy_n(rows[r] + x - half, columns, at);
        // Only the middle element has to land in its sorted place, which is cheaper than a full
        // sort. The shuffled cells do no harm, as the next pixel overwrites them all.
        std::nth_element(cells.begin(), middle, cells.end());
        out[x] = *middle;
    }
}

}  // namespace

bool filterInteriorRow(const ConvolveMatrix& matrix, const unsigned char* const* rows, int first,
                       int last, unsigned char* out, std::vector<int32_t>& sums,
                       std::vector<int16_t>& narrowSums)
{
    if (last < first)
        return true;
    const bool square3 = matrix.numRows() == 3 && matrix.numColumns() == 3;
    // Medians are settled before the bound is worked out, since they use neither weights nor
    // divisor.
    if (matrix.isMedian()) {
        if (square3)
            median3x3(rows, first, last, out);
        else
            medianAnySize(matrix, rows, first, last, out);
        return true;
    }
    const int count = matrix.numRows() * matrix.numColumns();
    const int64_t largest = largestSum(matrix.weights(), count);
    // Refusing here, before any output is written, lets the caller start the row afresh pixel by
    // pixel.
    if (largest > INT32_MAX)
        return false;
    const int divisor = matrix.divisor();
    // Weights totalling 128 in magnitude reach 32640 and still fit int16_t; a total of 129 reaches
    // 32895 and takes the 32-bit path.
    if (square3 && largest < (int64_t(1) << 15) && std::llabs(int64_t(divisor)) < (int64_t(1) << 24)) {
        if (narrowSums.size() < size_t(last) + 1)
            narrowSums.resize(size_t(last) + 1);
        sums3x3Narrow(matrix.weights(), rows, first, last, narrowSums.data());
        divideNarrowSums(narrowSums.data(), first, last, divisor, out);
        return true;
    }
    // Sums are indexed by the pixel's own x, not from first, so the row needs last + 1 cells. It
    // never shrinks, which spares later rows the allocation.
    if (sums.size() < size_t(last) + 1)
        sums.resize(size_t(last) + 1);
    if (square3)
        sums3x3(matrix.weights(), rows, first, last, sums.data());
    else
        sumsAnySize(matrix, rows, first, last, sums.data());
    // Integers below 2^24 in magnitude convert to float exactly, so both the sums and the divisor
    // must stay under that limit.
    const bool floatExact = largest < (int64_t(1) << 24) && std::llabs(int64_t(divisor)) < (int64_t(1) << 24);
    divideSums(sums.data(), first, last, divisor, floatExact, out);
    return true;
}

}  // namespace InternalFilters
