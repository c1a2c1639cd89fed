/*
 * Builds MG3 subbands from an image by 5/3 lifting and turns them back into planes, so decoder
 * tests have bands and expected samples made without the decoder. forgeMg3Subbands splits the
 * image level by level, and forgeYiqBands and forgeDcShift can then change the bands in place.
 * referenceMg3Inverse and jpeg2000Inverse53 rebuild the planes by two separately written routes.
 * Band 0 is the coarsest low-pass band; level i owns bands 4i+1 to 4i+4, a residual for its
 * low-pass input followed by three high-pass quarters. Mg3MemoryRowSource serves such bands by
 * row, with counters and a planned failure.
 */
#include "tests/support/mrsid/mg3_wavelet_forge.h"

#include "tests/support/mrsid/component_transform_steps.h"

#include <algorithm>

namespace PixaTest {
namespace {

int64_t floorDiv(int64_t a, int64_t b)
{
    // Integer division cuts toward zero, so the quotient is lowered when a remainder is left and
    // the signs differ: -3 over 2 gives -2, not -1.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// s / divisor rounded to nearest, a tie going to the even quotient.
int64_t nearestEven(int64_t s, int64_t divisor)
{
    // Flooring keeps r between 0 and divisor - 1 for negative s as well. Halving 3 ties at q 1 and
    // goes to 2; halving 1 or -1 gives 0.
    const int64_t q = floorDiv(s, divisor);
    const int64_t r = s - q * divisor;
    if (2 * r > divisor)
        return q + 1;
    if (2 * r == divisor)
        return q + (q & 1);
    return q;
}

// The lifting amounts: predict from the sum of two even neighbours, update from the sum of
// two odd ones.
int64_t predictAmount(int64_t s, bool roundingFlag)
{
    return roundingFlag ? floorDiv(s, 2) : nearestEven(s, 2);
}

int64_t updateAmount(int64_t s, bool roundingFlag)
{
    // The two modes part only on ties: a sum of 2 gives 1 with roundingFlag and 0 without.
    return roundingFlag ? floorDiv(s + 2, 4) : nearestEven(s, 4);
}

// A line of a plane: n samples step apart.
struct Line {
    int32_t* first;
    int32_t n;
    int32_t step;
    int32_t& operator[](int32_t k) const { return first[int64_t(k) * step]; }
    // Whole-sample symmetric extension.
    int32_t mirrored(int32_t k) const
    {
        // One reflection is enough, as lifting reaches one sample past an end at most. It keeps
        // parity (-1 becomes 1, n becomes n - 2), so an odd sample still sees only even ones. It
        // needs n of 2 or more, hence the early returns for single samples.
        if (k < 0)
            k = -k;
        if (k > n - 1)
            k = 2 * (n - 1) - k;
        return (*this)[k];
    }
};

void forwardLine(const Line& x, bool roundingFlag)
{
    if (x.n == 1)
        return;
    // The odds are predicted from untouched evens, then the evens updated from the new odds. With
    // roundingFlag, 10 20 30 50 becomes 10 0 35 20.
    for (int32_t k = 1; k < x.n; k += 2)
        x[k] = int32_t(x[k] - predictAmount(int64_t(x.mirrored(k - 1)) + x.mirrored(k + 1), roundingFlag));
    for (int32_t k = 0; k < x.n; k += 2)
        x[k] = int32_t(x[k] + updateAmount(int64_t(x.mirrored(k - 1)) + x.mirrored(k + 1), roundingFlag));
}

void inverseLine(const Line& x, bool roundingFlag)
{
    if (x.n == 1)
        return;
    // The steps of forwardLine run backwards. The evens go first because the odds still hold the
    // values that updated them, so the same amounts are taken off and the rounding cancels
    // exactly.
    for (int32_t k = 0; k < x.n; k += 2)
        x[k] = int32_t(x[k] - updateAmount(int64_t(x.mirrored(k - 1)) + x.mirrored(k + 1), roundingFlag));
    for (int32_t k = 1; k < x.n; k += 2)
        x[k] = int32_t(x[k] + predictAmount(int64_t(x.mirrored(k - 1)) + x.mirrored(k + 1), roundingFlag));
}

void eachRow(Mg3Planes& p, int32_t c, bool roundingFlag, void (*step)(const Line&, bool))
{
    for (int32_t y = 0; y < p.height; ++y)
        step(Line{&p.at(c, 0, y), p.width, 1}, roundingFlag);
}

void eachColumn(Mg3Planes& p, int32_t c, bool roundingFlag, void (*step)(const Line&, bool))
{
    // Neighbours in a column lie one row width apart, as each component is one contiguous
    // row-major plane.
    for (int32_t x = 0; x < p.width; ++x)
        step(Line{&p.at(c, x, 0), p.height, p.width}, roundingFlag);
}

// The quarter of a level's interleaved frame that starts at (x0, y0), every other sample.
Mg3Planes quarter(const Mg3Planes& frame, int32_t x0, int32_t y0)
{
    // An odd size leaves the extra sample with the quarter that starts at 0: width 5 splits into 3
    // and 2.
    Mg3Planes q((frame.width - x0 + 1) / 2, (frame.height - y0 + 1) / 2, int32_t(frame.components.size()));
    for (std::size_t c = 0; c < frame.components.size(); ++c)
        for (int32_t y = 0; y < q.height; ++y)
            for (int32_t x = 0; x < q.width; ++x)
                q.at(int32_t(c), x, y) = frame.at(int32_t(c), x0 + 2 * x, y0 + 2 * y);
    return q;
}

Mg3Planes interleave(const Mg3Planes& low, const Mg3Planes& highColumns, const Mg3Planes& highRows,
                     const Mg3Planes& highBoth)
{
    Mg3Planes frame(low.width + highColumns.width, low.height + highRows.height,
                    int32_t(low.components.size()));
    for (int32_t c = 0; c < int32_t(low.components.size()); ++c)
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                // Puts samples back where quarter() took them from: even rows alternate low and
                // highColumns, odd rows highRows and highBoth.
                const Mg3Planes& band = y % 2 == 0 ? (x % 2 == 0 ? low : highColumns)
                                                   : (x % 2 == 0 ? highRows : highBoth);
                frame.at(c, x, y) = band.at(c, x / 2, y / 2);
            }
    return frame;
}

void addInto(Mg3Planes& to, const Mg3Planes& from)
{
    for (std::size_t c = 0; c < to.components.size(); ++c)
        for (std::size_t k = 0; k < to.components[c].size(); ++k)
            to.components[c][k] = int32_t(int64_t(to.components[c][k]) + from.components[c][k]);
}

}  // namespace

Mg3Planes randomMg3Planes(std::mt19937& random, int32_t width, int32_t height, int32_t components,
                          int32_t low, int32_t high)
{
    // Both ends are included. A fixed seed repeats the samples only within one standard library,
    // since the distribution's algorithm is left to the implementation.
    std::uniform_int_distribution<int32_t> value(low, high);
    Mg3Planes planes(width, height, components);
    for (auto& plane : planes.components)
        for (auto& v : plane)
            v = value(random);
    return planes;
}

Mg3Subbands forgeMg3Subbands(const Mg3Planes& image, int32_t levels, bool roundingFlag,
                             std::mt19937* residuals, int32_t residualRange)
{
    Mg3Subbands out;
    out.bands.resize(std::size_t(4 * levels + 1));
    out.lowBands.resize(std::size_t(levels));
    Mg3Planes low = image;
    std::uniform_int_distribution<int32_t> share(-residualRange, residualRange);
    // The finest level has the highest number and is split first. With 2 levels, the first turn
    // fills bands 5 to 8, the second 1 to 4, and band 0 takes what remains.
    for (int32_t i = levels - 1; i >= 0; --i) {
        for (int32_t c = 0; c < int32_t(low.components.size()); ++c) {
            // Because of the rounding, row and column passes cannot be swapped freely.
            // referenceMg3Inverse undoes them in the opposite order, so the two functions must
            // change together.
            if (roundingFlag) {
                eachColumn(low, c, true, forwardLine);
                eachRow(low, c, true, forwardLine);
            } else {
                eachRow(low, c, false, forwardLine);
                eachColumn(low, c, false, forwardLine);
            }
        }
        Mg3Planes next = quarter(low, 0, 0);
        // Saved before any residual is taken off: this is the picture an inverse stopped at this
        // size should give.
        out.lowBands[std::size_t(i)] = next;
        out.bands[std::size_t(4 * i + 2)] = quarter(low, 1, 0);
        out.bands[std::size_t(4 * i + 3)] = quarter(low, 0, 1);
        out.bands[std::size_t(4 * i + 4)] = quarter(low, 1, 1);
        Mg3Planes residual(next.width, next.height, int32_t(next.components.size()));
        if (residuals)
            for (std::size_t c = 0; c < next.components.size(); ++c)
                for (std::size_t k = 0; k < next.components[c].size(); ++k) {
                    // Moves a random share of the sample into band 4i+1. A 100 with share 3 goes
                    // on to the coarser levels as 97, and the inverse adds the 3 back before using
                    // it.
                    residual.components[c][k] = share(*residuals);
                    next.components[c][k] -= residual.components[c][k];
                }
        out.bands[std::size_t(4 * i + 1)] = std::move(residual);
        low = std::move(next);
    }
    out.bands[0] = std::move(low);
    return out;
}

namespace {

// Each non-zero triple of components 0-2 of every band through one of the transcribed
// liftings.
void liftBands(Mg3Subbands& subbands, transform_steps::Triple (*lift)(int64_t, int64_t, int64_t))
{
    for (Mg3Planes& band : subbands.bands) {
        if (band.components.size() < 3)
            continue;
        auto& c = band.components;
        for (std::size_t i = 0; i < c[0].size(); ++i) {
            // The OR is zero only when all three samples are, so an empty triple stays empty
            // whatever the lifting would return.
            if ((c[0][i] | c[1][i] | c[2][i]) == 0)
                continue;
            const transform_steps::Triple t = lift(c[0][i], c[1][i], c[2][i]);
            c[0][i] = t.c0;
            c[1][i] = t.c1;
            c[2][i] = t.c2;
        }
    }
}

}  // namespace

// The transcribed steps, not the decoder's routines: the decoder's are checked against them.
void forgeYiqBands(Mg3Subbands& subbands)
{
    // The residual bands are lifted along with the others, but lowBands keeps the samples from
    // before the transform.
    liftBands(subbands, transform_steps::forwardYiq);
}

void inverseYiqBands(Mg3Subbands& subbands)
{
    liftBands(subbands, transform_steps::inverseYiq);
}

void forgeDcShift(Mg3Subbands& subbands, int32_t shift, bool skipChrominance)
{
    // Band 0 alone is enough: in the inverse the shift reaches the evens directly, and the odds
    // through the sum of two evens, where twice the shift is halved again. With roundingFlag every
    // sample therefore moves by exactly shift.
    Mg3Planes& band = subbands.bands[0];
    for (std::size_t c = 0; c < band.components.size(); ++c) {
        if (skipChrominance && (c == 1 || c == 2))
            continue;
        for (auto& v : band.components[c])
            v -= shift;
    }
}

Mg3Planes referenceMg3Inverse(const Mg3Subbands& subbands, int32_t levels, bool roundingFlag)
{
    Mg3Planes low = subbands.bands[0];
    for (int32_t i = 0; i < levels; ++i) {
        addInto(low, subbands.bands[std::size_t(4 * i + 1)]);
        Mg3Planes frame = interleave(low, subbands.bands[std::size_t(4 * i + 2)],
                                     subbands.bands[std::size_t(4 * i + 3)],
                                     subbands.bands[std::size_t(4 * i + 4)]);
        for (int32_t c = 0; c < int32_t(frame.components.size()); ++c) {
            if (roundingFlag) {
                eachRow(frame, c, true, inverseLine);
                eachColumn(frame, c, true, inverseLine);
            } else {
                eachColumn(frame, c, false, inverseLine);
                eachRow(frame, c, false, inverseLine);
            }
        }
        low = std::move(frame);
    }
    // When stopping at a smaller size, the next level's residual is still missing from the
    // low-pass band. Adding it gives the lowBands[levels] saved by forgeMg3Subbands, provided the
    // bands were not altered since.
    if (levels < subbands.levels())
        addInto(low, subbands.bands[std::size_t(4 * levels + 1)]);
    return low;
}

namespace {

// 1D_SR of the standard on samples i0 = 0 .. n - 1: the signal is extended symmetrically
// by two samples each side, then the even samples and the odd samples are lifted.
std::vector<int32_t> oneDimensionalSr(const std::vector<int32_t>& y)
{
    const int32_t n = int32_t(y.size());
    if (n == 1)
        return y;
    const int32_t pad = 2;
    std::vector<int64_t> ext(std::size_t(n + 2 * pad));
    for (int32_t i = -pad; i < n + pad; ++i) {
        int32_t k = i;
        // Short lines can need more than one reflection: with n of 2, index 3 goes to -1 and then
        // to 1. With n of 1 this would never settle, so that case returns earlier.
        while (k < 0 || k > n - 1)
            k = k < 0 ? -k : 2 * (n - 1) - k;
        ext[std::size_t(i + pad)] = y[std::size_t(k)];
    }
    auto at = [&](int32_t i) -> int64_t& { return ext[std::size_t(i + pad)]; };
    // Evens up to position n: the last odd sample of an even length needs the one past it.
    for (int32_t i = 0; i <= n; i += 2)
        at(i) -= floorDiv(at(i - 1) + at(i + 1) + 2, 4);
    // The evens on both sides must already be lifted here, including the one at position n.
    for (int32_t i = 1; i < n; i += 2)
        at(i) += floorDiv(at(i - 1) + at(i + 1), 2);
    std::vector<int32_t> x(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        x[std::size_t(i)] = int32_t(at(i));
    return x;
}

}  // namespace

Mg3Planes jpeg2000Inverse53(const Mg3Subbands& subbands)
{
    // The residual bands 4i+1 are not read, so the result matches referenceMg3Inverse with
    // roundingFlag only when they are all zero. Rows come before columns, as they do there.
    Mg3Planes low = subbands.bands[0];
    for (int32_t i = 0; i < subbands.levels(); ++i) {
        Mg3Planes a = interleave(low, subbands.bands[std::size_t(4 * i + 2)],
                                 subbands.bands[std::size_t(4 * i + 3)],
                                 subbands.bands[std::size_t(4 * i + 4)]);
        for (int32_t c = 0; c < int32_t(a.components.size()); ++c) {
            for (int32_t y = 0; y < a.height; ++y) {
                std::vector<int32_t> row(std::size_t(a.width));
                for (int32_t x = 0; x < a.width; ++x)
                    row[std::size_t(x)] = a.at(c, x, y);
                row = oneDimensionalSr(row);
                for (int32_t x = 0; x < a.width; ++x)
                    a.at(c, x, y) = row[std::size_t(x)];
            }
            for (int32_t x = 0; x < a.width; ++x) {
                std::vector<int32_t> column(std::size_t(a.height));
                for (int32_t y = 0; y < a.height; ++y)
                    column[std::size_t(y)] = a.at(c, x, y);
                column = oneDimensionalSr(column);
                for (int32_t y = 0; y < a.height; ++y)
                    a.at(c, x, y) = column[std::size_t(y)];
            }
        }
        low = std::move(a);
    }
    return low;
}

// Serves columns firstColumn to lastColumn, both included, with one pointer per component. The
// pointers hold until the next successful call replaces m_copy. A subband outside the set returns
// 0 with rows untouched, and is counted in requests but not in rowsAsked.
int32_t Mg3MemoryRowSource::getSubbandRows(const int32_t** rows, int32_t subband, int32_t row,
                                           int32_t firstColumn, int32_t lastColumn)
{
    ++requests;
    if (subband < 0 || std::size_t(subband) >= m_subbands.bands.size())
        return 0;
    if (rowsAsked.size() < m_subbands.bands.size())
        rowsAsked.resize(m_subbands.bands.size());
    rowsAsked[std::size_t(subband)].push_back(row);
    // Tested before the range check, so the planned failure holds for each row from m_failRow on,
    // even one past the band's end. The request has been logged by then, but adds nothing to
    // samplesServed.
    if (subband == m_failBand && row >= m_failRow)
        return m_failStatus;
    const Mg3Planes& band = m_subbands.bands[std::size_t(subband)];
    if (row < 0 || row >= band.height || firstColumn < 0 || lastColumn >= band.width ||
        firstColumn > lastColumn)
        return 2009;
    const int32_t count = lastColumn - firstColumn + 1;
    // A fresh block for every answer: the previous one is freed, so a pointer kept past
    // the next call is a use after free that the address sanitizer reports.
    m_copy = std::vector<int32_t>(band.components.size() * std::size_t(count));
    for (std::size_t c = 0; c < band.components.size(); ++c) {
        int32_t* to = m_copy.data() + c * std::size_t(count);
        std::copy_n(band.components[c].data() + std::size_t(row) * std::size_t(band.width) + std::size_t(firstColumn),
                    count, to);
        rows[c] = to;
    }
    samplesServed += int64_t(count) * int64_t(band.components.size());
    return 0;
}

void Mg3MemoryRowSource::failAt(int32_t subband, int32_t row, int32_t status)
{
    // Only one planned failure is held, so a second call replaces the first.
    m_failBand = subband;
    m_failRow = row;
    m_failStatus = status;
}

}  // namespace PixaTest
