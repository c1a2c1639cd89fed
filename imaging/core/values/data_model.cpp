/*
 * Describes how pixels are stored: bits per pixel, padded row length, and which tile sizes suit a
 * pixel type. The static helpers work from a pixel type or tile code alone, while a DataModel
 * fixes its type, basic pixel type and used bits at construction and derives the pixel width and
 * default tile from them.
 */
#include "imaging/core/values/data_model.h"

namespace Pixa {
namespace {

// Rounds the byte count down to a multiple of 8 after adding 7, in 64 bits so that no
// width overflows on the way; a row longer than an int can hold is clamped.
int paddedRow(int64_t bytesPlusSeven)
{
    const int64_t padded = bytesPlusSeven & ~int64_t(7);
    // The clamp value is itself a multiple of 8 (2147483640), so the alignment holds for oversized
    // rows too.
    return padded > INT32_MAX ? int(INT32_MAX & ~7) : int(padded);
}

// The tile side shrinks as pixels grow. Keep each choice within what isCompatibleTileSize accepts
// for the same type.
DataModelAttributes::TileSize defaultTileFor(DataModelAttributes::PixelType basic)
{
    switch (basic) {
    case DataModelAttributes::kOneBit:
        return DataModelAttributes::kTile512;
    case DataModelAttributes::kEightBit:
        return DataModelAttributes::kTile256;
    case DataModelAttributes::kSixteenBit:
    case DataModelAttributes::kThirtyTwoBit:
        return DataModelAttributes::kTile128;
    default:
        return DataModelAttributes::kTile64;
    }
}

}  // namespace

DataModelAttributes::~DataModelAttributes() = default;

int DataModelAttributes::bytesPerRow(int width, PixelType type)
{
    // Widening first matters: 8 * width would overflow an int from a width of 268435456 on.
    const int64_t w = width;
    switch (type) {
    case kOneBit:
        // One-bit rows are rounded up to whole bytes before padding: width 10 gives 2 bytes, then
        // 9 with the added 7, and 8 after masking. An eight-bit row of width 10 gives 17, then 16.
        return paddedRow((w + 7) / 8 + 7);
    case kEightBit:
        return paddedRow(w + 7);
    case kSixteenBit:
        return paddedRow(2 * w + 7);
    case kThirtyTwoBit:
        return paddedRow(4 * w + 7);
    case kSixtyFourBit:
        return paddedRow(8 * w + 7);
    default:
        return 0;
    }
}

int DataModelAttributes::bitsPerPixel(PixelType type)
{
    switch (type) {
    case kOneBit:
        return 1;
    case kEightBit:
        return 8;
    case kSixteenBit:
        return 16;
    case kThirtyTwoBit:
        return 32;
    case kSixtyFourBit:
        return 64;
    default:
        // Other types return their own enumerator value as the bit count.
        return type;
    }
}

void DataModelAttributes::tileSize(TileSize code, int& width, int& height)
{
    // A code out of range leaves width and height untouched, so the caller must have set them
    // beforehand.
    if (code < kTile64 || code > kTile1024)
        return;
    // Each step of the code doubles the side: 64 << 2 is 256.
    width = height = 64 << code;
}

DataModel::DataModel(DataModelType type, PixelType basic)
    : DataModel(type, basic, bitsPerPixel(basic))
{
}

DataModel::DataModel(PixelType basic, int bitsUsed) : DataModel(kGeneric, basic, bitsUsed) {}

// The other two constructors end here. The storage width comes from the basic type, not from
// bitsUsed, which may differ from it.
DataModel::DataModel(DataModelType type, PixelType basic, int bitsUsed)
    : m_dataModelType(type),
      m_basicPixelType(basic),
      m_bitsPerPixel(bitsPerPixel(basic)),
      m_bitsUsed(bitsUsed),
      m_defaultTileSize(defaultTileFor(basic))
{
}

DataModel::~DataModel() = default;

DataModelAttributes::PixelType DataModel::basicPixelType() const
{
    return m_basicPixelType;
}

int DataModel::bitsUsed() const
{
    return m_bitsUsed;
}

DataModelAttributes::DataModelType DataModel::dataModelType() const
{
    return m_dataModelType;
}

DataModelAttributes::PixelType DataModel::pixelType() const
{
    return m_basicPixelType;
}

// The caller owns the returned object and must delete it.
DataModel* DataModel::clone() const
{
    return new DataModel(m_dataModelType, m_basicPixelType, m_bitsUsed);
}

DataModelAttributes::TileSize DataModel::defaultTileSize() const
{
    return m_defaultTileSize;
}

bool DataModel::isCompatibleTileSize(TileSize code) const
{
    switch (m_basicPixelType) {
    case kOneBit:
        return code == kTile512 || code == kTile1024;
    case kEightBit:
    case kSixteenBit:
        return code >= kTile128 && code <= kTile512;
    case kThirtyTwoBit:
    case kSixtyFourBit:
        return code >= kTile64 && code <= kTile256;
    default:
        return false;
    }
}

bool DataModel::isCompatiblePixelType(PixelType type) const
{
    return type == m_basicPixelType;
}

bool DataModel::operator==(const DataModel& other) const
{
    // The pixel width and default tile follow from the basic type, so comparing them would add
    // nothing.
    return m_dataModelType == other.m_dataModelType && m_basicPixelType == other.m_basicPixelType &&
           m_bitsUsed == other.m_bitsUsed;
}

bool DataModel::operator!=(const DataModel& other) const
{
    return !(*this == other);
}

}  // namespace Pixa
