// The bitonal mask filter against ImageMagick's compositing of the negated mask.
#include "edit_fixture.h"

#include "kernel/edit/bitonal_mask_filter.h"

#include <random>

using namespace edittest;

namespace {

// The standard fixes the output of mt19937 for a given seed, so the picture is the same on each
// run. About two pixels in three are set.
Picture noise(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    Picture p(w, h, Pixa::DataModelAttributes::kBitonalModel);
    for (auto& v : p.px)
        v = random() % 3 != 0;
    return p;
}

// Runs the filter over the whole image and unpacks its rows into a picture that can be compared.
Picture masked(const Picture& image, const Picture& mask, Pixa::Offset at)
{
    auto i = makeImage(image);
    auto m = makeImage(mask);
    VexCefBitonalMaskFilter filter(Pixa::Image::rep(*i)->read(Pixa::Size(image.width, image.height), {}),
                                   Pixa::Image::rep(*m)->read(Pixa::Size(mask.width, mask.height), {}), at);
    EXPECT_TRUE(filter.isValid());
    Picture out(image.width, image.height, image.type);
    // One buffer serves all rows, so a row has to be unpacked before the next getNextRow()
    // overwrites it.
    Pixa::DataBuffer row(filter.bytesPerRow());
    for (int y = 0; y < image.height; ++y) {
        // Checked before the row is taken, so the count runs from the image height down to 1.
        EXPECT_EQ(filter.rowsRemaining(), image.height - y);
        filter.getNextRow(row);
        for (int x = 0; x < image.width; ++x)
            out.at(x, y) = unpackPixel(row.data(), x, out.type);
    }
    return out;
}

}  // namespace

TEST(BitonalMaskFilterTest, EqualsLightenWithTheNegatedMask)
{
    PixaTest::TemporaryFolder folder;
    const Picture image = noise(128, 100, 1);
    writePnm(image, folder.file("image.pbm"));
    // The offset places the mask's top left corner on the image. At x = 120 a mask 16 wide keeps
    // 128 - 120 = 8 columns; at y = 95 one 10 high keeps 5 rows. The last case spans columns 45 to
    // 81, so neither side falls on a multiple of 8.
    struct Case {
        int maskWidth, maskHeight, x, y;
    };
    // Whole image; cut at the right edge (only 8 columns used); cut at the bottom (5 rows
    // never read); inside, across byte edges.
    for (const Case c : {Case{128, 100, 0, 0}, Case{16, 30, 120, 10}, Case{40, 10, 3, 95}, Case{37, 21, 45, 33}}) {
        SCOPED_TRACE(testing::Message() << c.maskWidth << "x" << c.maskHeight << "+" << c.x << "+" << c.y);
        const Picture mask = noise(c.maskWidth, c.maskHeight, unsigned(c.x + 7));
        writePnm(mask, folder.file("mask.pbm"));
        // In a PBM a set pixel is black. Negating turns set mask pixels white, and Lighten keeps
        // the lighter of two pixels, so a set mask pixel clears the image pixel and a clear one
        // leaves it alone: image and not mask.
        run("/usr/bin/convert " + folder.file("image.pbm") + " \\( " + folder.file("mask.pbm") + " -negate \\) -geometry +" +
            std::to_string(c.x) + "+" + std::to_string(c.y) + " -compose Lighten -composite " + folder.file("out.pbm"));
        EXPECT_EQ(masked(image, mask, Pixa::Offset(c.x, c.y)), readPnm(folder.file("out.pbm")));
    }
}

TEST(BitonalMaskFilterTest, OffsetOutsideTheImageIsInvalidAndReadsNothingOutsideTheRow)
{
    const Picture image = noise(64, 8, 3);
    const Picture mask(16, 4, image.type, 1);
    // The first two offsets lie just past the right and bottom edges and overlap nothing; the
    // other two are negative and overlap partly. A mask that merely hangs over the right or bottom
    // edge is valid, as the previous test shows.
    for (const Pixa::Offset at : {Pixa::Offset(64, 0), Pixa::Offset(0, 8), Pixa::Offset(-8, 2), Pixa::Offset(4, -2)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        auto i = makeImage(image);
        auto m = makeImage(mask);
        VexCefBitonalMaskFilter filter(Pixa::Image::rep(*i)->read(Pixa::Size(64, 8), {}),
                                       Pixa::Image::rep(*m)->read(Pixa::Size(16, 4), {}), at);
        EXPECT_FALSE(filter.isValid());
        // Read anyway: only the mask pixels that fall on the image clear anything.
        Picture expected = image;
        // For (4, -2) this clears rows 0 and 1 in columns 4 to 19; for (64, 0) and (0, 8) the
        // loops have nothing to do and the image must come through unchanged.
        for (int y = std::max(at.y, 0); y < std::min(at.y + 4, 8); ++y)
            for (int x = std::max(at.x, 0); x < std::min(at.x + 16, 64); ++x)
                expected.at(x, y) = 0;
        Pixa::DataBuffer row(filter.bytesPerRow());
        Picture out(64, 8, image.type);
        for (int y = 0; y < 8; ++y) {
            filter.getNextRow(row);
            for (int x = 0; x < 64; ++x)
                out.at(x, y) = unpackPixel(row.data(), x, out.type);
        }
        EXPECT_EQ(out, expected);
    }
}
