#pragma once
// The asymmetric gradient the display tests show: red along x, green along y, blue from
// both, so that a flip or a transposition shows. Answers carry it resampled by nearest
// pixel through the request's transform, transparent outside the image.
#include <array>
#include <cmath>
#include <cstdint>

#include "host/drpxsobj/scan_lines.h"

namespace apptest {

inline std::array<std::uint8_t, 3> gradientAt(int x, int y, int w, int h)
{
    return {std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 255 / (h - 1)), std::uint8_t((x + 3 * y) * 9 % 256)};
}

// A new answer (rows with new[]) for the request's rectangle; toImage takes the request's
// pixels to the image's.
inline DrGiSentScanLines* gradientAnswer(const DrGiRequestScanLines& request, const DrGeMatrix2d& toImage, int w,
                                         int h, std::uint8_t alpha = 255)
{
    const int width = request.pixelMaxX - request.pixelMinX + 1;
    const int height = request.pixelMaxY - request.pixelMinY + 1;
    if (width <= 0 || height <= 0 || w < 2 || h < 2)
        return nullptr;
    auto* answer = new DrGiSentScanLines;
    answer->imageId = request.imageId;
    answer->rowBytes = 4 * width;
    answer->bufferBytes = answer->rowBytes * height;
    answer->pixelBuffer = new std::uint8_t[size_t(answer->bufferBytes)]();
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            DrGePoint2d p(i, j);
            p.transformBy(toImage);
            const long x = std::lround(p.x), y = std::lround(p.y);
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            const auto c = gradientAt(int(x), int(y), w, h);
            std::uint8_t* out = answer->pixelBuffer + j * answer->rowBytes + i * 4;
            out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = alpha;
        }
    answer->status = 0;
    return answer;
}

}  // namespace apptest
