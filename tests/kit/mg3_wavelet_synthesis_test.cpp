/*
 * Checks the line-based inverse wavelet transform against forged subbands and whole-image
 * reference inverses. The comparison tests make a set of bands, let synthesise request a rectangle
 * from one Mg3WaveletSynthesis, and compare the planes with a crop of the expected image. In the
 * band list, entry 0 is the coarsest low band and four bands follow for each level, coarsest level
 * first, with the residual leading each group. Requests to one object have to move down the image,
 * so the strips run from top to bottom without overlap.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_wavelet_synthesis.h"

#include "tests/support/mrsid/mg3_wavelet_forge.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace Nimbrel;
using PixaTest::Mg3MemoryRowSource;
using PixaTest::Mg3Planes;
using PixaTest::Mg3Subbands;

namespace {

constexpr auto kReflective = Mg3BoundaryCondition::kReflective;

// The rectangle of a whole image.
Mg3Planes crop(const Mg3Planes& image, const Mg3Rect& rect)
{
    // Both edges of a rectangle are inclusive, hence the + 1: columns 2 to 17 make a width of 16,
    // and equal edges make one column or row.
    Mg3Planes out(rect.xRight - rect.xLeft + 1, rect.yBottom - rect.yTop + 1,
                  int32_t(image.components.size()));
    for (int32_t c = 0; c < int32_t(image.components.size()); ++c)
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x)
                out.at(c, x, y) = image.at(c, rect.xLeft + x, rect.yTop + y);
    return out;
}

// When status is not 0 the run stopped early and planes is filled only in part, so callers check
// status before they compare samples.
struct Synthesised {
    int32_t status = 0;
    Mg3Planes planes;
};

// Synthesises the rectangle in strips whose heights the random source picks (1 to 9 rows
// each), or in one call without it.
Synthesised synthesise(const Mg3Subbands& bands, int32_t levels, int32_t skipped, int32_t width,
                       int32_t height, const Mg3Rect& rect, bool flag, std::mt19937* strips = nullptr,
                       Mg3MemoryRowSource* source = nullptr)
{
    // The component count comes from the first band, so the band list must not be empty and its
    // bands must agree on the count.
    const int32_t components = int32_t(bands.bands[0].components.size());
    bool valid = false;
    // The constructor takes height before width, the reverse of Mg3Planes and of this helper's own
    // parameters. Swapped values would still compile, as both are int32_t.
    Mg3WaveletSynthesis synthesis(levels, height, width, int16_t(components), rect, skipped,
                                  kReflective, flag, valid);
    EXPECT_TRUE(valid);
    Mg3MemoryRowSource own(bands);
    // A caller passes its own source to inspect it after the run, for example to read which rows
    // were asked for; otherwise a local one over the same bands serves.
    if (!source)
        source = &own;
    Synthesised out;
    out.planes = Mg3Planes(rect.xRight - rect.xLeft + 1, rect.yBottom - rect.yTop + 1, components);
    std::uniform_int_distribution<int32_t> stripHeight(1, 9);
    for (int32_t y = rect.yTop; y <= rect.yBottom;) {
        // The last row is inclusive and is cut at the bottom of the rectangle. With y = 10 and a
        // height of 4 the strip covers rows 10 to 13, and the next one starts at 14.
        const int32_t last = strips ? std::min(y + stripHeight(*strips) - 1, rect.yBottom) : rect.yBottom;
        std::vector<int32_t*> planes;
        // Each pointer addresses the strip's first row inside the output plane, because getRows
        // writes from the start of the buffer it is given. For yTop = 4 and y = 10 that is six
        // rows in.
        for (auto& plane : out.planes.components)
            planes.push_back(plane.data() + std::size_t(y - rect.yTop) * std::size_t(out.planes.width));
        out.status = synthesis.getRows(Mg3Rect(rect.xLeft, y, rect.xRight, last), planes.data(),
                                       out.planes.width, *source);
        // Stops at the first failure, since the tests look at the status and a later strip would
        // depend on rows that never came.
        if (out.status != 0)
            return out;
        y = last + 1;
    }
    return out;
}

Mg3Rect randomRect(std::mt19937& random, int32_t width, int32_t height)
{
    // Two draws are sorted into an inclusive pair within 0 to n - 1. Equal draws are kept, so
    // rectangles of a single row or column occur as well.
    auto pick = [&](int32_t n) {
        std::uniform_int_distribution<int32_t> at(0, n - 1);
        int32_t a = at(random), b = at(random);
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    const auto [x0, x1] = pick(width);
    const auto [y0, y1] = pick(height);
    return Mg3Rect(x0, y0, x1, y1);
}

// Bands of the sizes a forward transform gives, filled with random samples.
Mg3Subbands randomSubbands(std::mt19937& random, int32_t width, int32_t height, int32_t levels,
                           int32_t components, int32_t magnitude, bool residuals)
{
    // A zero image is transformed only to learn the size of each band; the samples are replaced
    // below.
    Mg3Subbands sizes = PixaTest::forgeMg3Subbands(Mg3Planes(width, height, components), levels, false);
    for (std::size_t b = 0; b < sizes.bands.size(); ++b) {
        Mg3Planes& band = sizes.bands[b];
        // Entries 1, 5, 9 and so on are the residual bands. Without residuals they become zero
        // planes of the same size, so they add nothing to the result.
        const bool residual = b % 4 == 1;
        band = residual && !residuals
                   ? Mg3Planes(band.width, band.height, components)
                   : PixaTest::randomMg3Planes(random, band.width, band.height, components, -magnitude, magnitude);
    }
    return sizes;
}

// One row of 4 or 5 samples from its halves, seen through a level of three identical
// rows: with no vertical high-pass content every row is the row's own synthesis.
TEST(Mg3WaveletSynthesis, RowExamplesOfBothRoundingRules)
{
    struct Case {
        std::vector<int32_t> low, high;
        bool flag;
        std::vector<int32_t> row;
    };
    // With the flag, both high neighbours of an even sample are 1, so 10 becomes 10 - (1 + 1 + 2)
    // / 4 = 9 and 13 becomes 12; the odd sample between them is 1 + (9 + 12) / 2 = 11, rounded
    // down. Without it the even samples stay 10 and 13, and the odd one is 1 + (10 + 13 + 1) / 2 =
    // 13. At the right edge of a row of 4, the last even sample stands in for the missing
    // neighbour: 1 + 12 = 13.
    const Case cases[] = {
        {{10, 13}, {1, 1}, true, {9, 11, 12, 13}},
        {{10, 13}, {1, 1}, false, {10, 13, 13, 14}},
        {{10, 13, 7}, {1, 1}, true, {9, 11, 12, 10, 6}},
        {{10, 13, 7}, {1, 1}, false, {10, 13, 13, 11, 7}},
    };
    for (const Case& c : cases) {
        const int32_t width = int32_t(c.row.size());
        // Forging a zero image gives bands of the right sizes, all zero; only the low band and the
        // horizontal high-pass band are then filled.
        Mg3Subbands bands = PixaTest::forgeMg3Subbands(Mg3Planes(width, 3, 1), 1, c.flag);
        // Three rows split into two low rows and one high row, so filling two rows covers the
        // vertical low half completely.
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < int32_t(c.low.size()); ++x)
                bands.bands[0].at(0, x, y) = c.low[std::size_t(x)];
            for (int32_t x = 0; x < int32_t(c.high.size()); ++x)
                bands.bands[2].at(0, x, y) = c.high[std::size_t(x)];
        }
        const Synthesised out = synthesise(bands, 1, 0, width, 3, Mg3Rect(0, 0, width - 1, 2), c.flag);
        ASSERT_EQ(out.status, 0);
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(std::vector<int32_t>(out.planes.components[0].begin() + y * width,
                                           out.planes.components[0].begin() + (y + 1) * width),
                      c.row)
                << "flag " << c.flag << " width " << width << " row " << y;
        // The lifting steps alone.
        EXPECT_EQ(mg3InverseUpdate(10, 2, c.flag), c.row[0]);
    }
}

TEST(Mg3WaveletSynthesis, ConstructionChecksTheGeometry)
{
    struct Case {
        int32_t levels, height, width, components;
        Mg3Rect rect;
        Mg3BoundaryCondition boundary;
        bool valid;
    };
    // Columns are levels, height, width and components. Both sides must be at least 3, levels and
    // components at least 1, the rectangle ordered and inside the image, and the boundary
    // reflective. For 9 x 9 the last valid index is 8, so an edge of 9 is refused. Six levels on a
    // 3 x 3 image are accepted, so depth is not limited by size.
    const Case cases[] = {
        {1, 3, 3, 1, Mg3Rect(0, 0, 2, 2), kReflective, true},
        {6, 3, 3, 4, Mg3Rect(1, 1, 1, 1), kReflective, true},
        {1, 2, 3, 1, Mg3Rect(0, 0, 2, 1), kReflective, false},
        {1, 3, 2, 1, Mg3Rect(0, 0, 1, 2), kReflective, false},
        {0, 3, 3, 1, Mg3Rect(0, 0, 2, 2), kReflective, false},
        {1, 3, 3, 0, Mg3Rect(0, 0, 2, 2), kReflective, false},
        {1, 9, 9, 1, Mg3Rect(0, 0, 9, 8), kReflective, false},
        {1, 9, 9, 1, Mg3Rect(0, 0, 8, 9), kReflective, false},
        {1, 9, 9, 1, Mg3Rect(-1, 0, 8, 8), kReflective, false},
        {1, 9, 9, 1, Mg3Rect(5, 0, 4, 8), kReflective, false},
        {1, 9, 9, 1, Mg3Rect(0, 5, 8, 4), kReflective, false},
        {1, 9, 9, 1, Mg3Rect(0, 0, 7, 8), Mg3BoundaryCondition::kPeriodic, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a constructor that leaves it unwritten
        // fails the case.
        bool valid = !c.valid;
        Mg3WaveletSynthesis synthesis(c.levels, c.height, c.width, int16_t(c.components), c.rect, 0,
                                      c.boundary, false, valid);
        EXPECT_EQ(valid, c.valid) << c.levels << " " << c.height << "x" << c.width;
    }
    // The shorter constructor takes no level count or rectangle, but the minimum of 3 holds for
    // height and width here too.
    bool valid = false;
    Mg3WaveletSynthesis three(3, 3, 1, 1, valid);
    EXPECT_TRUE(valid);
    Mg3WaveletSynthesis twoRows(2, 3, 1, 1, valid);
    EXPECT_FALSE(valid);
    Mg3WaveletSynthesis twoColumns(3, 2, 1, 1, valid);
    EXPECT_FALSE(valid);
}

// Forward then line-based synthesis of any rectangle in strips of any height gives the
// source back exactly, for both kernels, with non-zero residual bands.
TEST(Mg3WaveletSynthesis, RandomImagesComeBackExactly)
{
    std::mt19937 random(5162);
    std::uniform_int_distribution<int32_t> side(3, 40), levelCount(1, 6), componentCount(1, 4);
    struct Size {
        int32_t width, height;
    };
    // The fixed sizes cover the smallest image, short sides and one large image. The last is 129 x
    // 65: halves are rounded up, so its width runs 65, 33, 17, 9, 5, 3 and stays odd through six
    // levels.
    std::vector<Size> sizes{{3, 3}, {300, 257}, {4, 3}, {3, 5}, {1 + 64 * 2, 65}};
    for (int32_t k = 0; k < 30; ++k)
        sizes.push_back({side(random), side(random)});
    for (const Size& size : sizes) {
        for (bool flag : {false, true}) {
            const int32_t levels = levelCount(random), components = componentCount(random);
            const Mg3Planes image =
                PixaTest::randomMg3Planes(random, size.width, size.height, components, -300, 300);
            const Mg3Subbands bands = PixaTest::forgeMg3Subbands(image, levels, flag, &random);
            const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                     " levels " + std::to_string(levels) + " flag " + std::to_string(flag);
            // The reference inverse must restore the image first. A failure here points at the
            // forge or the reference, and a later one at the line-based synthesis.
            ASSERT_EQ(PixaTest::referenceMg3Inverse(bands, levels, flag), image) << what;
            const Mg3Rect whole(0, 0, size.width - 1, size.height - 1);
            // Besides the whole image and a random part, a rectangle one column wide at the left
            // edge is tried, where the neighbours to the left have to be mirrored.
            for (const Mg3Rect& rect : {whole, randomRect(random, size.width, size.height),
                                        Mg3Rect(0, 0, 0, size.height - 1)}) {
                const Synthesised out =
                    synthesise(bands, levels, 0, size.width, size.height, rect, flag, &random);
                ASSERT_EQ(out.status, 0) << what;
                ASSERT_EQ(out.planes, crop(image, rect))
                    << what << " rect " << rect.xLeft << "," << rect.yTop << " " << rect.xRight << ","
                    << rect.yBottom;
            }
        }
    }
}

// On random subband data, coefficients of damaged planes included, the line-based
// synthesis equals the whole-image reference inverse, and every band row is asked for
// once and in increasing order, as the row cache wants it.
TEST(Mg3WaveletSynthesis, EqualsTheReferenceInverseOnRandomBands)
{
    std::mt19937 random(162);
    std::uniform_int_distribution<int32_t> side(3, 70), levelCount(1, 6), componentCount(1, 3);
    for (int32_t k = 0; k < 24; ++k) {
        const int32_t width = side(random), height = side(random);
        const int32_t levels = levelCount(random), components = componentCount(random);
        const bool flag = k % 2 == 1;
        // Every third round draws samples up to 2^30 in size. Two of them can add up to 2^31, one
        // more than int32_t holds, so the synthesis and the reference also have to agree on such
        // sums.
        const int32_t magnitude = k % 3 == 2 ? 1 << 30 : 1000;
        const Mg3Subbands bands = randomSubbands(random, width, height, levels, components, magnitude, true);
        const Mg3Rect rect = k % 4 == 0 ? Mg3Rect(0, 0, width - 1, height - 1) : randomRect(random, width, height);
        // The source is kept outside synthesise so that its record of requested rows can be read
        // after the run.
        Mg3MemoryRowSource source(bands);
        const Synthesised out = synthesise(bands, levels, 0, width, height, rect, flag, &random, &source);
        ASSERT_EQ(out.status, 0);
        ASSERT_EQ(out.planes, crop(PixaTest::referenceMg3Inverse(bands, levels, flag), rect))
            << width << "x" << height << " levels " << levels << " flag " << flag;
        // The strict comparison rejects a repeated row as well as a step back. It holds across
        // strips, so rows shared by two strips must be kept by the synthesis and not requested
        // again.
        for (const auto& asked : source.rowsAsked)
            for (std::size_t i = 1; i < asked.size(); ++i)
                ASSERT_LT(asked[i - 1], asked[i]);
    }
}

TEST(Mg3WaveletSynthesis, KernelsDifferAndTheRoundingFlagGivesJpeg2000)
{
    std::mt19937 random(53);
    for (const auto& [width, height, levels] :
         {std::tuple{17, 23, 3}, std::tuple{64, 33, 5}, std::tuple{3, 3, 2}, std::tuple{100, 4, 6}}) {
        // The residual bands stay zero because they are an addition to the plain JPEG 2000
        // subbands; non-zero ones would make the comparison below meaningless.
        const Mg3Subbands bands = randomSubbands(random, width, height, levels, 2, 500, false);
        const Mg3Rect whole(0, 0, width - 1, height - 1);
        const Synthesised vh = synthesise(bands, levels, 0, width, height, whole, true);
        const Synthesised hv = synthesise(bands, levels, 0, width, height, whole, false);
        ASSERT_EQ(vh.status, 0);
        ASSERT_EQ(hv.status, 0);
        EXPECT_EQ(vh.planes, PixaTest::jpeg2000Inverse53(bands)) << width << "x" << height;
        // The same coefficients must give another image under the other rule. Without this check,
        // a synthesis that ignored the flag could still pass the comparison above.
        EXPECT_NE(vh.planes, hv.planes) << width << "x" << height;
    }
}

// Skipping the k finest levels gives the forge's low band of that level, its residual
// included; below 3 x 3 there is nothing to synthesise.
TEST(Mg3WaveletSynthesis, SkippedLevelsGiveTheLowBandOfTheirLevel)
{
    std::mt19937 random(2009);
    // Rounding up at each halving, 45 x 38 becomes 23 x 19, 12 x 10, 6 x 5, 3 x 3 and 2 x 2.
    // Skipping four levels thus reaches the smallest size the synthesis accepts, and skipping five
    // falls below it.
    const int32_t width = 45, height = 38, levels = 5;
    for (bool flag : {false, true}) {
        const Mg3Planes image = PixaTest::randomMg3Planes(random, width, height, 3, 0, 255);
        const Mg3Subbands bands = PixaTest::forgeMg3Subbands(image, levels, flag, &random);
        for (int32_t skipped = 1; skipped <= levels; ++skipped) {
            const int32_t kept = levels - skipped;
            // The residual band that heads the group after the kept levels has the size of the
            // image they produce, so it supplies the width and height. With 2 levels kept it is
            // entry 9.
            const Mg3Planes& lowBand = bands.bands[std::size_t(4 * kept + 1)];
            const int32_t w = lowBand.width, h = lowBand.height;
            const Mg3Planes expected = PixaTest::referenceMg3Inverse(bands, kept, flag);
            // Ties the reference to the low band recorded by the forge, so the expected image does
            // not rest on the reference alone.
            ASSERT_EQ(expected, bands.lowBands[std::size_t(kept)]);
            // Starts as true, so the refusal expected for a small level has to come from the
            // constructor.
            bool valid = true;
            if (w < 3 || h < 3) {
                // The coarsest level here is 2 x 2.
                if (kept == 0)
                    Mg3WaveletSynthesis(h, w, skipped, 3, valid);
                else
                    Mg3WaveletSynthesis(kept, h, w, 3, Mg3Rect(0, 0, w - 1, h - 1), skipped,
                                        kReflective, flag, valid);
                EXPECT_FALSE(valid) << w << "x" << h;
                continue;
            }
            if (kept == 0) {
                Mg3WaveletSynthesis zero(h, w, skipped, 3, valid);
                ASSERT_TRUE(valid);
                Mg3Planes out(w, h, 3);
                std::vector<int32_t*> planes;
                for (auto& p : out.components)
                    planes.push_back(p.data());
                Mg3MemoryRowSource source(bands);
                ASSERT_EQ(zero.getRows(Mg3Rect(0, 0, w - 1, h - 1), planes.data(), w, source), 0);
                EXPECT_EQ(out, expected);
                continue;
            }
            // The rectangle is in coordinates of the reduced image, so it is drawn from w and h
            // and not from the full size.
            const Mg3Rect rect = randomRect(random, w, h);
            const Synthesised out = synthesise(bands, kept, skipped, w, h, rect, flag, &random);
            ASSERT_EQ(out.status, 0);
            EXPECT_EQ(out.planes, crop(expected, rect)) << "skipped " << skipped << " flag " << flag;
        }
    }
}

TEST(Mg3WaveletSynthesis, FailuresAndRowsOutOfOrder)
{
    std::mt19937 random(7);
    const Mg3Subbands bands = randomSubbands(random, 20, 30, 2, 1, 100, true);
    bool valid = false;
    // The fill of -1 marks samples that were never written.
    std::vector<int32_t> plane(20 * 30, -1);
    int32_t* planes[1] = {plane.data()};
    {
        Mg3WaveletSynthesis synthesis(2, 30, 20, 1, Mg3Rect(2, 4, 17, 25), 0, kReflective, false, valid);
        ASSERT_TRUE(valid);
        Mg3MemoryRowSource source(bands);
        // The next four requests each break one rule: a row above the rectangle, a column right of
        // it, a bottom edge above the top edge, and a row below it. All return 2009.
        EXPECT_EQ(synthesis.getRows(Mg3Rect(2, 3, 17, 5), planes, 20, source), 2009);
        EXPECT_EQ(synthesis.getRows(Mg3Rect(2, 4, 18, 5), planes, 20, source), 2009);
        EXPECT_EQ(synthesis.getRows(Mg3Rect(2, 6, 17, 5), planes, 20, source), 2009);
        EXPECT_EQ(synthesis.getRows(Mg3Rect(2, 20, 17, 26), planes, 20, source), 2009);
        // Succeeds after four refusals, so a refused request must not use up rows or move the
        // position.
        EXPECT_EQ(synthesis.getRows(Mg3Rect(2, 4, 17, 9), planes, 20, source), 0);
        // Rows up to 9 have been delivered, so a start at row 8 is refused even though rows 10 to
        // 12 are still to come.
        EXPECT_EQ(synthesis.getRows(Mg3Rect(2, 8, 17, 12), planes, 20, source), 2009);
        // A later start skips rows; narrower columns are a part of the span.
        EXPECT_EQ(synthesis.getRows(Mg3Rect(5, 12, 6, 12), planes, 20, source), 0);
        const Mg3Planes expected = PixaTest::referenceMg3Inverse(bands, 2, false);
        // Output begins at the start of the buffer whatever the rectangle, so column 5 of row 12
        // lands in plane[0].
        EXPECT_EQ(plane[0], expected.at(0, 5, 12));
        EXPECT_EQ(plane[1], expected.at(0, 6, 12));
    }
    {
        // A decode failure of a band is passed on; the rows before it were delivered.
        Mg3WaveletSynthesis synthesis(2, 30, 20, 1, Mg3Rect(0, 0, 19, 29), 0, kReflective, true, valid);
        Mg3MemoryRowSource source(bands);
        // With two levels, entries 5 to 8 belong to the finer one, so band 7 fails while the
        // output is already under way and not during the coarse level.
        source.failAt(7, 6, 2006);
        // The block above wrote into the same buffer, so it is reset before untouched samples are
        // looked for.
        std::fill(plane.begin(), plane.end(), -1);
        EXPECT_EQ(synthesis.getRows(Mg3Rect(0, 0, 19, 29), planes, 20, source), 2006);
        const Mg3Planes expected = PixaTest::referenceMg3Inverse(bands, 2, true);
        EXPECT_EQ(plane[0], expected.at(0, 0, 0));
        // Index 20 * 8 + 19 is the last column of row 8, which was finished before the failure.
        // The very last sample keeps its fill value.
        EXPECT_EQ(plane[20 * 8 + 19], expected.at(0, 19, 8));
        EXPECT_EQ(plane.back(), -1);
    }
}

}  // namespace
