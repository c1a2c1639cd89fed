/*
 * Resizes rows by picking source pixels, which repeats or drops them without blending.
 * makeRowPixel chooses the picker for a pixel type; setup or setupPicks then builds a table,
 * setBuffers names the rows and pickRow fills the target. The table has two meanings, told apart
 * by m_runMode: a run length for each source pixel, or a source index for each target pixel. The
 * widths have to be set before setBuffers, since the one-bit picker clears its target by them.
 */
#include "imaging/filters/transform/row_pixel.h"

#include "imaging/core/kernels/one_bit_routines_p.h"
#include "imaging/core/kernels/pixel_blocks_p.h"
#include "imaging/core/kernels/pixel_kernels.h"

#include <algorithm>
#include <cstring>

namespace Pixa {
namespace {

// Comparing before the cast keeps large values from overflowing int32_t.
int32_t truncatedBelow(double value, int32_t limit)
{
    return value >= limit ? limit : int32_t(value);
}

// Pickers of whole-byte pixels.
template <class Pixel>
class RowPixelBytes : public RowPixel {
public:
    void copyPixel(int sourceIndex, int targetIndex) override
    {
        std::memcpy(m_target + size_t(targetIndex) * sizeof(Pixel),
                    m_source + size_t(sourceIndex) * sizeof(Pixel), sizeof(Pixel));
    }

    void pickRow() override
    {
        // These casts need rows aligned for Pixel; the memcpy in copyPixel does not.
        const auto* source = reinterpret_cast<const Pixel*>(m_source);
        auto* target = reinterpret_cast<Pixel*>(m_target);
        const int32_t* table = m_table.get();
        if (!m_runMode) {
            for (int j = 0; j < m_targetWidth; ++j)
                target[j] = source[table[j]];
            return;
        }
        // The target pointer moves on by each run, and the runs add up to the target width, so the
        // row is filled exactly once.
        for (int i = 0; i < m_sourceWidth; ++i) {
            writeRun(target, source[i], table[i]);
            target += table[i];
        }
    }

private:
    void writeRun(Pixel* target, Pixel value, int count)
    {
        // Block fills are kept for single bytes and for runs that average eight pixels or more;
        // shorter runs use the plain loop.
        if (m_longRuns || sizeof(Pixel) == 1)
            m_blocks.fill(target, value, count);
        else
            std::fill(target, target + count, value);
    }

    BlockRoutines<Pixel> m_blocks;
};

class RowPixelEight final : public RowPixelBytes<uint8_t> {};
class RowPixelSixteen final : public RowPixelBytes<uint16_t> {};
class RowPixelThirtyTwo final : public RowPixelBytes<uint32_t> {};
class RowPixelSixtyFour final : public RowPixelBytes<uint64_t> {};

// One-bit rows are written by setting bits into a cleared row, so that picking several
// source rows between two setBuffers gives their logical OR.
class RowPixelOne final : public RowPixel {
public:
    void setup(int sourceWidth, int targetWidth) override
    {
        // The base class turns to runs from double width on; here they start at equal width. For 8
        // to 10 pixels the index table just built is replaced by run lengths.
        RowPixel::setup(sourceWidth, targetWidth);
        // Bits are cheaper to write as runs as soon as the output is no narrower.
        if (!m_runMode && m_sourceWidth <= m_targetWidth)
            buildRunTable();
        // The writer does not depend on the widths, so it is made once and kept for later setups.
        if (m_runMode && !m_runWriter)
            m_runWriter = PixelCopier::construct(DataModelAttributes::kOneBit, false, nullptr);
        m_usesRunWriter = m_runMode;
    }

    void setBuffers(const unsigned char* source, unsigned char* target) override
    {
        // Clears whole bytes, so 10 pixels clear 2, including the unused bits of the last one.
        RowPixel::setBuffers(source, target);
        std::memset(target, 0, (size_t(m_targetWidth) + 7) / 8);
    }

    void copyPixel(int sourceIndex, int targetIndex) override
    {
        setBitAt(m_target, targetIndex, bitAt(m_source, sourceIndex));
    }

    void pickRow() override
    {
        const int32_t* table = m_table.get();
        if (!m_usesRunWriter) {
            // Zero bits are skipped, not written, which keeps the bits of rows picked earlier.
            for (int j = 0; j < m_targetWidth; ++j)
                if (bitAt(m_source, table[j]))
                    setBitAt(m_target, j, true);
            return;
        }
        const ImagePixel one(DataModelAttributes::kOneBit, 1);
        int64_t start = 0;
        for (int i = 0; i < m_sourceWidth; ++i) {
            if (bitAt(m_source, i))
                m_runWriter->fill(m_target, int(start), one, table[i]);
            // Zero pixels also advance the start, or later runs would land too far left.
            start += table[i];
        }
    }

private:
    std::unique_ptr<PixelCopier> m_runWriter;
    bool m_usesRunWriter = false;
};

}  // namespace

RowPixel::RowPixel() = default;

RowPixel::~RowPixel() = default;

void RowPixel::setup(int sourceWidth, int targetWidth)
{
    m_sourceWidth = std::max(sourceWidth, 0);
    m_targetWidth = std::max(targetWidth, 0);
    // A target width of zero makes this infinite or NaN, but then the index loop has no passes to
    // use it.
    m_ratio = double(m_sourceWidth) / double(m_targetWidth);
    m_longRuns = m_sourceWidth <= m_targetWidth / 8;
    // An empty source ends up here for every target width, so the index table below is built with
    // at least one source pixel to point at.
    if (m_targetWidth / 2 >= m_sourceWidth) {
        buildRunTable();
        return;
    }
    m_runMode = false;
    m_table = std::make_unique<int32_t[]>(size_t(m_targetWidth));
    // Going from 4 pixels to 3, the ratio 1.333 picks 0, 1 and 2. The limit keeps a product
    // rounded upward on the last pixel.
    for (int j = 0; j < m_targetWidth; ++j)
        m_table[j] = truncatedBelow(j * m_ratio, m_sourceWidth - 1);
}

// Builds an index table whatever the widths, because positions on a line need not start at the
// first pixel or cover the whole source.
void RowPixel::setupPicks(int sourceWidth, int targetWidth, const SampleLine& line)
{
    m_sourceWidth = std::max(sourceWidth, 0);
    m_targetWidth = std::max(targetWidth, 0);
    m_ratio = line.step;
    m_longRuns = false;
    m_runMode = false;
    m_table = std::make_unique<int32_t[]>(size_t(m_targetWidth));
    for (int j = 0; j < m_targetWidth; ++j)
        m_table[j] = line.nearest(j, m_sourceWidth);
}

// Run i covers output pixels trunc(i r) up to trunc((i + 1) r), r = t / s. The last run
// ends at t itself: s x (t / s) can round to just below t, which would leave the last
// output pixel unwritten.
void RowPixel::buildRunTable()
{
    m_runMode = true;
    m_table = std::make_unique<int32_t[]>(size_t(m_sourceWidth));
    const double run = double(m_targetWidth) / double(m_sourceWidth);
    int32_t start = 0;
    for (int i = 0; i < m_sourceWidth; ++i) {
        // From 3 to 7 pixels the ends are 2, 4 and 7, giving runs of 2, 2 and 3. Taking
        // differences of the ends keeps rounding from piling up.
        const int32_t end = i + 1 == m_sourceWidth ? m_targetWidth : truncatedBelow((i + 1) * run, m_targetWidth);
        m_table[i] = end - start;
        start = end;
    }
}

// Keeps the pointers without copying, so both rows must stay valid until the picking is done.
void RowPixel::setBuffers(const unsigned char* source, unsigned char* target)
{
    m_source = source;
    m_target = target;
}

// Returns null for a pixel type without a picker, which the caller has to check.
std::unique_ptr<RowPixel> makeRowPixel(DataModelAttributes::PixelType type)
{
    switch (type) {
    case DataModelAttributes::kOneBit:
        return std::make_unique<RowPixelOne>();
    case DataModelAttributes::kEightBit:
        return std::make_unique<RowPixelEight>();
    case DataModelAttributes::kSixteenBit:
        return std::make_unique<RowPixelSixteen>();
    case DataModelAttributes::kThirtyTwoBit:
        return std::make_unique<RowPixelThirtyTwo>();
    case DataModelAttributes::kSixtyFourBit:
        return std::make_unique<RowPixelSixtyFour>();
    default:
        return nullptr;
    }
}

}  // namespace Pixa
