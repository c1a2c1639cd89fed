/*
 * Builds row providers from literal bytes or colours and turns an RGB row back into colours, so
 * that a test can state both input and expected output as values. The makers return a new object
 * that the caller, or the filter it is passed to, must take over. Gray, palette and RGB inputs
 * take their width from the first row, so all rows have to be equally long.
 */
#pragma once
// Inputs for the tone and colour filter tests: rows of each data model held in memory.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/filters/row_sources.h"
#include "tests/pipeline/fake_rows.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace PixaTest {

inline MemoryRows* grayRows(std::vector<Bytes> rows, bool* deleted = nullptr)
{
    const int width = rows.empty() ? 0 : int(rows[0].size());
    return new MemoryRows(Pixa::RgbGrayModel(), width, std::move(rows), deleted);
}

inline MemoryRows* rgbRows(std::vector<std::vector<Pixa::RgbColor>> colors, bool* deleted = nullptr)
{
    std::vector<Bytes> rows;
    for (const auto& row : colors) {
        Bytes bytes(4 * row.size());
        for (size_t x = 0; x < row.size(); ++x) {
            // Pixel x occupies bytes 4x to 4x + 3 as red, green, blue, alpha, the order colorsOf
            // reads back.
            bytes[4 * x] = row[x].red;
            bytes[4 * x + 1] = row[x].green;
            bytes[4 * x + 2] = row[x].blue;
            bytes[4 * x + 3] = row[x].alpha;
        }
        rows.push_back(bytes);
    }
    const int width = colors.empty() ? 0 : int(colors[0].size());
    return new MemoryRows(Pixa::RgbModel(), width, std::move(rows), deleted);
}

inline MemoryRows* paletteRows(std::vector<Pixa::RgbColor> palette, std::vector<Bytes> rows)
{
    const int width = rows.empty() ? 0 : int(rows[0].size());
    return new MemoryRows(Pixa::RgbPaletteModel(int(palette.size()), palette.data()), width, std::move(rows));
}

inline MemoryRows* bitonalRows(int width, std::vector<Bytes> rows)
{
    // The width is given because the bytes cannot tell it: two bytes may hold 9 to 16 pixels.
    return new MemoryRows(Pixa::BitonalModel(), width, std::move(rows));
}

// A layout without colours: the filters that need colours refuse it.
inline MemoryRows* sixteenBitRows(int width, int height)
{
    // Two bytes per pixel, each 7, make every pixel 0x0707.
    return new MemoryRows(Pixa::DataModel(Pixa::DataModelAttributes::kSixteenBit, 16), width,
                          std::vector<Bytes>(size_t(height), Bytes(size_t(2 * width), 7)));
}

// The colours of the first width pixels of an RGB row.
inline std::vector<Pixa::RgbColor> colorsOf(const Bytes& row, int width)
{
    std::vector<Pixa::RgbColor> colors;
    for (int x = 0; x < width; ++x)
        colors.emplace_back(row[4 * size_t(x)], row[4 * size_t(x) + 1], row[4 * size_t(x) + 2], row[4 * size_t(x) + 3]);
    return colors;
}

}  // namespace PixaTest
