#include "formats/raster/tiff/tiff_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

using PixaFormats::TiffReadPath;

namespace {

// Pages of a file read in place are let go each time the rows decoded from them reach
// this many stored bytes: what stays resident of a strip of any size is about that much.
constexpr uint64_t kBytesBetweenReleases = uint64_t(2) << 20;

// A strip or tile the file has no bytes for is a sparse one, paper where it would be:
// libtiff reports it unreadable like a damaged one, which is not.
bool isSparse(TIFF* tif, uint32_t chunk)
{
    int failed = 0;
    return TIFFGetStrileByteCountWithErr(tif, chunk, &failed) == 0 && !failed;
}

// The decoder the shelf keeps, else a new handle on the directory.
std::unique_ptr<PixaFormats::TiffDecoder> takeOrOpen(PixaFormats::TiffDecoderShelf* shelf,
                                                     const Pixa::FileSpecifier& file, int directory)
{
    std::unique_ptr<PixaFormats::TiffDecoder> decoder = shelf ? shelf->take() : nullptr;
    if (decoder)
        return decoder;
    decoder = std::make_unique<PixaFormats::TiffDecoder>();
    decoder->tif = PixaFormats::openTiffDirectory(file, directory, decoder->libtiffErrors);
    if (decoder->tif)
        decoder->layout = PixaFormats::describeDirectory(decoder->tif.get());
    return decoder;
}

}  // namespace

TiffRowIterator::TiffRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                                 const Shelf& shelf, Source source)
    : m_file(file),
      m_directory(directory),
      m_shelf(shelf),
      m_decoder(takeOrOpen(shelf.get(), file, directory)),
      m_converter(m_decoder->layout),
      m_rows(rows),
      m_columns(columns),
      m_endRow(rows - 1),
      m_endColumn(columns - 1),
      m_ready(m_decoder->tif && layout().path != TiffReadPath::kNone && rows > 0 && columns > 0 &&
              uint32_t(rows) <= layout().height && uint32_t(columns) <= layout().width &&
              (layout().path == TiffReadPath::kRgba) == (source == Source::kRgbaDecoder)),
      m_storedRowBytes(PixaFormats::storedBytes(layout(), layout().width, 1))
{
}

TiffRowIterator::~TiffRowIterator()
{
    if (m_decoder->tif)
        PixaFormats::releaseReadPages(tif());
    // A decoder that failed is in no known state; libtiff's old-style JPEG decoder cannot go
    // back to a strip before the last one it read, which the next iterator may ask for.
    if (m_shelf && m_decoderSound && m_decoder->tif && layout().compression != COMPRESSION_OJPEG)
        m_shelf->put(std::move(m_decoder));
}

bool TiffRowIterator::reopen()
{
    m_decoder->tif = PixaFormats::openTiffDirectory(m_file, m_directory, m_decoder->libtiffErrors);
    return m_decoder->tif != nullptr;
}

int TiffRowIterator::bytesPerRow()
{
    return Pixa::DataModelAttributes::bytesPerRow(rowLength(), m_converter.outputType());
}

void TiffRowIterator::readRow(Pixa::DataBuffer& row)
{
    const int columns = rowLength();
    // A row that cannot be delivered fails the read rather than show as whatever the
    // buffer held: a caller would take it for the file's. So does every row once the
    // handle could not be opened again after a failure: there is nothing to read from.
    if (!m_ready || !m_decoder->tif || columns < 1 || m_currentRow < m_startRow || m_currentRow > m_endRow ||
        !row.data())
        PixaFormats::throwCorruptImage();
    const size_t bytes = m_converter.outputBytes(size_t(columns));
    const size_t room = size_t(std::max(row.numBytes(), 0));
    const int errorsBefore = libtiffErrors();
    // A row libtiff could not decode, or decoded complaining, fails the read rather than
    // show as paper or garbage.
    uint8_t* target = row.data();
    if (room < bytes) {
        // A short buffer gets what fits of the row.
        m_scratchRow.resize(bytes);
        target = m_scratchRow.data();
    }
    // libtiff tells a buffer it could not allocate only as a failed call: errno tells it
    // from damage, so that memory that ran out is not blamed on the file.
    // A file shortened under a decoder reading it in place reads as zeros past its new
    // end: such rows are not the file's either.
    errno = 0;
    if (!deliverRow(m_currentRow, target) || libtiffErrors() != errorsBefore ||
        PixaFormats::readBytesLost(tif())) {
        m_decoderSound = false;
        if (errno == ENOMEM)
            throw std::bad_alloc();
        PixaFormats::throwCorruptImage();
    }
    m_unreleasedBytes += m_storedRowBytes;
    if (m_unreleasedBytes >= kBytesBetweenReleases) {
        PixaFormats::releaseReadPages(tif());
        m_unreleasedBytes = 0;
    }
    if (target != row.data())
        std::memcpy(row.data(), target, room);
}

bool TiffRowIterator::nextRow()
{
    ++m_currentRow;
    return true;
}

int TiffRowIterator::numRows()
{
    return std::max(m_endRow - m_startRow + 1, 0);
}

int TiffRowIterator::rowLength()
{
    return std::max(m_endColumn - m_startColumn + 1, 0);
}

void TiffRowIterator::start()
{
    m_currentRow = m_startRow;
}

void TiffRowIterator::finish() {}

void TiffRowIterator::resetRegion()
{
    m_startRow = 0;
    m_startColumn = 0;
    m_endRow = m_rows - 1;
    m_endColumn = m_columns - 1;
}

void TiffRowIterator::setStart(int row, int column)
{
    m_startRow = std::clamp(row, 0, std::max(m_rows - 1, 0));
    m_startColumn = std::clamp(column, 0, std::max(m_columns - 1, 0));
}

void TiffRowIterator::getStart(int& row, int& column)
{
    row = m_startRow;
    column = m_startColumn;
}

void TiffRowIterator::setEnd(int lastRow, int lastColumn)
{
    m_endRow = std::clamp(lastRow, 0, std::max(m_rows - 1, 0));
    m_endColumn = std::clamp(lastColumn, 0, std::max(m_columns - 1, 0));
}

void TiffRowIterator::getEnd(int& lastRow, int& lastColumn)
{
    lastRow = m_endRow;
    lastColumn = m_endColumn;
}

TiffScanlineRowIterator::TiffScanlineRowIterator(const Pixa::FileSpecifier& file, int directory,
                                                 int rows, int columns, const Shelf& shelf)
    : TiffRowIterator(file, directory, rows, columns, shelf)
{
    const tmsize_t bytes = isReady() ? TIFFScanlineSize(tif()) : 0;
    if (bytes <= 0 || !PixaFormats::fileBacks(layout(), uint64_t(bytes))) {
        setNotReady();
        return;
    }
    m_scanline.resize(size_t(bytes));
    TIFFGetFieldDefaulted(tif(), TIFFTAG_ROWSPERSTRIP, &m_rowsPerStrip);
    m_rowsPerStrip = std::clamp<uint32_t>(m_rowsPerStrip, 1, layout().height);
}

TiffScanlineRowIterator::~TiffScanlineRowIterator() = default;

bool TiffScanlineRowIterator::seekTo(uint32_t row)
{
    int64_t& nextRow = decoder().nextRow;
    if (layout().compression == COMPRESSION_NONE || nextRow == int64_t(row))
        return true;
    const uint32_t stripStart = row - row % m_rowsPerStrip;
    const bool onTheWay = nextRow > int64_t(stripStart) && nextRow < int64_t(row);
    for (uint32_t r = onTheWay ? uint32_t(nextRow) : stripStart; r < row; ++r) {
        if (TIFFReadScanline(tif(), m_scanline.data(), r, 0) < 0) {
            nextRow = -1;
            return false;
        }
    }
    return true;
}

bool TiffScanlineRowIterator::deliverRow(int row, uint8_t* out)
{
    const size_t count = size_t(lastColumn() - firstColumn() + 1);
    // A whole stored row that is already a delivered row is read in place when it fits.
    const bool inPlace = converter().isIdentity() && firstColumn() == 0 &&
                         count == layout().width && converter().outputBytes(count) == m_scanline.size();
    uint8_t* target = inPlace ? out : m_scanline.data();
    const int errors = libtiffErrors();
    if (!seekTo(uint32_t(row)) || TIFFReadScanline(tif(), target, uint32_t(row), 0) < 0) {
        decoder().nextRow = -1;
        if (!isSparse(tif(), TIFFComputeStrip(tif(), uint32_t(row), 0))) {
            // A decoder that failed is left in no known state: the rows read after this
            // one (a second pass, another region) start from a new handle.
            reopen();
            return false;
        }
        forgiveErrorsSince(errors);
        std::memset(target, 0, inPlace ? converter().outputBytes(count) : m_scanline.size());
    } else {
        decoder().nextRow = row + 1;
    }
    if (!inPlace)
        converter().convert(m_scanline.data(), size_t(firstColumn()), count, out, 0);
    return true;
}

TiffRowIteratorUC::~TiffRowIteratorUC() = default;

TiffStripRowIterator::TiffStripRowIterator(const Pixa::FileSpecifier& file, int directory, int rows,
                                           int columns, const Shelf& shelf)
    : TiffRowIterator(file, directory, rows, columns, shelf)
{
    if (!isReady())
        return;
    TIFFGetFieldDefaulted(tif(), TIFFTAG_ROWSPERSTRIP, &m_rowsPerStrip);
    m_rowsPerStrip = std::min(m_rowsPerStrip, layout().height);
    const tmsize_t scanline = TIFFScanlineSize(tif());
    const tmsize_t strip = TIFFStripSize(tif());
    if (scanline <= 0 || strip <= 0 || m_rowsPerStrip == 0 ||
        uint64_t(scanline) * m_rowsPerStrip > uint64_t(strip) || !PixaFormats::fileBacks(layout(), uint64_t(strip))) {
        setNotReady();
        return;
    }
    m_scanlineBytes = size_t(scanline);
    m_stripBytes = size_t(strip);
}

TiffStripRowIterator::~TiffStripRowIterator() = default;

bool TiffStripRowIterator::deliverRow(int row, uint8_t* out)
{
    const uint32_t strip = TIFFComputeStrip(tif(), uint32_t(row), 0);
    PixaFormats::TiffDecoder& held = decoder();
    if (int64_t(strip) != held.heldStrip) {
        held.strip.resize(m_stripBytes);
        held.heldStrip = strip;
        const int errors = libtiffErrors();
        held.heldStripRead =
            TIFFReadEncodedStrip(tif(), strip, held.strip.data(), tmsize_t(held.strip.size())) > 0 &&
            libtiffErrors() == errors;
        if (!held.heldStripRead && isSparse(tif(), strip)) {
            forgiveErrorsSince(errors);
            std::fill(held.strip.begin(), held.strip.end(), 0);
            held.heldStripRead = true;
        }
    }
    if (!held.heldStripRead)
        return false;
    const uint8_t* stored = held.strip.data() + size_t(uint32_t(row) % m_rowsPerStrip) * m_scanlineBytes;
    converter().convert(stored, size_t(firstColumn()), size_t(lastColumn() - firstColumn() + 1), out, 0);
    return true;
}

TiffTileRowIterator::TiffTileRowIterator(const Pixa::FileSpecifier& file, int directory, int rows,
                                         int columns, const Shelf& shelf, Source source)
    : TiffRowIterator(file, directory, rows, columns, shelf, source)
{
    if (!isReady() || !layout().tiled) {
        setNotReady();
        return;
    }
    const PixaFormats::TiffPixelLayout& p = layout();
    // No tile row reaches below the image: tiles taller than the image are decoded only
    // as far down as the image goes.
    const uint32_t tileRows = std::min(p.tileLength, p.height);
    const uint64_t keptBytes = PixaFormats::storedBytes(p, p.width, tileRows);
    if (!PixaFormats::fileBacks(p, keptBytes)) {
        setNotReady();
        return;
    }
    if (source == Source::kRgbaDecoder)
        return;
    const tmsize_t tile = TIFFVTileSize(tif(), tileRows);
    const tmsize_t row = tile > 0 ? TIFFTileRowSize(tif()) : 0;
    if (row <= 0 || uint64_t(row) * tileRows > uint64_t(tile) || !PixaFormats::fileBacks(p, uint64_t(tile))) {
        setNotReady();
        return;
    }
    m_tileRowBytes = size_t(row);
    m_tile.resize(size_t(tile));
}

TiffTileRowIterator::~TiffTileRowIterator() = default;

bool TiffTileRowIterator::loadRows(uint32_t top, uint32_t count, uint8_t* kept, size_t rowBytes)
{
    const PixaFormats::TiffPixelLayout& p = layout();
    const uint64_t first = uint64_t(firstColumn());
    const uint64_t last = uint64_t(lastColumn());
    // Whole rows of the tile, as far down as the image needs: decoders stop there.
    const tmsize_t bytes = tmsize_t(count * m_tileRowBytes);
    for (uint64_t left = first - first % p.tileWidth; left <= last; left += p.tileWidth) {
        const uint32_t tile = TIFFComputeTile(tif(), uint32_t(left), top, 0, 0);
        const int errors = libtiffErrors();
        if (TIFFReadEncodedTile(tif(), tile, m_tile.data(), bytes) <= 0 || libtiffErrors() != errors) {
            if (!isSparse(tif(), tile)) {
                // A decoder that failed (the JPEG one keeps what a damaged tile left in its
                // tables) is in no known state: the tiles read after this one start from a
                // new handle.
                reopen();
                return false;
            }
            forgiveErrorsSince(errors);
            continue;  // kept rows start as paper
        }
        const uint64_t from = std::max(left, first);
        const uint64_t to = std::min(left + p.tileWidth - 1, last);
        for (uint32_t r = 0; r < count; ++r)
            converter().convert(m_tile.data() + r * m_tileRowBytes, size_t(from - left), size_t(to - from + 1),
                                kept + r * rowBytes, size_t(from - first));
    }
    return true;
}

bool TiffTileRowIterator::deliverRow(int row, uint8_t* out)
{
    const PixaFormats::TiffPixelLayout& p = layout();
    const uint32_t tileRow = uint32_t(row) / p.tileLength;
    const size_t rowBytes = converter().outputBytes(size_t(lastColumn() - firstColumn() + 1));
    if (m_keptTileRow != int64_t(tileRow) || m_keptFirst != firstColumn() || m_keptLast != lastColumn()) {
        const uint32_t top = tileRow * p.tileLength;
        const uint32_t count = std::min(p.tileLength, p.height - top);
        m_keptTileRow = tileRow;
        m_keptFirst = firstColumn();
        m_keptLast = lastColumn();
        try {
            m_kept.assign(size_t(count) * rowBytes, 0);
            m_keptRead = loadRows(top, count, m_kept.data(), rowBytes);
        } catch (const std::bad_alloc&) {
            m_keptRead = false;
        }
    }
    if (!m_keptRead)
        return false;
    const size_t inTile = uint32_t(row) % p.tileLength;
    std::memcpy(out, m_kept.data() + inTile * rowBytes, rowBytes);
    return true;
}

TiffRgbaStripRowIterator::TiffRgbaStripRowIterator(const Pixa::FileSpecifier& file, int directory,
                                                   int rows, int columns, const Shelf& shelf)
    : TiffRowIterator(file, directory, rows, columns, shelf, Source::kRgbaDecoder)
{
    if (!isReady())
        return;
    TIFFGetFieldDefaulted(tif(), TIFFTAG_ROWSPERSTRIP, &m_rowsPerStrip);
    m_rowsPerStrip = std::min(m_rowsPerStrip, layout().height);
    if (m_rowsPerStrip == 0 ||
        !PixaFormats::fileBacks(layout(), PixaFormats::storedBytes(layout(), layout().width, m_rowsPerStrip))) {
        setNotReady();
    }
}

TiffRgbaStripRowIterator::~TiffRgbaStripRowIterator() = default;

bool TiffRgbaStripRowIterator::deliverRow(int row, uint8_t* out)
{
    const uint32_t strip = uint32_t(row) / m_rowsPerStrip;
    const uint32_t top = strip * m_rowsPerStrip;
    PixaFormats::TiffDecoder& held = decoder();
    if (held.heldStrip != int64_t(strip)) {
        // libtiff's old-style JPEG decoder reads a strip before the last one it read as if
        // it came after it, garbled and without a word: such a strip is read afresh.
        if (int64_t(strip) < held.heldStrip && layout().compression == COMPRESSION_OJPEG && !reopen())
            return false;
        held.raster.resize(size_t(layout().width) * m_rowsPerStrip);
        held.heldStrip = strip;
        const int errors = libtiffErrors();
        held.heldStripRead =
            TIFFReadRGBAStripExt(tif(), top, held.raster.data(), 1) == 1 && libtiffErrors() == errors;
        if (!held.heldStripRead && isSparse(tif(), strip)) {
            forgiveErrorsSince(errors);
            std::fill(held.raster.begin(), held.raster.end(), 0);
            held.heldStripRead = true;
        }
    }
    if (!held.heldStripRead)
        return false;
    const uint32_t rowsInStrip = std::min(m_rowsPerStrip, layout().height - top);
    const size_t fromBottom = rowsInStrip - 1 - (uint32_t(row) - top);
    const auto* stored = reinterpret_cast<const uint8_t*>(held.raster.data() + fromBottom * layout().width);
    converter().convert(stored, size_t(firstColumn()), size_t(lastColumn() - firstColumn() + 1), out, 0);
    return true;
}

struct TiffRgbaTileRowIterator::Decoder {
    TIFFRGBAImage image{};
    bool begun = false;
    std::vector<uint32_t> raster;  // the image's width of one tile row

    ~Decoder()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

TiffRgbaTileRowIterator::TiffRgbaTileRowIterator(const Pixa::FileSpecifier& file, int directory,
                                                 int rows, int columns, const Shelf& shelf)
    : TiffTileRowIterator(file, directory, rows, columns, shelf, Source::kRgbaDecoder),
      m_decoder(std::make_unique<Decoder>())
{
    char message[1024];
    // Stopping at the first undecodable tile lets the read fail rather than show paper.
    if (!isReady() || !TIFFRGBAImageBegin(&m_decoder->image, tif(), 1, message)) {
        setNotReady();
        return;
    }
    m_decoder->begun = true;
    m_decoder->image.req_orientation = ORIENTATION_TOPLEFT;
}

TiffRgbaTileRowIterator::~TiffRgbaTileRowIterator() = default;

bool TiffRgbaTileRowIterator::loadRows(uint32_t top, uint32_t count, uint8_t* kept, size_t rowBytes)
{
    // libtiff converts the image's columns of the tile row only, top row first; it is
    // asked from the left edge, as its decoders of separate planes read regions that
    // start there only.
    TIFFRGBAImage& image = m_decoder->image;
    const uint32_t width = layout().width;
    m_decoder->raster.resize(size_t(width) * count);
    image.row_offset = int(top);
    image.col_offset = 0;
    if (TIFFRGBAImageGet(&image, m_decoder->raster.data(), width, count) != 1)
        return false;
    const size_t first = size_t(firstColumn());
    const size_t columns = size_t(lastColumn() - firstColumn() + 1);
    for (uint32_t r = 0; r < count; ++r)
        converter().convert(reinterpret_cast<const uint8_t*>(m_decoder->raster.data() + size_t(r) * width), first,
                            columns, kept + r * rowBytes, 0);
    return true;
}

#define TIFF_ROW_ITERATOR_DESTRUCTOR(Name) Name::~Name() = default;
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIterator1Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIteratorUC1Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffTileRowIterator1Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIterator_8_8Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffEncodedRowIterator_8_8Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIteratorUC8Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffTileRowIterator_8_8Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIterator_4_8Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffTileRowIterator_4_8Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIteratorUC16Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIterator16Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffTileRowIterator16Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIteratorUCFloat)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIteratorFloat)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffTileRowIteratorFloat)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIterator32Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffRowIteratorUC32Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffTileRowIterator32Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffEncodedRowIterator32Bit)
TIFF_ROW_ITERATOR_DESTRUCTOR(TiffEncodedTileRowIterator32Bit)
#undef TIFF_ROW_ITERATOR_DESTRUCTOR

namespace PixaFormats {

namespace {

using Factory = TiffRowIterator* (*)(const Pixa::FileSpecifier&, int, int, int,
                                     const std::shared_ptr<TiffDecoderShelf>&);

template <class Iterator>
TiffRowIterator* make(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                      const std::shared_ptr<TiffDecoderShelf>& shelf)
{
    return new Iterator(file, directory, rows, columns, shelf);
}

// The iterator of each read path by organisation and compression.
struct Choice {
    Factory tiled;
    Factory uncompressed;
    Factory packBits;
    Factory compressed;
};

const Choice* choiceFor(TiffReadPath path)
{
    static const Choice oneBit = {make<TiffTileRowIterator1Bit>, make<TiffRowIteratorUC1Bit>,
                                  make<TiffRowIterator1Bit>, make<TiffRowIterator1Bit>};
    static const Choice packed = {make<TiffTileRowIterator_4_8Bit>, make<TiffRowIterator_4_8Bit>,
                                  make<TiffRowIterator_4_8Bit>, make<TiffRowIterator_4_8Bit>};
    static const Choice eightBit = {make<TiffTileRowIterator_8_8Bit>, make<TiffRowIteratorUC8Bit>,
                                    make<TiffEncodedRowIterator_8_8Bit>, make<TiffRowIterator_8_8Bit>};
    static const Choice sixteenBit = {make<TiffTileRowIterator16Bit>, make<TiffRowIteratorUC16Bit>,
                                      make<TiffRowIterator16Bit>, make<TiffRowIterator16Bit>};
    static const Choice floating = {make<TiffTileRowIteratorFloat>, make<TiffRowIteratorUCFloat>,
                                    make<TiffRowIteratorFloat>, make<TiffRowIteratorFloat>};
    static const Choice rgb = {make<TiffTileRowIterator32Bit>, make<TiffRowIteratorUC32Bit>,
                               make<TiffRowIterator32Bit>, make<TiffRowIterator32Bit>};
    static const Choice rgba = {make<TiffEncodedTileRowIterator32Bit>, make<TiffEncodedRowIterator32Bit>,
                                make<TiffEncodedRowIterator32Bit>, make<TiffEncodedRowIterator32Bit>};
    switch (path) {
    case TiffReadPath::kOneBit:
        return &oneBit;
    case TiffReadPath::kPacked:
        return &packed;
    case TiffReadPath::kEightBit:
        return &eightBit;
    case TiffReadPath::kSixteenBit:
        return &sixteenBit;
    case TiffReadPath::kSixteenBitAlpha:
    case TiffReadPath::kFloat:
        return &floating;
    case TiffReadPath::kRgb:
        return &rgb;
    case TiffReadPath::kRgba:
        return &rgba;
    case TiffReadPath::kNone:
        break;
    }
    return nullptr;
}

}  // namespace

Pixa::RowIteratorInterface* createTiffRowIterator(const Pixa::FileSpecifier& file, int directory,
                                                  const TiffPixelLayout& layout,
                                                  const std::shared_ptr<TiffDecoderShelf>& shelf)
{
    const Choice* choice = choiceFor(layout.path);
    if (!choice)
        return nullptr;
    Factory factory = choice->compressed;
    if (layout.tiled)
        factory = choice->tiled;
    else if (layout.compression == COMPRESSION_NONE)
        factory = choice->uncompressed;
    // A large strip is decoded a row at a time, as strips of the other codings are, rather
    // than held whole.
    else if (layout.compression == COMPRESSION_PACKBITS &&
             storedBytes(layout, layout.width, layout.rowsPerStrip) < kLargeStripBytes)
        factory = choice->packBits;
    // Buffers the file's sizes ask for are bounded by what its bytes can decode to: one that
    // cannot be had, here or in libtiff as it opens the file, is memory that ran out, not
    // damage, and is told as such.
    errno = 0;
    std::unique_ptr<TiffRowIterator> rows(factory(file, directory, int(layout.height), int(layout.width), shelf));
    if (rows->isReady())
        return rows.release();
    if (errno == ENOMEM)
        throw std::bad_alloc();
    return nullptr;
}

}  // namespace PixaFormats
