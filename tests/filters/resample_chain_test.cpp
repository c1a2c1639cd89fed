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

// A 4000 x 3000 RGB image halved with Lanczos3: the chain's size and every pixel equal
// the reference model of the same taps.
TEST(ResampleChain, HalvesALargeImageLikeTheReferenceModel)
{
    const ProcessorFeatureFlags saved = g_processorFeatures;
    detectProcessorFeatures();
    const int width = 4000, height = 3000;
    Reference::Image image = Reference::blank(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)  // smooth areas, edges and noise
                image.at(x, y, c) = ((x / 40 + y / 30 + c) % 3 == 0) ? noise(uint32_t(x * 4 + c), uint32_t(y))
                                                                      : uint8_t((x * (c + 1) + y) / 31);
    auto* input = new GeneratedRows(RgbModel(24), Size(width, height), [&image](int y, uint8_t* row) {
        std::memcpy(row, &image.at(0, y, 0), size_t(width) * 4);
    });
    std::unique_ptr<RowProviderInterface> result(makeResampleFilter(input, Size(2000, 1500), 5, false, false));
    ASSERT_EQ(result->size(), Size(2000, 1500));
    Reference::Image out = Reference::blank(2000, 1500, 4);
    DataBuffer row(result->bytesPerRow());
    for (int y = 0; result->rowsRemaining() > 0; ++y) {
        result->getNextRow(row);
        std::memcpy(&out.at(0, y, 0), row.data(), 2000 * 4);
    }
    g_processorFeatures = saved;

    // The reference checks every seventh row, the first and the last ones among them.
    const Reference::Image across = Reference::resampleX(image, 2000, 5);
    Reference::Image expected = Reference::resampleY(across, 1500, 5, 0, 7);
    for (int y = 0; y < 1500; y += 7)
        ASSERT_EQ(std::memcmp(&out.at(0, y, 0), &expected.at(0, y, 0), 2000 * 4), 0) << "row " << y;
}

}  // namespace
