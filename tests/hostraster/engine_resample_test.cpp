// The engine's affine resampling in every pixel model: against ImageMagick's sampling and
// its triangle (bilinear) resize for plain enlargements, and against a nearest and a
// bilinear reference of the test's own over random maps (turns, flips, scales 0.1-4).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using namespace enginetest;
using PixaTest::runCommand;

const std::string kResampleConvert = "/usr/bin/convert";

// A 40 x 28 picture of a gradient, a rectangle and a disc; each model made from it.
PixaTest::SharedFixture g_resampled("hostraster-resample", [](const std::string& folder) {
    auto file = [&](const std::string& name) { return "'" + folder + "/" + name + "'"; };
    const std::string src = file("rgb.ppm");
    bool ok = runCommand(kResampleConvert + " -size 40x28 gradient:red-blue -fill yellow -draw 'rectangle 4,4 18,12' "
                                    "-fill black -draw 'circle 28,16 33,20' -fill white -draw 'line 2,25 37,3' "
                                    "-depth 8 PPM:" + src) &&
              runCommand(kResampleConvert + " " + src + " -threshold 50% PBM:" + file("bitonal.pbm")) &&
              runCommand(kResampleConvert + " " + src + " -colorspace Gray PGM:" + file("gray.pgm")) &&
              runCommand(kResampleConvert + " " + src + " +dither -colors 16 PPM:" + file("palette.ppm")) &&
              runCommand(kResampleConvert + " " + src + " -alpha set -channel A -fx 'i/w' +channel PAM:" + file("rgba.pam"));
    const struct {
        const char* name;
        const char* source;
        const char* out;
    } models[] = {{"bitonal", "bitonal.pbm", "PBM"}, {"gray", "gray.pgm", "PGM"}, {"palette", "palette.ppm", "PPM"},
                  {"rgb", "rgb.ppm", "PPM"}, {"rgba", "rgba.pam", "PAM"}};
    for (const auto& m : models) {
        for (const char* size : {"80x56", "120x84", "160x112"})
            ok = ok && runCommand(kResampleConvert + " " + file(m.source) + " -sample " + size + "! " + m.out + ":" +
                                  file(std::string(m.name) + "-sample-" + size));
        // Bits are smoothed into gray levels.
        const std::string out = std::string(m.name) == "bitonal" ? "-colorspace Gray -depth 8 PGM" : m.out;
        for (const char* size : {"60x42", "100x70", "120x84"})
            ok = ok && runCommand(kResampleConvert + " " + file(m.source) + " -filter Triangle -resize " + size + "! " + out +
                                  ":" + file(std::string(m.name) + "-triangle-" + size));
    }
    return ok;
});

const char* resampleSourceOf(Model m)
{
    static const char* const files[] = {"bitonal.pbm", "gray.pgm", "palette.ppm", "rgb.ppm", "rgba.pam"};
    return files[int(m)];
}

Picture resamplePicture(Model m) { return pictureOf(readNetpbm(g_resampled.file(resampleSourceOf(m))), m); }

// The transform that scales a picture as ImageMagick does: pixel edges of the picture on
// those of the output, so that centres move by (s - 1) / 2.
Qr2DTransform resampleScaling(double s)
{
    Qr2DTransform t;
    t.m[0][0] = t.m[1][1] = s;
    t.m[0][2] = t.m[1][2] = (s - 1) / 2;
    return t;
}

using Resample = EngineTest;

TEST_F(Resample, NearestEqualsImageMagicksSamplingInEveryModel)
{
    for (Model m : kModels) {
        const Picture p = resamplePicture(m);
        ASSERT_TRUE(p.image) << nameOf(m);
        for (auto [scale, size] : {std::pair{2.0, "80x56"}, {3.0, "120x84"}, {4.0, "160x112"}}) {
            const Colours want = readNetpbm(g_resampled.file(std::string(nameOf(m)) + "-sample-" + size));
            const QrSize out{want.width, want.height};
            Qrf* rows = newQrfAnyAffine(*p.image, resampleScaling(scale), out, 1, qrPixelZero);
            ASSERT_TRUE(rows) << nameOf(m);
            EXPECT_EQ(rows->pixTyp(), p.type) << "nearest keeps the pixel type";
            const Colours got = coloursOf(rows);
            // PBM and PPM carry no alpha; the engine's RGBA does.
            EXPECT_EQ(largestDifference(got, want, 0, m == Model::rgba), 0)
                << nameOf(m) << " at " << scale << ": " << firstDifference(got, want);
        }
    }
}

TEST_F(Resample, BilinearIsWithinOneOfImageMagicksTriangleResizeWhenEnlarging)
{
    for (Model m : kModels) {
        const Picture p = resamplePicture(m);
        for (auto [scale, size] : {std::pair{1.5, "60x42"}, {2.5, "100x70"}, {3.0, "120x84"}}) {
            const Colours want = readNetpbm(g_resampled.file(std::string(nameOf(m)) + "-triangle-" + size));
            Qrf* rows = newQrfAnyAffine(*p.image, resampleScaling(scale), {want.width, want.height}, 3, qrPixelZero);
            ASSERT_TRUE(rows);
            if (m == Model::bitonal) {
                EXPECT_EQ(rows->pixTyp(), qrPixTyp8) << "bits are smoothed into gray levels";
            }
            const Colours got = coloursOf(rows);
            // Palette indices can only be picked, not mixed: their resize is ImageMagick's of
            // the colours, off where the colours change.
            if (m == Model::palette)
                continue;
            // ImageMagick weighs the edge pixels otherwise: one pixel of border is left out.
            EXPECT_LE(largestDifference(got, want, 1, m == Model::rgba), 1)
                << nameOf(m) << " at " << scale << ": " << firstDifference(got, want);
        }
    }
}

// What an output pixel takes from the picture, worked out for one output centre at a
// time: the source point is found by solving transform(point) = centre.
struct ResampleReference {
    const Colours& source;
    const Qr2DTransform& t;
    CsRgb8 fill;

    bool locate(double u, double v, double& x, double& y) const
    {
        const double a = t.m[0][0], b = t.m[0][1], c = t.m[1][0], d = t.m[1][1];
        const double du = u - t.m[0][2], dv = v - t.m[1][2];
        const double det = a * d - b * c;
        x = (d * du - b * dv) / det;
        y = (a * dv - c * du) / det;
        return x >= -0.5 && y >= -0.5 && x < source.width - 0.5 && y < source.height - 0.5;
    }

    CsRgb8 nearest(double u, double v) const
    {
        double x, y;
        if (!locate(u, v, x, y))
            return fill;
        const std::uint8_t* p = source.at(std::int32_t(std::floor(x + 0.5)), std::int32_t(std::floor(y + 0.5)));
        return {p[0], p[1], p[2], p[3]};
    }

    // Four neighbours, edges repeated outwards, colours weighted by alpha.
    CsRgb8 bilinear(double u, double v) const
    {
        double x, y;
        if (!locate(u, v, x, y))
            return fill;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        double sum[4] = {0, 0, 0, 0};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int xi = std::clamp(x0 + i, 0, source.width - 1), yj = std::clamp(y0 + j, 0, source.height - 1);
                const std::uint8_t* p = source.at(xi, yj);
                const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * p[3] * p[c];
                sum[3] += w * p[3];
            }
        if (sum[3] == 0)
            return {0, 0, 0, 0};
        auto level = [](double value) { return std::uint8_t(std::lround(value)); };
        return {level(sum[0] / sum[3]), level(sum[1] / sum[3]), level(sum[2] / sum[3]), level(sum[3])};
    }
};

Qr2DTransform resampleRandomMap(std::mt19937& random, const QrSize& source, const QrSize& out)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double angle = 2 * M_PI * unit(random);
    const double sx = std::exp(std::log(0.1) + unit(random) * std::log(40.0));
    const double sy = std::exp(std::log(0.1) + unit(random) * std::log(40.0));
    const double fx = unit(random) < 0.5 ? -1 : 1, fy = unit(random) < 0.5 ? -1 : 1;
    const double c = std::cos(angle), s = std::sin(angle);
    // Scale and flip about the picture's middle, turn, and put the middle at the output's.
    Qr2DTransform t;
    t.m[0][0] = c * sx * fx;
    t.m[0][1] = -s * sy * fy;
    t.m[1][0] = s * sx * fx;
    t.m[1][1] = c * sy * fy;
    const double mx = (source.width - 1) / 2.0, my = (source.height - 1) / 2.0;
    t.m[0][2] = (out.width - 1) / 2.0 - (t.m[0][0] * mx + t.m[0][1] * my) + (unit(random) - 0.5) * 8;
    t.m[1][2] = (out.height - 1) / 2.0 - (t.m[1][0] * mx + t.m[1][1] * my) + (unit(random) - 0.5) * 8;
    return t;
}

TEST_F(Resample, RandomMapsEqualTheReferencesInEveryModel)
{
    std::mt19937 random(75);
    const QrSize out{53, 47};
    const QrPixel fill{4, {10, 200, 30, 0}};
    for (Model m : kModels) {
        const Picture p = resamplePicture(m);
        // The picture's colours as the engine holds them (the model's own colours).
        const Colours source = coloursOf(p.image->reader());
        for (int trial = 0; trial < 40; ++trial) {
            const Qr2DTransform t = resampleRandomMap(random, p.size, out);
            for (int quality : {1, 3}) {
                Qrf* rows = newQrfAnyAffine(*p.image, t, out, quality, fill);
                ASSERT_TRUE(rows);
                const Colours got = coloursOf(rows);
                ASSERT_EQ(got.width, out.width);
                // The fill as the source would hold it: bits keep ink or paper.
                const CsRgb8 fillColour = shownAs(fill, p.type, *p.space);
                const ResampleReference ref{source, t, fillColour};
                const bool smooth = quality == 3 && m != Model::palette;
                int worst = 0;
                for (std::int32_t v = 0; v < out.height && worst <= (smooth ? 1 : 0); ++v)
                    for (std::int32_t u = 0; u < out.width; ++u) {
                        const CsRgb8 want = smooth ? ref.bilinear(u, v) : ref.nearest(u, v);
                        const std::uint8_t* have = got.at(u, v);
                        const std::uint8_t w[4] = {want.r, want.g, want.b, want.a};
                        for (int ch = 0; ch < 4; ++ch) {
                            // Without alpha the colour of a smoothed pixel is as it is.
                            if (ch < 3 && smooth && w[3] == 0)
                                continue;
                            worst = std::max(worst, std::abs(int(have[ch]) - int(w[ch])));
                        }
                        ASSERT_LE(worst, smooth ? 1 : 0) << nameOf(m) << " quality " << quality << " trial "
                                                         << trial << " at " << u << "," << v;
                    }
            }
        }
    }
}

// Opaque colours blend to the bit as their gray levels do: an image shown with alpha (an
// edit hid some of its pixels) shows what it did not hide as it showed it without.
TEST_F(Resample, OpaqueColoursBlendAsTheirGrayLevelsDo)
{
    std::mt19937 random(140);
    const QrSize out{53, 47};
    const Picture gray = resamplePicture(Model::gray);
    const Picture colours = pictureOf(coloursOf(gray.image->reader()), Model::rgba);
    int differing = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // Random maps, and scales whose weights are thirds, fifths and tenths.
        Qr2DTransform t = resampleRandomMap(random, gray.size, out);
        if (trial % 2) {
            t = resampleScaling(std::array{1 / 3.0, 0.6, 1.3, 2.0 / 3, 0.7}[size_t(trial / 2 % 5)]);
            t.m[0][2] += 0.1 * (trial % 7), t.m[1][2] += 0.1 * (trial % 3);
        }
        const QrPixel black{4, {0, 0, 0, 255}};
        const Colours levels = coloursOf(newQrfAnyAffine(*gray.image, t, out, 3, black));
        const Colours blended = coloursOf(newQrfAnyAffine(*colours.image, t, out, 3, black));
        ASSERT_EQ(levels.width, out.width);
        ASSERT_EQ(blended.width, out.width);
        for (std::int32_t v = 0; v < out.height; ++v)
            for (std::int32_t u = 0; u < out.width; ++u)
                differing += std::memcmp(levels.at(u, v), blended.at(u, v), 4) != 0;
    }
    EXPECT_EQ(differing, 0);

    // Beside a clear pixel the opaque ones weigh by their alpha as ever: every seventh pixel
    // clear, in a colour no other shows.
    Colours holes = coloursOf(gray.image->reader());
    for (std::int32_t y = 0; y < holes.height; ++y)
        for (std::int32_t x = 0; x < holes.width; ++x)
            if ((x + 3 * y) % 7 == 0)
                std::memcpy(&holes.rgba[4 * (size_t(y) * size_t(holes.width) + size_t(x))], "\xFF\x00\xFF\x00", 4);
    const Picture holed = pictureOf(holes, Model::rgba);
    const QrPixel clear{4, {0, 0, 0, 0}};
    int worst = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const Qr2DTransform t = resampleRandomMap(random, gray.size, out);
        const Colours got = coloursOf(newQrfAnyAffine(*holed.image, t, out, 3, clear));
        const ResampleReference ref{holes, t, {0, 0, 0, 0}};
        for (std::int32_t v = 0; v < out.height; ++v)
            for (std::int32_t u = 0; u < out.width; ++u) {
                const CsRgb8 want = ref.bilinear(u, v);
                const std::uint8_t w[4] = {want.r, want.g, want.b, want.a};
                for (int ch = want.a == 0 ? 3 : 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(int(got.at(u, v)[ch]) - int(w[ch])));
            }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(Resample, FillWhereNoSourceLandsAndTheTypesOfTheOutput)
{
    std::uint8_t bits[1] = {0x80};  // one ink pixel, one paper
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {2, 1}, qrPixTyp1, csBitonal));
    Qr2DTransform shift;
    shift.m[0][2] = 1;  // the source one pixel to the right: output pixel 0 has none
    const QrPixel white{4, {255, 255, 255, 0}};
    Qrf* nearest = newQrfAnyAffine(*bitonal, shift, {3, 1}, 1, white);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->pixTyp(), qrPixTyp1);
    EXPECT_EQ(rowsOf(nearest), (Bytes{0x40}));  // paper, ink, paper
    Qrf* smooth = newQrfAnyAffine(*bitonal, shift, {3, 1}, 3, white);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->pixTyp(), qrPixTyp8);
    EXPECT_TRUE(smooth->colorSpace().sameAs(csGray));
    EXPECT_EQ(rowsOf(smooth), (Bytes{255, 0, 255}));
    // Half way between the ink and the paper.
    Qr2DTransform half;
    half.m[0][2] = 0.5;
    EXPECT_EQ(rowsOf(newQrfAnyAffine(*bitonal, half, {2, 1}, 3, white)), (Bytes{0, 128}));
}

TEST_F(Resample, BadArgumentsGiveNoFilter)
{
    std::uint8_t gray[4] = {1, 2, 3, 4};
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(gray, {2, 2}, qrPixTyp8, csGray));
    Qr2DTransform singular;
    singular.m[1][0] = 1;
    singular.m[1][1] = 0;
    Qr2DTransform perspective;
    perspective.m[2][0] = 0.01;
    Qr2DTransform notANumber;
    notANumber.m[0][2] = NAN;
    const Qr2DTransform identity;
    EXPECT_EQ(newQrfAnyAffine(*image, singular, {2, 2}, 1, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfAnyAffine(*image, perspective, {2, 2}, 1, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfAnyAffine(*image, notANumber, {2, 2}, 1, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfAnyAffine(*image, identity, {0, 2}, 1, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfAnyAffine(*image, identity, {2, 2}, 2, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfAnyAffine(*image, identity, {2, 2}, 1, qrPixelNull), nullptr);
    EXPECT_EQ(newQrfAnyAffine(QrImg(), identity, {2, 2}, 1, qrPixelZero), nullptr);
    hosttest::failEngineFactory(hosttest::EngineFactory::anyAffine);
    EXPECT_EQ(newQrfAnyAffine(*image, identity, {2, 2}, 1, qrPixelZero), nullptr);
    EXPECT_EQ(rowsOf(newQrfAnyAffine(*image, identity, {2, 2}, 1, qrPixelZero)), (Bytes{1, 2, 3, 4}));
}

}  // namespace
