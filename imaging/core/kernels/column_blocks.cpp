#include "imaging/core/kernels/column_blocks_p.h"

#include <cstdint>

namespace Pixa {
namespace {

template <class Pixel>
void copyColumnBlock(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns,
                     int line, int count, unsigned char* const* rows, std::ptrdiff_t position, int step)
{
    constexpr int kMostColumns = 64;
    Pixel* out[kMostColumns];
    for (int c = 0; c < columns; ++c)
        out[c] = reinterpret_cast<Pixel*>(rows[c]) + position;
    const std::ptrdiff_t stride = bytesPerLine / std::ptrdiff_t(sizeof(Pixel));
    const Pixel* source = reinterpret_cast<const Pixel*>(tile) + std::ptrdiff_t(line) * stride + column;
    // Lines a whole tile row apart defeat the hardware's prefetch: ask for the lines
    // some way ahead, so that their misses overlap.
    constexpr int kLinesAhead = 16;
    const int firstColumn = columnStep < 0 ? -(columns - 1) : 0;
    for (int k = 0; k < count; ++k, source += stride) {
        if (k + kLinesAhead < count)
            __builtin_prefetch(source + kLinesAhead * stride + firstColumn);
        const std::ptrdiff_t at = std::ptrdiff_t(step) * k;
        for (int c = 0; c < columns; ++c)
            out[c][at] = source[std::ptrdiff_t(c) * columnStep];
    }
}

}  // namespace

ColumnBlockKernel columnBlockKernel(DataModelAttributes::PixelType type)
{
    switch (type) {
    case DataModelAttributes::kEightBit: return copyColumnBlock<uint8_t>;
    case DataModelAttributes::kSixteenBit: return copyColumnBlock<uint16_t>;
    case DataModelAttributes::kThirtyTwoBit: return copyColumnBlock<uint32_t>;
    case DataModelAttributes::kSixtyFourBit: return copyColumnBlock<uint64_t>;
    default: return nullptr;
    }
}

}  // namespace Pixa
