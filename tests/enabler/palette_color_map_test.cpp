// Elevation bands coloured through colour maps: the cell size from USGS DEMs written by
// GDAL (metres, a feet grid the test writes into a header, arc-seconds) and from bands that
// are no DEMs, the breaks stored or computed, the colours per cell beside a reference
// worked out here and, interpolated, beside gdaldem color-relief, and the lifecycle of the
// image copy.
#include "enabler/components/image_component_array.h"
#include "enabler/custom/colormap.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/dem/parameterization.h"
#include "enabler/dem/viz_filter.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/ncs_container_writer.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 12;
constexpr int kHeight = 10;

bool run(const std::string& command)
{
    return PixaTest::runCommand(command + " >/dev/null 2>&1");
}

std::string utm(int width, int height, double cell)
{
    std::ostringstream s;
    s.precision(17);
    s << "-a_srs EPSG:32617 -a_ullr 500000 4400000 " << 500000 + cell * width << ' ' << 4400000 - cell * height;
    return s.str();
}

// A USGS DEM of 16-bit samples in metres, through a binary PGM and GDAL, and its
// elevations as GDAL reads them (raw floats).
bool writeDem(const std::string& f, int width, int height, int (*sample)(int x, int y), const std::string& place)
{
    std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            pgm += char((sample(x, y) >> 8) & 255);
            pgm += char(sample(x, y) & 255);
        }
    return PixaTest::writeFileBytes(f + ".pgm", PixaTest::Bytes(pgm.begin(), pgm.end())) &&
           PixaTest::runGdal("gdal_translate -q -ot Int16 " + place + " '" + f + ".pgm' '" + f + ".tif'") &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + f + ".tif' '" + f + ".dem'") &&
           PixaTest::runGdal("gdal_translate -q -ot Float32 -of EHdr '" + f + ".dem' '" + f + ".flt'");
}

// A DEM's header (record A) with its ground units (bytes 529 to 534) or its elevation
// units (bytes 535 to 540) set to feet.
bool feetIn(const std::string& from, const std::string& to, std::size_t at)
{
    PixaTest::Bytes bytes = PixaTest::readFileBytes(from);
    if (bytes.size() < 1024)
        return false;
    std::memcpy(&bytes[at], "     1", 6);
    return PixaTest::writeFileBytes(to, bytes);
}

bool feetGround(const std::string& from, const std::string& to) { return feetIn(from, to, 528); }
bool feetElevations(const std::string& from, const std::string& to) { return feetIn(from, to, 534); }

// A band that is no DEM, on cells of 2 feet: the ECW library's test container.
bool feetCells(const std::string& to)
{
    PixaTest::NcsContainer info;
    info.width = 4;
    info.height = 3;
    info.cellSizeUnits = 3;  // feet
    info.cellIncrementX = 2;
    info.cellIncrementY = -2;
    const std::string container = PixaTest::ncsContainer(info, std::string(12, char(90)));
    return PixaTest::writeFileBytes(to, PixaTest::Bytes(container.begin(), container.end()));
}

const char kRelief[] = "400 200 30 30\n900 30 200 30\n1300 30 30 200\n1700 240 240 240\n";

const PixaTest::SharedFixture dems("palette_dems", [](const std::string& dir) {
    const std::string f = dir + "/";
    return writeDem(f + "slopes", kWidth, kHeight, [](int x, int y) { return 100 + 7 * x + 3 * y; },
                    utm(kWidth, kHeight, 10)) &&
           // Rising 10 m per 10 m cell to the north: slope 45 degrees, 100 percent.
           writeDem(f + "north", 8, 8, [](int, int y) { return 100 + 10 * (7 - y); }, utm(8, 8, 10)) &&
           feetGround(f + "slopes.dem", f + "feet.dem") &&
           feetElevations(f + "slopes.dem", f + "feet_heights.dem") && feetCells(f + "feet.ecw") &&
           run("convert -size 60x50 -seed 3 plasma:fractal -colorspace gray -depth 16 '" + f + "plasma.png'") &&
           PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 2000 -a_srs EPSG:4269 -a_ullr -81 20.041666666666667 "
               "-80.95 20 '" + f + "plasma.png' '" + f + "geo.tif'") &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + f + "geo.tif' '" + f + "geo.dem'") &&
           // The plasma again, 0 to 2000 m on 10 m cells, and its colour relief; a gray
           // band that is no DEM.
           PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 2000 " + utm(60, 50, 10) + " '" + f + "plasma.png' '" +
               f + "terrain.tif'") &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + f + "terrain.tif' '" + f + "terrain.dem'") &&
           PixaTest::runGdal("gdal_translate -q -ot Float32 -of EHdr '" + f + "terrain.dem' '" + f + "terrain.flt'") &&
           PixaTest::writeFileBytes(f + "relief.txt", PixaTest::Bytes(kRelief, kRelief + sizeof kRelief - 1)) &&
           PixaTest::runGdal("gdaldem color-relief -q -of EHdr '" + f + "terrain.dem' '" + f + "relief.txt' '" + f + "relief.bil'") &&
           PixaTest::runGdal("gdal_translate -q -ot Byte -scale 0 65535 0 255 " + utm(60, 50, 10) + " '" + f + "plasma.png' '" + f +
               "gray.tif'");
});

// An EHdr raster's floats and its size.
std::vector<float> floatsOf(const std::string& name, Pixa::Size& size)
{
    const PixaTest::Bytes header = PixaTest::readFileBytes(dems.file(name + ".hdr"));
    std::istringstream lines(std::string(header.begin(), header.end()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        double value = 0;
        if (!(words >> key >> value))
            continue;
        for (char& c : key)
            c = char(std::tolower(c));
        if (key == "ncols")
            size.width = int(value);
        else if (key == "nrows")
            size.height = int(value);
    }
    const size_t count = size_t(size.width) * size_t(size.height);
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(dems.file(name + ".flt"));
    if (count == 0 || bytes.size() != count * 4)
        return {};
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The band's own elevations, first row first.
std::vector<float> elevationsOf(ImageComponent* band)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(*band->image());
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(rep->size(), Pixa::Offset(0, 0)));
    const int width = rep->size().width;
    std::vector<float> out;
    Pixa::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        const auto* values = reinterpret_cast<const float*>(row.data());
        out.insert(out.end(), values, values + width);
    }
    return out;
}

// Where a grid of ours lies in GDAL's, which may hold a void row or column more; false
// when it is nowhere.
bool placeIn(const std::vector<float>& ours, Pixa::Size size, const std::vector<float>& theirs, Pixa::Size in,
             int& dx, int& dy)
{
    for (dy = 0; dy <= in.height - size.height; ++dy)
        for (dx = 0; dx <= in.width - size.width; ++dx) {
            bool same = true;
            for (int y = 0; y < size.height && same; ++y)
                for (int x = 0; x < size.width && same; ++x)
                    same = ours[size_t(y * size.width + x)] == theirs[size_t((y + dy) * in.width + x + dx)];
            if (same)
                return true;
        }
    return false;
}

struct ColormapDeleter {
    void operator()(VexiDbColormap* map) const { delete map; }
};
using Colormap = std::unique_ptr<VexiDbColormap, ColormapDeleter>;

Colormap colormap(const std::vector<Pixa::RgbColor>& colors, const std::vector<double>& ranges, int interpretation,
                  int distribution, int postProcess)
{
    Colormap map(new VexiDbColormap);
    map->setColors(int(colors.size()), colors.data());
    for (int k = 0; k < int(colors.size()); ++k)
        map->setIsVisible(k, true);
    DrArray<double> stored;
    for (double r : ranges)
        stored.append(r);
    map->setRanges(stored);
    map->setInterpretation(VexiDbColormap::Interpretation(interpretation));
    map->setDistribution(VexiDbColormap::Distribution(distribution));
    map->setPostProcess(VexiDbColormap::PostProcess(postProcess));
    return map;
}

const std::vector<Pixa::RgbColor> kFour = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 240}};

// The RGBA rows of a palette image.
std::vector<Pixa::RgbColor> colorsOf(PaletteColorMapImp& palette)
{
    Pixa::Image* image = palette.image();
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    auto* model = rep ? dynamic_cast<const VexiDemDataModel*>(rep->dataModel()) : nullptr;
    if (!model)
        return {};
    Pixa::RgbModel rgb;
    std::unique_ptr<Pixa::RowProviderInterface> rows(
        model->getModelConversionTo(&rgb, rep->read(rep->size(), Pixa::Offset(0, 0))));
    const int width = rows->size().width;
    std::vector<Pixa::RgbColor> out;
    Pixa::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        for (int x = 0; x < width; ++x) {
            uint32_t word = 0;
            std::memcpy(&word, row.data() + 4 * x, 4);
            out.push_back(Pixa::RgbColor::fromWord(word));
        }
    }
    return out;
}

class Palettes : public enablertest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        startHub();
        ASSERT_FALSE(dems.folder().empty()) << "DEM fixtures";
    }
    void TearDown() override
    {
        arrays.clear();
        EnablerTest::TearDown();
    }
    ImageComponentArray* load(const std::string& name)
    {
        const Pixa::FileSpecifier file(Pixa::AsciiStringBuffer(dems.file(name).c_str()), Pixa::FileSpecifier::kPath);
        Pixa::FileReadDescriptor descriptor(file);
        arrays.push_back(std::make_unique<ImageComponentArray>());
        EXPECT_TRUE(arrays.back()->load(&descriptor)) << name;
        return arrays.back().get();
    }
    std::vector<std::unique_ptr<ImageComponentArray>> arrays;
};

TEST_F(Palettes, CellSizeInTheUnitOfTheElevations)
{
    struct Case {
        const char* file;
        double width;
        double height;
        int horizontal;
        int elevation;
    };
    // 3 arc-seconds on the sphere of the Earth's mean radius, the width at the latitude of
    // the south-east corner.
    const double arc = 3.0 / 3600 * kPi / 180 * 6367500.0;
    const Case cases[] = {
        {"slopes.dem", 10, 10, 2, 2},
        {"feet.dem", 10 * 0.3048, 10 * 0.3048, 1, 2},
        {"geo.dem", arc * std::cos(20 * kPi / 180), arc, 3, 2},
        // Not a DEM: the resolution in the band's ground units (metres, feet), the elevations
        // taken to be in them.
        {"gray.tif", 10, 10, 2, 0},
        {"feet.ecw", 2, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PaletteColorMapImp palette(load(c.file), 0);
        EXPECT_EQ(palette.type(), ColorMapImp::kPalette);
        EXPECT_NEAR(palette.cellWidth(), c.width, 1e-5 * c.width);
        EXPECT_NEAR(palette.cellHeight(), c.height, 1e-5 * c.height);
        EXPECT_EQ(palette.horizontalUnits(), c.horizontal);
        EXPECT_EQ(palette.elevationUnits(), c.elevation);
        EXPECT_EQ(palette.verticalExaggeration(), 1.0f);
    }
    PaletteColorMapImp missing(load("slopes.dem"), 1);
    EXPECT_EQ(missing.cellWidth(), 1.0);
    EXPECT_EQ(missing.horizontalUnits(), 0);
}

// Flat classes: each cell takes the colour of the first break at or above its value; a
// class that is not visible shows the void colour.
TEST_F(Palettes, StoredBreaksColourEveryCell)
{
    ImageComponentArray* band = load("slopes.dem");
    PaletteColorMapImp palette(band, 0);
    EXPECT_EQ(palette.image(), nullptr) << "nothing to colour with yet";
    EXPECT_EQ(palette.dataModel(), nullptr);
    Colormap map = colormap(kFour, {100, 130, 160, 190, 210}, 4, 0, 0);
    map->setIsVisible(2, false);
    map->setVerticalExaggeration(3);
    palette.setColormap(map.get());
    auto* model = dynamic_cast<const VexiDemDataModel*>(palette.dataModel());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->hillshade());
    EXPECT_FALSE(model->interpolate());
    EXPECT_EQ(model->displayMode(), 0);
    EXPECT_EQ(model->zFactor(), 3.0);
    EXPECT_EQ(model->cellWidth(), 10.0);
    std::vector<double> ranges(size_t(model->numRanges()));
    model->getRanges(ranges.data());
    EXPECT_EQ(ranges, (std::vector<double>{130, 160, 190, 210}));

    // The band's elevations, which are GDAL's.
    const std::vector<float> elevations = elevationsOf(band->component(0));
    Pixa::Size gdalSize(0, 0);
    const std::vector<float> gdal = floatsOf("slopes", gdalSize);
    int dx = 0, dy = 0;
    ASSERT_TRUE(placeIn(elevations, palette.size(), gdal, gdalSize, dx, dy));
    const std::vector<Pixa::RgbColor> ours = colorsOf(palette);
    ASSERT_EQ(ours.size(), elevations.size());
    const double breaks[] = {130, 160, 190, 210};
    for (size_t k = 0; k < ours.size(); ++k) {
        int c = 0;
        while (c < 3 && elevations[k] > breaks[c])
            ++c;
        Pixa::RgbColor expected = kFour[size_t(c)];
        expected.alpha = 255;
        if (c == 2)
            EXPECT_EQ(ours[k].alpha, 0) << k;
        else
            EXPECT_EQ(ours[k], expected) << k << " at " << elevations[k];
    }

    // A region through read: the copy's rows, coloured by the same model.
    std::unique_ptr<Pixa::RowProviderInterface> region(palette.read(Pixa::Offset(2, 3), Pixa::Size(4, 5), 4));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->size(), Pixa::Size(4, 5));
    EXPECT_NE(dynamic_cast<const VexiDemDataModel*>(region->dataModel()), nullptr);
}

TEST_F(Palettes, InterpolatedColoursFollowColourRelief)
{
    PaletteColorMapImp palette(load("terrain.dem"), 0);
    palette.setColormap(colormap(kFour, {0, 400, 900, 1300, 1700}, 4, 0, 2).get());
    const Pixa::Size size = palette.size();
    const int width = size.width;
    const std::vector<float> elevations = elevationsOf(arrays.back()->component(0));
    Pixa::Size gdalSize(0, 0);
    const std::vector<float> gdal = floatsOf("terrain", gdalSize);
    int dx = 0, dy = 0;
    ASSERT_TRUE(placeIn(elevations, size, gdal, gdalSize, dx, dy));
    const PixaTest::Bytes theirs = PixaTest::readFileBytes(dems.file("relief.bil"));
    ASSERT_EQ(theirs.size(), 3 * gdal.size());
    const std::vector<Pixa::RgbColor> ours = colorsOf(palette);
    ASSERT_EQ(ours.size(), elevations.size());
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixa::RgbColor c = ours[size_t(y * width + x)];
            const uint8_t channels[] = {c.red, c.green, c.blue};
            for (int b = 0; b < 3; ++b)
                ASSERT_LE(std::abs(int(channels[b]) -
                                   int(theirs[size_t(((y + dy) * 3 + b) * gdalSize.width + x + dx)])),
                          1)
                    << x << ',' << y << " band " << b << " value " << elevations[size_t(y * width + x)];
        }
}

// With any other number of ranges than colours + 1 the band's values place the breaks,
// over what the interpretation shows: slope in degrees (1), in percent (2).
TEST_F(Palettes, ComputedBreaksFollowTheDistributionAndInterpretation)
{
    struct Case {
        int interpretation;
        int distribution;
        double last;
    };
    for (const Case& c : {Case{4, 0, 204}, Case{1, 0, 45}, Case{2, 0, 100}, Case{4, 2, 204}, Case{4, 1, NAN}}) {
        SCOPED_TRACE(std::to_string(c.interpretation) + "/" + std::to_string(c.distribution));
        PaletteColorMapImp palette(load(c.interpretation == 4 ? "slopes.dem" : "north.dem"), 0);
        palette.setColormap(colormap(kFour, {1, 2}, c.interpretation, c.distribution, 3).get());
        auto* model = dynamic_cast<const VexiDemDataModel*>(palette.dataModel());
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->hillshade());
        EXPECT_TRUE(model->interpolate());
        EXPECT_EQ(model->displayMode(), c.interpretation == 4 ? 0 : c.interpretation);
        std::vector<double> ranges(size_t(model->numRanges()));
        model->getRanges(ranges.data());
        ASSERT_FALSE(ranges.empty());
        ASSERT_LE(ranges.size(), 4u);
        if (!std::isnan(c.last)) {
            EXPECT_NEAR(ranges.back(), c.last, 1e-3);
        }
        if (c.distribution == 1) {
            // One standard deviation apart (25.6 m here), not the equal classes' 26 m.
            ASSERT_EQ(ranges.size(), 4u);
            EXPECT_NEAR(ranges[1] - ranges[0], ranges[2] - ranges[1], 1e-3);
            EXPECT_GT(std::abs(ranges[1] - ranges[0] - 26), 0.1);
        }
        if (c.interpretation == 4 && c.distribution == 0) {
            // Equal classes from 100 to 204 m.
            EXPECT_EQ(ranges.size(), 4u);
            EXPECT_NEAR(ranges[0], 126, 1e-3);
            EXPECT_NEAR(ranges[1], 152, 1e-3);
        }
    }
    // As many ranges as colours are no stored breaks either: the first range is the lower
    // limit of the first class, so one break would be missing.
    PaletteColorMapImp four(load("slopes.dem"), 0);
    four.setColormap(colormap(kFour, {130, 160, 190, 210}, 4, 0, 0).get());
    auto* fourModel = dynamic_cast<const VexiDemDataModel*>(four.dataModel());
    ASSERT_NE(fourModel, nullptr);
    std::vector<double> fourRanges(size_t(fourModel->numRanges()));
    fourModel->getRanges(fourRanges.data());
    EXPECT_EQ(fourRanges, (std::vector<double>{126, 152, 178, 204})) << "equal classes of the band";

    // Quantiles differ from equal classes on a band whose values bunch.
    PaletteColorMapImp quantiles(load("terrain.dem"), 0);
    PaletteColorMapImp equal(load("terrain.dem"), 0);
    quantiles.setColormap(colormap(kFour, {}, 4, 2, 0).get());
    equal.setColormap(colormap(kFour, {}, 4, 0, 0).get());
    auto* qm = dynamic_cast<const VexiDemDataModel*>(quantiles.dataModel());
    auto* em = dynamic_cast<const VexiDemDataModel*>(equal.dataModel());
    ASSERT_TRUE(qm && em);
    ASSERT_GE(qm->numRanges(), 1);
    ASSERT_EQ(em->numRanges(), 4);
    std::vector<double> q(size_t(qm->numRanges())), e(4);
    qm->getRanges(q.data());
    em->getRanges(e.data());
    EXPECT_NE(q[0], e[0]);
}

// Breaks kept in feet (5) for a DEM in metres are brought to metres, breaks kept in metres
// (6) for a DEM in feet to feet; breaks in the DEM's own unit stay; breaks computed from
// the band are in its unit already.
TEST_F(Palettes, StoredBreaksInTheOtherUnitAreConverted)
{
    struct Case {
        const char* file;
        int interpretation;
        std::vector<double> ranges;
        double first;
    };
    const std::vector<double> thousands = {0, 1000, 2000, 3000, 4000};
    for (const Case& c : {Case{"slopes.dem", 5, thousands, 304.8}, Case{"slopes.dem", 6, thousands, 1000},
                          Case{"slopes.dem", 5, {0, 1}, 126}, Case{"feet_heights.dem", 6, thousands, 3280.839895},
                          Case{"feet_heights.dem", 5, thousands, 1000}}) {
        SCOPED_TRACE(c.file);
        PaletteColorMapImp palette(load(c.file), 0);
        palette.setColormap(colormap(kFour, c.ranges, c.interpretation, 3, 0).get());
        auto* model = dynamic_cast<const VexiDemDataModel*>(palette.dataModel());
        ASSERT_NE(model, nullptr);
        std::vector<double> ranges(size_t(model->numRanges()));
        model->getRanges(ranges.data());
        ASSERT_FALSE(ranges.empty());
        EXPECT_NEAR(ranges[0], c.first, 1e-3) << c.interpretation;
    }
}

TEST_F(Palettes, TheCopyKeepsItsColouringUntilInvalidated)
{
    PaletteColorMapImp palette(load("slopes.dem"), 0);
    Colormap first = colormap(kFour, {100, 130, 160, 190, 210}, 4, 0, 0);
    Colormap second = colormap({{1, 2, 3}}, {100, 300}, 4, 0, 0);
    palette.setColormap(first.get());
    Pixa::Image* image = palette.image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(palette.image(), image) << "the same copy";
    const auto before = colorsOf(palette);
    palette.setColormap(second.get());
    EXPECT_EQ(colorsOf(palette), before) << "a copy exists: nothing changes";
    palette.invalidate();
    palette.setColormap(second.get());
    const auto after = colorsOf(palette);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], Pixa::RgbColor(1, 2, 3, 255));
}

TEST_F(Palettes, AMissingBandGivesNothing)
{
    ImageComponentArray* band = load("slopes.dem");
    for (int index : {-1, 1, 99}) {
        PaletteColorMapImp palette(band, index);
        palette.setColormap(colormap(kFour, {100, 130, 160, 190, 210}, 4, 0, 0).get());
        Pixa::Point3d origin{};
        Pixa::Vector2d u(0, 0), v(0, 0);
        Pixa::FormatCodecCorrelation::Units units = Pixa::FormatCodecCorrelation::kNoUnits;
        EXPECT_EQ(palette.dataModel(), nullptr);
        EXPECT_EQ(palette.image(), nullptr);
        EXPECT_EQ(palette.read(Pixa::Offset(0, 0), Pixa::Size(1, 1), 4), nullptr);
        EXPECT_EQ(palette.size(), Pixa::Size(0, 0));
        EXPECT_FALSE(palette.location(origin, u, v));
        EXPECT_FALSE(palette.resolution(u, units));
    }
    PaletteColorMapImp present(band, 0);
    EXPECT_EQ(present.size(), Pixa::Size(kWidth, kHeight));
    Pixa::Vector2d resolution(0, 0);
    Pixa::FormatCodecCorrelation::Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    EXPECT_TRUE(present.resolution(resolution, units));
}

}  // namespace
