#pragma once
// The rows of a TIFF frame, top row first, in the layout of the frame's data model (see
// tiff_pixel_layout_p.h). Every iterator reads through a libtiff handle of its own on the
// frame's file and directory, so iterators and frames share no libtiff state, and every
// iterator reads a sub-region as well as the whole frame. An iterator leaves its handle,
// and how far its decoder has gone, to the frame's next one: a picture read in bands, an
// iterator a band, opens the file once (each open reads every strip's offset) and decodes
// a strip once, in order, rather than again from its top for each band.
//
// The classes differ in where the stored rows come from: scanlines of strips, whole
// strips, rows of tiles, or libtiff's RGBA decoder for colour models that need converting.
// The frame picks one by the frame's pixel type, organisation and compression.

#include "formats/framework/export.h"
#include "formats/raster/tiff/tiff_handle_p.h"
#include "formats/raster/tiff/tiff_pixel_layout_p.h"
#include "formats/raster/tiff/tiff_row_conversion_p.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PixaFormats {

// A handle open on a frame's directory, with what its decoder has reached.
struct TiffDecoder {
    int libtiffErrors = 0;  // before the handle, which counts into it
    TiffHandle tif;
    TiffPixelLayout layout;
    int64_t nextRow = -1;  // the row the scanline decoder gives next, -1 when unknown
    // The strip decoded whole into strip (or raster, by libtiff's RGBA decoder); -1 none.
    // Both are sized when the first strip is decoded: a frame asked only what it can do
    // holds none.
    int64_t heldStrip = -1;
    bool heldStripRead = false;
    std::vector<uint8_t> strip;
    std::vector<uint32_t> raster;

    // What keeping the decoder holds: its decoded strip and its buffers of the file.
    uint64_t heldBytes() const;
};

class TiffDecoderKeeper;

// Where a frame keeps the decoder its last iterator left. Shared, as an iterator may
// outlive its frame; an iterator on another thread meanwhile opens a handle of its own.
// The decoders of every shelf of the process are kept together, within the bound that
// formats/framework/kept_decoders.h describes: a shelf may find its decoder closed.
class TiffDecoderShelf {
public:
    TiffDecoderShelf();
    ~TiffDecoderShelf();  // closes the decoder the shelf keeps
    TiffDecoderShelf(const TiffDecoderShelf&) = delete;
    TiffDecoderShelf& operator=(const TiffDecoderShelf&) = delete;

    std::unique_ptr<TiffDecoder> take();
    void put(std::unique_ptr<TiffDecoder> decoder);

private:
    // Shared by every shelf, so that it outlives the last of them.
    std::shared_ptr<TiffDecoderKeeper> m_keeper;
};

}  // namespace PixaFormats

class TEV_FORMATS_API TiffRowIterator : public Pixa::SubRegionRowIteratorInterface {
public:
    ~TiffRowIterator() override;

    int bytesPerRow() override;
    // A row that cannot be delivered (libtiff fails or complains while decoding it, or the
    // iterator is not ready) fails the read with the codec's corrupt-file error.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;
    void resetRegion() override;
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) override;
    void setEnd(int lastRow, int lastColumn) override;
    void getEnd(int& lastRow, int& lastColumn) override;

    // Whether the file opened on the directory and its rows can be delivered.
    bool isReady() const { return m_ready; }

protected:
    // Where an iterator's stored rows come from: the file's own samples, or libtiff's
    // RGBA decoder. A directory whose read path wants the other one is not read.
    enum class Source { kStored, kRgbaDecoder };
    using Shelf = std::shared_ptr<PixaFormats::TiffDecoderShelf>;

    // Opens the file on directory `directory`, or takes the decoder the shelf keeps for
    // it; rows and columns are the frame's size.
    TiffRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                    const Shelf& shelf, Source source = Source::kStored);

    // Writes image row `row`, columns [firstColumn(), lastColumn()], into out, which
    // holds a whole delivered row of the region. False when nothing could be read.
    virtual bool deliverRow(int row, uint8_t* out) = 0;

    TIFF* tif() const { return m_decoder->tif.get(); }
    const PixaFormats::TiffPixelLayout& layout() const { return m_decoder->layout; }
    // The handle's decoder state, which goes on to the frame's next iterator.
    PixaFormats::TiffDecoder& decoder() const { return *m_decoder; }
    const PixaFormats::TiffRowConverter& converter() const { return m_converter; }
    int firstColumn() const { return m_startColumn; }
    int lastColumn() const { return m_endColumn; }
    void setNotReady() { m_ready = false; }
    // Errors libtiff has met on the handle so far. Some decoders (the fax codings) report
    // a damaged strip only this way and then go on with rows of garbage.
    int libtiffErrors() const { return m_decoder->libtiffErrors; }
    // Drops the errors met since `before`: a sparse chunk is paper, not damage.
    void forgiveErrorsSince(int before) { m_decoder->libtiffErrors = before; }
    // Opens the file on the directory again, for decoders whose state cannot go back (a
    // new handle starts from nothing); false when it cannot be opened any more.
    bool reopen();

private:
    Pixa::FileSpecifier m_file;
    int m_directory;
    Shelf m_shelf;
    std::unique_ptr<PixaFormats::TiffDecoder> m_decoder;  // never null
    PixaFormats::TiffRowConverter m_converter;
    int32_t m_rows;
    int32_t m_columns;
    int32_t m_startRow = 0;
    int32_t m_startColumn = 0;
    int32_t m_endRow;
    int32_t m_endColumn;
    int32_t m_currentRow = 0;
    bool m_ready;
    bool m_decoderSound = true;  // no read has failed: the decoder is where it says
    std::vector<uint8_t> m_scratchRow;
    uint64_t m_storedRowBytes;        // of a whole stored row
    uint64_t m_unreleasedBytes = 0;  // of the rows delivered since pages read in place were let go
};

// Strips read a scanline at a time. libtiff decodes compressed strips only forward, a
// row after the other, so a row that does not follow the last one read is reached by
// decoding its strip from the start (or from the last row read, when that lies before).
class TEV_FORMATS_API TiffScanlineRowIterator : public TiffRowIterator {
public:
    ~TiffScanlineRowIterator() override;

protected:
    TiffScanlineRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                            const Shelf& shelf);
    bool deliverRow(int row, uint8_t* out) override;

private:
    bool seekTo(uint32_t row);

    std::vector<uint8_t> m_scanline;
    uint32_t m_rowsPerStrip = 0;
};

// Uncompressed strips.
class TEV_FORMATS_API TiffRowIteratorUC : public TiffScanlineRowIterator {
public:
    ~TiffRowIteratorUC() override;

protected:
    using TiffScanlineRowIterator::TiffScanlineRowIterator;
};

// Strips decoded whole and kept until a row of another strip is asked for; only strips
// smaller than kLargeStripBytes are read so.
class TEV_FORMATS_API TiffStripRowIterator : public TiffRowIterator {
public:
    ~TiffStripRowIterator() override;

protected:
    TiffStripRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                         const Shelf& shelf);
    bool deliverRow(int row, uint8_t* out) override;

private:
    size_t m_scanlineBytes = 0;
    size_t m_stripBytes = 0;
    uint32_t m_rowsPerStrip = 0;
};

// Tiles decoded a tile row at a time, only those the region touches, and only as far
// down as the image goes. What is kept between rows is the region's rows of that tile
// row in the delivered layout, so memory and work follow the region, not the tiles:
// tiles far wider than the image, or storing thousands of samples a pixel, cost no more
// than the pixels delivered (and one stored tile while it is converted).
class TEV_FORMATS_API TiffTileRowIterator : public TiffRowIterator {
public:
    ~TiffTileRowIterator() override;

protected:
    TiffTileRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                        const Shelf& shelf, Source source = Source::kStored);
    bool deliverRow(int row, uint8_t* out) override;
    // Writes image rows [top, top + count) of the region, delivered, into kept (rows
    // rowBytes apart); false when nothing could be read.
    virtual bool loadRows(uint32_t top, uint32_t count, uint8_t* kept, size_t rowBytes);

private:
    std::vector<uint8_t> m_tile;  // one stored tile, as far down as the image goes
    size_t m_tileRowBytes = 0;    // stored bytes of one row of a tile
    std::vector<uint8_t> m_kept;  // the region's rows of one tile row
    int64_t m_keptTileRow = -1;
    int32_t m_keptFirst = 0;
    int32_t m_keptLast = -1;
    bool m_keptRead = false;
};

// Strips through libtiff's RGBA decoder, which delivers a strip bottom row first.
class TEV_FORMATS_API TiffRgbaStripRowIterator : public TiffRowIterator {
public:
    ~TiffRgbaStripRowIterator() override;

protected:
    TiffRgbaStripRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                             const Shelf& shelf);
    bool deliverRow(int row, uint8_t* out) override;

private:
    uint32_t m_rowsPerStrip = 0;
};

// Tiles through libtiff's RGBA decoder, asked for the image's columns of a tile row only,
// top row first.
class TEV_FORMATS_API TiffRgbaTileRowIterator : public TiffTileRowIterator {
public:
    ~TiffRgbaTileRowIterator() override;

protected:
    TiffRgbaTileRowIterator(const Pixa::FileSpecifier& file, int directory, int rows, int columns,
                            const Shelf& shelf);
    bool loadRows(uint32_t top, uint32_t count, uint8_t* kept, size_t rowBytes) override;

private:
    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
};

// The members of the family, by pixel type and organisation. Each takes (file, directory,
// rows, columns) and the shelf of decoders from its frame; without a shelf it opens a
// handle of its own and keeps it to itself.
#define TIFF_ROW_ITERATOR(Name, Base)                                                 \
    class TEV_FORMATS_API Name final : public Base {                                   \
    public:                                                                            \
        Name(const Pixa::FileSpecifier& file, int directory, int rows, int columns,    \
             const Shelf& shelf = nullptr)                                             \
            : Base(file, directory, rows, columns, shelf)                              \
        {                                                                              \
        }                                                                              \
        ~Name() override;                                                              \
    };

// 1-bit rows; bilevel samples are delivered with 1 meaning black.
TIFF_ROW_ITERATOR(TiffRowIterator1Bit, TiffScanlineRowIterator)
TIFF_ROW_ITERATOR(TiffRowIteratorUC1Bit, TiffRowIteratorUC)
TIFF_ROW_ITERATOR(TiffTileRowIterator1Bit, TiffTileRowIterator)
// 8-bit rows of 8-bit samples.
TIFF_ROW_ITERATOR(TiffRowIterator_8_8Bit, TiffScanlineRowIterator)
TIFF_ROW_ITERATOR(TiffEncodedRowIterator_8_8Bit, TiffStripRowIterator)
TIFF_ROW_ITERATOR(TiffRowIteratorUC8Bit, TiffRowIteratorUC)
TIFF_ROW_ITERATOR(TiffTileRowIterator_8_8Bit, TiffTileRowIterator)
// 8-bit rows of 4-bit (and 1- and 2-bit) samples: gray levels spread over 0-255,
// palette indexes as they are.
TIFF_ROW_ITERATOR(TiffRowIterator_4_8Bit, TiffScanlineRowIterator)
TIFF_ROW_ITERATOR(TiffTileRowIterator_4_8Bit, TiffTileRowIterator)
// 16-bit rows of 16-bit samples.
TIFF_ROW_ITERATOR(TiffRowIteratorUC16Bit, TiffRowIteratorUC)
TIFF_ROW_ITERATOR(TiffRowIterator16Bit, TiffScanlineRowIterator)
TIFF_ROW_ITERATOR(TiffTileRowIterator16Bit, TiffTileRowIterator)
// 32-bit rows of 32-bit floating-point samples, or of 16-bit gray levels and their alpha.
TIFF_ROW_ITERATOR(TiffRowIteratorUCFloat, TiffRowIteratorUC)
TIFF_ROW_ITERATOR(TiffRowIteratorFloat, TiffScanlineRowIterator)
TIFF_ROW_ITERATOR(TiffTileRowIteratorFloat, TiffTileRowIterator)
// Red, green, blue, alpha rows of 8-bit RGB samples.
TIFF_ROW_ITERATOR(TiffRowIterator32Bit, TiffScanlineRowIterator)
TIFF_ROW_ITERATOR(TiffRowIteratorUC32Bit, TiffRowIteratorUC)
TIFF_ROW_ITERATOR(TiffTileRowIterator32Bit, TiffTileRowIterator)
// Red, green, blue, alpha rows through libtiff's RGBA decoder (YCbCr, separate planes,
// other colour models).
TIFF_ROW_ITERATOR(TiffEncodedRowIterator32Bit, TiffRgbaStripRowIterator)
TIFF_ROW_ITERATOR(TiffEncodedTileRowIterator32Bit, TiffRgbaTileRowIterator)

#undef TIFF_ROW_ITERATOR

namespace PixaFormats {

// The iterator for a frame's directory, or null when its pixels are not decoded. It takes
// the decoder the shelf keeps, and leaves its own there when it goes.
TEV_FORMATS_API Pixa::RowIteratorInterface* createTiffRowIterator(
    const Pixa::FileSpecifier& file, int directory, const TiffPixelLayout& layout,
    const std::shared_ptr<TiffDecoderShelf>& shelf = nullptr);

}  // namespace PixaFormats
