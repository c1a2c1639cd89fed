// Reduction of 16- and 32-bit samples to 8-bit gray or RGB, and the data model that
// offers it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "enabler/components/bit_remap.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/fixture_files.h"

namespace {

using DMA = Pixa::DataModelAttributes;

// Gives each test its own session and holds the model, the bytes and the image behind the rows
// that rowOf hands out. TearDown drops the image by hand because the members would otherwise be
// destroyed after the session has ended.
class BitRemap : public testing::Test {
protected:
    // The session is created on the temporary folder. A null session is a fatal failure in SetUp,
    // which makes gtest skip the test body.
    void SetUp() override { ASSERT_NE(Pixa::createSession(folder.path().c_str()), nullptr); }
    // An image made in the session goes before it.
    void TearDown() override
    {
        image.reset();
        Pixa::destroySession();
    }

    // One row of samples as a static image's rows, in a generic model of the used bits.
    template <class Sample>
    std::unique_ptr<Pixa::RowProviderInterface> rowOf(std::vector<Sample>& samples, int bitsUsed)
    {
        // The sample type fixes the pixel width, while bitsUsed is passed separately, so 12 used
        // bits can sit in a 16-bit pixel.
        model = std::make_unique<Pixa::DataModel>(sizeof(Sample) == 2 ? DMA::kSixteenBit : DMA::kThirtyTwoBit,
                                                  bitsUsed);
        // The length comes from the model's row size rather than from the samples, and the zero
        // fill gives a defined value to any bytes past the last sample.
        storage.assign(size_t(DMA::bytesPerRow(int(samples.size()), model->basicPixelType())), 0);
        std::memcpy(storage.data(), samples.data(), samples.size() * sizeof(Sample));
        const Pixa::Size size(int(samples.size()), 1);
        // The image is built on the storage member instead of the caller's vector. Each call
        // replaces model, storage and image, so finish reading the rows of one call before making
        // the next.
        image = std::make_unique<Pixa::Image>(storage.data(), size, model.get());
        return std::unique_ptr<Pixa::RowProviderInterface>(Pixa::Image::rep(*image)->read(size, Pixa::Offset(0, 0)));
    }

    // Declared first and so destroyed last, after TearDown has already closed the session that was
    // created on it.
    PixaTest::TemporaryFolder folder;
    std::unique_ptr<Pixa::DataModel> model;
    std::vector<uint8_t> storage;
    std::unique_ptr<Pixa::Image> image;
};

TEST_F(BitRemap, SamplesKeepTheirLowByteOrTheirTopUsedBits)
{
    struct Case {
        bool wide;
        int bitsUsed;
        int method;
        uint32_t sample;
        uint8_t expected;
    };
    // Method 1 is expected to shift right by the used bits less eight, and method 0 to keep the
    // low byte. With 12 used bits 0x0ABC moves by 4 to 0xAB, or stays as 0xBC under method 0. With
    // 24 used bits 0x00ABCDEF moves by 16 to 0xAB, so the shift follows the used bits and not the
    // pixel width.
    for (const Case& c : std::vector<Case>{
             {false, 12, 1, 0x0ABC, 0xAB},
             {false, 12, 0, 0x0ABC, 0xBC},
             {false, 16, 1, 0xFE01, 0xFE},
             {false, 8, 1, 0x00C3, 0xC3},  // no used bits above the byte: no shift
             {true, 32, 1, 0xDEADBEEF, 0xDE},
             {true, 24, 1, 0x00ABCDEF, 0xAB},
             {true, 32, 0, 0xDEADBEEF, 0xEF},
         }) {
        std::unique_ptr<Pixa::RowProviderInterface> rows;
        // Both widths are built for each case and one is read. The trailing zero sample shows that
        // the second pixel is converted on its own.
        std::vector<uint16_t> narrow{uint16_t(c.sample), 0};
        std::vector<uint32_t> wide{c.sample, 0};
        rows = c.wide ? rowOf(wide, c.bitsUsed) : rowOf(narrow, c.bitsUsed);
        ConvertToEight gray(rows.release(), DMA::kGrayModel, c.method);
        EXPECT_EQ(gray.dataModel()->dataModelType(), DMA::kGrayModel);
        EXPECT_EQ(gray.rowsRemaining(), 1);
        Pixa::DataBuffer row(gray.bytesPerRow());
        gray.getNextRow(row);
        EXPECT_EQ(row.data()[0], c.expected) << std::hex << c.sample << " method " << c.method;
        EXPECT_EQ(row.data()[1], 0);
        EXPECT_EQ(gray.rowsRemaining(), 0);
        // A single colour has to reduce to the same value as the row did, and its pixel type has
        // to change to gray along with it.
        Pixa::ImagePixel pixel(c.wide ? DMA::kThirtyTwoBit : DMA::kSixteenBit, c.sample);
        gray.convertColor(pixel);
        EXPECT_EQ(pixel, Pixa::ImagePixel(DMA::kGray, c.expected)) << std::hex << c.sample;
    }
}

TEST_F(BitRemap, RgbOutputRepeatsTheValueOpaque)
{
    // With 16 used bits the shift is 8, so 0x4000 becomes 0x40 and 0xFFFF becomes 0xFF. Each RGB
    // pixel takes four bytes, the last being the opaque alpha, which makes 8 bytes for the two
    // samples.
    std::vector<uint16_t> samples{0x4000, 0xFFFF};
    ConvertToEight rgb(rowOf(samples, 16).release(), DMA::kRgbModel, 1);
    EXPECT_EQ(rgb.dataModel()->dataModelType(), DMA::kRgbModel);
    Pixa::DataBuffer row(rgb.bytesPerRow());
    rgb.getNextRow(row);
    EXPECT_EQ(std::vector<uint8_t>(row.data(), row.data() + 8),
              (std::vector<uint8_t>{0x40, 0x40, 0x40, 255, 0xFF, 0xFF, 0xFF, 255}));
    Pixa::ImagePixel pixel(DMA::kSixteenBit, 0x4000);
    rgb.convertColor(pixel);
    EXPECT_EQ(pixel, Pixa::ImagePixel(DMA::kRgb, Pixa::RgbColor(0x40, 0x40, 0x40, 255).word()));
    // The source rows are 16-bit, so a pixel that is already gray has to keep both its type and
    // its value.
    Pixa::ImagePixel other(DMA::kGray, 7);
    rgb.convertColor(other);
    EXPECT_EQ(other, Pixa::ImagePixel(DMA::kGray, 7)) << "other pixel types stay";
}

TEST_F(BitRemap, AnUnknownMethodConsumesTheRowAndWritesNothing)
{
    std::vector<uint16_t> samples{0x1234};
    ConvertToEight filter(rowOf(samples, 16).release(), DMA::kGrayModel, 2);
    Pixa::DataBuffer row(filter.bytesPerRow());
    // The marker differs from both possible reductions of 0x1234, which are 0x12 and 0x34, so a
    // write by either method would show.
    row.data()[0] = 0x77;
    filter.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0x77);
    // The row still counts as read, so a loop that runs until no rows remain also ends for an
    // unknown method.
    EXPECT_EQ(filter.rowsRemaining(), 0);
}

TEST_F(BitRemap, OnlyGrayAndRgbTargetsAreMade)
{
    std::vector<uint16_t> samples{1};
    auto rows = rowOf(samples, 16);
    // Passed with get(), because a refused target leaves the rows with the test; the next call,
    // which succeeds, receives them through release().
    EXPECT_EQ(ConvertToEight::create(rows.get(), DMA::kPaletteModel, 1), nullptr);
    std::unique_ptr<ConvertToEight> made(ConvertToEight::create(rows.release(), DMA::kGrayModel, 1));
    ASSERT_NE(made, nullptr);
    // A filter made for another target is not initialised and says so when used.
    std::vector<uint16_t> more{1};
    // The constructor itself accepts the palette target, and the error appears at the first
    // getNextRow. Going through create gives a null to test for instead.
    ConvertToEight unusable(rowOf(more, 16).release(), DMA::kPaletteModel, 1);
    Pixa::DataBuffer row(8);
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { unusable.getNextRow(row); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(Pixa::errorOf(*failure), Pixa::ImageFilter::kNotInitialised);
}

TEST_F(BitRemap, TheModelOffersTheReductionForGrayAndRgb)
{
    // Using 12 bits in a 16-bit pixel makes both values visible when they are carried over to the
    // remap model and to its clone.
    const Pixa::DataModel source(DMA::kSixteenBit, 12);
    const BitRemapDm remap(&source, 0);
    EXPECT_EQ(remap.dataModelType(), DMA::kGeneric);
    EXPECT_EQ(remap.basicPixelType(), DMA::kSixteenBit);
    EXPECT_EQ(remap.bitsUsed(), 12);
    const std::unique_ptr<BitRemapDm> clone(remap.clone());
    EXPECT_EQ(clone->method(), 0);
    EXPECT_EQ(clone->bitsUsed(), 12);

    Pixa::RgbGrayModel gray;
    Pixa::RgbModel rgb;
    Pixa::RgbPaletteModel palette(256);
    EXPECT_TRUE(remap.canConvertTo(&gray));
    EXPECT_TRUE(remap.canConvertTo(&rgb));
    EXPECT_FALSE(remap.canConvertTo(&palette));
    // The conversion runs one way: gray is a valid target for the remap model but not a valid
    // source.
    EXPECT_FALSE(remap.canConvertFrom(&gray));

    std::vector<uint16_t> samples{0x0ABC};
    auto rows = rowOf(samples, 12);
    // Kept as a raw pointer because ownership depends on the outcome: the palette request returns
    // this same pointer, which can then be used for the gray request, whose result is owned by
    // converted.
    Pixa::RowProviderInterface* input = rows.release();
    EXPECT_EQ(remap.getModelConversionTo(&palette, input), input) << "the input comes back, not lost";
    std::unique_ptr<Pixa::RowProviderInterface> converted(remap.getModelConversionTo(&gray, input));
    ASSERT_NE(dynamic_cast<ConvertToEight*>(converted.get()), nullptr);
    Pixa::DataBuffer row(converted->bytesPerRow());
    converted->getNextRow(row);
    // The model was made with method 0, so the low byte 0xBC is expected; method 1 would have
    // given 0xAB from the 12 used bits.
    EXPECT_EQ(row.data()[0], 0xBC);
}

// 16-bit levels with a 16-bit alpha each reduce their level and keep the top of their
// alpha in RGB rows; gray rows, which have no alpha, are not offered. A 16-bit gray image
// takes the layout with every level opaque, keeping its reduction.
TEST_F(BitRemap, LevelsWithAlphaKeepTheirAlphaInRgb)
{
    // What marks a level with alpha is a 32-bit pixel with 16 used bits. The same pixel type with
    // all 32 bits used is a plain wide sample, as the check on the second model shows.
    const Pixa::DataModel layout(DMA::kThirtyTwoBit, 16);
    EXPECT_TRUE(isGrayWithAlpha(layout));
    EXPECT_FALSE(isGrayWithAlpha(Pixa::DataModel(DMA::kThirtyTwoBit, 32)));
    EXPECT_TRUE(isSixteenBitGray(Pixa::DataModel(DMA::kSixteenBit, 16)));
    EXPECT_FALSE(isSixteenBitGray(Pixa::DataModel(DMA::kSixteenBit, 12)));
    const BitRemapDm remap(&layout, BitRemapDm::kHighBits);
    Pixa::RgbGrayModel gray;
    Pixa::RgbModel rgb;
    EXPECT_FALSE(remap.canConvertTo(&gray));
    EXPECT_TRUE(remap.canConvertTo(&rgb));

    // Each method is paired with the levels it should give for 0x4021 and 0xFE01: the high bytes
    // 0x40 and 0xFE, or the low bytes 0x21 and 0x01.
    for (const auto& [method, levels] : {std::pair{int(BitRemapDm::kHighBits), std::pair{0x40, 0xFE}},
                                         {int(BitRemapDm::kLowByte), std::pair{0x21, 0x01}}}) {
        // The level sits in the low half and the alpha in the high half, so the second sample is
        // 0x01FFFE01. Its alpha 0x01FF has unlike bytes, and 0x01 is expected under both methods,
        // which shows that the method applies to the level and not to the alpha.
        std::vector<uint32_t> samples{0x4021u | 0xFFFFu << 16, 0xFE01u | 0x01FFu << 16};
        ConvertToEight colours(rowOf(samples, 16).release(), DMA::kRgbModel, method);
        Pixa::DataBuffer row(colours.bytesPerRow());
        colours.getNextRow(row);
        const uint8_t a = uint8_t(levels.first), b = uint8_t(levels.second);
        EXPECT_EQ(std::vector<uint8_t>(row.data(), row.data() + 8), (std::vector<uint8_t>{a, a, a, 0xFF, b, b, b, 0x01}))
            << "method " << method;
        Pixa::ImagePixel pixel(DMA::kThirtyTwoBit, samples[1]);
        colours.convertColor(pixel);
        EXPECT_EQ(pixel, Pixa::ImagePixel(DMA::kRgb, Pixa::RgbColor(b, b, b, 0x01).word()));
    }

    std::vector<uint16_t> levels{0x1234, 0xFFFF, 0};
    // Called for its effect on the fixture: the returned rows are dropped at once, and the image
    // member stays for the steps below.
    rowOf(levels, 16);
    // The low-byte method is set before widening, so that the check on method() afterwards can
    // tell that it was carried over.
    Pixa::Image::rep(*image)->setDataModel(BitRemapDm(model.get(), BitRemapDm::kLowByte));
    // Changes the image in place, so the model and the rows have to be fetched again after this
    // call.
    addOpaqueAlpha(*image);
    const auto* widened = dynamic_cast<const BitRemapDm*>(Pixa::Image::rep(*image)->dataModel());
    ASSERT_NE(widened, nullptr);
    EXPECT_TRUE(isGrayWithAlpha(*widened));
    EXPECT_EQ(widened->method(), BitRemapDm::kLowByte);
    std::unique_ptr<Pixa::RowProviderInterface> rows(
        Pixa::Image::rep(*image)->read(Pixa::Size(3, 1), Pixa::Offset(0, 0)));
    Pixa::DataBuffer row(rows->bytesPerRow());
    rows->getNextRow(row);
    std::vector<uint32_t> pixels(3);
    std::memcpy(pixels.data(), row.data(), 12);
    // These are the stored pixels before any reduction: 0x1234 gains 0xFFFF in its high half and
    // becomes 0xFFFF1234. The zero level becomes 0xFFFF0000, so the alpha does not depend on the
    // level.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFF1234u, 0xFFFFFFFFu, 0xFFFF0000u}));
}

}  // namespace
