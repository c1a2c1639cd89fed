// The own scan-line renderers: the resampling kernel by scale, squaring of nearly
// perpendicular axes, flips, transparency, bitonal images on a ramp or in the host's
// colours, palette output by table or by diffusion, clip polygons, generated palettes,
// bad matrices, where unturned frames take the source, and a photograph against
// ImageMagick's affine distortion.

#include "test_paths.h"
#include "enabler/components/bit_remap.h"
#include "enabler/render/display_conversion.h"
#include "enabler/render/scan_line_renderer.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/painter/image_transform.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/error_diffusion.h"
#include "imaging/filters/library/span_filter.h"
#include "tests/filters/shear_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

using namespace PixaTest;
using Pixa::DataModelAttributes;

namespace {

using Rows = std::unique_ptr<Pixa::RowProviderInterface>;
constexpr auto kTiles = DataModelAttributes::kTileDefault;

using RendererTest = SessionTest;

// x' = a x + b y + tx, y' = c x + d y + ty.
Pixa::Matrix2d affine(double a, double b, double c, double d, double tx, double ty)
{
    Pixa::Matrix2d m;
    m.m[0][0] = a;
    m.m[0][1] = b;
    m.m[0][2] = tx;
    m.m[1][0] = c;
    m.m[1][1] = d;
    m.m[1][2] = ty;
    return m;
}

// A scale whose image corner (-0.5, -0.5) lands on the output's corner.
Pixa::Matrix2d scaling(double s)
{
    return affine(s, 0, 0, s, 0.5 * s, 0.5 * s);
}

// Every row the provider has left, each bytesPerRow long.
Bytes allRows(Pixa::RowProviderInterface& rows)
{
    Bytes out;
    Pixa::DataBuffer row(rows.bytesPerRow());
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        out.insert(out.end(), row.data(), row.data() + row.numBytes());
    }
    return out;
}

// The painter's own rows for a frame, with an explicit kernel.
Bytes painted(Pixa::Image& image, Pixa::Size out, Pixa::Point2d origin, Pixa::Vector2d x, Pixa::Vector2d y,
              int kernel, bool rounded = false)
{
    Pixa::ImageTransform painter(&image, out);
    painter.setAxes(origin, x, y);
    painter.setRoundedPlacement(rounded);
    Rows rows(painter.draw(kernel, true, false));
    return rows ? allRows(*rows) : Bytes{};
}

Pixa::Image imageOf(const Plane& plane)
{
    return Pixa::Image(rowsOfPlane(plane), kTiles);
}

Pixa::Image imageOf(const Pixa::DataModel& model, int width, std::vector<Bytes> rows)
{
    return Pixa::Image(new MemoryRows(model, width, std::move(rows)), kTiles);
}

// Left half ink, right half paper.
Pixa::Image halfInk(int width, int height)
{
    Bytes row(size_t((width + 7) / 8), 0);
    for (int x = 0; x < width / 2; ++x)
        row[size_t(x / 8)] = uint8_t(row[size_t(x / 8)] | 0x80 >> (x % 8));
    return imageOf(Pixa::BitonalModel(), width, std::vector<Bytes>(size_t(height), row));
}

template <class T>
bool hasStage(Pixa::RowProviderInterface* rows)
{
    if (!rows)
        return false;
    if (dynamic_cast<T*>(rows))
        return true;
    auto* filter = dynamic_cast<Pixa::ImageFilter*>(rows);
    if (!filter)
        return false;
    for (int i = 0; i < filter->numInputs(); ++i)
        if (hasStage<T>(filter->input(i)))
            return true;
    return false;
}

std::vector<Pixa::RgbColor> paletteOf(Pixa::RowProviderInterface& rows)
{
    const auto* model = dynamic_cast<const Pixa::RgbPaletteModel*>(rows.dataModel());
    if (!model)
        return {};
    std::vector<Pixa::RgbColor> out(size_t(model->numEntries()));
    model->getEntries(0, model->numEntries(), out.data());
    return out;
}

}  // namespace

// Compared with the painter's rows for each kernel. Scales between 0.3 and 3 the painter
// takes by nearest neighbour whatever the kernel, so the cases lie outside them.
TEST_F(RendererTest, TheKernelFollowsTheScaleOfTheXAxis)
{
    const Plane noise = noisePlane(40, 40, 4, 3);
    Pixa::Image rgb = imageOf(noise);
    Pixa::Image bitonal = halfInk(40, 40);
    struct Case {
        const char* name;
        Pixa::Image* image;
        double scale;
        bool filtered;
        int kernel;
        int other;  // a kernel whose rows must differ
    };
    const Case cases[] = {
        {"reduced colour: Bell", &rgb, 0.25, true, 3, 6},
        {"enlarged colour: Mitchell", &rgb, 4, true, 6, 0},
        {"enlarged bitonal: nearest", &bitonal, 4, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int side = int(40 * c.scale);
        const Pixa::Size out(side, side);
        ScanLineRenderer renderer;
        renderer.setFiltered(c.filtered);
        renderer.setOrganization(kDrGiBitonal);  // bitonal rows stay bitonal
        Rows rows(renderer.makePipeline(c.image, out, scaling(c.scale)));
        ASSERT_NE(rows, nullptr);
        const Bytes got = allRows(*rows);
        const Pixa::Point2d origin(0.0, 0.0);
        const Pixa::Vector2d x(side, 0), y(0, side);
        // The renderer places as the display does: rounded, sampling where the frame puts
        // the output's pixel centres.
        EXPECT_EQ(got, painted(*c.image, out, origin, x, y, c.kernel, true));
        if (c.other >= 0) {
            EXPECT_NE(got, painted(*c.image, out, origin, x, y, c.other, true));
        }
    }
    // Unfiltered, each output pixel is the source pixel under its centre, reduced or enlarged.
    for (double scale : {0.25, 0.3, 2.5}) {
        SCOPED_TRACE(scale);
        const int side = int(40 * scale);
        ScanLineRenderer renderer;
        renderer.setFiltered(false);
        Rows rows(renderer.makePipeline(&rgb, Pixa::Size(side, side), scaling(scale)));
        ASSERT_NE(rows, nullptr);
        const Bytes got = allRows(*rows);
        const size_t rowBytes = got.size() / size_t(side);
        // scaling() puts the image's corner on output pixel (0, 0)'s centre: that centre
        // lies over source edge point x / scale. Centres on a source pixel's edge could go
        // either way and are left out.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double u = x / scale, v = y / scale;
                if (std::fabs(u - std::round(u)) < 1e-6 || std::fabs(v - std::round(v)) < 1e-6)
                    continue;
                const int sx = int(std::floor(u)), sy = int(std::floor(v));
                ASSERT_EQ(std::memcmp(&got[size_t(y) * rowBytes + size_t(x) * 4], noise.at(sx, sy), 4), 0)
                    << x << "," << y;
            }
    }
    // At full size nothing is resampled: the image comes through as it is.
    ScanLineRenderer renderer;
    Rows same(renderer.makePipeline(&rgb, Pixa::Size(40, 40), scaling(1)));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(allRows(*same), allRows(*Rows(rowsOfPlane(noisePlane(40, 40, 4, 3)))));
}

TEST_F(RendererTest, NearlyPerpendicularAxesAreSquaredAndFlipsKept)
{
    // Tall, so that a tilt of the y axis by 0.002 radians moves the bottom rows.
    Pixa::Image image = imageOf(noisePlane(12, 400, 1, 5));
    const Pixa::Size out(30, 420);
    auto render = [&](double angle, double flip) {
        // The y axis turned by angle, and reversed for a flip.
        const Pixa::Matrix2d m = affine(1, -std::sin(angle) * flip, 0, std::cos(angle) * flip, 10, flip > 0 ? 10 : 410);
        ScanLineRenderer renderer;
        Rows rows(renderer.makePipeline(&image, out, m));
        return rows ? allRows(*rows) : Bytes{};
    };
    const Bytes straight = render(0, 1);
    ASSERT_FALSE(straight.empty());
    EXPECT_EQ(render(0.001, 1), straight);
    EXPECT_EQ(render(-0.001, 1), straight);

    // 0.002 radians is a real tilt: the painter's frame with that y axis.
    const double a = 0.002;
    const Pixa::Matrix2d tilted = affine(1, -std::sin(a), 0, std::cos(a), 10, 10);
    Pixa::Point2d origin(-0.5, -0.5);
    origin.transformBy(tilted);
    const Bytes tilt = render(a, 1);
    EXPECT_EQ(tilt, painted(image, out, origin, Pixa::Vector2d(12, 0),
                            Pixa::Vector2d(-400 * std::sin(a), 400 * std::cos(a)), 6));
    EXPECT_NE(tilt, straight);

    // Flipped upside down: squared onto the exact flip, which stays a flip.
    const Bytes flipped = render(0, -1);
    EXPECT_EQ(render(0.001, -1), flipped);
    const Plane source = noisePlane(12, 400, 1, 5);
    const size_t rowBytes = size_t(DataModelAttributes::bytesPerRow(30, DataModelAttributes::kEightBit));
    auto rowShowing = [&](const Bytes& pixels, const Bytes& sourceRow) {
        for (size_t y = 0; y * rowBytes < pixels.size(); ++y) {
            const auto begin = pixels.begin() + long(y * rowBytes);
            if (std::search(begin, begin + long(rowBytes), sourceRow.begin(), sourceRow.end()) != begin + long(rowBytes))
                return int(y);
        }
        return -1;
    };
    const int firstUpright = rowShowing(straight, source.rows().front());
    const int lastUpright = rowShowing(straight, source.rows().back());
    const int firstFlipped = rowShowing(flipped, source.rows().front());
    const int lastFlipped = rowShowing(flipped, source.rows().back());
    ASSERT_GE(firstUpright, 0);
    ASSERT_GE(lastFlipped, 0);
    EXPECT_EQ(lastUpright - firstUpright, 399);
    EXPECT_EQ(firstFlipped - lastFlipped, 399);
}

TEST_F(RendererTest, TransparencyIsLoweredForImagesWithoutTransparentColours)
{
    const Pixa::RgbColor opaque[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    const Pixa::RgbColor keyed[2] = {{0, 0, 0, 255}, {255, 255, 255, 0}};
    Pixa::RgbGrayModel transparentGray;
    transparentGray.setTransparent(3);
    struct Case {
        const char* name;
        Pixa::Image image;
        bool transparent;
    };
    Case cases[] = {
        {"opaque palette", imageOf(Pixa::RgbPaletteModel(2, opaque), 8, {Bytes(8, 1)}), false},
        {"palette with a transparent entry", imageOf(Pixa::RgbPaletteModel(2, keyed), 8, {Bytes(8, 1)}), true},
        {"opaque gray", imageOf(Pixa::RgbGrayModel(), 8, {Bytes(8, 1)}), false},
        {"gray with a transparent level", imageOf(transparentGray, 8, {Bytes(8, 1)}), true},
        {"RGB", imageOf(noisePlane(8, 1, 4)), true},
        {"bitonal", halfInk(8, 1), true},
    };
    for (Case& c : cases) {
        ScanLineRenderer renderer;
        renderer.setTransparent(true);
        Rows rows(renderer.makeRgbaRows(&c.image, Pixa::Size(8, 1), scaling(1)));
        ASSERT_NE(rows, nullptr) << c.name;
        EXPECT_EQ(renderer.isTransparent(), c.transparent) << c.name;
    }
}

// Samples wider than a byte show as the gray levels of their top 8 bits. Scaled or
// turned, they are padded, and their edges blended, with the background's gray level:
// trunc(0.299 R + 0.587 G + 0.114 B + 0.5) = 120 for (150, 120, 40), 44.85 + 70.44 + 4.56
// + 0.5, where its red byte would be 150. Every pixel lies between the image's level,
// 100, and 120.
TEST_F(RendererTest, WideSamplesBlendWithTheGrayOfTheBackground)
{
    const Pixa::DataModel samples(DataModelAttributes::kSixteenBit, 16);
    const BitRemapDm remap(&samples, BitRemapDm::kHighBits);
    Bytes row;
    for (int x = 0; x < 40; ++x)
        row.insert(row.end(), {0x00, 100});
    Pixa::Image image(new MemoryRows(remap, 40, std::vector<Bytes>(30, row)), kTiles);
    const double a = 0.3;
    const struct {
        const char* name;
        Pixa::Matrix2d m;
    } cases[] = {{"reduced", scaling(0.5)},
                 {"enlarged", scaling(1.5)},
                 {"turned", affine(std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 12, 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLineRenderer renderer;
        renderer.setFiltered(true);
        renderer.setColors(Pixa::RgbColor(0, 0, 0, 255), Pixa::RgbColor(150, 120, 40, 255), Pixa::RgbColor());
        Rows rows(renderer.makePipeline(&image, Pixa::Size(64, 64), c.m));
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
        const Bytes levels = allRows(*rows);
        const size_t rowBytes = levels.size() / 64;
        int background = 0, image = 0;
        for (size_t y = 0; y < 64; ++y)
            for (size_t x = 0; x < 64; ++x) {
                const int level = levels[y * rowBytes + x];
                ASSERT_GE(level, 100) << x << "," << y;
                ASSERT_LE(level, 120) << x << "," << y;
                background += level == 120;
                image += level == 100;
            }
        EXPECT_GT(background, 1000);
        EXPECT_GT(image, 250);
    }
}

TEST_F(RendererTest, ReducedBitonalImagesShowTheirInkOnARamp)
{
    Pixa::Image image = halfInk(64, 64);
    const Pixa::RgbColor black(0, 0, 0, 255), white(255, 255, 255, 255);
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        ScanLineRenderer renderer;
        renderer.setColors(black, white, Pixa::RgbColor(1, 2, 3, 0));
        renderer.setTransparent(transparent);
        Rows rows(renderer.makePipeline(&image, Pixa::Size(16, 16), scaling(0.25)));
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->dataModel()->dataModelType(), DataModelAttributes::kPaletteModel);
        const std::vector<Pixa::RgbColor> ramp = paletteOf(*rows);
        ASSERT_EQ(ramp.size(), 8u);
        EXPECT_EQ(renderer.transparentColor(), Pixa::RgbColor(255, 255, 255, 0));
        EXPECT_EQ(ramp[0], transparent ? Pixa::RgbColor(255, 255, 255, 0) : white);
        EXPECT_EQ(ramp[7], black);
        // Steps from the middle colour (170) towards black.
        EXPECT_LT(ramp[1].red, 170);
        EXPECT_GT(ramp[1].red, 130);
        for (int i = 2; i < 8; ++i)
            EXPECT_LT(ramp[size_t(i)].red, ramp[size_t(i - 1)].red) << i;

        const Bytes pixels = allRows(*rows);
        const size_t rowBytes = pixels.size() / 16;
        for (size_t y = 0; y < 16; ++y) {
            EXPECT_EQ(pixels[y * rowBytes + 2], 7) << y;   // inked
            EXPECT_EQ(pixels[y * rowBytes + 13], 0) << y;  // paper
        }
    }
}

TEST_F(RendererTest, BitonalImagesTakeTheHostsPaletteIndexes)
{
    Pixa::Image image = halfInk(16, 2);
    std::vector<Pixa::RgbColor> host;
    for (int i = 0; i < 12; ++i)
        host.emplace_back(uint8_t(20 * i), uint8_t(255 - 20 * i), uint8_t(7 * i), 255);
    for (bool transparent : {false, true}) {
        ScanLineRenderer renderer;
        renderer.setOrganization(kDrGiPalette);
        renderer.setPalette(12, host.data(), 5, 2, 9);
        renderer.setTransparent(transparent);
        Rows rows(renderer.makePaletteRows(&image, Pixa::Size(16, 2), scaling(1)));
        ASSERT_NE(rows, nullptr);
        const Bytes pixels = allRows(*rows);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixels[size_t(x)], x < 8 ? 5 : transparent ? 9 : 2) << x << " " << transparent;
        // Colours not set explicitly come from the palette; a bitonal image's transparent
        // colour is its background made transparent.
        EXPECT_EQ(renderer.transparentColor(), Pixa::RgbColor(host[2].red, host[2].green, host[2].blue, 0));
    }
    // Colour organisations get the foreground and background colours.
    ScanLineRenderer colour;
    colour.setColors(Pixa::RgbColor(200, 0, 0, 255), Pixa::RgbColor(0, 0, 200, 255), Pixa::RgbColor());
    Rows rgba(colour.makeRgbaRows(&image, Pixa::Size(16, 2), scaling(1)));
    ASSERT_NE(rgba, nullptr);
    const Bytes pixels = allRows(*rgba);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{200, 0, 0, 255}));
    EXPECT_EQ(Bytes(pixels.begin() + 60, pixels.begin() + 64), (Bytes{0, 0, 200, 255}));
}

TEST_F(RendererTest, PaletteImagesMapByTableWhenEveryColourIsInTheHostPalette)
{
    const Pixa::RgbColor red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    const Pixa::RgbColor host[5] = {{0, 0, 0, 255}, blue, red, green, red};
    const Pixa::RgbColor own[3] = {red, green, blue};
    Pixa::Image image = imageOf(Pixa::RgbPaletteModel(3, own), 6, {Bytes{0, 1, 2, 2, 1, 0}});
    ScanLineRenderer renderer;
    renderer.setOrganization(kDrGiPalette);
    renderer.setPalette(5, host, 1, 0, 0);
    Rows rows(renderer.makePaletteRows(&image, Pixa::Size(6, 1), scaling(1)));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(hasStage<PixaFilters::DiffuseRgbToPalette>(rows.get()));
    const Bytes pixels = allRows(*rows);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 6), (Bytes{2, 3, 1, 1, 3, 2}));

    // One colour the host lacks sends the whole image through error diffusion.
    const Pixa::RgbColor missing[3] = {red, green, Pixa::RgbColor(250, 5, 5, 255)};
    Pixa::Image other = imageOf(Pixa::RgbPaletteModel(3, missing), 6, {Bytes{0, 1, 2, 2, 1, 0}});
    Rows diffused(renderer.makePaletteRows(&other, Pixa::Size(6, 1), scaling(1)));
    ASSERT_NE(diffused, nullptr);
    EXPECT_TRUE(hasStage<PixaFilters::DiffuseRgbToPalette>(diffused.get()));
    const Bytes near = allRows(*diffused);
    EXPECT_EQ(near[0], 2);
    EXPECT_EQ(near[1], 3);
}

TEST_F(RendererTest, DiffusedRowsKeyTransparentAndClippedPixels)
{
    // Colours next to the palette's own, so that diffusion lands on many entries.
    Plane plane = noisePlane(16, 4, 4, 9);
    for (int x = 0; x < 4; ++x)
        plane.at(x, 1)[3] = 0;  // four transparent pixels
    Pixa::Image image = imageOf(plane);
    std::vector<Pixa::RgbColor> host;
    for (int i = 0; i < 16; ++i)
        host.emplace_back(uint8_t(17 * i), uint8_t(255 - 17 * i), uint8_t(i * 40 % 256), 255);
    ScanLineRenderer renderer;
    renderer.setOrganization(kDrGiPalette);
    renderer.setPalette(16, host.data(), 1, 0, 3);
    renderer.setTransparent(true);
    const double left[8] = {0, 0, 8, 0, 8, 4, 0, 4};
    renderer.addClipPolygon(4, left);
    Rows rows(renderer.makePaletteRows(&image, Pixa::Size(16, 4), scaling(1)));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(renderer.isTransparent());
    const Bytes pixels = allRows(*rows);
    const size_t rowBytes = pixels.size() / 4;
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 16; ++x) {
            const uint8_t index = pixels[y * rowBytes + x];
            // Outside the clip and where alpha is 0: the transparent index; nowhere else.
            const bool keyed = x >= 9 || (y == 1 && x < 4);
            if (x == 8)
                continue;  // the clip's edge column
            EXPECT_EQ(index == 3, keyed) << x << "," << y;
            EXPECT_LT(index, 16) << x << "," << y;
        }
}

TEST_F(RendererTest, FiftyClipPolygonsTakePartAndMoreAreIgnored)
{
    Pixa::Image image = imageOf(noisePlane(100, 10, 4));
    ScanLineRenderer renderer;
    // Rectangles narrowing by a column each: their intersection is the 50th.
    for (int i = 0; i < 50; ++i) {
        const double right = 100 - i;
        const double box[8] = {0, 0, right, 0, right, 10, 0, 10};
        renderer.addClipPolygon(4, box);
    }
    const double narrow[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    renderer.addClipPolygon(4, narrow);
    Rows rows(renderer.makeRgbaRows(&image, Pixa::Size(100, 10), scaling(1)));
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->hasSpans());
    Pixa::DataBuffer row(rows->bytesPerRow());
    rows->getNextRow(row);
    rows->getNextRow(row);
    int start = 0, length = 0;
    ASSERT_TRUE(rows->getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_NEAR(start + length, 51, 1);
}

TEST_F(RendererTest, RgbaRowsConvertOnlyWhenTheOrganisationAsks)
{
    Pixa::Image image = imageOf(noisePlane(9, 3, 4));
    ScanLineRenderer plain;
    Rows rgba(plain.makeRgbaRows(&image, Pixa::Size(9, 3), scaling(1)));
    ASSERT_NE(rgba, nullptr);
    EXPECT_FALSE(hasStage<ConvertRgbaOrgA>(rgba.get()));
    const Bytes a = allRows(*rgba);

    ScanLineRenderer swapped;
    swapped.setOrganization(kDrGiBGRA);
    Rows bgra(swapped.makeRgbaRows(&image, Pixa::Size(9, 3), scaling(1)));
    ASSERT_NE(dynamic_cast<ConvertRgbaOrgA*>(bgra.get()), nullptr);
    const Bytes b = allRows(*bgra);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i + 3 < 36; i += 4)
        EXPECT_EQ((Bytes{b[i], b[i + 1], b[i + 2], b[i + 3]}), (Bytes{a[i + 2], a[i + 1], a[i], a[i + 3]}));

    // Gray images come through the palette expansion.
    Pixa::Image gray = imageOf(noisePlane(9, 3, 1));
    Rows expanded(swapped.makeRgbaRows(&gray, Pixa::Size(9, 3), scaling(1)));
    ASSERT_NE(dynamic_cast<ConvertPaletteOrgA*>(expanded.get()), nullptr);
    EXPECT_TRUE(expanded->isValid());
}

TEST_F(RendererTest, GeneratedPalettes)
{
    Pixa::Image gray = imageOf(noisePlane(4, 4, 1));
    Pixa::Image bitonal = halfInk(8, 2);
    const Pixa::RgbColor own[5] = {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}};
    Pixa::Image indexed = imageOf(Pixa::RgbPaletteModel(5, own), 4, {Bytes{0, 1, 2, 3}});
    struct Case {
        const char* name;
        Pixa::Image* image;
        int maximum;
        std::vector<uint8_t> levels;  // gray levels of the expected opaque colours
    };
    const Case cases[] = {
        {"gray 16", &gray, 16, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240}},
        {"gray 2", &gray, 2, {0, 128}},
        {"bitonal", &bitonal, 256, {255, 0}},
        {"palette", &indexed, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<Pixa::RgbColor> colors(256, Pixa::RgbColor(9, 9, 9, 9));
        int count = -1;
        ScanLineRenderer::generatePalette(c.image, c.maximum, colors.data(), count);
        ASSERT_EQ(count, int(c.levels.size())) << c.name;
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ(colors[i], Pixa::RgbColor(c.levels[i], c.levels[i], c.levels[i], 255)) << c.name << " " << i;
        EXPECT_EQ(colors[c.levels.size()], Pixa::RgbColor(9, 9, 9, 9)) << c.name;
    }

    // RGB: the octree's colours, never more than the caller's array holds, even for a
    // maximum the quantiser would take as 256.
    Plane four(8, 8, 4);
    const Pixa::RgbColor quad[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memcpy(four.at(x, y), &quad[(x / 4) + 2 * (y / 4)], 4);
    Pixa::Image rgb = imageOf(four);
    std::vector<Pixa::RgbColor> colors(16);
    int count = 0;
    ScanLineRenderer::generatePalette(&rgb, 16, colors.data(), count);
    ASSERT_EQ(count, 4);
    for (const Pixa::RgbColor& c : quad)
        EXPECT_NE(std::find_if(colors.begin(), colors.begin() + 4,
                               [&](Pixa::RgbColor g) { return g.red == c.red && g.green == c.green && g.blue == c.blue; }),
                  colors.begin() + 4);
    auto two = std::make_unique<Pixa::RgbColor[]>(2);
    ScanLineRenderer::generatePalette(&rgb, 2, two.get(), count);
    EXPECT_EQ(count, 2);
}

TEST_F(RendererTest, SingularMatricesDrawNothing)
{
    Pixa::Image image = imageOf(noisePlane(8, 8, 4));
    const Pixa::RgbColor host[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    for (const Pixa::Matrix2d& m : {affine(0, 0, 0, 0, 3, 3), affine(1, 2, 2, 4, 0, 0)}) {
        ScanLineRenderer renderer;
        renderer.setPalette(2, host, 1, 0, 0);
        EXPECT_EQ(Rows(renderer.makeRgbaRows(&image, Pixa::Size(8, 8), m)), nullptr);
        EXPECT_EQ(Rows(renderer.makePaletteRows(&image, Pixa::Size(8, 8), m)), nullptr);
        EXPECT_EQ(Rows(renderer.makeBitonalRows(&image, Pixa::Size(8, 8), m)), nullptr);
    }
    ScanLineRenderer renderer;
    EXPECT_EQ(Rows(renderer.makeRgbaRows(nullptr, Pixa::Size(8, 8), scaling(1))), nullptr);
}

namespace {

// A binary PPM of maxval 255 as an opaque RGB plane; an empty plane for anything else.
Plane readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
        return Plane();
    Plane plane(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char rgb[3];
            in.read(rgb, 3);
            uint8_t* p = plane.at(x, y);
            p[0] = uint8_t(rgb[0]);
            p[1] = uint8_t(rgb[1]);
            p[2] = uint8_t(rgb[2]);
            p[3] = 255;
        }
    return in ? plane : Plane();
}

struct PhotoCase {
    double scale;
    double degrees;
    double minimumPsnr;
};

}  // namespace

// The renderer against ImageMagick's affine distortion of the same photograph by the same
// matrix, compared where both show the photograph's inside (the edges are each
// program's own business).
TEST_F(RendererTest, APhotographMatchesImageMagicksAffineDistortion)
{
    const std::string photo = std::string(VEXI_CORPUS_DIR) + "/tiff/rgb-3c-8b.ppm";
    const Plane whole = readPpm(photo);
    ASSERT_GT(whole.width, 0);
    // Cropped to sides that a quarter scales to whole pixels.
    const int w = whole.width / 4 * 4, h = whole.height / 4 * 4;
    Plane source(w, h, 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(source.at(0, y), whole.at(0, y), size_t(w) * 4);
    Pixa::Image image = imageOf(source);
    TemporaryFolder folder;
    // Measured: 23.4, 32.3, 17.4 and 32.4 dB. Between 0.3 and 3 the painter scales by
    // nearest neighbour; a reduced image is rotated by shears of its small raster.
    const PhotoCase cases[] = {
        {0.25, 0, 21},
        {2, 0, 30},
        {0.25, 15, 15},
        {2, 15, 30},
    };
    for (const PhotoCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " x at " + std::to_string(c.degrees));
        const double t = c.degrees * std::numbers::pi / 180;
        const double a = c.scale * std::cos(t), b = -c.scale * std::sin(t);
        const double cc = c.scale * std::sin(t), d = c.scale * std::cos(t);
        // The photograph's box two pixels from the output's top left corner, its outer
        // corner (-0.5, -0.5) on a whole output position.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (double u : {-0.5, w - 0.5})
            for (double v : {-0.5, h - 0.5}) {
                minX = std::min(minX, a * u + b * v);
                maxX = std::max(maxX, a * u + b * v);
                minY = std::min(minY, cc * u + d * v);
                maxY = std::max(maxY, cc * u + d * v);
            }
        const double cornerX = -0.5 * (a + b), cornerY = -0.5 * (cc + d);
        const double tx = std::round(2 - minX + cornerX) - cornerX, ty = std::round(2 - minY + cornerY) - cornerY;
        const int outW = int(std::ceil(maxX - minX)) + 5, outH = int(std::ceil(maxY - minY)) + 5;
        const Pixa::Matrix2d m = affine(a, b, cc, d, tx, ty);

        ScanLineRenderer renderer;
        Rows rows(renderer.makeRgbaRows(&image, Pixa::Size(outW, outH), m));
        ASSERT_NE(rows, nullptr);
        const Plane ours = planeOf(*rows, 4);
        // The painter's frame runs on the output grid with pixel j spanning j to j + 1, as
        // ImageMagick's does; there the image's outer corner sits where m puts it.
        const double imx = tx - 0.5 * (a + b), imy = ty - 0.5 * (cc + d);
        const std::string reference = folder.file("reference.ppm");
        char affineArgs[256];
        std::snprintf(affineArgs, sizeof affineArgs, "%.10g,%.10g,%.10g,%.10g,%.10g,%.10g", a, cc, b, d, imx, imy);
        ASSERT_TRUE(runCommand("/usr/bin/convert '" + photo + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                               "+0+0 +repage -virtual-pixel white -define distort:viewport=" +
                               std::to_string(outW) + "x" + std::to_string(outH) +
                               "+0+0 -distort AffineProjection " + affineArgs + " '" + reference + "'"));
        const Plane theirs = readPpm(reference);
        ASSERT_EQ(theirs.width, outW);
        ASSERT_EQ(theirs.height, outH);

        // Compare output pixels whose centre maps well inside the photograph.
        const double det = a * d - b * cc;
        const double margin = std::max(3.0, 3 / c.scale);
        double squared = 0;
        int64_t samples = 0;
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                const double dx = x + 0.5 - tx, dy = y + 0.5 - ty;
                const double sx = (d * dx - b * dy) / det, sy = (-cc * dx + a * dy) / det;
                if (sx < margin || sy < margin || sx > w - 1 - margin || sy > h - 1 - margin)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const double e = double(ours.at(x, y)[k]) - double(theirs.at(x, y)[k]);
                    squared += e * e;
                    ++samples;
                }
            }
        ASSERT_GT(samples, 300);
        const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / double(samples), 1e-9));
        std::printf("scale %g, %g degrees: PSNR %.2f dB over %lld samples\n", c.scale, c.degrees, psnr,
                    static_cast<long long>(samples));
        EXPECT_GE(psnr, c.minimumPsnr);
    }
}

TEST_F(RendererTest, PalettesOfMoreThan256EntriesFailThePaletteRenderers)
{
    Pixa::Image image = halfInk(8, 2);
    const std::vector<Pixa::RgbColor> host(300, Pixa::RgbColor(1, 2, 3, 255));
    for (int renderer : {0, 1}) {
        ScanLineRenderer r;
        r.setPalette(300, host.data(), 1, 0, 0);
        try {
            Rows rows(renderer == 0 ? r.makePaletteRows(&image, Pixa::Size(8, 2), scaling(1))
                                    : r.makeBitonalRows(&image, Pixa::Size(8, 2), scaling(1)));
            ADD_FAILURE() << "no exception from renderer " << renderer;
        } catch (Pixa::PIXAException* e) {
            EXPECT_STREQ(e->getMessage().c_str(), "Attempt to get invalid palette entries");
            delete e;
        }
    }
}

// An unturned frame placed as the display places it (the image's outer corner on the
// output's pixel edge), reduced, turned by a half, enlarged: the rows over a ramp whose red
// is six times the column and green six times the row show where each output pixel takes
// the source. The expected levels were worked out apart from this code: each output pixel
// samples the source where its centre falls, (i + 0.5) / scale - 0.5 (turned by a half,
// from the far end), by the Bell passes over the region the painter reads (the source
// between the points under the first and last output pixels' centres), mirrored about its
// edges; by nearest neighbour between 0.3 and 3 and where the Bell would need more taps than
// the region has pixels, a centre halfway between two pixels taking either.
TEST_F(RendererTest, UnturnedFramesSampleWhereThePainterPutsTheirRegion)
{
    const int w = 40, h = 32;
    Plane ramp(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ramp.at(x, y)[0] = uint8_t(6 * x);
            ramp.at(x, y)[1] = uint8_t(6 * y);
            ramp.at(x, y)[3] = 255;
        }
    Pixa::Image image = imageOf(ramp);
    struct Case {
        double scale;
        bool halfTurn;
        std::vector<int> middleRowRed, middleColumnGreen;
    };
    const Case cases[] = {
        // Bell over columns 2 to 38 and rows 2 to 30 (turned, columns 1 to 37 and rows 1 to
        // 29): inside, the ramp at the centres, 6 (4i + 1.5); at the ends, what mirroring
        // the region gives.
        {0.25, false, {19, 33, 57, 81, 105, 129, 153, 177, 201, 220}, {19, 33, 57, 81, 105, 129, 153, 172}},
        {0.25, true, {215, 201, 177, 153, 129, 105, 81, 57, 33, 14}, {167, 153, 129, 105, 81, 57, 33, 14}},
        // Nearest neighbour between 0.3 and 3 (centres 3.33 i + 1.17; 0.5: 2 i + 0.5), and
        // where the Bell would need more taps than the region has pixels (0.1: 10 i + 4.5).
        {0.3, false, {6, 24, 48, 66, 84, 108, 126, 150, 168, 186, 204, 228}, {6, 30, 48, 66, 90, 108, 126, 150, 168, 186}},
        {0.5, false, {6, 18, 30, 42, 54, 66, 78, 90, 102, 114, 126, 138, 150, 162, 174, 186, 198, 210, 222, 234},
         {6, 18, 30, 42, 54, 66, 78, 90, 102, 114, 126, 138, 150, 162, 174, 186}},
        {0.1, false, {30, 90, 150, 210}, {30, 90, 150}},
        {2, false, {0, 0, 6, 6, 12, 12, 18, 18}, {0, 0, 6, 6, 12, 12, 18, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.halfTurn ? " turned by a half" : ""));
        // The output pixels whose centres the image covers.
        const double across = w * c.scale, down = h * c.scale;
        const Pixa::Size out(int(std::ceil(across - 0.5)), int(std::ceil(down - 0.5)));
        const double corner = 0.5 * c.scale - 0.5;
        const Pixa::Matrix2d m = c.halfTurn ? affine(-c.scale, 0, 0, -c.scale, across - 1 - corner, down - 1 - corner)
                                            : affine(c.scale, 0, 0, c.scale, corner, corner);
        ScanLineRenderer renderer;
        Rows rows(renderer.makePipeline(&image, out, m));
        ASSERT_NE(rows, nullptr);
        const Plane got = planeOf(*rows, 4);
        std::vector<int> red, green;
        for (int x = 0; x < out.width && red.size() < c.middleRowRed.size(); ++x)
            red.push_back(got.at(x, out.height / 2)[0]);
        for (int y = 0; y < out.height && green.size() < c.middleColumnGreen.size(); ++y)
            green.push_back(got.at(out.width / 2, y)[1]);
        EXPECT_EQ(red, c.middleRowRed);
        EXPECT_EQ(green, c.middleColumnGreen);
    }
}
