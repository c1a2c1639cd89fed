#include "kernel/draw/tile_runs_p.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/data_model.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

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
      mRowBytes(rowBytes), mWidth(Pixa::Image::rep(image)->size().width),
      mHeight(Pixa::Image::rep(image)->size().height), mCopier(std::move(copier))
{
}

void TileRuns::prepare(Pixa::ImageContext& context)
{
    context.flush();
    if (!mTiled) {
        // A tile that was never written comes out of getTile in the out-of-bounds pixel;
        // the writer's context never reads, so that pixel can be the clear colour.
        context.setOutOfBoundsPixel(Pixa::Image::rep(*mImage)->clearColor());
    }
}

template <class Change>
void TileRuns::changeTile(Pixa::ImageContext& context, const Pixa::TileKey& key, Change&& change)
{
    if (mTiled) {
        mTiled->changeTile(key, change);
        return;
    }
    void* data = nullptr;
    context.getTile(key.tileRow, key.tileColumn, data);
    change(static_cast<unsigned char*>(data));
    context.putTile();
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
            gatherByTile();
            return;
        }
        rowTurn = rowSign ? rowSign : rowTurn;
        columnTurn = columnSign ? columnSign : columnTurn;
    }
}

void TileRuns::gatherByTile()
{
    // Every piece has the same colour, so their order within a tile does not matter.
    constexpr size_t kFewTiles = 64;
    uint64_t keys[kFewTiles];
    size_t counts[kFewTiles] = {};
    size_t tiles = 0;
    size_t slot = 0;
    mSlots.resize(mPieces.size());
    for (size_t i = 0; i < mPieces.size(); ++i) {
        const uint64_t key = mPieces[i].tile;
        if (tiles == 0 || keys[slot] != key) {
            slot = size_t(std::find(keys, keys + tiles, key) - keys);
            if (slot == tiles) {
                if (tiles == kFewTiles) {
                    std::sort(mPieces.begin(), mPieces.end(),
                              [](const Piece& a, const Piece& b) { return a.tile < b.tile; });
                    return;
                }
                keys[tiles++] = key;
            }
        }
        mSlots[i] = uint8_t(slot);
        ++counts[slot];
    }
    size_t start = 0;
    for (size_t t = 0; t < tiles; ++t)
        start += std::exchange(counts[t], start);
    mGathered.resize(mPieces.size());
    for (size_t i = 0; i < mPieces.size(); ++i)
        mGathered[counts[mSlots[i]]++] = mPieces[i];
    mPieces.swap(mGathered);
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
    prepare(context);
    for (auto piece = mPieces.begin(); piece != mPieces.end();) {
        const uint64_t tile = piece->tile;
        auto end = piece;
        while (end != mPieces.end() && end->tile == tile)
            ++end;
        const Pixa::TileKey key{int32_t(tile >> 32), int32_t(uint32_t(tile))};
        const Piece* first = &*piece;
        const Piece* last = first + (end - piece);
        changeTile(context, key, [&](unsigned char* bytes) { fillPieces(bytes, first, last, colour); });
        piece = end;
    }
}

// The line's state between tiles, and the part of the image the current tile holds.
struct TileRuns::LineWalk {
    int64_t x, y;    // the next position to set
    int64_t err;     // its decision term
    int64_t left;    // positions left, that one included
    int64_t errMinor, errBoth;
    int xStep;
    int64_t tileLeft, tileTop;  // the tile's first pixel
    int64_t xLo, xHi, yHi;      // the tile's pixels that lie in the image
    const Pixa::ImagePixel* colour;
    void (TileRuns::*walker)(LineWalk&, unsigned char*) const;  // walkTile for the line and pixel size
};

namespace {

// a / b rounded down, for b > 0.
__int128 floorDivide(__int128 a, __int128 b)
{
    const __int128 q = a / b;
    return q * b > a ? q - 1 : q;
}

}  // namespace

bool TileRuns::enterImage(const LineSteps& line, LineWalk& walk) const
{
    walk.x = line.x;
    walk.y = line.y;
    walk.err = line.err;
    walk.left = line.steps + 1;
    const auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; };
    if (inside(walk.x, walk.y))
        return true;
    const int64_t m = line.errMinor;
    const int64_t d = line.errMinor - line.errBoth;  // 2 · major extent
    if (d <= 0 || line.err < m - d || line.err >= m) {
        // A decision term the rasteriser did not start in range: step by step.
        for (int64_t i = 0; i <= line.steps; ++i) {
            if (inside(walk.x, walk.y)) {
                walk.left = line.steps + 1 - i;
                return true;
            }
            const bool moves = walk.err >= 0;
            walk.err += moves ? line.errBoth : m;
            walk.x += line.xMajor || moves ? line.xStep : 0;
            walk.y += !line.xMajor || moves ? 1 : 0;
        }
        return false;
    }
    // The term stays in [m − d, m), so after i steps the minor axis has moved
    // k = floor((err + (i − 1) · m) / d) + 1 times: the first position in the image is
    // found by halving, the positions before it never visited.
    const auto movesAfter = [&](int64_t i) {
        return int64_t(floorDivide(__int128(line.err) + __int128(i - 1) * m, d) + 1);
    };
    const auto at = [&](int64_t i, int64_t& x, int64_t& y) {
        const int64_t k = movesAfter(i);
        x = line.x + (line.xMajor ? i : k) * line.xStep;
        y = line.y + (line.xMajor ? k : i);
    };
    // y only grows and x only moves by xStep: a position is before the image while either
    // has not reached it yet.
    const auto before = [&](int64_t i) {
        int64_t x, y;
        at(i, x, y);
        return y < 0 || (line.xStep > 0 ? x < 0 : x >= mWidth);
    };
    if (!before(0) || before(line.steps))
        return false;  // past the image from the start, or never reaching it
    int64_t low = 0, high = line.steps;  // before(low), !before(high)
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (before(middle) ? low : high) = middle;
    }
    at(high, walk.x, walk.y);
    if (!inside(walk.x, walk.y))
        return false;
    walk.err = int64_t(__int128(line.err) + __int128(high) * m - __int128(movesAfter(high)) * d);
    walk.left = line.steps + 1 - high;
    return true;
}

// How far ahead of a steep line's pixel its cache line is asked for, in rows: measured on
// thin lines into 8192 x 8192 colour images, 2 to 6 rows all gain about a sixth.
constexpr ptrdiff_t kPrefetchRows = 4;

template <bool XMajor, int Bits>
void TileRuns::walkTile(LineWalk& walk, unsigned char* tile) const
{
    // The major axis moves every step, so the room it has left in the tile bounds the
    // positions here; the minor axis moves when the decision term says, and the walk
    // leaves the tile once it has moved past its room. Both are counted, so the loop
    // needs no position, only where the pixel lies in the tile's bytes.
    const int xStep = walk.xStep;
    const int64_t xRoom = xStep > 0 ? walk.xHi - walk.x : walk.x - walk.xLo;
    const int64_t yRoom = walk.yHi - walk.y;
    const int64_t minorRoom = XMajor ? yRoom : xRoom;
    const int64_t positions = std::min(walk.left, (XMajor ? xRoom : yRoom) + 1);
    const int64_t errMinor = walk.errMinor;
    const int64_t errExtra = walk.errBoth - walk.errMinor;
    const ptrdiff_t rowBytes = mRowBytes;
    const uint64_t value = walk.colour->value;
    const uint32_t value32 = uint32_t(value);
    const bool ink = (value & 0xff) != 0;
    // Whole bytes per pixel step a pointer; other sizes keep the row and the column.
    constexpr ptrdiff_t kBytes = Bits == 8 || Bits == 32 ? Bits / 8 : 0;
    unsigned char* line = tile + (walk.y - walk.tileTop) * rowBytes;
    int32_t column = int32_t(walk.x - walk.tileLeft);
    unsigned char* pixel = line + column * kBytes;
    const ptrdiff_t xBytes = xStep * kBytes;
    int64_t err = walk.err;
    int64_t written = 0;
    int64_t minorMoves = 0;
    for (;;) {
        if constexpr (Bits == 8) {
            *pixel = uint8_t(value);
        } else if constexpr (Bits == 32) {
            std::memcpy(pixel, &value32, 4);
        } else if constexpr (Bits == 1) {
            const uint8_t bit = uint8_t(0x80u >> (column & 7));
            unsigned char& byte = line[column >> 3];
            byte = ink ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
        } else {
            mCopier->fill(line, column, *walk.colour, 1);
        }
        // A steep line sets one pixel a row, each in a cache line of its own that is
        // seldom in the cache: asking for the line a few rows down ahead of its store
        // lets several misses overlap. (The address is only a hint; it may lie past the
        // tile and is never read or written.)
        if constexpr (!XMajor && kBytes != 0)
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pixel) +
                                                             uintptr_t(kPrefetchRows * rowBytes)),
                               1, 0);
        if (++written == positions)
            break;
        // Without a branch on the decision term: for most slopes it goes either way at
        // random, and a mispredicted step costs more than the step itself.
        const int64_t moves = ~(err >> 63);  // all ones when err >= 0
        err += errMinor + (moves & errExtra);
        minorMoves -= moves;
        if constexpr (kBytes != 0) {
            pixel += XMajor ? xBytes + (moves & rowBytes) : rowBytes + (moves & xBytes);
        } else if constexpr (XMajor) {
            line += moves & rowBytes;
            column += xStep;
        } else {
            line += rowBytes;
            column += int32_t(moves) & xStep;
        }
        if (minorMoves > minorRoom)
            break;
    }
    // The walk stops on the step that left the tile sideways or downwards, or on the last
    // position the major axis has room for: the step to the next position is still to come.
    int64_t steps = written;
    walk.left -= written;
    if (written == positions) {
        steps = written - 1;
        if (walk.left > 0) {
            const int64_t moves = ~(err >> 63);
            err += errMinor + (moves & errExtra);
            minorMoves -= moves;
            ++steps;
        }
    }
    walk.x += (XMajor ? steps : minorMoves) * xStep;
    walk.y += XMajor ? minorMoves : steps;
    walk.err = err;
}

void TileRuns::drawLine(const LineSteps& line, Pixa::ImageContext& context, const Pixa::ImagePixel& colour)
{
    LineWalk walk{};
    walk.errMinor = line.errMinor;
    walk.errBoth = line.errBoth;
    walk.xStep = line.xStep;
    walk.colour = &colour;
    if (!enterImage(line, walk))
        return;
    prepare(context);
    walk.walker = line.xMajor ? &TileRuns::walkTile<true, 0> : &TileRuns::walkTile<false, 0>;
    if (mPixelBits == 8)
        walk.walker = line.xMajor ? &TileRuns::walkTile<true, 8> : &TileRuns::walkTile<false, 8>;
    else if (mPixelBits == 32)
        walk.walker = line.xMajor ? &TileRuns::walkTile<true, 32> : &TileRuns::walkTile<false, 32>;
    else if (mPixelBits == 1)
        walk.walker = line.xMajor ? &TileRuns::walkTile<true, 1> : &TileRuns::walkTile<false, 1>;
    if (mTiled) {
        // The whole line in one call: the image tells its reactors once for all its tiles.
        // Two pointers: the change is kept in the std::function itself, not allocated.
        mTiled->changeTiles(enterTile(walk), [this, &walk](unsigned char* bytes, Pixa::TileKey& next) {
            (this->*walk.walker)(walk, bytes);
            if (!inImage(walk))
                return false;
            next = enterTile(walk);
            return true;
        });
        return;
    }
    while (inImage(walk)) {
        const Pixa::TileKey key = enterTile(walk);
        changeTile(context, key, [this, &walk](unsigned char* bytes) { (this->*walk.walker)(walk, bytes); });
    }
}

// The positions in the image follow one another: the walk ends where it leaves it.
bool TileRuns::inImage(const LineWalk& walk) const
{
    return walk.left > 0 && walk.x >= 0 && walk.y >= 0 && walk.x < mWidth && walk.y < mHeight;
}

Pixa::TileKey TileRuns::enterTile(LineWalk& walk) const
{
    const int32_t row = int32_t(mShiftY >= 0 ? walk.y >> mShiftY : walk.y / mTileHeight);
    const int32_t column = int32_t(mShiftX >= 0 ? walk.x >> mShiftX : walk.x / mTileWidth);
    walk.tileTop = int64_t(row) * mTileHeight;
    walk.tileLeft = int64_t(column) * mTileWidth;
    walk.xLo = walk.tileLeft;
    walk.xHi = std::min<int64_t>(walk.tileLeft + mTileWidth, mWidth) - 1;
    walk.yHi = std::min<int64_t>(walk.tileTop + mTileHeight, mHeight) - 1;
    return Pixa::TileKey{row, column};
}

}  // namespace VexGm
