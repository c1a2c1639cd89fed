#pragma once
// Codec row iterators from the caller's side: pull every row of one, or hand rows held
// in memory to a writer.

#include "imaging/core/codec/format_codec.h"
#include "tests/support/fixture_files.h"

#include <vector>

namespace PixaTest {

// start, every row (each bytesPerRow() long, read into a buffer padded as the library
// pads rows), finish. Throws what the iterator throws.
std::vector<Bytes> readIteratorRows(Pixa::RowIteratorInterface& rows);

// Rows of packed bytes, as Pixa::RowProviderToRowIterator hands them to writers.
// nextRow answers false once stopAfter rows have been read (never when it is negative).
class MemoryRowIterator : public Pixa::RowIteratorInterface {
public:
    MemoryRowIterator(int rowLength, std::vector<Bytes> rows, int stopAfter = -1);

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

    int starts = 0;
    int finishes = 0;

private:
    int m_rowLength;
    std::vector<Bytes> m_rows;
    int m_stopAfter;
    int m_row = 0;
};

}  // namespace PixaTest
