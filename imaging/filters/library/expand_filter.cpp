/*
 * Delivers a window of the given size whose top left corner lies at an offset in the input, and
 * paints whatever falls outside the input with a fill pixel. The constructor skips the input rows
 * above the window and works out one horizontal layout that serves every row. getNextRow() then
 * either copies an input row between two margins or fills the whole row. The input must exist and
 * have a model, as its size and pixel type are read at once.
 */
#include "imaging/filters/library/expand_filter.h"

#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>

namespace PixaFilters {

ExpandFilter::ExpandFilter(Pixa::RowProviderInterface* input, int x, int y, int width, int height,
                           Pixa::ImagePixel fill)
    : m_x(x), m_y(y), m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_fill(fill)
{
    connect(input);
    init(Pixa::Size(m_width, m_height));
    Pixa::RowProviderInterface* source = this->input(0);
    const Pixa::Size inputSize = source->size();
    m_inputWidth = std::max(inputSize.width, 0);
    m_inputHeight = std::max(inputSize.height, 0);
    m_rowsToDeliver = m_height;
    m_rowBuffer = std::make_unique<Pixa::DataBuffer>(source->bytesPerRow());
    // Rows above the window can only be passed by reading them. With a negative offset the loop
    // does nothing, and getNextRow() gives fill rows first.
    for (int skipped = 0; skipped < m_y && source->rowsRemaining() > 0; ++skipped)
        source->getNextRow(*m_rowBuffer);
    m_copier = Pixa::PixelCopier::construct(source->dataModel()->basicPixelType(), false, nullptr);

    // Row layout: a left margin, the copied pixels, a right margin. Every part is cut to
    // the output row, however far the offset puts the input from it.
    const int64_t left = m_x < 0 ? std::min<int64_t>(-int64_t(m_x), m_width) : 0;
    m_leftMarginLength = int32_t(left);
    m_copyStart = int32_t(left);
    m_sourceStart = m_x < 0 ? 0 : m_x;
    if (m_sourceStart >= m_inputWidth) {
        m_copyLength = 0;
    } else {
        // With an input 100 wide and an output 50 wide, an offset of -10 gives a left margin of 10
        // and copies 40 pixels. An offset of 80 copies 20 and leaves a right margin of 30.
        m_copyLength = std::min(m_inputWidth - m_sourceStart, m_width - m_copyStart);
    }
    m_rightMarginStart = m_copyStart + m_copyLength;
    m_rightMarginLength = m_width - m_rightMarginStart;
}

ExpandFilter::~ExpandFilter() = default;

void ExpandFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (m_currentRow >= m_rowsToDeliver || !m_copier)
        return;
    // The sum is taken in 64 bits because a large offset plus the row number could overflow an
    // int.
    const int64_t r = int64_t(m_y) + m_currentRow;
    Pixa::RowProviderInterface* source = input(0);
    // With m_y = -3 the first three rows are fill and the fourth takes input row 0.
    if (r >= 0 && r < m_inputHeight && source->rowsRemaining() > 0) {
        source->getNextRow(*m_rowBuffer);
        m_copier->fill(row.data(), 0, m_fill, m_leftMarginLength);
        m_copier->copy(row.data(), m_copyStart, m_rowBuffer->data(), m_sourceStart, m_copyLength);
        m_copier->fill(row.data(), m_rightMarginStart, m_fill, m_rightMarginLength);
    } else {
        m_copier->fill(row.data(), 0, m_fill, m_width);
    }
    ++m_currentRow;
}

int ExpandFilter::rowsRemaining()
{
    return m_rowsToDeliver - m_currentRow;
}

// Margins are real pixels here, so the one span covers the full width.
bool ExpandFilter::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_width;
    return true;
}

int ExpandFilter::numSpans()
{
    return 1;
}

}  // namespace PixaFilters
