#pragma once
// One TIFF directory as a frame: its size, data model and palette, its properties (the
// directory's tags, the GeoTIFF and KDX correlations and the side files), its rows, and
// for tiled files its tiles, decoded straight into the library's tile layout.

#include "formats/framework/export.h"
#include "formats/raster/tiff/tiff_handle_p.h"
#include "formats/raster/tiff/tiff_pixel_layout_p.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>
#include <vector>

class TiffReadFile;
namespace PixaFormats {
class TiffDecoderShelf;
}
class TiffFormatCodecPropertySetIterator;

class TEV_FORMATS_API TiffReadFileFrame : public Pixa::ReadImageFileFrameInterface,
                                          public Pixa::DirectTileReadInterface {
public:
    // The frame of a directory. Without an owner (the multispectral codec builds frames
    // for its band files this way) the frame has no KDX correlation; without a
    // correlation set it has no side files. The set is borrowed: the frame must not
    // outlive it. A directory that cannot be read gives a frame that is not open. A
    // handle of openTiff on the file, when given, is the one the frame reads through.
    TiffReadFileFrame(TiffReadFile* owner, const Pixa::FileSpecifier& file, int directory,
                      Pixa::FormatCodecPropertySetIterator* correlations, PixaFormats::TiffHandle open = nullptr);
    ~TiffReadFileFrame() override;

    bool isOpen() const { return m_tif != nullptr; }

    // The directory number.
    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    // count entries of red, green and blue bytes: the colour map's high bytes when any
    // entry is above 255, else its low bytes; entries past the palette are black.
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    // Square tiles of a frame whose pixels are decoded; 0 otherwise.
    int tileEdge(int requestedEdge) override;
    // The tile in the library's layout: tile edge rows of bytesPerRow(edge) bytes, the
    // pixels the row iterators deliver. False for a tile outside the image or one libtiff
    // cannot read.
    bool readTile(int tileRow, int tileColumn, unsigned char* buffer) override;

private:
    const TiffFormatCodecPropertySetIterator& properties();
    bool readRgbaTile(uint32_t x, uint32_t y, unsigned char* buffer);
    bool readStoredTile(uint32_t x, uint32_t y, unsigned char* buffer);

    TiffReadFile* m_owner;
    Pixa::FileSpecifier m_file;
    PixaFormats::TiffHandle m_tif;
    int32_t m_directory;
    Pixa::FormatCodecPropertySetIterator* m_correlations;
    PixaFormats::TiffPixelLayout m_layout;
    uint32_t m_tilesAcross = 0;
    uint32_t m_tilesDown = 0;
    uint32_t m_lastTileRowTop = 0;  // first image row of the last row of tiles
    size_t m_lastTileRowBytes = 0;  // stored bytes of a tile in that row
    size_t m_tileBytes = 0;         // stored bytes of a full tile
    std::vector<uint8_t> m_tileScratch;
    std::vector<uint32_t> m_rgbaScratch;
    std::unique_ptr<TiffFormatCodecPropertySetIterator> m_properties;
    // The decoder the last row iterator left, for the next one.
    std::shared_ptr<PixaFormats::TiffDecoderShelf> m_decoders;
};
