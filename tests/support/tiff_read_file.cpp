/*
 * Serves TIFF directories as frames, with pixels delivered either as whole tiles or row by row.
 * The file object keeps only the path and the directory count; openFrame reopens the file,
 * describes the directory and hands handle and layout to the frame. A row iterator gets the path
 * and layout and opens a handle of its own, so it shares no libtiff state or decode buffer with
 * the frame. Both routes decode through TiffBlocks and convert with toLibraryPixels, but the
 * iterator also keeps the current block row, so rows taken in order decode each block once.
 */
#include "tests/support/tiff_read_file_p.h"

#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/test_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace PixaTest {
namespace {

int64_t fileSizeOf(const std::string& path)
{
    struct stat info;
    // A size of 0 after a failed stat makes blocks that hold data count as outside the file, so
    // the identification becomes damaged while the frame can still open.
    return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : 0;
}

}  // namespace

TiffTestReadFile::TiffTestReadFile(TiledTiffTestCodec* codec, const Pixa::FileSpecifier& file)
    : TestReadFile(codec, file), m_path(pathOf(file))
{
    // The handle is closed again at the end of this statement. If the file has no path or does not
    // open, the count stays 0 and openFrame refuses every index.
    if (TiffHandle tif = m_path.empty() ? nullptr : openQuietTiff(m_path))
        m_numFrames = int(TIFFNumberOfDirectories(tif.get()));
}

int TiffTestReadFile::numFrames()
{
    return m_numFrames;
}

Pixa::ReadImageFileFrameInterface* TiffTestReadFile::openFrame(int index)
{
    if (index < 0 || index >= m_numFrames)
        return nullptr;
    TiffHandle tif = openQuietTiff(m_path, index);
    if (!tif)
        return nullptr;
    const TiffFrameLayout layout = describeTiffDirectory(tif.get(), fileSizeOf(m_path));
    if (!layout.readable)
        return nullptr;
    return new TiffTestReadFrame(m_codec, m_path, index, std::move(tif), layout);
}

// m_blocks borrows the handle from the member m_tif, since the parameter has been moved from by
// then. This depends on m_tif being declared before m_blocks; that order also destroys the decoder
// before the handle closes.
TiffTestReadFrame::TiffTestReadFrame(TestFormatCodec* codec, std::string path, int directory, TiffHandle tif,
                                     const TiffFrameLayout& layout)
    : m_codec(codec), m_path(std::move(path)), m_directory(directory), m_tif(std::move(tif)), m_layout(layout),
      m_blocks(m_tif.get(), layout)
{
}

int TiffTestReadFrame::frameNumber()
{
    return m_directory;
}

void TiffTestReadFrame::getSize(int& height, int& width)
{
    height = m_layout.height;
    width = m_layout.width;
}

int TiffTestReadFrame::dataModelType()
{
    return m_layout.pixels == TiffPixels::kGray ? Pixa::DataModelAttributes::kGrayModel
                                                : Pixa::DataModelAttributes::kRgbModel;
}

Pixa::DataModelAttributes::PixelType TiffTestReadFrame::pixelType()
{
    return libraryPixelType(m_layout.pixels);
}

int TiffTestReadFrame::bitsPerPixel()
{
    return m_layout.bitsPerPixel;
}

int TiffTestReadFrame::orientation()
{
    return m_layout.orientation;
}

Pixa::RowIteratorInterface* TiffTestReadFrame::createRowIterator()
{
    return new TiffTestRowIterator(m_codec, m_path, m_directory, m_layout);
}

bool TiffTestReadFrame::isTiled(int&, int&)
{
    return m_layout.tiled;
}

int TiffTestReadFrame::tileEdge(int)
{
    // The requested edge is ignored because the file fixes the tile size. Strips and tiles that
    // are not square give 0, which makes readTile refuse.
    return m_layout.tiled && m_layout.blockWidth == m_layout.blockLength ? m_layout.blockWidth : 0;
}

bool TiffTestReadFrame::readTile(int tileRow, int tileColumn, unsigned char* buffer)
{
    const int edge = tileEdge(0);
    const uint8_t* stored = edge > 0 && buffer ? m_blocks.decode(tileRow, tileColumn) : nullptr;
    if (!stored)
        return false;
    // Rows below the image are zero bytes, as the delay-load paging fills them.
    const size_t rowBytes = size_t(Pixa::DataModelAttributes::bytesPerRow(edge, pixelType()));
    // decode has already rejected tile rows outside the grid, so at least one row remains. For
    // edge 256, height 1000 and tile row 3 this is 1000 - 768 = 232 rows, and the memset below
    // clears the other 24.
    const int rows = std::min(edge, m_layout.height - tileRow * edge);
    for (int y = 0; y < rows; ++y)
        toLibraryPixels(m_layout.pixels, stored + size_t(y) * m_blocks.storedRowBytes(), edge,
                        buffer + size_t(y) * rowBytes);
    std::memset(buffer + size_t(rows) * rowBytes, 0, size_t(edge - rows) * rowBytes);
    m_codec->countTile();
    return true;
}

TiffTestRowIterator::TiffTestRowIterator(TestFormatCodec* codec, const std::string& path, int directory,
                                         const TiffFrameLayout& layout)
    : RegionRowIterator(layout.height, layout.width), m_codec(codec), m_tif(openQuietTiff(path, directory)),
      m_layout(layout)
{
    // The constructor does not report a failed open: m_blocks stays null and the first band load
    // throws the read error.
    if (m_tif)
        m_blocks = std::make_unique<TiffBlocks>(m_tif.get(), layout);
}

int TiffTestRowIterator::bytesPerRow()
{
    return rowLength() * libraryBytesPerPixel(m_layout.pixels);
}

void TiffTestRowIterator::readRow(Pixa::DataBuffer& row)
{
    const int sourceRow = sourceRowToRead(row);
    // Source row 300 with blocks of 256 rows lies in band 1, at row 300 - 256 = 44 of the band
    // buffer. Rows of the same band are then served from memory.
    const int band = sourceRow / m_layout.blockLength;
    if (band != m_band)
        loadBand(band);
    const size_t rowBytes = size_t(bytesPerRow());
    std::memcpy(row.data(), m_bandPixels.data() + size_t(sourceRow - band * m_layout.blockLength) * rowBytes,
                rowBytes);
    m_codec->countRow();
}

// Decodes the blocks of one block row that the region's columns cross.
void TiffTestRowIterator::loadBand(int band)
{
    // Invalidated before decoding, because a throw halfway leaves the buffer partly overwritten;
    // the next readRow must decode the band again rather than take it for complete.
    m_band = -1;
    const int pixelBytes = libraryBytesPerPixel(m_layout.pixels);
    const size_t rowBytes = size_t(bytesPerRow());
    const int firstColumn = m_columns.front();
    const int lastColumn = m_columns.back();
    const int rows = std::min(m_layout.blockLength, m_layout.height - band * m_layout.blockLength);
    // Columns 200 to 300 with blocks of 256 cross blocks 0 and 1. Block 1 starts at 256, so it
    // supplies columns 256 to 300, written from pixel 256 - 200 = 56 of each band row.
    for (int block = firstColumn / m_layout.blockWidth; block <= lastColumn / m_layout.blockWidth; ++block) {
        const uint8_t* stored = m_blocks ? m_blocks->decode(band, block) : nullptr;
        if (!stored)
            throwCodecError("TiledTiffTestCodec: read error", kReadFailed);
        const int blockX = block * m_layout.blockWidth;
        const int x0 = std::max(firstColumn, blockX);
        const int x1 = std::min(lastColumn, blockX + m_layout.blockWidth - 1);
        for (int y = 0; y < rows; ++y)
            toLibraryPixels(m_layout.pixels,
                            stored + size_t(y) * m_blocks->storedRowBytes() + size_t(x0 - blockX) * m_layout.samples,
                            x1 - x0 + 1, m_bandPixels.data() + size_t(y) * rowBytes + size_t(x0 - firstColumn) * pixelBytes);
    }
    m_band = band;
}

void TiffTestRowIterator::startDecoding()
{
    // Sized for one full block row of the region's width. Resetting m_band forces the first row to
    // decode, since a band kept from an earlier iteration may cover other columns.
    m_bandPixels.assign(size_t(bytesPerRow()) * size_t(m_layout.blockLength), 0);
    m_band = -1;
    m_codec->countStart();
}

void TiffTestRowIterator::finishDecoding()
{
    m_bandPixels = {};
    m_band = -1;
}

}  // namespace PixaTest
