#include "formats/framework/region_row_iterator.h"

#include <algorithm>

namespace PixaFormats {

namespace {

int32_t clampTo(int value, int32_t count)
{
    return std::clamp<int32_t>(value, 0, std::max<int32_t>(count - 1, 0));
}

}  // namespace

RegionRowIterator::RegionRowIterator(int32_t rows, int32_t columns) : m_rows(rows), m_columns(columns)
{
    m_endRow = clampTo(rows - 1, rows);
    m_endColumn = clampTo(columns - 1, columns);
}

RegionRowIterator::~RegionRowIterator() = default;

bool RegionRowIterator::nextRow()
{
    ++m_row;
    return true;
}

int RegionRowIterator::numRows()
{
    return m_endRow - m_startRow + 1;
}

int RegionRowIterator::rowLength()
{
    return m_endColumn - m_startColumn + 1;
}

void RegionRowIterator::start()
{
    m_row = m_startRow;
    regionChanged();
}

void RegionRowIterator::finish() {}

void RegionRowIterator::resetRegion()
{
    m_startRow = 0;
    m_startColumn = 0;
    m_endRow = clampTo(m_rows - 1, m_rows);
    m_endColumn = clampTo(m_columns - 1, m_columns);
    regionChanged();
}

void RegionRowIterator::setStart(int row, int column)
{
    m_startRow = clampTo(row, m_rows);
    m_startColumn = clampTo(column, m_columns);
    regionChanged();
}

void RegionRowIterator::getStart(int& row, int& column)
{
    row = m_startRow;
    column = m_startColumn;
}

void RegionRowIterator::setEnd(int lastRow, int lastColumn)
{
    m_endRow = clampTo(lastRow, m_rows);
    m_endColumn = clampTo(lastColumn, m_columns);
    regionChanged();
}

void RegionRowIterator::getEnd(int& lastRow, int& lastColumn)
{
    lastRow = m_endRow;
    lastColumn = m_endColumn;
}

void RegionRowIterator::regionChanged() {}

}  // namespace PixaFormats
