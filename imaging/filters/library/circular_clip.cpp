/*
 * Hands out the spans of a disc, at most one per row, counting rows from 0 at the top of the
 * image. Centre and radius are rounded down to whole pixels and a CircleSpanTable works out each
 * run. begin sets the image row and the matching table row, and nextRow moves both together.
 */
#include "imaging/filters/library/circular_clip.h"

#include "circle_span_table_p.h"

#include <cmath>

namespace PixaFilters {

CircularClip::CircularClip(Pixa::Point2d centre, const double& radius)
    : m_centre(centre), m_radius(radius)
{
    // Returning early leaves no table, and without one there are no spans.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius))
        return;
    const double fx = std::floor(centre.x), fy = std::floor(centre.y), ir = std::floor(radius);
    const double limit = kMaxSpanCoordinate;
    // Tested as doubles, before the values are cast to int and added up.
    if (ir < 1 || ir > limit || std::fabs(fx) + ir > limit || std::fabs(fy) + ir > limit)
        return;
    const int x = int(fx), y = int(fy), r = int(ir);
    // The table's disc starts at (0, 0); the x offset moves it back.
    m_table = std::make_unique<CircleSpanTable>(Pixa::Offset(r, r), r);
    // Centre x 10.7 and radius 5.9 become 10 and 5, so the box spans columns 5 to 15.
    m_box = Pixa::BoundingBox(x - r, y - r, x + r, y + r);
    // Rows above the disc are counted too; a disc wholly above row 0 has none.
    m_rowCount = m_box.maxY < 0 ? 0 : m_box.maxY + 1;
    m_xOffset = m_box.minX;
}

CircularClip::~CircularClip() = default;

SpanProviderInterface* CircularClip::clone() const
{
    return new CircularClip(m_centre, m_radius);
}

bool CircularClip::isValidClip() const
{
    return true;
}

void CircularClip::begin()
{
    m_rowIndex = 0;
    // With the disc's top at row 3 this starts at -3 and reaches table row 0 three rows later.
    // With the top at -2 it starts at 2, skipping the part above the image.
    m_tableRow = -int64_t(m_box.minY);
}

void CircularClip::end()
{
    m_rowIndex = 0;
}

bool CircularClip::nextRow()
{
    ++m_rowIndex;
    ++m_tableRow;
    return m_rowIndex < m_rowCount;
}

int CircularClip::numRows() const
{
    return m_rowCount;
}

bool CircularClip::getNextSpan(int& start, int& length)
{
    int64_t x = 0, count = 0;
    if (!m_table || m_rowIndex >= m_rowCount || !m_table->getSpan(m_tableRow, x, count))
        return false;
    start = int(x + m_xOffset);
    length = int(count);
    return true;
}

// Only the disc's own rows have a span.
int CircularClip::numSpans() const
{
    const int64_t height = int64_t(m_box.maxY) - m_box.minY + 1;
    return m_table && m_rowIndex >= 0 && m_rowIndex < m_rowCount && m_tableRow >= 0 && m_tableRow < height ? 1 : 0;
}

const Pixa::BoundingBox& CircularClip::boundingBox() const
{
    return m_box;
}

}  // namespace PixaFilters
