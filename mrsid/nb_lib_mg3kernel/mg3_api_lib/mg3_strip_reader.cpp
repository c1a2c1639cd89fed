/*
 * Serves a region as strips, either by relaying the tool's own strips or by shrinking them when
 * the level asked for is coarser than the tool offers. setRegion picks the path and the tool's
 * region, start sizes the row store and counts the strips from it, and nextStrip delivers one
 * strip and moves on, so the calls belong in that order. When shrinking, tool rows enter the store
 * a strip at a time and leave it in groups of one shrink factor, each group giving one output row.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_strip_reader.h"

#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

// Equal first and end rows make the store empty. The memory is taken once here, so pushing never
// reallocates and pointers from take stay valid.
Mg3RowFifo::Mg3RowFifo(uint32_t capacity, uint64_t rowBytes, int32_t firstRow)
    : m_firstRow(firstRow), m_endRow(firstRow), m_capacity(capacity), m_rowBytes(rowBytes),
      m_data(size_t(capacity) * size_t(rowBytes))
{
}

void Mg3RowFifo::push(uint32_t rows, const uint8_t* source, uint64_t sourceRowBytes)
{
    rows = std::min(rows, m_capacity - count());
    const uint64_t copied = std::min(sourceRowBytes, m_rowBytes);
    // Held rows always lie packed from the front of the memory, so the first free row is at
    // count().
    uint8_t* target = m_data.data() + size_t(count()) * m_rowBytes;
    for (uint32_t row = 0; row < rows; ++row, target += m_rowBytes) {
        std::memcpy(target, source + size_t(row) * sourceRowBytes, size_t(copied));
        std::memset(target + copied, 0, size_t(m_rowBytes - copied));
    }
    m_endRow += int32_t(rows);
}

// Repeating the call without consume hands out the same rows again. With an empty store the
// pointer means nothing, so callers must look at takeCount first.
const uint8_t* Mg3RowFifo::take(uint32_t rows)
{
    m_takeCount = std::min(rows, count());
    return m_data.data();
}

void Mg3RowFifo::consume()
{
    if (m_takeCount == 0)
        return;
    const size_t taken = size_t(m_takeCount) * m_rowBytes;
    const size_t kept = size_t(count() - m_takeCount) * m_rowBytes;
    // The rows kept slide to the front, which invalidates what take returned. The ranges can
    // overlap, hence memmove: with 5 rows held and 2 taken, rows 2 to 4 move onto rows 0 to 2.
    std::memmove(m_data.data(), m_data.data() + taken, kept);
    m_firstRow += int32_t(m_takeCount);
    m_takeCount = 0;
}

void Mg3RowFifo::clear()
{
    // The row numbering carries on from where it stood, and the memory is kept for later pushes.
    m_firstRow = m_endRow;
    m_takeCount = 0;
}

Mg3StripReader::Mg3StripReader(Mg3StripTool& tool, uint8_t toolLevels)
    : m_tool(&tool), m_toolLevels(toolLevels)
{
}

Mg3StripReader::~Mg3StripReader() = default;

int32_t Mg3StripReader::init()
{
    m_stripHeight = m_tool->stripHeight();
    return 0;
}

bool Mg3StripReader::setStripHeight(uint32_t rows)
{
    // The reader's own copy of the height is not updated here; start reads it again.
    return m_tool->setStripHeight(rows);
}

uint32_t Mg3StripReader::stripHeight() const
{
    return m_tool->stripHeight();
}

uint32_t Mg3StripReader::initialStripHeight() const
{
    return m_tool->initialStripHeight();
}

int32_t Mg3StripReader::setRegion(const Mg3Rect& region, int8_t level)
{
    m_region = region;
    m_level = level;
    // With a coarsest tool level of 5, level 7 gives 2 extra levels: the tool decodes level 5 and
    // each output pixel stands for a 4 by 4 block. A level the tool has gives 0.
    const int32_t extra = level > int32_t(m_toolLevels) ? level - int32_t(m_toolLevels) : 0;
    if (extra > kMaxExtraLevels)
        return Mg3Status::kNoHandler;
    m_extraLevels = uint8_t(extra);
    if (m_extraLevels != 0) {
        if (const int32_t status = m_tool->mapRegion(region, -extra, m_toolRegion))
            return status;
        m_toolLevel = int8_t(level - extra);
        // The tool's strips and the row store agree on the row width only when the
        // region lies within the tool's image at its level.
        Mg3Size size;
        sizeAtLevel(Mg3Size(int32_t(m_tool->width()), int32_t(m_tool->height())), m_toolLevel, size);
        m_toolRegion.intersect(Mg3Rect(size));
    } else {
        m_toolRegion = region;
        m_toolLevel = level;
    }
    return m_tool->setRegion(m_toolRegion, m_toolLevel);
}

void Mg3StripReader::getRegion(Mg3Rect& region, int8_t& level) const
{
    region = m_region;
    level = m_level;
}

int32_t Mg3StripReader::start()
{
    m_fifo.reset();
    if (m_extraLevels != 0) {
        const uint32_t factor = 1u << m_extraLevels;
        const uint64_t rowBytes = uint64_t(std::max(m_toolRegion.width(), 0)) * m_tool->bytesPerSample() *
                                  m_tool->numBands();
        // Twice the tool rows one full output strip needs. The refill stops once that need is met,
        // so it overshoots by less than one tool strip: with height 4 and factor 2, at most 7 + 4
        // = 11 rows are held of 16.
        const uint64_t capacity = uint64_t(m_tool->stripHeight()) * factor * 2;
        if (capacity > UINT32_MAX)
            return Mg3Status::kNoHandler;
        m_fifo = std::make_unique<Mg3RowFifo>(uint32_t(capacity), rowBytes, m_toolRegion.yTop);
    }
    if (const int32_t status = m_tool->start())
        return status;
    m_stripHeight = m_tool->stripHeight();
    const auto stripsOf = [this](const Mg3Rect& rect) {
        const int64_t rows = std::max<int64_t>(int64_t(rect.yBottom) - rect.yTop + 1, 0);
        // Rounds up so that a short last strip counts: rows 0 to 9 at height 4 give (10 + 3) / 4 =
        // 3 strips. An empty region gives none.
        return uint32_t((rows + m_stripHeight - 1) / m_stripHeight);
    };
    const auto firstStrip = [this](const Mg3Rect& rect) {
        Mg3Rect strip = rect;
        // Bottom edges are inclusive, hence the - 1; the 64-bit sum keeps a region near the 32-bit
        // limit from overflowing.
        strip.yBottom = int32_t(std::min<int64_t>(rect.yBottom, int64_t(rect.yTop) + m_stripHeight - 1));
        return strip;
    };
    m_outStrip = firstStrip(m_region);
    m_stripIndex = 0;
    m_stripCount = stripsOf(m_region);
    m_toolStrip = firstStrip(m_toolRegion);
    m_toolStripCount = stripsOf(m_toolRegion);
    m_outStripCounter = 0;
    m_toolStripCounter = 0;
    return 0;
}

int32_t Mg3StripReader::nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint8_t& bytesPerSample)
{
    if (m_extraLevels == 0) {
        uint64_t size = 0;
        if (const int32_t status = m_tool->nextStrip(rect, buffer, size))
            return status;
        bytesPerSample = m_tool->bytesPerSample();
    } else {
        // A failure returns before advance, so the reader's strip position stays where it was.
        if (const int32_t status = nextShrunkStrip(buffer))
            return status;
        rect = m_outStrip;
        bytesPerSample = m_tool->bytesPerSample();
    }
    // Both paths advance the reader's own count, since hasMoreStrips looks at that count and not
    // at the tool.
    advance();
    return 0;
}

int32_t Mg3StripReader::nextShrunkStrip(const uint8_t*& buffer)
{
    const uint32_t factor = 1u << m_extraLevels;
    const uint32_t outRows = uint32_t(std::max(m_outStrip.height(), 0));
    const uint32_t needed = outRows * factor;
    const uint64_t toolBandBytes = uint64_t(m_tool->bytesPerSample()) * m_tool->numBands();
    // Tool strips and output strips need not line up, so rows left over from one call serve the
    // next.
    while (m_fifo->count() < needed && m_tool->hasMoreStrips()) {
        Mg3Rect strip;
        const uint8_t* rows = nullptr;
        uint64_t size = 0;
        if (const int32_t status = m_tool->nextStrip(strip, rows, size))
            return status;
        const int64_t height = int64_t(strip.yBottom) - strip.yTop + 1;
        const uint64_t stripRowBytes = uint64_t(std::max(strip.width(), 0)) * toolBandBytes;
        // An empty strip adds nothing, and skipping it keeps the division below from dividing by
        // zero.
        if (height <= 0 || stripRowBytes == 0)
            continue;
        // A tool's buffer holds at least the rows of its rectangle.
        const uint64_t pushed = std::min<uint64_t>(uint64_t(height), size / stripRowBytes);
        m_fifo->push(uint32_t(pushed), rows, stripRowBytes);
        ++m_toolStripCounter;
    }

    const uint32_t outWidth = uint32_t(std::max(m_outStrip.width(), 0));
    const uint64_t outSize = uint64_t(outRows) * outWidth * toolBandBytes;
    // The buffer only grows and is reused, so the rows handed out hold only until the next strip
    // is read.
    if (m_outBuffer.size() < outSize)
        m_outBuffer.assign(size_t(outSize), 0);
    const uint64_t sourcePixels = toolBandBytes ? m_fifo->rowBytes() / toolBandBytes : 0;
    uint8_t* target = m_outBuffer.data();
    for (uint32_t row = 0; row < outRows; ++row) {
        // A whole block of rows is taken but only its first is sampled. Near the bottom edge fewer
        // rows may remain, and the first of them still serves.
        const uint8_t* source = m_fifo->take(factor);
        if (m_fifo->takeCount() == 0 || sourcePixels == 0) {
            // The tool ran dry: nothing is left to sample.
            std::memset(target, 0, size_t(uint64_t(outWidth) * toolBandBytes));
        } else {
            for (uint32_t x = 0; x < outWidth; ++x) {
                // With factor 4, output pixel 3 reads tool pixel 12. The clamp repeats the last
                // tool pixel where clipping left the tool's region narrower than the output needs.
                const uint64_t column = std::min<uint64_t>(uint64_t(x) * factor, sourcePixels - 1);
                std::memcpy(target + size_t(x * toolBandBytes), source + size_t(column * toolBandBytes),
                            size_t(toolBandBytes));
            }
        }
        target += size_t(uint64_t(outWidth) * toolBandBytes);
        m_fifo->consume();
    }
    buffer = m_outBuffer.data();
    return 0;
}

void Mg3StripReader::advance()
{
    // For rows 0 to 9 at height 4 the strips run 0 to 3, 4 to 7 and 8 to 9, the last cut at the
    // region's bottom.
    m_outStrip.yTop = int32_t(int64_t(m_outStrip.yTop) + m_stripHeight);
    m_outStrip.yBottom = int32_t(std::min<int64_t>(int64_t(m_outStrip.yBottom) + m_stripHeight, m_region.yBottom));
    ++m_stripIndex;
    ++m_outStripCounter;
}

int32_t Mg3StripReader::finish()
{
    return m_tool->finish();
}

}  // namespace Nimbrel
