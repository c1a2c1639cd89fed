// The palette table and the seed fill's selectors.
#include "edit_fixture.h"

#include "imaging/filters/library/explode_select.h"
#include "kernel/edit/palette.h"
#include "kernel/edit/pixel_selectors.h"

#include <random>

using namespace edittest;

// Reads of entries not in use give opaque black, and writes outside the table are dropped without
// changing the count. Setting entry 9 first raises the count to 10, one past the highest index
// set.
TEST(VexiPaletteTest, AnswersOnlyEntriesInUse)
{
    VexiPalette palette;
    EXPECT_EQ(palette.getAt(5), Pixa::RgbColor(0, 0, 0, 255));
    Pixa::RgbColor red(255, 0, 0, 255);
    palette.setAt(300, red);
    palette.setAt(-1, red);
    EXPECT_EQ(palette.colorsUsed(), 0);
    palette.setAt(9, red);
    EXPECT_EQ(palette.colorsUsed(), 10);
    EXPECT_EQ(palette.getAt(9), red);
    EXPECT_EQ(palette.getAt(10), Pixa::RgbColor(0, 0, 0, 255));

    Pixa::RgbColor blue(0, 0, 255, 255);
    palette.setAt(0, blue);
    // A count past the table must not let a read leave it.
    palette.setColorsUsed(1000);
    // The count of 1000 is stored as given, so the limit has to be applied when reading: 255 is
    // still a table entry and black, while 256 and 999 fall back to entry 0, which is blue.
    EXPECT_EQ(palette.getAt(255), Pixa::RgbColor(0, 0, 0, 255));
    EXPECT_EQ(palette.getAt(256), blue);
    EXPECT_EQ(palette.getAt(999), blue);

    VexiPalette copy(palette);
    VexiPalette& same = copy;
    // Assigns the palette to itself through a reference; the entries and the count must survive.
    copy = same;
    EXPECT_EQ(copy.getAt(9), red);
    EXPECT_EQ(copy.colorsUsed(), 1000);
}

namespace {

// Holds a source image made from the picture and a cleared destination of the same size and type.
// The selectors work on contexts of these images, so the pair has to outlive them.
struct BitonalPair {
    Picture sourcePicture;
    std::unique_ptr<Pixa::Image> source;
    std::unique_ptr<Pixa::Image> destination;

    explicit BitonalPair(const Picture& p)
        : sourcePicture(p), source(makeImage(p)), destination(makeImage(Picture(p.width, p.height, p.type)))
    {
    }
    Pixa::ImageContext* sourceContext() { return source->createContext(Pixa::kReadWriteAccess, 4); }
    Pixa::ImageContext* destinationContext() { return destination->createContext(Pixa::kReadWriteAccess, 4); }
};

}  // namespace

TEST(BitonalSelectorTest, RunsAcrossWordEdgesEqualABitByBitReference)
{
    std::mt19937 random(7);
    // 101 pixels are three words of 32 and 5 bits more, so each row ends in a partly used word.
    Picture start(101, 3, Pixa::DataModelAttributes::kBitonalModel);
    for (auto& v : start.px)
        v = random() % 2;
    BitonalPair pair(start);
    Picture source = start;
    Picture destination(101, 3, start.type);
    Picture filled = start;
    auto fillImage = makeImage(start);
    {
        VexiBitonalCutPixelSelector cut(pair.sourceContext(), Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0),
                                        pair.destinationContext());
        VexiBitonalFillPixelSelector fill(fillImage->createContext(Pixa::kReadWriteAccess, 4),
                                          Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 1));
        // The runs cross a word edge (30..34), fill a word exactly, touch the bits on both sides
        // of an edge, span whole words in the middle and end at the row's last pixel. They
        // overlap, so some pixels are cut twice and must still end as 1 in the destination.
        // Together they cover columns 0..100.
        const std::pair<int, int> runs[] = {{30, 5}, {0, 32}, {31, 1}, {32, 1}, {60, 41}, {5, 70}, {96, 5}};
        for (int y = 0; y < 3; ++y)
            for (const auto& [x, n] : runs) {
                // setSelected takes the row first and then x and the length, whereas isSelected
                // and alreadySelected take x before y.
                cut.setSelected(y, x, n);
                fill.setSelected(y, x, n);
                for (int i = x; i < x + n; ++i) {
                    destination.at(i, y) = 1;  // the run's bits, whatever the source held
                    source.at(i, y) = 0;
                    filled.at(i, y) = 1;
                }
                // The cached word shows the cut at once.
                EXPECT_FALSE(cut.isSelected(x + n - 1, y));
                EXPECT_FALSE(fill.isSelected(x, y));
                EXPECT_TRUE(fill.alreadySelected(x, y));
            }
        fill.setSelected(0, 0, 0);  // nothing to write
        // Both selectors are flushed, and then destroyed with the block, before the images are
        // read; bits still in a cached word would be missing from the comparison.
        cut.flush();
        fill.flush();
    }
    EXPECT_EQ(readImage(*pair.source), source);
    EXPECT_EQ(readImage(*pair.destination), destination);
    EXPECT_EQ(readImage(*fillImage), filled);
}

TEST(BitonalSelectorTest, ClearFillSelectsSetPixelsAndClearsThem)
{
    Picture p(40, 1, Pixa::DataModelAttributes::kBitonalModel);
    // The ink, 28..35, lies across the word edge at 32. The seed at 27 is clear and finds nothing,
    // while the one at 33 has to spread left over the edge to 28 as well as right.
    for (int x = 28; x < 36; ++x)
        p.at(x, 0) = 1;
    auto image = makeImage(p);
    VexiBitonalFillPixelSelector fill(image->createContext(Pixa::kReadWriteAccess, 4),
                                      Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0));
    PixaFilters::ExplodeSelect seed(&fill, Pixa::BoundingBox(0, 0, 39, 0));
    EXPECT_FALSE(seed.seedFill(27, 0, 0));
    EXPECT_TRUE(seed.seedFill(33, 0, 0));
    // There is no flush call here, so the seed fill must have written its last word by the time it
    // returns.
    EXPECT_EQ(readImage(*image), Picture(40, 1, p.type));
}

TEST(CopyPixelSelectorTest, SelectsNonZeroPixelsUntilCopiedAndTracksTheArea)
{
    Picture p(8, 4, Pixa::DataModelAttributes::kGrayModel);
    p.at(2, 1) = 7;
    p.at(3, 1) = 9;
    p.at(3, 2) = 9;
    auto source = makeImage(p);
    auto destination = makeImage(Picture(8, 4, p.type));
    const Pixa::ImagePixel zero(Pixa::DataModelAttributes::kGray, 0);
    VexiCopyPixelSelector copy(source->createContext(Pixa::kReadOnlyAccess, 4),
                               destination->createContext(Pixa::kReadWriteAccess, 4), zero);
    EXPECT_EQ(copy.getArea(), Pixa::BoundingBox());
    EXPECT_FALSE(copy.isSelected(0, 0));
    EXPECT_TRUE(copy.isSelected(2, 1));
    copy.setSelected(1, 2, 2);
    // The source is open for reading only, so a copied pixel stops being selected without any
    // change to the source.
    EXPECT_FALSE(copy.isSelected(2, 1));
    EXPECT_TRUE(copy.alreadySelected(3, 1));
    copy.setSelected(2, 3, 1);
    // The area is the inclusive box around the runs so far: x 2..3 in row 1 and x 3 in row 2.
    EXPECT_EQ(copy.getArea(), Pixa::BoundingBox(2, 1, 3, 2));
    copy.resetArea();
    // resetArea leaves the old box readable; it is the next run that starts a new box instead of
    // growing this one.
    EXPECT_EQ(copy.getArea(), Pixa::BoundingBox(2, 1, 3, 2));
    // The source is 0 at these pixels, so the run counts towards the area but leaves the
    // destination as it was.
    copy.setSelected(3, 6, 2);
    EXPECT_EQ(copy.getArea(), Pixa::BoundingBox(6, 3, 7, 3));
    copy.flush();
    Picture expected(8, 4, p.type);
    expected.at(2, 1) = 7;
    expected.at(3, 1) = 9;
    expected.at(3, 2) = 9;
    EXPECT_EQ(readImage(*destination), expected);
}

TEST(CutPixelSelectorTest, MovesRunsAndFillSelectorOverwrites)
{
    Picture p(6, 2, Pixa::DataModelAttributes::kGrayModel, 5);
    auto source = makeImage(p);
    auto destination = makeImage(Picture(6, 2, p.type));
    const Pixa::ImagePixel fill(Pixa::DataModelAttributes::kGray, 5);
    {
        VexiCutPixelSelector cut(source->createContext(Pixa::kReadWriteAccess, 4),
                                 Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 0),
                                 destination->createContext(Pixa::kReadWriteAccess, 4));
        EXPECT_TRUE(cut.isSelected(1, 0));
        // Row 0, x 1..3: the three pixels go to the destination and are cleared to 0 in the
        // source.
        cut.setSelected(0, 1, 3);
        EXPECT_FALSE(cut.isSelected(1, 0));
        EXPECT_TRUE(cut.alreadySelected(2, 0));
        EXPECT_EQ(cut.getArea(), Pixa::BoundingBox(1, 0, 3, 0));
        cut.flush();
    }
    Picture left = p;
    Picture moved(6, 2, p.type);
    for (int x = 1; x < 4; ++x) {
        left.at(x, 0) = 0;
        moved.at(x, 0) = 5;
    }
    EXPECT_EQ(readImage(*source), left);
    EXPECT_EQ(readImage(*destination), moved);

    VexiFillPixelSelector over(destination->createContext(Pixa::kReadWriteAccess, 4), fill);
    // A pixel is selected while it differs from the fill colour: the moved pixels are 5 already,
    // and the untouched (0, 1) is still 0.
    EXPECT_FALSE(over.isSelected(1, 0));
    EXPECT_TRUE(over.alreadySelected(1, 0));
    EXPECT_TRUE(over.isSelected(0, 1));
}
