#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/filters/transform/x_resampler.h"
#include "imaging/filters/transform/y_resampler.h"
#include "tests/filters/resample_reference.h"
#include "tests/filters/row_sources.h"
#include "tests/support/vector_kernels.h"

#include <gtest/gtest.h>

using namespace Pixa;
using namespace PixaTest;
namespace Reference = PixaTest::Reference;

namespace {

GeneratedRows* source(const Reference::Image& image, const DataModel& model)
{
    return new GeneratedRows(model, Size(image.width, image.height), [image](int y, uint8_t* row) {
        const size_t bytes = size_t(image.width) * image.channels;
        std::memcpy(row, image.samples.data() + size_t(y) * bytes, bytes);
    });
}

Reference::Image imageOf(const std::vector<Bytes>& rows, int width, int channels)
{
    Reference::Image image = Reference::blank(width, int(rows.size()), channels);
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(image.samples.data() + y * width * channels, rows[y].data(), size_t(width) * channels);
    return image;
}

Reference::Image pulled(RowProviderInterface& provider, int channels)
{
    return imageOf(pullAll(provider), provider.size().width, channels);
}

Reference::Image noiseImage(int width, int height, int channels, uint32_t seed)
{
    Reference::Image image = Reference::blank(width, height, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x)
            image.samples[size_t(y) * width * channels + x] = noise(uint32_t(x), uint32_t(y), seed);
    return image;
}

TEST(Resampling, GrayAccumulationRoundsHalfUp)
{
    // Output pixel centres sample the source at -0.25, 0.25, 0.75 and 1.25: weights of 0.25
    // and 0.75, the line mirrored about its outer edges.
    GrayXResampler x(source(Reference::Image{2, 1, 1, {126, 128}}, RgbGrayModel()), 4, 1);
    EXPECT_EQ(cropped(pullAll(x), 4)[0], (Bytes{126, 127, 128, 128}));  // 126.5 -> 127, 127.5 -> 128
}

// Lanczos3 rings around a step: the accumulators leave 0..255 on both sides.
TEST(Resampling, AccumulatorsOutsideTheByteRangeAreClamped)
{
    const Reference::Image step{9, 1, 1, {0, 0, 0, 255, 255, 255, 0, 0, 0}};
    double lowest = 0, highest = 0;
    for (int i = 0; i < 36; ++i) {
        double acc = 0.5;
        for (const Reference::Tap& tap : Reference::taps(5, 4.0, 9, i, false))
            acc += step.samples[size_t(tap.pixel)] * double(tap.weight);
        lowest = std::min(lowest, acc);
        highest = std::max(highest, acc);
    }
    ASSERT_LT(lowest, 0);
    ASSERT_GT(highest, 256);
    GrayXResampler x(source(step, RgbGrayModel()), 36, 5);
    EXPECT_EQ(pulled(x, 1).samples, Reference::resampleX(step, 36, 5).samples);
}

TEST(Resampling, BitonalRowsBecomeGrayLevels)
{
    auto* bits = new GeneratedRows(BitonalModel(), Size(4, 1), rowsOf({{0x50}}));  // 0 1 0 1
    BitonalXResampler x(bits, 8, 1);
    EXPECT_EQ(x.dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
    // Ink (1) is black, paper (0) white.
    const Reference::Image levels{4, 1, 1, {255, 0, 255, 0}};
    EXPECT_EQ(pulled(x, 1).samples, Reference::resampleX(levels, 8, 1).samples);
    ImagePixel ink(DataModelAttributes::kBitonal, 1);
    x.convertColor(ink);
    EXPECT_EQ(ink, ImagePixel(DataModelAttributes::kGray, 0));
    ImagePixel paper(DataModelAttributes::kBitonal, 0);
    x.convertColor(paper);
    EXPECT_EQ(paper, ImagePixel(DataModelAttributes::kGray, 255));
}

const RgbColor kOpaque(100, 50, 0, 255);
const RgbColor kClear(0, 0, 200, 0);

// A transparent pixel lends no colour and pulls the alpha down; a neighbourhood of only
// transparent pixels keeps its first pixel's colour; alpha ends 0 or 255.
TEST(Resampling, AlphaModeKeepsTransparencyCrisp)
{
    const Bytes row = rgbRow({kOpaque, kClear, kClear});
    // Centres at -0.375, -0.125, ... 2.375: pixel 0 weighs 0.625, 0.875, 0.875, 0.625, 0.375
    // and 0.125 in the first six outputs; alpha stays above 108 while its weight is 0.625.
    const RgbColor lent(100, 50, 0, 0);
    const Bytes expected = rgbRow({kOpaque, kOpaque, kOpaque, kOpaque, lent, lent, kClear, kClear, kClear, kClear,
                                   kClear, kClear});
    RgbXResampler x(new GeneratedRows(RgbModel(32), Size(3, 1), rowsOf({row})), 12, 1);
    EXPECT_EQ(cropped(pullAll(x), expected.size())[0], expected);

    // The same column, resampled down the rows.
    RgbYResampler y(new GeneratedRows(RgbModel(32), Size(1, 3), rowsOf({rgbRow({kOpaque}), rgbRow({kClear}),
                                                                         rgbRow({kClear})})),
                    12, 1);
    Bytes column;
    for (const Bytes& r : cropped(pullAll(y), 4))
        column.insert(column.end(), r.begin(), r.end());
    EXPECT_EQ(column, expected);
}

// Output pixel 1 of 6 -> 3 has the taps 1, 2, 3; transparent tap 2 borrows from tap 3,
// the right-hand neighbour, before tap 1.
TEST(Resampling, TransparentTapsBorrowFromTheRightFirst)
{
    const RgbColor black(0, 0, 0, 255), colour(200, 100, 40, 255);
    const Bytes row = rgbRow({black, black, kClear, colour, black, black});
    RgbXResampler x(new GeneratedRows(RgbModel(32), Size(6, 1), rowsOf({row})), 3, 1);
    const Bytes out = cropped(pullAll(x), 12)[0];
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), rgbRow({RgbColor(150, 75, 30, 255)}));
}

TEST(Resampling, AlphaTakesPartLikeAnyByteWithoutAlphaMode)
{
    const Reference::Image row{3, 1, 4, rgbRow({kOpaque, kClear, kClear})};
    RgbXResampler x(source(row, RgbModel(24)), 12, 1);
    EXPECT_EQ(pulled(x, 4).samples, Reference::resampleX(row, 12, 1).samples);
}

// A reduction's taps start before each output pixel's centre (0.5 and 2.5 here): output
// pixel 0's first tap, position -1, mirrors to pixel 0, output pixel 1's is pixel 1.
TEST(Resampling, AllTransparentNeighbourhoodsKeepTheFirstTapsColour)
{
    const Bytes row = rgbRow({RgbColor(1, 1, 1, 0), RgbColor(2, 2, 2, 0), RgbColor(3, 3, 3, 0), RgbColor(4, 4, 4, 0)});
    RgbXResampler x(new GeneratedRows(RgbModel(32), Size(4, 1), rowsOf({row})), 2, 1);
    EXPECT_EQ(cropped(pullAll(x), 8)[0], rgbRow({RgbColor(1, 1, 1, 0), RgbColor(2, 2, 2, 0)}));
}

// Bell enlarging three rows needs a window of four: rows are still taken from their own
// positions.
TEST(Resampling, AWindowLargerThanTheSourceKeepsRowsInPlace)
{
    const Reference::Image image = noiseImage(5, 3, 1, 3);
    GrayYResampler y(source(image, RgbGrayModel()), 7, 3);
    EXPECT_EQ(pulled(y, 1).samples, Reference::resampleY(image, 7, 3).samples);
}

// Every kernel, reducing and enlarging, gray and RGB, with and without alpha mode: the
// passes equal the model, and the vector twins equal the plain forms. Reductions by whole
// factors give neighbouring output pixels the same weights, which the vector horizontal
// pass shares among them (not at the edges, where taps are mirrored).
TEST(Resampling, PassesMatchTheReferenceModel)
{
    const Reference::Image gray = noiseImage(41, 29, 1, 1);
    Reference::Image rgb = noiseImage(41, 29, 4, 2);
    Reference::Image wide = noiseImage(120, 3, 4, 6);
    for (Reference::Image* image : {&rgb, &wide})
        for (size_t i = 3; i < image->samples.size(); i += 4)
            image->samples[i] = 255;
    for (bool vector : {false, true}) {
        VectorKernels kernels(vector);
        for (int kernel = 1; kernel <= 6; ++kernel) {
            for (int target : {12, 30, 40, 60}) {
                RgbXResampler whole(source(wide, RgbModel(32)), target, kernel);
                EXPECT_EQ(pulled(whole, 4).samples, Reference::resampleX(wide, target, kernel).samples)
                    << "kernel " << kernel << ", 120 to " << target << (vector ? ", vector" : ", plain");
            }
            for (int target : {7, 16, 41, 97}) {
                SCOPED_TRACE(testing::Message() << "kernel " << kernel << ", target " << target
                                                << (vector ? ", vector" : ", plain"));
                GrayXResampler gx(source(gray, RgbGrayModel()), target, kernel);
                EXPECT_EQ(pulled(gx, 1).samples, Reference::resampleX(gray, target, kernel).samples);
                GrayYResampler gy(source(gray, RgbGrayModel()), target, kernel);
                EXPECT_EQ(pulled(gy, 1).samples, Reference::resampleY(gray, target, kernel).samples);
                RgbXResampler rx(source(rgb, RgbModel(32)), target, kernel);
                EXPECT_EQ(pulled(rx, 4).samples, Reference::resampleX(rgb, target, kernel).samples);
                RgbYResampler ry(source(rgb, RgbModel(32)), target, kernel);
                EXPECT_EQ(pulled(ry, 4).samples, Reference::resampleY(rgb, target, kernel).samples);
            }
        }
    }
}

TEST(Resampling, VectorTwinsFollowTheAlphaRuleLikeThePlainForms)
{
    Reference::Image rgb = noiseImage(53, 31, 4, 4);
    for (size_t i = 3; i < rgb.samples.size(); i += 4)
        rgb.samples[i] = rgb.samples[i] < 64 ? 0 : 255;
    for (size_t y = 0; y < 31; y += 3)  // some rows without a transparent pixel
        for (size_t i = 3; i < 53 * 4; i += 4)
            rgb.samples[y * 53 * 4 + i] = 255;
    for (int kernel = 1; kernel <= 6; ++kernel)
        for (Size target : {Size(20, 12), Size(120, 70)}) {
            std::vector<Bytes> results[2];
            for (bool vector : {false, true}) {
                VectorKernels kernels(vector);
                RgbYResampler chain(new RgbXResampler(source(rgb, RgbModel(32)), target.width, kernel),
                                    target.height, kernel);
                results[vector] = pullAll(chain);
            }
            EXPECT_EQ(results[0], results[1]) << "kernel " << kernel << ", " << target.width;
        }
}

TEST(Resampling, ARefusedConversionOwnsTheInputAndDeliversNothing)
{
    bool deleted = false;
    {
        auto* wide = new GeneratedRows(DataModel(DataModelAttributes::kSixteenBit, 16), Size(4, 4), rowsOf({}),
                                       &deleted);
        RgbXResampler x(wide, 8, 1);
        EXPECT_FALSE(x.isValid());
        EXPECT_EQ(x.rowsRemaining(), 0);
    }
    EXPECT_TRUE(deleted);
}

// A vertical pass hands the horizontal pass its own, shorter row as scratch; a wider
// source row goes into a buffer of the source's width.
TEST(Resampling, SkippedRowsNeverOverrunTheScratchRow)
{
    auto* wide = new GeneratedRows(RgbGrayModel(), Size(300, 4), [](int, uint8_t* row) { std::memset(row, 7, 300); });
    GrayXResampler x(wide, 10, 1);
    DataBuffer scratch(x.bytesPerRow());
    x.skipRow(scratch);
    EXPECT_EQ(wide->read, std::vector<int>{0});
    EXPECT_EQ(x.rowsRemaining(), 3);

    struct BareSource : XResampler {};
    BareSource bare;
    GeneratedRows other(RgbGrayModel(), Size(300, 2), [](int, uint8_t* row) { std::memset(row, 7, 300); });
    EXPECT_FALSE(bare.setSource(&other));
    bare.skipRow(scratch);
    EXPECT_EQ(other.read, std::vector<int>{0});
}

TEST(Resampling, SkippedRowsOfAComposerAreNotComposed)
{
    auto* composer = new ComposedRows(RgbGrayModel(), Size(30, 5), [](int, uint8_t*) {});
    GrayXResampler x(composer, 10, 1);
    DataBuffer scratch(x.bytesPerRow());
    x.skipRow(scratch);
    x.getNextRow(scratch);
    EXPECT_EQ(composer->skipped, std::vector<int>{0});
    EXPECT_EQ(composer->read, std::vector<int>{1});
    EXPECT_EQ(x.rowsRemaining(), 3);
}

}  // namespace
