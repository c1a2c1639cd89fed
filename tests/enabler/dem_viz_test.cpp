// Colouring elevations by class: the colour table the data model builds, the split that
// lets the hillshade and the value filter share one pass, and the rows of the
// visualisation filter against a reference computed cell by cell.
#include "enabler/dem/area_filters.h"
#include "enabler/dem/split_filter.h"
#include "enabler/dem/viz_filter.h"
#include "imaging/core/models/rgb_model.h"
#include "tests/enabler/dem_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace demtest;
using Pixa::RgbColor;

// Entry 0 of the table is the void colour and the classes follow from entry 1, so a model with n
// plain classes returns n + 1 entries.
std::vector<RgbColor> tableOf(const VexiDemDataModel& model)
{
    std::vector<RgbColor> colors(size_t(model.numColors()));
    model.getColors(colors.data());
    return colors;
}

const Pixa::DataModel kFloatModel(DMA::kGeneric, DMA::kThirtyTwoBit, 32);

TEST(DemDataModel, OneShadedColourBecomesARamp)
{
    // One given colour and the two ends of the ramp expected from it; grey 128 must spread to 1
    // and 255, while black can only climb, to 50.
    struct Case {
        RgbColor given;
        RgbColor dark;
        RgbColor light;
    };
    const Case cases[] = {
        {{0, 0, 0, 255}, {0, 0, 0, 255}, {50, 50, 50, 255}},
        {{128, 128, 128, 255}, {1, 1, 1, 255}, {255, 255, 255, 255}},
        // Pure red is first moved off white's end (green and blue wrap to 231).
        {{255, 0, 0, 255}, {205, 206, 206, 255}, {255, 0, 0, 255}},
    };
    const double range = 100;
    for (const Case& c : cases) {
        VexiDemDataModel model(true, false, 0, 1, &c.given, &range, kFloatModel);
        const auto colors = tableOf(model);
        // Void colour, dark end and light end. A shorter table stops the test here, before the
        // indexing below could run past it.
        ASSERT_EQ(colors.size(), 3u);
        EXPECT_EQ(colors[1], c.dark);
        EXPECT_EQ(colors[2], c.light);
    }
    // Without the hillshade one colour stays one colour.
    VexiDemDataModel flat(false, false, 0, 1, &cases[2].given, &range, kFloatModel);
    // Red stays at 255, 0, 0 here: the shift off white's end belongs to the shaded ramp only.
    EXPECT_EQ(tableOf(flat), (std::vector<RgbColor>{{0, 0, 0, 0}, {255, 0, 0, 255}}));
}

TEST(DemDataModel, VoidColourSettingsAndCopies)
{
    // The first class uses up (0, 0, 0, 0), which forces the model to look for another void
    // colour.
    const RgbColor ramp[] = {{0, 0, 0, 0}, {0, 0, 1, 255}, {9, 9, 9, 255}};
    const double ranges[] = {1, 2, 3};
    VexiDemDataModel model(false, true, VexiDemDataModel::kAspect, 3, ramp, ranges, kFloatModel);
    // (0, 0, 0, 0) is taken by the ramp; (0, 0, 1, 0) is not, alpha included.
    EXPECT_EQ(tableOf(model)[0], RgbColor(0, 0, 1, 0));
    EXPECT_EQ(model.numRanges(), 3);

    // Angles are kept within one turn: 2π + 1 comes back as 1, and -1 as 2π - 1.
    model.setLightAngle(2 * M_PI + 1);
    EXPECT_NEAR(model.lightAngle(), 1, 1e-12);
    model.setLightAngle(-1);
    EXPECT_NEAR(model.lightAngle(), 2 * M_PI - 1, 1e-12);
    // The sign is dropped from the z factor and the cell width, so -3 reads back as 3 and -10 as
    // 10.
    model.setZFactor(-3);
    model.setCellWidth(-10);
    model.setCellHeight(20);
    EXPECT_EQ(model.zFactor(), 3);
    EXPECT_EQ(model.cellWidth(), 10);

    std::unique_ptr<VexiDemDataModel> copy(model.clone());
    EXPECT_EQ(tableOf(*copy), tableOf(model));
    EXPECT_EQ(copy->cellHeight(), 20);
    EXPECT_EQ(copy->displayMode(), VexiDemDataModel::kAspect);
    EXPECT_TRUE(copy->isCompatiblePixelType(DMA::kSixteenBit));
    EXPECT_FALSE(copy->isCompatiblePixelType(DMA::kRgb));

    // Without classes there are no colours.
    VexiDemDataModel none(false, false, 0, 0, ramp, ranges, kFloatModel);
    // Not even the void entry remains, although the ramp and the breaks passed in are not null.
    EXPECT_EQ(none.numColors(), 0);
    EXPECT_EQ(none.numRanges(), 0);
}

// The filter the model hands out for RGB rows.
std::unique_ptr<Pixa::RowProviderInterface> vizOf(const VexiDemDataModel& model, Pixa::RowProviderInterface* rows)
{
    Pixa::RgbModel rgb;
    EXPECT_TRUE(model.canConvertTo(&rgb));
    // The target model dies when this function returns, so the filter must not hold on to it. The
    // caller owns the result, which is the rows pointer itself when the model cannot convert them.
    return std::unique_ptr<Pixa::RowProviderInterface>(model.getModelConversionTo(&rgb, rows));
}

TEST(DemViz, ClassesBreaksAndTransparentClasses)
{
    const RgbColor ramp[] = {{10, 20, 30, 255}, {100, 110, 120, 0}, {200, 210, 220, 255}};
    const double ranges[] = {10, 20, 30};
    // A break belongs to the class below it: 10 is still class 0, while 10.5 and 20 fall in class
    // 1. That class has alpha 0 and so shows the void colour. 31 lies above the last break and
    // keeps the last class.
    Grid g{7, 1, {-5, 10, 10.5f, 20, 25, 31, kVoid}};
    VexiDemDataModel flat(false, false, 0, 3, ramp, ranges, kFloatModel);
    const auto voidColor = tableOf(flat)[0];
    auto viz = vizOf(flat, GridRows::floats(g));
    EXPECT_EQ(drainColors(*viz), (std::vector<RgbColor>{ramp[0], ramp[0], voidColor, voidColor, ramp[2], ramp[2],
                                                          voidColor}));

    // Interpolated: halfway between two breaks is the truncated midpoint, alpha included.
    const RgbColor smooth[] = {{0, 0, 0, 255}, {255, 101, 10, 1}, {0, 0, 0, 255}};
    Grid h{4, 1, {5, 15, 10, 40}};
    VexiDemDataModel model(false, true, 0, 3, smooth, ranges, kFloatModel);
    auto out = drainColors(*vizOf(model, GridRows::floats(h)));
    EXPECT_EQ(out[0], smooth[0]);                  // below the first break
    // t = (15 - 10) / (20 - 10) = 0.5, so red is 127.5 cut to 127, green 50.5 cut to 50, blue 5,
    // and alpha 255 - 127 = 128.
    EXPECT_EQ(out[1], RgbColor(127, 50, 5, 128));  // halfway to the second
    EXPECT_EQ(out[2], smooth[0]);                  // on the first break
    EXPECT_EQ(out[3], smooth[2]);                  // above the last
}

TEST(DemViz, PixelsConvertToTheVoidColourOrBlack)
{
    // With (0, 0, 0, 0) taken, the void colour is (0, 0, 1, 0), which cannot be mistaken for a
    // result left at zero.
    const RgbColor ramp[] = {{0, 0, 0, 0}, {1, 1, 1, 255}};
    const double ranges[] = {1, 2};
    VexiDemDataModel model(false, false, 0, 2, ramp, ranges, kFloatModel);
    auto viz = vizOf(model, GridRows::floats(Grid{1, 1, {1}}));
    auto* filter = dynamic_cast<VexiDemViz32Filter*>(viz.get());
    ASSERT_TRUE(filter);
    uint32_t bits;
    // The pixel carries the float's bit pattern; a cast to an integer would convert the value and
    // lose the void marker.
    std::memcpy(&bits, &kVoid, 4);
    Pixa::ImagePixel p(DMA::kThirtyTwoBit, bits);
    filter->convertColor(p);
    EXPECT_EQ(p, Pixa::ImagePixel(DMA::kRgb, RgbColor(0, 0, 1, 0).word()));
    // Zero bits are the elevation 0, a valid value below the first break. It still becomes opaque
    // black and not the first class's colour: single pixels are not classified.
    Pixa::ImagePixel q(DMA::kThirtyTwoBit, 0);
    filter->convertColor(q);
    EXPECT_EQ(q, Pixa::ImagePixel(DMA::kRgb, RgbColor(0, 0, 0, 255).word()));
}

// Two neighbouring voids in row 4 put gaps inside the windows of the shade and slope filters. The
// grid needs at least five columns and five rows to hold them. Cell (0, 0) is exactly 300, which
// lies on a break of the elevation classes below.
Grid terrain(int width, int height)
{
    Grid g = makeGrid(width, height, [](int x, int y) {
        return float(300 + 40 * std::sin(x * 0.3) * std::cos(y * 0.2) + 3 * x - 2 * y);
    });
    g.at(3, 4) = kVoid;
    g.at(4, 4) = kVoid;
    return g;
}

// Shaded classes against the shade and value filters run apart, cell by cell.
TEST(DemViz, ShadedClassesMatchACellByCellReference)
{
    const RgbColor ramp[] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {250, 250, 250, 255}};
    const double elevations[] = {280, 300, 320, 400};
    const double slopes[] = {20, 40, 60, 90};
    struct Case {
        int mode;
        const double* ranges;
        bool interpolate;
    };
    for (const Case& c : {Case{VexiDemDataModel::kElevation, elevations, false},
                          Case{VexiDemDataModel::kElevation, elevations, true},
                          Case{VexiDemDataModel::kSlopeDegrees, slopes, false}}) {
        SCOPED_TRACE(c.mode * 10 + c.interpolate);
        const Grid g = terrain(23, 17);
        VexiDemDataModel model(true, c.interpolate, c.mode, 4, ramp, c.ranges, kFloatModel);
        // Width and height differ so that swapping the two axes would change the result.
        model.setCellWidth(2);
        model.setCellHeight(3);
        model.setZFactor(1.5);
        int reads = 0;
        auto viz = vizOf(model, GridRows::floats(g, &reads));
        const auto out = drainColors(*viz);
        // Shade and slope both look at neighbouring rows, yet the source is read once per row
        // because the split buffers the rows for both.
        EXPECT_EQ(reads, g.height);  // one pass for the shade and the values

        auto* filter = dynamic_cast<VexiDemVizFilter*>(viz.get());
        // The reference shade reads its own copy of the grid and borrows the filter's light
        // vector, so both sides are lit from the same direction.
        VexiDemShadeFilter shadeFilter(GridRows::floats(g), 2, 3, 1.5, filter->lightVector());
        const Grid shade = drainFloats(shadeFilter);
        Grid values = g;
        if (c.mode == VexiDemDataModel::kSlopeDegrees) {
            // The slope is given the cell size but no z factor, so the 1.5 set on the model shows
            // in the shade alone.
            VexiDemSlopeFilter slope(GridRows::floats(g), 2, 3, VexiDemSlopeFilter::kDegrees);
            values = drainFloats(slope);
        }
        const auto table = tableOf(model);
        for (size_t k = 0; k < g.v.size(); ++k) {
            const float v = values.v[k];
            RgbColor expected = table[0];
            if (v != kVoid) {
                int cls = 0;
                // Counts the breaks strictly below v. For 300 only 280 is below, so cls is 1 and
                // the colour is table[2], the second class.
                while (cls < 4 && c.ranges[cls] < v)
                    ++cls;
                // Above the last break cls is 4, and cls + 1 would run past the five entries; the
                // clamp keeps the last class.
                expected = table[size_t(std::min(cls + 1, 4))];
                if (c.interpolate && cls > 0 && cls < 4) {
                    // Breaks are narrowed to float before the subtraction, which itself runs in
                    // double. An elevation of 290 between 280 and 300 gives t = 0.5 and turns
                    // (200, 40, 40) and (40, 200, 40) into (120, 120, 40).
                    const double t = (double(v) - float(c.ranges[cls - 1])) /
                                     (double(float(c.ranges[cls])) - float(c.ranges[cls - 1]));
                    const RgbColor a = table[size_t(cls)];
                    const RgbColor b = table[size_t(cls + 1)];
                    expected = RgbColor(uint8_t(a.red + int((b.red - a.red) * t)),
                                        uint8_t(a.green + int((b.green - a.green) * t)),
                                        uint8_t(a.blue + int((b.blue - a.blue) * t)),
                                        uint8_t(a.alpha + int((b.alpha - a.alpha) * t)));
                }
                const float s = shade.v[k];
                // Shading scales the three colour channels, truncating each, and leaves alpha
                // alone. Void cells never get here and keep table[0] unshaded.
                expected.red = uint8_t(int(expected.red * s));
                expected.green = uint8_t(int(expected.green * s));
                expected.blue = uint8_t(int(expected.blue * s));
            }
            ASSERT_EQ(out[k], expected) << "cell " << k << " value " << v;
        }
    }
}

TEST(DemViz, OneShadedClassRunsAlongItsRamp)
{
    const RgbColor grey{128, 128, 128, 255};
    const double range = 1000;
    const Grid g = terrain(9, 8);
    VexiDemDataModel model(true, false, 0, 1, &grey, &range, kFloatModel);
    auto viz = vizOf(model, GridRows::floats(g));
    const auto out = drainColors(*viz);
    // The model was given no cell size or z factor, so the reference uses 1 for all three.
    VexiDemShadeFilter shadeFilter(GridRows::floats(g), 1, 1, 1,
                                   dynamic_cast<VexiDemVizFilter*>(viz.get())->lightVector());
    const Grid shade = drainFloats(shadeFilter);
    for (size_t k = 0; k < g.v.size(); ++k) {
        if (g.v[k] == kVoid)
            continue;
        // The ramp for grey 128 runs from 1 to 255, hence 254 steps: a shade of 0.5 gives 128 and
        // a shade of 1 gives 255.
        const uint8_t level = uint8_t(1 + int(254 * shade.v[k]));
        EXPECT_EQ(out[k], RgbColor(level, level, level, 255));
    }
}

TEST(DemSplit, BranchesShareOnePassWithinTheWindow)
{
    int reads = 0;
    // Each value names its cell, so the first float of a row tells which row was delivered: 20 is
    // row 2.
    const Grid g = makeGrid(3, 12, [](int x, int y) { return float(10 * y + x); });
    auto* first = new VexiDemSplitFilter(GridRows::floats(g, &reads), 5);
    auto* second = new VexiDemSplitFilter(*first);
    // The whole window is filled at construction, before a branch asks for a row, and adding the
    // second branch reads nothing more.
    EXPECT_EQ(reads, 5);
    Pixa::DataBuffer row(16);
    for (int y = 0; y < 7; ++y)
        first->getNextRow(row);
    // The five buffered rows serve the first five calls; only rows 5 and 6 had to be read, which
    // leaves rows 2 to 6 in the window.
    EXPECT_EQ(reads, 7);
    EXPECT_TRUE(first->isRowValid());
    // Row 0 left the window when row 6 came in: the second branch gets nothing.
    std::memset(row.data(), 0xAB, 16);
    // A pull that fails leaves the buffer untouched but still moves the branch on by one row.
    second->getNextRow(row);
    EXPECT_FALSE(second->isRowValid());
    EXPECT_EQ(row.data()[0], 0xAB);
    // Rows 2 on are still there.
    second->getNextRow(row);
    second->getNextRow(row);
    EXPECT_TRUE(second->isRowValid());
    float v;
    std::memcpy(&v, row.data(), 4);
    EXPECT_EQ(v, 20);
    // Twelve rows less three pulls, the failed ones included.
    EXPECT_EQ(second->rowsRemaining(), 9);
    delete first;
    EXPECT_TRUE(second->isValid());  // the root lives on with its last branch
    delete second;                   // and goes with it (ASan)
}

TEST(DemViz, MissingColoursOrElevationsGiveNoRows)
{
    const RgbColor ramp[] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    const float range = 5;
    VexiDemVizSettings settings;
    // A break without a colour table: the filter reports itself invalid and has no rows left, so a
    // loop over its rows ends at once.
    VexiDemViz32Filter noColors(GridRows::floats(terrain(6, 6)), settings, 0, nullptr, 1, &range);
    EXPECT_FALSE(noColors.isValid());
    EXPECT_EQ(noColors.rowsRemaining(), 0);
    // Here the colours are complete, void entry plus one class, but the rows are RGB and hold no
    // elevations.
    VexiDemViz32Filter rgb(new GridRows(terrain(6, 6), std::make_unique<Pixa::RgbModel>()), settings, 2, ramp, 1,
                           &range);
    EXPECT_FALSE(rgb.isValid());
    // The model hands back what it cannot colour.
    const double ranges[] = {5};
    VexiDemDataModel model(false, false, 0, 1, ramp, ranges, kFloatModel);
    std::unique_ptr<Pixa::RowProviderInterface> palette(new GridRows(terrain(6, 6), std::make_unique<Pixa::RgbModel>()));
    Pixa::RgbModel target;
    // The same pointer comes back and palette still owns it; wrapping the result in a second
    // unique_ptr would delete the rows twice.
    EXPECT_EQ(model.getModelConversionTo(&target, palette.get()), palette.get());
}

}  // namespace
