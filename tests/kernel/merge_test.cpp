// The image merger: placement and extents, keys and clips against ImageMagick and shape
// tests, and the conversion of each source to the destination's kind.
#include "edit_fixture.h"

#include "kernel/edit/image_merge.h"

#include <cmath>
#include <set>

using namespace edittest;

namespace {

constexpr auto kRgb = Pixa::DataModelAttributes::kRgbModel;
constexpr auto kGray = Pixa::DataModelAttributes::kGrayModel;
constexpr auto kPalette = Pixa::DataModelAttributes::kPaletteModel;
constexpr auto kBitonal = Pixa::DataModelAttributes::kBitonalModel;

uint32_t rgb(int r, int g, int b)
{
    return Pixa::RgbColor(uint8_t(r), uint8_t(g), uint8_t(b), 255).word();
}

// The three channels vary differently with x and y, so a picture misplaced by a pixel or with
// swapped channels does not match. The seed tells pictures apart; the remainders keep values
// within a byte before rgb() narrows them.
Picture pattern(int w, int h, int seed)
{
    Picture p(w, h, kRgb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = rgb((x * 7 + seed) % 256, (y * 11 + seed * 3) % 256, (x * y + seed) % 256);
    return p;
}

DrGeMatrix2d shift(double x, double y)
{
    return DrGeMatrix2d::translation(DrGeVector2d(x, y));
}

struct Merged {
    Picture picture;
    bool grown = false;
    Pixa::Offset offset;
};

// Reports failures with EXPECT because the ASSERT macros need a function returning void. The check
// on rows therefore has to guard the read itself, and on failure the picture stays empty.
Merged resultOf(VexiImageMerge& merge)
{
    Merged m;
    Pixa::RowProviderInterface* rows = nullptr;
    EXPECT_EQ(merge.result(rows, m.grown, m.offset), eOk);
    EXPECT_TRUE(rows);
    if (rows)
        m.picture = readRows(rows);
    return m;
}

const DrArray<DrGePoint2d> kNoClip(0, 8);

DrArray<DrGePoint2d> polygon(std::initializer_list<DrGePoint2d> list)
{
    DrArray<DrGePoint2d> out(0, 8);
    for (const auto& p : list)
        out.append(p);
    return out;
}

// Fills those parts of a grown region that neither the destination nor a source covers. The
// ImageMagick canvas further down must use the same rgb(9,8,7).
const Pixa::ImagePixel kRgbBackground(Pixa::DataModelAttributes::kRgb, rgb(9, 8, 7));

}  // namespace

TEST(ImageMergeTest, IntegerTranslationsEqualImageMagickComposite)
{
    PixaTest::TemporaryFolder folder;
    const int w = 64, h = 40;
    const Picture destination = pattern(w, h, 1);
    const Picture source = pattern(20, 12, 50);
    writePnm(destination, folder.file("d.ppm"));
    writePnm(source, folder.file("s.ppm"));
    auto d = makeImage(destination);
    auto s = makeImage(source);
    // As large as the destination but with another seed, so it hides the destination completely
    // and any pixel left over from it is noticed.
    auto whole = makeImage(pattern(w, h, 90));
    writePnm(pattern(w, h, 90), folder.file("whole.ppm"));
    const std::string bg = " xc:'rgb(9,8,7)' ";

    struct Case {
        const char* what;
        std::vector<std::pair<Pixa::Image*, Pixa::Offset>> adds;
        bool grown;
        Pixa::Offset offset;
        Pixa::Size size;
        std::string magick;  // the expected region, drawn by ImageMagick
    };
    // While the sources stay inside the destination, the region is just their union: columns 7 to
    // 50 and rows 3 to 32 make 43 by 29. Once a source reaches outside, the region takes in the
    // whole destination as well: a source at (-10, -5) gives 74 by 45, one at (50, 35) gives 70 by
    // 47. The offset is the region's top left corner in destination pixels, hence negative in the
    // first of these and (0, 0) in the second.
    const Case cases[] = {
        {"identity over the whole destination", {{whole.get(), {0, 0}}}, false, {0, 0}, {w, h}, folder.file("whole.ppm")},
        {"the same source twice", {{whole.get(), {0, 0}}, {whole.get(), {0, 0}}}, false, {0, 0}, {w, h},
         folder.file("whole.ppm")},
        {"wholly inside: just the source's range", {{s.get(), {7, 3}}}, false, {7, 3}, {20, 12}, folder.file("s.ppm")},
        {"two inside: their union over the destination",
         {{s.get(), {7, 3}}, {s.get(), {30, 20}}},
         false,
         {7, 3},
         {43, 29},
         folder.file("d.ppm") + " " + folder.file("s.ppm") + " -geometry +7+3 -composite " + folder.file("s.ppm") +
             " -geometry +30+20 -composite -crop 43x29+7+3 +repage"},
        {"beyond the top left: the region grows",
         {{s.get(), {-10, -5}}},
         true,
         {-10, -5},
         {w + 10, h + 5},
         "-size " + std::to_string(w + 10) + "x" + std::to_string(h + 5) + bg + folder.file("d.ppm") +
             " -geometry +10+5 -composite " + folder.file("s.ppm") + " -geometry +0+0 -composite"},
        {"beyond the bottom right",
         {{s.get(), {50, 35}}},
         true,
         {0, 0},
         {70, 47},
         "-size 70x47" + bg + folder.file("d.ppm") + " -composite " + folder.file("s.ppm") +
             " -geometry +50+35 -composite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sources pile up in a merge, so each case starts a new one over the same destination.
        VexiImageMerge merge(d.get(), kRgbBackground, 0.0, 0.0);
        for (const auto& [image, at] : c.adds)
            ASSERT_EQ(merge.add(image, shift(at.x, at.y), Pixa::ImagePixel(), false, kNoClip, 50.0, 50.0), eOk);
        const Merged m = resultOf(merge);
        EXPECT_EQ(m.grown, c.grown);
        EXPECT_EQ(m.offset, c.offset);
        EXPECT_EQ(m.picture.width, c.size.width);
        EXPECT_EQ(m.picture.height, c.size.height);
        // Forces 8-bit samples, so that the file holds the same value range as the merged picture.
        run("/usr/bin/convert " + c.magick + " -depth 8 " + folder.file("out.ppm"));
        const Picture expected = readPnm(folder.file("out.ppm"));
        EXPECT_TRUE(m.picture == expected) << firstDifference(m.picture, expected);
    }
}

TEST(ImageMergeTest, KeyedSourceEqualsCompositingAfterTransparent)
{
    PixaTest::TemporaryFolder folder;
    const Picture destination = pattern(48, 32, 2);
    Picture source = pattern(24, 16, 60);
    const uint32_t key = rgb(200, 10, 10);
    // Blocks of 4 by 4 alternate between key and pattern, so half of the 24 by 16 source is
    // transparent and there are edges inside the picture to get wrong.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            if ((x / 4 + y / 4) % 2 == 0)
                source.at(x, y) = key;
    writePnm(destination, folder.file("d.ppm"));
    writePnm(source, folder.file("s.ppm"));
    auto d = makeImage(destination);
    auto s = makeImage(source);
    VexiImageMerge merge(d.get(), kRgbBackground, 0.0, 0.0);
    ASSERT_EQ(merge.add(s.get(), shift(10, 6), Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, key), true, kNoClip,
                        50.0, 50.0),
              eOk);
    const Merged m = resultOf(merge);
    EXPECT_EQ(m.offset, Pixa::Offset(10, 6));
    // The merge returns just the source's range, so the composite is cropped to it; +repage drops
    // the offset that the crop would otherwise leave on the page.
    run("/usr/bin/convert " + folder.file("d.ppm") + " \\( " + folder.file("s.ppm") +
        " -transparent 'rgb(200,10,10)' \\) -geometry +10+6 -composite -crop 24x16+10+6 +repage -depth 8 " +
        folder.file("out.ppm"));
    const Picture expected = readPnm(folder.file("out.ppm"));
    EXPECT_TRUE(m.picture == expected) << firstDifference(m.picture, expected);
}

TEST(ImageMergeTest, PolygonAndDiscClipsKeepWhatLiesInTheShape)
{
    const int w = 80, h = 60;
    const uint32_t ink = rgb(250, 250, 0);
    auto d = makeImage(Picture(w, h, kRgb, rgb(0, 0, 0)));
    // One flat colour over another: each result pixel tells at once whether it came from the
    // source or from the destination.
    auto s = makeImage(Picture(40, 30, kRgb, ink));
    const DrGeMatrix2d place = shift(20, 15);
    // In source pixels: a triangle and a disc; a pixel well inside must be kept, one well
    // outside must not (the outline's own pixels follow the clips' rasterisation).
    const DrArray<DrGePoint2d> triangle = polygon({DrGePoint2d(2, 2), DrGePoint2d(37, 5), DrGePoint2d(10, 27)});
    // Signed distance to the nearest edge line, positive inside. The cross product divided by the
    // edge length is the distance from that edge, and the smallest of the three decides. The sign
    // holds for the order in which the triangle's corners are listed; reversed, inside would come
    // out negative.
    const auto inTriangle = [&](double x, double y) {
        double margin = 1e9;
        for (int i = 0; i < 3; ++i) {
            const DrGePoint2d a = triangle[i], b = triangle[(i + 1) % 3];
            const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            margin = std::min(margin, cross / a.distanceTo(b));
        }
        return margin;
    };
    // The arc runs only from 0 to 1 radian, but the expectation below is the full disc of radius
    // 11: as a clip, its centre and radius are what count.
    const DrGeCircArc2d disc(DrGePoint2d(20, 15), 11.0, 0.0, 1.0, DrGeVector2d(1, 0), false);
    struct Case {
        const char* what;
        bool isDisc;
    };
    for (const Case c : {Case{"triangle", false}, Case{"disc", true}}) {
        SCOPED_TRACE(c.what);
        VexiImageMerge merge(d.get(), kRgbBackground, 0.0, 0.0);
        // The type of the clip argument selects the overload, so the two calls cannot share one
        // variable.
        const VexErrorCode code = c.isDisc
                                      ? merge.add(s.get(), place, Pixa::ImagePixel(), false, disc, 50.0, 50.0)
                                      : merge.add(s.get(), place, Pixa::ImagePixel(), false, triangle, 50.0, 50.0);
        ASSERT_EQ(code, eOk);
        const Merged m = resultOf(merge);
        ASSERT_FALSE(m.grown);
        int checked = 0;
        // The region may start anywhere in the destination, so its offset is added and the
        // placement (20, 15) taken away again. If the region starts at column 22, its first pixel
        // has its centre at source x = 22 - 20 + 0.5 = 2.5.
        for (int y = 0; y < m.picture.height; ++y)
            for (int x = 0; x < m.picture.width; ++x) {
                // Destination pixel centre, back in source pixels.
                const double sx = x + m.offset.x - 20 + 0.5;
                const double sy = y + m.offset.y - 15 + 0.5;
                const double margin = c.isDisc ? 11.0 - std::hypot(sx - 20, sy - 15) : inTriangle(sx, sy);
                // Pixels within 1.5 of the outline are skipped, because either colour may be right
                // there.
                if (std::fabs(margin) < 1.5)
                    continue;
                ++checked;
                EXPECT_EQ(m.picture.at(x, y), margin > 0 ? ink : rgb(0, 0, 0)) << x << "," << y;
            }
        // Guards against a pass with nothing compared, should the region be tiny or lie wholly
        // within the skipped band.
        EXPECT_GT(checked, 200);
    }
}

TEST(ImageMergeTest, BadSourcesAppendNothing)
{
    auto d = makeImage(pattern(30, 20, 3));
    auto gray = makeImage(Picture(10, 10, kGray, 5));
    auto s = makeImage(pattern(10, 10, 4));
    VexiImageMerge merge(d.get(), kRgbBackground, 0.0, 0.0);
    const Pixa::RgbColor black(0, 0, 0), white(255, 255, 255);
    EXPECT_EQ(merge.add(nullptr, shift(0, 0), Pixa::ImagePixel(), false, kNoClip, 50.0, 50.0), eInvalidParameter);
    Pixa::Image empty;
    EXPECT_EQ(merge.add(&empty, shift(0, 0), Pixa::ImagePixel(), false, kNoClip, 50.0, 50.0), eInvalidParameter);
    // This overload takes a foreground and a background and accepts bitonal sources only; a gray
    // one is refused with a polygon clip and with a circle clip alike.
    EXPECT_EQ(merge.add(gray.get(), shift(0, 0), black, white, false, kNoClip), eInvalidParameter);
    EXPECT_EQ(merge.add(gray.get(), shift(0, 0), black, white, false, DrGeCircArc2d(DrGePoint2d(5, 5), 3)),
              eInvalidParameter);
    DrGeMatrix2d broken;
    // One NaN in the matrix leaves the source without a usable place, which is reported with a
    // different code from a bad source.
    broken.entry[0][0] = NAN;
    EXPECT_EQ(merge.add(s.get(), broken, Pixa::ImagePixel(), false, kNoClip, 50.0, 50.0), eUnknownError);
    // A clip that misses the source shows nothing of it.
    EXPECT_EQ(merge.add(s.get(), shift(2, 2), Pixa::ImagePixel(), false,
                        polygon({DrGePoint2d(200, 200), DrGePoint2d(240, 200), DrGePoint2d(220, 230)}), 50.0, 50.0),
              eUnknownError);
    // The same for the circle overload: a disc of radius 5 around (-100, -100) is far from the 10
    // by 10 source.
    EXPECT_EQ(merge.add(s.get(), shift(2, 2), Pixa::ImagePixel(), false, DrGeCircArc2d(DrGePoint2d(-100, -100), 5),
                        50.0, 50.0),
              eUnknownError);
    // Nothing was appended: the one good source alone makes the region.
    ASSERT_EQ(merge.add(s.get(), shift(4, 5), Pixa::ImagePixel(), false, kNoClip, 50.0, 50.0), eOk);
    const Merged m = resultOf(merge);
    EXPECT_FALSE(m.grown);
    // Had one of the refused sources placed at (2, 2) been kept, the region would start there and
    // measure 12 by 13 instead of 10 by 10 at (4, 5).
    EXPECT_EQ(m.offset, Pixa::Offset(4, 5));
    EXPECT_EQ(m.picture, pattern(10, 10, 4));
}

TEST(ImageMergeTest, TheSourceRectangleAsClipUnderAQuarterTurnNeedsNoClip)
{
    PixaTest::TemporaryFolder folder;
    const Picture source = pattern(20, 12, 70);
    writePnm(source, folder.file("s.ppm"));
    auto d = makeImage(pattern(64, 40, 5));
    auto s = makeImage(source);
    // The turn comes first and the shift second, so (x, y) goes to (30 - y, 5 + x). The order
    // matters: shifting first would turn the offset as well and place the source elsewhere.
    DrGeMatrix2d quarter = DrGeMatrix2d::rotation(M_PI / 2);
    quarter.preMultBy(shift(30, 5));
    const DrArray<DrGePoint2d> rectangle =
        polygon({DrGePoint2d(0, 0), DrGePoint2d(20, 0), DrGePoint2d(20, 12), DrGePoint2d(0, 12)});
    // The same rectangle closed by repeating its first corner, five points in all. Both spellings
    // have to be recognised as the full source.
    DrArray<DrGePoint2d> withFirstAgain = rectangle;
    withFirstAgain.append(DrGePoint2d(0, 0));
    const DrArray<DrGePoint2d>& closed = withFirstAgain;
    // With y downwards a positive quarter turn looks clockwise, which is what -rotate 90 does.
    run("/usr/bin/convert " + folder.file("s.ppm") + " -rotate 90 -depth 8 " + folder.file("turned.ppm"));
    const Picture turned = readPnm(folder.file("turned.ppm"));
    for (const DrArray<DrGePoint2d>* clip : {&rectangle, &closed}) {
        VexiImageMerge merge(d.get(), kRgbBackground, 0.0, 0.0);
        ASSERT_EQ(merge.add(s.get(), quarter, Pixa::ImagePixel(), false, *clip, 50.0, 50.0), eOk);
        // Placed by the pixel centres, as with no clip: exactly the turned source.
        const Merged m = resultOf(merge);
        // Source rows 0 to 11 land in columns 30 down to 19, so the region starts at column 19 and
        // is 12 wide.
        EXPECT_EQ(m.offset, Pixa::Offset(19, 5));
        EXPECT_TRUE(m.picture == turned) << firstDifference(m.picture, turned);
    }
    // Three points are a clip: placed by the polygon's own corners.
    VexiImageMerge merge(d.get(), kRgbBackground, 0.0, 0.0);
    ASSERT_EQ(merge.add(s.get(), quarter, Pixa::ImagePixel(), false,
                        polygon({DrGePoint2d(0, 0), DrGePoint2d(20, 0), DrGePoint2d(20, 12)}), 50.0, 50.0),
              eOk);
    const Merged m = resultOf(merge);
    // The corners go to (30, 5), (30, 25) and (18, 25). The region includes both extremes, columns
    // 18 to 30 and rows 5 to 25, which makes 13 by 21: one more each way than the 12 by 20 of the
    // unclipped placement.
    EXPECT_EQ(m.offset, Pixa::Offset(18, 5));
    EXPECT_EQ(m.picture.width, 13);
    EXPECT_EQ(m.picture.height, 21);
}
