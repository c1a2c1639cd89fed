#pragma once
// The kernels that move pixels between image storage and the rows of a pipeline. The
// code that drives them (composers, decomposers, static images, the shear filters) knows
// only these interfaces; a factory picks the concrete kernel for a pixel width, a line
// order and a transparency rule. Every operation moves a whole segment: the virtual call
// is paid once per tile piece, never per pixel.
//
// Rows are plain byte buffers with the pixels packed without gaps (one-bit rows: eight
// pixels a byte, the first pixel in the most significant bit). Positions and counts are
// in pixels. Kernels trust their arguments: the callers keep them inside the buffers.

#include "imaging/core/export.h"
#include "imaging/core/values/image_pixel.h"

#include <memory>

namespace Pixa {

// How the pixels of a row map onto image storage.
enum LineOrder : int {
    kRowOrder = 0,              // an image row, left to right
    kMirroredRowOrder = 1,      // an image row, right to left
    kColumnOrder = 2,           // an image column, top to bottom
    kMirroredColumnOrder = 3,   // an image column, bottom to top
};

// Image storage to one output row.
class TEV_IMAGING_API RowStitcher {
public:
    virtual ~RowStitcher();
    // Row orders: start reading at that line of buffers whose lines lie bytesPerLine
    // apart. Column orders: read that column of such buffers.
    virtual void setSourceLine(int bytesPerLine, int line) = 0;
    // The output row, its first pixel and the pixels the following stitches deliver in
    // total; the mirrored orders write from start + count - 1 backwards.
    virtual void setDestination(void* row, int start, int count) = 0;
    // Appends count pixels taken from the selected line (or column, moving down from
    // line start) of source; each call continues where the previous one stopped.
    virtual void stitch(const void* source, int start, int count) = 0;

    // Null for a pixel type above 4, a line order outside 0..3 or a transparent stitcher,
    // which nothing needs.
    static std::unique_ptr<RowStitcher> create(DataModelAttributes::PixelType type, int lineOrder,
                                               bool transparent, const ImagePixel* key);
};

// A column stitcher can extract the neighbouring column into a second row in the same
// pass over the source, halving the walks down a tile column.
class TEV_IMAGING_API ColumnStitcher : public RowStitcher {
public:
    // While set, every stitch also copies column line + direction (+1 or -1) into row at
    // the same output positions. setDestination forgets it.
    virtual void setPairDestination(void* row, int direction) = 0;
};

// One input row into image storage.
class TEV_IMAGING_API RowSplitter {
public:
    virtual ~RowSplitter();
    // The input row and its width in pixels (the mirrored orders count from its end).
    virtual void setSource(const void* row, int width) = 0;
    // Column orders write into column of buffers whose lines lie pixelsPerLine apart;
    // row orders ignore it.
    virtual void setDestinationLine(int pixelsPerLine, int column) = 0;
    // Writes count input pixels from sourceStart (mirrored for orders 1 and 3) to
    // destination: from pixel destinationStart of the row, or down the selected column
    // from line destinationStart.
    virtual void split(void* destination, int destinationStart, int sourceStart, int count) = 0;

    // Transparent splitters leave the destination where the source pixel equals the low
    // bits of key (one bit: where it is 0). Null for a pixel type above 4 or a line order
    // outside 0..3.
    static std::unique_ptr<RowSplitter> create(DataModelAttributes::PixelType type, int lineOrder,
                                               bool transparent, const ImagePixel& key);
    // Blends 32-bit RGBA rows into storage at level 0..255; transparent skips pixels of
    // alpha 0 and ignores key. Row orders only: null for a line order outside 0..1.
    static std::unique_ptr<RowSplitter> createBlend(int lineOrder, int level, bool transparent,
                                                    const ImagePixel& key);
};

class TEV_IMAGING_API ColumnSplitter : public RowSplitter {
public:
    // A second input row that split writes into column + direction in the same pass;
    // setSource forgets it.
    virtual void setPairSource(const void* row, int direction) = 0;
};

// Copy and fill of pixels of one width within rows.
class TEV_IMAGING_API PixelCopier {
public:
    virtual ~PixelCopier();
    // Transparent copiers skip transparent source pixels; blenders blend instead.
    virtual void copy(void* destination, int destinationStart, const void* source, int sourceStart,
                      int count) = 0;
    // Sets count pixels to the low bits of value (one bit: 1 when its low byte is not 0);
    // blenders blend the colour in.
    virtual void fill(void* destination, int start, const ImagePixel& value, int count) = 0;

    // Transparent 8, 16 and 64-bit copiers are keyed on the low bits of key; 32-bit ones on
    // its low 32 bits, or on alpha 0 when key is an RGB pixel. Null for a pixel type above
    // 4, or for a keyed copier without key.
    static std::unique_ptr<PixelCopier> construct(DataModelAttributes::PixelType type,
                                                  bool transparent, const ImagePixel* key);
    // Blends 32-bit RGBA pixels at level 0..255; transparent skips source pixels of alpha
    // 0 in copy and ignores key.
    static std::unique_ptr<PixelCopier> createBlender(int level, bool transparent,
                                                      const ImagePixel& key);
};

// A row segment down one column of a buffer.
class TEV_IMAGING_API PixelColumnCopier {
public:
    virtual ~PixelColumnCopier();
    // The column and the line stride in pixels (one bit: in bytes).
    virtual void setColumn(int stride, int column) = 0;
    // Writes source pixels sourceStart.. down the column from line; order 2 keeps their
    // order, any other writes the last one first.
    virtual void copy(void* destination, int line, const void* source, int sourceStart,
                      int count) = 0;

    // Null for a pixel type above 4.
    static std::unique_ptr<PixelColumnCopier> create(DataModelAttributes::PixelType type,
                                                     int lineOrder);
};

// Sub-pixel shifts of 8-bit and 32-bit rows for the shear filters. A table T of 256 bytes
// gives the part T[v] of a sample v that moves to the left neighbour.
class TEV_IMAGING_API RowShearer {
public:
    virtual ~RowShearer();
    // destination[i] = source[i] - T[source[i]] + T[source[i + 1]]. destination may be
    // source moved right by whole pixels. The plain and vector forms differ only at the
    // last pixel: plain subtracts its own share, vector leaves it unchanged.
    virtual void shearRow(void* destination, const void* source, const unsigned char* table) = 0;
    // One output row of a vertical shear: column x takes its sample from row
    // rows[rowIndex[x]], its table from block x of tables, and keeps one sample of carry.
    virtual void shearColumns(void* destination, const void* const* rows, const int* rowIndex,
                              const unsigned char* tables, void* carry) = 0;
    // shearColumns for 32-bit pixels whose tables are fractions, T[v] = trunc(v * f): byte
    // b of column x has the share (v * factors[4 * x + b]) >> 16, a factor that gives every
    // entry of its table (fractionFactor finds it), and no table is read. The plain form
    // here; the vector shearers have their own.
    virtual void shearColumnsByFactors(uint32_t* destination, const void* const* rows, const int* rowIndex,
                                       const uint16_t* factors, uint32_t* carry, int pixels);
    // A buffer of size bytes for the caller's carry row, or null when none is to be had.
    virtual void* allocateBuffer(int size) = 0;
    virtual void releaseBuffer(void* buffer) = 0;

    // Width is the row length in bytes; the vector forms are chosen only for rows long
    // enough to repay their set-up, and eager lowers that bar. Null for types other than
    // 8 and 32 bits.
    static std::unique_ptr<RowShearer> create(DataModelAttributes::PixelType type, int width,
                                              bool eager);
};

// The factor whose (v * factor) >> 16 is table[v] for every v, when there is one (there
// is for every table of a fraction in [0, 1)).
TEV_IMAGING_API bool fractionFactor(const unsigned char table[256], uint16_t& factor);

}  // namespace Pixa
