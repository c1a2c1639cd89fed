#pragma once
// Finding the block records of a subband that meet a rectangle. The records' left and
// top edges (and their ends) divide each subband into grid columns and rows; a record is
// reached through the cell of its top-left corner. Mg2IndexedDataDecoder builds the grid
// once at open time; Mg2StreamDataDecoder keeps none and visits every record.

#include "mrsid/mg2/mg2_data_decoder.h"

#include <cstdint>
#include <vector>

namespace Nimbrel {

class Mg2BlockGrid {
public:
    static constexpr uint32_t kEmptyCell = 2147483647;

    explicit Mg2BlockGrid(uint32_t subbandCount) : m_subbands(subbandCount) {}

    // The grid of subband i from the rectangles of its records, in record order.
    void build(uint32_t subband, const std::vector<Rectangle>& records);

    uint32_t getBlockCount(uint32_t i) const { return uint32_t(at(i).records.size()); }
    uint32_t getColumns(uint32_t i) const { return uint32_t(at(i).columnStart.size()); }
    uint32_t getRows(uint32_t i) const { return uint32_t(at(i).rowStart.size()); }
    int64_t getColumnStart(uint32_t i, uint32_t c) const { return at(i).columnStart.at(c); }
    int64_t getRowStart(uint32_t i, uint32_t r) const { return at(i).rowStart.at(r); }
    int64_t getMaxColumnWidth(uint32_t i) const { return at(i).maxColumnWidth; }
    int64_t getMaxRowHeight(uint32_t i) const { return at(i).maxRowHeight; }
    // The record whose rectangle begins at the cell's corner, or kEmptyCell.
    uint32_t getCell(uint32_t i, uint32_t c, uint32_t r) const;
    // Up to the next boundary; the last column (row) is as wide (high) as its first record.
    int64_t getColumnWidth(uint32_t i, uint32_t c) const;
    int64_t getRowHeight(uint32_t i, uint32_t r) const;

    // The column (row) whose interval holds v: the last boundary at or before v, or 0.
    uint32_t findColumn(uint32_t i, int64_t v) const;
    uint32_t findRow(uint32_t i, int64_t v) const;
    // The first filled cell of column c at row r or below: its row and record, or false.
    bool nextInColumn(uint32_t i, uint32_t c, uint32_t r, uint32_t& row, uint32_t& record) const;

private:
    struct Cell {
        uint32_t column;
        uint32_t row;
        uint32_t record;
    };
    // Only filled cells are kept, by column and then row, so that records laid out off
    // the grid cost memory in proportion to their number rather than to columns x rows.
    struct Subband {
        std::vector<Rectangle> records;
        std::vector<int64_t> columnStart;
        std::vector<int64_t> rowStart;
        int64_t maxColumnWidth = 0;
        int64_t maxRowHeight = 0;
        std::vector<Cell> cells;
        std::vector<uint32_t> columnFirstCell;  // columns + 1 entries
    };

    const Subband& at(uint32_t i) const { return m_subbands.at(i); }

    std::vector<Subband> m_subbands;
};

class Mg2BlockIterator {
public:
    Mg2BlockIterator() = default;
    Mg2BlockIterator(const Mg2BlockIterator&) = delete;
    Mg2BlockIterator& operator=(const Mg2BlockIterator&) = delete;
    virtual ~Mg2BlockIterator();
    // Positions the iterator on subband i and the rectangle, then moves to the first record.
    virtual void start(uint32_t subband, const Rectangle& rect) = 0;
    virtual void next() = 0;

    // Null once every record has been visited.
    Mg2BlockSet* current() const { return m_current; }

protected:
    Mg2BlockSet* m_current = nullptr;
    uint32_t m_subband = 0;
};

// Every record of the subband in file order, whatever the rectangle.
class Mg2SequentialBlockIterator : public Mg2BlockIterator {
public:
    explicit Mg2SequentialBlockIterator(Mg2StreamDataDecoder* owner) : m_owner(owner) {}
    void start(uint32_t subband, const Rectangle& rect) override;
    void next() override;

private:
    Mg2StreamDataDecoder* m_owner;
    uint32_t m_nextRecord = 0;
    uint32_t m_recordCount = 0;
};

class Mg2IndexedDataDecoder;

// The records whose top-left cells lie in the columns and rows that the rectangle meets,
// column by column and top to bottom within a column.
class Mg2GridBlockIterator : public Mg2BlockIterator {
public:
    explicit Mg2GridBlockIterator(Mg2IndexedDataDecoder* owner) : m_owner(owner) {}
    void start(uint32_t subband, const Rectangle& rect) override;
    void next() override;

private:
    Mg2IndexedDataDecoder* m_owner;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_firstColumn = 0;
    uint32_t m_lastColumn = 0;
    uint32_t m_column = 0;
    uint32_t m_firstRow = 0;
    uint32_t m_lastRow = 0;
    uint32_t m_row = 0;
    bool m_exhausted = true;
};

class Mg2IndexedDataDecoder : public Mg2StreamDataDecoder {
public:
    Mg2IndexedDataDecoder(CompatStream* stream, bool dither, bool keepOpen, bool cacheBlocks,
                          void* reserved = nullptr);
    ~Mg2IndexedDataDecoder() override;

    RefPtr<Mg2BlockIterator> createIterator(uint32_t subband, const Rectangle& rect) override;
    Mg2DataDecoder* clone() const override;

    const Mg2BlockGrid& getGrid() const { return m_grid; }

private:
    Mg2BlockGrid m_grid;
};

}  // namespace Nimbrel
