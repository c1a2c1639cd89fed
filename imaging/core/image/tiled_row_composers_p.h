#pragma once
// The read side of a tiled image: row providers that deliver a region in one of the
// read orientations. Each is a job of the session's job manager: it holds the tiles of
// one band in granted memory, loads each band once for all the rows that cross it, and
// stitches the rows with the kernel of the image's pixel width; columns go several at a
// time down the band. Given less memory than a band, a row order holds, of every tile of
// the band, the lines that as many of the band's next rows as its memory has room for
// cross, read without the rest of the tiles when they lie in the temporary paging system,
// and stitches each of those rows from them when it is asked for; otherwise the composer
// visits the band group by group, and stitches on each visit as many of the band's next
// rows as the memory its tile group leaves holds. Rows stitched ahead are handed out one
// by one.
//
//   class          line order   rows delivered
//   TopDown        0, 1         image rows top to bottom (1: mirrored)
//   BottomUp       0, 1         image rows bottom to top
//   LeftRight      2, 3         image columns left to right, each top down (3: bottom up)
//   RightLeft      2, 3         image columns right to left
//
// The image must outlive its composers.

#include "imaging/core/image/tile_band_p.h"
#include "imaging/core/kernels/column_blocks_p.h"
#include "imaging/core/paging/job_manager.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_composer.h"
#include "imaging/core/pipeline/row_provider.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class ColumnStitcher;
class PixelCopier;
class RowStitcher;
class TiledImage;

class TiledRowComposer : public RowComposer, public RowProviderInterface, public Job {
public:
    ~TiledRowComposer() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

    // Never loads a tile.
    void skipRow() override;

    int bytesPerUnit() override;
    // Bands in the region, and the tiles of one band: what the composer asks to hold.
    void getUnitCounts(int counts[2]) override;
    void getPosition(int& position, int& total) override;

protected:
    TiledRowComposer(TiledImage* image, const Size& size, const Offset& offset, int lineOrder, bool columns,
                     bool backwards);

private:
    void attachJob();
    void releaseGrant();
    void advance();
    // Pairs the next row with this one when the column stitcher can fill both in one
    // pass down the band.
    void pairNeighbour(int line);
    void stitchPieces(RowStitcher& stitcher, const unsigned char* buffers, int first, int count);
    // Buffers bufferBytes apart, each holding the lines of one tile that the stitcher reads.
    void stitchPieces(RowStitcher& stitcher, const unsigned char* buffers, int first, int count, size_t bufferBytes);
    // Less memory than a band, row orders: reads the lines of the band's tiles that its
    // next rows cross; false, with nothing read, when the band's tiles cannot be read in
    // parts or the lines of one row do not fit.
    bool readAheadLines(int line);
    void stitchFromAheadLines(int line);
    // Less memory than a band: rows stitched from one visit of the band's tiles.
    void stitchFromGroups(DataBuffer& row, int line);
    // Band held, column orders: how many columns to stitch in one pass down the band.
    int columnsAhead(int line);
    // Ahead stitchers for rows rows .. rows + ahead - 1, each at the start of its row.
    void prepareAheadStitchers(unsigned char* rows, int ahead);
    void stitchAhead(unsigned char* rows, int ahead, int band, int group, bool bandHeld);
    void stitchColumnBlock(unsigned char* rows, int ahead, int band, int group, bool bandHeld);
    template <class Stitch>
    void visitTiles(int band, int group, bool bandHeld, Stitch stitch);
    // The rows of the walk from rowsDone on that lie in the same band.
    int rowsLeftInBand(int line) const;

    TiledImage* m_image;
    TileBandLayout m_layout;
    int32_t m_rowsDone = 0;
    std::unique_ptr<RowStitcher> m_stitcher;
    // Pairs: a column stitcher fills the neighbouring column into m_pairBuffer in the
    // same pass; the next row is then a copy of it.
    ColumnStitcher* m_columnStitcher = nullptr;
    std::unique_ptr<PixelCopier> m_pixelCopier;
    DataBuffer m_pairBuffer;
    int32_t m_pairedLine = -1;
    int32_t m_bytesPerRow;
    // Rows stitched ahead lie this far apart: a cache line more than a row, so that rows of
    // a power-of-two size written side by side do not all fall into one cache set.
    int32_t m_aheadStride;
    const JobGrant* m_grant = nullptr;
    int32_t m_loadedBand = -1;
    std::vector<PageNumber> m_pageOffsets;
    std::vector<TileEntry*> m_tileEntries;
    // Rows of the walk from m_aheadFirst on, already stitched into the grant, each by a
    // stitcher of its own that keeps its place in its row from one tile group to the next;
    // or, with m_aheadAsLines, the lines of the band's tiles that they cross, from tile
    // line m_aheadLow on, m_aheadCount lines of each tile one block after the other.
    int32_t m_lineOrder;
    std::vector<std::unique_ptr<RowStitcher>> m_aheadStitchers;
    const unsigned char* m_aheadRows = nullptr;
    bool m_aheadAsLines = false;
    int32_t m_aheadLow = 0;
    int32_t m_aheadFirst = 0;
    int32_t m_aheadCount = 0;
    // The rows stitched ahead when the band is held: outside the grant, which holds the band.
    std::unique_ptr<unsigned char[]> m_columnRows;
    static constexpr int kMostColumnsAhead = 16;
    ColumnBlockKernel m_columnBlock;
    std::vector<unsigned char*> m_blockTargets;
    bool m_attached = false;
};

class TiledRowComposerTopDown final : public TiledRowComposer {
public:
    TiledRowComposerTopDown(TiledImage* image, const Size& size, const Offset& offset, int lineOrder);
};

class TiledRowComposerBottomUp final : public TiledRowComposer {
public:
    TiledRowComposerBottomUp(TiledImage* image, const Size& size, const Offset& offset, int lineOrder);
};

class TiledRowComposerLeftRight final : public TiledRowComposer {
public:
    TiledRowComposerLeftRight(TiledImage* image, const Size& size, const Offset& offset, int lineOrder);
};

class TiledRowComposerRightLeft final : public TiledRowComposer {
public:
    TiledRowComposerRightLeft(TiledImage* image, const Size& size, const Offset& offset, int lineOrder);
};

}  // namespace Pixa
