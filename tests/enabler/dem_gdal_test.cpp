// The elevation filters and the colouring beside gdaldem on a plasma terrain with void
// cells: slope, aspect in both angle systems, hillshade and colour relief, compared on
// the cells whose 3 x 3 neighbourhood holds no void (gdaldem leaves the others out), and
// slopes of a geographic USGS DEM read through the DEM codec.
#include "enabler/dem/area_filters.h"
#include "enabler/dem/viz_filter.h"
#include "imaging/core/models/rgb_model.h"
#include "tests/enabler/dem_rows.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using namespace demtest;

// The planted voids sit at fixed coordinates inside this size, and the raw files are checked
// against it byte for byte, so a change here has to keep (60, 10) and the void block inside the
// grid.
constexpr int kWidth = 96;
constexpr int kHeight = 80;
constexpr double kCell = 10;  // metres
// The same samples on cells 10 m wide and 25 m high, for the shade of oblong cells.
constexpr double kTallCell = 25;

bool run(const std::string& command)
{
    return PixaTest::runCommand(command + " >/dev/null 2>&1");
}

// The void cells planted into the terrain: a block, a lone cell and a stretch of the edge.
bool plantedVoid(int x, int y)
{
    // Both ranges are half open: the block is 6 x 4 cells, the edge stretch 15, so with the lone
    // cell 40 of the 7680 cells are void.
    return (x >= 20 && x < 26 && y >= 30 && y < 34) || (x == 60 && y == 10) || (y == kHeight - 1 && x < 15);
}

// terrain.flt: plasma grays scaled to 0-2000 m on 10 m cells (UTM 17 N), with voids as
// GDAL's no-data; then gdaldem's products of it, each an EHdr raster.
const PixaTest::SharedFixture gdal("dem_gdal", [](const std::string& dir) {
    const std::string f = dir + "/";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    std::ostringstream ullr;
    // The stream prints six significant digits, enough for these corners: 500960 and 4399200, the
    // latter as 4.3992e+06. A cell size giving finer corners would need a higher precision.
    ullr << "-a_ullr 500000 4400000 " << 500000 + kCell * kWidth << ' ' << 4400000 - kCell * kHeight;
    // The fixed seed gives the same terrain on each run. The no-data value is only declared here;
    // the cells that hold it are written below as kVoid, and the two must be the same number for
    // gdaldem to skip them.
    if (!run("convert -size " + size + " -seed 11 plasma:fractal -colorspace gray -depth 16 '" + f + "plasma.png'") ||
        !PixaTest::runGdal("gdal_translate -q -ot Float32 -scale 0 65535 0 2000 -a_srs EPSG:32617 " + ullr.str() +
             " -a_nodata 3.4028234663852886e+38 -of EHdr '" + f + "plasma.png' '" + f + "terrain.flt'"))
        return false;
    PixaTest::Bytes bytes = PixaTest::readFileBytes(f + "terrain.flt");
    // Guards the writes below, which index the bytes as 96 x 80 floats, 30720 bytes in all.
    if (bytes.size() != size_t(4 * kWidth * kHeight))
        return false;
    // Rows run from the north without padding, so the cell (60, 10) starts at byte 4 * (10 * 96 +
    // 60) = 4080.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (plantedVoid(x, y))
                std::memcpy(&bytes[size_t(4 * (y * kWidth + x))], &kVoid, 4);
    // Drops any side file of metadata GDAL wrote before the voids were planted, so that it can't
    // describe the changed raster.
    std::remove((f + "terrain.flt.aux.xml").c_str());
    std::ofstream colours(f + "colours.txt");
    // The same elevations and colours stand as breaks and ramp in
    // InterpolatedColoursFollowColourRelief; change them together.
    colours << "300 200 30 30\n700 30 200 30\n1100 30 30 200\n1500 240 240 240\n";
    // Closed before gdaldem runs, as buffered text might not have reached the file yet.
    colours.close();
    // Ends inside an open quote: each command appends its output name and the closing quote.
    const std::string in = " '" + f + "terrain.flt' '" + f;
    std::ostringstream tall;
    tall << "-a_ullr 500000 4400000 " << 500000 + kCell * kWidth << ' ' << 4400000 - kTallCell * kHeight;
    // The patched terrain must be written first, since each later command reads it; the tall copy
    // takes its voids from it too. The first failure stops the chain and fails the fixture.
    return PixaTest::writeFileBytes(f + "terrain.flt", bytes) &&
           PixaTest::runGdal("gdal_translate -q -of EHdr " + tall.str() + " '" + f + "terrain.flt' '" + f + "tall.flt'") &&
           PixaTest::runGdal("gdaldem hillshade -q -alg ZevenbergenThorne -az 315 -alt 38.9734 -of EHdr '" + f + "tall.flt' '" + f +
               "tall_shade.bil'") &&
           PixaTest::runGdal("gdaldem slope -q -of EHdr" + in + "slope.flt'") &&
           PixaTest::runGdal("gdaldem slope -q -p -of EHdr" + in + "percent.flt'") &&
           PixaTest::runGdal("gdaldem aspect -q -zero_for_flat -of EHdr" + in + "compass.flt'") &&
           PixaTest::runGdal("gdaldem aspect -q -trigonometric -of EHdr" + in + "trig.flt'") &&
           PixaTest::runGdal("gdaldem hillshade -q -alg ZevenbergenThorne -az 315 -alt 38.9734 -of EHdr" + in + "shade.bil'") &&
           PixaTest::runGdal("gdaldem color-relief -q -of EHdr" + in + "colours.txt' '" + f + "relief.bil'");
});

Grid readFloats(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    Grid g{kWidth, kHeight, std::vector<float>(size_t(kWidth * kHeight))};
    // A file of any other length gives an empty grid, which SetUp recognises by its size.
    if (bytes.size() != 4 * g.v.size())
        return Grid{};
    std::memcpy(g.v.data(), bytes.data(), bytes.size());
    return g;
}

// Whether gdaldem computed the cell: inside the image, with no void around it.
bool comparable(const Grid& terrain, int x, int y)
{
    if (x < 1 || y < 1 || x >= kWidth - 1 || y >= kHeight - 1)
        return false;
    // The centre counts as well, so the lone void rules out nine cells.
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            if (terrain.at(x + i, y + j) == kVoid)
                return false;
    return true;
}

class DemBesideGdal : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test indexes an empty
        // terrain.
        ASSERT_FALSE(gdal.folder().empty()) << "gdaldem fixtures";
        terrain = readFloats(gdal.file("terrain.flt"));
        ASSERT_EQ(terrain.v.size(), size_t(kWidth * kHeight));
    }
    // Takes ownership of the filter and deletes it once its rows are drained.
    Grid ours(VexiDemAreaFilter* filter)
    {
        std::unique_ptr<VexiDemAreaFilter> owned(filter);
        return drainFloats(*owned);
    }
    Grid terrain;
};

TEST_F(DemBesideGdal, SlopeInDegreesAndPercent)
{
    struct Case {
        const char* file;
        VexiDemSlopeFilter::SlopeUnits units;
    };
    for (const Case& c : {Case{"slope.flt", VexiDemSlopeFilter::kDegrees}, Case{"percent.flt", VexiDemSlopeFilter::kPercent}}) {
        const Grid theirs = readFloats(gdal.file(c.file));
        const Grid mine = ours(new VexiDemSlopeFilter(GridRows::floats(terrain), kCell, kCell, c.units));
        int compared = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A void cell must stay void in our output, whatever its neighbours; this is
                // checked before the neighbourhood test skips it.
                if (terrain.at(x, y) == kVoid) {
                    EXPECT_EQ(mine.at(x, y), kVoid);
                }
                if (!comparable(terrain, x, y))
                    continue;
                ++compared;
                // gdaldem works in single precision: steep percentages differ in their last bits.
                const double tolerance = std::max(1e-3, 4e-6 * std::fabs(theirs.at(x, y)));
                // The floor of 0.001 governs up to 250, and so for all degrees; a slope of 1000
                // percent may differ by 0.004.
                ASSERT_NEAR(mine.at(x, y), theirs.at(x, y), tolerance) << c.file << " " << x << "," << y;
            }
        // Keeps the test from passing on skipped cells: 94 x 78 inner cells less 72 near voids
        // leave 7260, against a floor of 5760.
        EXPECT_GT(compared, kWidth * kHeight * 3 / 4);
    }
}

double angleGap(double a, double b)
{
    // Adding 720 keeps the dividend positive for angles within a turn or two. For 359.995 and
    // 0.003 the remainder is 359.992, and the shorter way round gives 0.008.
    const double d = std::fabs(std::fmod(a - b + 720, 360.0));
    return std::min(d, 360 - d);
}

TEST_F(DemBesideGdal, AspectAsCompassAndTrigonometricAngles)
{
    struct Case {
        const char* file;
        double base;
        VexiDemAspectFilter::AngleDirection direction;
    };
    // A slope facing south must read 180 as a compass bearing and 270 as a trigonometric angle.
    for (const Case& c : {Case{"compass.flt", 270, VexiDemAspectFilter::kClockwise},
                          Case{"trig.flt", 0, VexiDemAspectFilter::kCounterclockwise}}) {
        const Grid theirs = readFloats(gdal.file(c.file));
        const Grid mine = ours(new VexiDemAspectFilter(GridRows::floats(terrain), kCell, kCell, c.base, c.direction));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!comparable(terrain, x, y))
                    continue;
                // The range needs its own check, because angleGap would take 360 for 0.
                ASSERT_GE(mine.at(x, y), 0);
                ASSERT_LT(mine.at(x, y), 360);
                ASSERT_LE(angleGap(mine.at(x, y), theirs.at(x, y)), 0.01) << c.file << " " << x << "," << y;
            }
    }
}

TEST_F(DemBesideGdal, HillshadeOfTheFourDirectNeighbours)
{
    VexiDemDataModel model(true, false, 0, 1, std::array<Pixa::RgbColor, 1>{}.data(), std::array<double, 1>{1}.data(),
                           Pixa::DataModel(DMA::kGeneric, DMA::kThirtyTwoBit, 32));
    Pixa::RgbModel rgb;
    std::unique_ptr<Pixa::RowProviderInterface> viz(model.getModelConversionTo(&rgb, GridRows::floats(terrain)));
    // The light comes from the model's own filter, so the comparison also ties its direction to
    // the azimuth and altitude given to gdaldem. The cast throws if the conversion yields another
    // kind of provider.
    const Pixa::Point3d light = dynamic_cast<VexiDemVizFilter&>(*viz).lightVector();
    // Square cells, and cells two and a half times as high as wide.
    for (auto [file, height] : {std::pair{"shade.bil", kCell}, std::pair{"tall_shade.bil", kTallCell}}) {
        const PixaTest::Bytes theirs = PixaTest::readFileBytes(gdal.file(file));
        ASSERT_EQ(theirs.size(), size_t(kWidth * kHeight)) << file;
        const Grid mine = ours(new VexiDemShadeFilter(GridRows::floats(terrain), kCell, height, 1, light));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!comparable(terrain, x, y))
                    continue;
                // Our shade puts the cosine of the light angle on 0 to 1, gdaldem's on 1 to 255
                // with cells turned away at 1. A shade of 0.75 is a cosine of 0.5 and level 128;
                // 0.5 or less gives 1.
                const double level = 1 + 254 * std::max(0.0, 2.0 * mine.at(x, y) - 1);
                // One level of slack covers gdaldem's whole-number bytes.
                ASSERT_LE(std::fabs(level - theirs[size_t(y * kWidth + x)]), 1.0) << file << " " << x << "," << y;
            }
    }
}

TEST_F(DemBesideGdal, InterpolatedColoursFollowColourRelief)
{
    const PixaTest::Bytes theirs = PixaTest::readFileBytes(gdal.file("relief.bil"));
    ASSERT_EQ(theirs.size(), size_t(3 * kWidth * kHeight));
    // Each colour belongs to the break at the same index: 500, halfway from 300 to 700, gives 115,
    // 115, 30.
    const Pixa::RgbColor ramp[] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {240, 240, 240, 255}};
    const double breaks[] = {300, 700, 1100, 1500};
    VexiDemDataModel model(false, true, 0, 4, ramp, breaks, Pixa::DataModel(DMA::kGeneric, DMA::kThirtyTwoBit, 32));
    Pixa::RgbModel rgb;
    std::unique_ptr<Pixa::RowProviderInterface> viz(model.getModelConversionTo(&rgb, GridRows::floats(terrain)));
    const auto mine = drainColors(*viz);
    int compared = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // A colour depends on its own cell alone, so edge cells and neighbours of voids are
            // compared too, 7640 in all.
            if (terrain.at(x, y) == kVoid)
                continue;
            ++compared;
            const Pixa::RgbColor c = mine[size_t(y * kWidth + x)];
            const uint8_t channels[] = {c.red, c.green, c.blue};
            // The bands are interleaved by line: green of the cell (5, 2) is at (2 * 3 + 1) * 96 +
            // 5 = 677.
            for (int b = 0; b < 3; ++b)
                ASSERT_LE(std::abs(int(channels[b]) - int(theirs[size_t((y * 3 + b) * kWidth + x)])), 1)
                    << x << "," << y << " band " << b << " value " << terrain.at(x, y);
        }
    EXPECT_GT(compared, kWidth * kHeight / 2);
}

}  // namespace
