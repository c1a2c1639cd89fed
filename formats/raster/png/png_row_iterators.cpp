/*
 * Turns libpng's rows into the library's pixels in two steps: transformations set in openDecoder,
 * then inverting or widening in readRow. A call of start opens a fresh decoder and makes row 0
 * available; nextRow moves m_row on and has advanceTo fetch that row, which only the plain
 * iterator needs to do. Both subclasses answer rowAt with null when nothing is decoded, so readRow
 * gives zeros before start and after finish.
 */
#include "formats/raster/png/png_row_iterators.h"

#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_read_file.h"
#include "formats/raster/tiff/tiff_pixel_kernels_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

using PixaFormats::guardedPngCall;
using PixaFormats::throwCorruptPng;
using Types = Pixa::DataModelAttributes;

namespace {

// Bytes in a row as handed out: 10 pixels take 40 as colour, 2 as bitonal and 10 otherwise. The
// sum is done in 64 bits because four times the width can pass the range of int32_t.
int32_t rowBytesOf(const PixaFormats::PngRowLayout& layout)
{
    const int64_t width = std::max(layout.width, 0);
    switch (layout.dataModelType) {
    case Types::kRgbModel:
        return int32_t(std::min<int64_t>(4 * width, INT32_MAX));
    case Types::kBitonalModel:
        return int32_t((width + 7) / 8);
    default:
        return int32_t(width);
    }
}

// The transformations that turn any PNG into the library's pixels of its data model.
void setTransforms(png_structp png, png_infop info, int dataModelType)
{
    // No data model here has samples wider than 8 bits. The depth in info stays the file's own
    // until png_read_update_info, so the later depth test is not affected by this call.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    // Gray rows hold one byte a pixel; an alpha sample beside each would double the row and fail
    // the size check in openDecoder.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_strip_alpha(png);
    const bool lowDepth = png_get_bit_depth(png, info) < 8;
    switch (dataModelType) {
    case Types::kRgbModel:
        // A transparent colour becomes alpha 0. Colour without alpha stays red, green,
        // blue here and gets alpha 255 as it is read.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_expand(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        break;
    case Types::kPaletteModel:
        // Spreads packed indices to one a byte, as rowBytesOf expects: 10 pixels of 4 bits grow
        // from 5 bytes to 10.
        if (lowDepth)
            png_set_packing(png);
        break;
    case Types::kGrayModel:
        // Not png_set_expand: with a transparent gray it would add an alpha sample.
        if (lowDepth)
            png_set_expand_gray_1_2_4_to_8(png);
        break;
    default:
        break;
    }
    double gamma = 0;
    // Samples are corrected for a display gamma of 2.2 only when the file states its own gamma;
    // without that chunk they stay as stored.
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.2, gamma);
}

}  // namespace

PngRowIteratorBase::PngRowIteratorBase(PngReadFile& file, const PixaFormats::PngRowLayout& layout)
    : m_file(file), m_layout(layout), m_bytesPerRow(rowBytesOf(layout))
{
}

PngRowIteratorBase::~PngRowIteratorBase() = default;

void PngRowIteratorBase::openDecoder(bool interlaced)
{
    // Starting again drops the old reader, as libpng cannot go back to earlier rows.
    m_decoder.reset();
    m_decoder = m_file.openDecoder();
    if (!m_decoder)
        throwCorruptPng();
    png_structp png = m_decoder->png();
    png_infop info = m_decoder->info();
    const int model = m_layout.dataModelType;
    // The transformations must all be set before png_read_update_info, and only after it does
    // png_get_rowbytes give the size of a transformed row.
    guardedPngCall(png, [&] {
        setTransforms(png, info, model);
        if (interlaced)
            png_set_interlace_handling(png);
        png_read_update_info(png, info);
    });
    // The reader's rows must be the rows this iterator hands out, or colour rows that
    // only lack their alpha.
    m_decodedBytesPerRow = png_get_rowbytes(png, info);
    // At 100 pixels a colour row is handed out as 400 bytes; 300 decoded bytes are accepted too
    // and widened in readRow. Other sizes are refused, because readRow copies by m_bytesPerRow and
    // could run past the decoded row.
    const bool withoutAlpha = model == Types::kRgbModel && m_decodedBytesPerRow == 3 * size_t(m_layout.width);
    if (m_decodedBytesPerRow != size_t(m_bytesPerRow) && !withoutAlpha)
        throwCorruptPng();
}

int PngRowIteratorBase::bytesPerRow()
{
    return m_bytesPerRow;
}

void PngRowIteratorBase::readRow(Pixa::DataBuffer& row)
{
    // Bounded by both the caller's buffer and the row, so a larger buffer keeps its remaining
    // bytes untouched.
    const size_t bytes = std::min(size_t(std::max(row.numBytes(), 0)), size_t(m_bytesPerRow));
    const uint8_t* source = m_row < m_layout.height ? rowAt(m_row) : nullptr;
    if (!source) {
        std::memset(row.data(), 0, bytes);
        return;
    }
    if (m_layout.dataModelType == Types::kBitonalModel) {
        // PNG stores black as 0; the library's bitonal rows hold 1 for black. Bits past
        // the last pixel stay 0.
        for (size_t i = 0; i < bytes; ++i)
            row.data()[i] = uint8_t(~source[i]);
        // At width 10 there are 6 spare bits and the mask 0xC0 keeps the 2 pixels of the last
        // byte; at width 16 nothing is masked. A buffer too short for the last byte ends in full
        // bytes and needs no mask.
        const int spare = (8 - m_layout.width % 8) % 8;
        if (bytes == size_t(m_bytesPerRow) && bytes > 0)
            row.data()[bytes - 1] &= uint8_t(0xFF << spare);
    } else if (m_decodedBytesPerRow < size_t(m_bytesPerRow)) {
        // Counts whole pixels only: a buffer with room for 10 bytes gets 2 pixels.
        PixaFormats::widenRgbToRgba(source, bytes / 4, row.data());
    } else {
        std::memcpy(row.data(), source, bytes);
    }
}

bool PngRowIteratorBase::nextRow()
{
    // m_row stops at the height. With 3 rows, the step from row 2 makes it 3 without calling
    // advanceTo, and readRow gives zeros from then on. The result is true even at the end, so
    // callers count rows by numRows.
    if (m_row < m_layout.height && ++m_row < m_layout.height)
        advanceTo(m_row);
    return true;
}

int PngRowIteratorBase::numRows()
{
    return m_layout.height;
}

int PngRowIteratorBase::rowLength()
{
    return m_layout.width;
}

void PngRowIteratorBase::finish()
{
    m_decoder.reset();
}

PngRowIterator::PngRowIterator(PngReadFile& file, const PixaFormats::PngRowLayout& layout)
    : PngRowIteratorBase(file, layout)
{
}

PngRowIterator::~PngRowIterator() = default;

void PngRowIterator::start()
{
    m_row = 0;
    openDecoder(false);
    // Sized only after openDecoder, which sets m_decodedBytesPerRow. Row 0 is then decoded at
    // once, so readRow never has to decode and may be repeated for the same row.
    m_buffer.assign(m_decodedBytesPerRow, 0);
    if (m_layout.height > 0)
        advanceTo(0);
}

void PngRowIterator::advanceTo(int32_t)
{
    // After finish the row count may still move on, but there is nothing left to decode.
    if (!m_decoder)
        return;
    png_structp png = m_decoder->png();
    uint8_t* row = m_buffer.data();
    // libpng delivers rows strictly in sequence, so the row number is not needed: nextRow calls
    // this once for each step.
    guardedPngCall(png, [&] { png_read_row(png, row, nullptr); });
}

const uint8_t* PngRowIterator::rowAt(int32_t)
{
    // The buffer holds just the row decoded last, which is the current one.
    return m_decoder ? m_buffer.data() : nullptr;
}

PngInterlacedRowIterator::PngInterlacedRowIterator(PngReadFile& file, const PixaFormats::PngRowLayout& layout)
    : PngRowIteratorBase(file, layout)
{
}

PngInterlacedRowIterator::~PngInterlacedRowIterator() = default;

void PngInterlacedRowIterator::start()
{
    m_row = 0;
    m_image.clear();
    openDecoder(true);
    const size_t rowBytes = m_decodedBytesPerRow;
    const size_t rows = size_t(std::max(m_layout.height, 0));
    // A header may promise far more pixels than the file holds: the whole image is
    // allocated only when the data left can decode to it.
    if (!PixaFormats::inputCanHold(m_decoder->input().remainingBytes(), rowBytes, rows))
        throwCorruptPng();
    m_image.assign(rowBytes * rows, 0);
    std::vector<png_bytep> pointers(rows);
    for (size_t y = 0; y < rows; ++y)
        pointers[y] = m_image.data() + y * rowBytes;
    png_structp png = m_decoder->png();
    png_bytepp image = pointers.data();
    // Goes through all passes with the same row pointers, each pass filling in pixels the earlier
    // ones left out; this relies on the interlace handling set in openDecoder.
    guardedPngCall(png, [&] { png_read_image(png, image); });
}

void PngInterlacedRowIterator::finish()
{
    PngRowIteratorBase::finish();
    m_image.clear();
    // Clearing alone would keep the memory of the whole image.
    m_image.shrink_to_fit();
}

const uint8_t* PngInterlacedRowIterator::rowAt(int32_t y)
{
    // The row number is widened first, as the offset into a large image can exceed 32 bits.
    return m_image.empty() ? nullptr : m_image.data() + size_t(y) * m_decodedBytesPerRow;
}
