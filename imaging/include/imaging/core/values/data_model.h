#pragma once

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

// The query interface every pixel description answers, and the layout rules of rows
// and tiles that the whole library shares.
class TEV_IMAGING_API DataModelAttributes {
public:
    // The basic types 0 to 4 are the widths of stored pixels. A generic model (kGeneric)
    // says what its pixels hold by their width and the bits used:
    // - 16-bit pixels of 16 used bits: one 16-bit sample, a gray level (0 black) or a
    //   measure such as an elevation;
    // - 32-bit pixels of 32 used bits: one 32-bit sample, such as the floating-point
    //   elevations of geospatial bands (their frames say when samples are floating point);
    // - 32-bit pixels of which 16 bits are used: a 16-bit gray level (0 black) and its
    //   16-bit alpha (0 transparent, 65535 opaque, not premultiplied), two samples in the
    //   host's byte order, the level first: as one 32-bit value on a little-endian host,
    //   the level plus the alpha times 65536. Contiguous 16-bit gray TIFFs with an alpha
    //   sample are read so (the frame says generic, 32-bit, 16 bits per pixel).
    enum PixelType : int32_t {
        kOneBit = 0,
        kEightBit = 1,
        kSixteenBit = 2,
        kThirtyTwoBit = 3,
        kSixtyFourBit = 4,
        kBitonal = 5,
        kGray = 6,
        kPalette = 7,
        kRgb = 8,
    };

    enum DataModelType : int32_t {
        kGeneric = 0,
        kRgbModel = 1,
        kPaletteModel = 2,
        kGrayModel = 3,
        kBitonalModel = 4,
    };

    // Codes 0..4 are square tiles of 64..1024 pixels; 5 and 6 ask for the model's default.
    enum TileSize : int32_t {
        kTile64 = 0,
        kTile128 = 1,
        kTile256 = 2,
        kTile512 = 3,
        kTile1024 = 4,
        kTileDefault = 5,
        kTileDefault2 = 6,
    };

    virtual PixelType basicPixelType() const = 0;
    virtual int bitsUsed() const = 0;
    virtual DataModelType dataModelType() const = 0;
    virtual PixelType pixelType() const = 0;
    virtual ~DataModelAttributes();

    // Bytes of one stored row: always a multiple of 8, so every row starts 8-byte aligned
    // when the first does. 0 for a type that is not a basic one.
    static int bytesPerRow(int width, PixelType type);
    static int bitsPerPixel(PixelType type);
    static void tileSize(TileSize code, int& width, int& height);
};

class TEV_IMAGING_API DataModel : public DataModelAttributes {
public:
    DataModel(DataModelType type, PixelType basic);
    DataModel(PixelType basic, int bitsUsed);
    DataModel(DataModelType type, PixelType basic, int bitsUsed);
    DataModel(const DataModel& other) = default;
    DataModel& operator=(const DataModel& other) = default;

    PixelType basicPixelType() const override;
    int bitsUsed() const override;
    DataModelType dataModelType() const override;
    PixelType pixelType() const override;
    ~DataModel() override;

    virtual DataModel* clone() const;
    virtual TileSize defaultTileSize() const;
    virtual bool isCompatibleTileSize(TileSize code) const;
    virtual bool isCompatiblePixelType(PixelType type) const;
    virtual bool operator==(const DataModel& other) const;
    virtual bool operator!=(const DataModel& other) const;

private:
    DataModelType m_dataModelType;
    PixelType m_basicPixelType;
    int32_t m_bitsPerPixel;
    int32_t m_bitsUsed;
    TileSize m_defaultTileSize;
};

}  // namespace Pixa
