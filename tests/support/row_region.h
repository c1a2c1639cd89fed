#pragma once
// The part of a frame that a sub-region row iterator delivers, and its optional
// nearest-pixel reduction: which stored row and column each delivered row and pixel is
// taken from. Corners are clamped to the frame as the sub-region interface asks.

#include "imaging/core/values/region.h"

#include <cstdint>
#include <vector>

namespace PixaTest {

class RowRegion {
public:
    // The whole frame of rows by columns (both at least 1).
    RowRegion(int rows, int columns);

    void reset();
    void setStart(int row, int column);
    void getStart(int& row, int& column) const;
    void setEnd(int lastRow, int lastColumn);
    void getEnd(int& lastRow, int& lastColumn) const;
    // Delivers the region reduced (or enlarged) to this size, each side at least 1.
    void setOutputSize(const Pixa::Size& size);
    void clearOutputSize();

    // Delivered rows and pixels per row; 0 when the end lies before the start.
    int numRows() const;
    int rowLength() const;
    // The stored row of delivered row i, and the stored column of every delivered pixel.
    int sourceRow(int i) const;
    std::vector<int32_t> sourceColumns() const;

private:
    int regionRows() const { return m_lastRow - m_startRow + 1; }
    int regionColumns() const { return m_lastColumn - m_startColumn + 1; }

    int32_t m_rows;
    int32_t m_columns;
    int32_t m_startRow = 0;
    int32_t m_startColumn = 0;
    int32_t m_lastRow;
    int32_t m_lastColumn;
    bool m_reduced = false;
    Pixa::Size m_output;
};

}  // namespace PixaTest
