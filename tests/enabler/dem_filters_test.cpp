// The elevation filters on small grids whose slopes, aspects and shades are known, and the
// float conversion and padded row buffer under them.
#include "enabler/dem/area_filters.h"
#include "enabler/dem/float_rows.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/enabler/dem_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace demtest;

// The light vector of the visualisation filter for light angle 0.
const Pixa::Point3d kLight = [] {
    const double s = std::sin(-0.6 * M_PI / 2);
    const double l = std::sqrt(1 + s * s);
    return Pixa::Point3d{std::cos(-M_PI / 4) / l, std::sin(-M_PI / 4) / l, s / l};
}();

TEST(DemFloatRows, OffsetBufferKeepsItsMarginAndCopiesWhole)
{
    VexiOffsetDataBuffer a(24, 4);
    EXPECT_EQ(a.numBytes(), 24);
    EXPECT_EQ(a.offset(), 4);
    EXPECT_EQ(a.data(), a.buffer() + 4);
    EXPECT_GE(a.allocatedSize(), 28);
    // The visible bytes are the size less the margin, rounded up to 8: 20 - 4 gives 16.
    VexiOffsetDataBuffer narrow(20, 4);
    EXPECT_EQ(narrow.numBytes(), 16);
    EXPECT_EQ(narrow.data(), narrow.buffer() + 4);
    EXPECT_GE(narrow.allocatedSize(), 24);
    a.buffer()[0] = 7;
    a.data()[23] = 9;

    VexiOffsetDataBuffer b(8, 0);
    b = a;
    EXPECT_EQ(b.offset(), 4);
    EXPECT_EQ(b.numBytes(), 24);
    EXPECT_EQ(b.buffer()[0], 7);
    EXPECT_EQ(b.data()[23], 9);

    // A plain buffer's bytes come in at offset 0.
    Pixa::DataBuffer plain(16);
    plain.data()[15] = 3;
    b = static_cast<const Pixa::DataBuffer&>(plain);
    EXPECT_EQ(b.offset(), 0);
    EXPECT_EQ(b.numBytes(), 16);
    EXPECT_EQ(b.data()[15], 3);

    b.setSize(0);
    EXPECT_EQ(b.numBytes(), 0);
    EXPECT_EQ(b.data(), nullptr);
}

TEST(DemFloatRows, IntegerSamplesBecomeFloats)
{
    struct Case {
        std::unique_ptr<Pixa::DataModel> model;
        std::vector<float> samples;
    };
    Case cases[] = {
        {std::make_unique<Pixa::RgbGrayModel>(), {0, 128, 255}},
        {std::make_unique<Pixa::DataModel>(DMA::kGeneric, DMA::kEightBit, 8), {0, 7, 255}},
        {std::make_unique<Pixa::DataModel>(DMA::kGeneric, DMA::kSixteenBit, 16), {0, 4096, 65535}},
    };
    for (Case& c : cases) {
        Grid g{3, 1, c.samples};
        VexiIntToFloatFilter filter(new GridRows(g, std::move(c.model)));
        ASSERT_TRUE(filter.isValid());
        EXPECT_EQ(filter.dataModel()->basicPixelType(), DMA::kThirtyTwoBit);
        EXPECT_EQ(filter.dataModel()->dataModelType(), DMA::kGeneric);
        EXPECT_EQ(drainFloats(filter).v, c.samples);
        EXPECT_EQ(filter.rowsRemaining(), 0);
    }

    // Pixels convert as rows do.
    Grid one{1, 1, {1}};
    VexiIntToFloatFilter sixteen(new GridRows(one, std::make_unique<Pixa::DataModel>(DMA::kGeneric, DMA::kSixteenBit, 16)));
    Pixa::ImagePixel p(DMA::kSixteenBit, 65535);
    sixteen.convertColor(p);
    const float f = 65535;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(p, Pixa::ImagePixel(DMA::kThirtyTwoBit, bits));
}

TEST(DemFloatRows, ModelsThatHoldNoElevationsAreRefused)
{
    Grid g{2, 2, {1, 2, 3, 4}};
    VexiIntToFloatFilter rgb(new GridRows(g, std::make_unique<Pixa::RgbModel>()));
    EXPECT_EQ(rgb.inputKind(), VexiIntToFloatFilter::kNotConvertible);
    EXPECT_FALSE(rgb.isValid());
    EXPECT_EQ(rgb.rowsRemaining(), 0);
    EXPECT_EQ(VexiDem::floatRows(new GridRows(g, std::make_unique<Pixa::RgbPaletteModel>(256))), nullptr);
}

Grid eastRising(int width, int height)
{
    return makeGrid(width, height, [](int x, int) { return float(x); });
}

Grid northRising(int width, int height)
{
    return makeGrid(width, height, [](int, int y) { return float(10 - y); });
}

TEST(DemAreaFilters, PlanesGiveTheirSlopeAndAspect)
{
    struct Case {
        const char* what;
        Grid grid;
        std::function<VexiDemAreaFilter*(Pixa::RowProviderInterface*)> make;
        float inner;
    };
    using Slope = VexiDemSlopeFilter;
    using Aspect = VexiDemAspectFilter;
    const Case cases[] = {
        {"slope degrees", eastRising(5, 4), [](auto* in) { return new Slope(in, 1, 1, Slope::kDegrees); }, 45},
        {"slope percent", eastRising(5, 4), [](auto* in) { return new Slope(in, 1, 1, Slope::kPercent); }, 100},
        {"slope, cells 2 wide", eastRising(5, 4), [](auto* in) { return new Slope(in, 2, 1, Slope::kPercent); }, 50},
        {"aspect ccw east-rising", eastRising(5, 4),
         [](auto* in) { return new Aspect(in, 1, 1, 0, Aspect::kCounterclockwise); }, 180},
        {"aspect cw east-rising", eastRising(5, 4), [](auto* in) { return new Aspect(in, 1, 1, 0, Aspect::kClockwise); },
         180},
        {"aspect ccw north-rising", northRising(5, 4),
         [](auto* in) { return new Aspect(in, 1, 1, 0, Aspect::kCounterclockwise); }, 270},
        {"aspect cw north-rising", northRising(5, 4),
         [](auto* in) { return new Aspect(in, 1, 1, 0, Aspect::kClockwise); }, 90},
        {"aspect ccw base 90", eastRising(5, 4),
         [](auto* in) { return new Aspect(in, 1, 1, 90, Aspect::kCounterclockwise); }, 90},
        {"aspect cw base 270 (compass)", northRising(5, 4),
         [](auto* in) { return new Aspect(in, 1, 1, 270, Aspect::kClockwise); }, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VexiDemAreaFilter> filter(c.make(GridRows::floats(c.grid)));
        ASSERT_TRUE(filter->isValid());
        const Grid out = drainFloats(*filter);
        for (int y = 0; y < out.height; ++y)
            for (int x = 1; x < out.width - 1; ++x)
                EXPECT_NEAR(out.at(x, y), c.inner, 1e-4) << x << "," << y;
    }
}

TEST(DemAreaFilters, BordersRepeatTheirEdgeCells)
{
    // The edge columns see themselves as their outer neighbours: half the rise.
    VexiDemSlopeFilter slope(GridRows::floats(eastRising(5, 4)), 1, 1, VexiDemSlopeFilter::kDegrees);
    const Grid out = drainFloats(slope);
    for (int y = 0; y < 4; ++y) {
        EXPECT_NEAR(out.at(0, y), 26.565051, 1e-4);
        EXPECT_NEAR(out.at(4, y), 26.565051, 1e-4);
        EXPECT_NEAR(out.at(2, y), 45, 1e-4);
    }
    // The first and last rows of a north-rising plane likewise.
    VexiDemSlopeFilter north(GridRows::floats(northRising(3, 4)), 1, 1, VexiDemSlopeFilter::kPercent);
    const Grid n = drainFloats(north);
    EXPECT_NEAR(n.at(1, 0), 50, 1e-4);
    EXPECT_NEAR(n.at(1, 1), 100, 1e-4);
    EXPECT_NEAR(n.at(1, 3), 50, 1e-4);
}

TEST(DemAreaFilters, FlatAndLonelyCellsAndVoids)
{
    const float flatShade = float((1 - kLight.z) * 0.5);
    EXPECT_NEAR(flatShade, 0.8145, 1e-3);
    // A 1 x 1 image, and a valid cell among void ones: every neighbour is the cell.
    Grid single{1, 1, {42}};
    Grid island = makeGrid(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 42.0f : kVoid; });
    for (const Grid& g : {single, island}) {
        const int cx = g.width / 2;
        const int cy = g.height / 2;
        VexiDemSlopeFilter slope(GridRows::floats(g), 1, 1, VexiDemSlopeFilter::kDegrees);
        VexiDemAspectFilter aspect(GridRows::floats(g), 1, 1, 0, VexiDemAspectFilter::kCounterclockwise);
        VexiDemShadeFilter shade(GridRows::floats(g), 1, 1, 1, kLight);
        const Grid s = drainFloats(slope);
        const Grid a = drainFloats(aspect);
        const Grid h = drainFloats(shade);
        EXPECT_EQ(s.at(cx, cy), 0);
        EXPECT_EQ(a.at(cx, cy), 0);
        EXPECT_NEAR(h.at(cx, cy), flatShade, 1e-6);
        for (size_t k = 0; k < g.v.size(); ++k)
            if (g.v[k] == kVoid) {
                EXPECT_EQ(s.v[k], kVoid);
                EXPECT_EQ(a.v[k], kVoid);
                EXPECT_EQ(h.v[k], kVoid);
            }
    }
    // Void neighbours take the cell's value across and the filled centre column's value
    // at the corners: a void corner beside a plane keeps the plane's slope.
    Grid plane = eastRising(5, 5);
    plane.at(1, 1) = kVoid;
    VexiDemSlopeFilter slope(GridRows::floats(plane), 1, 1, VexiDemSlopeFilter::kPercent);
    const Grid s = drainFloats(slope);
    EXPECT_EQ(s.at(1, 1), kVoid);
    // At (2, 2) the void a = (1, 1) is replaced by b = 2.
    const double gx = ((3 + 2 * 3 + 3) - (2 + 2 * 1 + 1)) / 8.0;
    const double gy = ((2 + 2 * 2 + 3) - (1 + 2 * 2 + 3)) / 8.0;
    EXPECT_NEAR(s.at(2, 2), 100 * std::hypot(gx, gy), 1e-4);
}

TEST(DemAreaFilters, VoidCornersTakeTheMiddleCellOfTheirRow)
{
    // A plane rising 1 a cell to the east and 10 a cell to the south, so that the rows
    // above, at and below (2, 2) all differ: a b c = 11 12 13, d e f = 21 22 23,
    // g h i = 31 32 33. Each case voids some neighbours and gives the gradient worked out
    // with the replacements (corners from the middle of their row, after it was replaced;
    // the middles from e).
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> voids;
        double gx, gy;
    } cases[] = {
        {"g", {{1, 3}}, ((13 + 46 + 33) - (11 + 42 + 32)) / 8.0, ((11 + 24 + 13) - (32 + 64 + 33)) / 8.0},
        {"i", {{3, 3}}, ((13 + 46 + 32) - (11 + 42 + 31)) / 8.0, ((11 + 24 + 13) - (31 + 64 + 32)) / 8.0},
        {"c", {{3, 1}}, ((12 + 46 + 33) - (11 + 42 + 31)) / 8.0, ((11 + 24 + 12) - (31 + 64 + 33)) / 8.0},
        {"g and h", {{1, 3}, {2, 3}}, ((13 + 46 + 33) - (11 + 42 + 22)) / 8.0, ((11 + 24 + 13) - (22 + 44 + 33)) / 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid plane = makeGrid(5, 5, [](int x, int y) { return float(x + 10 * y); });
        for (auto [x, y] : c.voids)
            plane.at(x, y) = kVoid;
        VexiDemSlopeFilter slope(GridRows::floats(plane), 1, 1, VexiDemSlopeFilter::kPercent);
        const double expected = 100 * std::hypot(c.gx, c.gy);
        EXPECT_NEAR(drainFloats(slope).at(2, 2), expected, expected * 1e-6);
    }
}

TEST(DemAreaFilters, HillshadeFacesTheLight)
{
    // A plane falling to the north-west faces the light's source: fully lit.
    Grid facing = makeGrid(4, 4, [](int x, int y) { return float(x + y); });
    VexiDemShadeFilter shade(GridRows::floats(facing), 1, 1, 1, kLight);
    const Grid h = drainFloats(shade);
    // Rows run southwards, so z rises to the south-east: the normal leans north-west.
    const double nx = -1, ny = 1, nz = 1;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double s = (nx * kLight.x + ny * kLight.y + nz * kLight.z) / len;
    EXPECT_NEAR(h.at(1, 1), (1 - s) * 0.5, 1e-6);
    EXPECT_GT(h.at(1, 1), 0.9);
    // The z factor steepens it.
    VexiDemShadeFilter steep(GridRows::floats(facing), 1, 1, 3, kLight);
    EXPECT_NE(drainFloats(steep).at(1, 1), h.at(1, 1));
}

TEST(DemAreaFilters, IntegerInputsAreReadAsFloats)
{
    Grid g = eastRising(4, 3);
    for (auto model : {DMA::kEightBit, DMA::kSixteenBit}) {
        VexiDemSlopeFilter slope(new GridRows(g, std::make_unique<Pixa::DataModel>(DMA::kGeneric, model, 0)), 1, 1,
                                 VexiDemSlopeFilter::kDegrees);
        EXPECT_NEAR(drainFloats(slope).at(1, 1), 45, 1e-4);
    }
    VexiDemSlopeFilter gray(new GridRows(g, std::make_unique<Pixa::RgbGrayModel>()), 1, 1,
                            VexiDemSlopeFilter::kDegrees);
    EXPECT_NEAR(drainFloats(gray).at(1, 1), 45, 1e-4);
}

TEST(DemAreaFilters, InputsWithoutElevationsOrRowsGiveNothing)
{
    Grid g = eastRising(4, 3);
    std::unique_ptr<Pixa::DataModel> models[] = {std::make_unique<Pixa::RgbModel>(),
                                                 std::make_unique<Pixa::RgbPaletteModel>(256),
                                                 std::make_unique<Pixa::BitonalModel>()};
    for (auto& model : models) {
        int reads = 0;
        VexiDemSlopeFilter slope(new GridRows(g, std::move(model), &reads), 1, 1, VexiDemSlopeFilter::kDegrees);
        EXPECT_FALSE(slope.isValid());
        EXPECT_EQ(slope.rowsRemaining(), 0);
        Pixa::DataBuffer row(64);
        slope.getNextRow(row);
        EXPECT_EQ(reads, 0);
    }
    // No rows: nothing is read, and asking for a row past the end reads nothing either.
    int reads = 0;
    VexiDemAspectFilter empty(GridRows::floats(Grid{4, 0, {}}, &reads), 1, 1, 0, VexiDemAspectFilter::kClockwise);
    EXPECT_EQ(empty.rowsRemaining(), 0);
    Pixa::DataBuffer row(64);
    empty.getNextRow(row);
    EXPECT_EQ(reads, 0);
    // Each row reads one input row, the first two reads come with the first row, the last
    // row reads none.
    VexiDemSlopeFilter counted(GridRows::floats(eastRising(4, 5), &reads), 1, 1, VexiDemSlopeFilter::kDegrees);
    EXPECT_EQ(reads, 1);
    drainFloats(counted);
    EXPECT_EQ(reads, 5);
    counted.getNextRow(row);
    EXPECT_EQ(reads, 5);
}

}  // namespace
