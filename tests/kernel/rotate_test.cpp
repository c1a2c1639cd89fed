// Rotation of whole images into their bounding box.
#include "edit_fixture.h"

#include "kernel/edit/image_merge.h"

#include <cmath>
#include <set>

using namespace edittest;

namespace {

// Turns the image through the row provider form and reads the result into a Picture. A null
// provider records a failure and yields an empty Picture instead of stopping the test, so callers
// check the size or type before they rely on the pixels.
Picture rotated(Pixa::Image& image, double angle, Pixa::ImagePixel fill)
{
    Pixa::RowProviderInterface* rows = VexiImageMerge::rotate(&image, angle, fill);
    EXPECT_TRUE(rows && rows->isValid());
    return rows ? readRows(rows) : Picture();
}

// Red rises with x, green with y, and blue is a wave between 28 and 228, so the values fit a byte.
// The picture has no hard edges inside, which keeps small differences in resampling from weighing
// heavily in psnr.
Picture gradient(int w, int h)
{
    Picture p(w, h, Pixa::DataModelAttributes::kRgbModel);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = Pixa::RgbColor(uint8_t(x * 255 / w), uint8_t(y * 255 / h),
                                        uint8_t(128 + 100 * std::sin((x + 2 * y) / 15.0)), 255)
                             .word();
    return p;
}

// Compares the three low bytes of each pixel and skips the top one, alpha. The loop runs over a's
// pixels and indexes b alike, so b needs at least as many pixels and the same width for the result
// to mean anything.
double psnr(const Picture& a, const Picture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double((a.px[i] >> (8 * c)) & 0xff) - double((b.px[i] >> (8 * c)) & 0xff);
            sum += d * d;
        }
    const double mse = sum / (3.0 * double(a.px.size()));
    // The floor keeps equal pictures from dividing by zero; they score about 168 dB.
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

}  // namespace

TEST(RotateTest, SizesAtZeroAndAtAQuarterTurn)
{
    auto image = makeImage(gradient(50, 30));
    const Pixa::ImagePixel fill(Pixa::DataModelAttributes::kRgb, Pixa::RgbColor(1, 2, 3, 255).word());
    const Picture straight = rotated(*image, 0.0, fill);
    // The frame counts both end positions, 0..50 and 0..30, so even an unturned image grows by one
    // column and one row. Those hold the fill, while the source pixels stay where they were.
    ASSERT_EQ(straight.width, 51);
    ASSERT_EQ(straight.height, 31);
    for (int x = 0; x < 51; ++x)
        EXPECT_EQ(straight.at(x, 30), fill.value);
    for (int y = 0; y < 31; ++y)
        EXPECT_EQ(straight.at(50, y), fill.value);
    EXPECT_EQ(straight.at(49, 29), gradient(50, 30).at(49, 29));

    const Picture turned = rotated(*image, M_PI / 2, fill);
    // The sides swap and both keep the extra pixel: 30 + 1 by 50 + 1.
    EXPECT_EQ(turned.width, 31);
    EXPECT_EQ(turned.height, 51);
}

TEST(RotateTest, RgbAt30DegreesIsCloseToImageMagicksMitchellRotation)
{
    PixaTest::TemporaryFolder folder;
    const int w = 240, h = 160;
    const Picture source = gradient(w, h);
    writePnm(source, folder.file("source.ppm"));
    auto image = makeImage(source);
    const double a = M_PI / 6;
    const Pixa::ImagePixel fill(Pixa::DataModelAttributes::kRgb, Pixa::RgbColor(0, 128, 255, 255).word());
    const Picture got = rotated(*image, a, fill);
    // Our frame starts at the rotated corners' minimum: (-h sin a, 0).
    const double shiftX = h * std::sin(a);
    // The viewport is given the size of our own result so that pixels can be compared by index.
    // The reference therefore says nothing about whether that size is right;
    // SizesAtZeroAndAtAQuarterTurn looks at sizes.
    run("/usr/bin/convert " + folder.file("source.ppm") +
        " -virtual-pixel background -background 'rgb(0,128,255)' -filter Mitchell -define distort:viewport=" +
        std::to_string(got.width) + "x" + std::to_string(got.height) + "+0+0 -distort SRT '0,0 1 30 " +
        std::to_string(shiftX) + ",0' " + folder.file("expected.ppm"));
    const Picture expected = readPnm(folder.file("expected.ppm"));
    ASSERT_EQ(expected.width, got.width);
    Picture gotRgb = got;
    for (auto& v : gotRgb.px)
        v |= 0xff000000u;
    const double value = psnr(gotRgb, expected);
    RecordProperty("psnr_db", std::to_string(value));
    // 25 dB stands for a root mean square error of about 14 levels out of 255, which leaves room
    // for a different filter but not for a shifted or wrongly turned picture.
    EXPECT_GT(value, 25.0);
}

// A colour fill around a turned gray image is the colour's gray: ImageMagick turns the
// levels on a background of that colour and takes the gray of the whole (its Rec. 601
// luma, within a level of the library's rule); the colour's red byte, 200, would stand
// far from its gray, 116. Around a scan it is the bit of that gray: the turn's levels go
// back to bits below level 25 as ink, so a colour as dark as (20, 10, 40) pads with ink
// and a light one with paper.
TEST(RotateTest, AColourFillAroundLevelsIsItsGrayAndAroundBitsThatGraysBit)
{
    PixaTest::TemporaryFolder folder;
    run("/usr/bin/convert -size 120x80 gradient:gray20-gray90 -depth 8 " + folder.file("source.pgm"));
    auto image = makeImage(readPnm(folder.file("source.pgm")));
    const double a = M_PI / 6;
    const Pixa::ImagePixel fill(Pixa::DataModelAttributes::kRgb, Pixa::RgbColor(200, 90, 30, 255).word());
    const Picture got = rotated(*image, a, fill);
    ASSERT_EQ(got.type, Pixa::DataModelAttributes::kGrayModel);
    run("/usr/bin/convert " + folder.file("source.pgm") +
        " -virtual-pixel background -background 'rgb(200,90,30)' -filter Mitchell -define distort:viewport=" +
        std::to_string(got.width) + "x" + std::to_string(got.height) + "+0+0 -distort SRT '0,0 1 30 " +
        std::to_string(80 * std::sin(a)) + ",0' -grayscale Rec601Luma -depth 8 " + folder.file("expected.pgm"));
    const Picture expected = readPnm(folder.file("expected.pgm"));
    ASSERT_EQ(expected.width, got.width);
    ASSERT_EQ(expected.height, got.height);
    // Repeats the gray level in all three colour bytes, 0x74 becoming 0x747474. With the level in
    // the low byte alone, psnr would average in two empty channels and score almost 5 dB too high.
    const auto grays = [](Picture p) {
        for (auto& v : p.px)
            v = v * 0x010101u | 0xff000000u;
        return p;
    };
    EXPECT_GT(psnr(grays(got), grays(expected)), 25.0);
    const int right = got.width - 1, bottom = got.height - 1;
    // At 30 degrees the corners of the frame lie outside the turned image, so they show the fill
    // alone. The tight limit of one level tests the colour conversion, which the psnr above would
    // hardly notice.
    for (const auto& [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}})
        EXPECT_NEAR(double(got.at(x, y)), double(expected.at(x, y)), 1.0) << x << "," << y;

    auto bits = makeImage(Picture(64, 48, Pixa::DataModelAttributes::kBitonalModel, 1));
    // The source is solid ink, so paper in a corner can only come from the fill. The grays are
    // about 16 for the first colour, below 25 and thus ink, and about 187 for the second, thus
    // paper.
    const std::pair<Pixa::RgbColor, uint32_t> pads[] = {{{20, 10, 40, 255}, 1}, {{40, 250, 250, 255}, 0}};
    for (const auto& [colour, bit] : pads) {
        const Picture turned = rotated(*bits, a, Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, colour.word()));
        ASSERT_EQ(turned.type, Pixa::DataModelAttributes::kBitonalModel);
        EXPECT_EQ(turned.at(0, 0), bit);
        EXPECT_EQ(turned.at(turned.width - 1, turned.height - 1), bit);
    }
}

TEST(RotateTest, BitonalAndPaletteSourcesKeepTheirKind)
{
    PixaTest::TemporaryFolder folder;
    run("/usr/bin/convert -size 200x120 xc:white -fill black -draw 'rectangle 20,20 180,40' -draw 'circle 100,80 100,110' " +
        folder.file("scan.pbm"));
    auto bits = makeImage(readPnm(folder.file("scan.pbm")));
    const Picture turned = rotated(*bits, M_PI / 6, Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0));
    EXPECT_EQ(turned.type, Pixa::DataModelAttributes::kBitonalModel);
    // The ink keeps its area (within the smoothing at its edges).
    const auto ink = [](const Picture& p) { return std::count(p.px.begin(), p.px.end(), 1u); };
    const double before = double(ink(readPnm(folder.file("scan.pbm"))));
    // A turn keeps areas, so the count of ink pixels may change only by what the edges gain or
    // lose, here up to 5 percent.
    EXPECT_NEAR(double(ink(turned)) / before, 1.0, 0.05);

    run("/usr/bin/convert -seed 3 -size 160x100 plasma:red-blue -colors 16 -type Palette -depth 8 " + folder.file("sixteen.ppm"));
    const Picture rgb = readPnm(folder.file("sixteen.ppm"));
    // Lists the distinct colours in order of first appearance; a colour's place in this list
    // becomes its palette index below. The linear searches are cheap because there are at most 16
    // colours.
    std::vector<uint32_t> colours;
    for (uint32_t v : rgb.px)
        if (std::find(colours.begin(), colours.end(), v) == colours.end())
            colours.push_back(v);
    ASSERT_LE(colours.size(), 16u);
    std::vector<Pixa::RgbColor> entries;
    Picture indexed(rgb.width, rgb.height, Pixa::DataModelAttributes::kPaletteModel);
    for (uint32_t v : colours)
        entries.push_back(Pixa::RgbColor::fromWord(v));
    for (size_t i = 0; i < rgb.px.size(); ++i)
        indexed.px[i] = uint32_t(std::find(colours.begin(), colours.end(), rgb.px[i]) - colours.begin());
    auto model = modelFor(Pixa::DataModelAttributes::kPaletteModel, int(entries.size()), entries.data());
    auto palette = makeImage(indexed, model.get());
    // Called directly and not through rotated, because the provider's data model is looked at
    // before the rows are read.
    Pixa::RowProviderInterface* rows =
        VexiImageMerge::rotate(palette.get(), M_PI / 6, Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 0));
    ASSERT_TRUE(rows);
    const auto* out = dynamic_cast<const Pixa::RgbPaletteModel*>(rows->dataModel());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->numEntries(), int(entries.size()));
    std::vector<Pixa::RgbColor> outEntries(entries.size());
    out->getEntries(0, int(entries.size()), outEntries.data());
    // The entries must come back in the same order, since the indexes of the turned rows refer to
    // them. Alpha is masked out of the comparison.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(outEntries[i].word() & 0xffffff, entries[i].word() & 0xffffff);
    const Picture indexes = readRows(rows);
    // An index is a name and not a level: blending 2 and 9 would give an unrelated colour. This
    // checks that no index falls outside the palette.
    EXPECT_TRUE(std::all_of(indexes.px.begin(), indexes.px.end(), [&](uint32_t v) { return v < entries.size(); }));
}

TEST(RotateTest, ImageFormReturnsZeroAndANullImageOnFailure)
{
    // Starts as a non-null value that is never dereferenced, so the check for null proves that the
    // call itself cleared the result.
    Pixa::Image* result = reinterpret_cast<Pixa::Image*>(1);
    EXPECT_EQ(VexiImageMerge::rotate(nullptr, 0.5, Pixa::ImagePixel(), result), eOk);
    EXPECT_EQ(result, nullptr);
    auto image = makeImage(gradient(20, 10));
    const double nan = NAN;
    // Failure also returns eOk, as with the null source above, so a caller has to test the result
    // pointer and not the return value.
    EXPECT_EQ(VexiImageMerge::rotate(image.get(), nan, Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0), result), eOk);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(VexiImageMerge::rotate(image.get(), 0.25, Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0), result), eOk);
    ASSERT_TRUE(result);
    // The turned corners span x -2.47..19.38 and y 0..14.64. Rounded to whole pixels, with both
    // ends counted, that is -2..19 and 0..15, or 22 by 16.
    EXPECT_EQ(Pixa::Image::rep(*result)->size(), Pixa::Size(22, 16));
    // The returned image belongs to the caller.
    delete result;
}

// Rotation by shears leaves nothing outside the turned image: all-white sources stay white,
// and a scan's ink lands where a reference rotation of the scan puts it, pixel by pixel
// within the one-pixel play of the two rotations' edges.
TEST(RotateTest, TurnedImagesLeaveNoPixelOutsideThemselves)
{
    PixaTest::TemporaryFolder folder;
    run("/usr/bin/convert -size 161x97 xc:white -fill black -draw 'rectangle 20,20 140,34' "
        "-draw 'circle 80,66 80,90' -draw 'line 5,90 155,5' " + folder.file("scan.pbm"));
    const Picture scan = readPnm(folder.file("scan.pbm"));
    auto bits = makeImage(scan);
    auto paper = makeImage(Picture(161, 97, Pixa::DataModelAttributes::kBitonalModel, 0));
    auto gray = makeImage(Picture(161, 97, Pixa::DataModelAttributes::kGrayModel, 255));
    const Pixa::ImagePixel clear(Pixa::DataModelAttributes::kBitonal, 0);
    // The negative angle moves the offset to the other axis: the frame's minimum is then in y,
    // about -55, and 0 in x.
    for (double degrees : {15.0, 30.0, 45.0, -20.0}) {
        SCOPED_TRACE(degrees);
        const double a = degrees * M_PI / 180;
        // Source and fill are both paper, so any ink here was made by the turn itself. The white
        // gray image below works the same way and would also show a slight darkening along the
        // seams.
        const Picture blank = rotated(*paper, a, clear);
        EXPECT_EQ(std::count(blank.px.begin(), blank.px.end(), 1u), 0) << "ink on a turned blank page";
        const Picture level = rotated(*gray, a, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 255));
        EXPECT_TRUE(std::all_of(level.px.begin(), level.px.end(), [](uint32_t v) { return (v & 0xff) == 255; }))
            << "a turned white gray image is not white";

        const Picture turned = rotated(*bits, a, clear);
        // The frame starts at the turned corners' minimum; frame pixel centres are whole.
        const double c = std::cos(a), s = std::sin(a);
        // The four corners of the 161 by 97 scan under the turn, in the order top left, top right,
        // bottom left, bottom right.
        const double xs[4] = {0, 161 * c, -97 * s, 161 * c - 97 * s}, ys[4] = {0, 161 * s, 97 * c, 161 * s + 97 * c};
        const double minX = *std::min_element(xs, xs + 4), minY = *std::min_element(ys, ys + 4);
        char affine[256];
        // The coefficients give x' = c x - s y + tx and y' = s x + c y + ty. Subtracting the
        // minimum moves the frame's start to 0, and the half pixel is needed because ImageMagick
        // puts pixel centres at halves. Six numbers of 12 digits fit well within the buffer.
        std::snprintf(affine, sizeof affine, "%.12g,%.12g,%.12g,%.12g,%.12g,%.12g", c, s, -s, c, 0.5 - minX, 0.5 - minY);
        run("/usr/bin/convert " + folder.file("scan.pbm") + " -virtual-pixel background -background white -define distort:viewport=" +
            std::to_string(turned.width) + "x" + std::to_string(turned.height) + "+0+0 -distort AffineProjection " +
            affine + " -colorspace gray -depth 8 " + folder.file("expected.pgm"));
        const Picture expected = readPnm(folder.file("expected.pgm"));
        ASSERT_EQ(expected.width, turned.width);
        ASSERT_EQ(expected.height, turned.height);
        int stray = 0, lost = 0;
        for (int y = 0; y < turned.height; ++y)
            for (int x = 0; x < turned.width; ++x) {
                // Taking the extremes over the 3 by 3 neighbourhood allows the one pixel of play;
                // at the border, clamping repeats the edge pixels.
                int darkest = 255, lightest = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = std::clamp(x + dx, 0, turned.width - 1), ny = std::clamp(y + dy, 0, turned.height - 1);
                        darkest = std::min(darkest, int(expected.at(nx, ny)));
                        lightest = std::max(lightest, int(expected.at(nx, ny)));
                    }
                // Ink counts as stray only if even the darkest neighbour is lighter than 160, and
                // paper as lost only if even the lightest is darker than 96. Levels from 96 to 160
                // are edge blends and count as neither.
                stray += turned.at(x, y) == 1 && darkest > 160;
                lost += turned.at(x, y) == 0 && lightest < 96;
            }
        EXPECT_EQ(stray, 0) << "ink where the reference has only paper";
        EXPECT_EQ(lost, 0) << "paper where the reference has only ink";
    }
}
