#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_wavelet_synthesis.h"

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>

namespace Nimbrel {
namespace {

// The low-half columns that output columns first..last of a level of the given width
// need: every even output column 2m needs low sample m, every odd one 2m+1 low samples m
// and m + 1 (or m again, mirrored, at the right edge).
int32_t lowFirstFor(int32_t first)
{
    return first >> 1;
}
int32_t lowLastFor(int32_t last, int32_t width)
{
    return std::min((last + 1) >> 1, ((width + 1) >> 1) - 1);
}
// The high-half columns: 2m needs m - 1 and m, 2m+1 needs m - 1 .. m + 1 (through the
// evens around it); positions outside the half are mirrored back into it.
int32_t highFirstFor(int32_t first)
{
    return std::max((first >> 1) - 1, 0);
}
int32_t highLastFor(int32_t last, int32_t width)
{
    return std::min((last + 1) >> 1, (width >> 1) - 1);
}

// Sum of two 32-bit samples, kept modulo 2^32 as the 32-bit planes hold it: damaged
// coefficients may not turn into undefined behaviour.
int32_t wrappedSum(int32_t a, int32_t b)
{
    return int32_t(int64_t(a) + b);
}

// Reads columns first..first + count - 1 of one row of a band into dst[c] (adding when
// asked). rows and zero are the caller's scratch: a band the source does not have leaves
// the zero row in place.
int32_t readBandRow(Mg3SubbandRowSource& source, std::vector<const int32_t*>& rows,
                    const std::vector<int32_t>& zero, int32_t band, int32_t row, int32_t first,
                    int32_t count, int32_t* const* dst, bool add)
{
    std::fill(rows.begin(), rows.end(), zero.data());
    const int32_t status = source.getSubbandRows(rows.data(), band, row, first, first + count - 1);
    if (status != 0)
        return status;
    for (std::size_t c = 0; c < rows.size(); ++c) {
        const int32_t* from = rows[c];
        int32_t* to = dst[c];
        if (add)
            for (int32_t k = 0; k < count; ++k)
                to[k] = wrappedSum(to[k], from[k]);
        else
            std::copy(from, from + count, to);
    }
    return 0;
}

// The lifting steps with the rounding rule fixed at compile time, so that the loops
// below carry no branch per sample. A zero sum gives the sample unchanged under both
// rules. Sums are 64-bit and results wrap to 32 bits: damaged planes may hold anything.
template <bool Floor>
inline int32_t update(int32_t lowPass, int64_t s)
{
    return int32_t(lowPass - (Floor ? (s + 2) >> 2 : quarterTiesToEven(s)));
}

template <bool Floor>
inline int32_t predict(int32_t highPass, int64_t s)
{
    return int32_t(highPass + (Floor ? s >> 1 : halfTiesToEven(s)));
}

// Vertical steps, element by element over whole rows.
template <bool Floor>
void updateRow(int32_t* even, const int32_t* above, const int32_t* below, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        even[k] = update<Floor>(even[k], int64_t(above[k]) + below[k]);
}

template <bool Floor>
void predictRow(int32_t* odd, const int32_t* high, const int32_t* even, const int32_t* next,
                std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
        odd[k] = predict<Floor>(high[k], int64_t(even[k]) + next[k]);
}

// Horizontal synthesis of output columns first..last of a row of the given width from
// low samples lowFirst..lowLast and high samples from highFirst on (highWidth of them in
// the whole row). Positions past either end mirror back into the row.
struct RowSpan {
    int32_t width, first, last, lowFirst, lowLast, highFirst, highWidth;
};

template <bool Floor>
void synthesiseSpan(const RowSpan& span, const int32_t* low, const int32_t* high, int32_t* evens,
                    int32_t* out)
{
    const int32_t lf = span.lowFirst, hf = span.highFirst, lastHigh = span.highWidth - 1;
    auto highAt = [&](int32_t m) { return high[std::clamp(m, 0, lastHigh) - hf]; };
    int32_t m = lf;
    if (m == 0) {
        evens[0] = update<Floor>(low[0], 2 * int64_t(highAt(0)));
        m = 1;
    }
    const int32_t interiorEnd = std::min(span.lowLast, lastHigh);
    for (; m <= interiorEnd; ++m)
        evens[m - lf] = update<Floor>(low[m - lf], int64_t(high[m - 1 - hf]) + high[m - hf]);
    for (; m <= span.lowLast; ++m)
        evens[m - lf] = update<Floor>(low[m - lf], int64_t(highAt(m - 1)) + highAt(m));

    for (int32_t x = span.first + (span.first & 1); x <= span.last; x += 2)
        out[x - span.first] = evens[(x >> 1) - lf];
    // Odd columns 2m+1: the even column past the row's end mirrors to 2m.
    const int32_t oddFirst = span.first | 1;
    const int32_t oddInteriorLast = std::min(span.last, span.width - 2);
    int32_t x = oddFirst;
    for (; x <= oddInteriorLast; x += 2) {
        const int32_t k = (x >> 1) - lf;
        out[x - span.first] = predict<Floor>(high[(x >> 1) - hf], int64_t(evens[k]) + evens[k + 1]);
    }
    for (; x <= span.last; x += 2) {
        const int32_t k = (x >> 1) - lf;
        out[x - span.first] = predict<Floor>(high[(x >> 1) - hf], 2 * int64_t(evens[k]));
    }
}

}  // namespace

int32_t mg3InverseUpdate(int32_t lowPass, int64_t s, bool roundingFlag)
{
    return roundingFlag ? update<true>(lowPass, s) : update<false>(lowPass, s);
}

int32_t mg3InversePredict(int32_t highPass, int64_t s, bool roundingFlag)
{
    return roundingFlag ? predict<true>(highPass, s) : predict<false>(highPass, s);
}

Mg3SynthesisLevel::Mg3SynthesisLevel(int32_t level, int32_t width, int32_t height,
                                     int16_t components, int32_t firstColumn, int32_t lastColumn,
                                     int32_t firstRow, bool roundingFlag, Mg3SynthesisLevel* coarser)
    : m_level(level), m_width(width), m_height(height), m_components(components),
      m_first(firstColumn), m_last(lastColumn), m_firstRow(firstRow), m_flag(roundingFlag),
      m_coarser(coarser)
{
    m_highWidth = width >> 1;
    m_highHeight = height >> 1;
    m_lowFirst = lowFirstFor(firstColumn);
    m_lowLast = lowLastFor(lastColumn, width);
    m_highFirst = highFirstFor(firstColumn);
    m_highLast = highLastFor(lastColumn, width);
    m_lowCount = m_lowLast - m_lowFirst + 1;
    m_highCount = m_highWidth > 0 ? m_highLast - m_highFirst + 1 : 0;
    m_outCount = lastColumn - firstColumn + 1;
    // Clear flag: the vertical pass runs first, on the low and the high half side by side.
    // Set flag: rows are synthesised horizontally first and the vertical pass runs on them.
    m_rowWidth = m_flag ? m_outCount : m_lowCount + m_highCount;

    const std::size_t rowSamples = std::size_t(components) * std::size_t(m_rowWidth);
    for (Slot& slot : m_even)
        slot.samples.assign(rowSamples, 0);
    for (Slot& slot : m_high)
        slot.samples.assign(rowSamples, 0);
    m_halves.assign(std::size_t(components) * std::size_t(m_lowCount + m_highCount), 0);
    m_evens.assign(std::size_t(m_lowCount), 0);
    m_vertical.assign(rowSamples, 0);
    m_zero.assign(std::size_t(std::max(m_lowCount, m_highCount)), 0);
    m_rows.assign(std::size_t(components), nullptr);
    m_targets.assign(std::size_t(components), nullptr);
}

Mg3SynthesisLevel::~Mg3SynthesisLevel() = default;

int32_t Mg3SynthesisLevel::readBand(Mg3SubbandRowSource& source, int32_t band, int32_t row,
                                    int32_t first, int32_t count, int32_t* dst, int32_t pitch,
                                    bool add)
{
    for (int32_t c = 0; c < m_components; ++c)
        m_targets[std::size_t(c)] = dst + std::size_t(c) * std::size_t(pitch);
    return readBandRow(source, m_rows, m_zero, band, row, first, count, m_targets.data(), add);
}

void Mg3SynthesisLevel::synthesiseRow(const int32_t* low, const int32_t* high, int32_t* out)
{
    if (m_width == 1) {
        // A single sample is its own low-pass value.
        out[0] = low[0];
        return;
    }
    const RowSpan span{m_width, m_first, m_last, m_lowFirst, m_lowLast, m_highFirst, m_highWidth};
    if (m_flag)
        synthesiseSpan<true>(span, low, high, m_evens.data(), out);
    else
        synthesiseSpan<false>(span, low, high, m_evens.data(), out);
}

void Mg3SynthesisLevel::synthesiseHalves(const int32_t* halves, int32_t* dst)
{
    const std::size_t pitch = std::size_t(m_lowCount + m_highCount);
    for (int32_t c = 0; c < m_components; ++c) {
        const int32_t* half = halves + std::size_t(c) * pitch;
        synthesiseRow(half, half + m_lowCount, dst + std::size_t(c) * std::size_t(m_rowWidth));
    }
}

void Mg3SynthesisLevel::finishRow(const int32_t* vertical, int32_t* out)
{
    if (m_flag)
        std::copy(vertical, vertical + m_outCount, out);
    else
        synthesiseRow(vertical, vertical + m_lowCount, out);
}

int32_t Mg3SynthesisLevel::fetchLowRow(int32_t n, int32_t* dst, Mg3SubbandRowSource& source)
{
    const int32_t pitch = m_lowCount + m_highCount;
    int32_t* halves = m_flag ? m_halves.data() : dst;
    int32_t status = 0;
    if (m_coarser) {
        for (int32_t c = 0; c < m_components; ++c)
            m_targets[std::size_t(c)] = halves + std::size_t(c) * std::size_t(pitch);
        status = m_coarser->produceRow(n, m_targets.data(), source);
    } else {
        status = readBand(source, 0, n, m_lowFirst, m_lowCount, halves, pitch, false);
    }
    if (status == 0)
        status = readBand(source, 4 * m_level + 1, n, m_lowFirst, m_lowCount, halves, pitch, true);
    if (status == 0 && m_highCount > 0)
        status = readBand(source, 4 * m_level + 2, n, m_highFirst, m_highCount, halves + m_lowCount,
                          pitch, false);
    if (status == 0 && m_flag)
        synthesiseHalves(halves, dst);
    return status;
}

int32_t Mg3SynthesisLevel::fetchHighRow(int32_t m, int32_t* dst, Mg3SubbandRowSource& source)
{
    const int32_t pitch = m_lowCount + m_highCount;
    int32_t* halves = m_flag ? m_halves.data() : dst;
    int32_t status = readBand(source, 4 * m_level + 3, m, m_lowFirst, m_lowCount, halves, pitch, false);
    if (status == 0 && m_highCount > 0)
        status = readBand(source, 4 * m_level + 4, m, m_highFirst, m_highCount, halves + m_lowCount,
                          pitch, false);
    if (status == 0 && m_flag)
        synthesiseHalves(halves, dst);
    return status;
}

int32_t Mg3SynthesisLevel::highRow(int32_t m, const int32_t*& row, Mg3SubbandRowSource& source)
{
    // Vertical symmetric extension, as along the rows.
    m = std::clamp(m, 0, m_highHeight - 1);
    Slot& slot = m_high[m % 3];
    if (slot.index != m) {
        slot.index = -1;
        const int32_t status = fetchHighRow(m, slot.samples.data(), source);
        if (status != 0)
            return status;
        slot.index = m;
    }
    row = slot.samples.data();
    return 0;
}

int32_t Mg3SynthesisLevel::evenRow(int32_t n, const int32_t*& row, Mg3SubbandRowSource& source)
{
    Slot& slot = m_even[n & 1];
    if (slot.index != n) {
        slot.index = -1;
        int32_t* even = slot.samples.data();
        int32_t status = fetchLowRow(n, even, source);
        const int32_t* above = nullptr;
        const int32_t* below = nullptr;
        if (status == 0)
            status = highRow(n - 1, above, source);
        if (status == 0)
            status = highRow(n, below, source);
        if (status != 0)
            return status;
        if (m_flag)
            updateRow<true>(even, above, below, slot.samples.size());
        else
            updateRow<false>(even, above, below, slot.samples.size());
        slot.index = n;
    }
    row = slot.samples.data();
    return 0;
}

int32_t Mg3SynthesisLevel::produceRow(int32_t y, int32_t* const* out, Mg3SubbandRowSource& source)
{
    const std::size_t width = std::size_t(m_rowWidth);
    if (m_height == 1) {
        // One row has no high-pass rows: the vertical pass leaves it as it is.
        const int32_t status = fetchLowRow(0, m_vertical.data(), source);
        if (status != 0)
            return status;
        for (int32_t c = 0; c < m_components; ++c)
            finishRow(m_vertical.data() + std::size_t(c) * width, out[c]);
        return 0;
    }
    const int32_t n = y >> 1;
    const int32_t* even = nullptr;
    int32_t status = evenRow(n, even, source);
    if (status != 0)
        return status;
    if ((y & 1) == 0) {
        for (int32_t c = 0; c < m_components; ++c)
            finishRow(even + std::size_t(c) * width, out[c]);
        return 0;
    }
    const int32_t* next = even;
    if (2 * n + 2 <= m_height - 1)
        status = evenRow(n + 1, next, source);
    const int32_t* high = nullptr;
    if (status == 0)
        status = highRow(n, high, source);
    if (status != 0)
        return status;
    int32_t* odd = m_vertical.data();
    if (m_flag)
        predictRow<true>(odd, high, even, next, m_vertical.size());
    else
        predictRow<false>(odd, high, even, next, m_vertical.size());
    for (int32_t c = 0; c < m_components; ++c)
        finishRow(odd + std::size_t(c) * width, out[c]);
    return 0;
}

Mg3WaveletSynthesis::Mg3WaveletSynthesis(int32_t levels, int32_t height, int32_t width,
                                         int16_t components, const Mg3Rect& rect,
                                         int32_t skippedLevels, Mg3BoundaryCondition boundary,
                                         bool roundingFlag, bool& valid)
    : m_levels(levels), m_skipped(skippedLevels), m_components(components), m_rect(rect), m_nextRow(rect.yTop)
{
    valid = levels > 0 && levels <= 255 && skippedLevels >= 0 && height >= 3 && width >= 3 &&
            components > 0 && rect.xLeft >= 0 && rect.yTop >= 0 && rect.xLeft <= rect.xRight &&
            rect.yTop <= rect.yBottom && rect.yBottom < height && rect.xRight < width &&
            boundary == Mg3BoundaryCondition::kReflective;
    if (!valid)
        return;
    // Spans from the finest level down: each level needs its low half of the next.
    struct Span {
        int32_t width, height, first, last, firstRow;
    };
    std::vector<Span> spans(static_cast<std::size_t>(levels));
    Span span{width, height, rect.xLeft, rect.xRight, rect.yTop};
    for (int32_t i = levels - 1; i >= 0; --i) {
        spans[std::size_t(i)] = span;
        span = {(span.width + 1) >> 1, (span.height + 1) >> 1, lowFirstFor(span.first),
                lowLastFor(span.last, span.width), span.firstRow >> 1};
    }
    Mg3SynthesisLevel* coarser = nullptr;
    for (int32_t i = 0; i < levels; ++i) {
        const Span& s = spans[std::size_t(i)];
        m_levelObjects.push_back(std::make_unique<Mg3SynthesisLevel>(
            i, s.width, s.height, components, s.first, s.last, s.firstRow, roundingFlag, coarser));
        coarser = m_levelObjects.back().get();
    }
    const std::size_t rowWidth = std::size_t(rect.xRight - rect.xLeft + 1);
    m_row.assign(std::size_t(components) * rowWidth, 0);
    for (int32_t c = 0; c < components; ++c)
        m_rowPlanes.push_back(m_row.data() + std::size_t(c) * rowWidth);
    m_zero.assign(rowWidth, 0);
    m_bandRows.assign(std::size_t(components), nullptr);
    m_targets.assign(std::size_t(components), nullptr);
}

Mg3WaveletSynthesis::Mg3WaveletSynthesis(int32_t height, int32_t width, int32_t skippedLevels,
                                         int16_t components, bool& valid)
    : m_levels(0), m_skipped(skippedLevels), m_components(components), m_rect(0, 0, width - 1, height - 1), m_nextRow(0)
{
    valid = height >= 3 && width >= 3 && components > 0 && skippedLevels >= 0;
    if (!valid)
        return;
    m_bandRows.assign(std::size_t(components), nullptr);
    m_targets.assign(std::size_t(components), nullptr);
}

Mg3WaveletSynthesis::~Mg3WaveletSynthesis() = default;

int32_t Mg3WaveletSynthesis::deliverRow(int32_t y, Mg3SubbandRowSource& source)
{
    int32_t status = m_levelObjects.back()->produceRow(y, m_rowPlanes.data(), source);
    if (status == 0 && m_skipped > 0)
        status = readBandRow(source, m_bandRows, m_zero, 4 * m_levels + 1, y, m_rect.xLeft,
                             m_rect.xRight - m_rect.xLeft + 1, m_rowPlanes.data(), true);
    return status;
}

int32_t Mg3WaveletSynthesis::getRows(const Mg3Rect& rows, int32_t* const* planes,
                                     int32_t rowStride, Mg3SubbandRowSource& source)
{
    if ((m_levels > 0 && m_levelObjects.empty()) || rows.yTop > rows.yBottom || rows.xLeft > rows.xRight || rows.xLeft < m_rect.xLeft ||
        rows.xRight > m_rect.xRight || rows.yTop < 0 || rows.yBottom > m_rect.yBottom)
        return Mg3Status::kOutOfRange;
    const int32_t count = rows.xRight - rows.xLeft + 1;
    std::vector<int32_t*>& targets = m_targets;
    auto point = [&](int32_t y) {
        for (int32_t c = 0; c < m_components; ++c)
            targets[std::size_t(c)] = planes[c] + int64_t(y - rows.yTop) * rowStride;
    };
    if (m_levels == 0) {
        // Nothing to synthesise: band 0 is the image, with the residual of the first
        // skipped level added. The stand-in row is as wide as the widest request, not the
        // image, whose width a damaged header sets.
        if (m_zero.size() < std::size_t(count))
            m_zero.assign(std::size_t(count), 0);
        for (int32_t y = rows.yTop; y <= rows.yBottom; ++y) {
            point(y);
            int32_t status = readBandRow(source, m_bandRows, m_zero, 0, y, rows.xLeft, count,
                                         targets.data(), false);
            if (status == 0 && m_skipped > 0)
                status = readBandRow(source, m_bandRows, m_zero, 1, y, rows.xLeft, count,
                                     targets.data(), true);
            if (status != 0)
                return status;
        }
        return 0;
    }
    if (rows.yTop < m_nextRow)
        return Mg3Status::kOutOfRange;
    for (; m_nextRow <= rows.yBottom; ++m_nextRow) {
        const int32_t status = deliverRow(m_nextRow, source);
        if (status != 0)
            return status;
        if (m_nextRow < rows.yTop)
            continue;
        point(m_nextRow);
        for (int32_t c = 0; c < m_components; ++c) {
            const int32_t* from = m_rowPlanes[std::size_t(c)] + (rows.xLeft - m_rect.xLeft);
            std::copy(from, from + count, targets[std::size_t(c)]);
        }
    }
    return 0;
}

}  // namespace Nimbrel
