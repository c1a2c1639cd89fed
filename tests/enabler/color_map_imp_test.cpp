// The colour-map implementations of a custom definition's records over band sets written
// by GDAL: one band as stored (beside libtiff's decoding) and bands assigned to red, green
// and blue on one grid (beside gdalbuildvrt -separate read by gdal_translate, and beside
// the placement worked out by hand for bands that overlap partly), with bands the records
// name but the definition does not hold, and grids that cannot be built.
#include "enabler/components/image_component_array.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "host/drdb/hooks.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Units = Pixa::FormatCodecCorrelation::Units;

bool run(const std::string& command)
{
    return PixaTest::runCommand(command + " >/dev/null 2>&1");
}

constexpr int kSceneWidth = 96;   // 15 m cells: 1440 m, a multiple of 60 m
constexpr int kSceneHeight = 64;  // 960 m

// A plasma scene on 15 m cells split into one file per band, the red band kept at 15 m,
// the green one warped to 30 m and the blue one to 60 m; GDAL's own join of them on the
// finest grid; and two gray bands of 1 and 2 units (millimetres, as files without units
// are read) that overlap partly.
const PixaTest::SharedFixture bands("color_map_bands", [](const std::string& dir) {
    const std::string f = dir + "/";
    const std::string in = "'" + f + "scene.tif'";
    if (!run("convert -size 96x64 -seed 7 plasma:fractal -depth 8 '" + f + "scene.ppm'") ||
        !PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32617 -a_ullr 500000 4400960 501440 4400000 '" + f + "scene.ppm' " + in))
        return false;
    const char* names[] = {"red", "green", "blue"};
    const int metres[] = {15, 30, 60};
    for (int b = 0; b < 3; ++b) {
        const std::string band = "'" + f + names[b] + ".tif'";
        const std::string split = "'" + f + "split" + std::to_string(b) + ".tif'";
        const std::string tr = std::to_string(metres[b]);
        if (!PixaTest::runGdal("gdal_translate -q -b " + std::to_string(b + 1) + " " + in + " " + split) ||
            !PixaTest::runGdal("gdalwarp -q -r near -tr " + tr + " " + tr + " " + split + " " + band))
            return false;
    }
    return run("gdalbuildvrt -q -separate -resolution highest '" + f + "joined.vrt' '" + f + "red.tif' '" + f +
               "green.tif' '" + f + "blue.tif'") &&
           PixaTest::runGdal("gdal_translate -q -r near -of PNM '" + f + "joined.vrt' '" + f + "joined.ppm'") &&
           run("convert -size 200x200 -seed 3 plasma:fractal -colorspace gray -depth 8 '" + f + "fine.pgm'") &&
           run("convert -size 100x100 -seed 4 plasma:fractal -colorspace gray -depth 8 '" + f + "coarse.pgm'") &&
           PixaTest::runGdal("gdal_translate -q -a_ullr 0 200 200 0 '" + f + "fine.pgm' '" + f + "fine.tif'") &&
           PixaTest::runGdal("gdal_translate -q -a_ullr 6 204 206 4 '" + f + "coarse.pgm' '" + f + "coarse.tif'") &&
           // Square pixels of 2 units over (0, 0) to (40, 40), and pixels 3 wide and 1 high
           // over (0, 1) to (39, 40).
           run("convert -size 20x20 -seed 5 plasma:fractal -colorspace gray -depth 8 '" + f + "squares.pgm'") &&
           run("convert -size 13x39 -seed 6 plasma:fractal -colorspace gray -depth 8 '" + f + "strips.pgm'") &&
           PixaTest::runGdal("gdal_translate -q -a_ullr 0 40 40 0 '" + f + "squares.pgm' '" + f + "squares.tif'") &&
           PixaTest::runGdal("gdal_translate -q -a_ullr 0 40 39 1 '" + f + "strips.pgm' '" + f + "strips.tif'");
});

std::string file(const std::string& name)
{
    return bands.file(name);
}

Pixa::FileSpecifier specifier(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
}

// The pixels of a PNM file (P5 or P6, maxval 255).
struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> samples;
    uint8_t at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * channels + c]; }
};

Pnm readPnm(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    Pnm pnm;
    std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    int maxval = 0;
    int used = 0;
    char kind = 0;
    if (std::sscanf(header.c_str(), "P%c %d %d %d%n", &kind, &pnm.width, &pnm.height, &maxval, &used) != 4)
        return Pnm{};
    pnm.channels = kind == '6' ? 3 : 1;
    const size_t count = size_t(pnm.width) * pnm.height * pnm.channels;
    if (bytes.size() < size_t(used) + 1 + count)
        return Pnm{};
    pnm.samples.assign(bytes.end() - long(count), bytes.end());
    return pnm;
}

// Every pixel of an image as RGBA bytes, first row first.
std::vector<uint8_t> rgbaOf(Pixa::Image* image)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep)
        return {};
    const Pixa::Size size = rep->size();
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(size, Pixa::Offset(0, 0)));
    std::vector<uint8_t> out;
    Pixa::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        out.insert(out.end(), row.data(), row.data() + size.width * 4);
    }
    return out;
}

class ColorMaps : public enablertest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        startHub();
        ASSERT_FALSE(bands.folder().empty()) << "band fixtures";
        codec = getMultispectralCodec(0);
        ASSERT_NE(codec, nullptr);
    }
    void TearDown() override
    {
        arrays.clear();
        descriptors.clear();
        finders.clear();
        sets.clear();
        releaseMultispectralCodec(0);
        EnablerTest::TearDown();
    }
    // The files as one band set, each a band of the container.
    ImageComponentArray* bandSet(const std::vector<std::string>& names)
    {
        sets.emplace_back(codec->createFileSet());
        for (const std::string& name : names)
            EXPECT_EQ(sets.back()->addFileToSet(specifier(file(name))), 1) << name;
        finders.push_back(std::make_unique<MultispectralFindFile>(sets.back().get(), nullptr));
        descriptors.push_back(std::make_unique<Pixa::FileReadDescriptor>(*sets.back()->getFile(0), codec,
                                                                          finders.back().get()));
        arrays.push_back(std::make_unique<ImageComponentArray>());
        EXPECT_TRUE(arrays.back()->load(descriptors.back().get()));
        EXPECT_EQ(arrays.back()->count(), int(names.size()));
        return arrays.back().get();
    }
    // One file as a container of one band.
    ImageComponentArray* single(const std::string& path)
    {
        descriptors.push_back(std::make_unique<Pixa::FileReadDescriptor>(specifier(path)));
        arrays.push_back(std::make_unique<ImageComponentArray>());
        EXPECT_TRUE(arrays.back()->load(descriptors.back().get()));
        return arrays.back().get();
    }

    MsMultiFileFormatCodec* codec = nullptr;
    std::vector<std::unique_ptr<MultispectralFileSet>> sets;
    std::vector<std::unique_ptr<MultispectralFindFile>> finders;
    std::vector<std::unique_ptr<Pixa::FileReadDescriptor>> descriptors;
    std::vector<std::unique_ptr<ImageComponentArray>> arrays;
};

// ---- one band as stored ---------------------------------------------------------------------

std::vector<uint8_t> libtiffRgba(const std::string& path, int& width, int& height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
    TIFFClose(tif);
    if (!ok)
        return {};
    width = int(w);
    height = int(h);
    std::vector<uint8_t> gray;
    for (uint32_t p : raster)
        gray.push_back(uint8_t(TIFFGetR(p)));
    return gray;
}

TEST_F(ColorMaps, DisplayableShowsTheBandAsStored)
{
    ImageComponentArray* set = bandSet({"red.tif", "green.tif", "blue.tif"});
    DisplayableColorMapImp shown(set, 1);
    EXPECT_EQ(shown.type(), ColorMapImp::kDisplayable);
    int width = 0, height = 0;
    const std::vector<uint8_t> theirs = libtiffRgba(file("green.tif"), width, height);
    ASSERT_EQ(shown.size(), Pixa::Size(width, height));
    ASSERT_EQ(shown.size(), Pixa::Size(48, 32));

    // A copy of the band kept by the implementation (callers borrow it), equal to the band.
    Pixa::Image* copy = shown.image();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, set->component(1)->image());
    EXPECT_EQ(shown.image(), copy) << "kept, not made again";
    Pixa::ImageRep* rep = Pixa::Image::rep(*copy);
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(rep->size(), Pixa::Offset(0, 0)));
    Pixa::DataBuffer row(rows->bytesPerRow());
    std::vector<uint8_t> ours;
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        ours.insert(ours.end(), row.data(), row.data() + width);
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(shown.dataModel(), Pixa::Image::rep(*set->component(1)->image())->dataModel());

    // A region, read as it lies in the band.
    std::unique_ptr<Pixa::RowProviderInterface> region(shown.read(Pixa::Offset(5, 7), Pixa::Size(20, 9), 4));
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->size(), Pixa::Size(20, 9));
    Pixa::DataBuffer part(region->bytesPerRow());
    for (int y = 0; y < 9; ++y) {
        region->getNextRow(part);
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(part.data()[x], theirs[size_t(y + 7) * width + size_t(x + 5)]) << x << ',' << y;
    }

    // The band's place and resolution.
    Pixa::Point3d origin{};
    Pixa::Vector2d u(0, 0), v(0, 0), resolution(0, 0);
    Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    ASSERT_TRUE(shown.location(origin, u, v));
    EXPECT_DOUBLE_EQ(origin.x, 500000.0 * 1000);
    EXPECT_DOUBLE_EQ(origin.y, 4400000.0 * 1000);
    EXPECT_DOUBLE_EQ(u.x, 1440.0 * 1000);
    EXPECT_DOUBLE_EQ(v.y, 960.0 * 1000);
    ASSERT_TRUE(shown.resolution(resolution, units));
    EXPECT_EQ(units, Pixa::FormatCodecCorrelation::kMeters);
    EXPECT_DOUBLE_EQ(resolution.x, 30.0);
    shown.invalidate();
    EXPECT_EQ(shown.size(), Pixa::Size(48, 32));
}

// Records may name bands the definition does not hold.
TEST_F(ColorMaps, AMissingBandGivesNothing)
{
    ImageComponentArray* set = bandSet({"red.tif", "green.tif", "blue.tif"});
    for (ImageComponentArray* container : {set, static_cast<ImageComponentArray*>(nullptr)})
        for (int index : {-1, 3, 1000}) {
            DisplayableColorMapImp shown(container, index);
            Pixa::Point3d origin{};
            Pixa::Vector2d u(0, 0), v(0, 0);
            Units units = Pixa::FormatCodecCorrelation::kNoUnits;
            EXPECT_EQ(shown.read(Pixa::Offset(0, 0), Pixa::Size(1, 1), 4), nullptr);
            EXPECT_EQ(shown.image(), nullptr);
            EXPECT_EQ(shown.dataModel(), nullptr);
            EXPECT_EQ(shown.size(), Pixa::Size(0, 0));
            EXPECT_FALSE(shown.location(origin, u, v));
            EXPECT_FALSE(shown.resolution(u, units));
        }
}

// ---- bands assigned to red, green and blue --------------------------------------------------

TEST_F(ColorMaps, ThreeBandsOfThreeResolutionsAsGdalJoinsThem)
{
    ImageComponentArray* set = bandSet({"red.tif", "green.tif", "blue.tif"});
    BandAssignmentColorMapImp assigned(set);
    EXPECT_EQ(assigned.type(), ColorMapImp::kBandAssignment);
    assigned.setBand(BandAssignmentColorMapImp::kRed, 0);
    assigned.setBand(BandAssignmentColorMapImp::kGreen, 1);
    assigned.setBand(BandAssignmentColorMapImp::kBlue, 2);

    // The finest pixel over the bands' common rectangle.
    EXPECT_EQ(assigned.size(), Pixa::Size(kSceneWidth, kSceneHeight));
    Pixa::Point3d origin{};
    Pixa::Vector2d u(0, 0), v(0, 0), resolution(0, 0);
    Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    ASSERT_TRUE(assigned.location(origin, u, v));
    EXPECT_NEAR(origin.x, 500000.0 * 1000, 1e-3);
    EXPECT_NEAR(origin.y, 4400000.0 * 1000, 1e-3);
    EXPECT_NEAR(u.x, 1440.0 * 1000, 1e-3);
    EXPECT_NEAR(u.y, 0, 1e-3);
    EXPECT_NEAR(v.x, 0, 1e-3);
    EXPECT_NEAR(v.y, 960.0 * 1000, 1e-3);
    ASSERT_TRUE(assigned.resolution(resolution, units));
    EXPECT_EQ(units, Pixa::FormatCodecCorrelation::kMeters);
    EXPECT_NEAR(resolution.x, 15.0, 1e-9);
    EXPECT_NEAR(resolution.y, 15.0, 1e-9);
    ASSERT_NE(dynamic_cast<const Pixa::RgbModel*>(assigned.dataModel()), nullptr);
    EXPECT_EQ(assigned.dataModel()->bitsUsed(), 24);
    EXPECT_EQ(assigned.read(Pixa::Offset(0, 0), Pixa::Size(1, 1), 4), nullptr);

    const Pnm theirs = readPnm(file("joined.ppm"));
    ASSERT_EQ(theirs.width, kSceneWidth);
    ASSERT_EQ(theirs.height, kSceneHeight);
    Pixa::Image* image = assigned.image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(assigned.image(), image) << "built once";
    const std::vector<uint8_t> ours = rgbaOf(image);
    ASSERT_EQ(ours.size(), size_t(kSceneWidth * kSceneHeight * 4));
    int differ = 0;
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint8_t expected = c == 3 ? 255 : theirs.at(x, y, c);
                if (ours[(size_t(y) * kSceneWidth + x) * 4 + c] != expected && ++differ < 5)
                    ADD_FAILURE() << "pixel " << x << ',' << y << " channel " << c;
            }
    EXPECT_EQ(differ, 0);

    // A rebuild after invalidate gives the same pixels.
    assigned.invalidate();
    EXPECT_EQ(rgbaOf(assigned.image()), ours);
}

TEST_F(ColorMaps, GreenAloneCoversItsOwnBand)
{
    ImageComponentArray* set = bandSet({"red.tif", "green.tif", "blue.tif"});
    BandAssignmentColorMapImp assigned(set);
    assigned.setBand(BandAssignmentColorMapImp::kGreen, 1);
    ASSERT_EQ(assigned.size(), Pixa::Size(48, 32));
    Pixa::Vector2d resolution(0, 0);
    Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    ASSERT_TRUE(assigned.resolution(resolution, units));
    EXPECT_NEAR(resolution.x, 30.0, 1e-9);
    int width = 0, height = 0;
    const std::vector<uint8_t> green = libtiffRgba(file("green.tif"), width, height);
    const std::vector<uint8_t> ours = rgbaOf(assigned.image());
    ASSERT_EQ(ours.size(), green.size() * 4);
    for (size_t k = 0; k < green.size(); ++k)
        ASSERT_EQ(std::vector<uint8_t>(ours.begin() + long(4 * k), ours.begin() + long(4 * k + 4)),
                  (std::vector<uint8_t>{0, green[k], 0, 255}))
            << k;
}

// A band of 1 mm pixels and one of 2 mm that covers part of it: the grid takes 1 mm pixels
// over the rectangle of both, and each band lands where it lies, its first row at its
// upper edge; where a band does not reach, its channel is 0.
TEST_F(ColorMaps, BandsThatOverlapPartlyLandWhereTheyLie)
{
    ImageComponentArray* set = bandSet({"fine.tif", "coarse.tif"});
    BandAssignmentColorMapImp assigned(set);
    assigned.setBand(BandAssignmentColorMapImp::kRed, 0);
    assigned.setBand(BandAssignmentColorMapImp::kGreen, 1);
    assigned.setBand(BandAssignmentColorMapImp::kBlue, 1);
    assigned.setChannelFlag(BandAssignmentColorMapImp::kBlue, false);
    ASSERT_EQ(assigned.size(), Pixa::Size(206, 204));
    Pixa::Point3d origin{};
    Pixa::Vector2d u(0, 0), v(0, 0), resolution(0, 0);
    Units units = Pixa::FormatCodecCorrelation::kMeters;
    ASSERT_TRUE(assigned.location(origin, u, v));
    EXPECT_NEAR(origin.x, 0, 1e-9);
    EXPECT_NEAR(origin.y, 0, 1e-9);
    EXPECT_NEAR(u.x, 206, 1e-9);
    EXPECT_NEAR(v.y, 204, 1e-9);
    ASSERT_TRUE(assigned.resolution(resolution, units));
    EXPECT_EQ(units, Pixa::FormatCodecCorrelation::kNoUnits);
    EXPECT_NEAR(resolution.x, 1.0, 1e-12);

    const Pnm fine = readPnm(file("fine.pgm"));
    const Pnm coarse = readPnm(file("coarse.pgm"));
    ASSERT_EQ(fine.width, 200);
    ASSERT_EQ(coarse.width, 100);
    const std::vector<uint8_t> ours = rgbaOf(assigned.image());
    ASSERT_EQ(ours.size(), size_t(206 * 204 * 4));
    int differ = 0;
    for (int row = 0; row < 204; ++row)
        for (int col = 0; col < 206; ++col) {
            // The pixel's centre on the ground, y up.
            const double x = col + 0.5;
            const double y = 204 - row - 0.5;
            const uint8_t red = x < 200 && y < 200 ? fine.at(int(x), int(200 - y), 0) : 0;
            const bool inCoarse = x > 6 && x < 206 && y > 4 && y < 204;
            const uint8_t green = inCoarse ? coarse.at(int((x - 6) / 2), int((204 - y) / 2), 0) : 0;
            const uint8_t* p = &ours[(size_t(row) * 206 + col) * 4];
            if ((p[0] != red || p[1] != green || p[2] != 0 || p[3] != 255) && ++differ < 5)
                ADD_FAILURE() << col << ',' << row << ": " << int(p[0]) << ' ' << int(p[1]) << ' ' << int(p[2])
                              << " for " << int(red) << ' ' << int(green);
        }
    EXPECT_EQ(differ, 0);
}

TEST_F(ColorMaps, TheGridTakesTheFinestPixelSizeOfEitherDirection)
{
    // Widths 2 and 3, heights 2 and 1: the finest are 2 and 1, and the grid's square pixel
    // the smaller, 1, over the rectangle of both bands, 40 x 40.
    ImageComponentArray* set = bandSet({"squares.tif", "strips.tif"});
    BandAssignmentColorMapImp assigned(set);
    assigned.setBand(BandAssignmentColorMapImp::kRed, 0);
    assigned.setBand(BandAssignmentColorMapImp::kGreen, 1);
    EXPECT_EQ(assigned.size(), Pixa::Size(40, 40));
    Pixa::Vector2d resolution(0, 0);
    Units units = Pixa::FormatCodecCorrelation::kMeters;
    ASSERT_TRUE(assigned.resolution(resolution, units));
    EXPECT_NEAR(resolution.x, 1.0, 1e-12);
    EXPECT_NEAR(resolution.y, 1.0, 1e-12);
}

TEST_F(ColorMaps, ChannelsWithoutABandAreLeftOut)
{
    ImageComponentArray* set = bandSet({"red.tif", "green.tif", "blue.tif"});
    BandAssignmentColorMapImp assigned(set);
    Pixa::Point3d origin{};
    Pixa::Vector2d u(0, 0), v(0, 0);
    Units units = Pixa::FormatCodecCorrelation::kNoUnits;
    // Nothing assigned: no grid, no image.
    EXPECT_EQ(assigned.size(), Pixa::Size(0, 0));
    EXPECT_FALSE(assigned.location(origin, u, v));
    EXPECT_FALSE(assigned.resolution(u, units));
    EXPECT_EQ(assigned.image(), nullptr);

    // A band the definition does not hold counts as no band; other channel numbers
    // change nothing.
    assigned.setBand(BandAssignmentColorMapImp::kRed, 7);
    EXPECT_EQ(assigned.image(), nullptr);
    assigned.setBand(3, 0);
    assigned.setBand(-1, 0);
    assigned.setChannelFlag(5, true);
    EXPECT_EQ(assigned.image(), nullptr);
    assigned.setBand(BandAssignmentColorMapImp::kBlue, 2);
    ASSERT_EQ(assigned.size(), Pixa::Size(24, 16));
    const std::vector<uint8_t> ours = rgbaOf(assigned.image());
    ASSERT_EQ(ours.size(), size_t(24 * 16 * 4));
    for (size_t k = 0; k < ours.size(); k += 4)
        ASSERT_TRUE(ours[k] == 0 && ours[k + 1] == 0 && ours[k + 3] == 255) << k;

    // A channel switched off takes no part; switched on again it does.
    assigned.setBand(BandAssignmentColorMapImp::kGreen, 1);
    EXPECT_EQ(assigned.size(), Pixa::Size(48, 32));
    ASSERT_NE(assigned.image(), nullptr);
    EXPECT_EQ(Pixa::Image::rep(*assigned.image())->size(), Pixa::Size(48, 32)) << "built again for the new bands";
    assigned.setChannelFlag(BandAssignmentColorMapImp::kGreen, false);
    EXPECT_EQ(assigned.size(), Pixa::Size(24, 16));
    // Red, still used, names no band: nothing is left to take part.
    assigned.setChannelFlag(BandAssignmentColorMapImp::kBlue, false);
    EXPECT_EQ(assigned.size(), Pixa::Size(0, 0));
    assigned.invalidate();
    EXPECT_EQ(assigned.image(), nullptr);
}

// World files are outside input: a pixel size of 0 or of no number, or axes so long
// against the pixel that the grid would not fit 32-bit sizes, build no image.
TEST_F(ColorMaps, GridsThatCannotBeBuiltGiveNoImage)
{
    struct Case {
        const char* name;
        const char* world;
    };
    const Case cases[] = {
        {"zero", "0\n0\n0\n-1\n100\n200\n"},
        {"nan", "nan\n0\n0\n-1\n100\n200\n"},
        {"infinite", "inf\n0\n0\n-1\n100\n200\n"},
        {"long", "1\n1e9\n0\n-1\n100\n200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = temporary.file(std::string(c.name) + ".tif");
        const std::string tfw = temporary.file(std::string(c.name) + ".tfw");
        ASSERT_TRUE(run(enablertest::kConvert + " -size 4x4 xc:gray50 -depth 8 '" + tif + "'"));
        const std::string world = c.world;
        ASSERT_TRUE(PixaTest::writeFileBytes(tfw, PixaTest::Bytes(world.begin(), world.end())));
        BandAssignmentColorMapImp assigned(single(tif));
        assigned.setBand(BandAssignmentColorMapImp::kRed, 0);
        EXPECT_EQ(assigned.image(), nullptr);
        EXPECT_EQ(assigned.size(), Pixa::Size(0, 0));
        Pixa::Point3d origin{};
        Pixa::Vector2d u(0, 0), v(0, 0);
        EXPECT_FALSE(assigned.location(origin, u, v));
    }
}

// A grid of a million pixels or more runs the host's meter while its image is made.
TEST_F(ColorMaps, TheBuildOfALargeGridShowsProgress)
{
    const std::string large = temporary.file("large.tif");
    const std::string small = temporary.file("small.tif");
    const std::string gray = temporary.file("gray.pgm");
    const std::string place = " -a_srs EPSG:32617 -a_ullr 500000 4401000 501000 4400000 '" + gray + "' '";
    ASSERT_TRUE(run(enablertest::kConvert + " -size 1000x1000 gradient:black-white -depth 8 '" + gray + "'"));
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q" + place + large + "'"));
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -outsize 500 500" + place + small + "'"));
    VexiPixaRasterImageDefImp::setImagingServices(hub.get());
    for (const std::string& path : {small, large}) {
        SCOPED_TRACE(path);
        BandAssignmentColorMapImp assigned(single(path));
        assigned.setBand(BandAssignmentColorMapImp::kRed, 0);
        hosttest::clearMeterCalls();
        ASSERT_NE(assigned.image(), nullptr);
        int starts = 0;
        for (const hosttest::MeterCall& call : hosttest::meterCalls())
            starts += call.call == "start" && call.text == "Processing image";
        EXPECT_EQ(starts, path == large ? 1 : 0);
    }
    VexiPixaRasterImageDefImp::setImagingServices(nullptr);
}

}  // namespace
