#include "hostext/raster/rubbersheet/rs_transform.h"

#include "hostext/raster/rubbersheet/rs_transformation.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Attributes = Pixa::DataModelAttributes;

// Half a pixel and a hair: a position a rounding error short of halfway between two
// pixels still takes the later one.
constexpr double kHalfPixel = 0.5000000000000002;

// An output row crosses the source at a slant: keeping the tiles of a few source tile
// rows spares fetching each tile again for every output row that crosses it (four tiles
// at the least, and no more than 64 MB of them).
int tilesToKeep(Pixa::ImageRep& source, Attributes::PixelType type)
{
    int tilesDown = 0, tilesAcross = 0;
    source.tileGrid(tilesDown, tilesAcross);
    Pixa::Size tile;
    source.tileDimensions(tile);
    const int64_t tileBytes = std::max<int64_t>(int64_t(Attributes::bytesPerRow(tile.width, type)) * tile.height, 1);
    const int64_t most = std::max<int64_t>(4, (int64_t(64) << 20) / tileBytes);
    return int(std::clamp<int64_t>(3 * int64_t(tilesAcross), 4, most));
}

}  // namespace

RsTransform::RsTransform(int width, int height, Pixa::Image* source, VexiRsTransformation* transformation)
    : mTransformation(transformation), mWidth(std::max(width, 0)), mHeight(std::max(height, 0))
{
    Pixa::ImageRep* rep = source ? Pixa::Image::rep(*source) : nullptr;
    if (!rep || !rep->isValid() || !rep->dataModel() || !transformation)
        return;
    const Attributes::PixelType type = rep->dataModel()->basicPixelType();
    const int bytes = Attributes::bytesPerRow(mWidth, type);
    // The library saturates the row size it cannot count: such rows would not hold the width.
    if (bytes == 0 || int64_t(bytes) * 8 < int64_t(mWidth) * Attributes::bitsPerPixel(type))
        return;
    mModel.reset(rep->dataModel()->clone());
    mRowLength = mWidth;
    mBytesPerRow = bytes;
    mPixelType = type;
    mSourceWidth = rep->size().width;
    mSourceHeight = rep->size().height;
    mClear = rep->clearColor().value;
    mContext.reset(source->createContext(Pixa::kReadOnlyAccess, tilesToKeep(*rep, type)));
    if (mContext) {
        mContext->setOutOfBoundsThrow(false);
        mContext->setOutOfBoundsPixel(rep->clearColor());
    }
}

RsTransform::~RsTransform() = default;

uint64_t RsTransform::sourceValue(int column, int row)
{
    DrGePoint2d at;
    const VexErrorCode status = mFast ? mTransformation->transformPixelFast(column, row, at)
                                      : mTransformation->transformPixel(column, row, at);
    if (status != eOk)
        return mClear;
    // Rounded down after adding one half, so that the nearest pixel is taken on both
    // sides of every pixel; positions beyond the source, beyond what an int can count or
    // not numbers at all never reach the conversion.
    const double x = std::floor(at.x + kHalfPixel);
    const double y = std::floor(at.y + kHalfPixel);
    if (!(x >= 0.0 && x < double(mSourceWidth) && y >= 0.0 && y < double(mSourceHeight)))
        return mClear;
    return mContext->getPixel(int(x), int(y)).value;
}

void RsTransform::getNextRow(Pixa::DataBuffer& buffer)
{
    if (!isValid())
        return;
    const int r = mRow++;
    unsigned char* out = buffer.data();
    if (!out || buffer.numBytes() < mBytesPerRow)
        return;
    // The padding past the width is left clear rather than sampled.
    std::memset(out, 0, size_t(mBytesPerRow));
    switch (mPixelType) {
    case Attributes::kOneBit:
        for (int c = 0; c < mRowLength; ++c)
            if (sourceValue(c, r) != 0)
                out[c / 8] |= uint8_t(0x80u >> (c % 8));
        break;
    case Attributes::kEightBit:
        for (int c = 0; c < mRowLength; ++c)
            out[c] = uint8_t(sourceValue(c, r));
        break;
    case Attributes::kSixteenBit:
        for (int c = 0; c < mRowLength; ++c) {
            const uint16_t v = uint16_t(sourceValue(c, r));
            std::memcpy(out + 2 * size_t(c), &v, sizeof v);
        }
        break;
    case Attributes::kThirtyTwoBit:
        for (int c = 0; c < mRowLength; ++c) {
            const uint32_t v = uint32_t(sourceValue(c, r));
            std::memcpy(out + 4 * size_t(c), &v, sizeof v);
        }
        break;
    case Attributes::kSixtyFourBit:
        for (int c = 0; c < mRowLength; ++c) {
            const uint64_t v = sourceValue(c, r);
            std::memcpy(out + 8 * size_t(c), &v, sizeof v);
        }
        break;
    default:
        break;
    }
}

int RsTransform::rowsRemaining()
{
    return mHeight - mRow;
}

Pixa::Size RsTransform::size()
{
    return Pixa::Size(mWidth, mHeight);
}

const Pixa::DataModel* RsTransform::dataModel()
{
    return mModel.get();
}

bool RsTransform::hasSpans()
{
    return false;
}

bool RsTransform::getNextSpan(int& start, int& length)
{
    start = 0;
    length = mWidth;
    return true;
}

void RsTransform::reset() {}

int RsTransform::numSpans()
{
    return 1;
}

int RsTransform::bytesPerRow()
{
    return mBytesPerRow;
}

bool RsTransform::isValid()
{
    return rowsRemaining() > 0 && mContext != nullptr;
}
