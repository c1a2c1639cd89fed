// The factories: which concrete kernel serves a pixel width, line order and transparency.
#include "imaging/core/kernels/pixel_kernels.h"

#include "imaging/core/kernels/one_bit_kernels_p.h"
#include "imaging/core/kernels/rgba_blend_kernels_p.h"
#include "imaging/core/kernels/row_shearers_p.h"
#include "imaging/core/kernels/wide_pixel_kernels_p.h"

#include <bit>

namespace Pixa {

// The factories below return concrete kernels in a unique_ptr to one of these bases, so kernels
// are deleted through the destructors defined here.
RowStitcher::~RowStitcher() = default;
RowSplitter::~RowSplitter() = default;
PixelCopier::~PixelCopier() = default;
PixelColumnCopier::~PixelColumnCopier() = default;
RowShearer::~RowShearer() = default;

namespace {

using PixelType = DataModelAttributes::PixelType;

bool knownLineOrder(int lineOrder)
{
    // Relies on the line order constants forming one range that starts at kRowOrder and ends at
    // kMirroredColumnOrder. The factories that ask this return null for a value outside it.
    return lineOrder >= kRowOrder && lineOrder <= kMirroredColumnOrder;
}

bool isColumnOrder(int lineOrder)
{
    // Column orders lie at the upper end of the range, so one comparison separates them from the
    // row orders. A value beyond the range would pass as well, so callers run knownLineOrder
    // first.
    return lineOrder >= kColumnOrder;
}

// Calls make with a pixel of the width of a byte-wide type; null for any other type.
template <class Make>
auto forWidePixel(PixelType type, Make make) -> decltype(make(uint8_t()))
{
    // The argument given to make is a type tag; its value, zero, carries nothing. The return type
    // comes from the uint8_t call, so the other widths must return the same type, which is why the
    // callers' lambdas spell out a unique_ptr to the base. kOneBit lands in the default branch and
    // has to be handled before the call.
    switch (type) {
    case DataModelAttributes::kEightBit:
        return make(uint8_t());
    case DataModelAttributes::kSixteenBit:
        return make(uint16_t());
    case DataModelAttributes::kThirtyTwoBit:
        return make(uint32_t());
    case DataModelAttributes::kSixtyFourBit:
        return make(uint64_t());
    default:
        return nullptr;
    }
}

// The alpha byte of an RGBA pixel read as one native word.
static_assert(std::endian::native == std::endian::little, "RGBA words are little-endian");
// The fourth byte of a pixel is the top byte of the word: bytes 10 20 30 FF in memory read as
// 0xFF302010.
constexpr uint32_t kAlphaMask = 0xFF000000u;

}  // namespace

std::unique_ptr<RowStitcher> RowStitcher::create(PixelType type, int lineOrder, bool transparent,
                                                 const ImagePixel*)
{
    // Stitching has no transparent form, so such a request gives null whatever the key, which is
    // not even named.
    if (transparent || !knownLineOrder(lineOrder))
        return nullptr;
    if (type == DataModelAttributes::kOneBit) {
        if (isColumnOrder(lineOrder))
            return std::make_unique<OneBitColumnRowStitcher>(lineOrder);
        if (lineOrder == kRowOrder)
            return std::make_unique<OneBitLeftRightRowStitcher>();
        return std::make_unique<OneBitRightLeftRowStitcher>();
    }
    return forWidePixel(type, [&](auto pixel) -> std::unique_ptr<RowStitcher> {
        using Pixel = decltype(pixel);
        // Row direction is fixed as a template argument, so those kernels take no lineOrder. The
        // column kernel receives it at run time instead. Testing for columns first leaves just the
        // row orders for the lines below.
        if (isColumnOrder(lineOrder))
            return std::make_unique<WidePixels::ColumnRowStitcher<Pixel>>(lineOrder);
        if (lineOrder == kRowOrder)
            return std::make_unique<WidePixels::RowStitcherOf<Pixel, false>>();
        return std::make_unique<WidePixels::RowStitcherOf<Pixel, true>>();
    });
}

std::unique_ptr<RowSplitter> RowSplitter::create(PixelType type, int lineOrder, bool transparent,
                                                 const ImagePixel& key)
{
    if (!knownLineOrder(lineOrder))
        return nullptr;
    const bool column = isColumnOrder(lineOrder);
    // The one-bit splitters are made without the key; the wide transparent ones below receive its
    // value.
    if (type == DataModelAttributes::kOneBit) {
        if (column && transparent)
            return std::make_unique<OneBitTransparentColumnRowSplitter>(lineOrder);
        if (column)
            return std::make_unique<OneBitColumnRowSplitter>(lineOrder);
        if (transparent)
            return std::make_unique<OneBitTransparentRowSplitter>(lineOrder);
        return std::make_unique<OneBitRowSplitter>(lineOrder);
    }
    return forWidePixel(type, [&](auto pixel) -> std::unique_ptr<RowSplitter> {
        using Pixel = decltype(pixel);
        // Cut to the pixel's width so that it can be compared with whole pixels: a key value of
        // 0x1FF becomes 0xFF for eight-bit pixels.
        const Pixel keyPixel = Pixel(key.value);
        if (column && transparent)
            return std::make_unique<WidePixels::TransparentColumnRowSplitter<Pixel>>(lineOrder,
                                                                                    keyPixel);
        if (column)
            return std::make_unique<WidePixels::ColumnRowSplitter<Pixel>>(lineOrder);
        if (transparent)
            return std::make_unique<WidePixels::RowSplitterOf<Pixel, true>>(lineOrder, keyPixel);
        return std::make_unique<WidePixels::RowSplitterOf<Pixel, false>>(lineOrder);
    });
}

std::unique_ptr<RowSplitter> RowSplitter::createBlend(int lineOrder, int level, bool transparent,
                                                      const ImagePixel& key)
{
    // A row blend cannot walk down a column: refused rather than written along a row.
    if (lineOrder != kRowOrder && lineOrder != kMirroredRowOrder)
        return nullptr;
    // There is no pixel type to check here: the blend splitters step four bytes per pixel, so the
    // caller must bring 32-bit RGBA rows. The transparent one ignores key and skips source pixels
    // whose alpha byte is 0.
    if (transparent)
        return std::make_unique<RgbaTransparentBlendRowSplitter>(lineOrder, level, key);
    return std::make_unique<RgbaBlendRowSplitter>(lineOrder, level);
}

std::unique_ptr<PixelCopier> PixelCopier::construct(PixelType type, bool transparent,
                                                    const ImagePixel* key)
{
    if (type == DataModelAttributes::kOneBit) {
        if (transparent)
            return std::make_unique<OneBitTransparentPixelCopier>();
        return std::make_unique<OneBitPixelCopier>();
    }
    // One-bit copiers have returned by now, so they work without a key. The transparent branches
    // below dereference key, which makes this test necessary before them.
    if (transparent && !key)
        return nullptr;
    // The type of the key, not just its value, decides here. For a kRgb key the copier is given 0
    // and the alpha mask, and key->value is not used; other key types go on to the copier made
    // from that value.
    if (transparent && type == DataModelAttributes::kThirtyTwoBit &&
        key->type == DataModelAttributes::kRgb)
        return std::make_unique<RgbaTransparentPixelCopier>(0, kAlphaMask);
    return forWidePixel(type, [&](auto pixel) -> std::unique_ptr<PixelCopier> {
        using Pixel = decltype(pixel);
        if (transparent)
            return std::make_unique<WidePixels::TransparentPixelCopier<Pixel>>(Pixel(key->value));
        return std::make_unique<WidePixels::PixelCopier<Pixel>>();
    });
}

std::unique_ptr<PixelCopier> PixelCopier::createBlender(int level, bool transparent,
                                                        const ImagePixel& key)
{
    // Does not return null, unlike construct. A level outside 0..255 is accepted, since the weight
    // tables clamp it.
    if (transparent)
        return std::make_unique<RgbaTransparentBlender>(level, key);
    return std::make_unique<RgbaBlender>(level);
}

std::unique_ptr<PixelColumnCopier> PixelColumnCopier::create(PixelType type, int lineOrder)
{
    if (!knownLineOrder(lineOrder))
        return nullptr;
    if (type == DataModelAttributes::kOneBit)
        return std::make_unique<OneBitColumnPixelCopier>(lineOrder);
    return forWidePixel(type, [&](auto pixel) -> std::unique_ptr<PixelColumnCopier> {
        return std::make_unique<WidePixels::ColumnPixelCopier<decltype(pixel)>>(lineOrder);
    });
}

std::unique_ptr<RowShearer> RowShearer::create(PixelType type, int width, bool eager)
{
    // Says only that the vector code was built for the target; the tests below also ask whether
    // the processor may run it.
    const bool vectors = vectorKernelsBuilt();
    if (type == DataModelAttributes::kEightBit) {
        // The wider vectors are tried first. A width of 600 without eager misses the 1280 limit
        // but meets the 512 one, so it gets the MMX shearer if MMX is usable. With eager, 300 is
        // already enough for SSE2. At 256 or less the plain shearer is used regardless of eager.
        if (vectors && sse2Usable() && width > 256 && (eager || width >= 1280))
            return std::make_unique<EightBitRowSSE2Shearer>(width);
        if (vectors && mmxUsable() && width > 256 && (eager || width >= 512))
            return std::make_unique<EightBitRowMMXShearer>(width);
        return std::make_unique<EightBitRowShearer>(width);
    }
    if (type == DataModelAttributes::kThirtyTwoBit) {
        // A width of 100 takes the MMX shearer only when eager; from 512 on eager makes no
        // difference.
        if (vectors && mmxUsable() && width > 64 && (eager || width >= 512))
            return std::make_unique<ThirtyTwoBitRowMMXShearer>(width);
        return std::make_unique<ThirtyTwoBitRowShearer>(width);
    }
    // Other pixel types have no shearer, so callers must be ready for null.
    return nullptr;
}

}  // namespace Pixa
