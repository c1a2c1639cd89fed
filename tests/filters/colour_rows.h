#pragma once
// Rows for the colour-reduction tests: images of RGB words or gray levels held in memory,
// and reproducible random colours.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/values/image_pixel.h"
#include "tests/filters/row_sources.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace PixaTest {

// An image of width x (pixels / width) RGB words, rows top to bottom.
inline std::unique_ptr<GeneratedRows> rgbImage(std::vector<Pixa::RgbColor> pixels, int width,
                                               bool* deleted = nullptr)
{
    const int height = width > 0 ? int(pixels.size()) / width : 0;
    return std::make_unique<GeneratedRows>(
        Pixa::RgbModel(32), Pixa::Size(width, height),
        [pixels = std::move(pixels), width](int y, uint8_t* row) {
            for (int x = 0; x < width; ++x) {
                const Pixa::RgbColor c = pixels[size_t(y) * size_t(width) + size_t(x)];
                row[4 * x] = c.red;
                row[4 * x + 1] = c.green;
                row[4 * x + 2] = c.blue;
                row[4 * x + 3] = c.alpha;
            }
        },
        deleted);
}

// An image of gray levels in the given gray model.
inline std::unique_ptr<GeneratedRows> grayImage(std::vector<uint8_t> levels, int width,
                                                const Pixa::RgbGrayModel& model = Pixa::RgbGrayModel())
{
    const int height = int(levels.size()) / width;
    return std::make_unique<GeneratedRows>(model, Pixa::Size(width, height),
                                           [levels = std::move(levels), width](int y, uint8_t* row) {
                                               for (int x = 0; x < width; ++x)
                                                   row[x] = levels[size_t(y) * size_t(width) + size_t(x)];
                                           });
}

inline std::vector<Pixa::RgbColor> randomColors(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Pixa::RgbColor> colors;
    for (int i = 0; i < count; ++i)
        colors.emplace_back(uint8_t(random()), uint8_t(random()), uint8_t(random()), 255);
    return colors;
}

inline int squaredDistance(Pixa::RgbColor a, Pixa::RgbColor b)
{
    const int r = a.red - b.red;
    const int g = a.green - b.green;
    const int bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
}

// The nearest entry by plain search, the lowest index on ties.
inline int bruteNearest(const std::vector<Pixa::RgbColor>& palette, Pixa::RgbColor color)
{
    int best = 0;
    for (size_t i = 1; i < palette.size(); ++i)
        if (squaredDistance(palette[i], color) < squaredDistance(palette[size_t(best)], color))
            best = int(i);
    return best;
}

}  // namespace PixaTest
