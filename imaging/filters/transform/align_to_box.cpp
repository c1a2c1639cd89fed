/*
 * Cuts or pads an image to a box whose top-left corner lies at a given offset in the input,
 * filling what the input does not cover. The constructor skips input rows above the box and splits
 * the columns once into left pad, copied run and right pad. getNextRow applies that split to rows
 * the input has and fills the others whole.
 */
#include "imaging/filters/transform/align_to_box.h"

#include "imaging/core/kernels/pixel_kernels.h"

#include <algorithm>

namespace Pixa {

AlignToBox::AlignToBox(RowProviderInterface* input, const Offset& offset, const Size& box, ImagePixel fill)
    : m_offset(offset), m_box(box), m_fill(fill)
{
    connect(input);
    m_source = this->input(0);
    m_inputSize = m_source->size();
    init(box);
    m_boxHeight = box.height;
    m_inputRow.setSize(m_source->bytesPerRow());
    m_copier = PixelCopier::construct(dataModel()->basicPixelType(), false, nullptr);
    // After this the next input row is the box's first. A negative offset skips nothing, and an
    // offset past the input uses up all its rows.
    for (int skipped = 0; skipped < std::min(offset.y, m_inputSize.height); ++skipped)
        m_source->getNextRow(m_inputRow);
    planColumns();
}

AlignToBox::~AlignToBox() = default;

// The left pad and the copied run never reach past the box, however far the input lies
// to its right or left.
void AlignToBox::planColumns()
{
    const int64_t width = std::max(m_box.width, 0);
    const int64_t x = m_offset.x;
    // With x = -10, an input 100 wide and a box 50 wide, the left pad is 10, 40 pixels are copied
    // and no right pad remains.
    const int64_t leftPad = x < 0 ? std::min(-x, width) : 0;
    const int64_t sourceStart = x < 0 ? 0 : x;
    m_leftPad = m_destinationStart = int32_t(leftPad);
    m_sourceStart = int32_t(sourceStart);
    // No input column lies at or right of the box's left edge, so the right pad alone covers the
    // row.
    if (sourceStart >= m_inputSize.width) {
        m_copyCount = 0;
        m_rightPadStart = 0;
        m_rightPadCount = int32_t(width);
        return;
    }
    const int64_t copy = m_inputSize.width - sourceStart;
    if (copy + leftPad > width) {
        m_copyCount = int32_t(width - leftPad);
        m_rightPadStart = int32_t(width);
        m_rightPadCount = 0;
    } else {
        // The input ends inside the box: x = 20, input 50 and box 60 wide copy 30 pixels and pad
        // the 30 from pixel 30 on.
        m_copyCount = int32_t(copy);
        m_rightPadStart = int32_t(copy + leftPad);
        m_rightPadCount = int32_t(width - m_rightPadStart);
    }
}

void AlignToBox::fill(DataBuffer& out, int first, int count)
{
    if (count > 0)
        m_copier->fill(out.data(), first, m_fill, count);
}

void AlignToBox::getNextRow(DataBuffer& out)
{
    if (m_rowsProduced >= m_boxHeight || !m_copier)
        return;
    const int64_t inputRow = int64_t(m_rowsProduced) + m_offset.y;
    // The input is read just for rows that fall on it, which keeps it in step with the box: for
    // offset.y = -2, two filled rows come before the first read.
    if (inputRow >= 0 && inputRow < m_inputSize.height) {
        m_source->getNextRow(m_inputRow);
        fill(out, 0, m_leftPad);
        if (m_copyCount > 0)
            m_copier->copy(out.data(), m_destinationStart, m_inputRow.data(), m_sourceStart, m_copyCount);
        fill(out, m_rightPadStart, m_rightPadCount);
    } else {
        fill(out, 0, m_box.width);
    }
    ++m_rowsProduced;
}

int AlignToBox::rowsRemaining()
{
    return m_boxHeight - m_rowsProduced;
}

// Padding counts as pixels too, so the span is the full box width.
bool AlignToBox::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_box.width;
    return true;
}

int AlignToBox::numSpans()
{
    return 1;
}

}  // namespace Pixa
