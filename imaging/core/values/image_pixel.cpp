/*
 * Zeroes a pixel in place by clearing just the low bits of value that its type occupies, leaving
 * the higher bits alone. An eight-bit pixel holding 0x1234 becomes 0x1200.
 */
#include "imaging/core/values/image_pixel.h"

namespace Pixa {

ImagePixel& ImagePixel::setToZero()
{
    switch (type) {
    case DataModelAttributes::kOneBit:
    case DataModelAttributes::kEightBit:
    case DataModelAttributes::kBitonal:
    case DataModelAttributes::kGray:
    case DataModelAttributes::kPalette:
        value &= ~uint64_t(0xFF);
        break;
    case DataModelAttributes::kSixteenBit:
        value &= ~uint64_t(0xFFFF);
        break;
    case DataModelAttributes::kThirtyTwoBit:
    case DataModelAttributes::kRgb:
        value &= ~uint64_t(0xFFFFFFFF);
        break;
    case DataModelAttributes::kSixtyFourBit:
        value = 0;
        break;
    // Types not listed keep their value.
    default:
        break;
    }
    return *this;
}

}  // namespace Pixa
