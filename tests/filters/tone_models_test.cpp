// Every tone and colour filter over every data model: valid where its table accepts the
// model and invalid elsewhere, and where valid the same rows whether its input comes from
// memory or out of a tiled image read under a tiny memory budget.
#include "imaging/core/image/image.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/internal/equalize.h"
#include "imaging/filters/internal/merge_filter.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/internal/tonal_adjust.h"
#include "imaging/filters/library/color_adjust.h"
#include "imaging/filters/library/combine_filters.h"
#include "imaging/filters/library/display_filters.h"
#include "imaging/filters/library/gradient.h"
#include "tests/filters/tone_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>

using namespace Pixa;
using namespace PixaFilters;
using namespace InternalFilters;
using namespace PixaTest;

namespace {

using DMA = DataModelAttributes;
using MakeInput = std::function<RowProviderInterface*()>;

// The smallest tiles the model takes, and an extent of a few of them: read back through
// tiles rather than from memory.
DMA::TileSize smallestTiles(const DataModel& model)
{
    // The codes are tried in ascending order, so the first one the model takes is returned. If
    // none up to kTile1024 fits, the default code is handed back rather than an error.
    for (int code = DMA::kTile64; code <= DMA::kTile1024; ++code)
        if (model.isCompatibleTileSize(DMA::TileSize(code)))
            return DMA::TileSize(code);
    return DMA::kTileDefault;
}

Size tiledExtent(const DataModel& model)
{
    // With 64-pixel tiles the extent is 2 * 64 + 13 = 141 by 3 * 64 + 5 = 197, so the last column
    // and row of tiles are only partly covered. For tile edges that are multiples of 8 the width
    // leaves 5 pixels over, which ends one-bit rows inside a byte. The height stays 197 whatever
    // the tile size.
    int edge = 0, unused = 0;
    DMA::tileSize(smallestTiles(model), edge, unused);
    return Size(2 * edge + 13, 3 * 64 + 5);
}

// The name is also the key looked up in FilterCase::accepts, so the two spellings must agree. Each
// call of the function allocates a new model that the caller owns.
struct ModelCase {
    const char* name;
    std::function<DataModel*()> model;
};

std::vector<RgbColor> rampPalette()
{
    std::vector<RgbColor> colors;
    // Entry 100 is (100, 155, 50). Red equals the index, so no two entries are the same, and i
    // never equals 255 - i, so no entry is gray.
    for (int i = 0; i < 256; ++i)
        colors.emplace_back(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255);
    return colors;
}

const ModelCase kModels[] = {
    {"bitonal", [] { return new BitonalModel(); }},
    {"gray", [] { return new RgbGrayModel(); }},
    {"palette", [] { return new RgbPaletteModel(256, rampPalette().data()); }},
    {"rgb", [] { return new RgbModel(); }},
    {"sixteen", [] { return new DataModel(DMA::kSixteenBit, 16); }},
};

// Noise rows of the model; alpha bytes of RGB are noise too.
RowProviderInterface* noiseRows(const DataModel& model, uint32_t seed)
{
    const Size size = tiledExtent(model);
    // The lambda keeps a reference to the model, not a copy, so the model must outlive the
    // returned provider. The byte count is rounded up: 141 one-bit pixels need (141 + 7) / 8 = 18
    // bytes.
    return new GeneratedRows(model, size, [&model, seed, width = size.width](int y, uint8_t* row) {
        const int bytes = (width * DMA::bitsPerPixel(model.basicPixelType()) + 7) / 8;
        for (int i = 0; i < bytes; ++i)
            row[i] = noise(uint32_t(i), uint32_t(y), seed);
        // For 141 one-bit pixels the remainder is 5, and the mask 0xFF << 3 keeps the five high
        // bits of byte 17, clearing the noise past the last pixel.
        if (width % 8 && model.basicPixelType() == DMA::kOneBit)
            row[width / 8] &= uint8_t(0xFF << (8 - width % 8));
    });
}

// The pixels of each row: a row's padding, and the bits past the last pixel of a one-bit
// row, hold whatever the buffer held before.
std::vector<Bytes> pixelsOf(RowProviderInterface& provider)
{
    const int bits = DMA::bitsPerPixel(provider.dataModel()->basicPixelType());
    const int64_t width = provider.size().width;
    std::vector<Bytes> rows = cropped(pullAll(provider), size_t((width * bits + 7) / 8));
    // A remainder implies that width * bits is at least 1, so every cropped row has a last byte
    // for back() to reach.
    if ((width * bits) % 8)
        for (Bytes& row : rows)
            row.back() &= uint8_t(0xFF << (8 - (width * bits) % 8));
    return rows;
}

// make receives two input makers instead of two providers, so a filter calls only those it needs
// and no unused provider is left to delete. Running the same entry with makers over memory and
// over tiles builds the same filter twice.
struct FilterCase {
    const char* name;
    std::function<RowProviderInterface*(const MakeInput&, const MakeInput&)> make;
    std::set<std::string> accepts;
};

const std::set<std::string> kAll = {"bitonal", "gray", "palette", "rgb", "sixteen"};
const std::set<std::string> kColours = {"bitonal", "gray", "palette", "rgb"};

std::vector<FilterCase> filterCases()
{
    // Static, because the Equalize lambda still reaches the array after this function has
    // returned. The counts run from 1 to 7 in turn, so no level is empty.
    static unsigned int histogram[256];
    for (int i = 0; i < 256; ++i)
        histogram[i] = unsigned(i % 7 + 1);
    return {
        {"BitwiseCombine", [](auto& a, auto& b) { return new BitwiseCombine(a(), b(), BitwiseCombine::kXor); }, kAll},
        {"BlendedCombine", [](auto& a, auto& b) { return new BlendedCombine(a(), b(), 100); }, kColours},
        {"Brightness",
         [](auto& a, auto&) {
             BrightnessAdjuster brightness;
             brightness.setBrightness(3, 40);
             return new ColorAdjustFilter(a(), brightness);
         },
         kAll},
        {"Gamma",
         [](auto& a, auto&) {
             GammaAdjuster gamma;
             gamma.setGamma(1.8);
             return new ColorAdjustFilter(a(), gamma);
         },
         kAll},
        {"FadeToColor", [](auto& a, auto&) { return new FadeToColor(a(), 30, RgbColor(255, 0, 0)); },
         {"gray", "palette", "rgb"}},
        {"RgbaTransparency",
         [](auto& a, auto&) {
             const RgbColor keys[] = {RgbColor(0, 0, 0), RgbColor(255, 255, 255)};
             return new RgbaTransparency(a(), 2, keys);
         },
         kColours},
        {"Threshold", [](auto& a, auto&) { return new Threshold(a(), 100); }, kColours},
        {"Equalize", [](auto& a, auto&) { return new Equalize(a(), kAllChannels, 256, histogram); }, {"gray", "rgb"}},
        {"Invert", [](auto& a, auto&) { return new Invert(a()); }, kAll},
        {"SetPalette",
         [](auto& a, auto&) { return new SetPalette(a(), RgbPaletteModel(256, rampPalette().data())); },
         {"gray", "palette"}},
        {"BitonalToRgb",
         [](auto& a, auto&) { return new BitonalToRgb(a(), RgbColor(1, 2, 3, 4), RgbColor(5, 6, 7, 8)); },
         {"bitonal", "gray"}},
        {"MergeFilter",
         [](auto& a, auto& b) {
             // The first input is made before the merge because its size sets the merge's: from
             // 141 by 197 comes 121 by 207. Offsets of both signs are used for the two inputs.
             RowProviderInterface* first = a();
             const Size size = first->size();
             auto* merge = new MergeFilter(Size(size.width - 20, size.height + 10), std::make_unique<RgbModel>().get(),
                                           ImagePixel(DMA::kRgb, RgbColor(9, 9, 9, 255).word()));
             // addInput answering false leaves the input with the caller, so it is deleted here;
             // once accepted it is the merge's and must not be deleted as well.
             for (auto [input, x, y] : {std::tuple(first, -7, 3), std::tuple(b(), 40, -11)})
                 if (!merge->addInput(input, x, y))
                     delete input;
             return merge;
         },
         kColours},
    };
}

class ToneModelsTest : public ::testing::Test {
protected:
    // Order matters: a session left by another test is ended first, and the memory limit is set on
    // the current session, which exists only after createSession.
    void SetUp() override
    {
        destroySession();
        createSession(m_folder.path().c_str());
        PIXASession::current()->setMemoryLimit(1);
    }
    void TearDown() override { destroySession(); }

private:
    TemporaryFolder m_folder;
};

TEST_F(ToneModelsTest, EachFilterTakesTheModelsOfItsTableAndReadsTilesAsItReadsMemory)
{
    for (const FilterCase& filter : filterCases()) {
        for (const ModelCase& m : kModels) {
            SCOPED_TRACE(std::string(filter.name) + " over " + m.name);
            const std::unique_ptr<DataModel> model(m.model());
            const bool accepted = filter.accepts.count(m.name) > 0;

            // Filters take over their inputs, so each call makes a new provider. The different
            // seeds keep the two inputs apart: with equal inputs the XOR of BitwiseCombine would
            // be zero everywhere, and an input used twice would go unnoticed.
            const MakeInput first = [&] { return noiseRows(*model, 1); };
            const MakeInput second = [&] { return noiseRows(*model, 2); };
            const std::unique_ptr<RowProviderInterface> fromMemory(filter.make(first, second));
            EXPECT_EQ(fromMemory->isValid(), accepted);
            if (!accepted)
                continue;

            // The same pixels paged into tiled images of 64-pixel tiles.
            Image firstImage(noiseRows(*model, 1), smallestTiles(*model));
            Image secondImage(noiseRows(*model, 2), smallestTiles(*model));
            // The returned maker holds only a pointer to the image's rep, so both images must
            // outlive the filter; they are declared before fromTiles and thus destroyed after it.
            auto readOf = [](Image& image) {
                ImageRep* rep = Image::rep(image);
                return MakeInput([rep] { return rep->read(rep->size(), Offset(0, 0), 4); });
            };
            const std::unique_ptr<RowProviderInterface> fromTiles(filter.make(readOf(firstImage), readOf(secondImage)));
            ASSERT_TRUE(fromTiles->isValid());
            EXPECT_EQ(fromTiles->size(), fromMemory->size());
            EXPECT_EQ(*fromTiles->dataModel(), *fromMemory->dataModel());
            const std::vector<Bytes> expected = pixelsOf(*fromMemory);
            // Without this count two empty results would compare equal and the filter would pass
            // without delivering a row.
            EXPECT_EQ(expected.size(), size_t(fromMemory->size().height));
            EXPECT_TRUE(pixelsOf(*fromTiles) == expected);
        }
    }
}

TEST_F(ToneModelsTest, GradientsMakeGrayAndRgbImages)
{
    const RgbColor stops[] = {RgbColor(0, 0, 255, 255), RgbColor(255, 255, 0, 255), RgbColor(0, 90, 0, 255)};
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        const std::unique_ptr<DataModel> model(m.model());
        const bool accepted = std::string(m.name) == "gray" || std::string(m.name) == "rgb";
        LinearGradient linear(Size(300, 200), model.get(), Offset(10, 10), Offset(250, 170), 1, 3, stops);
        RectangularGradient rectangle(Size(300, 200), model.get(), Offset(150, 100), Offset(20, 30), 2, 3, stops);
        EXPECT_EQ(linear.isValid(), accepted);
        EXPECT_EQ(rectangle.isValid(), accepted);
        if (!accepted)
            continue;
        // Paged into a tiled image and read back, the rows are the gradient's own.
        const std::vector<Bytes> direct = pullAll(linear);
        // A second gradient with the same arguments feeds the image, because the rows of the first
        // were already pulled for the comparison.
        Image image(new LinearGradient(Size(300, 200), model.get(), Offset(10, 10), Offset(250, 170), 1, 3, stops),
                    smallestTiles(*model));
        ImageRep* rep = Image::rep(image);
        const std::unique_ptr<RowProviderInterface> rows(rep->read(rep->size(), Offset(0, 0), 4));
        EXPECT_TRUE(pullAll(*rows) == direct);
    }
}

}  // namespace
