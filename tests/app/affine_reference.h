#pragma once
// A display's picture of one image entity against ImageMagick's affine distortion of the
// same pixels laid over white: where the image's pixel edges land on the picture's pixel
// edges, the reference, and their peak signal to noise.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/support/fixture_files.h"

namespace apptest {

// An image of width x height pixels attached at the drawing's origin, one drawing unit a
// pixel, turned by degrees, displayed at scale: in the window given (minimum x and y,
// maximum x and y), or in the image's extents with the margin of one picture pixel the
// display gives them.
struct AffinePlacement {
    double sx, rx, ry, sy, tx, ty;
    int width, height;
    double imageWidth, imageHeight;

    AffinePlacement(double imageWidth, double imageHeight, double degrees, double scale,
                    const double* window = nullptr)
        : imageWidth(imageWidth), imageHeight(imageHeight)
    {
        constexpr double kPi = 3.14159265358979323846;
        const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
        const double W = imageWidth, H = imageHeight;
        const double xs[4] = {0, W * c, -H * s, W * c - H * s};
        const double ys[4] = {0, W * s, H * c, W * s + H * c};
        const double margin = 1 / scale;
        double minX = *std::min_element(xs, xs + 4) - margin, maxX = *std::max_element(xs, xs + 4) + margin;
        double minY = *std::min_element(ys, ys + 4) - margin, maxY = *std::max_element(ys, ys + 4) + margin;
        if (window)
            minX = window[0], minY = window[1], maxX = window[2], maxY = window[3];
        width = int(std::ceil((maxX - minX) * scale - 1e-9));
        height = int(std::ceil((maxY - minY) * scale - 1e-9));
        // Image edge point (u, v), v down, sits in the drawing at u (c, s) + (H - v) (-s, c).
        sx = scale * c, ry = scale * s, tx = scale * (-H * s - minX);
        rx = -scale * s, sy = scale * c, ty = scale * (maxY - H * c);
    }
    void apply(double u, double v, double& x, double& y) const
    {
        x = sx * u + ry * v + tx;
        y = rx * u + sy * v + ty;
    }
    // The image edge point at the picture's point.
    void unapply(double x, double y, double& u, double& v) const
    {
        const double det = sx * sy - ry * rx;
        u = (sy * (x - tx) - ry * (y - ty)) / det;
        v = (-rx * (x - tx) + sx * (y - ty)) / det;
    }
    std::string affine() const
    {
        char text[256];
        std::snprintf(text, sizeof text, "%.12g,%.12g,%.12g,%.12g,%.12g,%.12g", sx, rx, ry, sy, tx, ty);
        return text;
    }
    // Whether the picture's pixel lies within distance picture pixels of the image's edges,
    // where the display draws the frame, or of the edges of the box of its pixels given
    // (left, top, right, bottom edges).
    bool nearEdges(int x, int y, double distance) const
    {
        const double box[4] = {0, 0, imageWidth, imageHeight};
        return nearBox(x, y, distance, box);
    }
    bool nearBox(int x, int y, double distance, const double box[4]) const
    {
        double corners[4][2];
        const double edges[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
        for (int i = 0; i < 4; ++i)
            apply(edges[i][0], edges[i][1], corners[i][0], corners[i][1]);
        for (int i = 0; i < 4; ++i) {
            const double ax = corners[i][0], ay = corners[i][1];
            const double bx = corners[(i + 1) % 4][0], by = corners[(i + 1) % 4][1];
            const double dx = bx - ax, dy = by - ay, px = x + 0.5, py = y + 0.5;
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            if (std::hypot(px - ax - t * dx, py - ay - t * dy) < distance)
                return true;
        }
        return false;
    }
};

// ImageMagick's picture, in the display's place over white, of the image that the
// arguments make (a file and what is done to it), as raw RGB; filter: "" or "-filter Point".
inline PixaTest::Bytes imageMagickPicture(const std::string& source, const std::string& filter,
                                          const AffinePlacement& at, const std::string& out)
{
    EXPECT_TRUE(PixaTest::runCommand("/usr/bin/convert " + source + " -alpha set -virtual-pixel transparent " +
                                     filter + " -define distort:viewport=" + std::to_string(at.width) + "x" +
                                     std::to_string(at.height) + "+0+0 -distort AffineProjection " + at.affine() +
                                     " -background white -flatten -depth 8 'rgb:" + out + "'"));
    return PixaTest::readFileBytes(out);
}

// Peak signal to noise of the picture against the reference, in decibels, over the pixels
// skip leaves (and not the outermost row and column). The display places a turned and
// reduced image within a pixel of ImageMagick's place, so each pixel is compared with the
// closest of the reference's pixel and its eight neighbours.
inline double neighbourPsnr(const Picture& picture, const PixaTest::Bytes& expected,
                            const std::function<bool(int, int)>& skip)
{
    double sum = 0;
    long count = 0;
    for (int y = 1; y + 1 < picture.height; ++y)
        for (int x = 1; x + 1 < picture.width; ++x) {
            if (skip(x, y))
                continue;
            const std::uint8_t* p = picture.at(x, y);
            double best = 1e9;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::uint8_t* e = &expected[(size_t(y + dy) * picture.width + size_t(x + dx)) * 3];
                    double d = 0;
                    for (int c = 0; c < 3; ++c)
                        d += double(p[c] - e[c]) * double(p[c] - e[c]);
                    best = std::min(best, d);
                }
            sum += best;
            count += 3;
        }
    const double mse = sum / double(std::max(count, 1L));
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace apptest
