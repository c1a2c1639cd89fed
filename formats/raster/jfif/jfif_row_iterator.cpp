#include "formats/raster/jfif/jfif_row_iterator.h"

#include "formats/raster/jfif/jfif_library_p.h"
#include "formats/raster/jfif/jfif_read_file.h"
#include "formats/raster/tiff/tiff_pixel_kernels_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>

using PixaFormats::throwCorruptJpeg;

namespace {

// Red, green or blue of a colour made from ink x and black k (each 0-255 as an amount of
// 0 to 1): 255 (1 - min(1, x (1 - k) + k)), rounded.
struct InkTable {
    std::array<uint8_t, 256 * 256> value;  // [k][x]
    InkTable()
    {
        for (int k = 0; k < 256; ++k)
            for (int x = 0; x < 256; ++x) {
                const double black = k / 255.0;
                const double ink = std::min(1.0, x / 255.0 * (1 - black) + black);
                value[size_t(k) * 256 + size_t(x)] = uint8_t(255 * (1 - ink) + 0.5);
            }
    }
};

const InkTable& inkTable()
{
    static const InkTable table;
    return table;
}

// A file of several scans (progressive, or components in scans of their own) is decoded
// from the coefficients of the whole image, 128 bytes a block. Every Huffman-coded scan
// codes each block it covers in one bit at least, so a whole file holds at most eight
// blocks a byte: a declared size beyond that is refused before libjpeg allocates for it.
// libjpeg's own limit stops the rest (arithmetic coding, whose blocks may cost less, and
// streams, whose size is not known).
void refuseUnbackedCoefficients(jpeg_decompress_struct& info, int64_t fileBytes)
{
    constexpr long kMostCoefficientBytes = long(1) << 30;
    info.mem->max_memory_to_use = kMostCoefficientBytes;
    if ((!info.progressive_mode && info.comps_in_scan >= info.num_components) || info.arith_code)
        return;
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    constexpr uint64_t kAlwaysAllowedBlocks = 4096;
    if (fileBytes >= 0 && blocks > kAlwaysAllowedBlocks && blocks / 8 > uint64_t(fileBytes))
        throwCorruptJpeg();
}

}  // namespace

JfifRowIterator::JfifRowIterator(JfifReadFile& file, const JfifRowLayout& layout)
    : m_file(file),
      m_layout(layout),
      m_bytesPerRow(layout.dataModelType == Pixa::DataModelAttributes::kRgbModel ? 4 * layout.width : layout.width)
{
}

JfifRowIterator::~JfifRowIterator() = default;

void JfifRowIterator::start()
{
    m_decoder.reset();
    m_dataEnded = false;
    m_row = 0;
    m_batchIndex = 0;
    m_batchRows = 0;
    const auto channel = m_file.channelFromStart();
    if (!channel)
        throwCorruptJpeg();
    m_decoder = std::make_unique<PixaFormats::JfifDecompressor>(*channel);
    m_decoder->readHeader();
    jpeg_decompress_struct& info = m_decoder->info();
    refuseUnbackedCoefficients(info, channel->file ? channel->file->size() : -1);
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        break;
    default:
        info.out_color_space = JCS_RGB;
        break;
    }
    info.dct_method = JDCT_FLOAT;
    m_decoder->guarded([&] { jpeg_start_decompress(&info); });
    // The rows must be the rows the frame described.
    const int components = m_layout.dataModelType == Pixa::DataModelAttributes::kRgbModel ? -1 : 1;
    if (info.output_width != JDIMENSION(m_layout.width) || info.output_height != JDIMENSION(m_layout.height) ||
        (components == 1) != (info.output_components == 1))
        throwCorruptJpeg();
    m_decodedBytesPerRow = size_t(info.output_width) * size_t(info.output_components);
    m_batch.assign(size_t(kBatchRows) * m_decodedBytesPerRow, 0);
    decodeBatch();
}

void JfifRowIterator::decodeBatch()
{
    jpeg_decompress_struct& info = m_decoder->info();
    std::array<JSAMPROW, kBatchRows> rows;
    for (int i = 0; i < kBatchRows; ++i)
        rows[size_t(i)] = m_batch.data() + size_t(i) * m_decodedBytesPerRow;
    JDIMENSION read = 0;
    while (read < JDIMENSION(kBatchRows) && info.output_scanline < info.output_height) {
        JDIMENSION got = 0;
        m_decoder->guarded([&] { got = jpeg_read_scanlines(&info, rows.data() + read, JDIMENSION(kBatchRows) - read); });
        if (got == 0)
            break;
        read += got;
    }
    for (JDIMENSION i = 0; i < read; ++i)
        toLibraryPixels(rows[i]);
    m_batchRows = int32_t(read);
    m_batchIndex = 0;
    // The end of the data is checked with the last rows, where its error reaches the
    // reader; at finish, which runs from destructors, it could not be thrown.
    if (info.output_scanline >= info.output_height && !m_dataEnded) {
        m_dataEnded = true;
        m_decoder->guarded([&] { jpeg_finish_decompress(&info); });
    }
}

// In place: CMYK or YCCK ink turned into colour (red, green, blue, 255). Colour and gray
// rows stay as libjpeg decoded them until they are read.
void JfifRowIterator::toLibraryPixels(uint8_t* row) const
{
    const jpeg_decompress_struct& info = m_decoder->info();
    if (info.out_color_space != JCS_CMYK)
        return;
    // YCCK files hold their ink inverted.
    const uint8_t flip = info.jpeg_color_space == JCS_YCCK ? 0xFF : 0;
    const uint8_t* table = inkTable().value.data();
    for (size_t x = 0; x < size_t(m_layout.width); ++x) {
        uint8_t* p = row + 4 * x;
        const size_t k = size_t(p[3] ^ flip) * 256;
        p[0] = table[k + (p[0] ^ flip)];
        p[1] = table[k + (p[1] ^ flip)];
        p[2] = table[k + (p[2] ^ flip)];
        p[3] = 255;
    }
}

int JfifRowIterator::bytesPerRow()
{
    return m_bytesPerRow;
}

void JfifRowIterator::readRow(Pixa::DataBuffer& row)
{
    const size_t bytes = std::min(size_t(std::max(row.numBytes(), 0)), size_t(m_bytesPerRow));
    if (!m_decoder || m_row >= m_layout.height || m_batchIndex >= m_batchRows) {
        std::memset(row.data(), 0, bytes);
        return;
    }
    const uint8_t* decoded = m_batch.data() + size_t(m_batchIndex) * m_decodedBytesPerRow;
    // Colour decoded as red, green, blue gets its alpha here.
    if (m_decodedBytesPerRow == 3 * size_t(m_layout.width))
        PixaFormats::widenRgbToRgba(decoded, bytes / 4, row.data());
    else
        std::memcpy(row.data(), decoded, bytes);
}

bool JfifRowIterator::nextRow()
{
    if (m_row >= m_layout.height)
        return true;
    ++m_row;
    ++m_batchIndex;
    if (m_decoder && m_batchIndex >= m_batchRows && m_row < m_layout.height)
        decodeBatch();
    return true;
}

int JfifRowIterator::numRows()
{
    return m_layout.height;
}

int JfifRowIterator::rowLength()
{
    return m_layout.width;
}

// Rows not asked for are not decoded: the decompression is given up. It never throws.
void JfifRowIterator::finish()
{
    m_decoder.reset();
}
