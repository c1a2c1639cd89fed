/*
 * Lays any number of inputs over a plain background and delivers the result row by row. The
 * constructor fixes the output's size and pixel type, and both addInput forms go through place,
 * which records a layer with its position and copier. getNextRow fills the row with the background
 * and then draws the layers in the order they were added, so later ones cover earlier ones. Layers
 * are read in step with the output, so they should be added before the first row is pulled.
 */
#include "imaging/filters/internal/merge_filter.h"

#include "imaging/core/kernels/pixel_kernels.h"

#include <algorithm>

namespace InternalFilters {

MergeFilter::MergeFilter(Pixa::Size size, const Pixa::DataModel* model, Pixa::ImagePixel background)
    : m_background(background)
{
    // Without a model m_backgroundCopier stays null, which place and getNextRow take as the sign
    // to do nothing.
    if (!model) {
        initEmpty();
        return;
    }
    m_width = std::max(size.width, 0);
    m_height = std::max(size.height, 0);
    init(Pixa::Size(m_width, m_height), *model);
    m_pixelType = model->basicPixelType();
    m_backgroundCopier = Pixa::PixelCopier::construct(model->basicPixelType(), false, nullptr);
}

MergeFilter::~MergeFilter() = default;

bool MergeFilter::addInput(Pixa::RowProviderInterface* input, int x, int y)
{
    return place(input, x, y, nullptr);
}

bool MergeFilter::addInput(Pixa::RowProviderInterface* input, int x, int y, Pixa::ImagePixel key)
{
    return place(input, x, y, &key);
}

bool MergeFilter::place(Pixa::RowProviderInterface* input, int x, int y, const Pixa::ImagePixel* key)
{
    if (!input || !m_backgroundCopier)
        return false;
    const Pixa::Size inputSize = input->size();
    // A layer lying wholly outside the output is refused; the sums are 64-bit so that large
    // positions cannot overflow.
    if (y >= m_height || int64_t(inputSize.height) + y < 0 || x >= m_width || int64_t(inputSize.width) + x < 0)
        return false;
    auto copier = Pixa::PixelCopier::construct(Pixa::DataModelAttributes::PixelType(m_pixelType), key != nullptr, key);
    if (!copier || !connect(input))
        return false;
    InputLayer& layer = m_layers.emplace_back();
    layer.x = x;
    layer.y = y;
    layer.inputWidth = inputSize.width;
    layer.input = input;
    layer.row.setSize(input->bytesPerRow());
    layer.copier = std::move(copier);
    // Rows above the output's top edge are read and dropped: a layer at y = -3 loses its first
    // three rows and then starts at row 0.
    for (; layer.y < 0 && input->rowsRemaining() > 0; ++layer.y)
        input->getNextRow(layer.row);
    return true;
}

// Each span of the layer's row lands at x + its start, cut to the output's width.
void MergeFilter::copySpans(InputLayer& layer, unsigned char* out)
{
    // An input without spans has pixels along its whole row.
    const bool spanned = layer.input->hasSpans();
    const int spans = spanned ? layer.input->numSpans() : 1;
    for (int s = 0; s < spans; ++s) {
        int start = 0;
        int length = layer.inputWidth;
        if (spanned)
            layer.input->getNextSpan(start, length);
        int64_t source = std::max(start, 0);
        int64_t end = std::min<int64_t>(int64_t(start) + length, layer.inputWidth);
        int64_t destination = layer.x + source;
        // Pixels left of the output are cut by moving the source on. With x = -5 and a span of 10
        // from 2, source 2 maps to -3, so copying starts at source 5 and destination 0; an output
        // 4 wide then ends it before source 9.
        if (destination < 0) {
            source -= destination;
            destination = 0;
        }
        end = std::min<int64_t>(end, source + (m_width - destination));
        if (end > source)
            layer.copier->copy(out, int(destination), layer.row.data(), int(source), int(end - source));
    }
}

void MergeFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (!m_backgroundCopier || m_rowIndex >= m_height)
        return;
    unsigned char* out = row.data();
    m_backgroundCopier->fill(out, 0, m_background, m_width);
    for (InputLayer& layer : m_layers) {
        if (m_rowIndex < layer.y || layer.input->rowsRemaining() <= 0)
            continue;
        // The row is read before copySpans asks for spans, so that both concern the same row.
        layer.input->getNextRow(layer.row);
        copySpans(layer, out);
    }
    ++m_rowIndex;
}

int MergeFilter::rowsRemaining()
{
    return m_height - m_rowIndex;
}

bool MergeFilter::isValid()
{
    return !m_layers.empty() && ImageFilter::isValid();
}

}  // namespace InternalFilters
