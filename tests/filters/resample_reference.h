#pragma once
// A straightforward double-precision model of separable resampling, written from the
// description of the passes and sharing no code with the library: the kernels, the
// taps of each output position and the accumulation of the samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace PixaTest::Reference {

inline double support(int kernel)
{
    switch (kernel) {
    case 1:
    case 2:
        return 1.0;
    case 3:
        return 1.5;
    case 4:
    case 6:
        return 2.0;
    default:
        return 3.0;
    }
}

inline double weight(int kernel, double x)
{
    const double t = std::fabs(x);
    const auto sinc = [](double u) { return u == 0 ? 1.0 : std::sin(3.141592653589793 * u) / (3.141592653589793 * u); };
    switch (kernel) {
    case 1:
        return t < 1 ? 1 - t : 0;
    case 2:
        return t < 1 ? (2 * t - 3) * (t * t) + 1 : 0;
    case 3:
        return t < 0.5 ? 0.75 - t * t : t < 1.5 ? 0.5 * ((t - 1.5) * (t - 1.5)) : 0;
    case 4:
        return t < 1 ? 0.5 * (t * t * t) - t * t + 2.0 / 3.0 : t < 2 ? (2 - t) * (2 - t) * (2 - t) / 6 : 0;
    case 6:
        return t < 1   ? (7 * (t * t * t) - 12 * (t * t) + 16.0 / 3.0) / 6
               : t < 2 ? (-7.0 / 3.0 * (t * t * t) + 12 * (t * t) - 20 * t + 32.0 / 3.0) / 6
                       : 0;
    default:
        return t < 3 ? sinc(t) * sinc(t / 3) : 0;
    }
}

struct Tap {
    float weight;
    int pixel;
    bool operator==(const Tap&) const = default;
};

// The taps of output position i. Both passes centre output pixel i on the source where
// pixel centres meet, (i + 0.5) / scale - 0.5, as ImageMagick and Pillow do; the
// horizontal table drops weights up to 1e-4, the vertical pass up to 1e-6.
inline std::vector<Tap> taps(int kernel, double scale, int size, int i, bool vertical)
{
    double f = support(kernel);
    if (f >= size)
        f = size;
    const double inverse = 1 / scale;
    const double w = scale < 1 ? (vertical ? f * inverse : f / scale) : f;
    const double centre = vertical ? (i + 0.5) / scale - 0.5 : (i + 0.5) * inverse - 0.5;
    const double threshold = vertical ? 0.000001 : 0.0001;
    std::vector<Tap> list;
    for (int j = int(std::floor(centre - w + 1)); j <= int(std::floor(centre + w)); ++j) {
        const double value = scale < 1 ? weight(kernel, (centre - j) * (1 / inverse)) * (1 / inverse)
                                       : weight(kernel, centre - j);
        if (!(std::fabs(value) > threshold))
            continue;
        int pixel = j < 0 ? -j - 1 : j >= size ? 2 * size - j - 1 : j;
        list.push_back({float(value), std::clamp(pixel, 0, size - 1)});
    }
    if (list.empty())
        list.push_back({1.0f, std::clamp(int(std::floor(centre + 0.5)), 0, size - 1)});
    return list;
}

inline uint8_t sample(double accumulator)
{
    const double t = std::trunc(accumulator);
    return uint8_t(std::clamp(t, 0.0, 255.0));
}

// An image of interleaved 8-bit samples, channels per pixel.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<uint8_t> samples;

    uint8_t at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * channels + c]; }
    uint8_t& at(int x, int y, int c) { return samples[(size_t(y) * width + x) * channels + c]; }
};

inline Image blank(int width, int height, int channels)
{
    return Image{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
}

// Each sample: the first tap's product plus 0.5, then the other taps' products in order.
inline Image resampleX(const Image& in, int targetWidth, int kernel)
{
    Image out = blank(targetWidth, in.height, in.channels);
    const double scale = double(targetWidth) / in.width;
    for (int i = 0; i < targetWidth; ++i) {
        const std::vector<Tap> list = taps(kernel, scale, in.width, i, false);
        for (int y = 0; y < in.height; ++y)
            for (int c = 0; c < in.channels; ++c) {
                double acc = in.at(list[0].pixel, y, c) * double(list[0].weight) + 0.5;
                for (size_t k = 1; k < list.size(); ++k)
                    acc += in.at(list[k].pixel, y, c) * double(list[k].weight);
                out.at(i, y, c) = sample(acc);
            }
    }
    return out;
}

inline Image resampleY(const Image& in, int targetHeight, int kernel, int firstRow = 0, int step = 1)
{
    Image out = blank(in.width, targetHeight, in.channels);
    const double scale = double(targetHeight) / in.height;
    for (int r = firstRow; r < targetHeight; r += step) {
        const std::vector<Tap> list = taps(kernel, scale, in.height, r, true);
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < in.channels; ++c) {
                double acc = in.at(x, list[0].pixel, c) * double(list[0].weight) + 0.5;
                for (size_t k = 1; k < list.size(); ++k)
                    acc += in.at(x, list[k].pixel, c) * double(list[k].weight);
                out.at(x, r, c) = sample(acc);
            }
    }
    return out;
}

}  // namespace PixaTest::Reference
