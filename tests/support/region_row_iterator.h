#pragma once
// The bookkeeping that every region row iterator of the test codecs shares: the region
// and its clamped corners, the rows and columns taken at start, which row comes next and
// the checks before a row is read. A codec adds only the decoding of rows.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/row_region.h"
#include "tests/support/test_format_codec.h"

#include <cstdint>
#include <vector>

namespace PixaTest {

// Interface is Pixa::SubRegionRowIteratorInterface or Pixa::SubSamplingRowIteratorInterface.
template <class Interface>
class RegionRowIterator : public Interface {
public:
    bool nextRow() override
    {
        if (m_started)
            ++m_row;
        return true;
    }
    int numRows() override { return m_started ? m_numRows : m_region.numRows(); }
    int rowLength() override { return m_started ? int(m_columns.size()) : m_region.rowLength(); }
    // Takes the region as it is now; later changes wait for the next start.
    void start() override
    {
        m_columns = m_region.sourceColumns();
        m_numRows = m_region.numRows();
        m_row = 0;
        m_started = true;
        startDecoding();
    }
    void finish() override
    {
        m_started = false;
        m_columns = {};
        finishDecoding();
    }
    void resetRegion() override { m_region.reset(); }
    void setStart(int row, int column) override { m_region.setStart(row, column); }
    void getStart(int& row, int& column) override { m_region.getStart(row, column); }
    void setEnd(int lastRow, int lastColumn) override { m_region.setEnd(lastRow, lastColumn); }
    void getEnd(int& lastRow, int& lastColumn) override { m_region.getEnd(lastRow, lastColumn); }

protected:
    RegionRowIterator(int rows, int columns) : m_region(rows, columns) {}

    virtual void startDecoding() = 0;
    virtual void finishDecoding() = 0;

    // The stored row of the row to read now; throws when there is none or the buffer
    // cannot take bytesPerRow() bytes.
    int sourceRowToRead(const Pixa::DataBuffer& row)
    {
        if (!m_started || m_row >= m_numRows)
            throwCodecError("test codec: no row to read", kBadRowRequest);
        if (!row.data() || row.numBytes() < this->bytesPerRow())
            throwCodecError("test codec: row buffer too small", kBadRowRequest);
        return m_region.sourceRow(m_row);
    }

    RowRegion m_region;
    std::vector<int32_t> m_columns;  // the stored column of each delivered pixel
    bool m_started = false;
    int32_t m_row = 0;
    int32_t m_numRows = 0;
};

}  // namespace PixaTest
