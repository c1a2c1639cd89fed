#pragma once
// Several neighbouring columns of a tile into as many rows in one pass down the tile: a
// line of the tile is read once for all of them instead of once for each, which is what
// makes a column read cost about what a row read costs.

#include "imaging/core/values/data_model.h"

#include <cstddef>

namespace Pixa {

// Copies lines line .. line + count - 1 of columns column, column + columnStep, ... (one
// per row, columns of them) of a tile whose lines lie bytesPerLine apart into rows[c], at
// pixel position, position + step, ... (step +1 or -1).
using ColumnBlockKernel = void (*)(const unsigned char* tile, int bytesPerLine, int column, int columnStep,
                                   int columns, int line, int count, unsigned char* const* rows,
                                   std::ptrdiff_t position, int step);

// Null for one-bit pixels, whose columns share bytes, and for unknown types. The widest
// twin that may run (AVX2 for 32-bit pixels, SSE2), else the plain form; all give the
// same bytes.
ColumnBlockKernel columnBlockKernel(DataModelAttributes::PixelType type);

// The rows and lines of one call, for every form of the kernel, and the pixel-by-pixel
// copy that the vector forms leave to what does not fill their squares.
template <class Pixel>
struct ColumnBlockFrame {
    static constexpr int kMostColumns = 64;

    ColumnBlockFrame(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns, int line,
                     unsigned char* const* rows, std::ptrdiff_t position, int step)
        : stride(bytesPerLine / std::ptrdiff_t(sizeof(Pixel))),
          first(reinterpret_cast<const Pixel*>(tile) + std::ptrdiff_t(line) * stride + column),
          columnStep(columnStep),
          columns(columns),
          step(step)
    {
        for (int c = 0; c < columns; ++c)
            out[c] = reinterpret_cast<Pixel*>(rows[c]) + position;
    }

    // Columns fromColumn .. columns - 1 of lines fromLine .. toLine - 1.
    void copyPixels(int fromColumn, int fromLine, int toLine) const
    {
        for (int k = fromLine; k < toLine; ++k) {
            const Pixel* source = first + std::ptrdiff_t(k) * stride;
            for (int c = fromColumn; c < columns; ++c)
                out[c][std::ptrdiff_t(step) * k] = source[std::ptrdiff_t(c) * columnStep];
        }
    }

    std::ptrdiff_t stride;
    const Pixel* first;
    int columnStep;
    int columns;
    int step;
    Pixel* out[kMostColumns];
};

namespace plain {
template <class Pixel>
void copyColumnBlock(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns, int line,
                     int count, unsigned char* const* rows, std::ptrdiff_t position, int step);
}  // namespace plain

namespace sse2 {
template <class Pixel>
void copyColumnBlock(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns, int line,
                     int count, unsigned char* const* rows, std::ptrdiff_t position, int step);
}  // namespace sse2

namespace avx2 {
void copyColumnBlock32(const unsigned char* tile, int bytesPerLine, int column, int columnStep, int columns, int line,
                       int count, unsigned char* const* rows, std::ptrdiff_t position, int step);
}  // namespace avx2

}  // namespace Pixa
