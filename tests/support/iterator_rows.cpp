/*
 * Drives a row iterator through its whole life, from start to finish, and offers one that serves
 * rows from memory. The latter counts its starts and finishes, so a test can check how a writer
 * used it.
 */
#include "tests/support/iterator_rows.h"

#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace PixaTest {

std::vector<Bytes> readIteratorRows(Pixa::RowIteratorInterface& rows)
{
    std::vector<Bytes> result;
    rows.start();
    const int bytes = rows.bytesPerRow();
    // Rounds up to a multiple of 8, so 10 bytes get a buffer of 16; the padding is not copied into
    // the result.
    Pixa::DataBuffer buffer((bytes + 7) & ~7);
    for (int i = 0; i < rows.numRows(); ++i) {
        rows.readRow(buffer);
        result.emplace_back(buffer.data(), buffer.data() + bytes);
        if (i + 1 < rows.numRows())
            rows.nextRow();
    }
    rows.finish();
    return result;
}

MemoryRowIterator::MemoryRowIterator(int rowLength, std::vector<Bytes> rows, int stopAfter)
    : m_rowLength(rowLength), m_rows(std::move(rows)), m_stopAfter(stopAfter)
{
}

int MemoryRowIterator::bytesPerRow()
{
    return m_rows.empty() ? 0 : int(m_rows.front().size());
}

void MemoryRowIterator::readRow(Pixa::DataBuffer& row)
{
    const Bytes& bytes = m_rows.at(size_t(m_row));
    std::memcpy(row.data(), bytes.data(), std::min(bytes.size(), size_t(row.numBytes())));
}

bool MemoryRowIterator::nextRow()
{
    ++m_row;
    // With stopAfter 2, the first call answers true and the second false.
    return m_stopAfter < 0 || m_row < m_stopAfter;
}

int MemoryRowIterator::numRows()
{
    return int(m_rows.size());
}

int MemoryRowIterator::rowLength()
{
    return m_rowLength;
}

void MemoryRowIterator::start()
{
    ++starts;
    m_row = 0;
}

void MemoryRowIterator::finish()
{
    ++finishes;
}

}  // namespace PixaTest
