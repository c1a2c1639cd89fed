#include "imaging/core/kernels/column_blocks_p.h"

#include "imaging/core/kernels/pixel_blocks_p.h"
#include "platform/cpu.h"

#include <cstdint>

namespace Pixa {
namespace plain {

template <class Pixel>
void copyColumnBlock(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns,
                     int line, int count, unsigned char* const* rows, std::ptrdiff_t position, int step)
{
    const ColumnBlockFrame<Pixel> frame(tile, bytesPerLine, column, columnStep, columns, line, rows, position, step);
    const std::ptrdiff_t stride = frame.stride;
    const Pixel* source = frame.first;
    // Lines a whole tile row apart defeat the hardware's prefetch: ask for the lines
    // some way ahead, so that their misses overlap.
    constexpr int kLinesAhead = 16;
    const int firstColumn = columnStep < 0 ? -(columns - 1) : 0;
    for (int k = 0; k < count; ++k, source += stride) {
        if (k + kLinesAhead < count)
            __builtin_prefetch(source + kLinesAhead * stride + firstColumn);
        const std::ptrdiff_t at = std::ptrdiff_t(step) * k;
        for (int c = 0; c < columns; ++c)
            frame.out[c][at] = source[std::ptrdiff_t(c) * columnStep];
    }
}

template void copyColumnBlock<uint8_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                       std::ptrdiff_t, int);
template void copyColumnBlock<uint16_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                        std::ptrdiff_t, int);
template void copyColumnBlock<uint32_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                        std::ptrdiff_t, int);
template void copyColumnBlock<uint64_t>(const unsigned char*, int, int, int, int, int, int, unsigned char* const*,
                                        std::ptrdiff_t, int);

}  // namespace plain

namespace {

template <class Pixel>
ColumnBlockKernel kernelOf()
{
    if constexpr (vectorKernelsBuilt()) {
        if (vectorKernelsUsable())
            return sse2::copyColumnBlock<Pixel>;
    }
    return plain::copyColumnBlock<Pixel>;
}

}  // namespace

ColumnBlockKernel columnBlockKernel(DataModelAttributes::PixelType type)
{
    switch (type) {
    case DataModelAttributes::kEightBit: return kernelOf<uint8_t>();
    case DataModelAttributes::kSixteenBit: return kernelOf<uint16_t>();
    case DataModelAttributes::kThirtyTwoBit:
#if VEXI_HAS_TWINS
        if (vectorKernelsUsable() && platform::cpuSupports(platform::kCpuAvx2))
            return avx2::copyColumnBlock32;
#endif
        return kernelOf<uint32_t>();
    case DataModelAttributes::kSixtyFourBit: return kernelOf<uint64_t>();
    default: return nullptr;
    }
}

}  // namespace Pixa
