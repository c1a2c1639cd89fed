/*
 * Blends RGBA rows at a constant level through two lookup tables, one scaling source colours by
 * level and one scaling destination colours by 255 - level. The row splitters and the blenders
 * both hold such weights and end in blendRun, except fill, which has a single source colour and
 * its own loop. Destination alpha is left as it was. The splitters need setSource before split,
 * because they read from the row it stores.
 */
#include "imaging/core/kernels/rgba_blend_kernels_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace Pixa;

namespace {

constexpr int kAlpha = 3;  // byte of a pixel after red, green, blue

// The sum is formed in int, so 200 + 100 gives 255 instead of wrapping to 44.
uint8_t saturatedSum(int a, int b)
{
    return uint8_t(std::min(255, a + b));
}

// Blends count pixels of source, read with step +1 or -1 pixels, into destination.
template <bool skipClear>
void blendRun(const RgbaBlendWeights& w, uint8_t* destination, const uint8_t* source,
              std::ptrdiff_t step, int count)
{
    // Source alpha serves only for the skip test and does not scale the colours; a pixel with
    // alpha 1 is blended as fully as one with 255.
    for (int k = 0; k < count; ++k, destination += 4, source += 4 * step) {
        if (skipClear && source[kAlpha] == 0)
            continue;
        for (int i = 0; i < 3; ++i)
            destination[i] = saturatedSum(w.source[source[i]], w.destination[destination[i]]);
    }
}

// trunc(((v / 255) * (level / 255)) * 255) in double precision, in exactly that order:
// stored images depend on the values that fall one short (level 255 maps 33 to 32).
void buildTable(uint8_t* table, int level)
{
    // At level 128, v = 200 gives 100.39 and is stored as 100; at the opposite level 127, v = 100
    // gives 49.8 and is stored as 49. Blending those two values yields 149.
    const double c = 1.0 / 255.0;
    const double weight = std::clamp(level, 0, 255) * c;
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::clamp(std::trunc(v * c * weight * 255.0), 0.0, 255.0));
}

}  // namespace

RgbaBlendWeights::RgbaBlendWeights(int level)
{
    buildTable(source, level);
    // 255 - level in 64 bits, so that no level overflows on the way to the clamp.
    buildTable(destination, int(std::clamp<int64_t>(255 - int64_t(level), 0, 255)));
}

RgbaBlendRowSplitter::RgbaBlendRowSplitter(int lineOrder, int level)
    : m_weights(level), m_lineOrder(lineOrder)
{
}

void RgbaBlendRowSplitter::setSource(const void* row, int width)
{
    // Only the pointer is kept, so the row must stay valid until the last split that reads it.
    m_row = static_cast<const uint8_t*>(row);
    m_width = width;
}

void RgbaBlendRowSplitter::setDestinationLine(int, int) {}

template <bool skipClear>
void RgbaBlendRowSplitter::blendSplit(void* destination, int destinationStart, int sourceStart,
                                      int count) const
{
    uint8_t* d = static_cast<uint8_t*>(destination) + 4 * std::ptrdiff_t(destinationStart);
    // Mirrored reading starts at the far end and steps back: with a width of 10 and sourceStart 2
    // it begins at pixel 7, then takes 6 and 5. The width from setSource matters only there.
    if (m_lineOrder == kRowOrder)
        blendRun<skipClear>(m_weights, d, m_row + 4 * std::ptrdiff_t(sourceStart), 1, count);
    else
        blendRun<skipClear>(m_weights, d, m_row + 4 * (std::ptrdiff_t(m_width) - 1 - sourceStart),
                            -1, count);
}

void RgbaBlendRowSplitter::split(void* destination, int destinationStart, int sourceStart,
                                 int count)
{
    blendSplit<false>(destination, destinationStart, sourceStart, count);
}

// The key stays unnamed because clear pixels are recognised by an alpha byte of 0, not by
// comparison with it.
RgbaTransparentBlendRowSplitter::RgbaTransparentBlendRowSplitter(int lineOrder, int level,
                                                                 const ImagePixel&)
    : RgbaBlendRowSplitter(lineOrder, level)
{
}

void RgbaTransparentBlendRowSplitter::split(void* destination, int destinationStart,
                                            int sourceStart, int count)
{
    blendSplit<true>(destination, destinationStart, sourceStart, count);
}

RgbaBlender::RgbaBlender(int level) : m_weights(level) {}

void RgbaBlender::copy(void* destination, int destinationStart, const void* source,
                       int sourceStart, int count)
{
    blendRun<false>(m_weights, static_cast<uint8_t*>(destination) + 4 * std::ptrdiff_t(destinationStart),
                    static_cast<const uint8_t*>(source) + 4 * std::ptrdiff_t(sourceStart), 1, count);
}

void RgbaBlender::fill(void* destination, int start, const ImagePixel& value, int count)
{
    const uint32_t colour = uint32_t(value.value);
    // The source share is the same for the whole run, so it is looked up once. Red is the lowest
    // byte of the value, and its top byte is ignored.
    const uint8_t share[3] = {m_weights.source[colour & 0xFF], m_weights.source[colour >> 8 & 0xFF],
                              m_weights.source[colour >> 16 & 0xFF]};
    uint8_t* d = static_cast<uint8_t*>(destination) + 4 * std::ptrdiff_t(start);
    for (int k = 0; k < count; ++k, d += 4)
        for (int i = 0; i < 3; ++i)
            d[i] = saturatedSum(share[i], m_weights.destination[d[i]]);
}

RgbaTransparentBlender::RgbaTransparentBlender(int level, const ImagePixel&) : RgbaBlender(level) {}

void RgbaTransparentBlender::copy(void* destination, int destinationStart, const void* source,
                                  int sourceStart, int count)
{
    // The true argument is the one difference from RgbaBlender::copy: source pixels with alpha 0
    // leave the destination untouched.
    blendRun<true>(m_weights, static_cast<uint8_t*>(destination) + 4 * std::ptrdiff_t(destinationStart),
                   static_cast<const uint8_t*>(source) + 4 * std::ptrdiff_t(sourceStart), 1, count);
}
