// Polygon clips and pastes restricted to a polygon, in every pixel model, against a
// point-in-polygon reference of the test's own (a vertical ray, where the engine walks
// rows): random outlines, self-crossing ones, and rings joined through a common anchor as
// the enabler joins the host's clip polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"

namespace {

using namespace enginetest;

using EngineClip = EngineTest;

// Even-odd by the crossings of a ray from the point straight down.
bool clipInsideByRayDown(const std::vector<double>& xy, double px, double py)
{
    bool inside = false;
    const size_t n = xy.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        if ((xi > px) != (xj > px)) {
            const double y = yi + (px - xi) * (yj - yi) / (xj - xi);
            if (y > py)
                inside = !inside;
        }
    }
    return inside;
}

// A picture of 37 x 29 pixels of 256 colours at most, some of them half transparent.
Colours clipTestColours()
{
    Colours c;
    c.width = 37;
    c.height = 29;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            c.rgba.insert(c.rgba.end(), {std::uint8_t(32 * (x % 8)), std::uint8_t(32 * (y % 8)),
                                         std::uint8_t(64 * ((x + y) % 4)), std::uint8_t(x % 3 ? 255 : 100)});
    return c;
}

std::vector<double> clipRandomOutline(std::mt19937& random, int points)
{
    std::uniform_real_distribution<double> x(-6, 43), y(-6, 35);
    std::vector<double> xy;
    for (int i = 0; i < points; ++i)
        xy.insert(xy.end(), {x(random), y(random)});
    return xy;
}

// The picture with the pixels outside the outline taken by the fill.
Colours clipReference(const Colours& source, const std::vector<double>& outline, CsRgb8 fill)
{
    Colours out = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            if (!clipInsideByRayDown(outline, x, y)) {
                std::uint8_t* p = &out.rgba[4 * (size_t(y) * size_t(source.width) + size_t(x))];
                p[0] = fill.r;
                p[1] = fill.g;
                p[2] = fill.b;
                p[3] = fill.a;
            }
    return out;
}

TEST_F(EngineClip, RandomOutlinesInEveryModel)
{
    std::mt19937 random(11);
    const QrPixel fill{4, {0, 255, 0, 0}};
    for (Model m : kModels) {
        const Picture p = pictureOf(clipTestColours(), m);
        const Colours source = coloursOf(p.image->reader());
        const CsRgb8 fillColour = shownAs(fill, p.type, *p.space);
        for (int trial = 0; trial < 30; ++trial) {
            const std::vector<double> outline = clipRandomOutline(random, 3 + trial % 8);
            Qrf* clipped = newQrfClipToPolygon(p.image->reader(), outline.data(), std::int32_t(outline.size() / 2), fill);
            ASSERT_TRUE(clipped);
            EXPECT_EQ(clipped->pixTyp(), p.type);
            const Colours got = coloursOf(clipped);
            const Colours want = clipReference(source, outline, fillColour);
            ASSERT_EQ(largestDifference(got, want), 0) << nameOf(m) << " trial " << trial << ": "
                                                       << firstDifference(got, want);
        }
    }
}

TEST_F(EngineClip, RingsJoinedThroughAnAnchorClipToEither)
{
    // As the enabler joins a polygon of 4 and one of 3 vertices: each ring closed, then
    // back to the first ring's first vertex: 11 points. The way to the anchor and back
    // cancels, so a pixel is inside exactly when it is inside one of the rings.
    const std::vector<double> square = {2.3, 3.1, 30.7, 2.6, 31.2, 25.4, 1.8, 24.9};
    const std::vector<double> triangle = {10.4, 8.2, 22.6, 9.1, 15.3, 19.7};
    std::vector<double> joined = square;
    joined.insert(joined.end(), {square[0], square[1], square[0], square[1]});
    joined.insert(joined.end(), triangle.begin(), triangle.end());
    joined.insert(joined.end(), {triangle[0], triangle[1], square[0], square[1]});
    ASSERT_EQ(joined.size(), 22u);
    const Picture p = pictureOf(clipTestColours(), Model::rgba);
    const Colours source = coloursOf(p.image->reader());
    const Colours got = coloursOf(newQrfClipToPolygon(p.image->reader(), joined.data(), 11, qrPixelZero));
    Colours want = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            if (clipInsideByRayDown(square, x, y) == clipInsideByRayDown(triangle, x, y))
                std::fill_n(&want.rgba[4 * (size_t(y) * size_t(source.width) + size_t(x))], 4, 0);
    EXPECT_EQ(largestDifference(got, want), 0) << firstDifference(got, want);
}

TEST_F(EngineClip, PasteRestrictedToAnOutlineInEveryModel)
{
    std::mt19937 random(5);
    for (Model m : kModels) {
        const Picture p = pictureOf(clipTestColours(), m);
        const Colours source = coloursOf(p.image->reader());
        for (int trial = 0; trial < 10; ++trial) {
            const std::vector<double> outline = clipRandomOutline(random, 3 + trial);
            // A target of one colour, the picture pasted two pixels right and one down.
            std::vector<std::uint8_t> pixels(size_t(qrBytesPerRow(p.type, 40)) * 32, 0);
            std::unique_ptr<QrImg> target(qrImgRepConstructor6(pixels.data(), {40, 32}, p.type, *p.space));
            ASSERT_EQ(target->fill(QrPixel{1, {1, 1, 1, 1}}), 0);
            const Colours before = coloursOf(target->reader());
            ASSERT_EQ(target->paste(p.image->reader(), {2, 1}, outline.data(), std::int32_t(outline.size() / 2)), 0);
            const Colours got = coloursOf(target->reader());
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool covered = x >= 2 && y >= 1 && x - 2 < source.width && y - 1 < source.height &&
                                         clipInsideByRayDown(outline, x, y);
                    const std::uint8_t* want = covered ? source.at(x - 2, y - 1) : before.at(x, y);
                    ASSERT_TRUE(std::equal(want, want + 4, got.at(x, y)))
                        << nameOf(m) << " trial " << trial << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(EngineClip, BadOutlinesGiveNoFilterAndLeaveTheInput)
{
    const Picture p = pictureOf(clipTestColours(), Model::gray);
    std::unique_ptr<Qrf> input(p.image->reader());
    const double two[] = {0, 0, 10, 10};
    const double notANumber[] = {0, 0, 10, NAN, 0, 10};
    const double fine[] = {0, 0, 10, 0, 0, 10};
    EXPECT_EQ(newQrfClipToPolygon(input.get(), two, 2, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfClipToPolygon(input.get(), nullptr, 3, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfClipToPolygon(input.get(), notANumber, 3, qrPixelZero), nullptr);
    EXPECT_EQ(newQrfClipToPolygon(input.get(), fine, 3, qrPixelNull), nullptr);
    hosttest::failEngineFactory(hosttest::EngineFactory::clipToPolygon);
    EXPECT_EQ(newQrfClipToPolygon(input.get(), fine, 3, qrPixelZero), nullptr);
    // Still the caller's, whole.
    EXPECT_EQ(rowsOf(input.release()).size(), size_t(37) * 29);
    std::vector<std::uint8_t> pixels(40 * 32, 0);
    std::unique_ptr<QrImg> target(qrImgRepConstructor6(pixels.data(), {40, 32}, qrPixTyp8, csGray));
    EXPECT_EQ(target->paste(p.image->reader(), qrOffsetOrigin, two, 2), 3);
    EXPECT_EQ(target->paste(p.image->reader(), qrOffsetOrigin, notANumber, 3), 3);
}

}  // namespace
