#pragma once
// Horizontal runs of one colour gathered for a tiled image and written tile by tile.
//
// A row write into a tiled image copies the whole tile in and out of the paging file, so
// a filled shape written row by row moves one tile per row and per tile it crosses. The
// batch keeps the runs until the shape is done and then visits each tile it touches once,
// changing it where the paging system keeps it: a line that sets a few hundred pixels
// costs no copy of the tiles it crosses. A thin line needs no runs at all: it is stepped
// straight through the bytes of each tile it crosses, one pixel a step.

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/values/image_pixel.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace VexGm {

// A line as the rasteriser steps it: from the first position, each step moves the major axis
// one pixel (x by xStep, or y down) and, when the decision term is not negative, the minor
// axis one pixel as well (y down, or x by xStep).
struct LineSteps {
    int64_t x, y;       // the first position
    int64_t steps;      // positions after the first
    int64_t err;        // the decision term before the first step
    int64_t errMinor;   // added to it on a step that leaves the minor axis (2 · minor extent)
    int64_t errBoth;    // added on a step that moves both (2 · (minor - major extent))
    int xStep;          // +1 or -1
    bool xMajor;
};

class TileRuns {
public:
    // Null when the image is not tiled: a static image's row writes touch its own memory.
    static std::unique_ptr<TileRuns> forImage(Pixa::Image& image);

    // Keeps x0..x1 of row y (inclusive, inside the image); true once enough runs are kept
    // that they should be written before more are added. Called for every pixel of a
    // steep line: kept inline, and the run is cut into its tiles' pieces here at once.
    bool add(int32_t y, int32_t x0, int32_t x1)
    {
        const int32_t tileRow = mShiftY >= 0 ? y >> mShiftY : y / mTileHeight;
        const int32_t line = y - tileRow * mTileHeight;
        int32_t column = mShiftX >= 0 ? x0 >> mShiftX : x0 / mTileWidth;
        int32_t left = column * mTileWidth;
        int32_t start = x0 - left;
        for (;;) {
            const int32_t end = std::min(x1 - left, mTileWidth - 1);
            mPieces.push_back({uint64_t(tileRow) << 32 | uint32_t(column), line, start, end - start + 1});
            if (x1 - left < mTileWidth)
                break;
            ++column;
            left += mTileWidth;
            start = 0;
        }
        return mPieces.size() >= kPieceLimit;
    }
    bool empty() const { return mPieces.empty(); }
    // Sets the line's positions that lie in the image, as the thin pen would one by one,
    // straight into the tiles: each tile the line crosses is changed once.
    void drawLine(const LineSteps& line, Pixa::ImageContext& context, const Pixa::ImagePixel& colour);
    // Writes every kept run in the colour and forgets them. Tiles never written before
    // take the image's clear colour around the runs, as a row write leaves them. The
    // context, the writer's own, is flushed first: a tile it holds changed must not come
    // back over the runs later.
    void write(Pixa::ImageContext& context, const Pixa::ImagePixel& colour);

private:
    TileRuns(Pixa::Image& image, int tileWidth, int tileHeight, int rowBytes, int pixelBits,
             std::unique_ptr<Pixa::PixelCopier> copier);

    // Enough for the largest shapes the rasteriser hands over between two flushes, few
    // enough that the batch stays a few megabytes.
    static constexpr size_t kPieceLimit = size_t(1) << 17;

    // The part of a run inside one tile, keyed by the tile for sorting.
    struct Piece {
        uint64_t tile;  // tile row in the high half, tile column in the low half
        int32_t line, start, count;
    };

    // Groups the pieces by tile: sorted, unless they come from a path that never turns
    // back, whose tiles follow one another already.
    void groupPieces();
    // Brings the pieces of each tile together, in the order the tiles first come: counted
    // into place when the pieces touch few tiles, as a line's or a shape's do, else sorted.
    void gatherByTile();
    // Sets the pieces [first, last), all of one tile, in the tile's bytes.
    void fillPieces(unsigned char* tile, const Piece* first, const Piece* last, const Pixa::ImagePixel& colour) const;
    // Makes the tiles ready for changes that bypass the context (whose held tiles would
    // otherwise come back over them at its next flush).
    void prepare(Pixa::ImageContext& context);
    // Lets change alter the bytes of one tile where they are kept, or a copy put back.
    template <class Change>
    void changeTile(Pixa::ImageContext& context, const Pixa::TileKey& key, Change&& change);

    struct LineWalk;
    // Moves the walk to the line's first position in the image; false when it has none.
    bool enterImage(const LineSteps& line, LineWalk& walk) const;
    template <bool XMajor, int Bits>
    void walkTile(LineWalk& walk, unsigned char* tile) const;
    // True while the walk has positions left and is in the image.
    bool inImage(const LineWalk& walk) const;
    // Sets the walk's tile to the one its position is in, and answers its key.
    Pixa::TileKey enterTile(LineWalk& walk) const;

    Pixa::Image* mImage;
    Pixa::TiledImage* mTiled;  // null when the image is tiled another way: whole-tile copies
    int mPixelBits;
    int mTileWidth;
    int mTileHeight;
    // log2 of the tile edges when they are powers of two, else -1.
    int mShiftX;
    int mShiftY;
    int mRowBytes;
    int32_t mWidth;
    int32_t mHeight;
    std::unique_ptr<Pixa::PixelCopier> mCopier;
    std::vector<Piece> mPieces;
    // Room kept between writes for gathering the pieces.
    std::vector<Piece> mGathered;
    std::vector<uint8_t> mSlots;
};

}  // namespace VexGm
