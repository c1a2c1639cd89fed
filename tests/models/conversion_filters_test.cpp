/*
 * Runs the filters that turn rows of one colour model into another and checks rows, single pixel
 * values and output models against worked-out results. A source on the heap goes into a filter,
 * which takes ownership of it, pulls a source row for each row it delivers and describes its
 * output in a data model of its own. The choice of filter for each pair of models, chains of
 * filters and the filters that cannot convert have tests of their own. One test compares packed
 * bits with Pillow's and therefore needs Python and Pillow on the machine.
 */
#include "imaging/core/models/convert_bitonal_to.h"
#include "imaging/core/models/convert_gray_to.h"
#include "imaging/core/models/convert_model.h"
#include "imaging/core/models/convert_palette_to.h"
#include "imaging/core/models/convert_to_gray.h"
#include "imaging/core/models/convert_to_palette.h"
#include "imaging/core/models/convert_to_rgb.h"
#include "imaging/core/models/gray_to_bitonal.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/models/rgb_to_gray.h"

#include "../pipeline/fake_rows.h"
#include "imaging/core/values/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace Pixa;
using namespace PixaTest;
using DMA = DataModelAttributes;

namespace {

// Entries 2 and 3 share a colour but not an alpha, so both land on gray 10 and it matters which
// alpha is kept; entry 1 is blue and wholly clear.
const RgbColor kFour[4] = {{255, 0, 0, 255}, {0, 0, 255, 0}, {10, 10, 10, 255}, {10, 10, 10, 7}};

RgbPaletteModel fourColours()
{
    return RgbPaletteModel(4, kFour);
}

RgbGrayModel grayWithClearBlack()
{
    RgbGrayModel gray;
    gray.setTransparent(0);
    return gray;
}

// Paper (0, white) is transparent, ink (1, black) opaque.
BitonalModel bitonalWithClearWhite()
{
    BitonalModel bitonal;
    bitonal.setTransparent(0);
    return bitonal;
}

// The source is made with new because the filter it is given to deletes it. The flag behind
// deleted is set when that happens, so it has to outlive the source. An empty row will do where no
// row is pulled.
MemoryRows* oneRow(const DataModel& model, int width, Bytes row, bool* deleted = nullptr)
{
    return new MemoryRows(model, width, {std::move(row)}, deleted);
}

using Factory = std::function<RowProviderInterface*(RowProviderInterface*)>;

}  // namespace

TEST(ModelConversion, OneStepChoiceBetweenTheStandardModels)
{
    const RgbModel rgb;
    const RgbPaletteModel palette = fourColours();
    // Needs colours other than those of palette: with the same ones the pair would count as one
    // model and connect without a filter, as the end of the test shows.
    const RgbPaletteModel otherPalette(16);
    const RgbGrayModel gray;
    const BitonalModel bitonal;
    const DataModel* sources[4] = {&rgb, &palette, &gray, &bitonal};
    const DataModel* targets[4] = {&rgb, &otherPalette, &gray, &bitonal};
    // Rows: source; columns: target. Null: refused; &typeid(void): no filter.
    const std::type_info* none = &typeid(void);
    // Entries are compared with none as pointers, so typeid(void) is only a marker that no real
    // filter type can equal. RGB to bitonal is refused here since connect() takes a single step;
    // GrayToBitonal, further down, goes the two steps through gray by itself.
    const std::type_info* table[4][4] = {
        {none, nullptr, &typeid(RgbToGray), nullptr},
        {&typeid(ConvertPaletteTo), nullptr, &typeid(ConvertPaletteTo), nullptr},
        {&typeid(ConvertGrayTo), &typeid(ConvertGrayTo), none, &typeid(ConvertGrayTo)},
        {&typeid(ConvertBitonalTo), &typeid(ConvertBitonalTo), &typeid(ConvertBitonalTo), none},
    };
    const char* names[4] = {"rgb", "palette", "gray", "bitonal"};
    for (int s = 0; s < 4; ++s)
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(std::string(names[s]) + " to " + names[t]);
            PassFilter sink;
            auto* source = oneRow(*sources[s], 8, Bytes{});
            RowProviderInterface* in = source;
            // connect() takes in by reference and, where a conversion is needed, leaves the new
            // filter there, with the source behind it.
            const bool connected = sink.connect(in, targets[t]);
            if (!table[s][t]) {
                EXPECT_FALSE(connected);
                EXPECT_EQ(sink.numInputs(), 0);
                // A refusal leaves the source with the caller, so it is deleted here; in the other
                // branches sink owns what it was connected to.
                delete source;
                continue;
            }
            ASSERT_TRUE(connected);
            if (table[s][t] == none) {
                EXPECT_EQ(in, source);
                continue;
            }
            EXPECT_EQ(typeid(*in), *table[s][t]);
            EXPECT_TRUE(in->isValid());
            EXPECT_EQ(in->dataModel()->dataModelType(), targets[t]->dataModelType());
            EXPECT_EQ(in->size(), Size(8, 1));
        }

    // A palette of the same colours is the same model; alpha takes no part.
    RgbPaletteModel sameColours = fourColours();
    // Entry 1 is clear in palette and opaque here, the only difference between the two.
    sameColours.setOpaque(1);
    PassFilter sink;
    auto* source = oneRow(palette, 8, Bytes{});
    RowProviderInterface* in = source;
    ASSERT_TRUE(sink.connect(in, &sameColours));
    EXPECT_EQ(in, source);
}

TEST(ModelConversion, GrayFromRgbRoundsInDoublePrecision)
{
    // The values are those of the weights 0.299, 0.587 and 0.114: (100, 150, 200) gives 29.9 +
    // 88.05 + 22.8 = 140.75, rounded to 141. Blue 250 gives 28.5 and goes up to 29. Alpha plays no
    // part, so clear white is still 255.
    struct Case {
        RgbColor color;
        uint8_t gray;
    } cases[] = {
        {{255, 0, 0, 255}, 76},    {{0, 255, 0, 255}, 150},   {{0, 0, 255, 255}, 29},
        {{255, 255, 255, 0}, 255}, {{0, 0, 0, 255}, 0},       {{100, 150, 200, 255}, 141},
        {{128, 128, 128, 9}, 128}, {{1, 1, 1, 255}, 1},       {{0, 0, 250, 255}, 29},
        // 101.5 and 15.5 exactly, a hair below in double precision.
        {{0, 170, 15, 255}, 101},  {{8, 20, 12, 255}, 15},
    };
    const int width = int(std::size(cases));
    Bytes row;
    for (const Case& c : cases) {
        const Bytes pixel = rgbRow({c.color});
        row.insert(row.end(), pixel.begin(), pixel.end());
    }
    Bytes expected;
    for (const Case& c : cases)
        expected.push_back(c.gray);
    // The temporary filter lives until the end of the whole expression, long enough for nextRow(),
    // and takes its source along when it goes. RgbToGray and ConvertToGray must give the same row.
    EXPECT_EQ(nextRow(*std::make_unique<RgbToGray>(oneRow(RgbModel(), width, row)), width), expected);
    EXPECT_EQ(nextRow(*std::make_unique<ConvertToGray>(oneRow(RgbModel(), width, row), DMA::kRgbModel), width),
              expected);
    for (const Case& c : cases) {
        // Converting a single value needs no input, so the filter gets none.
        RgbToGray filter(nullptr);
        ImagePixel pixel(DMA::kRgb, c.color.word());
        filter.convertPixel(pixel);
        EXPECT_EQ(pixel, ImagePixel(DMA::kGray, c.gray));
    }
}

TEST(ModelConversion, RowsOfEveryFilter)
{
    // The most significant bit comes first: five pixels use the upper five bits, and the lower
    // three are filler.
    const Bytes bits = {0b10110000};  // 1 0 1 1 0
    // 127 and 128 lie on either side of the threshold between ink and paper, so these five levels
    // pack to 1 1 0 0 0.
    const Bytes levels = {0, 127, 128, 255, 200};
    struct Case {
        const char* name;
        Factory make;
        const DataModel* model;
        Bytes in;
        Bytes out;
        DMA::DataModelType type;
        int bitsUsed;
    };
    const RgbPaletteModel palette = fourColours();
    const RgbGrayModel clearBlack = grayWithClearBlack();
    const BitonalModel clearWhite = bitonalWithClearWhite();
    const RgbGrayModel gray;
    const BitonalModel bitonal;
    const Bytes indexes = {0, 1, 2, 3, 3};
    // RGB made from gray reports 32 used bits when the black level is clear, but 24 when the gray
    // is opaque and there is no alpha to carry. An ink bit of 1 becomes black in RGB and level 0
    // in gray, but entry 1 in a palette.
    const Case cases[] = {
        {"palette to rgb", [](auto in) { return new ConvertToRgb(in, DMA::kPaletteModel); }, &palette, indexes,
         rgbRow({kFour[0], kFour[1], kFour[2], kFour[3], kFour[3]}), DMA::kRgbModel, 32},
        {"gray to rgb", [](auto in) { return new ConvertToRgb(in, DMA::kGrayModel); }, &clearBlack, levels,
         rgbRow({{0, 0, 0, 0}, {127, 127, 127, 255}, {128, 128, 128, 255}, {255, 255, 255, 255},
                 {200, 200, 200, 255}}),
         DMA::kRgbModel, 32},
        {"bits to rgb", [](auto in) { return new ConvertToRgb(in, DMA::kBitonalModel); }, &clearWhite, bits,
         rgbRow({{0, 0, 0, 255}, {255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 0}}),
         DMA::kRgbModel, 32},
        {"palette as rgb", [](auto in) { return new ConvertPaletteTo(in, DMA::kRgbModel); }, &palette, indexes,
         rgbRow({kFour[0], kFour[1], kFour[2], kFour[3], kFour[3]}), DMA::kRgbModel, 32},
        {"palette as gray", [](auto in) { return new ConvertPaletteTo(in, DMA::kGrayModel); }, &palette,
         indexes, Bytes{76, 29, 10, 10, 10}, DMA::kGrayModel, 8},
        {"gray to palette", [](auto in) { return new ConvertToPalette(in, DMA::kGrayModel); }, &gray, levels,
         levels, DMA::kPaletteModel, 8},
        {"bits to palette", [](auto in) { return new ConvertToPalette(in, DMA::kBitonalModel); }, &bitonal,
         bits, Bytes{1, 0, 1, 1, 0}, DMA::kPaletteModel, 8},
        {"gray as rgb", [](auto in) { return new ConvertGrayTo(in, DMA::kRgbModel); }, &gray, levels,
         rgbRow({{0, 0, 0, 255}, {127, 127, 127, 255}, {128, 128, 128, 255}, {255, 255, 255, 255},
                 {200, 200, 200, 255}}),
         DMA::kRgbModel, 24},
        {"gray as palette", [](auto in) { return new ConvertGrayTo(in, DMA::kPaletteModel); }, &gray, levels,
         levels, DMA::kPaletteModel, 8},
        {"gray as bits", [](auto in) { return new ConvertGrayTo(in, DMA::kBitonalModel); }, &gray, levels,
         Bytes{0b11000000}, DMA::kBitonalModel, 1},
        {"palette to gray", [](auto in) { return new ConvertToGray(in, DMA::kPaletteModel); }, &palette,
         indexes, Bytes{76, 29, 10, 10, 10}, DMA::kGrayModel, 8},
        {"bits to gray", [](auto in) { return new ConvertToGray(in, DMA::kBitonalModel); }, &bitonal, bits,
         Bytes{0, 255, 0, 0, 255}, DMA::kGrayModel, 8},
        {"gray to bits", [](auto in) { return new GrayToBitonal(in); }, &gray, levels, Bytes{0b11000000},
         DMA::kBitonalModel, 1},
        {"bits as rgb", [](auto in) { return new ConvertBitonalTo(in, DMA::kRgbModel); }, &clearWhite, bits,
         rgbRow({{0, 0, 0, 255}, {255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 0}}),
         DMA::kRgbModel, 32},
        {"bits as palette", [](auto in) { return new ConvertBitonalTo(in, DMA::kPaletteModel); }, &bitonal,
         bits, Bytes{1, 0, 1, 1, 0}, DMA::kPaletteModel, 8},
        {"bits as gray", [](auto in) { return new ConvertBitonalTo(in, DMA::kGrayModel); }, &bitonal, bits,
         Bytes{0, 255, 0, 0, 255}, DMA::kGrayModel, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = oneRow(*c.model, 5, c.in);
        std::unique_ptr<RowProviderInterface> filter(c.make(source));
        ASSERT_TRUE(filter->isValid());
        EXPECT_EQ(filter->size(), Size(5, 1));
        EXPECT_EQ(filter->dataModel()->dataModelType(), c.type);
        EXPECT_EQ(filter->dataModel()->bitsUsed(), c.bitsUsed);
        EXPECT_EQ(filter->rowsRemaining(), 1);
        // Reads exactly as many bytes as are expected: 20 for RGB, 5 for gray or palette, 1 for
        // packed bits.
        EXPECT_EQ(nextRow(*filter, int(c.out.size())), c.out);
        EXPECT_EQ(filter->rowsRemaining(), 0);
        EXPECT_EQ(source->pulls, 1);
    }
}

TEST(ModelConversion, BitsUnpackOverTheWholeWidth)
{
    // Twenty pixels take two and a half bytes: only the upper 1010 of the third counts, and the
    // 0xff after it must not be read as pixels.
    const Bytes bits = {0b10000001, 0b01111110, 0b10100000, 0xff};
    const RgbColor w(255, 255, 255, 255), k(0, 0, 0, 255);
    const Bytes expected = rgbRow({k, w, w, w, w, w, w, k, w, k, k, k, k, k, k, w, k, w, k, w});
    for (int target : {0, 1}) {
        auto* source = oneRow(BitonalModel(), 20, bits);
        // The two branches make different types, and a conditional needs one: the cast brings both
        // to the interface.
        std::unique_ptr<RowProviderInterface> filter(target ? static_cast<RowProviderInterface*>(
                                                                  new ConvertBitonalTo(source, DMA::kRgbModel))
                                                            : new ConvertToRgb(source, DMA::kBitonalModel));
        // The eight spare bytes have room for two more pixels. A 21st pixel would come from a 0
        // bit, which is white, so writing it would leave 255 in byte 80 instead of 0.
        DataBuffer row(filter->bytesPerRow() + 8);
        filter->getNextRow(row);
        EXPECT_EQ(Bytes(row.data(), row.data() + 80), expected);
        EXPECT_EQ(row.data()[80], 0) << "nothing beyond the width";
    }
}

// Pillow's two-level conversion without dithering packs bits as these rows do, most
// significant first, at the same threshold; its set bits are white (levels from 128 on)
// where ours are ink, so ours are its bits complemented.
TEST(ModelConversion, PackedBitsMatchPillow)
{
    // 37 pixels end inside the fifth byte. The step of 53 is odd, so no level repeats, and the
    // levels fall on both sides of the threshold.
    Bytes levels;
    for (int i = 0; i < 37; ++i)
        levels.push_back(uint8_t((i * 53 + 90) % 256));
    std::string hex;
    for (uint8_t v : levels) {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", v);
        hex += text;
    }
    // The Python text stands in double quotes for the shell and uses single quotes inside; only
    // hex digits are put into it, so nothing needs escaping.
    const std::string command = "/usr/bin/python3 -c \"from PIL import Image; im = Image.frombytes('L', (37, 1), "
                                "bytes.fromhex('" + hex + "')); "
                                "print(im.convert('1', dither=Image.Dither.NONE).tobytes().hex())\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char answer[64] = {};
    const bool read = std::fgets(answer, sizeof answer, pipe) != nullptr;
    // pclose() waits for the command and returns its exit status, so a machine without Python at
    // that path or without Pillow fails the test here.
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    GrayToBitonal filter(oneRow(RgbGrayModel(), 37, levels));
    const Bytes packed = nextRow(filter, 5);
    std::string ours;
    // The first eight levels are 90, 143, 196, 249, 46, 99, 152 and 205, so our first byte is
    // 10001100, or 8c, and its complement 73. In the last byte the mask 0xF8 keeps the five real
    // pixels, because the complement would turn the filler bits into ones.
    for (size_t i = 0; i < packed.size(); ++i) {
        // The 3 bits after the 37th pixel are 0 in both.
        const uint8_t v = uint8_t(~packed[i] & (i + 1 < packed.size() ? 0xFF : 0xF8));
        char text[3];
        std::snprintf(text, sizeof text, "%02x", v);
        ours += text;
    }
    // fgets() keeps the line end that print() writes.
    EXPECT_EQ(ours + "\n", answer);
}

TEST(ModelConversion, EachDeliveredRowPullsOneInputRow)
{
    std::vector<Bytes> rows;
    // Gray of equal red, green and blue is that same value, so each output row tells which input
    // row it came from.
    for (int y = 0; y < 10; ++y)
        rows.push_back(rgbRow({{uint8_t(y), uint8_t(y), uint8_t(y), 255}}));
    auto* source = new MemoryRows(RgbModel(), 1, rows);
    Pixa::ConvertToGray filter(source, DMA::kRgbModel);
    const std::vector<Bytes> out = pullAll(filter);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(source->pulls, 10);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(out[size_t(y)][0], y);
}

TEST(ModelConversion, OutputModelsCarryTheSourcesTransparency)
{
    // Cloning lets the model be looked at after the filter, and the source it owns, have been
    // deleted at the closing brace.
    auto model = [](RowProviderInterface* filter) {
        std::unique_ptr<RowProviderInterface> owned(filter);
        return std::unique_ptr<DataModel>(owned->dataModel()->clone());
    };
    // The cast to a reference throws if the filter describes another kind of model, so a wrong
    // type fails the test instead of being read as a gray model.
    auto grayAlpha = [](const std::unique_ptr<DataModel>& m, int level) {
        return int(dynamic_cast<const RgbGrayModel&>(*m).alpha(uint8_t(level)));
    };
    auto entryAlpha = [](const std::unique_ptr<DataModel>& m, int entry) {
        return int(dynamic_cast<const RgbPaletteModel&>(*m).alpha(uint8_t(entry)));
    };
    const RgbGrayModel clearBlack = grayWithClearBlack();
    const BitonalModel clearWhite = bitonalWithClearWhite();

    EXPECT_EQ(model(new ConvertGrayTo(oneRow(clearBlack, 1, {}), DMA::kRgbModel))->bitsUsed(), 32);
    EXPECT_EQ(model(new ConvertGrayTo(oneRow(RgbGrayModel(), 1, {}), DMA::kRgbModel))->bitsUsed(), 24);
    const RgbColor opaque[2] = {{1, 2, 3, 255}, {4, 5, 6, 255}};
    EXPECT_EQ(model(new ConvertPaletteTo(oneRow(RgbPaletteModel(2, opaque), 1, {}), DMA::kRgbModel))->bitsUsed(), 24);

    // Entries map to levels 76, 29, 10 and 10; the later entry of level 10 wins.
    for (auto* filter : {static_cast<RowProviderInterface*>(new ConvertPaletteTo(oneRow(fourColours(), 1, {}),
                                                                                   DMA::kGrayModel)),
                         static_cast<RowProviderInterface*>(new ConvertToGray(oneRow(fourColours(), 1, {}),
                                                                                DMA::kPaletteModel))}) {
        const auto m = model(filter);
        for (int level = 0; level < 256; ++level) {
            // Level 29 comes from the clear blue, and level 10 takes 7 from entry 3 over the 255
            // of entry 2. Level 76, from the opaque red, and the levels that no entry maps to are
            // opaque.
            const int expected = level == 29 ? 0 : level == 10 ? 7 : 255;
            ASSERT_EQ(grayAlpha(m, level), expected) << "level " << level;
        }
    }

    // Paper is bit 0 and becomes level 255, so the clear alpha has to move with it from 0 to 255;
    // in a palette it stays at entry 0.
    EXPECT_EQ(grayAlpha(model(new ConvertToGray(oneRow(clearWhite, 1, {}), DMA::kBitonalModel)), 255), 0);
    EXPECT_EQ(grayAlpha(model(new ConvertBitonalTo(oneRow(clearWhite, 1, {}), DMA::kGrayModel)), 255), 0);
    EXPECT_EQ(entryAlpha(model(new ConvertToPalette(oneRow(clearWhite, 1, {}), DMA::kBitonalModel)), 0), 0);
    EXPECT_EQ(entryAlpha(model(new ConvertBitonalTo(oneRow(clearWhite, 1, {}), DMA::kPaletteModel)), 0), 0);
    // ConvertGrayTo carries the clear level into the palette, whereas ConvertToPalette, checked
    // last, drops it from a gray source. Callers that need the transparency cannot exchange the
    // two.
    EXPECT_EQ(entryAlpha(model(new ConvertGrayTo(oneRow(clearBlack, 1, {}), DMA::kPaletteModel)), 0), 0);
    // Black, the clear level, is ink: bit 1.
    EXPECT_EQ(grayAlpha(model(new ConvertGrayTo(oneRow(clearBlack, 1, {}), DMA::kBitonalModel)), 1), 0);
    EXPECT_EQ(grayAlpha(model(new GrayToBitonal(oneRow(clearBlack, 1, {}))), 1), 0);
    EXPECT_EQ(entryAlpha(model(new ConvertToPalette(oneRow(clearBlack, 1, {}), DMA::kGrayModel)), 0), 255)
        << "a gray palette is opaque";
}

TEST(ModelConversion, PixelValuesConvertAlongWithTheRows)
{
    const RgbGrayModel clearBlack = grayWithClearBlack();
    const BitonalModel clearWhite = bitonalWithClearWhite();
    // A value that is not of the filter's input type stays as it is: the first case hands gray to
    // an RGB filter, another hands RGB to a gray one. Level 0 of the clear gray gives RGB word 0,
    // as all four channels are 0.
    struct Case {
        const char* name;
        Factory make;
        // Null stands for the palette made from kFour.
        const DataModel* model;
        ImagePixel in;
        ImagePixel out;
    } cases[] = {
        {"rgb to gray leaves gray", [](auto in) { return new RgbToGray(in); }, &clearBlack, {DMA::kGray, 5},
         {DMA::kGray, 5}},
        {"palette to rgb", [](auto in) { return new ConvertToRgb(in, DMA::kPaletteModel); }, nullptr,
         {DMA::kPalette, 1}, {DMA::kRgb, kFour[1].word()}},
        {"gray to rgb", [](auto in) { return new ConvertToRgb(in, DMA::kGrayModel); }, &clearBlack, {DMA::kGray, 0},
         {DMA::kRgb, 0}},
        {"rgb stays rgb", [](auto in) { return new ConvertToRgb(in, DMA::kGrayModel); }, &clearBlack, {DMA::kRgb, 7},
         {DMA::kRgb, 7}},
        {"palette as gray", [](auto in) { return new ConvertPaletteTo(in, DMA::kGrayModel); }, nullptr,
         {DMA::kPalette, 0}, {DMA::kGray, 76}},
        {"palette as rgb", [](auto in) { return new ConvertPaletteTo(in, DMA::kRgbModel); }, nullptr,
         {DMA::kPalette, 3}, {DMA::kRgb, kFour[3].word()}},
        {"bit to palette", [](auto in) { return new ConvertToPalette(in, DMA::kBitonalModel); }, &clearWhite,
         {DMA::kBitonal, 1}, {DMA::kPalette, 1}},
        {"gray as rgb", [](auto in) { return new ConvertGrayTo(in, DMA::kRgbModel); }, &clearBlack, {DMA::kGray, 9},
         {DMA::kRgb, RgbColor(9, 9, 9, 255).word()}},
        {"gray as palette", [](auto in) { return new ConvertGrayTo(in, DMA::kPaletteModel); }, &clearBlack,
         {DMA::kGray, 9}, {DMA::kPalette, 9}},
        {"127 as bit", [](auto in) { return new ConvertGrayTo(in, DMA::kBitonalModel); }, &clearBlack,
         {DMA::kGray, 127}, {DMA::kBitonal, 1}},
        {"128 as bit", [](auto in) { return new ConvertGrayTo(in, DMA::kBitonalModel); }, &clearBlack,
         {DMA::kGray, 128}, {DMA::kBitonal, 0}},
        {"127 to bit", [](auto in) { return new GrayToBitonal(in); }, &clearBlack, {DMA::kGray, 127},
         {DMA::kBitonal, 1}},
        {"128 to bit", [](auto in) { return new GrayToBitonal(in); }, &clearBlack, {DMA::kGray, 128},
         {DMA::kBitonal, 0}},
        {"palette to gray", [](auto in) { return new ConvertToGray(in, DMA::kPaletteModel); }, nullptr,
         {DMA::kPalette, 1}, {DMA::kGray, 29}},
        {"bit to gray", [](auto in) { return new ConvertToGray(in, DMA::kBitonalModel); }, &clearWhite,
         {DMA::kBitonal, 1}, {DMA::kGray, 0}},
        {"bit as rgb", [](auto in) { return new ConvertBitonalTo(in, DMA::kRgbModel); }, &clearWhite,
         {DMA::kBitonal, 1}, {DMA::kRgb, RgbColor(0, 0, 0, 255).word()}},
        {"bit as palette", [](auto in) { return new ConvertBitonalTo(in, DMA::kPaletteModel); }, &clearWhite,
         {DMA::kBitonal, 0}, {DMA::kPalette, 0}},
        {"bit as gray", [](auto in) { return new ConvertBitonalTo(in, DMA::kGrayModel); }, &clearWhite,
         {DMA::kBitonal, 0}, {DMA::kGray, 255}},
    };
    const RgbPaletteModel palette = fourColours();
    for (const Case& c : cases) {
        // No row is pulled here, so the source needs no data.
        std::unique_ptr<RowProviderInterface> filter(c.make(oneRow(c.model ? *c.model : palette, 1, {})));
        ImagePixel pixel = c.in;
        dynamic_cast<ImageFilter&>(*filter).convertColor(pixel);
        EXPECT_EQ(pixel, c.out) << c.name;
    }
}

TEST(ModelConversion, ChainsConvertStepByStep)
{
    // RGB reaches bitonal only through gray: the filter builds the step before itself.
    auto* source = oneRow(RgbModel(), 3, rgbRow({{255, 255, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}}));
    GrayToBitonal filter(source);
    ASSERT_TRUE(filter.isValid());
    EXPECT_NE(dynamic_cast<RgbToGray*>(filter.input(0)), nullptr);
    // Gray levels 255, 150 and 76 become bits 0, 0 and 1, packed from the top.
    EXPECT_EQ(nextRow(filter, 1), Bytes{0b00100000}) << "only red (gray 76) is dark";
    ImagePixel pixel(DMA::kRgb, RgbColor(0, 255, 0, 255).word());
    // convertColor() takes the value through the earlier step too: green becomes gray 150 in
    // RgbToGray and then bit 0.
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, ImagePixel(DMA::kBitonal, 0));
}

TEST(ConvertModel, BringsInputsToModelsThatInterpolate)
{
    const RgbGrayModel clearBlack = grayWithClearBlack();
    struct Case {
        const char* name;
        // The temporaries in the table live as long as the array, because braces around an
        // aggregate prolong what its reference members bind to. With a constructor in Case they
        // would be gone before the loop.
        const DataModel& model;
        bool keepAlpha;
        DMA::DataModelType type;
        int bitsUsed;
    } cases[] = {
        {"bitonal", BitonalModel(), true, DMA::kGrayModel, 8},
        {"gray", RgbGrayModel(), true, DMA::kGrayModel, 8},
        {"clear gray, alpha dropped", clearBlack, false, DMA::kGrayModel, 8},
        {"clear gray, alpha kept", clearBlack, true, DMA::kRgbModel, 32},
        {"palette", fourColours(), false, DMA::kRgbModel, 32},
        {"rgb", RgbModel(24), false, DMA::kRgbModel, 24},
        {"generic", DataModel(DMA::kSixteenBit, 12), false, DMA::kGeneric, 12},
    };
    // Averaging palette numbers or bits would give meaningless pixels, so those become RGB and
    // gray. Gray holds alpha per level and not per pixel, so a gray with a clear level goes to RGB
    // when alpha is kept. RGB and generic models pass as they are.
    for (const Case& c : cases) {
        auto* source = oneRow(c.model, 2, Bytes{0, 0, 0, 0, 0, 0, 0, 0});
        ConvertModel filter(source, c.keepAlpha);
        ASSERT_TRUE(filter.isValid()) << c.name;
        EXPECT_EQ(filter.dataModel()->dataModelType(), c.type) << c.name;
        EXPECT_EQ(filter.dataModel()->bitsUsed(), c.bitsUsed) << c.name;
        EXPECT_EQ(filter.size(), Size(2, 1));
        EXPECT_EQ(pullAll(filter).size(), 1u);
        EXPECT_EQ(source->pulls, 1);
    }
    const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four 16-bit samples fill the eight bytes, which must come through untouched.
    ConvertModel plain(oneRow(DataModel(DMA::kSixteenBit, 16), 4, row), false);
    EXPECT_EQ(nextRow(plain, 8), row);
}

// A filter that cannot convert its input must not look as if it could: it is not valid,
// delivers nothing, claims no colour model, and still deletes the input it was given.
TEST(ModelConversion, FiltersThatCannotConvertDeliverNothing)
{
    const DataModel generic(DMA::kEightBit, 8);
    const RgbModel rgb;
    const RgbGrayModel gray;
    const RgbPaletteModel palette = fourColours();
    // Three kinds of failure are listed: no input, an input whose model is not one the filter was
    // told to expect, and a pair the filter does not offer, such as gray to gray.
    struct Case {
        const char* name;
        Factory make;
        const DataModel* model;  // null: no input at all
    } cases[] = {
        {"no input", [](auto in) { return new RgbToGray(in); }, nullptr},
        {"no input, conversion", [](auto in) { return new ConvertModel(in, true); }, nullptr},
        {"generic to gray", [](auto in) { return new RgbToGray(in); }, &generic},
        {"rgb to bitonal", [](auto in) { return new ConvertBitonalTo(in, DMA::kGrayModel); }, &rgb},
        {"rgb said to be gray", [](auto in) { return new ConvertToPalette(in, DMA::kGrayModel); }, &rgb},
        {"rgb said to be palette", [](auto in) { return new ConvertToRgb(in, DMA::kPaletteModel); }, &rgb},
        {"rgb to rgb", [](auto in) { return new ConvertToRgb(in, DMA::kRgbModel); }, &rgb},
        {"palette to bitonal", [](auto in) { return new ConvertPaletteTo(in, DMA::kBitonalModel); }, &palette},
        {"gray to gray", [](auto in) { return new ConvertGrayTo(in, DMA::kGrayModel); }, &gray},
        {"gray said to be rgb", [](auto in) { return new ConvertToGray(in, DMA::kRgbModel); }, &gray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool deleted = false;
        MemoryRows* source = c.model ? oneRow(*c.model, 4, Bytes{}, &deleted) : nullptr;
        std::unique_ptr<RowProviderInterface> filter(c.make(source));
        EXPECT_FALSE(filter->isValid());
        EXPECT_EQ(filter->rowsRemaining(), 0);
        EXPECT_EQ(filter->size(), Size(0, 0));
        // A null model passes this as well as a plain one: what is excluded is a model that claims
        // to describe colours.
        EXPECT_EQ(dynamic_cast<const ColorModelInterface*>(filter->dataModel()), nullptr);
        DataBuffer row(64);
        // 42 is a marker: a filter that wrote or cleared the row would change it.
        row.data()[0] = 42;
        filter->getNextRow(row);
        EXPECT_EQ(row.data()[0], 42);
        EXPECT_TRUE(!source || source->pulls == 0);
        ImagePixel pixel(DMA::kRgb, 99);
        dynamic_cast<ImageFilter&>(*filter).convertColor(pixel);
        EXPECT_EQ(pixel, ImagePixel(DMA::kRgb, 99));
        // Deletes the filter before the flag is read. From here on source may dangle, so it is
        // only compared with null and not read.
        filter.reset();
        EXPECT_EQ(deleted, source != nullptr);
    }
}

TEST(ModelConversion, InvalidInputsMakeInvalidFilters)
{
    auto* source = oneRow(RgbGrayModel(), 4, Bytes{});
    source->valid = false;
    ConvertGrayTo filter(source, DMA::kRgbModel);
    EXPECT_FALSE(filter.isValid());

    // An input that cannot even describe itself: the error goes on, the input goes with it.
    auto* unready = new PassFilter;
    // The constructor throws, so the destructor of broken never runs and the input has to be
    // deleted on the way out; the test must not delete unready as well.
    PixaExceptionPtr e = catchPixa([&] { ConvertGrayTo broken(unready, DMA::kRgbModel); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), ImageFilter::kNotInitialised);
}
