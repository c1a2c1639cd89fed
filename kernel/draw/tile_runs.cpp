#include "kernel/draw/tile_runs_p.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/data_model.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VexGm {
namespace {

int log2Exact(int value)
{
    return value > 0 && std::has_single_bit(unsigned(value)) ? std::countr_zero(unsigned(value)) : -1;
}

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
    const int bits = Pixa::DataModelAttributes::bitsPerPixel(basic);
    return std::unique_ptr<TileRuns>(new TileRuns(image, tile.width, tile.height, rowBytes, bits, std::move(copier)));
}

TileRuns::TileRuns(Pixa::Image& image, int tileWidth, int tileHeight, int rowBytes, int pixelBits,
                   std::unique_ptr<Pixa::PixelCopier> copier)
    : mImage(&image), mTiled(dynamic_cast<Pixa::TiledImage*>(Pixa::Image::rep(image))), mPixelBits(pixelBits),
      mTileWidth(tileWidth), mTileHeight(tileHeight), mShiftX(log2Exact(tileWidth)), mShiftY(log2Exact(tileHeight)),
      mRowBytes(rowBytes), mCopier(std::move(copier))
{
}

void TileRuns::groupPieces()
{
    // A path whose tile row and tile column each only grow or only shrink cannot come back
    // to a tile it left.
    int rowTurn = 0;
    int columnTurn = 0;
    for (size_t i = 1; i < mPieces.size(); ++i) {
        const int64_t rows = int64_t(mPieces[i].tile >> 32) - int64_t(mPieces[i - 1].tile >> 32);
        const int64_t columns = int64_t(uint32_t(mPieces[i].tile)) - int64_t(uint32_t(mPieces[i - 1].tile));
        const int rowSign = (rows > 0) - (rows < 0);
        const int columnSign = (columns > 0) - (columns < 0);
        if ((rowSign && rowTurn && rowSign != rowTurn) || (columnSign && columnTurn && columnSign != columnTurn)) {
            // Every piece has the same colour, so their order within a tile does not matter.
            std::sort(mPieces.begin(), mPieces.end(), [](const Piece& a, const Piece& b) { return a.tile < b.tile; });
            return;
        }
        rowTurn = rowSign ? rowSign : rowTurn;
        columnTurn = columnSign ? columnSign : columnTurn;
    }
}

void TileRuns::fillPieces(unsigned char* tile, const Piece* first, const Piece* last,
                          const Pixa::ImagePixel& colour) const
{
    // Lines leave pieces of a pixel or a few: those are set here rather than through the
    // copier's call per piece.
    const bool ink = (colour.value & 0xff) != 0;
    for (const Piece* piece = first; piece != last; ++piece) {
        unsigned char* line = tile + size_t(piece->line) * size_t(mRowBytes);
        if (piece->count == 1 && mPixelBits == 1) {
            const uint8_t bit = uint8_t(0x80u >> (piece->start & 7));
            unsigned char& byte = line[piece->start >> 3];
            byte = ink ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
        } else if (piece->count == 1 && mPixelBits == 8) {
            line[piece->start] = uint8_t(colour.value);
        } else if (piece->count == 1 && mPixelBits == 32) {
            const uint32_t value = uint32_t(colour.value);
            std::memcpy(line + size_t(piece->start) * 4, &value, 4);
        } else {
            mCopier->fill(line, piece->start, colour, piece->count);
        }
    }
}

void TileRuns::write(Pixa::ImageContext& context, const Pixa::ImagePixel& colour)
{
    if (mPieces.empty())
        return;
    // The pieces go whether or not every tile takes them, as the runs of a row write do.
    struct Forget {
        std::vector<Piece>& pieces;
        ~Forget() { pieces.clear(); }
    } forget{mPieces};
    groupPieces();
    context.flush();
    if (!mTiled) {
        // A tile that was never written comes out of getTile in the out-of-bounds pixel;
        // the writer's context never reads, so that pixel can be the clear colour.
        context.setOutOfBoundsPixel(Pixa::Image::rep(*mImage)->clearColor());
    }
    for (auto piece = mPieces.begin(); piece != mPieces.end();) {
        const uint64_t tile = piece->tile;
        auto end = piece;
        while (end != mPieces.end() && end->tile == tile)
            ++end;
        const Pixa::TileKey key{int32_t(tile >> 32), int32_t(uint32_t(tile))};
        const Piece* first = &*piece;
        const Piece* last = first + (end - piece);
        if (mTiled) {
            mTiled->changeTile(key, [&](unsigned char* bytes) { fillPieces(bytes, first, last, colour); });
        } else {
            void* data = nullptr;
            context.getTile(key.tileRow, key.tileColumn, data);
            fillPieces(static_cast<unsigned char*>(data), first, last, colour);
            context.putTile();
        }
        piece = end;
    }
}

}  // namespace VexGm
