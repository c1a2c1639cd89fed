// Frame 0 of a DEM in its colour modes: slope and aspect beside gdaldem (Horn's window,
// read back out of a ramp fine enough to carry the angle), hill shade beside gdaldem's
// Zevenbergen-Thorne shade, interpolated ramps beside gdaldem color-relief, every mode
// cell by cell beside a reference that follows the ramp, window and shade rules literally
// (edges, voids, irregular profile starts), the vector colouring beside the plain one,
// worked values, degenerate grids and rows read out of order.

#include "dem_test_util.h"
#include "formats/geospatial/dem/dem_display_frame.h"
#include "formats/geospatial/dem/dem_properties.h"
#include "imaging/core/codec/sub_region_row_iterator_interface.h"
#include "imaging/core/codec/sub_sampling_interface.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/vector_kernels.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

using namespace dem_test;

namespace {

#define REQUIRE_TOOLS()                                   \
    do {                                                  \
        if (!haveTools() || !formats_test::haveProgram("gdaldem")) \
            GTEST_SKIP() << "GDAL or ImageMagick missing"; \
    } while (false)

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerArcSecond = 6367500.0 * kPi / 648000;

using Rgba = std::array<uint8_t, 4>;
using Ramp = std::vector<Rgba>;

DemDisplayFrame& display(Pixa::ReadImageFileFrameInterface& frame)
{
    return dynamic_cast<DemDisplayFrame&>(frame);
}

void setRamp(Pixa::ReadImageFileFrameInterface& frame, const Ramp& ramp)
{
    display(frame).setRampColors(int(ramp.size()), ramp.empty() ? nullptr : ramp[0].data());
}

Rgba pixelOf(const std::vector<uint8_t>& row, size_t c)
{
    return {row[4 * c], row[4 * c + 1], row[4 * c + 2], row[4 * c + 3]};
}

// The elevations of frame 0 by (profile, cell), void and fill as kDemVoid.
struct Grid {
    int rows = 0;
    int span = 0;
    std::vector<float> z;
    float at(int r, int c) const { return z[size_t(r) * span + c]; }
    bool isVoid(int r, int c) const { return at(r, c) == kDemVoid; }
};

Grid elevations(Pixa::ReadImageFileFrameInterface& frame)
{
    const int mode = display(frame).displayMode();
    display(frame).setDisplayMode(DemDisplayFrame::kRawData);
    Grid g;
    frame.getSize(g.rows, g.span);
    for (const auto& row : readRows(frame))
        for (int c = 0; c < g.span; ++c)
            g.z.push_back(cellOf(row, size_t(c)));
    display(frame).setDisplayMode(mode);
    return g;
}

// A DEM made by GDAL from ImageMagick plasma grays (0 to 1000 m), with void blocks:
// UTM zone 17 with 30 m cells, or geographic NAD 83 with 3 arc-second cells near 40 N.
std::string plasmaDem(const TemporaryFolder& folder, const std::string& name, int width, int height, bool geographic)
{
    return makeDem(folder, name, height, width, geographic, true,
                   " -draw 'rectangle 12,9 15,12' -alpha off -colorspace gray", "-seed 5 plasma:fractal")
        .dem;
}

// A north-up Float32 raster GDAL wrote (EHdr), with its size.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[size_t(y) * width + x]; }
};

Raster readRaster(const std::string& path, int bands = 1, int band = 0, bool bytes = false)
{
    Raster r;
    const auto gt = formats_test::runCommand("gdalinfo '" + path + "' | grep 'Size is'");
    if (!gt || std::sscanf(gt->c_str(), "Size is %d, %d", &r.width, &r.height) != 2)
        return {};
    const std::string data = formats_test::readFile(path);
    const size_t cells = size_t(r.width) * r.height;
    const size_t sample = bytes ? 1 : 4;
    if (data.size() != cells * bands * sample)
        return {};
    // Bands interleaved by line.
    for (size_t i = 0; i < cells; ++i) {
        if (bytes) {
            const size_t y = i / size_t(r.width);
            r.v.push_back(float(uint8_t(data[(y * bands + size_t(band)) * size_t(r.width) + i % size_t(r.width)])));
        } else {
            float f = 0;
            std::memcpy(&f, data.data() + 4 * i, 4);
            r.v.push_back(f);
        }
    }
    return r;
}

// GDAL's raster row of our cell c: the grids share their columns (profiles) and differ
// at most by rows GDAL adds at the top; found where every elevation agrees.
int rowOffset(const Grid& g, const Raster& gdal)
{
    for (int off = 0; off + g.span <= gdal.height; ++off) {
        bool same = true;
        for (int r = 0; r < g.rows && same; ++r)
            for (int c = 0; c < g.span && same; ++c)
                if (!g.isVoid(r, c))
                    same = gdal.at(r, gdal.height - 1 - c - off) == g.at(r, c);
        if (same)
            return off;
    }
    return -1;
}

bool windowHasVoid(const Grid& g, int r, int c)
{
    if (r < 1 || c < 1 || r >= g.rows - 1 || c >= g.span - 1)
        return true;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (g.isVoid(r + i, c + j))
                return true;
    return false;
}

// A ramp of 181 breaks whose colours carry the value: green numbers the break below it,
// red rises or falls by 255 between breaks, so an interpolated colour gives the value
// back to 1/255 of a step.
Ramp decodingRamp()
{
    Ramp ramp{{0, 0, 0, 0}};
    for (int i = 1; i <= 181; ++i)
        ramp.push_back({uint8_t(i % 2 ? 255 : 0), uint8_t(i), 0, 255});
    return ramp;
}

double decodedValue(const Rgba& p, double lower, double step)
{
    const int i0 = p[1];
    const double f = (i0 % 2 ? 255 - p[0] : p[0]) / 255.0;
    return lower + (i0 - 1 + f) * step;
}

double angleGap(double a, double b)
{
    const double d = std::fabs(std::fmod(a - b + 720, 360.0));
    return std::min(d, 360 - d);
}

// The light vector for an azimuth, as the shade rules have it.
std::array<double, 3> lightFor(double azimuth)
{
    const double a = azimuth - kPi / 4;
    const double z = std::sin(-0.3 * kPi);
    const double length = std::sqrt(1 + z * z);
    return {std::cos(a) / length, std::sin(a) / length, z / length};
}

// Every cell of a frame's colour rows, written from the rules of the ramps, the window and
// the shade: a neighbour outside the grid, outside its profile or void takes the stand-in
// the rules name (the centre, or for corners the side cell next to them).
struct Reference {
    const Grid& g;
    int displayMode;
    int rampMode;
    bool shading;
    double k;
    Ramp ramp;
    double dx;
    double dy;
    float lower;
    float upper;
    std::array<double, 3> light = lightFor(0);

    double cell(int r, int c, double fallback) const
    {
        if (r < 0 || c < 0 || r >= g.rows || c >= g.span || g.isVoid(r, c))
            return fallback;
        return g.at(r, c);
    }
    float step() const
    {
        const int n = int(ramp.size());
        return (upper - lower) / float(rampMode == 0 ? n - 1 : n - 2);
    }
    double value(int r, int c) const
    {
        const double z = g.at(r, c);
        if (displayMode == 0)
            return z;
        const double w = cell(r - 1, c, z);
        const double e = cell(r + 1, c, z);
        const double N = k * cell(r, c + 1, z), S = k * cell(r, c - 1, z), W = k * w, E = k * e;
        const double NW = k * cell(r - 1, c + 1, w), SW = k * cell(r - 1, c - 1, w);
        const double NE = k * cell(r + 1, c + 1, e), SE = k * cell(r + 1, c - 1, e);
        const double zx = (2 * E + NE + SE - 2 * W - NW - SW) / (8 * dx);
        const double zy = (2 * N + NE + NW - 2 * S - SE - SW) / (8 * dy);
        if (displayMode == 1)
            return std::atan(std::hypot(zx, zy)) * 180 / kPi;
        const double a = std::atan2(-zy, -zx);
        return (a < 0 ? a + 2 * kPi : a) * 180 / kPi;
    }
    double shade(int r, int c) const
    {
        const double z = g.at(r, c);
        const double gx = k * (cell(r + 1, c, z) - cell(r - 1, c, z));
        const double gy = k * (cell(r, c + 1, z) - cell(r, c - 1, z));
        const double n[3] = {-2 * dy * gx, -2 * dx * gy, 4 * dx * dy};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return (1 - (n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / length) / 2;
    }
    Rgba colour(int r, int c) const
    {
        if (g.isVoid(r, c))
            return ramp[0];
        const double v = value(r, c);
        const double h = shading ? shade(r, c) : 1;
        const int last = int(ramp.size()) - 1;
        Rgba out{};
        if (rampMode == 2 && shading) {
            for (int b = 0; b < 3; ++b)
                out[b] = uint8_t(ramp[1][b] + std::trunc(h * (ramp[2][b] - ramp[1][b])));
            out[3] = ramp[1][3];
            return out;
        }
        const double s = step();
        if (rampMode == 1) {
            const double t = std::clamp(s > 0 ? (v - lower) / s + 1 : 1.0, 1.0, double(last));
            const int i0 = int(std::floor(t));
            const int i1 = std::min(int(std::ceil(t)), last);
            for (int b = 0; b < 4; ++b)
                out[b] = uint8_t(ramp[i0][b] + std::trunc((t - i0) * (ramp[i1][b] - ramp[i0][b])));
        } else {
            out = ramp[size_t(std::clamp(s > 0 ? std::floor((v - lower) / s) + 1 : 1.0, 1.0, double(last)))];
        }
        for (int b = 0; shading && b < 3; ++b)
            out[b] = uint8_t(std::trunc(out[b] * h));
        return out;
    }
};

struct Dem {
    std::string path;
    std::unique_ptr<OpenDem> open;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame;
    Grid grid;
    DemRecordModel model;
    explicit Dem(const std::string& p) : path(p), open(std::make_unique<OpenDem>(p))
    {
        frame = open->frame(0);
        if (frame)
            grid = elevations(*frame);
        model.open(p, true);
    }
    const DemHeaderRecord& header() const { return *model.header(); }
};

TEST(DemViz, FrameZeroDeclaresColourRowsOutsideTheRawMode)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "declared", 30, 24, false));
    ASSERT_TRUE(dem.frame);
    DemDisplayFrame& settings = display(*dem.frame);
    EXPECT_EQ(settings.displayMode(), DemDisplayFrame::kRawData);
    EXPECT_EQ(settings.rampMode(), DemDisplayFrame::kInterpolated);
    EXPECT_FALSE(settings.hillShading());
    EXPECT_EQ(settings.verticalExaggeration(), 5.0f);
    EXPECT_EQ(settings.numRampColors(), 0);
    // The sample format property: 1 (floats) for elevations, 0 for colours.
    const auto sampleFormat = [&] {
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(dem.frame->getPropertyByKind(14));
        const auto* format = dynamic_cast<const DemSampleFormat*>(p.get());
        int value = -1;
        if (format)
            format->getFormat(value);
        return value;
    };
    EXPECT_EQ(sampleFormat(), 1);
    for (int mode : {DemDisplayFrame::kElevation, DemDisplayFrame::kSlope, DemDisplayFrame::kAspect}) {
        settings.setDisplayMode(mode);
        EXPECT_EQ(dem.frame->dataModelType(), Pixa::DataModelAttributes::kRgbModel);
        EXPECT_EQ(dem.frame->pixelType(), Pixa::DataModelAttributes::kThirtyTwoBit);
        EXPECT_EQ(dem.frame->bitsPerPixel(), 32);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(dem.frame->createRowIterator());
        EXPECT_EQ(rows->bytesPerRow(), 4 * 24);
        EXPECT_EQ(rows->numRows(), 30);
        EXPECT_EQ(sampleFormat(), 0);
        // No float void marker among colours: void cells carry colour 0 instead.
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> transparency(dem.frame->getPropertyByKind(6));
        EXPECT_FALSE(transparency);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> correlation(dem.frame->getPropertyByKind(7));
        EXPECT_TRUE(correlation);
    }
    settings.setDisplayMode(DemDisplayFrame::kRawData);
    EXPECT_EQ(dem.frame->dataModelType(), Pixa::DataModelAttributes::kGeneric);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> transparency(dem.frame->getPropertyByKind(6));
    EXPECT_TRUE(dynamic_cast<DemTransparency*>(transparency.get()));

    // The thumbnail frames keep their gray rows whatever they are told.
    auto thumb = dem.open->frame(1);
    const auto before = readRows(*thumb);
    display(*thumb).setDisplayMode(DemDisplayFrame::kSlope);
    EXPECT_EQ(thumb->dataModelType(), Pixa::DataModelAttributes::kGrayModel);
    EXPECT_EQ(readRows(*thumb), before);

    const Ramp ramp{{0, 0, 0, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    setRamp(*dem.frame, ramp);
    ASSERT_EQ(settings.numRampColors(), 4);
    Ramp back(4);
    settings.getRampColors(back[0].data());
    EXPECT_EQ(back, ramp);
    settings.setRampColors(0, nullptr);
    EXPECT_EQ(settings.numRampColors(), 0);
}

// The worked values: the default ramp's ends, and a flat cell's slope, aspect and shade.
TEST(DemViz, WorkedValues)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "worked", 20, 16, false));
    ASSERT_TRUE(dem.frame);
    display(*dem.frame).setDisplayMode(DemDisplayFrame::kElevation);
    const auto rows = readRows(*dem.frame);
    const float lowest = dem.header().minimumElevation();
    const float highest = dem.header().maximumElevation();
    int ends = 0;
    for (int r = 0; r < dem.grid.rows; ++r)
        for (int c = 0; c < dem.grid.span; ++c) {
            const Rgba p = pixelOf(rows[size_t(r)], size_t(c));
            if (dem.grid.isVoid(r, c)) {
                EXPECT_EQ(p, (Rgba{0, 0, 0, 0}));
            } else if (dem.grid.at(r, c) == lowest) {
                EXPECT_EQ(p, (Rgba{50, 50, 50, 255}));
                ++ends;
            } else if (dem.grid.at(r, c) == highest) {
                EXPECT_EQ(p, (Rgba{255, 255, 255, 255}));
                ++ends;
            }
        }
    EXPECT_GE(ends, 2);

    // A flat DEM: every elevation the same.
    std::string bytes = formats_test::readFile(dem.path);
    for (int p = 0; p < 20; ++p) {
        const size_t record = size_t(kRecord) * (1 + p);
        for (size_t at = record + 144; at < record + 144 + 6 * 16; at += 6)
            putField(bytes, at, 6, "500");
    }
    const std::string flatPath = folder.file("flat.dem");
    formats_test::writeFile(flatPath, bytes);
    OpenDem flat(flatPath);
    auto frame = flat.frame(0);
    ASSERT_TRUE(frame);
    const Ramp white{{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    const double h = (1 - lightFor(0)[2]) / 2;
    struct Case {
        int mode;
        bool shading;
        Ramp ramp;
        Rgba expected;
    };
    for (const Case& c : {Case{DemDisplayFrame::kSlope, false, {}, {50, 50, 50, 255}},
                          // 180 of 0-360 lies half way between colours 1 and 2.
                          Case{DemDisplayFrame::kAspect, false, {}, {152, 152, 152, 255}},
                          Case{DemDisplayFrame::kElevation, true, white,
                               {uint8_t(255 * h), uint8_t(255 * h), uint8_t(255 * h), 255}}}) {
        display(*frame).setDisplayMode(c.mode);
        display(*frame).setHillShading(c.shading);
        setRamp(*frame, c.ramp);
        for (const auto& row : readRows(*frame))
            for (size_t cell = 0; cell < row.size() / 4; ++cell)
                ASSERT_EQ(pixelOf(row, cell), c.expected) << c.mode << " " << cell;
    }
    EXPECT_EQ(uint8_t(255 * h), 207);
}

// Every mode, ramp mode, shading and exaggeration, cell by cell, on a DEM with a void
// block and profiles that start at different heights.
TEST(DemViz, EveryModeEqualsTheReferenceCellByCell)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const std::string made = plasmaDem(folder, "modes", 28, 22, false);
    ASSERT_FALSE(made.empty());
    std::string bytes = formats_test::readFile(made);
    // Profile 4 starts two cells up, profile 9 one.
    const auto firstY = [&](int profile) { return size_t(kRecord) * (1 + profile) + 48; };
    std::string y0 = bytes.substr(firstY(0), 24);
    y0.replace(y0.find('D'), 1, "E");
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::stod(y0) + 60);
    putField(bytes, firstY(4), 24, text);
    std::snprintf(text, sizeof text, "%.6f", std::stod(y0) + 30);
    putField(bytes, firstY(9), 24, text);
    const std::string path = folder.file("modes-irregular.dem");
    formats_test::writeFile(path, bytes);
    Dem dem(path);
    ASSERT_TRUE(dem.frame);
    ASSERT_EQ(dem.grid.span, 24);
    const Ramp defaults{{0, 0, 0, 0}, {50, 50, 50, 255}, {255, 255, 255, 255}};
    // Channels that rise, fall and turn; a void colour that is not transparent.
    const Ramp seven{{9, 8, 7, 255}, {250, 10, 30, 255}, {10, 240, 60, 200}, {128, 128, 20, 255},
                     {30, 40, 250, 100}, {200, 200, 0, 255}, {0, 90, 180, 255}};
    int compared = 0;
    for (int mode = 0; mode < 3; ++mode)
        for (int rampMode = 0; rampMode < 3; ++rampMode)
            for (bool shading : {false, true})
                for (const Ramp* ramp : {&defaults, &seven})
                    for (float k : {5.0f, -1.5f}) {
                        SCOPED_TRACE(testing::Message() << mode << " " << rampMode << " " << shading << " "
                                                        << ramp->size() << " " << k);
                        DemDisplayFrame& s = display(*dem.frame);
                        s.setDisplayMode(mode);
                        s.setRampMode(rampMode);
                        s.setHillShading(shading);
                        s.setVerticalExaggeration(k);
                        setRamp(*dem.frame, ramp == &defaults ? Ramp{} : *ramp);
                        const float lower = mode == 1 ? 0.f : mode == 2 ? 0.f : dem.header().minimumElevation();
                        const float upper = mode == 1 ? 90.f : mode == 2 ? 360.f : dem.header().maximumElevation();
                        const Reference ref{dem.grid, mode, rampMode, shading, std::fabs(k), *ramp, 30, 30, lower,
                                            upper};
                        const auto rows = readRows(*dem.frame);
                        ASSERT_EQ(int(rows.size()), dem.grid.rows);
                        for (int r = 0; r < dem.grid.rows; ++r)
                            for (int c = 0; c < dem.grid.span; ++c) {
                                const Rgba ours = pixelOf(rows[size_t(r)], size_t(c));
                                const Rgba theirs = ref.colour(r, c);
                                for (int b = 0; b < 4; ++b)
                                    ASSERT_LE(std::abs(ours[b] - theirs[b]), 1) << r << "," << c << " band " << b;
                                ++compared;
                            }
                    }
    EXPECT_EQ(compared, 72 * 28 * 24);
}

// The vector colouring gives the plain form's bytes, every mode, ramp mode and shading
// alike, on a DEM with void blocks and a row length that is no multiple of four cells.
TEST(DemViz, VectorColouringEqualsThePlainForm)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "twins", 37, 29, false));
    ASSERT_TRUE(dem.frame);
    const Ramp ten{{9, 8, 7, 255},    {250, 10, 30, 255}, {10, 240, 60, 200}, {128, 128, 20, 255},
                   {30, 40, 250, 100}, {200, 200, 0, 255}, {0, 90, 180, 255},   {255, 0, 255, 0},
                   {60, 60, 60, 60},   {1, 2, 3, 4}};
    DemDisplayFrame& s = display(*dem.frame);
    for (int mode = 0; mode < 3; ++mode)
        for (int rampMode = 0; rampMode < 3; ++rampMode)
            for (bool shading : {false, true})
                for (bool defaultRamp : {true, false}) {
                    s.setDisplayMode(mode);
                    s.setRampMode(rampMode);
                    s.setHillShading(shading);
                    setRamp(*dem.frame, defaultRamp ? Ramp{} : ten);
                    std::vector<std::vector<uint8_t>> plain;
                    {
                        PixaTest::VectorKernels off(false);
                        plain = readRows(*dem.frame);
                    }
                    PixaTest::VectorKernels on(true);
                    ASSERT_EQ(readRows(*dem.frame), plain) << mode << " " << rampMode << " " << shading;
                }
}

// A header's lowest elevation of minus infinity leaves the elevation ramp no place for a
// value (infinity over infinity): every cell shows as void, and no colour is looked up
// outside the ramp.
TEST(DemViz, InfiniteRampBoundShowsVoid)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    std::string bytes = formats_test::readFile(plasmaDem(folder, "infinite", 9, 7, false));
    ASSERT_FALSE(bytes.empty());
    putField(bytes, 738, 24, "-inf");
    const std::string path = folder.file("infinite-minimum.dem");
    formats_test::writeFile(path, bytes);
    OpenDem dem(path);
    auto frame = dem.frame(0);
    ASSERT_TRUE(frame);
    for (int rampMode = 0; rampMode < 3; ++rampMode)
        for (bool shading : {false, true}) {
            display(*frame).setDisplayMode(DemDisplayFrame::kElevation);
            display(*frame).setRampMode(rampMode);
            display(*frame).setHillShading(shading);
            // The shade gradient takes no value when shaded.
            const bool placesValues = !(rampMode == DemDisplayFrame::kShadeGradient && shading);
            bool anyColour = false;
            for (const auto& row : readRows(*frame))
                for (size_t cell = 0; cell < row.size() / 4; ++cell)
                    anyColour |= pixelOf(row, cell) != Rgba{0, 0, 0, 0};
            EXPECT_EQ(anyColour, !placesValues) << rampMode << " " << shading;
        }
}

// Slope and aspect of Horn's window beside gdaldem, on UTM (metres; with the elevation
// units said to be feet, metres turned into feet; with the grid's units said to be feet,
// feet turned into metres) and geographic grids (arc-seconds measured on the ground at
// the grid's middle latitude). gdaldem's scale is the ground's units per elevation unit.
TEST(DemViz, SlopeAndAspectBesideGdaldem)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    struct Case {
        const char* name;
        bool geographic;
        int feetField;  // the header's units field said to be feet, or 0
        double scale;
        float k;
    };
    for (const Case& c : {Case{"utm", false, 0, 1, 5.0f}, Case{"feet", false, 534, 3.28084, 1.0f},
                          Case{"feet-grid", false, 528, 0.3048, 1.0f}, Case{"geo", true, 0, 1, 2.0f}}) {
        SCOPED_TRACE(c.name);
        std::string path = plasmaDem(folder, c.name, 64, 56, c.geographic);
        ASSERT_FALSE(path.empty());
        std::string gdalInput = path;
        const double scale = c.scale;
        if (c.feetField)
            path = withHeaderField(folder, path, std::string(c.name) + "-units.dem", size_t(c.feetField), 6, "1");
        Dem dem(path);
        ASSERT_TRUE(dem.frame);
        const std::string elevationFile = folder.file(std::string(c.name) + "-z.flt");
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of EHdr -ot Float32 '" + path + "' '" + elevationFile + "'"));
        const Raster gdalElevations = readRaster(elevationFile);
        const int offset = rowOffset(dem.grid, gdalElevations);
        ASSERT_GE(offset, 0);
        if (c.geographic) {
            // gdaldem is given the same grid with its cells measured as ours are.
            double x = 0, y = 0, width = 0, height = 0;
            dem.model.geoExtent(x, y, width, height);
            const double latitude = (y + height / 2) / 3600 * kPi / 180;
            const double dy = 3 * kMetresPerArcSecond;
            const double dx = dy * std::cos(latitude);
            std::ostringstream ullr;
            ullr.precision(17);
            ullr << "-a_ullr 0 " << gdalElevations.height * dy << ' ' << gdalElevations.width * dx << " 0";
            gdalInput = folder.file("geo-ground.tif");
            ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32617 " + ullr.str() + " '" + path +
                                             "' '" + gdalInput + "'"));
        }
        // gdaldem's slope takes no exaggeration: the cells' scale divided by it is the same.
        const std::string z = " -s " + std::to_string(scale / c.k);
        const std::string slopeFile = folder.file(std::string(c.name) + "-slope.flt");
        const std::string aspectFile = folder.file(std::string(c.name) + "-aspect.flt");
        ASSERT_TRUE(PixaTest::runGdal("gdaldem slope -q -of EHdr" + z + " '" + gdalInput + "' '" + slopeFile + "'"));
        ASSERT_TRUE(PixaTest::runGdal("gdaldem aspect -q -trigonometric -of EHdr" + z + " '" + gdalInput + "' '" +
                                         aspectFile + "'"));
        const Raster slope = readRaster(slopeFile);
        const Raster aspect = readRaster(aspectFile);
        ASSERT_EQ(slope.height, gdalElevations.height);
        ASSERT_EQ(aspect.height, gdalElevations.height);

        display(*dem.frame).setVerticalExaggeration(c.k);
        setRamp(*dem.frame, decodingRamp());
        int compared = 0;
        for (int mode : {DemDisplayFrame::kSlope, DemDisplayFrame::kAspect}) {
            // gdaldem's aspect takes the cells as square, which geographic ones are not.
            if (mode == DemDisplayFrame::kAspect && c.geographic)
                continue;
            display(*dem.frame).setDisplayMode(mode);
            const double step = mode == DemDisplayFrame::kSlope ? 0.5 : 2.0;
            const Raster& theirs = mode == DemDisplayFrame::kSlope ? slope : aspect;
            const auto rows = readRows(*dem.frame);
            for (int r = 0; r < dem.grid.rows; ++r)
                for (int cell = 0; cell < dem.grid.span; ++cell) {
                    if (windowHasVoid(dem.grid, r, cell))
                        continue;
                    const float gdal = theirs.at(r, theirs.height - 1 - cell - offset);
                    if (gdal == -9999)
                        continue;  // flat, for aspect
                    const double ours = decodedValue(pixelOf(rows[size_t(r)], size_t(cell)), 0, step);
                    const double gap = mode == DemDisplayFrame::kSlope ? std::fabs(ours - gdal) : angleGap(ours, gdal);
                    ASSERT_LE(gap, step / 255 + 2e-3) << mode << " " << r << "," << cell << " gdal " << gdal;
                    ++compared;
                }
        }
        EXPECT_GT(compared, (c.geographic ? 1 : 2) * 62 * 54 * 8 / 10);
    }
}

// The shade beside gdaldem's Zevenbergen-Thorne hillshade from the north-west at 38.97
// degrees (the shade's light for a grid that is not turned): gdaldem's level
// 1 + 254 cos(i) where the light falls, ours 255 (1 + cos(i)) / 2 on a white ramp.
TEST(DemViz, HillShadeBesideGdaldemZevenbergenThorne)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "shade", 64, 56, false));
    ASSERT_TRUE(dem.frame);
    const std::string elevationFile = folder.file("shade-z.flt");
    ASSERT_TRUE(
        PixaTest::runGdal("gdal_translate -q -of EHdr -ot Float32 '" + dem.path + "' '" + elevationFile + "'"));
    const int offset = rowOffset(dem.grid, readRaster(elevationFile));
    ASSERT_GE(offset, 0);
    for (float k : {1.0f, 5.0f}) {
        const std::string out = folder.file("shade.bil");
        ASSERT_TRUE(PixaTest::runGdal("gdaldem hillshade -q -alg ZevenbergenThorne -az 315 -alt 38.9734 -z " +
                                         std::to_string(k) + " -of EHdr '" + dem.path + "' '" + out + "'"));
        const Raster theirs = readRaster(out, 1, 0, true);
        ASSERT_GT(theirs.width, 0);
        DemDisplayFrame& s = display(*dem.frame);
        s.setDisplayMode(DemDisplayFrame::kElevation);
        s.setHillShading(true);
        s.setVerticalExaggeration(k);
        setRamp(*dem.frame, {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}});
        const auto rows = readRows(*dem.frame);
        int lit = 0;
        for (int r = 0; r < dem.grid.rows; ++r)
            for (int c = 0; c < dem.grid.span; ++c) {
                if (windowHasVoid(dem.grid, r, c))
                    continue;
                const int level = int(theirs.at(r, theirs.height - 1 - c - offset));
                const int ours = pixelOf(rows[size_t(r)], size_t(c))[0];
                if (level > 1) {
                    const double h = (1 + (level - 1) / 254.0) / 2;
                    ASSERT_LE(std::fabs(ours - 255 * h), 1.25) << k << " " << r << "," << c << " level " << level;
                    ++lit;
                } else {
                    ASSERT_LE(ours, 128) << r << "," << c;
                }
            }
        EXPECT_GT(lit, 62 * 54 / 2);
    }
}

// The light turns with the grid: a DEM whose grid is turned by 30 degrees
// counterclockwise is lit from 30 degrees further round, cell by cell as the reference
// shades it with that light, and visibly unlike the light of a grid that is not turned.
TEST(DemViz, HillShadeLightTurnsWithTheGridAngle)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const std::string path = withHeaderField(folder, plasmaDem(folder, "turned", 28, 22, false), "turned-30.dem",
                                             kAngleField, 24, kThirtyDegrees);
    ASSERT_FALSE(path.empty());
    Dem dem(path);
    ASSERT_TRUE(dem.frame);
    ASSERT_NEAR(dem.header().angle(), kPi / 6, 1e-12);
    DemDisplayFrame& s = display(*dem.frame);
    s.setDisplayMode(DemDisplayFrame::kElevation);
    s.setHillShading(true);
    const Ramp defaults{{0, 0, 0, 0}, {50, 50, 50, 255}, {255, 255, 255, 255}};
    const float lower = dem.header().minimumElevation(), upper = dem.header().maximumElevation();
    const Reference turned{dem.grid, 0, 1, true, 5, defaults, 30, 30, lower, upper, lightFor(kPi / 6)};
    const Reference still{dem.grid, 0, 1, true, 5, defaults, 30, 30, lower, upper, lightFor(0)};
    const auto rows = readRows(*dem.frame);
    int unlike = 0;
    for (int r = 0; r < dem.grid.rows; ++r)
        for (int c = 0; c < dem.grid.span; ++c) {
            const Rgba ours = pixelOf(rows[size_t(r)], size_t(c));
            const Rgba theirs = turned.colour(r, c);
            for (int b = 0; b < 4; ++b)
                ASSERT_LE(std::abs(ours[b] - theirs[b]), 1) << r << "," << c << " band " << b;
            unlike += std::abs(ours[0] - still.colour(r, c)[0]) > 4;
        }
    EXPECT_GT(unlike, dem.grid.rows * dem.grid.span / 4);
}

// Interpolated ramps beside gdaldem color-relief given one line per break, voids in the
// ramp's colour 0 on both sides.
TEST(DemViz, InterpolatedRampBesideColorRelief)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "relief", 64, 56, true));
    ASSERT_TRUE(dem.frame);
    const Ramp ramp{{3, 4, 5, 6}, {200, 30, 30, 255}, {30, 200, 30, 180}, {30, 30, 200, 255}, {240, 240, 0, 90},
                    {10, 10, 10, 255}};
    const double lower = dem.header().minimumElevation();
    const double step = float(dem.header().maximumElevation() - dem.header().minimumElevation()) / float(4);
    std::ostringstream colours;
    colours.precision(17);
    for (int i = 1; i < 6; ++i)
        colours << lower + (i - 1) * step << ' ' << int(ramp[size_t(i)][0]) << ' ' << int(ramp[size_t(i)][1]) << ' '
                << int(ramp[size_t(i)][2]) << ' ' << int(ramp[size_t(i)][3]) << '\n';
    colours << "nv 3 4 5 6\n";
    const std::string colourFile = folder.file("colours.txt");
    formats_test::writeFile(colourFile, colours.str());
    const std::string out = folder.file("relief.bil");
    ASSERT_TRUE(PixaTest::runGdal("gdaldem color-relief -q -alpha -of EHdr '" + dem.path + "' '" + colourFile +
                                     "' '" + out + "'"));
    std::array<Raster, 4> theirs;
    for (int b = 0; b < 4; ++b) {
        theirs[size_t(b)] = readRaster(out, 4, b, true);
        ASSERT_GT(theirs[size_t(b)].width, 0);
    }
    const std::string elevationFile = folder.file("relief-z.flt");
    ASSERT_TRUE(
        PixaTest::runGdal("gdal_translate -q -of EHdr -ot Float32 '" + dem.path + "' '" + elevationFile + "'"));
    const int offset = rowOffset(dem.grid, readRaster(elevationFile));
    ASSERT_GE(offset, 0);
    display(*dem.frame).setDisplayMode(DemDisplayFrame::kElevation);
    setRamp(*dem.frame, ramp);
    const auto rows = readRows(*dem.frame);
    int voids = 0;
    for (int r = 0; r < dem.grid.rows; ++r)
        for (int c = 0; c < dem.grid.span; ++c) {
            const Rgba ours = pixelOf(rows[size_t(r)], size_t(c));
            voids += dem.grid.isVoid(r, c);
            for (int b = 0; b < 4; ++b) {
                const Raster& band = theirs[size_t(b)];
                ASSERT_LE(std::abs(ours[b] - int(band.at(r, band.height - 1 - c - offset))), 1)
                    << r << "," << c << " band " << b << " value " << dem.grid.at(r, c);
            }
        }
    EXPECT_GE(voids, 16);
}

// Stepped ramps by hand: each colour holds one of n - 1 equal bands, the highest value
// the last colour.
TEST(DemViz, SteppedRampBands)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "stepped", 20, 16, false));
    ASSERT_TRUE(dem.frame);
    const Ramp ramp{{0, 0, 0, 0}, {10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}};
    display(*dem.frame).setDisplayMode(DemDisplayFrame::kElevation);
    display(*dem.frame).setRampMode(DemDisplayFrame::kStepped);
    setRamp(*dem.frame, ramp);
    const float lower = dem.header().minimumElevation();
    const float band = (dem.header().maximumElevation() - lower) / 4;
    const auto rows = readRows(*dem.frame);
    std::set<int> seen;
    for (int r = 0; r < dem.grid.rows; ++r)
        for (int c = 0; c < dem.grid.span; ++c) {
            if (dem.grid.isVoid(r, c))
                continue;
            const int expected = std::min(4, int(std::floor((dem.grid.at(r, c) - lower) / band)) + 1);
            ASSERT_EQ(pixelOf(rows[size_t(r)], size_t(c))[0], 10 * expected) << dem.grid.at(r, c);
            seen.insert(expected);
        }
    EXPECT_EQ(seen.size(), 4u);
}

// Grids of one profile, of one cell per profile, all void, and cell sizes of zero or
// below: rows of the declared size, nothing read outside them, no colour made of a
// division by zero.
TEST(DemViz, DegenerateGrids)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    const std::string made = plasmaDem(folder, "degenerate", 6, 5, false);
    ASSERT_FALSE(made.empty());
    const std::string whole = formats_test::readFile(made);
    const auto edited = [&](const std::string& name, const std::function<void(std::string&)>& edit) {
        std::string bytes = whole;
        edit(bytes);
        const std::string path = folder.file(name);
        formats_test::writeFile(path, bytes);
        return path;
    };
    const auto profiles = [](const std::function<void(size_t)>& each) {
        for (int p = 0; p < 6; ++p)
            each(size_t(kRecord) * (1 + p));
    };
    // Which reads give nothing but colour 0; kFails: the grid cannot be had, and rather
    // than a blank cell the rows fail.
    enum Blank { kNever, kAlways, kWhereSpacingCounts, kFails };
    struct Case {
        std::string path;
        int rows;
        int span;
        Blank blank;
    };
    const std::vector<Case> cases{
        {edited("one-profile.dem", [](std::string& b) { putField(b, 858, 6, "1"); }), 1, -1, kNever},
        {edited("one-cell-profiles.dem",
                [&](std::string& b) { profiles([&](size_t at) { putField(b, at + 12, 6, "1"); }); }),
         6, 1, kNever},
        {edited("all-void.dem",
                [&](std::string& b) {
                    profiles([&](size_t at) {
                        for (size_t e = at + 144; e < at + 144 + 6 * 8; e += 6)
                            putField(b, e, 6, "-32767");
                    });
                }),
         6, -1, kAlways},
        {edited("zero-x.dem", [](std::string& b) { putField(b, 816, 12, "0.000000E+00"); }), 6, -1, kWhereSpacingCounts},
        {edited("negative-x.dem", [](std::string& b) { putField(b, 816, 12, "-.300000E+02"); }), 6, -1, kWhereSpacingCounts},
        {edited("zero-y.dem", [](std::string& b) { putField(b, 828, 12, "0.000000E+00"); }), 1, 1, kFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OpenDem dem(c.path);
        auto frame = dem.frame(0);
        ASSERT_TRUE(frame);
        int height = 0;
        int width = 0;
        frame->getSize(height, width);
        EXPECT_EQ(height, c.rows);
        if (c.span > 0) {
            EXPECT_EQ(width, c.span);
        }
        for (int mode = 0; mode < 3; ++mode)
            for (bool shading : {false, true}) {
                display(*frame).setDisplayMode(mode);
                display(*frame).setHillShading(shading);
                if (c.blank == kFails) {
                    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { readRows(*frame); });
                    ASSERT_NE(failure, nullptr) << mode << " " << shading;
                    EXPECT_EQ(Pixa::errorOf(*failure), Pixa::kCodecCorruptImage);
                    continue;
                }
                const auto rows = readRows(*frame);
                ASSERT_EQ(int(rows.size()), height);
                bool anyColour = false;
                for (const auto& row : rows) {
                    ASSERT_EQ(int(row.size()), 4 * width);
                    for (size_t cell = 0; cell < row.size() / 4; ++cell)
                        anyColour |= pixelOf(row, cell) != Rgba{0, 0, 0, 0};
                }
                const bool blank = c.blank == kAlways || (c.blank == kWhereSpacingCounts && (mode != 0 || shading));
                EXPECT_EQ(anyColour, !blank) << mode << " " << shading;
            }
    }
}

// Rows depend on nothing but their index: a window of rows and cells, read after skipping
// rows or after a second start, equals the same pixels of a whole read. The frame offers
// no region or reduced reads of its own, so the imaging library reads windows so.
TEST(DemViz, WindowsEqualTheWholeFrame)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Dem dem(plasmaDem(folder, "window", 40, 30, false));
    ASSERT_TRUE(dem.frame);
    EXPECT_FALSE(dynamic_cast<Pixa::SubSamplingInterface*>(dem.frame.get()));
    DemDisplayFrame& s = display(*dem.frame);
    for (int mode : {DemDisplayFrame::kSlope, DemDisplayFrame::kAspect, DemDisplayFrame::kElevation}) {
        s.setDisplayMode(mode);
        s.setHillShading(mode == DemDisplayFrame::kElevation);
        const auto whole = readRows(*dem.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(dem.frame->createRowIterator());
        EXPECT_FALSE(dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get()));
        for (int pass = 0; pass < 2; ++pass) {
            rows->start();
            for (int r = 0; r < 17; ++r)
                rows->nextRow();
            // A short buffer: the first 9 cells only, and 3 bytes of a tenth, which stay 0.
            Pixa::DataBuffer row(4 * 9 + 3);
            for (int r = 17; r < 33; ++r, rows->nextRow()) {
                std::fill(row.data(), row.data() + 39, uint8_t(0xab));
                rows->readRow(row);
                ASSERT_TRUE(std::equal(row.data(), row.data() + 36, whole[size_t(r)].begin())) << mode << " " << r;
                EXPECT_EQ(std::count(row.data() + 36, row.data() + 39, 0), 3) << mode << " " << r;
            }
            rows->finish();
        }
    }
}

}  // namespace
