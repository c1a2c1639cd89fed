#pragma once
// The write side of a tiled image: a tile decomposer pulls every row of a source and cuts
// it into the tiles of a region of the image, in one of eight orientations, opaquely,
// with a key colour or, for RGBA images, blended. It works band by band (the tiles one
// source row crosses: a tile row, or a tile column for the column classes): a band is
// loaded into memory granted by the job manager, written with the splitter of the
// image's pixel width and stored back whole. With less memory than a band, every pair
// of rows loads, writes and stores its tiles group by group.
//
//   read code   class             line order   source row i goes to
//   4, 5        TopDownRow        0, 1         image row y + i (1: mirrored)
//   6, 7        BottomUpRow       0, 1         image row y + h - 1 - i
//   0, 2        LeftRightColumn   2, 3         image column x + i, top down (3: bottom up)
//   1, 3        RightLeftColumn   2, 3         image column x + h - 1 - i
//
// A source with spans changes only the pixels inside them. Progress goes to the
// session's callback about a hundred times a paste; an answer of false stops the paste
// once the band in progress is stored, leaving the rows not yet read in the source.

#include "imaging/core/image/tile_band_p.h"
#include "imaging/core/paging/job_manager.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class ClippedDraw;
class ColumnSplitter;
class ImageImp;
class ProgressCallbackInterface;
class RowProviderInterface;
class RowSplitter;
class TiledImage;

class TiledImageDecomposer : public Job {
public:
    ~TiledImageDecomposer() override;

    int bytesPerUnit() override;
    // Bands in the region, and the tiles of one band: what the decomposer asks to hold.
    void getUnitCounts(int counts[2]) override;
    // Rows done at the last progress report, and all rows.
    void getPosition(int& done, int& total) override;

    // Writes every remaining source row into the image, unless the progress callback
    // stops it first or the source runs dry. Called once; the source stays the caller's.
    void decompose();

protected:
    // A null splitter (no kernel for the pixel type or order) makes decompose do nothing.
    TiledImageDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                         std::unique_ptr<RowSplitter> splitter, int lineOrder, bool columns, bool backwards);

private:
    void decomposeBand(int band, const JobGrant& grant);
    void decomposeBandInGroups(int band, const JobGrant& grant);
    // False when the callback asked to stop.
    bool reportProgress();
    // Reads the next source row of band into m_rows[slot]; false when the band has no
    // row left or the paste stops.
    bool takeRow(int band, int slot);
    // One row, or two when they can be written in one pass (pairs) or one load (groups).
    int takeRows(int band, bool pairRows);
    // Writes the taken rows into count tiles of the band from tile first on.
    void writeRows(int rows, unsigned char* buffers, int first, int count);
    void splitPieces(int line, unsigned char* buffers, int first, int count);
    void storeTiles(int band, int first, int count, const unsigned char* buffers);

    TiledImage* m_image;
    RowProviderInterface* m_source;
    TileBandLayout m_layout;
    int32_t m_rowsTaken = 0;
    int32_t m_rowsDone = 0;
    std::unique_ptr<RowSplitter> m_splitter;
    ClippedDraw* m_clipped = nullptr;            // m_splitter, when it keeps to spans
    ColumnSplitter* m_columnSplitter = nullptr;  // m_splitter, when it writes pairs
    DataBuffer m_rows[2];
    int32_t m_lines[2] = {0, 0};
    int32_t m_progressStep;
    int32_t m_rowsSinceProgress = 0;
    std::vector<PageNumber> m_pageOffsets;
    std::vector<TileEntry*> m_tileEntries;
    ProgressCallbackInterface* m_progress;
    bool m_goingOn = true;
};

class TiledImageTopDownRowDecomposer final : public TiledImageDecomposer {
public:
    // Transparent splitters leave the image where the source pixel equals key (one bit:
    // where it is 0).
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                   int lineOrder, bool transparent, ImagePixel key);
    // Blends 32-bit RGBA rows in at level 0..255; transparent skips pixels of alpha 0.
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                   int lineOrder, int level, bool transparent, ImagePixel key);
};

class TiledImageBottomUpRowDecomposer final : public TiledImageDecomposer {
public:
    TiledImageBottomUpRowDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                    int lineOrder, bool transparent, ImagePixel key);
};

class TiledImageLeftRightColumnDecomposer final : public TiledImageDecomposer {
public:
    TiledImageLeftRightColumnDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                        int lineOrder, bool transparent, ImagePixel key);
};

class TiledImageRightLeftColumnDecomposer final : public TiledImageDecomposer {
public:
    TiledImageRightLeftColumnDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                        int lineOrder, bool transparent, ImagePixel key);
};

// The decomposer that pastes source at offset in a read orientation 0..7 (the table
// above); null for any other code and for an image that is not tiled.
std::unique_ptr<TiledImageDecomposer> pasteDecomposer(ImageImp* image, RowProviderInterface* source,
                                                      const Offset& offset, int orientation, bool transparent,
                                                      ImagePixel key);

}  // namespace Pixa
