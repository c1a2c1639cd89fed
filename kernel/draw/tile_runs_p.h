#pragma once
// Horizontal runs of one colour gathered for a tiled image and written tile by tile.
//
// A row write into a tiled image copies the whole tile in and out of the paging file, so
// a filled shape written row by row moves one tile per row and per tile it crosses. The
// batch keeps the runs until the shape is done and then visits each tile it touches once.

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VexGm {

class TileRuns {
public:
    // Null when the image is not tiled: a static image's row writes touch its own memory.
    static std::unique_ptr<TileRuns> forImage(Pixa::Image& image);

    // Keeps x0..x1 of row y (inclusive, inside the image); true once enough runs are kept
    // that they should be written before more are added.
    bool add(int32_t y, int32_t x0, int32_t x1);
    bool empty() const { return mRuns.empty(); }
    // Writes every kept run in the colour and forgets them. Tiles never written before
    // take the image's clear colour around the runs, as a row write leaves them.
    void write(Pixa::ImageContext& context, const Pixa::ImagePixel& colour);

private:
    TileRuns(Pixa::Image& image, int tileWidth, int tileHeight, int rowBytes,
             std::unique_ptr<Pixa::PixelCopier> copier);

    struct Run {
        int32_t y, x0, x1;
    };
    // The part of a run inside one tile, keyed by the tile for sorting.
    struct Piece {
        uint64_t tile;  // tile row in the high half, tile column in the low half
        int32_t line, start, count;
    };

    Pixa::Image* mImage;
    int mTileWidth;
    int mTileHeight;
    int mRowBytes;
    std::unique_ptr<Pixa::PixelCopier> mCopier;
    std::vector<Run> mRuns;
    std::vector<Piece> mPieces;
};

}  // namespace VexGm
