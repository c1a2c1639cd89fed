/*
 * Reads rows of a region of an ECW frame by selecting that region in the frame's shared library
 * view and then taking its lines one after another. start() must come before readRow(): it hands
 * the region, bands and output size to the library and marks this iterator in EcwView::selectedBy,
 * which readRow() checks ahead of each line. readRow() deals with buffer sizes and leaves the
 * library call to readLine(), where one subclass takes a single band and the other widens RGB
 * triplets to four-byte pixels.
 */
#include "formats/geospatial/ecw/ecw_row_iterators.h"

#include "host/ncsecw/ncsecw.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void throwCorruptImage()
{
    Pixa::throwPixa<Pixa::FormatCodecException>("Corrupt image file", Pixa::kCodecCorruptImage);
}

}  // namespace

EcwRowIteratorUC::EcwRowIteratorUC(EcwView& view, int32_t rows, int32_t columns, std::vector<uint32_t> bands,
                                   int bytesPerPixel)
    : PixaFormats::SubSamplingRegionRowIterator(rows, columns),
      m_view(view),
      m_bands(std::move(bands)),
      m_bytesPerPixel(bytesPerPixel)
{
}

EcwRowIteratorUC::~EcwRowIteratorUC()
{
    // A mark left behind would name a dead object, and a new iterator placed at the same address
    // would pass the check in readRow() without having called start(). The EcwView must therefore
    // outlive its iterators.
    if (m_view.selectedBy == this)
        m_view.selectedBy = nullptr;
}

int EcwRowIteratorUC::bytesPerRow()
{
    // Multiplied in 64 bits and capped: 600,000,000 pixels of 4 bytes make 2,400,000,000, which is
    // returned as 2,147,483,647.
    return int(std::min<int64_t>(int64_t(std::max(rowLength(), 0)) * m_bytesPerPixel, INT32_MAX));
}

int EcwRowIteratorUC::numRows()
{
    return m_subSampling ? m_subSampled.height : PixaFormats::SubSamplingRegionRowIterator::numRows();
}

int EcwRowIteratorUC::rowLength()
{
    return m_subSampling ? m_subSampled.width : PixaFormats::SubSamplingRegionRowIterator::rowLength();
}

void EcwRowIteratorUC::start()
{
    PixaFormats::SubSamplingRegionRowIterator::start();
    // Cleared before the library is asked, so after a refused selection no iterator, not even the
    // previous owner, goes on reading from the view.
    m_view.selectedBy = nullptr;
    // Fixed here for the coming rows: a sub-sampling size set later changes rowLength() at once,
    // but the lines keep this width until the next start().
    m_lineWidth = std::max(rowLength(), 0);
    const auto height = uint32_t(std::max(numRows(), 0));
    // The library refuses an empty region, a size larger than the region and any band
    // the file lacks; the rows then fail.
    if (NCScbmSetFileView(m_view.handle, uint32_t(m_bands.size()), m_bands.data(), uint32_t(m_startColumn),
                          uint32_t(m_startRow), uint32_t(m_endColumn), uint32_t(m_endRow), uint32_t(m_lineWidth),
                          height) == NCS_SUCCESS)
        m_view.selectedBy = this;
}

void EcwRowIteratorUC::readRow(Pixa::DataBuffer& row)
{
    if (m_view.selectedBy != this || !row.data())
        throwCorruptImage();
    const size_t bytes = size_t(m_lineWidth) * size_t(m_bytesPerPixel);
    // The sign is tested first because a negative count cast to size_t would pass as a huge
    // buffer.
    const bool direct = row.numBytes() >= 0 && size_t(row.numBytes()) >= bytes;
    if (!direct)
        m_line.resize(bytes);
    if (!readLine(direct ? row.data() : m_line.data()))
        throwCorruptImage();
    if (!direct && row.numBytes() > 0) {
        // Rounded down to whole pixels: a 10-byte buffer for 4-byte pixels takes 8 bytes and its
        // last 2 stay untouched.
        const size_t fit = size_t(row.numBytes()) / size_t(m_bytesPerPixel) * size_t(m_bytesPerPixel);
        std::memcpy(row.data(), m_line.data(), std::min(fit, bytes));
    }
}

void EcwRowIteratorUC::setSubSampling(const Pixa::Size& outputSize)
{
    m_subSampling = true;
    m_subSampled = outputSize;
}

void EcwRowIteratorUC::clearSubSampling()
{
    m_subSampling = false;
}

EcwRowIteratorUC_8_8::EcwRowIteratorUC_8_8(EcwView& view, int32_t rows, int32_t columns)
    : EcwRowIteratorUC(view, rows, columns, {0}, 1)
{
}

EcwRowIteratorUC_8_8::~EcwRowIteratorUC_8_8() = default;

bool EcwRowIteratorUC_8_8::readLine(uint8_t* out)
{
    uint8_t* lines[1] = {out};
    return NCScbmReadViewLineBIL(m_view.handle, lines) == NCS_SUCCESS;
}

EcwRowIteratorUC_24_32::EcwRowIteratorUC_24_32(EcwView& view, int32_t rows, int32_t columns)
    : EcwRowIteratorUC(view, rows, columns, {0, 1, 2}, 4)
{
}

EcwRowIteratorUC_24_32::~EcwRowIteratorUC_24_32() = default;

bool EcwRowIteratorUC_24_32::readLine(uint8_t* out)
{
    if (NCScbmReadViewLineRGB(m_view.handle, out) != NCS_SUCCESS)
        return false;
    // Triplets widened in place from the last pixel to the first: pixel i lands at or
    // after its own triplet and past the triplets of every pixel still to be widened.
    for (int64_t i = int64_t(m_lineWidth) - 1; i >= 0; --i) {
        // The three samples are read before anything is written. Pixel 1 comes from bytes 3 to 5
        // and goes to bytes 4 to 7, so storing its red first would overwrite its green.
        const uint8_t red = out[3 * i];
        const uint8_t green = out[3 * i + 1];
        const uint8_t blue = out[3 * i + 2];
        out[4 * i] = red;
        out[4 * i + 1] = green;
        out[4 * i + 2] = blue;
        out[4 * i + 3] = 255;
    }
    return true;
}
