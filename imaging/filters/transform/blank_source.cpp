/*
 * Produces rows of a single fill pixel in a given data model, with no input behind them. Each
 * getNextRow fills one row and counts it off until the height is used up.
 */
#include "imaging/filters/transform/blank_source.h"

#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>

namespace Pixa {

// Negative sides count as 0 for the rows, while size() returns the size as given. The row bytes
// are computed from m_width, so m_width must be declared before m_bytesPerRow.
BlankSource::BlankSource(Size size, ImagePixel fill, const DataModel& model)
    : m_width(std::max(size.width, 0)),
      m_rowsRemaining(std::max(size.height, 0)),
      m_bytesPerRow(DataModelAttributes::bytesPerRow(m_width, model.basicPixelType())),
      m_size(size),
      m_dataModel(model.clone()),
      m_copier(PixelCopier::construct(model.basicPixelType(), false, nullptr)),
      m_fill(fill)
{
}

BlankSource::~BlankSource() = default;

void BlankSource::getNextRow(DataBuffer& row)
{
    if (m_rowsRemaining == 0)
        return;
    if (m_copier)
        m_copier->fill(row.data(), 0, m_fill, m_width);
    --m_rowsRemaining;
}

int BlankSource::rowsRemaining()
{
    return m_rowsRemaining;
}

Size BlankSource::size()
{
    return m_size;
}

const DataModel* BlankSource::dataModel()
{
    return m_dataModel.get();
}

bool BlankSource::hasSpans()
{
    return false;
}

bool BlankSource::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_width;
    return true;
}

// Nothing to rewind: getNextSpan keeps no cursor and gives the whole row on every call. The rows
// already delivered stay counted.
void BlankSource::reset() {}

int BlankSource::numSpans()
{
    return 1;
}

int BlankSource::bytesPerRow()
{
    return m_bytesPerRow;
}

bool BlankSource::isValid()
{
    return true;
}

}  // namespace Pixa
