// The example a new user runs: planora loads the object enabler, attaches the build's tiled
// TIFF turned by 15 degrees and displays it at a quarter of its size. The picture matches
// ImageMagick's affine distortion of the same TIFF laid over white, filtered and, for a
// QUICK display, point-sampled.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "test_paths.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWidth = 1600, kHeight = 1200, kDegrees = 15, kScale = 0.25;

using apptest::slurp;

// The display's picture of the image: where the image's pixel edges land on the picture's
// pixel edges (ImageMagick's coordinates), and the picture's size. The display shows the
// drawn extents with a margin of one picture pixel.
struct Placement {
    double sx, rx, ry, sy, tx, ty;
    int width, height;

    Placement()
    {
        const double c = std::cos(kDegrees * kPi / 180), s = std::sin(kDegrees * kPi / 180);
        const double xs[4] = {0, kWidth * c, -kHeight * s, kWidth * c - kHeight * s};
        const double ys[4] = {0, kWidth * s, kHeight * c, kWidth * s + kHeight * c};
        const double margin = 1 / kScale;
        const double minX = *std::min_element(xs, xs + 4) - margin, maxX = *std::max_element(xs, xs + 4) + margin;
        const double minY = *std::min_element(ys, ys + 4) - margin, maxY = *std::max_element(ys, ys + 4) + margin;
        width = int(std::ceil((maxX - minX) * kScale - 1e-9));
        height = int(std::ceil((maxY - minY) * kScale - 1e-9));
        // Image edge point (u, v), v down, sits in the drawing at u (c, s) + (H - v) (-s, c).
        sx = kScale * c, ry = kScale * s, tx = kScale * (-kHeight * s - minX);
        rx = -kScale * s, sy = kScale * c, ty = kScale * (maxY - kHeight * c);
    }
    void apply(double u, double v, double& x, double& y) const
    {
        x = sx * u + ry * v + tx;
        y = rx * u + sy * v + ty;
    }
    std::string affine() const
    {
        char text[256];
        std::snprintf(text, sizeof text, "%.12g,%.12g,%.12g,%.12g,%.12g,%.12g", sx, rx, ry, sy, tx, ty);
        return text;
    }
};

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

class ExampleDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::runCommand("ln -s '" VEXI_BUILD_DIR "/examples/display-tiff.tif' '" +
                                         folder.file("display-tiff.tif") + "'"));
    }

    // Runs a script in the test's folder; its standard error.
    std::string run(const std::string& script)
    {
        const std::string command = "cd '" + folder.path() + "' && " PLANORA_EXE " --script '" + script +
                                    "' > out.txt 2> err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(folder.file("out.txt"));
        return slurp(folder.file("err.txt"));
    }

    // ImageMagick's picture of the TIFF in the display's place, over white.
    PixaTest::Bytes reference(const std::string& filter, const Placement& at)
    {
        const std::string out = folder.file("reference.rgb");
        EXPECT_TRUE(PixaTest::runCommand(
            "/usr/bin/convert '" + folder.file("display-tiff.tif") + "' -alpha set -virtual-pixel transparent " +
            filter + " -define distort:viewport=" + std::to_string(at.width) + "x" + std::to_string(at.height) +
            "+0+0 -distort AffineProjection " + at.affine() + " -background white -flatten -depth 8 'rgb:" + out +
            "'"));
        return PixaTest::readFileBytes(out);
    }

    // Peak signal to noise of the picture against the reference, in decibels, leaving out
    // the frame the display draws along the image's edges. The painter places a turned and
    // reduced image within a pixel of ImageMagick's place, so each pixel is compared with
    // the closest of the reference's pixel and its eight neighbours.
    static double psnr(const apptest::Picture& picture, const PixaTest::Bytes& expected, const Placement& at)
    {
        double corners[4][2];
        const double edges[4][2] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
        for (int i = 0; i < 4; ++i)
            at.apply(edges[i][0], edges[i][1], corners[i][0], corners[i][1]);
        double sum = 0;
        long count = 0;
        for (int y = 1; y + 1 < picture.height; ++y)
            for (int x = 1; x + 1 < picture.width; ++x) {
                bool nearFrame = false;
                for (int i = 0; i < 4; ++i)
                    nearFrame = nearFrame || distanceToSegment(x + 0.5, y + 0.5, corners[i][0], corners[i][1],
                                                               corners[(i + 1) % 4][0], corners[(i + 1) % 4][1]) < 2;
                if (nearFrame)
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

    PixaTest::TemporaryFolder folder;
};

TEST_F(ExampleDisplay, TheTurnedTiffMatchesImageMagicksAffineDistortion)
{
    const Placement at;
    EXPECT_EQ(run(VEXI_EXAMPLES_DIR "/display-tiff.scr"), "");
    apptest::Picture picture = apptest::readWithPillow(folder.file("display-tiff.png"));
    ASSERT_EQ(picture.width, at.width);
    ASSERT_EQ(picture.height, at.height);
    const PixaTest::Bytes expected = reference("", at);
    ASSERT_EQ(expected.size(), picture.rgb.size());
    // The display resamples with a Bell kernel, ImageMagick's distortion with its own
    // elliptical filter: they agree closely, not exactly (some 33 dB).
    EXPECT_GT(psnr(picture, expected, at), 30.0);

    // A QUICK display samples the nearest pixel, as ImageMagick's point filter does; the
    // two round a few sample positions on the grid's edges differently.
    std::string script = slurp(VEXI_EXAMPLES_DIR "/display-tiff.scr");
    const std::string display = "DISPLAY display-tiff.png SCALE 0.25";
    ASSERT_NE(script.find(display), std::string::npos);
    script.replace(script.find(display), display.size(), "DISPLAY quick.png SCALE 0.25 QUICK");
    std::ofstream(folder.file("quick.scr")) << script;
    EXPECT_EQ(run(folder.file("quick.scr")), "");
    apptest::Picture quick = apptest::readWithPillow(folder.file("quick.png"));
    ASSERT_EQ(quick.width, at.width);
    ASSERT_EQ(quick.height, at.height);
    const PixaTest::Bytes point = reference("-filter Point", at);
    EXPECT_GT(psnr(quick, point, at), 22.0);  // some 25 dB
    // Quick and filtered pictures are not the same picture: sampling makes no new colours.
    EXPECT_NE(quick.rgb, picture.rgb);
    auto colours = [](const apptest::Picture& p) {
        std::set<std::uint32_t> seen;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
            seen.insert(std::uint32_t(p.rgb[i]) << 16 | std::uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2]);
        return seen.size();
    };
    EXPECT_LT(colours(quick), colours(picture));
}

}  // namespace
