/*
 * Keeps a rectangle with inclusive corners inside an image and a current row for the codec's
 * readRow. Setting a corner clamps it and calls regionChanged, the hook where a derived class can
 * react; start then puts m_row on the first row of the region.
 */
#include "formats/framework/region_row_iterator.h"

#include <algorithm>

namespace PixaFormats {

namespace {

int32_t clampTo(int value, int32_t count)
{
    // With 100 rows, 120 becomes 99 and -5 becomes 0. The inner max keeps the upper bound at 0 for
    // an empty axis, because std::clamp needs bounds in order.
    return std::clamp<int32_t>(value, 0, std::max<int32_t>(count - 1, 0));
}

}  // namespace

template <class Interface>
RegionRowIteratorOver<Interface>::RegionRowIteratorOver(int32_t rows, int32_t columns) : m_rows(rows), m_columns(columns)
{
    m_endRow = clampTo(rows - 1, rows);
    m_endColumn = clampTo(columns - 1, columns);
}

template <class Interface>
RegionRowIteratorOver<Interface>::~RegionRowIteratorOver() = default;

template <class Interface>
bool RegionRowIteratorOver<Interface>::nextRow()
{
    ++m_row;
    // No end check here: the caller counts rows with numRows.
    return true;
}

template <class Interface>
int RegionRowIteratorOver<Interface>::numRows()
{
    // Both corners belong to the region, so rows 10 to 19 make 10.
    return m_endRow - m_startRow + 1;
}

template <class Interface>
int RegionRowIteratorOver<Interface>::rowLength()
{
    return m_endColumn - m_startColumn + 1;
}

template <class Interface>
void RegionRowIteratorOver<Interface>::start()
{
    m_row = m_startRow;
    regionChanged();
}

template <class Interface>
void RegionRowIteratorOver<Interface>::finish() {}

template <class Interface>
void RegionRowIteratorOver<Interface>::resetRegion()
{
    m_startRow = 0;
    m_startColumn = 0;
    m_endRow = clampTo(m_rows - 1, m_rows);
    m_endColumn = clampTo(m_columns - 1, m_columns);
    regionChanged();
}

template <class Interface>
void RegionRowIteratorOver<Interface>::setStart(int row, int column)
{
    m_startRow = clampTo(row, m_rows);
    m_startColumn = clampTo(column, m_columns);
    // m_row keeps its old value until start is called.
    regionChanged();
}

template <class Interface>
void RegionRowIteratorOver<Interface>::getStart(int& row, int& column)
{
    row = m_startRow;
    column = m_startColumn;
}

template <class Interface>
void RegionRowIteratorOver<Interface>::setEnd(int lastRow, int lastColumn)
{
    m_endRow = clampTo(lastRow, m_rows);
    m_endColumn = clampTo(lastColumn, m_columns);
    regionChanged();
}

template <class Interface>
void RegionRowIteratorOver<Interface>::getEnd(int& lastRow, int& lastColumn)
{
    lastRow = m_endRow;
    lastColumn = m_endColumn;
}

template <class Interface>
void RegionRowIteratorOver<Interface>::regionChanged() {}

// The member bodies live in this source file, so an interface needs a line here to be usable
// elsewhere.
template class RegionRowIteratorOver<Pixa::SubRegionRowIteratorInterface>;
template class RegionRowIteratorOver<Pixa::SubSamplingRowIteratorInterface>;

}  // namespace PixaFormats
