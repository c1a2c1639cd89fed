#pragma once
// Reads a decoder tool's strips at any level: levels the tool has pass straight through;
// a level beyond its coarsest is read at the coarsest and shrunk further by a power of
// two, keeping the top-left pixel of every block, with the tool rows not yet used held
// in a first-in first-out row store.

#include "mrsid/kit/level_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3StripTool;

// Rows of equal length, the oldest first.
class Mg3RowFifo {
public:
    // Room for capacity rows of rowBytes bytes; the first row pushed is row firstRow.
    Mg3RowFifo(uint32_t capacity, uint64_t rowBytes, int32_t firstRow);
    Mg3RowFifo(const Mg3RowFifo&) = delete;
    Mg3RowFifo& operator=(const Mg3RowFifo&) = delete;

    // Copies the rows in behind the others, each sourceRowBytes long in the source: a
    // shorter row is completed with zeros, a longer one cut. Rows beyond the room left
    // are not kept (the callers keep within it; the store never writes past its memory).
    void push(uint32_t rows, const uint8_t* source, uint64_t sourceRowBytes);
    uint32_t count() const { return m_endRow > m_firstRow ? uint32_t(m_endRow - m_firstRow) : 0; }
    bool hasRows() const { return count() > 0; }
    // Hands out the oldest rows, at most as many as it holds; they stay until consume.
    const uint8_t* take(uint32_t rows);
    uint32_t takeCount() const { return m_takeCount; }
    // Drops the rows the last take handed out.
    void consume();
    // Drops every row.
    void clear();

    int32_t firstRow() const { return m_firstRow; }
    uint32_t capacity() const { return m_capacity; }
    uint64_t rowBytes() const { return m_rowBytes; }

private:
    int32_t m_firstRow;
    int32_t m_endRow;
    uint32_t m_takeCount = 0;
    uint32_t m_capacity;
    uint64_t m_rowBytes;
    std::vector<uint8_t> m_data;
};

class Mg3StripReader {
public:
    // The tool is not owned; toolLevels is its coarsest level.
    Mg3StripReader(Mg3StripTool& tool, uint8_t toolLevels);
    Mg3StripReader(const Mg3StripReader&) = delete;
    Mg3StripReader& operator=(const Mg3StripReader&) = delete;
    ~Mg3StripReader();

    int32_t init();
    // False for 0.
    bool setStripHeight(uint32_t rows);
    uint32_t stripHeight() const;
    uint32_t initialStripHeight() const;

    // 2010 for a level more than six beyond the tool's coarsest: the shrink factor would
    // pass what the row store can be sized for. The tool's statuses pass.
    int32_t setRegion(const Mg3Rect& region, int8_t level);
    void getRegion(Mg3Rect& region, int8_t& level) const;
    int32_t start();
    bool hasMoreStrips() const { return m_stripIndex < m_stripCount; }
    // The strip's rows, each the strip's width of pixels with every band interleaved.
    int32_t nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint8_t& bytesPerSample);
    int32_t finish();

    // The most levels a reader adds beyond the tool's.
    static constexpr int32_t kMaxExtraLevels = 6;

private:
    int32_t nextShrunkStrip(const uint8_t*& buffer);
    void advance();

    Mg3StripTool* m_tool;
    uint8_t m_toolLevels;
    Mg3Rect m_toolRegion;
    int8_t m_toolLevel = 0;
    Mg3Rect m_region;
    int8_t m_level = 0;
    uint8_t m_extraLevels = 0;
    uint32_t m_stripIndex = 0;
    uint32_t m_stripCount = 0;
    Mg3Rect m_outStrip;
    uint32_t m_outStripCounter = 0;
    uint32_t m_toolStripCount = 0;
    Mg3Rect m_toolStrip;
    uint32_t m_toolStripCounter = 0;
    uint32_t m_stripHeight = 0;
    std::unique_ptr<Mg3RowFifo> m_fifo;
    std::vector<uint8_t> m_outBuffer;
};

}  // namespace Nimbrel
