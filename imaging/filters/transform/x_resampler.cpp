/*
 * Resamples rows horizontally, turning each input row into one output row of the target width. The
 * weights for the output pixels are worked out once in build and reused, since they do not vary
 * from row to row. The bitonal, gray and RGB classes choose the working model and supply
 * resampleRow. A following stage that does not need a row can call skipRow, which moves on without
 * resampling it and, where the source is able to, without composing it either.
 */
#include "imaging/filters/transform/x_resampler.h"

#include "imaging/core/kernels/one_bit_routines_p.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/row_composer.h"
#include "imaging/filters/transform/resample_rows_p.h"

#include <algorithm>

namespace Pixa {

XResampler::XResampler() = default;

XResampler::~XResampler() = default;

// The result tells whether the source can skip rows itself; if not, skipRow reads a row and drops
// it.
bool XResampler::setSource(RowProviderInterface* source)
{
    m_source = source;
    m_composer = dynamic_cast<RowComposer*>(source);
    return m_composer != nullptr;
}

// The scratch row a caller offers is sized for its own rows, which may be shorter than
// the source's: a source row never goes into a buffer that cannot hold it.
void XResampler::skipRow(DataBuffer& scratch)
{
    if (m_composer) {
        m_composer->skipRow();
        return;
    }
    if (!m_source)
        return;
    const int bytes = m_source->bytesPerRow();
    if (scratch.numBytes() >= bytes) {
        m_source->getNextRow(scratch);
    } else {
        DataBuffer row(bytes);
        m_source->getNextRow(row);
    }
}

XResampleFilter::XResampleFilter() = default;

XResampleFilter::~XResampleFilter() = default;

void XResampleFilter::build(RowProviderInterface* input, int targetWidth, int kernelType,
                            const DataModel& working, const DataModel* output, const SampleLine& line)
{
    if (!connectConverted(input, working)) {
        initEmpty();
        return;
    }
    RowProviderInterface* source = this->input(0);
    const Size inputSize = source->size();
    const Size outputSize(std::max(targetWidth, 0), inputSize.height);
    // An output model is given when the rows produced differ in model from the rows read, as with
    // bits that become gray.
    if (output)
        init(outputSize, *output);
    else
        init(outputSize);
    m_height = inputSize.height;
    m_inputWidth = inputSize.width;
    m_outputWidth = outputSize.width;
    m_inputRow.setSize(source->bytesPerRow());

    const auto kernel = Resampler::create(kernelType);
    // One list per output pixel; the lists are filled together with a single pool, whose size the
    // kernel gives beforehand.
    m_lists = std::make_unique<ContributionList[]>(size_t(m_outputWidth));
    if (line.given()) {
        m_pool = std::make_unique<Contribution[]>(size_t(kernel->linePoolSize(line, m_inputWidth, m_outputWidth)));
        kernel->buildLineContributions(line, m_inputWidth, m_outputWidth, m_lists.get(), m_pool.get());
    } else {
        // Below 1 when reducing: 100 pixels from 400 give 0.25.
        const double scale = double(m_outputWidth) / double(m_inputWidth);
        m_pool = std::make_unique<Contribution[]>(size_t(kernel->poolSize(scale, m_inputWidth, m_outputWidth)));
        kernel->buildContributions(scale, m_inputWidth, m_outputWidth, m_lists.get(), m_pool.get());
    }
    setSource(source);
}

void XResampleFilter::getNextRow(DataBuffer& out)
{
    if (!connected() || m_rowsDone >= m_height)
        return;
    input(0)->getNextRow(m_inputRow);
    resampleRow(m_inputRow.data(), out.data());
    ++m_rowsDone;
}

int XResampleFilter::rowsRemaining()
{
    return m_height - m_rowsDone;
}

// The offered scratch is ignored, because m_inputRow is already sized for the source's rows. The
// row counts as done so that rowsRemaining stays in step with the source.
void XResampleFilter::skipRow(DataBuffer&)
{
    if (m_rowsDone >= m_height)
        return;
    XResampler::skipRow(m_inputRow);
    ++m_rowsDone;
}

BitonalXResampler::BitonalXResampler(RowProviderInterface* input, int targetWidth, int kernelType,
                                     const SampleLine& line)
{
    const RgbGrayModel gray;
    build(input, targetWidth, kernelType, BitonalModel(), &gray, line);
    // Room for one level per input pixel, as each row is unfolded from bits before it is weighted.
    m_levels.resize(size_t(inputWidth()));
}

BitonalXResampler::~BitonalXResampler() = default;

// Rows leave this filter as gray, so a colour that comes out bitonal has to follow: a set bit
// becomes level 0 and a clear one 255, the same mapping as in resampleRow.
void BitonalXResampler::convertColor(ImagePixel& pixel)
{
    XResampleFilter::convertColor(pixel);
    if (pixel.type == DataModelAttributes::kBitonal)
        pixel = ImagePixel(DataModelAttributes::kGray, (pixel.value & 1) ? 0 : 255);
}

// Bits become the gray levels that the weights then apply to: ink black, paper white.
void BitonalXResampler::resampleRow(const uint8_t* in, uint8_t* out)
{
    for (size_t x = 0; x < m_levels.size(); ++x)
        m_levels[x] = bitAt(in, int64_t(x)) ? 0 : 255;
    plain::resampleGrayRow(m_levels.data(), lists(), outputWidth(), out);
}

GrayXResampler::GrayXResampler(RowProviderInterface* input, int targetWidth, int kernelType,
                               const SampleLine& line)
{
    build(input, targetWidth, kernelType, RgbGrayModel(), nullptr, line);
}

GrayXResampler::~GrayXResampler() = default;

void GrayXResampler::resampleRow(const uint8_t* in, uint8_t* out)
{
    plain::resampleGrayRow(in, lists(), outputWidth(), out);
}

RgbXResampler::RgbXResampler(RowProviderInterface* input, int targetWidth, int kernelType,
                             const SampleLine& line)
    : m_rowKernel(pickResampleRowKernel())
{
    build(input, targetWidth, kernelType, RgbModel(32), nullptr, line);
    m_alphaMode = connected() && this->input(0)->dataModel()->bitsUsed() == 32;
    // The runs are worked out once, as the lists no longer change; with the plain kernel m_runs is
    // left unfilled.
    if (connected() && m_rowKernel != plain::resampleRgbRow)
        m_runs = sharedTapRuns(lists(), outputWidth());
}

RgbXResampler::~RgbXResampler() = default;

// Rows without a transparent pixel need no alpha rule, whatever the mode.
void RgbXResampler::resampleRow(const uint8_t* in, uint8_t* out)
{
    // The mode is tested first, which spares rows without alpha mode the scan for transparent
    // pixels.
    if (m_alphaMode && hasTransparentPixel(in, inputWidth()))
        resampleRgbAlphaRow(in, lists(), outputWidth(), out);
    else
        m_rowKernel(in, lists(), outputWidth(), out, m_runs.data());
}

}  // namespace Pixa
