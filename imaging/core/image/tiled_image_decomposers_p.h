#pragma once
// The write side of a tiled image, as far as filling a new image from rows needs it:
// each source row is cut into the tiles of a band (a tile row, or a tile column for the
// column classes), a band is loaded into granted memory, written with the splitter of
// the image's pixel width and stored back whole. With less memory than a band, every
// row loads, writes and stores its tiles group by group.
//
//   class                 line order   source row i goes to
//   TopDownRow            0, 1         image row y + i (1: mirrored)
//   BottomUpRow           0, 1         image row y + h - 1 - i
//   LeftRightColumn       2, 3         image column x + i, top down (3: bottom up)
//   RightLeftColumn       2, 3         image column x + h - 1 - i
//
// Pasting into written images (progress, cancelling, spans, blending, paired rows)
// builds on these classes.

#include "imaging/core/image/tile_band_p.h"
#include "imaging/core/session/job_manager.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class RowProviderInterface;
class RowSplitter;
class TiledImage;

class TiledImageDecomposer : public Job {
public:
    ~TiledImageDecomposer() override;

    int bytesPerUnit() override;
    // Bands in the region, and the tiles of one band: what the decomposer asks to hold.
    void getUnitCounts(int counts[2]) override;
    void getPosition(int& done, int& total) override;

    // Writes every remaining source row into the image; stops early when the source
    // runs dry. The source stays the caller's.
    void decompose();

protected:
    // Transparent splitters leave the image where the source pixel equals key.
    TiledImageDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset, int lineOrder,
                         bool transparent, ImagePixel key, bool columns, bool backwards);

private:
    void splitRow(const unsigned char* row, int line, unsigned char* buffers, int first, int count);
    void storeTiles(int band, int first, int count, const unsigned char* buffers);

    TiledImage* m_image;
    RowProviderInterface* m_source;
    TileBandLayout m_layout;
    int32_t m_rowsDone = 0;
    std::unique_ptr<RowSplitter> m_splitter;
    std::vector<PageNumber> m_pageOffsets;
    std::vector<TileEntry*> m_tileEntries;
};

class TiledImageTopDownRowDecomposer final : public TiledImageDecomposer {
public:
    TiledImageTopDownRowDecomposer(TiledImage* image, RowProviderInterface* source, const Offset& offset,
                                   int lineOrder, bool transparent, ImagePixel key);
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

}  // namespace Pixa
