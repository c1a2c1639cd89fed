#pragma once
// Random access to the pixels of an image: single units of 1 to 64 bits, whole pixels,
// runs of a row and whole tiles. Image::createContext hands out an ImageContext over a
// region; many contexts may work on one image at once, from different threads, each
// used by one thread at a time. Coordinates are absolute image coordinates: y counts
// rows, x counts units of the width accessed (pixels for getPixel and the row
// operations).

#include "imaging/core/export.h"
#include "imaging/core/image/tile_entry.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class DataBuffer;
class ImageImp;
class PixelCopier;
class TiledImage;

class TEV_IMAGING_API ImageContextRep {
public:
    virtual ~ImageContextRep();
    virtual DataModelAttributes::PixelType getPixelType() = 0;
    // False makes reads outside the region answer the out-of-bounds pixel (zeroed here)
    // instead of throwing; writes outside always throw.
    virtual void setOutOfBoundsThrow(bool throwOnOutOfBounds) = 0;
    virtual void setOutOfBoundsPixel(ImagePixel pixel) = 0;
    // One bit (0 or 1), one byte, ... of the image at (x, y), x counted in that width.
    virtual uint8_t get1(int x, int y) = 0;
    virtual uint8_t get8(int x, int y) = 0;
    virtual uint16_t get16(int x, int y) = 0;
    virtual uint32_t get32(int x, int y) = 0;
    virtual uint64_t get64(int x, int y) = 0;
    // put1 sets the bit for any value but 0.
    virtual void put1(int x, int y, uint32_t value) = 0;
    virtual void put8(int x, int y, uint8_t value) = 0;
    virtual void put16(int x, int y, uint16_t value) = 0;
    virtual void put32(int x, int y, uint32_t value) = 0;
    virtual void put64(int x, int y, uint64_t value) = 0;
    // Writes back every changed tile the context holds and lets go of them.
    virtual void flush() = 0;
    // The pixel at (x, y) with the width of the image's pixel type.
    virtual ImagePixel getPixel(int x, int y) = 0;
    // Writes the low bits of pixel's value with the width of the image's pixel type.
    virtual void putPixel(int x, int y, ImagePixel pixel) = 0;
    // count pixels of row y from x on, packed as the image stores them.
    virtual void getRow(int y, int x, int count, void* buffer) = 0;
    virtual void putRow(int y, int x, int count, const void* buffer) = 0;
    virtual void setRow(int y, int x, int count, ImagePixel value) = 0;
    // A private copy of a whole tile, until releaseTile or putTile; one at a time.
    virtual bool getTile(int tileRow, int tileColumn, void*& data) = 0;
    // Lets go of the tile from getTile; its changes are dropped.
    virtual void releaseTile() = 0;
    // Writes the tile from getTile back into the image and lets go of it.
    virtual bool putTile() = 0;
    // Whether that tile ever received data.
    virtual bool tileHasData(int tileRow, int tileColumn) = 0;
};

// What the library's contexts share: the image, the tile handed out by getTile, and the
// walk of the row operations over the tiles a row crosses.
class TEV_IMAGING_API ImageContextImp : public ImageContextRep {
public:
    ~ImageContextImp() override;
    ImageContextImp(const ImageContextImp&) = delete;
    ImageContextImp& operator=(const ImageContextImp&) = delete;

    // The value the image gave the context when it listed it.
    virtual void setRegistration(int32_t registration);

    DataModelAttributes::PixelType getPixelType() override;
    uint8_t get1(int x, int y) override;
    uint8_t get8(int x, int y) override;
    uint16_t get16(int x, int y) override;
    uint32_t get32(int x, int y) override;
    uint64_t get64(int x, int y) override;
    void put1(int x, int y, uint32_t value) override;
    void put8(int x, int y, uint8_t value) override;
    void put16(int x, int y, uint16_t value) override;
    void put32(int x, int y, uint32_t value) override;
    void put64(int x, int y, uint64_t value) override;
    ImagePixel getPixel(int x, int y) override;
    void putPixel(int x, int y, ImagePixel pixel) override;

protected:
    enum class RowOperation { get, put, set };

    explicit ImageContextImp(ImageImp* image);

    // The single-unit accesses, units of 1, 8, 16, 32 and 64 bits given as 0..4.
    virtual uint64_t getUnit(int unit, int x, int y) = 0;
    virtual void putUnit(int unit, int x, int y, uint64_t value) = 0;

    // The tile of a row operation, handed out as getTile would; false when there is none.
    virtual bool rowTile(int tileRow, int tileColumn, void*& data, RowOperation operation) = 0;
    // Copies count pixels of row y from x on (get, put) or fills them (set), tile by tile.
    void walkRow(RowOperation operation, int y, int x, int count, void* buffer, const ImagePixel& value);
    // A copy of a tile of the tiled image, held under its read lock; a blank tile is
    // filled with blankFill, or with the image's clear colour when that is null.
    // ImageContextException code 0 while another tile is held.
    void holdTile(int tileRow, int tileColumn, void*& data, const ImagePixel* blankFill);
    bool holdsTile() const { return m_heldTileBuffer != nullptr; }
    void releaseHeldTile();
    // Writes the held tile back through the image, which tells every reactor.
    void putHeldTile();
    // Whether the tiled image's tile ever received data.
    bool storedTileHasData(int tileRow, int tileColumn);
    PixelCopier& rowCopier();

    int32_t m_registration = -1;
    ImageImp* m_image;
    DataModelAttributes::PixelType m_pixelType;
    TiledImage* m_tiledImage;  // null for a static image
    // The stored tile a row operation walks: its row length in pixels and in bytes, and
    // its rows.
    int32_t m_rowTileWidth = 0;
    int32_t m_rowTileBytes = 0;
    int32_t m_rowTileHeight = 0;

private:
    std::unique_ptr<DataBuffer> m_heldTileBuffer;
    TileKey m_heldTileKey;
    TileEntry* m_heldTileEntry = nullptr;
    std::unique_ptr<PixelCopier> m_rowCopier;
    // The last held tile's buffer, for the next tile: a tile's worth of fresh memory
    // costs more to get and clear than the tile costs to copy.
    std::unique_ptr<DataBuffer> m_spareTileBuffer;
};

// The handle other deliverables hold; it owns its representation and forwards to it.
class TEV_IMAGING_API ImageContext {
public:
    // Takes rep over.
    explicit ImageContext(ImageContextRep* rep);
    // Deletes the representation, which writes back what it holds; a failure then goes
    // unreported (a destructor cannot report it safely): call flush first to hear of it.
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    DataModelAttributes::PixelType getPixelType();
    void setOutOfBoundsThrow(bool throwOnOutOfBounds);
    void setOutOfBoundsPixel(ImagePixel pixel);
    uint8_t get1(int x, int y);
    uint8_t get8(int x, int y);
    uint16_t get16(int x, int y);
    uint32_t get32(int x, int y);
    uint64_t get64(int x, int y);
    void put1(int x, int y, uint32_t value);
    void put8(int x, int y, uint8_t value);
    void put16(int x, int y, uint16_t value);
    void put32(int x, int y, uint32_t value);
    void put64(int x, int y, uint64_t value);
    void flush();
    ImagePixel getPixel(int x, int y);
    void putPixel(int x, int y, ImagePixel pixel);
    void getRow(int y, int x, int count, void* buffer);
    void putRow(int y, int x, int count, const void* buffer);
    void setRow(int y, int x, int count, ImagePixel value);
    bool getTile(int tileRow, int tileColumn, void*& data);
    void releaseTile();
    bool putTile();
    bool tileHasData(int tileRow, int tileColumn);

private:
    ImageContextRep* m_rep;
};

// Throws ImageContextException with the code's message.
[[noreturn]] void throwContextError(ImageContextError code);

}  // namespace Pixa
