/*
 * Delivers a region of a static image row by row in one of eight orientations. The constructor
 * reduces the orientation to a first line, a step of 1 or -1, a fixed start within each line and a
 * stitcher; getNextRow then only follows these. Pixels are read from the image when a row is asked
 * for, so changes made between two calls show in the rows still to come.
 */
#include "imaging/core/image/static_image_row_composer.h"

#include "imaging/core/image/static_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"

namespace Pixa {

StaticImageRowComposer::StaticImageRowComposer(StaticImage* image, const Size& size, const Offset& offset,
                                               int orientation)
    : m_image(image)
{
    // An unknown code leaves the stitcher null, so isValid answers false and getNextRow writes
    // nothing.
    if (orientation < 0 || orientation > 7)
        return;
    // Codes 4..7 deliver image rows (6 and 7 from the bottom), codes 0..3 image columns
    // (1 and 3 from the right); the odd row codes and the codes 2 and 3 write each
    // output row from its end.
    const bool columns = orientation < 4;
    const bool backwards = columns ? (orientation & 1) != 0 : orientation >= 6;
    const bool mirrored = columns ? orientation >= 2 : (orientation & 1) != 0;
    const int first = columns ? offset.x : offset.y;
    const int lines = columns ? size.width : size.height;
    m_outputSize = columns ? Size(size.height, size.width) : size;
    // With orientation 6, offset.y 10 and height 5, the lines run 14, 13, 12, 11, 10; with
    // orientation 4 they run from 10 to 14.
    m_currentLine = backwards ? first + lines - 1 : first;
    m_step = backwards ? -1 : 1;
    // The coordinate that stays the same from line to line: the region's left edge for image rows,
    // its top edge for image columns.
    m_fixedStart = columns ? offset.y : offset.x;
    const int lineOrder = columns ? (mirrored ? kMirroredColumnOrder : kColumnOrder)
                                  : (mirrored ? kMirroredRowOrder : kRowOrder);
    const DataModelAttributes::PixelType basic = image->dataModel()->basicPixelType();
    m_stitcher = RowStitcher::create(basic, lineOrder, false, nullptr);
    m_bytesPerRow = DataModelAttributes::bytesPerRow(m_outputSize.width, basic);
}

StaticImageRowComposer::~StaticImageRowComposer() = default;

void StaticImageRowComposer::getNextRow(DataBuffer& row)
{
    // Once every row is delivered the caller's buffer is left untouched; rowsRemaining tells the
    // two cases apart.
    if (!m_stitcher || m_rowsDone == m_outputSize.height)
        return;
    // Target and source line are set anew for each row, before stitch uses them. Columns take the
    // same path, with m_currentLine as the x of the column.
    m_stitcher->setDestination(row.data(), 0, m_outputSize.width);
    m_stitcher->setSourceLine(m_image->rowBytes(), m_currentLine);
    m_stitcher->stitch(m_image->pixels(), m_fixedStart, m_outputSize.width);
    m_currentLine += m_step;
    ++m_rowsDone;
}

int StaticImageRowComposer::rowsRemaining()
{
    return m_outputSize.height - m_rowsDone;
}

Size StaticImageRowComposer::size()
{
    return m_outputSize;
}

const DataModel* StaticImageRowComposer::dataModel()
{
    return m_image->dataModel();
}

bool StaticImageRowComposer::hasSpans()
{
    return false;
}

bool StaticImageRowComposer::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_outputSize.width;
    return true;
}

void StaticImageRowComposer::reset() {}

int StaticImageRowComposer::numSpans()
{
    return 1;
}

int StaticImageRowComposer::bytesPerRow()
{
    return m_bytesPerRow;
}

bool StaticImageRowComposer::isValid()
{
    return m_image && m_stitcher;
}

}  // namespace Pixa
