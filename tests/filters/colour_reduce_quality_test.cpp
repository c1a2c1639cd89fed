// Palettes of three photographs set beside ImageMagick's (-colors N, no dithering) and
// Pillow's quantize on the same pixels. A reduction is made as the system makes it: the
// quantiser's palette, and every pixel mapped onto it through a nearest-colour search. Its
// mean squared error stays within 1.5 times that of either program; the octree's at 16
// colours within twice, as its reduction merges whole octants once the leaves get few.
#include "test_paths.h"
#include "imaging/filters/library/color_quantize.h"
#include "imaging/filters/library/gray_palette_conversion.h"
#include "imaging/filters/library/nearest_color_providers.h"

#include "tests/filters/colour_rows.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

using Pixa::RgbColor;
using namespace PixaTest;

// Each name is the stem of a TIFF in the corpus folder and of all the files derived from it, so a
// new photograph needs only an entry here and its TIFF.
const char* const kPhotographs[] = {"ojpeg_chewey_subsamp21_multi_strip", "ojpeg_zackthecat_subsamp22_single_strip",
                                    "rgb-3c-8b"};

// Besides its own reductions, the script writes the decoded picture as name.ppm. ImageMagick and
// the quantisers under test start from that file, so differences between TIFF decoders cannot
// enter the errors.
const char kPillowScript[] = R"(
import sys
from PIL import Image
source, folder, name = sys.argv[1:4]
image = Image.open(source).convert('RGB')
image.save(folder + '/' + name + '.ppm')
for colors in (256, 16):
    reduced = image.quantize(colors, dither=Image.Dither.NONE).convert('RGB')
    reduced.save(folder + '/' + name + '-pillow' + str(colors) + '.ppm')
)";

// Fills the folder with one original and four reductions for each photograph. The first step that
// fails returns false and ends the work, and the test checks for an empty folder name before it
// reads anything.
const SharedFixture kReductions("colour-reduce-photographs", [](const std::string& folder) {
    const std::string script = folder + "/reduce.py";
    // The end is moved back by one to leave out the literal's terminating NUL, which would
    // otherwise be written into the Python source.
    if (!writeFileBytes(script, Bytes(std::begin(kPillowScript), std::end(kPillowScript) - 1)))
        return false;
    for (const char* name : kPhotographs) {
        const std::string base = folder + "/" + name;
        const std::string source = std::string(VEXI_CORPUS_DIR) + "/tiff/" + name + ".tiff";
        // This has to run before the convert commands, because it creates the base PPM that they
        // read.
        if (!runCommand("/usr/bin/python3 " + script + " " + source + " " + folder + " " + name))
            return false;
        // These counts become part of the file names, so they must agree with the tuple in the
        // script and with the values the suite is instantiated with.
        for (const char* colors : {"256", "16"})
            if (!runCommand("convert " + base + ".ppm -dither None -colors " + colors + " " + base + "-magick" +
                            colors + ".ppm"))
                return false;
    }
    return true;
});

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<RgbColor> pixels;
};

// A binary PPM of 8-bit samples, as both programs write it.
Picture readPpm(const std::string& path)
{
    const Bytes bytes = readFileBytes(path);
    Picture picture;
    // The text fields lie within the first 64 bytes, so the samples need not be copied into the
    // stream.
    std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(header);
    std::string magic;
    int maxval = 0;
    in >> magic >> picture.width >> picture.height >> maxval;
    // A single whitespace byte separates the maximum value from the samples, hence the 1. If
    // nothing could be parsed, tellg gives -1 and start wraps to 0, but the empty magic is then
    // rejected below.
    const size_t start = size_t(in.tellg()) + 1;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    if (magic != "P6" || maxval != 255 || bytes.size() < start + 3 * count)
        return Picture();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + start + 3 * i;
        picture.pixels.emplace_back(p[0], p[1], p[2], 255);
    }
    return picture;
}

// Averages over channels, not pixels: a lone pixel that is off by 3 in red only gives 9 / 3 = 3.
// The test asserts a non-empty original first, since an empty one would give 0 / 0.
double meanSquaredError(const Picture& a, const Picture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const RgbColor x = a.pixels[i];
        const RgbColor y = b.pixels[i];
        sum += double(squaredDistance(x, y));
    }
    return sum / (3.0 * double(a.pixels.size()));
}

// Builds the image twice because the quantiser and the conversion each read the rows for
// themselves.
template <class Quantiser>
Picture reduced(const Picture& original, int colors)
{
    std::vector<RgbColor> palette(256);
    // getColors returns the number of entries it made. Cutting the palette to that number keeps
    // the unused black entries out of the nearest-colour search.
    palette.resize(size_t(Quantiser(rgbImage(original.pixels, original.width).release(), colors).getColors(palette.data())));
    // Declared before the conversion that holds a pointer to it, so it outlives that conversion.
    PixaFilters::NearestNeighborColormap search(palette.data(), int(palette.size()));
    PixaFilters::ConvertRgbToPaletted indexes(rgbImage(original.pixels, original.width).release(), palette.data(),
                                              int(palette.size()), &search);
    // The copy supplies the dimensions and the pixel storage; every pixel is then overwritten in
    // row order.
    Picture out = original;
    size_t at = 0;
    // A pulled row may be longer than the picture is wide, so only the first width bytes are taken
    // as indexes. An index past the palette makes at() throw, which fails the test.
    for (const Bytes& row : pullAll(indexes))
        for (int x = 0; x < original.width; ++x)
            out.pixels[at++] = palette.at(row[size_t(x)]);
    return out;
}

class PhotographTest : public testing::TestWithParam<int> {};

TEST_P(PhotographTest, ReductionsAreWithinHalfAgainOfImageMagickAndPillow)
{
    const int colors = GetParam();
    ASSERT_FALSE(kReductions.folder().empty());
    for (const char* name : kPhotographs) {
        const std::string base = kReductions.file(name);
        const Picture original = readPpm(base + ".ppm");
        ASSERT_FALSE(original.pixels.empty()) << name;
        const double magick = meanSquaredError(original, readPpm(base + "-magick" + std::to_string(colors) + ".ppm"));
        const double pillow = meanSquaredError(original, readPpm(base + "-pillow" + std::to_string(colors) + ".ppm"));
        const double medianCut = meanSquaredError(original, reduced<PixaFilters::MedianCutQuantize>(original, colors));
        const double octree = meanSquaredError(original, reduced<PixaFilters::OctreeQuantize>(original, colors));
        std::printf("%s, %d colours: median cut %.1f, octree %.1f, ImageMagick %.1f, Pillow %.1f\n", name, colors,
                    medianCut, octree, magick, pillow);
        EXPECT_LE(medianCut, 1.5 * magick) << name;
        EXPECT_LE(medianCut, 1.5 * pillow) << name;
        // With 16 colours and a peer error of 100, the octree may reach 200 while median cut must
        // stay at or below 150.
        const double octreeBound = colors >= 256 ? 1.5 : 2.0;
        EXPECT_LE(octree, octreeBound * magick) << name;
        EXPECT_LE(octree, octreeBound * pillow) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, PhotographTest, testing::Values(256, 16));

}  // namespace
