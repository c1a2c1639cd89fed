/*
 * Indexes the block rectangles of each subband in a sparse grid, so that the blocks for a
 * requested area are found by search instead of a scan of all records. The decoder's constructor
 * reads the rectangles and builds one grid per subband; queries rely on that having happened. The
 * grid's columns and rows start at the distinct block edges, and its cells are stored column by
 * column. A grid iterator turns the area into a range of columns and rows and steps through the
 * filled cells, while the sequential iterator ignores the area and hands out every record.
 */
#include "mrsid/mg2/mg2_block_grid.h"

#include "mrsid/kit/exceptions.h"

#include <algorithm>

namespace Nimbrel {

namespace {

// Adding 0 makes the first boundary 0 or less, which the guess in findInterval relies on. Blocks
// spanning 0 to 63 and 64 to 100 give the edges 0, 64, 64 and 101, and so the boundaries 0, 64,
// 101.
std::vector<int64_t> sortedBoundaries(std::vector<int64_t> values)
{
    values.push_back(0);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

int64_t largestGap(const std::vector<int64_t>& boundaries)
{
    int64_t gap = 0;
    for (std::size_t k = 1; k < boundaries.size(); ++k)
        gap = std::max(gap, boundaries[k] - boundaries[k - 1]);
    return gap;
}

// The last boundary at or before v, searched from where the largest gap predicts it.
uint32_t findInterval(const std::vector<int64_t>& b, int64_t v, int64_t gap)
{
    const int64_t n = int64_t(b.size());
    // Values outside the boundaries are clamped: before the first gives 0, and at or after the
    // last gives the last index, however far away.
    if (n == 0 || v < b[0])
        return 0;
    if (b[n - 1] <= v)
        return uint32_t(n - 1);
    // Boundary k lies at most k gaps after the first, so the guess does not pass the answer. With
    // boundaries 0, 64, 128, 200 and gap 72, the value 130 starts at 130 / 72 = 1 and steps once,
    // to 2.
    int64_t k = gap > 0 ? std::clamp<int64_t>(v / gap, 0, n - 1) : 0;
    if (b[k] <= v) {
        // The last boundary is known to be greater than v, which stops this loop before k + 1
        // leaves the vector.
        while (b[k + 1] <= v)
            ++k;
    } else {
        while (b[k] > v)
            --k;
    }
    return uint32_t(k);
}

// The value must be one of the boundaries; lower_bound then lands exactly on it.
uint32_t indexOf(const std::vector<int64_t>& b, int64_t v)
{
    return uint32_t(std::lower_bound(b.begin(), b.end(), v) - b.begin());
}

}  // namespace

// Starts again from an empty grid, so a second call for a subband replaces the first. Without
// records the boundary lists stay empty, and searches find nothing.
void Mg2BlockGrid::build(uint32_t i, const std::vector<Rectangle>& records)
{
    Subband& grid = m_subbands.at(i);
    grid = Subband();
    grid.records = records;
    if (records.empty())
        return;

    std::vector<int64_t> xs, ys;
    xs.reserve(2 * records.size());
    ys.reserve(2 * records.size());
    for (const Rectangle& r : records) {
        xs.push_back(r.x0);
        // The end is stored as the first position past the block, so that adjacent blocks share
        // one boundary. Widening before the addition keeps it from overflowing a narrower
        // coordinate type.
        xs.push_back(int64_t(r.x1) + 1);
        ys.push_back(r.y0);
        ys.push_back(int64_t(r.y1) + 1);
    }
    grid.columnStart = sortedBoundaries(std::move(xs));
    grid.rowStart = sortedBoundaries(std::move(ys));
    // Measured while the final end is still in the list, so the last column and row count too.
    grid.maxColumnWidth = largestGap(grid.columnStart);
    grid.maxRowHeight = largestGap(grid.rowStart);
    // The largest boundary is an end where no block starts. Dropping it leaves starts only: 0, 64,
    // 101 becomes 0, 64.
    grid.columnStart.pop_back();
    grid.rowStart.pop_back();

    grid.cells.reserve(records.size());
    // A block is filed once, under its top-left corner, even if it spans several columns or rows.
    for (uint32_t j = 0; j < records.size(); ++j)
        grid.cells.push_back({indexOf(grid.columnStart, records[j].x0), indexOf(grid.rowStart, records[j].y0), j});
    // A corner named twice keeps its later record, as a cell written in record order would.
    std::stable_sort(grid.cells.begin(), grid.cells.end(), [](const Cell& a, const Cell& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    auto sameCorner = [](const Cell& a, const Cell& b) { return a.column == b.column && a.row == b.row; };
    std::vector<Cell> kept;
    kept.reserve(grid.cells.size());
    // Equal corners are adjacent and, thanks to the stable sort, in record order, so keeping the
    // last of each run keeps the later record: of records 2 and 5 at one corner, 5 stays.
    for (std::size_t n = 0; n < grid.cells.size(); ++n)
        if (n + 1 == grid.cells.size() || !sameCorner(grid.cells[n], grid.cells[n + 1]))
            kept.push_back(grid.cells[n]);
    grid.cells = std::move(kept);

    // Counts are placed one slot ahead and then summed, so column c owns the cells from entry c up
    // to entry c + 1. Columns with 2, 0 and 1 cells give 0, 2, 2, 3, and the middle range is
    // empty.
    grid.columnFirstCell.assign(grid.columnStart.size() + 1, 0);
    for (const Cell& cell : grid.cells)
        ++grid.columnFirstCell[cell.column + 1];
    for (std::size_t c = 1; c < grid.columnFirstCell.size(); ++c)
        grid.columnFirstCell[c] += grid.columnFirstCell[c - 1];
}

uint32_t Mg2BlockGrid::getCell(uint32_t i, uint32_t c, uint32_t r) const
{
    uint32_t row, record;
    // The search may return a later row when r is empty, hence the comparison.
    if (nextInColumn(i, c, r, row, record) && row == r)
        return record;
    return kEmptyCell;
}

// Finds the first filled cell at or below row r by binary search, as a column's cells are sorted
// by row. On false, row and record are left unset.
bool Mg2BlockGrid::nextInColumn(uint32_t i, uint32_t c, uint32_t r, uint32_t& row, uint32_t& record) const
{
    const Subband& grid = at(i);
    if (c >= grid.columnStart.size())
        return false;
    const auto first = grid.cells.begin() + grid.columnFirstCell[c];
    const auto last = grid.cells.begin() + grid.columnFirstCell[c + 1];
    const auto found = std::lower_bound(first, last, r, [](const Cell& cell, uint32_t value) { return cell.row < value; });
    if (found == last)
        return false;
    row = found->row;
    record = found->record;
    return true;
}

int64_t Mg2BlockGrid::getColumnWidth(uint32_t i, uint32_t c) const
{
    const Subband& grid = at(i);
    if (c + 1 < grid.columnStart.size())
        return grid.columnStart[c + 1] - grid.columnStart[c];
    // The last column has no following start, so the width comes from its first block: 64 to 100
    // gives 37. A column without blocks gives 0.
    uint32_t row, record;
    if (!nextInColumn(i, c, 0, row, record))
        return 0;
    return int64_t(grid.records[record].x1) - grid.records[record].x0 + 1;
}

int64_t Mg2BlockGrid::getRowHeight(uint32_t i, uint32_t r) const
{
    const Subband& grid = at(i);
    if (r + 1 < grid.rowStart.size())
        return grid.rowStart[r + 1] - grid.rowStart[r];
    // Cells are grouped by column, so finding a block in the last row means trying the columns in
    // turn.
    for (uint32_t c = 0; c < grid.columnStart.size(); ++c) {
        const uint32_t record = getCell(i, c, r);
        if (record != kEmptyCell)
            return int64_t(grid.records[record].y1) - grid.records[record].y0 + 1;
    }
    return 0;
}

uint32_t Mg2BlockGrid::findColumn(uint32_t i, int64_t v) const
{
    return findInterval(at(i).columnStart, v, at(i).maxColumnWidth);
}

uint32_t Mg2BlockGrid::findRow(uint32_t i, int64_t v) const
{
    return findInterval(at(i).rowStart, v, at(i).maxRowHeight);
}

Mg2BlockIterator::~Mg2BlockIterator() = default;

void Mg2SequentialBlockIterator::start(uint32_t subband, const Rectangle&)
{
    m_subband = subband;
    m_recordCount = m_owner->getSubbandDescriptor(subband)->getBlockCount();
    m_nextRecord = 0;
    // Moves onto the first block, so a started iterator is ready to read; a null current block
    // means the end.
    next();
}

void Mg2SequentialBlockIterator::next()
{
    if (m_nextRecord >= m_recordCount) {
        m_current = nullptr;
        return;
    }
    m_current = m_owner->getBlockSet(m_subband, m_nextRecord++);
}

void Mg2GridBlockIterator::start(uint32_t subband, const Rectangle& rect)
{
    m_subband = subband;
    m_current = nullptr;
    const Mg2BlockGrid& grid = m_owner->getGrid();
    // An empty subband has no columns or rows to search, so the iterator ends at once.
    m_exhausted = grid.getBlockCount(subband) == 0;
    if (m_exhausted)
        return;
    m_columns = grid.getColumns(subband);
    m_rows = grid.getRows(subband);
    m_firstColumn = grid.findColumn(subband, rect.x0);
    m_lastColumn = grid.findColumn(subband, rect.x1);
    m_firstRow = grid.findRow(subband, rect.y0);
    m_lastRow = grid.findRow(subband, rect.y1);
    m_column = m_firstColumn;
    m_row = m_firstRow;
    next();
}

// Goes down each column before moving right, jumping over empty cells. The members m_column and
// m_row hold where the next search begins, not the current block.
void Mg2GridBlockIterator::next()
{
    const Mg2BlockGrid& grid = m_owner->getGrid();
    while (!m_exhausted && m_column <= m_lastColumn) {
        uint32_t row, record;
        // The cell found may lie below the requested area, so its row is checked after the search
        // fills it in.
        if (m_row <= m_lastRow && grid.nextInColumn(m_subband, m_column, m_row, row, record) && row <= m_lastRow) {
            m_row = row + 1;
            m_current = m_owner->getBlockSet(m_subband, record);
            return;
        }
        ++m_column;
        m_row = m_firstRow;
    }
    // Stays set, so further calls keep returning null.
    m_exhausted = true;
    m_current = nullptr;
}

Mg2IndexedDataDecoder::Mg2IndexedDataDecoder(CompatStream* stream, bool dither, bool keepOpen,
                                             bool cacheBlocks, void* reserved)
    : Mg2StreamDataDecoder(stream, dither, keepOpen, cacheBlocks, reserved), m_grid(getSubbandCount())
{
    beginAccess();
    for (uint32_t i = 0; i < getSubbandCount(); ++i) {
        const uint32_t count = getSubbandDescriptor(i)->getBlockCount();
        std::vector<Rectangle> records;
        records.reserve(count);
        // The position in this vector becomes the record number in the grid, which the iterators
        // pass to getBlockSet; the order must therefore match the block numbers.
        for (uint32_t j = 0; j < count; ++j)
            records.push_back(readRecordRectangle(i, j));
        m_grid.build(i, records);
    }
    endAccess();
}

Mg2IndexedDataDecoder::~Mg2IndexedDataDecoder() = default;

RefPtr<Mg2BlockIterator> Mg2IndexedDataDecoder::createIterator(uint32_t subband, const Rectangle& rect)
{
    getSubbandDescriptor(subband);
    RefPtr<Mg2BlockIterator> iterator(new Mg2GridBlockIterator(this));
    iterator->start(subband, rect);
    return iterator;
}

// The copy gets its own duplicate of the stream and reads the records again to build its grids,
// rather than sharing these.
Mg2DataDecoder* Mg2IndexedDataDecoder::clone() const
{
    return new Mg2IndexedDataDecoder(getStream()->duplicate(nullptr), m_dither, keepOpen(), cacheBlocks(),
                                     getReserved());
}

}  // namespace Nimbrel
