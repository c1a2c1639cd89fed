/*
 * Gives access to an image's pixels, rows and tiles. ImageContext forwards its calls to the
 * ImageContextRep it owns, and ImageContextImp supplies the common machinery: pixel calls end in
 * getUnit or putUnit, and walkRow cuts a row into one piece per tile. For direct tile access,
 * holdTile copies one tile into a buffer and keeps its read lock until releaseHeldTile drops the
 * copy or putHeldTile writes it back. The buffer is then kept as a spare for the next tile.
 */
#include "imaging/core/image/image_context.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {

// The code is used directly as the index into messages, so the order of the texts must follow the
// ImageContextError values, and a new code needs its text here.
void throwContextError(ImageContextError code)
{
    static const char* const messages[] = {
        "Tile Already Allocated",
        "Attempted Write with a ReadOnly Context",
        "Out of bounds request",
        "Invalid implementation. The image has been deleted.",
    };
    throwPixa<ImageContextException>(messages[code], code);
}

ImageContextRep::~ImageContextRep() = default;

// ---- ImageContextImp ---------------------------------------------------------------------

ImageContextImp::ImageContextImp(ImageImp* image)
    : m_image(image),
      m_pixelType(image->dataModel()->pixelType()),
      m_tiledImage(dynamic_cast<TiledImage*>(image))
{
}

// A tile still held when the context goes would otherwise stay read-locked. Changes made in its
// buffer but not put back are dropped.
ImageContextImp::~ImageContextImp()
{
    releaseHeldTile();
}

void ImageContextImp::setRegistration(int32_t registration)
{
    m_registration = registration;
}

DataModelAttributes::PixelType ImageContextImp::getPixelType()
{
    return m_pixelType;
}

// The first argument of getUnit and putUnit selects the unit width: 0 for 1 bit, 1 for 8, 2 for
// 16, 3 for 32 and 4 for 64 bits.
uint8_t ImageContextImp::get1(int x, int y) { return uint8_t(getUnit(0, x, y)); }
uint8_t ImageContextImp::get8(int x, int y) { return uint8_t(getUnit(1, x, y)); }
uint16_t ImageContextImp::get16(int x, int y) { return uint16_t(getUnit(2, x, y)); }
uint32_t ImageContextImp::get32(int x, int y) { return uint32_t(getUnit(3, x, y)); }
uint64_t ImageContextImp::get64(int x, int y) { return getUnit(4, x, y); }
void ImageContextImp::put1(int x, int y, uint32_t value) { putUnit(0, x, y, value); }
void ImageContextImp::put8(int x, int y, uint8_t value) { putUnit(1, x, y, value); }
void ImageContextImp::put16(int x, int y, uint16_t value) { putUnit(2, x, y, value); }
void ImageContextImp::put32(int x, int y, uint32_t value) { putUnit(3, x, y, value); }
void ImageContextImp::put64(int x, int y, uint64_t value) { putUnit(4, x, y, value); }

ImagePixel ImageContextImp::getPixel(int x, int y)
{
    // Several pixel types share one storage width: bitonal reads 1 bit, gray and palette 8 bits,
    // RGB 32 bits. putPixel must keep the same grouping, or pixels would not read back as written.
    switch (m_pixelType) {
    case DataModelAttributes::kOneBit:
    case DataModelAttributes::kBitonal: return ImagePixel(m_pixelType, get1(x, y));
    case DataModelAttributes::kEightBit:
    case DataModelAttributes::kGray:
    case DataModelAttributes::kPalette: return ImagePixel(m_pixelType, get8(x, y));
    case DataModelAttributes::kSixteenBit: return ImagePixel(m_pixelType, get16(x, y));
    case DataModelAttributes::kThirtyTwoBit:
    case DataModelAttributes::kRgb: return ImagePixel(m_pixelType, get32(x, y));
    case DataModelAttributes::kSixtyFourBit: return ImagePixel(m_pixelType, get64(x, y));
    }
    return ImagePixel(m_pixelType, 0);
}

void ImageContextImp::putPixel(int x, int y, ImagePixel pixel)
{
    switch (m_pixelType) {
    case DataModelAttributes::kOneBit:
    // Only the lowest bit counts here, so a value of 2 writes 0 and a value of 3 writes 1.
    case DataModelAttributes::kBitonal: put1(x, y, uint32_t(pixel.value & 1)); break;
    case DataModelAttributes::kEightBit:
    case DataModelAttributes::kGray:
    case DataModelAttributes::kPalette: put8(x, y, uint8_t(pixel.value)); break;
    case DataModelAttributes::kSixteenBit: put16(x, y, uint16_t(pixel.value)); break;
    case DataModelAttributes::kThirtyTwoBit:
    case DataModelAttributes::kRgb: put32(x, y, uint32_t(pixel.value)); break;
    case DataModelAttributes::kSixtyFourBit: put64(x, y, pixel.value); break;
    }
}

PixelCopier& ImageContextImp::rowCopier()
{
    // Built on first use and then kept, for row work as well as for filling blank tiles in
    // holdTile.
    if (!m_rowCopier)
        m_rowCopier = PixelCopier::construct(m_image->dataModel()->basicPixelType(), false, nullptr);
    return *m_rowCopier;
}

void ImageContextImp::walkRow(RowOperation operation, int y, int x, int count, void* buffer, const ImagePixel& value)
{
    if (count <= 0)
        return;
    PixelCopier& copier = rowCopier();
    const int tileWidth = m_rowTileWidth;
    const int tileRow = y / m_rowTileHeight;
    const size_t lineOffset = size_t(y - tileRow * m_rowTileHeight) * size_t(m_rowTileBytes);
    // Added in 64 bits so that x + count cannot overflow. With x = 250, count = 20 and tiles 256
    // wide, the last column is 269 / 256 = 1, and the pieces are 6 pixels from column 0 and 14
    // from column 1.
    const int lastColumn = int((int64_t(x) + count - 1) / tileWidth);
    int position = 0;
    int inTile = x % tileWidth;
    int piece = std::min(count, tileWidth - inTile);
    for (int column = x / tileWidth; column <= lastColumn; ++column) {
        void* tile = nullptr;
        // A tile that rowTile does not deliver is skipped, but position still moves on below, so
        // later pieces keep their place in the caller's buffer.
        if (rowTile(tileRow, column, tile, operation)) {
            unsigned char* line = static_cast<unsigned char*>(tile) + lineOffset;
            switch (operation) {
            case RowOperation::get: copier.copy(buffer, position, line, inTile, piece); break;
            case RowOperation::put: copier.copy(line, inTile, buffer, position, piece); break;
            case RowOperation::set: copier.fill(line, inTile, value, piece); break;
            }
            // Reading only lets the tile go, while put and set have changed it and must hand it
            // back.
            if (operation == RowOperation::get)
                releaseTile();
            else
                putTile();
        }
        position += piece;
        inTile = 0;
        piece = std::min(count - position, tileWidth);
    }
}

void ImageContextImp::holdTile(int tileRow, int tileColumn, void*& data, const ImagePixel* blankFill)
{
    // Only one tile can be held at a time, because there is a single held entry, key and buffer.
    if (m_heldTileBuffer)
        throwContextError(kTileAlreadyAllocated);
    // Reuses the buffer of the previous tile when its size still fits, which saves an allocation
    // per tile.
    std::unique_ptr<DataBuffer> buffer = std::move(m_spareTileBuffer);
    if (!buffer || buffer->numBytes() != m_tiledImage->bytesPerTile())
        buffer = std::make_unique<DataBuffer>(m_tiledImage->bytesPerTile());
    const TileKey key{tileRow, tileColumn};
    TileEntry* entry = m_tiledImage->lockTileForRead(key);
    try {
        // When the entry has no pixels to give, the buffer must be filled, as a reused one still
        // contains the previous tile. The caller's blankFill goes before the image's own clear
        // fill.
        if (!entry->readInto(buffer->data())) {
            if (blankFill)
                rowCopier().fill(buffer->data(), 0, *blankFill,
                                 m_tiledImage->tileWidth() * m_tiledImage->tileHeight());
            else
                m_tiledImage->fillClear(*buffer);
        }
    } catch (...) {
        // The held members are not set yet, so the destructor would not release this lock.
        m_tiledImage->unlockTileRead(entry);
        throw;
    }
    m_heldTileEntry = entry;
    m_heldTileKey = key;
    m_heldTileBuffer = std::move(buffer);
    data = m_heldTileBuffer->data();
}

// The held buffer marks whether a tile is held, so a call without one does nothing.
void ImageContextImp::releaseHeldTile()
{
    if (!m_heldTileBuffer)
        return;
    m_tiledImage->unlockTileRead(m_heldTileEntry);
    m_heldTileEntry = nullptr;
    m_spareTileBuffer = std::move(m_heldTileBuffer);
}

void ImageContextImp::putHeldTile()
{
    if (!m_heldTileBuffer)
        return;
    // The read lock ends before writeTile is called for the same tile; the buffer and the key are
    // the context's own and outlast it.
    m_tiledImage->unlockTileRead(m_heldTileEntry);
    m_heldTileEntry = nullptr;
    // Moved out first so that the context no longer counts as holding a tile, even if writeTile
    // throws. In that case the buffer is freed instead of becoming the spare.
    std::unique_ptr<DataBuffer> buffer = std::move(m_heldTileBuffer);
    m_tiledImage->writeTile(m_heldTileKey, buffer->data());
    m_spareTileBuffer = std::move(buffer);
}

bool ImageContextImp::storedTileHasData(int tileRow, int tileColumn)
{
    TileEntry* entry = m_tiledImage->lockTileForRead({tileRow, tileColumn});
    // Read while the lock is held; the answer can be out of date once the tile is unlocked.
    const bool blank = entry->isBlank();
    m_tiledImage->unlockTileRead(entry);
    return !blank;
}

// ---- ImageContext ------------------------------------------------------------------------

ImageContext::ImageContext(ImageContextRep* rep) : m_rep(rep) {}

ImageContext::~ImageContext()
{
    delete m_rep;
}

// The forwarding calls from here on use m_rep without a test, so a context must be given a
// representation.
DataModelAttributes::PixelType ImageContext::getPixelType() { return m_rep->getPixelType(); }
void ImageContext::setOutOfBoundsThrow(bool throwOnOutOfBounds) { m_rep->setOutOfBoundsThrow(throwOnOutOfBounds); }
void ImageContext::setOutOfBoundsPixel(ImagePixel pixel) { m_rep->setOutOfBoundsPixel(pixel); }
uint8_t ImageContext::get1(int x, int y) { return m_rep->get1(x, y); }
uint8_t ImageContext::get8(int x, int y) { return m_rep->get8(x, y); }
uint16_t ImageContext::get16(int x, int y) { return m_rep->get16(x, y); }
uint32_t ImageContext::get32(int x, int y) { return m_rep->get32(x, y); }
uint64_t ImageContext::get64(int x, int y) { return m_rep->get64(x, y); }
void ImageContext::put1(int x, int y, uint32_t value) { m_rep->put1(x, y, value); }
void ImageContext::put8(int x, int y, uint8_t value) { m_rep->put8(x, y, value); }
void ImageContext::put16(int x, int y, uint16_t value) { m_rep->put16(x, y, value); }
void ImageContext::put32(int x, int y, uint32_t value) { m_rep->put32(x, y, value); }
void ImageContext::put64(int x, int y, uint64_t value) { m_rep->put64(x, y, value); }
void ImageContext::flush() { m_rep->flush(); }
ImagePixel ImageContext::getPixel(int x, int y) { return m_rep->getPixel(x, y); }
void ImageContext::putPixel(int x, int y, ImagePixel pixel) { m_rep->putPixel(x, y, pixel); }
void ImageContext::getRow(int y, int x, int count, void* buffer) { m_rep->getRow(y, x, count, buffer); }
void ImageContext::putRow(int y, int x, int count, const void* buffer) { m_rep->putRow(y, x, count, buffer); }
void ImageContext::setRow(int y, int x, int count, ImagePixel value) { m_rep->setRow(y, x, count, value); }
bool ImageContext::getTile(int tileRow, int tileColumn, void*& data) { return m_rep->getTile(tileRow, tileColumn, data); }
void ImageContext::releaseTile() { m_rep->releaseTile(); }
bool ImageContext::putTile() { return m_rep->putTile(); }
bool ImageContext::tileHasData(int tileRow, int tileColumn) { return m_rep->tileHasData(tileRow, tileColumn); }

}  // namespace Pixa
