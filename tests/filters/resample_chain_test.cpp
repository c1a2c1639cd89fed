#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/scale.h"
#include "imaging/filters/transform/x_resampler.h"
#include "imaging/filters/transform/y_resampler.h"
#include "tests/filters/resample_reference.h"
#include "tests/filters/row_sources.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace Pixa;
using namespace PixaTest;
namespace Reference = PixaTest::Reference;

namespace {

GeneratedRows* blankRows(const DataModel& model, Size size, bool composer = false)
{
    const RowMaker nothing = [](int, uint8_t*) {};
    if (composer)
        return new ComposedRows(model, size, nothing);
    return new GeneratedRows(model, size, nothing);
}

// The classes of a chain from the result down to (not including) the source.
std::vector<const std::type_info*> chainOf(RowProviderInterface* result, RowProviderInterface* source)
{
    std::vector<const std::type_info*> chain;
    for (RowProviderInterface* p = result; p && p != source;) {
        chain.push_back(&typeid(*p));
        auto* filter = dynamic_cast<ImageFilter*>(p);
        p = filter && filter->numInputs() > 0 ? filter->input(0) : nullptr;
    }
    return chain;
}

struct ChainCase {
    const char* name;
    Size input;
    Size target;
    int kernel;
    bool prescale;
    std::vector<const std::type_info*> chain;  // result first
};

void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

const RgbModel kRgb;

class ResampleBuilder : public testing::TestWithParam<ChainCase> {};

TEST_P(ResampleBuilder, ChoosesItsStages)
{
    const ChainCase& c = GetParam();
    GeneratedRows* input = blankRows(kRgb, c.input);
    std::unique_ptr<RowProviderInterface> result(makeResampleFilter(input, c.target, c.kernel, c.prescale, false));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), c.target);
    EXPECT_TRUE(result->isValid());
    const auto chain = chainOf(result.get(), input);
    ASSERT_EQ(chain.size(), c.chain.size());
    for (size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(*chain[i], *c.chain[i]) << "stage " << i << ": " << chain[i]->name();
}

const std::type_info& kScale = typeid(Scale);
const std::type_info& kRgbX = typeid(RgbXResampler);
const std::type_info& kRgbY = typeid(RgbYResampler);

INSTANTIATE_TEST_SUITE_P(
    Targets, ResampleBuilder,
    testing::Values(ChainCase{"NearestNeighbourKernel", {100, 80}, {50, 40}, 0, false, {&kScale}},
                    ChainCase{"OnePixelTarget", {100, 80}, {1, 40}, 5, false, {&kScale}},
                    ChainCase{"TooNarrowForTheKernel", {3, 80}, {9, 40}, 5, false, {&kScale}},
                    // The height needs no pass, yet it takes fewer rows than the kernel's taps.
                    ChainCase{"TooLowForTheKernel", {100, 4}, {200, 4}, 6, false, {&kScale}},
                    ChainCase{"BothAxes", {100, 80}, {50, 40}, 5, false, {&kRgbY, &kRgbX}},
                    ChainCase{"WidthOnly", {100, 80}, {50, 80}, 5, false, {&kRgbX}},
                    ChainCase{"HeightOnly", {100, 80}, {100, 40}, 5, false, {&kRgbY}},
                    ChainCase{"PrescaleTakesMildScales", {100, 80}, {50, 40}, 5, true, {&kScale}},
                    // The width already at its target still gets its pass, at scale 1.
                    ChainCase{"PrescaleOneAxis", {100, 800}, {50, 60}, 5, true, {&kRgbY, &kRgbX, &kScale}},
                    ChainCase{"PrescaleHalvesBelowATenth", {1000, 80}, {50, 200}, 5, true,
                              {&kRgbY, &kRgbX, &kScale}},
                    ChainCase{"PrescaleEnlargesLast", {10, 10}, {200, 20}, 5, true,
                              {&kScale, &kRgbY, &kRgbX, &kScale}}),
    [](const testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

TEST(ResampleBuilder, ReturnsTheInputForItsOwnSize)
{
    std::unique_ptr<RowProviderInterface> input(blankRows(kRgb, Size(10, 10)));
    EXPECT_EQ(makeResampleFilter(input.get(), Size(10, 10), 5, true, false), input.get());
    // Lines that sample every pixel at its own place move nothing: no pass reads the rows.
    EXPECT_EQ(makeResampleFilter(input.get(), Size(10, 10), 6, true, false, {1, 0}, {1, 1e-9}), input.get());
}

TEST(ResampleBuilder, ShrinksExtremeReductionsByNearestNeighbourFirst)
{
    for (const auto& [target, prescaled] : {std::pair{40, 500}, {20, 250}}) {
        GeneratedRows* input = blankRows(kRgb, Size(1000, 10));
        std::unique_ptr<RowProviderInterface> result(makeResampleFilter(input, Size(target, 5), 1, true, false));
        auto* x = dynamic_cast<ImageFilter*>(dynamic_cast<ImageFilter*>(result.get())->input(0));
        ASSERT_TRUE(x);
        EXPECT_EQ(x->input(0)->size().width, prescaled);
    }
}

TEST(ResampleBuilder, PrescalingSkipsRowsOfAComposer)
{
    auto* input = static_cast<ComposedRows*>(blankRows(kRgb, Size(10, 1000), true));
    std::unique_ptr<RowProviderInterface> result(makeResampleFilter(input, Size(10, 40), 1, true, false));
    pullAll(*result);
    EXPECT_EQ(input->read.size(), 500u);
    EXPECT_EQ(input->skipped.size(), 499u);
}

// A gray picture of side pixels, black but for a lone 255 at (dot, dot), resampled to the
// target along the lines given; the rows' pixels.
std::vector<Bytes> loneDotResampled(Size target, int kernel, SampleLine across, SampleLine down, int side = 9,
                                    int dot = 4)
{
    auto* input = new GeneratedRows(RgbGrayModel(), Size(side, side),
                                    [dot](int y, uint8_t* row) { row[dot] = y == dot ? 255 : 0; });
    std::unique_ptr<RowProviderInterface> result(makeResampleFilter(input, target, kernel, false, false, across, down));
    EXPECT_EQ(result->size(), target);
    std::vector<Bytes> rows = pullAll(*result);
    for (Bytes& row : rows)
        row.resize(size_t(target.width));
    return rows;
}

struct ShiftCase {
    const char* name;
    int kernel;
    SampleLine line;      // where the output pixels sample the line through the dot
    uint8_t expected[9];  // the output pixels along it
};

void PrintTo(const ShiftCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResampleBuilderShifts : public testing::TestWithParam<ShiftCase> {};

// A line that keeps its size is moved along itself by interpolation, across or down alike.
// The smoothing kernels would blur pixels that do not move (Mitchell makes the dot a 202
// where it stands): the triangle moves them instead, so that at a whole position every
// pixel passes unchanged and a quarter pixel along two neighbours blend by a quarter and
// three quarters. A kernel that interpolates moves them itself.
TEST_P(ResampleBuilderShifts, MoveThePixelsByInterpolation)
{
    const ShiftCase& c = GetParam();
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "across");
        const std::vector<Bytes> rows =
            loneDotResampled(Size(9, 9), c.kernel, down ? SampleLine() : c.line, down ? c.line : SampleLine());
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const int along = down ? y : x, other = down ? x : y;
                EXPECT_EQ(rows[size_t(y)][size_t(x)], other == 4 ? c.expected[along] : 0) << x << ", " << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, ResampleBuilderShifts,
    testing::Values(ShiftCase{"MitchellInPlace", 6, {1, 0}, {0, 0, 0, 0, 255, 0, 0, 0, 0}},
                    ShiftCase{"MitchellAQuarterOn", 6, {1, 0.25}, {0, 0, 0, 64, 191, 0, 0, 0, 0}},
                    ShiftCase{"MitchellHalfBack", 6, {1, -0.5}, {0, 0, 0, 0, 128, 128, 0, 0, 0}},
                    // A line a sixteenth short of the size: each pixel a little further on.
                    ShiftCase{"MitchellStretched", 6, {0.9375, 0}, {0, 0, 0, 0, 191, 80, 0, 0, 0}},
                    // One that ends in place but begins a quarter on.
                    ShiftCase{"MitchellShrunkToItsEnd", 6, {0.96875, 0.25}, {0, 0, 0, 40, 223, 0, 0, 0, 0}},
                    ShiftCase{"BellAQuarterOn", 3, {1, 0.25}, {0, 0, 0, 64, 191, 0, 0, 0, 0}},
                    ShiftCase{"BSplineInPlace", 4, {1, 0}, {0, 0, 0, 0, 255, 0, 0, 0, 0}},
                    ShiftCase{"TriangleAQuarterOn", 1, {1, 0.25}, {0, 0, 0, 64, 191, 0, 0, 0, 0}},
                    ShiftCase{"CubicAQuarterOn", 2, {1, 0.25}, {0, 0, 0, 40, 215, 0, 0, 0, 0}},
                    ShiftCase{"Lanczos3InPlace", 5, {1, 0}, {0, 0, 0, 0, 255, 0, 0, 0, 0}},
                    ShiftCase{"Lanczos3AQuarterOn", 5, {1, 0.25}, {0, 2, 0, 69, 227, 0, 8, 0, 0}}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

// A picture too small for the kernel asked for is still shifted by interpolation, when the
// triangle fits it, rather than picked by nearest pixels.
TEST(ResampleBuilder, ATinyPictureIsShiftedByInterpolation)
{
    const std::vector<Bytes> rows = loneDotResampled(Size(4, 4), 6, {1, 0.25}, {1, 0}, 4, 1);
    EXPECT_EQ(rows[1], Bytes({64, 191, 0, 0}));
}

// Only the axis that keeps its size is moved by interpolation: the other is scaled with the
// kernel asked for, as the reference model scales it (the line being the sizes' own grid).
TEST(ResampleBuilder, AScaledAxisKeepsItsKernelBesideAShiftedOne)
{
    const SampleLine halves{0.5, -0.25};  // 9 pixels over 18: centres meet centres
    Reference::Image dot = Reference::blank(9, 9, 1);
    dot.at(4, 4, 0) = 255;
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "enlarged down" : "enlarged across");
        const Size target = down ? Size(9, 18) : Size(18, 9);
        const Reference::Image expected = down ? Reference::resampleY(dot, 18, 6) : Reference::resampleX(dot, 18, 6);
        const std::vector<Bytes> rows =
            loneDotResampled(target, 6, down ? SampleLine{1, 0} : halves, down ? halves : SampleLine{1, 0});
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x)
                EXPECT_EQ(rows[size_t(y)][size_t(x)], expected.at(x, y, 0)) << x << ", " << y;
    }
}

struct ModelCase {
    const char* name;
    std::shared_ptr<DataModel> model;
    bool grayTransparencyAsRgb;
    DataModelAttributes::DataModelType output;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

std::shared_ptr<DataModel> grayWithClearLevel()
{
    auto gray = std::make_shared<RgbGrayModel>();
    gray->setTransparent(0);
    return gray;
}

class ResampleBuilderModels : public testing::TestWithParam<ModelCase> {};

TEST_P(ResampleBuilderModels, ResamplesInTheModelsColours)
{
    const ModelCase& c = GetParam();
    std::unique_ptr<RowProviderInterface> result(
        makeResampleFilter(blankRows(*c.model, Size(60, 60)), Size(30, 90), 2, false, c.grayTransparencyAsRgb));
    EXPECT_TRUE(result->isValid());
    EXPECT_EQ(result->size(), Size(30, 90));
    EXPECT_EQ(result->dataModel()->dataModelType(), c.output);
    pullAll(*result);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ResampleBuilderModels,
    testing::Values(ModelCase{"Bitonal", std::make_shared<BitonalModel>(), false, DataModelAttributes::kGrayModel},
                    ModelCase{"Gray", std::make_shared<RgbGrayModel>(), true, DataModelAttributes::kGrayModel},
                    ModelCase{"GrayTransparent", grayWithClearLevel(), false, DataModelAttributes::kGrayModel},
                    ModelCase{"GrayTransparentAsRgb", grayWithClearLevel(), true, DataModelAttributes::kRgbModel},
                    ModelCase{"Palette", std::make_shared<RgbPaletteModel>(16), false, DataModelAttributes::kRgbModel},
                    ModelCase{"WideGenericPixels", std::make_shared<DataModel>(DataModelAttributes::kSixteenBit, 16),
                              false, DataModelAttributes::kGeneric}),
    [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// An 800 x 600 RGB image halved with Lanczos3: the chain's size and every pixel equal
// the reference model of the same taps: output rows of a whole number of 16 pixels (the
// vector loops without a tail), a height that is not a multiple of 8 and hundreds of rows
// through the vertical pass's window. A larger image shows nothing more.
TEST(ResampleChain, HalvesAnImageLikeTheReferenceModel)
{
    const ProcessorFeatureFlags saved = g_processorFeatures;
    detectProcessorFeatures();
    const int width = 800, height = 600;
    Reference::Image image = Reference::blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)  // smooth areas, edges and noise
                image.at(x, y, c) = ((x / 40 + y / 30 + c) % 3 == 0) ? noise(uint32_t(x * 4 + c), uint32_t(y))
                                                                      : uint8_t((x * (c + 1) + y) / 31);
    auto* input = new GeneratedRows(RgbModel(24), Size(width, height), [&image](int y, uint8_t* row) {
        std::memcpy(row, &image.at(0, y, 0), size_t(width) * 4);
    });
    std::unique_ptr<RowProviderInterface> result(makeResampleFilter(input, Size(400, 300), 5, false, false));
    ASSERT_EQ(result->size(), Size(400, 300));
    Reference::Image out = Reference::blank(400, 300, 4);
    DataBuffer row(result->bytesPerRow());
    for (int y = 0; result->rowsRemaining() > 0; ++y) {
        result->getNextRow(row);
        std::memcpy(&out.at(0, y, 0), row.data(), 400 * 4);
    }
    g_processorFeatures = saved;

    const Reference::Image across = Reference::resampleX(image, 400, 5);
    Reference::Image expected = Reference::resampleY(across, 300, 5);
    for (int y = 0; y < 300; ++y)
        ASSERT_EQ(std::memcmp(&out.at(0, y, 0), &expected.at(0, y, 0), 400 * 4), 0) << "row " << y;
}

}  // namespace
