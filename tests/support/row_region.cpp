/*
 * Maps delivered rows and pixels to stored ones for a clamped region, with or without a change of
 * size. The corners and the output size are plain state that the setters change in any order; the
 * counts and source indices are computed from it at each call. An end before the start is kept as
 * set and shows up as an empty region.
 */
#include "tests/support/row_region.h"

#include <algorithm>

namespace PixaTest {
namespace {

// The source index of delivered index i when n sources are spread over m outputs: the
// source under the output's centre, floor((i + 0.5) * n / m), in exact integers.
int32_t nearestSource(int i, int n, int m)
{
    // Doubling both sides of the fraction avoids the half. For n = 10 and m = 4 the sources are
    // 10/8 = 1, 30/8 = 3, 50/8 = 6 and 70/8 = 8. With i below m the result stays below n, and 64
    // bits keep the product from overflowing.
    return int32_t((2 * int64_t(i) + 1) * n / (2 * int64_t(m)));
}

}  // namespace

RowRegion::RowRegion(int rows, int columns)
    : m_rows(std::max(rows, 1)), m_columns(std::max(columns, 1)), m_lastRow(m_rows - 1),
      m_lastColumn(m_columns - 1)
{
}

void RowRegion::reset()
{
    // Only the corners go back to the whole frame; an output size stays in force until
    // clearOutputSize().
    m_startRow = 0;
    m_startColumn = 0;
    m_lastRow = m_rows - 1;
    m_lastColumn = m_columns - 1;
}

void RowRegion::setStart(int row, int column)
{
    m_startRow = std::clamp(row, 0, m_rows - 1);
    m_startColumn = std::clamp(column, 0, m_columns - 1);
}

void RowRegion::getStart(int& row, int& column) const
{
    row = m_startRow;
    column = m_startColumn;
}

void RowRegion::setEnd(int lastRow, int lastColumn)
{
    m_lastRow = std::clamp(lastRow, 0, m_rows - 1);
    m_lastColumn = std::clamp(lastColumn, 0, m_columns - 1);
}

void RowRegion::getEnd(int& lastRow, int& lastColumn) const
{
    lastRow = m_lastRow;
    lastColumn = m_lastColumn;
}

void RowRegion::setOutputSize(const Pixa::Size& size)
{
    m_reduced = true;
    m_output = Pixa::Size(std::max(size.width, 1), std::max(size.height, 1));
}

void RowRegion::clearOutputSize()
{
    m_reduced = false;
}

int RowRegion::numRows() const
{
    // Both directions are tested, so a region empty in one has neither rows nor pixels: start row
    // 5 with end row 3 gives 3 - 5 + 1 = -1, hence 0. This also keeps a negative length from
    // sizing the vector in sourceColumns().
    if (regionRows() < 1 || regionColumns() < 1)
        return 0;
    return m_reduced ? m_output.height : regionRows();
}

int RowRegion::rowLength() const
{
    if (regionRows() < 1 || regionColumns() < 1)
        return 0;
    return m_reduced ? m_output.width : regionColumns();
}

int RowRegion::sourceRow(int i) const
{
    // i is not checked here; the caller keeps it from 0 to numRows() - 1.
    return m_reduced ? m_startRow + nearestSource(i, regionRows(), m_output.height) : m_startRow + i;
}

std::vector<int32_t> RowRegion::sourceColumns() const
{
    std::vector<int32_t> columns(static_cast<size_t>(rowLength()));
    for (int i = 0; i < int(columns.size()); ++i)
        columns[size_t(i)] = m_reduced ? m_startColumn + nearestSource(i, regionColumns(), m_output.width)
                                       : m_startColumn + i;
    return columns;
}

}  // namespace PixaTest
