/*
 * Exercises the base behaviour of ImageFilter through PassFilter, which adds nothing but row
 * forwarding. A filter is connected to its inputs, then initialised with a size and, unless a
 * single input can supply it, a data model; rows, spans and colours are asked for afterwards.
 * Connecting hands the input over to the filter and may swap the caller's pointer for a converter
 * placed in between. The in-memory providers report their deletion, resets and validity, which
 * makes ownership and forwarding visible.
 */
#include "imaging/core/pipeline/image_filter.h"

#include "fake_rows.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/models/rgb_to_gray.h"
#include "imaging/core/values/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Pixa;
using namespace PixaTest;

namespace {

// Rows hold the bytes 1, 2, 3 and are padded to bytesPerRow when pulled. The caller owns the
// result until a filter accepts it.
RowProviderInterface* grayRows(int width, int height, bool* deleted = nullptr)
{
    return new MemoryRows(RgbGrayModel(), width, std::vector<Bytes>(size_t(height), Bytes{1, 2, 3}), deleted);
}

// Only the first pixel of a row is red; the rest is zero padding.
RowProviderInterface* rgbRows(int width, int height, bool* deleted = nullptr)
{
    return new MemoryRows(RgbModel(), width, std::vector<Bytes>(size_t(height), rgbRow({{255, 0, 0, 255}})),
                          deleted);
}

// The ASSERT leaves just this helper when nothing was thrown, so the calling test carries on with
// its next check.
void expectFilterError(const std::function<void()>& f, int code, const char* message)
{
    PixaExceptionPtr e = catchPixa(f);
    ASSERT_NE(e, nullptr) << message;
    EXPECT_NE(dynamic_cast<ImageFilterException*>(e.get()), nullptr);
    EXPECT_EQ(errorOf(*e), code);
    EXPECT_STREQ(reinterpret_cast<const char*>(e->getMessage().data()), message);
}

}  // namespace

TEST(ImageFilter, InitChecksItsInputsOnce)
{
    PassFilter none;
    expectFilterError([&] { none.init(Size(4, 4)); }, 1, "No valid inputs");
    expectFilterError([&] { none.input(0); }, 1, "No valid inputs");
    expectFilterError([&] { none.size(); }, 0, "Init has not been called");
    expectFilterError([&] { none.dataModel(); }, 0, "Init has not been called");
    expectFilterError([&] { none.bytesPerRow(); }, 0, "Init has not been called");

    PassFilter two;
    for (int i = 0; i < 2; ++i) {
        // A named pointer is needed because connect takes it by reference and may change it.
        RowProviderInterface* in = grayRows(4, 4);
        ASSERT_TRUE(two.connect(in));
    }
    // With two inputs and no model given, init refuses to choose between them. The failed call
    // leaves the filter uninitialised, which is why the next init can succeed.
    expectFilterError([&] { two.init(Size(4, 4)); }, 3, "Too many connected inputs");
    two.init(Size(8, 2), RgbModel(24));
    EXPECT_EQ(two.size(), Size(8, 2));
    // 8 pixels of 4 bytes each make 32.
    EXPECT_EQ(two.bytesPerRow(), 32);
    EXPECT_EQ(two.dataModel()->bitsUsed(), 24);
    expectFilterError([&] { two.init(Size(1, 1), RgbModel()); }, 4, "Init has already been called");

    PassFilter one;
    RowProviderInterface* in = grayRows(9, 3);
    ASSERT_TRUE(one.connect(in));
    one.init(Size(9, 3));
    EXPECT_NE(one.dataModel(), in->dataModel()) << "a clone of the input's model";
    EXPECT_EQ(one.dataModel()->pixelType(), DataModelAttributes::kGray);
    // 9 gray bytes are padded to 16.
    EXPECT_EQ(one.bytesPerRow(), 16);
    expectFilterError([&] { one.init(Size(9, 3)); }, 4, "Init has already been called");
    expectFilterError([&] { one.input(1); }, 1, "No valid inputs");
}

TEST(ImageFilter, InputsGrowFiveAtATimeAndKeepTheirOrder)
{
    // Eleven inputs pass both growth points, after the 5th and the 10th. The flags are declared
    // outside the filter's scope because the inputs write to them while being destroyed.
    bool deleted[11] = {};
    std::vector<RowProviderInterface*> inputs;
    {
        PassFilter filter;
        RowProviderInterface* nothing = nullptr;
        EXPECT_FALSE(filter.connect(nothing));
        for (bool& d : deleted) {
            RowProviderInterface* in = grayRows(2, 2, &d);
            inputs.push_back(in);
            ASSERT_TRUE(filter.connect(in));
            ASSERT_EQ(filter.numInputs(), int(inputs.size()));
            for (int i = 0; i < filter.numInputs(); ++i)
                ASSERT_EQ(filter.input(i), inputs[size_t(i)]) << "after " << inputs.size() << " inputs";
        }
    }
    for (bool d : deleted)
        EXPECT_TRUE(d) << "every input goes with its filter";
}

TEST(ImageFilter, ConnectingAfterInitConvertsToTheFiltersModel)
{
    bool rgbDeleted = false;
    PassFilter filter;
    RowProviderInterface* first = grayRows(3, 2);
    ASSERT_TRUE(filter.connect(first));
    filter.init(Size(3, 2));

    RowProviderInterface* same = grayRows(3, 2);
    RowProviderInterface* sameBefore = same;
    ASSERT_TRUE(filter.connect(same));
    EXPECT_EQ(same, sameBefore) << "a model equal to the filter's needs no conversion";

    RowProviderInterface* rgb = rgbRows(3, 2, &rgbDeleted);
    ASSERT_TRUE(filter.connect(rgb));
    EXPECT_NE(dynamic_cast<RgbToGray*>(rgb), nullptr) << "the caller's pointer now names the conversion";
    EXPECT_EQ(filter.input(2), rgb);
    // The pull goes through the converter to the RGB rows, where the red pixel comes out as gray
    // 76.
    EXPECT_EQ(nextRow(*rgb, 1), Bytes{76});

    // An eight-bit generic model has no conversion to the filter's gray one, so connect returns
    // false and leaves the pointer alone.
    RowProviderInterface* generic = new MemoryRows(DataModel(DataModelAttributes::kEightBit, 8), 3, {});
    RowProviderInterface* genericBefore = generic;
    EXPECT_FALSE(filter.connect(generic));
    EXPECT_EQ(generic, genericBefore);
    EXPECT_EQ(filter.numInputs(), 3) << "a refused input is not connected";
    delete generic;  // nor taken over
    EXPECT_FALSE(rgbDeleted);
}

TEST(ImageFilter, DeletingTheLastFilterDeletesTheChain)
{
    bool sourceDeleted = false;
    auto* middle = new PassFilter;
    RowProviderInterface* source = rgbRows(5, 5, &sourceDeleted);
    ASSERT_TRUE(middle->connect(source));
    middle->init(Size(5, 5));

    auto* last = new PassFilter;
    RowProviderInterface* in = middle;
    const RgbGrayModel gray;
    // Passing a model asks for the conversion before init. The chain becomes last, RgbToGray,
    // middle, source, with each link owning the one after it.
    ASSERT_TRUE(last->connect(in, &gray));
    ASSERT_NE(dynamic_cast<RgbToGray*>(in), nullptr);
    last->init(Size(5, 5));
    EXPECT_TRUE(last->isValid());
    // Width 5 is padded to 8 bytes; the red pixel gives 76 and the zero pixels give 0.
    EXPECT_EQ(pullAll(*last), std::vector<Bytes>(5, Bytes{76, 0, 0, 0, 0, 0, 0, 0}));
    delete last;
    EXPECT_TRUE(sourceDeleted);
}

TEST(ImageFilter, SpansPassThroughOnlyWhileTheSizeStays)
{
    // Kept under its concrete type, because the counters and flags cannot be reached through the
    // interface pointer that connect needs.
    auto* source = new MemoryRows(RgbGrayModel(), 10, {Bytes{}});
    source->spans = true;
    PassFilter same;
    RowProviderInterface* in = source;
    same.connect(in);
    same.init(Size(10, 1));
    int start = 0, length = 0;
    EXPECT_TRUE(same.hasSpans());
    EXPECT_EQ(same.numSpans(), 2);
    EXPECT_TRUE(same.getNextSpan(start, length));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    same.reset();
    EXPECT_EQ(source->resets, 1);

    auto* wider = new MemoryRows(RgbGrayModel(), 10, {Bytes{}});
    wider->spans = true;
    PassFilter scaled;
    in = wider;
    scaled.connect(in);
    // The source is 10 by 1, so its spans would not fit the 20 by 2 result. The filter reports one
    // span over the full width instead: start 0, length 20.
    scaled.init(Size(20, 2));
    EXPECT_FALSE(scaled.hasSpans());
    EXPECT_EQ(scaled.numSpans(), 1);
    EXPECT_TRUE(scaled.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 20);
    scaled.reset();
    EXPECT_EQ(wider->resets, 1) << "reset goes to a single input whatever its size";

    PassFilter two;
    auto* a = new MemoryRows(RgbGrayModel(), 10, {Bytes{}});
    // The cast gives both list elements the same type, without which the loop's list would not
    // compile. The models already match, so losing the loop's copy of the pointer does no harm.
    for (RowProviderInterface* p : {static_cast<RowProviderInterface*>(a), grayRows(10, 1)})
        two.connect(p);
    two.init(Size(10, 1), RgbGrayModel());
    two.reset();
    // With more than one input, reset is not passed on.
    EXPECT_EQ(a->resets, 0);
    EXPECT_FALSE(two.hasSpans());
}

TEST(ImageFilter, ValidOnlyWhenInitialisedOverValidInputs)
{
    PassFilter filter;
    EXPECT_FALSE(filter.isValid());
    auto* first = new MemoryRows(RgbGrayModel(), 4, {});
    RowProviderInterface* in = first;
    filter.connect(in);
    EXPECT_FALSE(filter.isValid()) << "not initialised";
    auto* second = new MemoryRows(RgbGrayModel(), 4, {});
    in = second;
    filter.connect(in);
    // A model is given because there are two inputs; a height of 0 is accepted.
    filter.init(Size(4, 0), RgbGrayModel());
    EXPECT_TRUE(filter.isValid());
    // Changing an input after init shows that isValid asks the inputs on each call, beyond the
    // first one too.
    second->valid = false;
    EXPECT_FALSE(filter.isValid());

    PassFilter inputless;
    // An explicit model lets init succeed without inputs, yet the filter still does not count as
    // valid.
    inputless.init(Size(4, 4), RgbGrayModel());
    EXPECT_FALSE(inputless.isValid());
}

TEST(ImageFilter, ColoursConvertThroughTheFirstFilterInput)
{
    PassFilter filter;
    RowProviderInterface* plain = rgbRows(1, 1);
    // Placed second, behind a plain provider, to show that convertColor passes over inputs that
    // are not filters. Green 255 then becomes gray 150.
    RowProviderInterface* converting = new RgbToGray(rgbRows(1, 1));
    filter.connect(plain);
    filter.connect(converting);
    filter.init(Size(1, 1), RgbGrayModel());
    ImagePixel pixel(DataModelAttributes::kRgb, RgbColor(0, 255, 0, 255).word());
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel(DataModelAttributes::kGray, 150));

    PassFilter overPlain;
    RowProviderInterface* rows = rgbRows(1, 1);
    overPlain.connect(rows);
    overPlain.init(Size(1, 1));
    // With no filter among the inputs, both the pixel type and the word 1234 must come back as
    // they were.
    ImagePixel unchanged(DataModelAttributes::kRgb, 1234);
    overPlain.convertColor(unchanged);
    EXPECT_EQ(unchanged, ImagePixel(DataModelAttributes::kRgb, 1234));
}
