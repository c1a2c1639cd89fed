// The engine's palettes: nearest entries against brute force, colours to palette indices
// in every pixel model (nearest and diffused), error diffusion to bits, and octree
// palettes of pictures ImageMagick made.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using namespace enginetest;
using PixaTest::runCommand;

// Holds palette lookups, dithering and palette generation against results worked out independently
// from the same pixels. Pictures from the shared fixture become engine images, go through a
// converting filter, and come back as raw indices that are compared with an exhaustive search or
// with an average colour. Readers handed to the helpers that turn rows into bytes or colours are
// deleted there, while readers whose call is expected to return null stay in a smart pointer of
// the test. The fixture class counts live images, filters and spaces after each test, so every
// engine object made here needs exactly one owner.
const std::string kPaletteConvert = "/usr/bin/convert";

// The commands are chained, so the first failure stops the rest, and picture.ppm has to come first
// because two later ones read it. Its PAM copy gets an alpha that rises row by row from 0 at the
// top, which puts pixels on both sides of the 128 threshold. Reducing to 40 colours without
// dithering keeps the count at 40 or less, and the fixed seed makes the plasma repeatable.
PixaTest::SharedFixture g_palettes("hostraster-palettes", [](const std::string& folder) {
    auto file = [&](const std::string& name) { return "'" + folder + "/" + name + "'"; };
    return runCommand(kPaletteConvert + " -size 64x48 gradient:red-blue -fill yellow -draw 'circle 30,20 40,30' "
                                 "-depth 8 PPM:" + file("picture.ppm")) &&
           runCommand(kPaletteConvert + " " + file("picture.ppm") + " +dither -colors 40 PPM:" + file("forty.ppm")) &&
           runCommand(kPaletteConvert + " " + file("picture.ppm") + " -alpha set -channel A -fx 'j/h' +channel PAM:" +
                      file("picture.pam")) &&
           runCommand(kPaletteConvert + " -seed 75 -size 256x256 plasma:fractal -blur 0x1 -depth 8 PPM:" +
                      file("photograph.ppm"));
});

using EnginePalette = EngineTest;

// The nearest entry by trying every one.
int paletteBruteNearest(const std::vector<CsRgb8>& palette, int transparent, const CsRgb8& c)
{
    // Stays -1 when there is nothing to choose from: an empty palette, or one whose single entry
    // is the transparent one.
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; i < int(palette.size()); ++i) {
        if (i == transparent)
            continue;
        const CsRgb8& e = palette[size_t(i)];
        const long d = long(e.r - c.r) * (e.r - c.r) + long(e.g - c.g) * (e.g - c.g) + long(e.b - c.b) * (e.b - c.b);
        // The strict comparison lets the lowest index win a tie. The map table is compared index
        // by index with this result, so it must break ties the same way.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Builds opaque entries in which equal colours and equal distances are likely. Entry 7 repeats one
// of entries 0 to 6, while entry 3 takes each channel from 0, 64, 128 or 192. The repeat is tested
// first, so entry 21, a multiple of both 7 and 3, is a repeat.
std::vector<CsRgb8> paletteRandom(std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<CsRgb8> palette;
    for (int i = 0; i < count; ++i) {
        // Some entries twice, and some on a coarse grid, so that ties happen.
        if (i > 0 && i % 7 == 0)
            palette.push_back(palette[size_t(level(random)) % palette.size()]);
        else if (i % 3 == 0)
            palette.push_back({std::uint8_t(level(random) & 0xC0), std::uint8_t(level(random) & 0xC0),
                               std::uint8_t(level(random) & 0xC0), 255});
        else
            palette.push_back({std::uint8_t(level(random)), std::uint8_t(level(random)), std::uint8_t(level(random)), 255});
    }
    return palette;
}

TEST_F(EnginePalette, MapTablesPickWhatBruteForcePicks)
{
    // A fixed seed gives the same palettes and colours on each run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 255);
    for (int count : {1, 2, 17, 200, 256}) {
        const std::vector<CsRgb8> palette = paletteRandom(random, count);
        std::unique_ptr<CsSpace> space(csSpaceRepConstructor1(csRgb, count, 0, palette.data(), 0));
        // Covers no transparent entry, the first, a middle and the last one, and an index beyond
        // every palette tried. With a single entry, 0, count / 2 and count - 1 are all 0, so three
        // of the five rounds expect no table.
        for (int transparent : {-1, 0, count / 2, count - 1, 300}) {
            std::unique_ptr<QrPaletteMapTable> table(newQrPaletteMapTable(*space, transparent));
            if (count == 1 && transparent == 0) {
                EXPECT_EQ(table, nullptr) << "the only entry is the transparent one";
                continue;
            }
            ASSERT_TRUE(table) << count << " " << transparent;
            // An index past the end counts as no transparent entry: 300 becomes -1 for each
            // palette here, and the brute-force search must be given the same value.
            const int skipped = transparent < count ? transparent : -1;
            EXPECT_EQ(table->transparentIndex(), skipped);
            for (int i = 0; i < 4000; ++i) {
                // Random colours, then each entry's own colour and colours on the grid.
                CsRgb8 c{std::uint8_t(level(random)), std::uint8_t(level(random)), std::uint8_t(level(random)), 255};
                // Asking for an entry's own colour gives distance 0, where a repeated entry must
                // answer with its lower index and the transparent entry's colour must go to some
                // other entry. The masked colours are multiples of 32, so a channel of 32 lies
                // exactly between the grid levels 0 and 64 and provokes ties.
                if (i < count)
                    c = palette[size_t(i)];
                else if (i % 2)
                    c = {std::uint8_t(c.r & 0xE0), std::uint8_t(c.g & 0xE0), std::uint8_t(c.b & 0xE0), 255};
                ASSERT_EQ(table->indexOf(c), paletteBruteNearest(palette, skipped, c))
                    << count << " entries, transparent " << transparent << ", colour " << int(c.r) << "/"
                    << int(c.g) << "/" << int(c.b);
            }
        }
    }
    // Plain RGB is no palette space, so there are no entries to map to.
    EXPECT_EQ(newQrPaletteMapTable(csRgb, -1), nullptr);
}

TEST_F(EnginePalette, ColoursToPaletteIndicesInEveryModel)
{
    const Colours rgba = readNetpbm(g_palettes.file("picture.pam"));
    ASSERT_GT(rgba.width, 0);
    std::mt19937 random(3);
    // The corners of the colour cube among the entries, so that diffusion can carry every
    // error somewhere.
    std::vector<CsRgb8> palette = paletteRandom(random, 52);
    // Bits 4, 2 and 1 of the counter switch red, green and blue, so corner 5 is 255, 0, 255. These
    // eight entries bring the 52 random ones to the 60 that the space is told to take.
    for (int corner = 0; corner < 8; ++corner)
        palette.push_back({std::uint8_t(corner & 4 ? 255 : 0), std::uint8_t(corner & 2 ? 255 : 0),
                           std::uint8_t(corner & 1 ? 255 : 0), 255});
    std::unique_ptr<CsSpace> space(csSpaceRepConstructor1(csRgb, 60, 0, palette.data(), 0));
    const int transparent = 5;
    std::unique_ptr<QrPaletteMapTable> table(newQrPaletteMapTable(*space, transparent));
    for (Model m : kModels) {
        const Picture p = pictureOf(rgba, m);
        // Expected values come from the picture after its conversion to the model, not from the
        // file. Gray, for example, has already lost its hue and its alpha, so no pixel of it may
        // turn transparent.
        const Colours source = coloursOf(p.image->reader());
        // Nearest: each pixel's own entry, transparent where the source hides it.
        Qrf* nearest = newQrfColorToAnyPaletteConvert(p.image->reader(), 1, table.get(), 1, 0);
        // The type and space have to be checked before rowsOf, which deletes the filter.
        ASSERT_TRUE(nearest) << nameOf(m);
        EXPECT_EQ(nearest->pixTyp(), qrPixTyp8);
        EXPECT_TRUE(nearest->colorSpace().sameAs(*space));
        const Bytes indices = rowsOf(nearest);
        ASSERT_EQ(indices.size(), size_t(p.size.width) * size_t(p.size.height));
        for (size_t i = 0; i < indices.size(); ++i) {
            const std::uint8_t* c = &source.rgba[4 * i];
            // Alpha 127 already counts as hidden and 128 as shown. A shown pixel never gets the
            // transparent entry, even when that entry would be nearest.
            const int want = c[3] < 128 ? transparent : paletteBruteNearest(palette, transparent, {c[0], c[1], c[2], 255});
            ASSERT_EQ(indices[i], want) << nameOf(m) << " pixel " << i;
        }
        // Diffused: only entries of the palette, the transparent one only where the source
        // hides the pixel.
        const Bytes diffused = rowsOf(newQrfColorToAnyPaletteConvert(p.image->reader(), 3, table.get(), 1, 0));
        ASSERT_EQ(diffused.size(), indices.size());
        for (size_t i = 0; i < diffused.size(); ++i) {
            ASSERT_LT(diffused[i], 60);
            // Works in both directions: a hidden pixel must get index 5, and a shown pixel must
            // not, even with error carried over from its neighbours.
            ASSERT_EQ(diffused[i] == transparent, source.rgba[4 * i + 3] < 128) << nameOf(m) << " pixel " << i;
        }
    }
    // A flat colour inside the palette's colours is diffused to that colour on average.
    std::vector<std::uint8_t> flat;
    for (int i = 0; i < 64 * 64; ++i)
        flat.insert(flat.end(), {100, 150, 60, 255});
    // The pixels are four bytes each although the type is the opaque RGB one. The vector stays in
    // scope for as long as the image made over it.
    std::unique_ptr<QrImg> olive(qrImgRepConstructor6(flat.data(), {64, 64}, qrPixTypRgb, csRgb));
    const Bytes mixed = rowsOf(newQrfColorToAnyPaletteConvert(olive->reader(), 3, table.get(), 0, 0));
    ASSERT_EQ(mixed.size(), size_t(64 * 64));
    double mean[3] = {0, 0, 0};
    std::set<int> used;
    for (std::uint8_t i : mixed) {
        used.insert(i);
        // Sums the colours behind the indices. Single pixels may be far from 100, 150, 60, but
        // their average over 64 x 64 = 4096 pixels has to come within 2 of it.
        mean[0] += palette[i].r;
        mean[1] += palette[i].g;
        mean[2] += palette[i].b;
    }
    EXPECT_GT(used.size(), 1u) << "diffused, not the one nearest entry";
    EXPECT_NEAR(mean[0] / 4096, 100, 2);
    EXPECT_NEAR(mean[1] / 4096, 150, 2);
    EXPECT_NEAR(mean[2] / 4096, 60, 2);
    // Without the flag no pixel is transparent.
    const Picture p = pictureOf(rgba, Model::rgba);
    for (std::uint8_t index : rowsOf(newQrfColorToAnyPaletteConvert(p.image->reader(), 1, table.get(), 0, 0)))
        ASSERT_NE(index, transparent);
    // Calls that return null leave the reader with the caller, so one reader serves both refusals,
    // an unsupported mode 2 and a missing table, and is deleted here once.
    std::unique_ptr<Qrf> held(p.image->reader());
    EXPECT_EQ(newQrfColorToAnyPaletteConvert(held.get(), 2, table.get(), 0, 0), nullptr);
    EXPECT_EQ(newQrfColorToAnyPaletteConvert(held.get(), 1, nullptr, 0, 0), nullptr);
}

TEST_F(EnginePalette, DiffusionKeepsTheInkOfFlatGrays)
{
    // Ink is the share of black, (255 - level) / 255: level 64 gives 191 / 255, about 0.75. Levels
    // 0 and 255 must come out solid black and empty.
    for (auto [level, ink] : {std::pair{128, 0.5}, {64, 0.75}, {192, 0.25}, {0, 1.0}, {255, 0.0}}) {
        std::vector<std::uint8_t> gray(size_t(200) * 100, std::uint8_t(level));
        std::unique_ptr<QrImg> image(qrImgRepConstructor6(gray.data(), {200, 100}, qrPixTyp8, csGray));
        Qrf* bits = newQrfDiffuse(image->reader(), csBitonal);
        ASSERT_TRUE(bits);
        EXPECT_EQ(bits->pixTyp(), qrPixTyp1);
        const Bytes rows = rowsOf(bits);
        // Set bits are ink in the bitonal space. A row of 200 pixels fills exactly 25 bytes, so no
        // padding bits disturb the count, and the tolerance of 0.01 allows 200 of the 20000
        // pixels.
        long set = 0;
        for (std::uint8_t b : rows)
            set += __builtin_popcount(b);
        EXPECT_NEAR(double(set) / (200.0 * 100.0), ink, 0.01) << "level " << level;
    }
    // To a palette of four grays a flat level keeps its mean.
    const CsRgb8 grays[4] = {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}};
    // Level 100 lies between the entries 85 and 170. Keeping the mean takes about 15 / 85, or 18
    // percent, of the pixels at 170 and the rest at 85.
    std::unique_ptr<CsSpace> four(csSpaceRepConstructor1(csRgb, 4, 0, grays, 0));
    std::vector<std::uint8_t> flat(size_t(64) * 64, 100);
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(flat.data(), {64, 64}, qrPixTyp8, csGray));
    const Bytes indices = rowsOf(newQrfDiffuse(image->reader(), *four));
    ASSERT_EQ(indices.size(), flat.size());
    double mean = 0;
    for (std::uint8_t i : indices) {
        ASSERT_LT(i, 4);
        mean += grays[i].r;
    }
    EXPECT_NEAR(mean / double(indices.size()), 100, 1);
    std::unique_ptr<Qrf> held(image->reader());
    EXPECT_EQ(newQrfDiffuse(held.get(), csRgb), nullptr);
}

std::set<std::uint32_t> paletteColoursIn(const Colours& c)
{
    // Packs red into the low byte, then green, then blue, and drops alpha. The overload for spaces
    // packs the same way, which is what makes the two sets comparable.
    std::set<std::uint32_t> set;
    for (size_t i = 0; i < c.rgba.size(); i += 4)
        set.insert(std::uint32_t(c.rgba[i]) | std::uint32_t(c.rgba[i + 1]) << 8 | std::uint32_t(c.rgba[i + 2]) << 16);
    return set;
}

std::set<std::uint32_t> paletteColoursIn(const CsSpace& space)
{
    std::set<std::uint32_t> set;
    for (std::int32_t i = 0; i < space.count(); ++i) {
        const CsRgb8 e = space.entry(i);
        set.insert(std::uint32_t(e.r) | std::uint32_t(e.g) << 8 | std::uint32_t(e.b) << 16);
    }
    return set;
}

// The mean squared distance of the picture's pixels to their nearest entries.
double paletteMappingError(const Colours& picture, const CsSpace& space)
{
    // With -1 no entry is left out, so each pixel is measured against the whole palette.
    std::unique_ptr<QrPaletteMapTable> table(newQrPaletteMapTable(space, -1));
    double sum = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const CsRgb8 c{picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2], 255};
        const CsRgb8 e = space.entry(table->indexOf(c));
        sum += double(e.r - c.r) * (e.r - c.r) + double(e.g - c.g) * (e.g - c.g) + double(e.b - c.b) * (e.b - c.b);
    }
    return sum / double(picture.rgba.size() / 4);
}

TEST_F(EnginePalette, OctreePalettes)
{
    // A picture of 40 colours gets exactly its colours.
    const Colours forty = readNetpbm(g_palettes.file("forty.ppm"));
    ASSERT_GT(forty.width, 0);
    const std::set<std::uint32_t> own = paletteColoursIn(forty);
    // 40 is only the upper limit given to ImageMagick, so the exact number is taken from the file.
    // The lower bound keeps the picture from becoming too simple to prove anything.
    ASSERT_LE(own.size(), 40u);
    ASSERT_GT(own.size(), 30u);
    const Picture few = pictureOf(forty, Model::rgb);
    std::unique_ptr<QrPalGenInfo> info(newQrPalGenInfoOctree(2, 255));
    ASSERT_TRUE(info);
    // Generating a palette reads the rows but does not take them over, so the reader is held here.
    std::unique_ptr<Qrf> rows(few.image->reader());
    EXPECT_EQ(qrGeneratePalette(info.get(), rows.get()), std::int32_t(own.size()));
    EXPECT_EQ(paletteColoursIn(info->colorSpace()), own);

    // A photograph gets as many as asked, and fits it better than the fixed colour cube.
    const Colours photo = readNetpbm(g_palettes.file("photograph.ppm"));
    ASSERT_GT(paletteColoursIn(photo).size(), 20000u) << "the colours reduced while they are filed";
    const Picture many = pictureOf(photo, Model::rgb);
    for (std::int32_t asked : {255, 16, 1}) {
        // Each size gets a new info object and a new reader, since the reader of the round before
        // has already been read.
        std::unique_ptr<QrPalGenInfo> octree(newQrPalGenInfoOctree(2, asked));
        std::unique_ptr<Qrf> pixels(many.image->reader());
        ASSERT_EQ(qrGeneratePalette(octree.get(), pixels.get()), asked);
        EXPECT_EQ(octree->colorSpace().count(), asked);
        EXPECT_EQ(paletteColoursIn(octree->colorSpace()).size(), size_t(asked)) << "no colour twice";
        if (asked == 255) {
            // 6 x 7 x 6 levels make 252 entries, close to the 255 asked for, so the comparison is
            // between palettes of nearly equal size. The octree must have less than half the
            // cube's error.
            const std::int32_t levels[3] = {6, 7, 6};
            const CsRgb8 ends[2] = {csBlack, csWhite};
            std::unique_ptr<CsSpace> cube(csSpaceRepConstructor2(csRgb, levels, 0, ends, 0));
            EXPECT_LT(paletteMappingError(photo, octree->colorSpace()), paletteMappingError(photo, *cube) / 2);
        }
    }

    // Failures answer 0 and leave the rows with the caller.
    hosttest::failEngineFactory(hosttest::EngineFactory::generatePalette);
    std::unique_ptr<Qrf> again(few.image->reader());
    EXPECT_EQ(qrGeneratePalette(info.get(), again.get()), 0);
    EXPECT_EQ(qrGeneratePalette(info.get(), nullptr), 0);
    EXPECT_EQ(qrGeneratePalette(nullptr, again.get()), 0);
    // One pixel with alpha 0: its colour 1, 2, 3 must not count, which leaves nothing to build a
    // palette from.
    std::uint8_t clear[4] = {1, 2, 3, 0};
    std::unique_ptr<QrImg> transparent(qrImgRepConstructor6(clear, {1, 1}, qrPixTypRgba, csRgb));
    std::unique_ptr<Qrf> none(transparent->reader());
    EXPECT_EQ(qrGeneratePalette(info.get(), none.get()), 0) << "no opaque pixel";
    // A first argument of 1 is refused, and so are 257 colours, one more than a byte index can
    // address.
    EXPECT_EQ(newQrPalGenInfoOctree(1, 255), nullptr);
    EXPECT_EQ(newQrPalGenInfoOctree(2, 257), nullptr);
}

}  // namespace
