#include "kernel/draw/tile_runs_p.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/data_model.h"

#include <algorithm>

namespace VexGm {
namespace {

// Enough runs for the largest shapes the rasteriser hands over between two flushes, few
// enough that the batch stays a few megabytes.
constexpr size_t kRunLimit = size_t(1) << 16;

}  // namespace

std::unique_ptr<TileRuns> TileRuns::forImage(Pixa::Image& image)
{
    const Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep || !rep->isValid() || rep->isStatic())
        return nullptr;
    Pixa::Size tile;
    rep->tileDimensions(tile);
    const auto basic = rep->dataModel()->basicPixelType();
    auto copier = Pixa::PixelCopier::construct(basic, false, nullptr);
    if (!copier || tile.width <= 0 || tile.height <= 0)
        return nullptr;
    const int rowBytes = Pixa::DataModelAttributes::bytesPerRow(tile.width, basic);
    return std::unique_ptr<TileRuns>(new TileRuns(image, tile.width, tile.height, rowBytes, std::move(copier)));
}

TileRuns::TileRuns(Pixa::Image& image, int tileWidth, int tileHeight, int rowBytes,
                   std::unique_ptr<Pixa::PixelCopier> copier)
    : mImage(&image), mTileWidth(tileWidth), mTileHeight(tileHeight), mRowBytes(rowBytes),
      mCopier(std::move(copier))
{
}

bool TileRuns::add(int32_t y, int32_t x0, int32_t x1)
{
    mRuns.push_back({y, x0, x1});
    return mRuns.size() >= kRunLimit;
}

void TileRuns::write(Pixa::ImageContext& context, const Pixa::ImagePixel& colour)
{
    if (mRuns.empty())
        return;
    mPieces.clear();
    for (const Run& run : mRuns) {
        const uint64_t tileRow = uint64_t(run.y / mTileHeight);
        const int32_t line = run.y % mTileHeight;
        for (int32_t column = run.x0 / mTileWidth; column <= run.x1 / mTileWidth; ++column) {
            const int32_t left = column * mTileWidth;
            const int32_t start = std::max(run.x0, left) - left;
            const int32_t end = std::min(run.x1 - left, mTileWidth - 1);
            mPieces.push_back({tileRow << 32 | uint32_t(column), line, start, end - start + 1});
        }
    }
    mRuns.clear();
    // Every piece has the same colour, so their order within a tile does not matter.
    std::sort(mPieces.begin(), mPieces.end(),
              [](const Piece& a, const Piece& b) { return a.tile < b.tile; });

    // A tile that was never written comes out of getTile in the out-of-bounds pixel; the
    // writer's context never reads, so that pixel can be the clear colour.
    context.setOutOfBoundsPixel(Pixa::Image::rep(*mImage)->clearColor());
    for (auto piece = mPieces.begin(); piece != mPieces.end();) {
        const uint64_t tile = piece->tile;
        void* data = nullptr;
        context.getTile(int(tile >> 32), int(uint32_t(tile)), data);
        auto* bytes = static_cast<unsigned char*>(data);
        for (; piece != mPieces.end() && piece->tile == tile; ++piece)
            mCopier->fill(bytes + size_t(piece->line) * size_t(mRowBytes), piece->start, colour, piece->count);
        context.putTile();
    }
    mPieces.clear();
}

}  // namespace VexGm
