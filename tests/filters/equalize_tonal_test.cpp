/*
 * Checks the table-driven tone filters and adjusters: histogram equalization, gamma, piecewise
 * linear curves and callers' tables. Most tests read single table entries through lookup and
 * compare them with values worked out by hand; others run small rows or colours to see which
 * channels change and that alpha does not. The photograph test needs Python with Pillow: a script
 * equalizes the same file, and the two results are compared by their cumulative shares, because
 * the two methods round differently.
 */
#include "test_paths.h"
#include "imaging/filters/internal/equalize.h"
#include "imaging/filters/internal/tonal_adjust.h"
#include "tests/filters/tone_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

using namespace Pixa;
using namespace InternalFilters;
using namespace PixaTest;

namespace {

using DMA = DataModelAttributes;

// The one-pixel input is there just to build the filter. The table depends on the histogram alone
// and is read out level by level.
Bytes tableOf(int count, const unsigned int* histogram)
{
    Equalize equalize(grayRows({Bytes(1)}), kAllChannels, count, histogram);
    Bytes table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = equalize.lookup(i);
    return table;
}

Bytes identity()
{
    Bytes levels(256);
    for (int i = 0; i < 256; ++i)
        levels[size_t(i)] = uint8_t(i);
    return levels;
}

TEST(Equalize, MapsLevelsThroughTheCumulativeShare)
{
    unsigned int single[256] = {};
    single[100] = 5000;
    const Bytes step = tableOf(256, single);
    // Below level 100 the share of pixels is 0, and from 100 on it is 1, so the table is a step
    // from 0 to 255.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(step[size_t(i)], i < 100 ? 0 : 255) << i;

    unsigned int flat[256];
    std::fill(std::begin(flat), std::end(flat), 3u);
    // Level i has the share (i + 1) / 256, and 255 x (i + 1) / 256 lies between i and i + 1, so
    // truncating gives i back; level 255 gets exactly 255.
    EXPECT_EQ(tableOf(256, flat), identity());

    unsigned int skewed[256] = {};
    skewed[0] = 1;
    skewed[1] = 3;
    const Bytes table = tableOf(256, skewed);
    // One pixel in four is at level 0: 255 / 4 = 63.75, truncated to 63. From level 1 on the share
    // is complete.
    EXPECT_EQ(table[0], 63);
    EXPECT_EQ(table[1], 255);
    EXPECT_EQ(table[200], 255);
}

TEST(Equalize, AnEmptyHistogramIsTheIdentityAndAShortOneEndsInZeros)
{
    const unsigned int zeros[256] = {};
    EXPECT_EQ(tableOf(256, zeros), identity());
    EXPECT_EQ(tableOf(256, nullptr), identity());
    EXPECT_EQ(tableOf(-4, zeros), identity());
    const unsigned int two[] = {1, 1};
    const Bytes table = tableOf(2, two);
    // Half of the pixels are at level 0: 127.5 becomes 127. Levels without a count add nothing, so
    // the share stays at 1 and the table at 255.
    EXPECT_EQ(table[0], 127);
    EXPECT_EQ(table[1], 255);
    EXPECT_EQ(table[255], 255);
    // Counts past 256 levels have no level to land on and are not counted.
    std::vector<unsigned int> long_(300, 0);
    long_[0] = 1;
    long_[299] = 1000;
    // If the 1000 at index 299 went into the total, level 0 would have a share of 1 / 1001 and map
    // to 0.
    EXPECT_EQ(tableOf(300, long_.data())[0], 255);
}

TEST(Equalize, MapsTheSelectedChannelOfRgbRowsAndColours)
{
    unsigned int single[256] = {};
    single[10] = 1;
    // With every count at level 10 the table sends 0..9 to 0 and 10..255 to 255. Green 5 therefore
    // becomes 0 while red 5 and blue 20 stay.
    Equalize green(rgbRows({{RgbColor(5, 5, 20, 7)}}), kGreenChannel, 256, single);
    ASSERT_TRUE(green.isValid());
    EXPECT_EQ(colorsOf(nextRow(green, 4), 1)[0], RgbColor(5, 0, 20, 7));
    ImagePixel pixel(DMA::kRgb, RgbColor(20, 20, 20, 1).word());
    green.convertColor(pixel);
    EXPECT_EQ(pixel.value, RgbColor(20, 255, 20, 1).word());

    RgbColor colors[] = {RgbColor(5, 5, 5, 3), RgbColor(50, 9, 10, 4)};
    equalizeColors(kAllChannels, 256, single, 2, colors);
    EXPECT_EQ(colors[0], RgbColor(0, 0, 0, 3));
    EXPECT_EQ(colors[1], RgbColor(255, 0, 255, 4));

    // Palette rows hold indexes and not levels; the filter refuses them and offers no rows.
    Equalize palette(paletteRows({RgbColor(1, 2, 3)}, {{0}}), kAllChannels, 256, single);
    EXPECT_FALSE(palette.isValid());
    EXPECT_EQ(palette.rowsRemaining(), 0);
}

// Pillow's ImageOps.equalize of a file, and the file's own pixels, as Pillow reads them.
struct PillowEqualized {
    int width = 0;
    int height = 0;
    int bands = 0;
    Bytes pixels;                      // interleaved bands
    std::vector<uint64_t> histogram;   // 256 counts per band, band after band
};

// Writes a script into the folder, runs it on the file and reads back two outputs: the raw pixels,
// and a text with the size, the band count and the equalized histogram. If the command fails the
// result stays empty, which the caller sees as width 0.
PillowEqualized equalizedByPillow(const std::string& file, const TemporaryFolder& folder)
{
    const std::string script = folder.file("equalize.py");
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(script) << "import sys\n"
                             "from PIL import Image, ImageOps\n"
                             "im = Image.open(sys.argv[1])\n"
                             "open(sys.argv[2] + '.raw', 'wb').write(im.tobytes())\n"
                             "with open(sys.argv[2] + '.txt', 'w') as out:\n"
                             "    print(im.size[0], im.size[1], len(im.getbands()), file=out)\n"
                             "    print(*ImageOps.equalize(im).histogram(), file=out)\n";
    const std::string out = folder.file("equalized");
    PillowEqualized result;
    if (!runCommand("/usr/bin/python3 " + script + " " + file + " " + out))
        return result;
    result.pixels = readFileBytes(out + ".raw");
    std::ifstream text(out + ".txt");
    text >> result.width >> result.height >> result.bands;
    for (uint64_t count; text >> count;)
        result.histogram.push_back(count);
    return result;
}

// The cumulative shares of a 256-level histogram.
std::vector<double> cumulative(const uint64_t* counts)
{
    std::vector<double> shares(256);
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += counts[i];
    uint64_t running = 0;
    for (int i = 0; i < 256; ++i) {
        // The level's own count goes in before the division, so a share covers the pixels at or
        // below the level. There must be at least one pixel, or the total of 0 would be the
        // divisor.
        running += counts[i];
        shares[size_t(i)] = double(running) / double(total);
    }
    return shares;
}

// Our table puts level i at 255 x (share of the pixels at or below i), truncated; Pillow's
// at the share below i over the share below the top level in use, in 255ths rounded. So
// at every output level the shares of pixels at or below it differ by no more than two
// input levels' shares (the largest), the top level's share and half an output level.
TEST(Equalize, APhotographComesOutAsPillowEqualizesIt)
{
    TemporaryFolder folder;
    for (const char* name : {"minisblack-1c-8b.pgm", "rgb-3c-8b.ppm"}) {
        SCOPED_TRACE(name);
        const PillowEqualized pillow = equalizedByPillow(std::string(VEXI_CORPUS_DIR) + "/tiff/" + name, folder);
        ASSERT_GT(pillow.width, 0);
        ASSERT_EQ(pillow.histogram.size(), size_t(256 * pillow.bands));
        const size_t pixelCount = size_t(pillow.width) * size_t(pillow.height);
        ASSERT_EQ(pillow.pixels.size(), pixelCount * size_t(pillow.bands));

        // The input rows in our models, and each band's histogram.
        std::vector<Bytes> rows;
        std::vector<std::vector<unsigned int>> histograms(size_t(pillow.bands), std::vector<unsigned int>(256));
        for (int y = 0; y < pillow.height; ++y) {
            Bytes row;
            for (int x = 0; x < pillow.width; ++x) {
                for (int b = 0; b < pillow.bands; ++b) {
                    const uint8_t level = pillow.pixels[(size_t(y) * size_t(pillow.width) + size_t(x)) * size_t(pillow.bands) + size_t(b)];
                    row.push_back(level);
                    ++histograms[size_t(b)][level];
                }
                // Our RGB pixels take four bytes, so each gets an opaque alpha after its three
                // bands.
                if (pillow.bands == 3)
                    row.push_back(255);
            }
            rows.push_back(row);
        }
        RowProviderInterface* chain = nullptr;
        if (pillow.bands == 1) {
            chain = new Equalize(grayRows(rows), kAllChannels, 256, histograms[0].data());
        } else {
            chain = new MemoryRows(RgbModel(), pillow.width, rows);
            // Each pass wraps the filter before it and changes one channel, so one pull goes
            // through all three. The histograms of the input remain right for each pass, as
            // earlier passes leave the other channels alone.
            for (int b = 0; b < 3; ++b)
                chain = new Equalize(chain, b, 256, histograms[size_t(b)].data());
        }
        // Deleting the outermost filter is enough, since each one owns its input.
        const std::unique_ptr<RowProviderInterface> owner(chain);
        ASSERT_TRUE(chain->isValid());
        std::vector<std::vector<uint64_t>> ours(size_t(pillow.bands), std::vector<uint64_t>(256));
        // Distance between pixels in an output row: one byte for gray, four for RGB, where the
        // alpha byte is skipped when counting.
        const int step = pillow.bands == 1 ? 1 : 4;
        for (const Bytes& row : pullAll(*chain))
            for (int x = 0; x < pillow.width; ++x)
                for (int b = 0; b < pillow.bands; ++b)
                    ++ours[size_t(b)][row[size_t(x * step + b)]];

        for (int b = 0; b < pillow.bands; ++b) {
            SCOPED_TRACE(b);
            const std::vector<unsigned int>& in = histograms[size_t(b)];
            const double largest = *std::max_element(in.begin(), in.end()) / double(pixelCount);
            // Searches from level 255 downwards for the highest level in use. With at least one
            // pixel there is one, so the iterator can be dereferenced.
            const auto top = std::find_if(in.rbegin(), in.rend(), [](unsigned int c) { return c != 0; });
            // The last term is half an output level as a share: half of 1 / 255 is 1 / 510.
            const double bound = 2 * largest + *top / double(pixelCount) + 1 / 510.0;
            const std::vector<double> a = cumulative(ours[size_t(b)].data());
            const std::vector<double> p = cumulative(pillow.histogram.data() + 256 * b);
            double worst = 0;
            for (int v = 0; v < 256; ++v)
                worst = std::max(worst, std::fabs(a[size_t(v)] - p[size_t(v)]));
            EXPECT_LE(worst, bound);
            RecordProperty(std::string(name) + ".band" + std::to_string(b),
                           std::to_string(worst) + " of " + std::to_string(bound));
            // And both spread the levels: the middle of the output holds about half.
            EXPECT_NEAR(a[127], 0.5, 0.05 + largest);
        }
    }
}

TEST(GammaAdjuster, RaisesLevelsToThePowerOfOneOverGamma)
{
    GammaAdjuster gamma;
    EXPECT_FALSE(gamma.hasAdjustment());
    EXPECT_EQ(gamma.lookup(77), 77);
    gamma.setGamma(2.0);
    EXPECT_TRUE(gamma.hasAdjustment());
    // 255 x (64 / 255) ^ (1 / 2) is the root of 64 x 255 = 16320, about 127.7, rounded to 128.
    // Levels 0 and 255 are fixed points for any positive gamma.
    EXPECT_EQ(gamma.lookup(64), 128);
    EXPECT_EQ(gamma.lookup(0), 0);
    EXPECT_EQ(gamma.lookup(255), 255);

    GammaAdjuster range;
    range.setRange(50, 200);
    EXPECT_TRUE(range.hasAdjustment());
    int low = 0, high = 0;
    range.getRange(low, high);
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 200);
    EXPECT_EQ(range.lookup(20), 0);
    EXPECT_EQ(range.lookup(50), 0);
    // 125 is halfway between 50 and 200, so 127.5 is rounded up to 128. Levels outside the range
    // go to 0 or 255.
    EXPECT_EQ(range.lookup(125), 128);
    EXPECT_EQ(range.lookup(200), 255);
    EXPECT_EQ(range.lookup(240), 255);
    // An empty range is a step at its level.
    range.setRange(100, 100);
    EXPECT_EQ(range.lookup(99), 0);
    EXPECT_EQ(range.lookup(100), 255);
}

TEST(GammaAdjuster, IgnoresAGammaThatIsNotPositive)
{
    GammaAdjuster gamma;
    gamma.setGamma(2.0);
    // The earlier gamma of 2 must survive zero, negative, NaN and infinite values, and so must the
    // table built from it.
    for (const double bad : {0.0, -1.5, std::nan(""), HUGE_VAL}) {
        gamma.setGamma(bad);
        EXPECT_EQ(gamma.gamma(), 2.0);
        EXPECT_EQ(gamma.lookup(64), 128);
    }
}

TEST(TonalAdjusters, MapTheSelectedChannelAndGrayAlways)
{
    GammaAdjuster gamma;
    gamma.setGamma(2.0);
    EXPECT_EQ(gamma.channel(), kAllChannels);
    // The channel choice matters for RGB colours: blue 64 becomes 128 and the rest stay. Gray
    // levels have no channels and are mapped whatever is selected.
    gamma.setChannel(kBlueChannel);
    RgbColor colors[] = {RgbColor(64, 64, 64, 64)};
    gamma.adjustRow(1, colors);
    EXPECT_EQ(colors[0], RgbColor(64, 64, 128, 64));
    unsigned char level = 64;
    gamma.adjustRow(1, &level);
    EXPECT_EQ(level, 128);
    EXPECT_EQ(gamma.adjustColor(ImagePixel(DMA::kGray, 64)).value, 128u);
    EXPECT_EQ(gamma.adjustColor(ImagePixel(DMA::kRgb, RgbColor(64, 64, 64, 64).word())).value,
              RgbColor(64, 64, 128, 64).word());
    std::unique_ptr<PixaFilters::ColorAdjustInterface> copy(gamma.clone());
    EXPECT_EQ(dynamic_cast<GammaAdjuster&>(*copy).channel(), kBlueChannel);

    // Applied to an image by the colour-adjustment filter.
    gamma.setChannel(kAllChannels);
    PixaFilters::ColorAdjustFilter filter(rgbRows({{RgbColor(64, 0, 255, 9)}}), gamma);
    EXPECT_EQ(colorsOf(nextRow(filter, 4), 1)[0], RgbColor(128, 0, 255, 9));
}

TEST(LinearAdjuster, FollowsItsPoints)
{
    LinearAdjuster linear;
    EXPECT_FALSE(linear.hasAdjustment());
    EXPECT_EQ(linear.lookup(33), 33);
    const Point2d inverse[] = {Point2d(0, 255), Point2d(255, 0)};
    linear.setPoints(2, inverse);
    EXPECT_TRUE(linear.hasAdjustment());
    // The line falls from 255 to 0, so each level v up to 254 gives 255 - v.
    for (int v = 0; v < 255; ++v)
        ASSERT_EQ(linear.lookup(v), 255 - v) << v;
    EXPECT_EQ(linear.lookup(255), 255);

    // A bend at 100: 0..100 rises to 200, then the rest of the way to 255.
    const Point2d bent[] = {Point2d(0, 0), Point2d(100, 200), Point2d(255, 255)};
    linear.setPoints(3, bent);
    EXPECT_EQ(linear.lookup(50), 100);
    EXPECT_EQ(linear.lookup(100), 200);
    // 155 is 55 of the 155 levels after the bend: 200 + 55 x 55 / 155 = 219.5, truncated to 219.
    EXPECT_EQ(linear.lookup(155), 219);

    // Points outside the levels stay within a byte.
    const Point2d wild[] = {Point2d(0.0, -500.0), Point2d(10.0, 9000.0), Point2d(255.0, 1e300)};
    linear.setPoints(3, wild);
    EXPECT_EQ(linear.lookup(0), 0);
    // Halfway from -500 to 9000 is 4250, which is held at 255; the -500 at level 0 is held at 0.
    EXPECT_EQ(linear.lookup(5), 255);
}

TEST(UserTableAdjuster, MapsTheRangeThroughTheCallersTable)
{
    UserTableAdjuster user;
    EXPECT_FALSE(user.hasAdjustment());
    EXPECT_EQ(user.lookup(200), 200);
    Bytes inverse(256);
    for (int i = 0; i < 256; ++i)
        inverse[size_t(i)] = uint8_t(255 - i);
    user.setTable(inverse.data());
    EXPECT_TRUE(user.hasAdjustment());
    EXPECT_EQ(user.lookup(10), 245);
    // Inside the range the table decides: 20 gives 235 and 239 gives 16. Below 20 the result is 0
    // and from 240 on it is 255, whatever the table says.
    user.setRange(20, 240);
    EXPECT_EQ(user.lookup(10), 0);
    EXPECT_EQ(user.lookup(20), 235);
    EXPECT_EQ(user.lookup(239), 16);
    EXPECT_EQ(user.lookup(240), 255);
    user.setTable(identity().data());
    // The identity table alone changes nothing, but the range 20..240 still does. Once the range
    // is the full 0..255 as well, there is nothing left to adjust.
    EXPECT_TRUE(user.hasAdjustment());
    user.setRange(0, 255);
    EXPECT_FALSE(user.hasAdjustment());
}

}  // namespace
