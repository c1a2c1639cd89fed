/*
 * Turns an image into a clip: in each row, the runs of pixels that differ from the key colour are
 * the spans. begin opens a reader and pulls row 0, nextRow pulls each row after it, and
 * getNextSpan walks the current row by moving a cursor. Every pull first scans the whole row to
 * count its spans, then rewinds the cursor for the caller.
 */
#include "imaging/filters/internal/stencil_clip.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/pipeline/row_provider.h"

#include <cstring>

namespace InternalFilters {

StencilClip::StencilClip(const Pixa::Image& stencil, Pixa::ImagePixel key)
    : m_key(key), m_image(std::make_unique<Pixa::Image>(stencil))
{
    const Pixa::ImageRep* rep = Pixa::Image::rep(*m_image);
    if (!rep)
        return;  // an empty handle: no rows
    const Pixa::Size size = rep->size();
    m_width = size.width;
    m_height = size.height;
    m_box = Pixa::BoundingBox(Pixa::Offset(0, 0), Pixa::lowerRight(Pixa::Offset(0, 0), size));
    const Pixa::DataModelAttributes::PixelType type = rep->dataModel()->basicPixelType();
    m_row.setSize(Pixa::DataModelAttributes::bytesPerRow(m_width, type));
    switch (type) {
    case Pixa::DataModelAttributes::kOneBit:
        m_depth = 1;
        break;
    case Pixa::DataModelAttributes::kEightBit:
        m_depth = 8;
        break;
    case Pixa::DataModelAttributes::kThirtyTwoBit:
        m_depth = 32;
        break;
    default:
        // Any other pixel width makes getNextSpan refuse, so the clip keeps its rows but has no
        // spans.
        m_depth = -1;
    }
}

StencilClip::~StencilClip() = default;

PixaFilters::SpanProviderInterface* StencilClip::clone() const
{
    // Only the image and the key carry over, not the position, so a clone needs its own begin.
    return new StencilClip(*m_image, m_key);
}

bool StencilClip::isValidClip() const
{
    return true;
}

void StencilClip::begin()
{
    m_rowIndex = 0;
    m_spanCount = 0;
    m_cursor = 0;
    m_reader.reset();
    Pixa::ImageRep* rep = Pixa::Image::rep(*m_image);
    if (!rep || m_height <= 0)
        return;
    m_reader.reset(rep->read(Pixa::Size(m_width, m_height), Pixa::Offset(0, 0)));
    pullRow();
}

void StencilClip::end()
{
    m_rowIndex = 0;
    m_reader.reset();
}

bool StencilClip::nextRow()
{
    ++m_rowIndex;
    m_cursor = 0;
    m_spanCount = 0;
    // Past the last row the index is pinned at m_height, so further calls keep returning false.
    if (m_rowIndex < m_height)
        pullRow();
    else
        m_rowIndex = m_height;
    return m_rowIndex < m_height;
}

// Reads the row and counts its spans, leaving the cursor at the row's start so that the
// caller's own calls hand out the same spans.
void StencilClip::pullRow()
{
    m_spanCount = 0;
    m_cursor = 0;
    if (!m_reader)
        return;
    const int rowBytes = m_reader->bytesPerRow();
    // The buffer only grows, in case the reader's rows are longer than the constructor reckoned.
    if (m_row.numBytes() < rowBytes)
        m_row.setSize(rowBytes);
    m_reader->getNextRow(m_row);
    int start = 0, length = 0;
    // getNextSpan tests m_rowIndex, so the index must already name this row before the count
    // starts.
    while (getNextSpan(start, length))
        ++m_spanCount;
    m_cursor = 0;
}

int StencilClip::numRows() const
{
    return m_height;
}

bool StencilClip::isKey(int x) const
{
    const unsigned char* row = m_row.data();
    switch (m_depth) {
    case 1: {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right by 5. A
        // key whose low byte is 1 matches set bits, any other key matches clear ones.
        const bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
        return (m_key.value & 0xFF) == 1 ? set : !set;
    }
    case 8:
        return row[x] == uint8_t(m_key.value);
    default: {
        uint32_t pixel;
        std::memcpy(&pixel, row + size_t(x) * 4, 4);
        return pixel == uint32_t(m_key.value);
    }
    }
}

bool StencilClip::scan(int& start, int& length)
{
    // With 8 pixels and the key at 0, 1 and 5, the first call gives start 2 and length 3, the
    // second start 6 and length 2, and the third returns false.
    int x = m_cursor;
    while (x < m_width && isKey(x))
        ++x;
    m_cursor = x;
    if (x >= m_width)
        return false;
    int last = x + 1;
    while (last < m_width && !isKey(last))
        ++last;
    start = x;
    length = last - x;
    m_cursor = last;
    return true;
}

bool StencilClip::getNextSpan(int& start, int& length)
{
    length = 0;
    if (m_rowIndex >= m_height || m_depth == -1 || !m_reader)
        return false;
    return scan(start, length);
}

int StencilClip::numSpans() const
{
    return m_spanCount;
}

const Pixa::BoundingBox& StencilClip::boundingBox() const
{
    return m_box;
}

}  // namespace InternalFilters
