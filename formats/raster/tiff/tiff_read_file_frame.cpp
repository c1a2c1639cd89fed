/*
 * Serves one TIFF directory through a libtiff handle held for the frame's life. The constructor
 * opens the handle, describes the directory into m_layout and reads the side files, after which
 * the size, model and palette calls answer from that layout alone. Properties are gathered on
 * first use and kept, and lookups walk copies of that set. Tiles are decoded through the frame's
 * own handle, while row iterators work on handles of their own and share only the decoder shelf
 * with the frame.
 */
#include "formats/raster/tiff/tiff_read_file_frame.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/file_handle.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_format_codec.h"
#include "formats/raster/tiff/tiff_kdx_correlation.h"
#include "formats/raster/tiff/tiff_property_set.h"
#include "formats/raster/tiff/tiff_read_file.h"
#include "formats/raster/tiff/tiff_row_conversion_p.h"
#include "formats/raster/tiff/tiff_row_iterators.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

using PixaFormats::TiffReadPath;

TiffReadFileFrame::TiffReadFileFrame(TiffReadFile* owner, const Pixa::FileSpecifier& file,
                                     int directory, Pixa::FormatCodecPropertySetIterator* correlations,
                                     PixaFormats::TiffHandle open)
    : m_owner(owner),
      m_file(file),
      m_tif(open ? PixaFormats::openTiffDirectory(std::move(open), file, directory)
                 : PixaFormats::openTiffDirectory(file, directory)),
      m_directory(directory),
      m_correlations(correlations),
      m_decoders(std::make_shared<PixaFormats::TiffDecoderShelf>())
{
    // Without a handle the tile counts stay 0 and the side files are not read, so readTile refuses
    // whatever it is asked for.
    if (!m_tif)
        return;
    m_layout = PixaFormats::describeDirectory(m_tif.get());
    // A tile size of 0 would divide by zero below; such a directory keeps tile counts of 0.
    if (m_layout.tiled && m_layout.tileWidth > 0 && m_layout.tileLength > 0) {
        // Rounded up, so that a partly filled tile counts: 1000 columns in tiles of 256 make 1255
        // / 256 = 4 tiles across.
        m_tilesAcross = (m_layout.width + m_layout.tileWidth - 1) / m_layout.tileWidth;
        m_tilesDown = (m_layout.height + m_layout.tileLength - 1) / m_layout.tileLength;
        m_lastTileRowTop = m_tilesDown > 0 ? (m_tilesDown - 1) * m_layout.tileLength : 0;
        // The last row of tiles may hang below the image. With 600 rows in tiles of 256 it starts
        // at row 512, and only its first 88 rows are sized here.
        const tmsize_t last = TIFFVTileSize(m_tif.get(), m_layout.height - m_lastTileRowTop);
        const tmsize_t full = TIFFTileSize(m_tif.get());
        m_lastTileRowBytes = last > 0 ? size_t(last) : 0;
        m_tileBytes = full > 0 ? size_t(full) : 0;
    }
    int height = 0;
    int width = 0;
    getSize(height, width);
    PixaFormats::readSideFiles(m_correlations, {height, width});
}

TiffReadFileFrame::~TiffReadFileFrame() = default;

int TiffReadFileFrame::frameNumber()
{
    return m_directory;
}

void TiffReadFileFrame::getSize(int& height, int& width)
{
    // A dimension that an int cannot hold is reported as 0 instead of wrapping to a negative one.
    height = m_layout.height <= INT32_MAX ? int(m_layout.height) : 0;
    width = m_layout.width <= INT32_MAX ? int(m_layout.width) : 0;
}

int TiffReadFileFrame::dataModelType()
{
    return m_layout.dataModelType;
}

Pixa::DataModelAttributes::PixelType TiffReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::PixelType(m_layout.pixelType);
}

int TiffReadFileFrame::bitsPerPixel()
{
    return m_layout.bitsPerPixel;
}

int TiffReadFileFrame::orientation()
{
    uint16_t stored = ORIENTATION_TOPLEFT;
    if (m_tif)
        TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_ORIENTATION, &stored);
    // TIFF's orientations 1-8 as the library's codes: bit 0 mirrored rows, bit 1 rows
    // bottom up, bit 2 rows are columns.
    static constexpr int kCodes[] = {0, 0, 1, 3, 2, 4, 5, 7, 6};
    // An absent tag reads as top-left and gives 0, as do values past 8. A stored 3, an image
    // turned by 180 degrees, gives 3: mirrored and bottom up.
    return stored < std::size(kCodes) ? kCodes[stored] : 0;
}

int TiffReadFileFrame::numPaletteEntries()
{
    return m_layout.paletteEntries;
}

void TiffReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (!rgb || count < 1)
        return;
    const int entries = std::min(count, m_layout.paletteEntries);
    bool sixteenBit = false;
    // The whole palette is looked at, not just the entries asked for, so that an entry gets the
    // same bytes whatever count is.
    for (int i = 0; i < m_layout.paletteEntries; ++i)
        sixteenBit |= m_layout.red[i] > 255 || m_layout.green[i] > 255 || m_layout.blue[i] > 255;
    const int shift = sixteenBit ? 8 : 0;
    for (int i = 0; i < entries; ++i) {
        rgb[3 * i] = uint8_t(m_layout.red[i] >> shift);
        rgb[3 * i + 1] = uint8_t(m_layout.green[i] >> shift);
        rgb[3 * i + 2] = uint8_t(m_layout.blue[i] >> shift);
    }
    // The caller's buffer is filled to its full count: 256 entries asked of a palette of 16 leave
    // 720 bytes to clear from byte 48 on.
    std::memset(rgb + 3 * entries, 0, 3 * size_t(count - entries));
}

Pixa::RowIteratorInterface* TiffReadFileFrame::createRowIterator()
{
    // The iterator gets the file and directory, not m_tif: it takes a decoder from the shelf or
    // opens a new one, so reading rows does not disturb the handle that tiles are read through.
    return m_tif ? PixaFormats::createTiffRowIterator(m_file, m_directory, m_layout, m_decoders) : nullptr;
}

bool TiffReadFileFrame::isTiled(int&, int&)
{
    return m_layout.tiled;
}

const TiffFormatCodecPropertySetIterator& TiffReadFileFrame::properties()
{
    if (m_properties)
        return *m_properties;
    // The empty set is what a frame that is not open answers with, so callers have a set to walk
    // in either case.
    m_properties = std::make_unique<TiffFormatCodecPropertySetIterator>();
    if (!m_tif)
        return *m_properties;
    m_properties = makeTiffPropertySet(m_tif.get(), false);
    Pixa::StringBuffer byteOrder;
    loadResourceString(TIFFIsBigEndian(m_tif.get()) ? 14173 : 14174, byteOrder);
    m_properties->append(TiffText(TiffProperty::kByteOrderKind, byteOrder));
    // A frame without an owner stops at the null test, and one whose owner belongs to another kind
    // of codec fails the cast.
    if (m_owner && dynamic_cast<TiffFormatCodec*>(m_owner->formatCodec())) {
        Pixa::StringBuffer name;
        privateTagPropertyName(PixaFormats::kKdxTag, name);
        // The tag is read from the first directory: this frame's handle stands on it.
        if (const auto tag = m_directory == 0 ? readPrivateTag(m_tif.get(), name) : readPrivateTag(m_file, name))
            if (const auto kdx = PixaFormats::readKdxCorrelation(m_tif.get(), *tag))
                m_properties->append(*kdx);
    }
    PixaFormats::appendValidCorrelations(m_correlations, *m_properties);
    return *m_properties;
}

Pixa::FormatCodecPropertySetIterator* TiffReadFileFrame::createPropertySetIterator()
{
    return new TiffFormatCodecPropertySetIterator(properties());
}

Pixa::FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    // Private tags are looked up in the file by name, past the kept set and this frame's handle; a
    // tag that is not found gives null.
    if (privateTagNumber(name) > 0)
        return readPrivateTag(m_file, name).release();
    // Walking a set moves its position, and the kept one is const, so a copy is walked. The
    // property found is cloned because the copy ends with this call. The first match by name wins.
    TiffFormatCodecPropertySetIterator set(properties());
    for (set.start(); !set.endOfList(); set.step())
        if (Pixa::stringBuffersEqual(set.current()->getName(), name))
            return set.current()->clone();
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* TiffReadFileFrame::getPropertyByKind(int propertyId)
{
    TiffFormatCodecPropertySetIterator set(properties());
    const Pixa::FormatCodecPropertyInterface* found = set.getPropertyById(propertyId);
    return found ? found->clone() : nullptr;
}

int TiffReadFileFrame::tileEdge(int)
{
    // The requested edge is ignored: the file's own edge is the one offered. readTile uses the 0
    // as its refusal, which lets the two tile readers take the width for the height as well.
    const bool square = m_layout.tiled && m_layout.tileWidth == m_layout.tileLength;
    return square && m_layout.path != TiffReadPath::kNone && m_layout.tileWidth <= INT32_MAX
               ? int(m_layout.tileWidth)
               : 0;
}

bool TiffReadFileFrame::readTile(int tileRow, int tileColumn, unsigned char* buffer)
{
    // Negative indices are refused before the casts, which would turn them into huge unsigned
    // ones.
    if (!buffer || tileEdge(0) == 0 || tileRow < 0 || tileColumn < 0 || uint32_t(tileRow) >= m_tilesDown ||
        uint32_t(tileColumn) >= m_tilesAcross || !PixaFormats::fileBacks(m_layout, m_tileBytes))
        return false;
    // The index tests above keep both products inside the image, so neither can overflow.
    const uint32_t x = uint32_t(tileColumn) * m_layout.tileWidth;
    const uint32_t y = uint32_t(tileRow) * m_layout.tileLength;
    // A buffer libtiff could not allocate fails its call alone: errno tells memory that ran
    // out, which is no fault of the file, from a tile that cannot be read.
    errno = 0;
    const bool read = m_layout.path == TiffReadPath::kRgba ? readRgbaTile(x, y, buffer) : readStoredTile(x, y, buffer);
    if (!read && errno == ENOMEM)
        throw std::bad_alloc();
    return read;
}

bool TiffReadFileFrame::readStoredTile(uint32_t x, uint32_t y, unsigned char* buffer)
{
    const PixaFormats::TiffRowConverter converter(m_layout);
    const uint32_t edge = m_layout.tileWidth;
    const size_t outRowBytes = size_t(Pixa::DataModelAttributes::bytesPerRow(int(edge), converter.outputType()));
    const tmsize_t storedRowBytes = TIFFTileRowSize(m_tif.get());
    // The loop below reads edge rows of this size from the scratch tile, which must hold them all.
    if (storedRowBytes <= 0 || m_tileBytes < size_t(storedRowBytes) * edge)
        return false;
    // In the last row of tiles the decoder is asked only for the rows the image has.
    const bool partial = y >= m_lastTileRowTop && m_lastTileRowBytes < m_tileBytes;
    const size_t bytes = partial ? m_lastTileRowBytes : m_tileBytes;
    const uint32_t tile = TIFFComputeTile(m_tif.get(), x, y, 0, 0);
    // A stored tile that is already the delivered tile is decoded in place.
    if (converter.isIdentity() && outRowBytes == size_t(storedRowBytes))
        return TIFFReadEncodedTile(m_tif.get(), tile, buffer, tmsize_t(bytes)) > 0;
    m_tileScratch.resize(m_tileBytes);
    // The scratch tile still holds the one read before, whose pixels would show below the image.
    // The cleared rows are converted like the others, so they come out as stored zeros do.
    if (partial)
        std::fill(m_tileScratch.begin() + ptrdiff_t(bytes), m_tileScratch.end(), 0);
    if (TIFFReadEncodedTile(m_tif.get(), tile, m_tileScratch.data(), tmsize_t(bytes)) <= 0)
        return false;
    for (uint32_t row = 0; row < edge; ++row)
        converter.convert(m_tileScratch.data() + row * size_t(storedRowBytes), 0, edge,
                          buffer + row * outRowBytes, 0);
    return true;
}

// Both x and y must be multiples of the tile size, as libtiff refuses other positions; readTile's
// products are. With an edge of 256, delivered row 0 is taken from raster row 255.
bool TiffReadFileFrame::readRgbaTile(uint32_t x, uint32_t y, unsigned char* buffer)
{
    const PixaFormats::TiffRowConverter converter(m_layout);
    const uint32_t edge = m_layout.tileWidth;
    m_rgbaScratch.resize(size_t(edge) * edge);
    const uint32_t* raster = m_rgbaScratch.data();
    // The last argument stops libtiff at the first error, so that a damaged tile fails rather than
    // comes out partly decoded.
    if (TIFFReadRGBATileExt(m_tif.get(), x, y, m_rgbaScratch.data(), 1) != 1)
        return false;
    // libtiff hands the tile out bottom row first.
    for (uint32_t row = 0; row < edge; ++row)
        converter.convert(reinterpret_cast<const uint8_t*>(raster + size_t(edge - 1 - row) * edge), 0, edge,
                          buffer + size_t(row) * edge * 4, 0);
    return true;
}
