/*
 * Resamples an image vertically by weighting several source rows for each output row. Source rows
 * are read forward into a ring of row buffers, and the taps of an output row are worked out just
 * before it is made. Rows that lie before the taps and are not yet read are skipped when the
 * source is a horizontal resampler, which saves resampling them. The gray and RGB constructors
 * call build first and fillWindow after it, and their classes supply the row arithmetic.
 */
#include "imaging/filters/transform/y_resampler.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/filters/transform/resample_rows_p.h"
#include "imaging/filters/transform/resampler_p.h"
#include "imaging/filters/transform/x_resampler.h"

#include <algorithm>
#include <cmath>

namespace Pixa {
namespace {

// Taps whose weight is no larger than this are left out of an output row.
constexpr double kRowThreshold = 0.000001;

}  // namespace

YResampleFilter::YResampleFilter() : m_columnsKernel(pickResampleColumnsKernel()) {}

YResampleFilter::~YResampleFilter() = default;

void YResampleFilter::build(RowProviderInterface* input, int targetHeight, int kernelType,
                            const DataModel& working, const SampleLine& line)
{
    if (!connectConverted(input, working)) {
        initEmpty();
        return;
    }
    RowProviderInterface* source = this->input(0);
    const Size inputSize = source->size();
    init(Size(inputSize.width, std::max(targetHeight, 0)));
    m_outputHeight = std::max(targetHeight, 0);
    m_sourceHeight = inputSize.height;
    m_width = inputSize.width;
    m_skipper = dynamic_cast<XResampler*>(source);

    m_kernel = Resampler::create(kernelType);
    m_line = line;
    m_scale = line.given() ? 1 / line.step : double(m_outputHeight) / double(m_sourceHeight);
    const double f = effectiveSupport(*m_kernel, m_sourceHeight);
    // Reducing spreads the kernel over more source rows: a support of 3 at scale 0.25 reaches 12
    // rows to each side.
    if (m_scale < 1) {
        m_inverseScale = 1 / m_scale;
        m_halfWidth = f * m_inverseScale;
    } else {
        m_halfWidth = f;
    }
    if (m_outputHeight == 0)
        return;

    // The window holds every row the taps of one output row can name; rounding may widen
    // a row's reach by one beyond 2w + 1, and no window needs more rows than the source has.
    const TapRule rule = tapRule();
    int64_t reach = 1;
    for (int r = 0; r < m_outputHeight; ++r)
        reach = std::max(reach, tapWindow(rule, centreOf(r)).span());
    // The cap comes before the conversion, as a huge reach would not fit an integer. A half width
    // of 12 gives at least 25 slots, but only 10 for a source of 10 rows.
    const double nominal = std::min(2 * m_halfWidth + 1, double(INT32_MAX));
    const int64_t size = std::min<int64_t>(std::max<int64_t>(int64_t(nominal), reach),
                                           std::max(m_sourceHeight, 1));
    m_taps.resize(size_t(reach));
    m_rowPointers.resize(m_taps.size());
    m_transparent.assign(size_t(size), false);
    for (int64_t k = 0; k < size; ++k)
        m_window.push_back(std::make_unique<DataBuffer>(source->bytesPerRow()));
}

void YResampleFilter::fillWindow()
{
    // A failed build or an output height of 0 leaves the window empty, and then nothing is read.
    const int64_t rows = std::min<int64_t>(int64_t(m_window.size()), m_sourceHeight);
    while (m_lastRowRead + 1 < rows)
        readNextRow();
}

TapRule YResampleFilter::tapRule() const
{
    TapRule rule;
    rule.sourceSize = m_sourceHeight;
    rule.halfWidth = m_halfWidth;
    rule.stretch = m_scale < 1 ? 1 / m_inverseScale : 0;
    rule.threshold = kRowThreshold;
    return rule;
}

double YResampleFilter::centreOf(int row) const
{
    return m_line.given() ? m_line.at(row) : sourceCentre(row, 1 / m_scale);
}

void YResampleFilter::readNextRow()
{
    ++m_lastRowRead;
    // Row r lives in slot r modulo the window size: with 25 slots, row 30 replaces row 5.
    const size_t slot = size_t(m_lastRowRead) % m_window.size();
    input(0)->getNextRow(*m_window[slot]);
    // Noted once when the row is read, since several output rows may use it.
    m_transparent[slot] = hasTransparency(m_window[slot]->data());
}

// The slot handed over as scratch belongs to a row older than any the taps still name.
void YResampleFilter::skipNextRow()
{
    ++m_lastRowRead;
    m_skipper->skipRow(*m_window[size_t(m_lastRowRead) % m_window.size()]);
}

// The answer for rows without alpha; getNextRow then passes false to resampleRow.
bool YResampleFilter::hasTransparency(const uint8_t*)
{
    return false;
}

void YResampleFilter::getNextRow(DataBuffer& out)
{
    if (!connected() || m_rowsDone >= m_outputHeight)
        return;
    const int count = buildTaps(*m_kernel, tapRule(), centreOf(m_rowsDone), m_taps.data());
    int lo = m_sourceHeight, hi = -1;
    for (int k = 0; k < count; ++k) {
        lo = std::min(lo, int(m_taps[size_t(k)].pixel));
        hi = std::max(hi, int(m_taps[size_t(k)].pixel));
    }
    // With row 10 read last and taps on 14 to 18, rows 11 to 13 are skipped and 14 to 18 read. A
    // skipped row cannot be had again, so later output rows must not name rows before this lowest
    // tap.
    if (lo > m_lastRowRead && m_skipper)
        while (m_lastRowRead < lo - 1)
            skipNextRow();
    while (m_lastRowRead < hi)
        readNextRow();

    bool transparent = false;
    for (int k = 0; k < count; ++k) {
        // Pointers and taps share an index, so the wrapped order of the ring does not matter to
        // resampleRow.
        const size_t slot = size_t(m_taps[size_t(k)].pixel) % m_window.size();
        m_rowPointers[size_t(k)] = m_window[slot]->data();
        // One transparent row among the taps is enough to call for the alpha rule.
        transparent = transparent || m_transparent[slot];
    }
    resampleRow(m_rowPointers.data(), m_taps.data(), count, transparent, out.data());
    ++m_rowsDone;
}

int YResampleFilter::rowsRemaining()
{
    return m_outputHeight - m_rowsDone;
}

GrayYResampler::GrayYResampler(RowProviderInterface* input, int targetHeight, int kernelType,
                               const SampleLine& line)
{
    build(input, targetHeight, kernelType, RgbGrayModel(), line);
    fillWindow();
}

GrayYResampler::~GrayYResampler() = default;

void GrayYResampler::resampleRow(const uint8_t* const* rows, const Contribution* taps, int count,
                                 bool, uint8_t* out)
{
    // The range is counted in bytes, one per gray pixel; the RGB version passes four times the
    // width.
    m_columnsKernel(rows, taps, count, 0, width(), out);
}

RgbYResampler::RgbYResampler(RowProviderInterface* input, int targetHeight, int kernelType,
                             const SampleLine& line)
{
    build(input, targetHeight, kernelType, RgbModel(32), line);
    // Known before the window fills: it decides which rows are marked transparent.
    m_alphaMode = connected() && this->input(0)->dataModel()->bitsUsed() == 32;
    fillWindow();
}

RgbYResampler::~RgbYResampler() = default;

bool RgbYResampler::hasTransparency(const uint8_t* row)
{
    return m_alphaMode && hasTransparentPixel(row, width());
}

// Without alpha mode, or without a transparent pixel in the rows, each byte is resampled
// on its own.
void RgbYResampler::resampleRow(const uint8_t* const* rows, const Contribution* taps, int count,
                                bool transparent, uint8_t* out)
{
    if (transparent)
        resampleRgbAlphaColumns(rows, taps, count, width(), out);
    else
        m_columnsKernel(rows, taps, count, 0, 4 * width(), out);
}

}  // namespace Pixa
