// Pasting and blending rows into tiled images: the eight orientations at any offset, with
// ample and with starved memory; transparency; blends; sources with spans; conversion to
// the image's model; progress and cancelling; and the refusals.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/static_image.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <string>

using namespace Pixa;
using namespace ImageTest;

namespace {

constexpr auto kEight = DataModelAttributes::kEightBit;

// A picture that differs from the image's own pattern everywhere.
Picture sourcePicture(int width, int height, int bits)
{
    // The shifted coordinates take the values from another part of the pattern than the same
    // position in an image would: source pixel (0, 0) holds patternAt(1000, 3000).
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = patternAt(x + 1000, y + 3000, bits);
    return picture;
}

bool everyThirdTileBlank(int tileRow, int tileColumn)
{
    // Leaves out tiles (0, 0), (1, 2), (2, 1), (0, 3) and so on: one in every three neighbours
    // along a row or a column. A paste over several tiles thus meets tiles with written pixels as
    // well as tiles that still hold the clear value.
    return (tileRow + tileColumn) % 3 == 0;
}

class PasteOrientations : public SessionTest, public ::testing::WithParamInterface<ModelCase> {};

// Each combination of memory limit, orientation and offset is checked twice: the whole image
// against the reference picture, which also catches pixels changed outside the region, and then
// the region read back in the orientation it was pasted in, which must return the source.
TEST_P(PasteOrientations, MatchTheReferenceAndReadBackInTheSameCode)
{
    const ModelCase& c = GetParam();
    // makeModel hands out a raw pointer that the caller has to delete. The model is declared ahead
    // of the images built from it and so outlives them.
    const std::unique_ptr<DataModel> model(c.makeModel());
    const int bits = bitsOf(model->basicPixelType());
    int edge = 0;
    int unused = 0;
    DataModelAttributes::tileSize(c.tileSize, edge, unused);
    // Both source sides are derived from the shorter image side so that the source fits upright
    // and transposed. A shorter side of 280 gives 153 by 98; the width stays within the image from
    // a shorter side of 25 upwards.
    const int shorter = std::min(c.imageSize.width, c.imageSize.height);
    const Size sourceSize(shorter / 2 + 13, shorter / 3 + 5);
    // The width is the longer side, as shorter / 2 + 13 exceeds shorter / 3 + 5, and the offsets
    // below reserve it in both directions. With an edge of 128, an image of 300 by 280 and a
    // source of 153 by 98, the second offset is (121, 61).
    const int longest = sourceSize.width;
    // Offsets at the origin and just before a tile edge, so that the region crosses
    // tiles both ways; transposed regions fit as well.
    const Offset offsets[] = {
        {0, 0},
        {std::min(edge - 7, c.imageSize.width - longest), std::min(edge / 2 - 3, c.imageSize.height - longest)},
    };
    const Picture source = sourcePicture(sourceSize.width, sourceSize.height, bits);
    for (const bool starved : {false, true}) {
        // A limit of 1 in place of 51200 may change how the paste gets its memory but not the
        // resulting pixels, so both runs share the same expectations.
        session->setMemoryLimit(starved ? 1 : 51200);
        for (int orientation = 0; orientation < 8; ++orientation) {
            for (const Offset& offset : offsets) {
                SCOPED_TRACE(::testing::Message() << "starved " << starved << " orientation " << orientation
                                                  << " at " << offset.x << "," << offset.y);
                // A new image for every round, because the blank tiles must be untouched again
                // before the next paste.
                Image image(c.imageSize, model.get(), ImagePixel(model->pixelType(), c.clearValue), c.tileSize);
                TiledImage& tiled = tiledOf(image);
                Picture expected = writePattern(tiled, c.clearValue, everyThirdTileBlank);
                // The image takes over the rows and deletes them, so the source is wrapped anew
                // for each paste.
                tiled.paste(new PictureRows(*model, source), offset, orientation);
                placeOriented(expected, source, offset.x, offset.y, orientation);
                EXPECT_EQ(readImage(tiled), expected);
                // A read takes its size in image coordinates. Orientations below 4 are transposed,
                // so a source of 153 by 98 covers 98 by 153 pixels there.
                const Size covered =
                    orientation < 4 ? Size(sourceSize.height, sourceSize.width) : sourceSize;
                std::unique_ptr<RowProviderInterface> back(tiled.read(covered, offset, orientation));
                EXPECT_EQ(readAll(*back, bits), source);
            }
        }
    }
}

// The generator names each instance after its case. GoogleTest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, PasteOrientations, ::testing::ValuesIn(modelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using PasteTest = SessionTest;

// A model of 8-bit gray whose levels 10 and 200 are transparent.
RgbGrayModel grayWithHoles()
{
    RgbGrayModel gray;
    // Every level is set first and the two holes after it; in the other order the loop would make
    // them opaque again.
    for (int level = 0; level < 256; ++level)
        gray.setOpaque(uint8_t(level));
    gray.setTransparent(10);
    gray.setTransparent(200);
    return gray;
}

// Pastes source into a tiled image and into a static one over the same pattern, and
// returns both results.
std::pair<Picture, Picture> pasteIntoBoth(const DataModel& model, const Picture& background, const Picture& source,
                                          const Offset& offset, bool transparent)
{
    const int bits = bitsOf(model.basicPixelType());
    // The static image gets this model as a raw pointer. The owner is declared before the image
    // and so is destroyed after it.
    DataModel* imageModel = model.clone();
    const std::unique_ptr<DataModel> owned(imageModel);
    Image tiledImage(new PictureRows(model, background), DataModelAttributes::kTileDefault);
    tiledImage.paste(new PictureRows(model, source), offset, transparent);
    // A packed row can be longer than its pixels need, so row addresses below are computed from
    // this value and not from the width.
    const int rowBytes = DataModelAttributes::bytesPerRow(background.width, model.basicPixelType());
    std::vector<unsigned char> pixels(size_t(rowBytes) * size_t(background.height));
    for (int y = 0; y < background.height; ++y)
        for (int x = 0; x < background.width; ++x)
            setPixel(pixels.data() + size_t(y) * size_t(rowBytes), x, bits, background.at(x, y));
    // The buffer, like the model, is declared before the image that is built on it and must stay
    // alive as long as that image.
    Image staticImage(pixels.data(), Size(background.width, background.height), imageModel);
    staticImage.paste(new PictureRows(model, source), offset, transparent);
    return {readImage(*Image::rep(tiledImage)), readImage(*Image::rep(staticImage))};
}

TEST_F(PasteTest, TransparentLevelsOfGrayAndPaletteSourcesKeepTheImage)
{
    // Set up like the gray model, with 10 and 200 as the transparent indexes, so that one source
    // and one expectation serve both models.
    RgbPaletteModel palette(256);
    for (int index = 0; index < 256; ++index)
        palette.setOpaque(uint8_t(index));
    palette.setTransparent(10);
    palette.setTransparent(200);
    const RgbGrayModel gray = grayWithHoles();
    for (const DataModel* model : {static_cast<const DataModel*>(&gray), static_cast<const DataModel*>(&palette)}) {
        const Picture background(300, 200, 77);
        Picture source(150, 90);
        // Diagonals alternate between the two transparent values and an ordinary one: row 0 begins
        // 10, 200, 2. Runs of kept and written pixels are therefore very short.
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                source.at(x, y) = (x + y) % 3 == 0 ? 10 : (x + y) % 3 == 1 ? 200 : uint64_t(x % 250);
        Picture expected = background;
        // The predicate goes by value, not by diagonal, since x % 250 is itself 10 in column 10
        // and such a pixel must be left out too. At (120, 100) the source reaches to (269, 189)
        // and crosses the tile edge at 128 both ways.
        placeOriented(expected, source, 120, 100, 4, [&](int row, int pixel) {
            const uint64_t value = source.at(pixel, row);
            return value != 10 && value != 200;
        });
        const auto [tiled, pixels] = pasteIntoBoth(*model, background, source, Offset(120, 100), true);
        EXPECT_EQ(tiled, expected);
        EXPECT_EQ(pixels, expected);
        // Asked to be opaque, the same rows cover everything.
        placeOriented(expected, source, 120, 100, 4);
        EXPECT_EQ(pasteIntoBoth(*model, background, source, Offset(120, 100), false).first, expected);
    }
}

TEST_F(PasteTest, RgbSourcesAreTransparentOnlyWithAlpha)
{
    const uint32_t clear = 0;  // black, alpha 0: the key of a tiled image
    // Alpha 0 but not a zero word, so this pixel tells the two transparency rules apart.
    const uint32_t veiled = RgbColor(5, 5, 5, 0).word();
    const uint32_t opaque = RgbColor(9, 8, 7, 255).word();
    const Picture background(200, 150, RgbColor(1, 2, 3, 255).word());
    Picture source(100, 70, opaque);
    // Every third pixel of source row 5 becomes clear and of row 40 veiled; with the offset these
    // are image rows 69 and 104. All other pixels stay opaque.
    for (int x = 0; x < source.width; x += 3) {
        source.at(x, 5) = clear;
        source.at(x, 40) = veiled;
    }
    const Offset offset(60, 64);  // across tile edges of the default 128
    const RgbModel rgba;
    const auto [tiled, pixels] = pasteIntoBoth(rgba, background, source, offset, true);
    // A tiled image keys on the zero word; the static image on alpha 0.
    Picture expectedTiled = background;
    // Just the clear pixels are left out; the veiled ones are written into the tiled image with
    // their alpha of 0.
    placeOriented(expectedTiled, source, offset.x, offset.y, 4,
                  [&](int row, int pixel) { return source.at(pixel, row) != clear; });
    EXPECT_EQ(tiled, expectedTiled);
    Picture expectedStatic = background;
    // Both the clear and the veiled pixels have alpha 0, so just the opaque ones arrive.
    placeOriented(expectedStatic, source, offset.x, offset.y, 4,
                  [&](int row, int pixel) { return source.at(pixel, row) == opaque; });
    EXPECT_EQ(pixels, expectedStatic);

    // With 24 bits used there is no alpha: the paste is opaque.
    const RgbModel rgb(24);
    Picture expected = background;
    placeOriented(expected, source, offset.x, offset.y, 4);
    // Transparency is asked for here too, yet even the zero words must replace the background.
    const auto [tiled24, pixels24] = pasteIntoBoth(rgb, background, source, offset, true);
    EXPECT_EQ(tiled24, expected);
    EXPECT_EQ(pixels24, expected);
}

// What blending source over background at level gives: the blend kernel applied row by
// row, as the paste's reference.
Picture blendedReference(const Picture& background, const Picture& source, const Offset& offset, int level,
                         bool transparent)
{
    // Starts as the background, so pixels outside the source keep their value. The source at this
    // offset must lie wholly inside the background, because Picture::at does not check its
    // coordinates.
    Picture expected = background;
    const std::unique_ptr<PixelCopier> blender =
        PixelCopier::createBlender(level, transparent, ImagePixel(DataModelAttributes::kRgb));
    for (int y = 0; y < source.height; ++y) {
        std::vector<uint32_t> into(size_t(source.width));
        std::vector<uint32_t> from(size_t(source.width));
        for (int x = 0; x < source.width; ++x) {
            into[size_t(x)] = uint32_t(background.at(offset.x + x, offset.y + y));
            from[size_t(x)] = uint32_t(source.at(x, y));
        }
        // Blends in place: into goes in as the background and comes out as the result, which is
        // then stored at the offset.
        blender->copy(into.data(), 0, from.data(), 0, source.width);
        for (int x = 0; x < source.width; ++x)
            expected.at(offset.x + x, offset.y + y) = into[size_t(x)];
    }
    return expected;
}

// The expected picture comes from the kernel itself, so this shows that both kinds of image apply
// the kernel to the right pixels, not that its arithmetic is right.
TEST_F(PasteTest, BlendsMatchTheBlendKernelInTiledAndStaticImages)
{
    const RgbModel rgba;
    Picture background(260, 200);
    for (int y = 0; y < background.height; ++y)
        for (int x = 0; x < background.width; ++x)
            background.at(x, y) = RgbColor(uint8_t(x), uint8_t(y), uint8_t(x + y), 255).word();
    Picture source = sourcePicture(150, 120, 32);
    // One source pixel is sure to have alpha 0, so the transparent runs have a pixel of that kind
    // to deal with.
    source.at(3, 3) = RgbColor(200, 100, 50, 0).word();
    const Offset offset(100, 70);
    const int rowBytes = DataModelAttributes::bytesPerRow(background.width, DataModelAttributes::kThirtyTwoBit);
    // The two ends of the 8-bit range and its middle, where a blend may be handled as a special
    // case.
    for (const int level : {0, 128, 255}) {
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " transparent " << transparent);
            const Picture expected = blendedReference(background, source, offset, level, transparent);
            Image tiled(new PictureRows(rgba, background), DataModelAttributes::kTileDefault);
            Image::rep(tiled)->blend(new PictureRows(rgba, source), offset, level, transparent);
            EXPECT_EQ(readImage(*Image::rep(tiled)), expected);

            std::vector<unsigned char> pixels(size_t(rowBytes) * size_t(background.height));
            RgbModel model;
            Image staticImage(pixels.data(), Size(background.width, background.height), &model);
            // The buffer starts out as zeros, so the background is first pasted in opaquely. The
            // blend then starts from the same pixels as in the tiled image.
            Image::rep(staticImage)->paste(new PictureRows(rgba, background), Offset(0, 0), false);
            Image::rep(staticImage)->blend(new PictureRows(rgba, source), offset, level, transparent);
            EXPECT_EQ(readImage(*Image::rep(staticImage)), expected);
        }
    }
}

TEST_F(PasteTest, SpansChangeOnlyTheirPixelsInEveryOrientation)
{
    DataModel eight(kEight, 8);
    const Size imageSize(300, 280);
    const Picture source = sourcePicture(150, 110, 8);
    // Spans that cross the tile edge at 128 and lie on both sides of it.
    RowSpans spans(size_t(source.height));
    for (int y = 0; y < source.height; ++y) {
        if (y % 4 == 3)
            continue;  // a row without spans keeps the whole image row
        // The spans of a row are in ascending order, apart from each other and inside the width of
        // 150: the first ends by 11, the third by 104 and the last at 150. Row 5, for example, has
        // pixels 5 to 9, 20 to 22, 60 to 99 and 130 to 149.
        spans[size_t(y)] = {{y % 7, 5}, {20, 3}, {60 + y % 5, 40}, {130, 20}};
    }
    // Spans are half open: {20, 3} covers pixels 20, 21 and 22. A row with no spans falls through
    // to false for each of its pixels.
    auto inSpan = [&](int row, int pixel) {
        for (const auto& [start, length] : spans[size_t(row)])
            if (pixel >= start && pixel < start + length)
                return true;
        return false;
    };
    // Leaves room for both shapes in the 300 by 280 image: 150 by 110 ends at (250, 200) and the
    // transposed 110 by 150 at (210, 240).
    const Offset offset(100, 90);
    for (const bool starved : {false, true}) {
        session->setMemoryLimit(starved ? 1 : 51200);
        for (int orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << "starved " << starved << " orientation " << orientation);
            Image image(imageSize, &eight, ImagePixel(kEight, 3), DataModelAttributes::kTile128);
            TiledImage& tiled = tiledOf(image);
            Picture expected = writePattern(tiled, 3, everyThirdTileBlank);
            tiled.paste(new PictureRows(eight, source, spans), offset, orientation);
            // Pixels between the spans keep the pattern, or the clear value 3 where their tile was
            // left blank.
            placeOriented(expected, source, offset.x, offset.y, orientation, inSpan);
            EXPECT_EQ(readImage(tiled), expected);
        }
    }
}

TEST_F(PasteTest, SourcesComeInConvertedToTheImageModel)
{
    const RgbGrayModel gray;
    const RgbModel rgb;
    Picture source(90, 40);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            source.at(x, y) = uint64_t((x * 7 + y) % 256);
    // The expected colours come from the model's own conversion, so the check is that a paste
    // gives the same result as converting first, not that the conversion is right.
    std::unique_ptr<RowProviderInterface> converted(gray.getModelConversionTo(&rgb, new PictureRows(gray, source)));
    const Picture asRgb = readAll(*converted, 32);

    const Picture background(150, 150, RgbColor(4, 5, 6, 255).word());
    Image image(new PictureRows(rgb, background), DataModelAttributes::kTileDefault);
    image.paste(new PictureRows(gray, source), Offset(33, 77), false);
    Picture expected = background;
    placeOriented(expected, asRgb, 33, 77, 4);
    EXPECT_EQ(readImage(*Image::rep(image)), expected);
}

TEST_F(PasteTest, Refusals)
{
    const DataModel generic(kEight, 8);
    const RgbGrayModel gray;
    const RgbModel rgb;
    Image rgbImage(new PictureRows(rgb, Picture(100, 100)), DataModelAttributes::kTileDefault);
    Image grayImage(new PictureRows(gray, Picture(100, 100)), DataModelAttributes::kTileDefault);
    // Each case holds a call that must throw, with the code and the complete message it must throw
    // with. The calls go to the representation directly, past the handle and its own checks.
    const struct {
        const char* what;
        std::function<void(RowProviderInterface*)> paste;
        int code;
        const char* message;
    } cases[] = {
        {"paste generic into rgb", [&](RowProviderInterface* s) { Image::rep(rgbImage)->paste(s, Offset(0, 0), false); },
         1, "TiledImage::paste"},
        {"blend generic into rgb",
         [&](RowProviderInterface* s) { Image::rep(rgbImage)->blend(s, Offset(0, 0), 9, false); }, 1,
         "TiledImage::blend"},
        {"blend into gray",
         [&](RowProviderInterface* s) { Image::rep(grayImage)->blend(s, Offset(0, 0), 9, false); }, 3,
         "TiledImage:blend"},
        {"paste outside", [&](RowProviderInterface* s) { Image::rep(grayImage)->paste(s, Offset(95, 0), false); },
         0, "Image::paste: Region Out Of Bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the lambda because the rows report to it from their destructor, so it
        // has to outlive them.
        RowsWatch watch;
        // The generic 8-bit model is used for every source, also for the gray image. In the last
        // case 10 pixels from x = 95 would end at 105 in an image 100 wide.
        const PixaExceptionPtr e = catchPixa([&] { c.paste(new PictureRows(generic, Picture(10, 10), {}, &watch)); });
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<ImageException*>(e.get()), nullptr);
        EXPECT_EQ(errorOf(*e), c.code);
        EXPECT_EQ(messageOf(*e), c.message);
        EXPECT_TRUE(watch.deleted);  // the image had taken the rows over
    }
}

TEST_F(PasteTest, TheHandleRefusesRegionsOutsideAndKeepsTheRowsThen)
{
    DataModel eight(kEight, 8);
    Image image(Size(100, 100), &eight, ImagePixel(kEight, 0), DataModelAttributes::kTile128);
    RowsWatch watch;
    // A plain pointer, because the rows still belong to the caller after the handle refuses them
    // and pass to the image with the paste that succeeds.
    auto* rows = new PictureRows(eight, Picture(10, 10, 1), {}, &watch);
    const PixaExceptionPtr e = catchPixa([&] { image.paste(rows, Offset(95, 95), false); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 0);
    EXPECT_EQ(messageOf(*e), "Image::paste: Region Out Of Bounds");
    EXPECT_FALSE(watch.deleted);
    // The same rows are used again, so the refusal must not have consumed any of them. From (90,
    // 90) the 10 by 10 pixels end exactly at the image's border.
    image.paste(rows, Offset(90, 90), false);
    EXPECT_TRUE(watch.deleted);
    // Starts one pixel before the pasted square, so row 0 and column 0 of the result must still be
    // 0 and the other 10 by 10 pixels 1.
    std::unique_ptr<RowProviderInterface> corner(Image::rep(image)->read(Size(11, 11), Offset(89, 89)));
    Picture expected(11, 11, 1);
    for (int i = 0; i < 11; ++i)
        expected.at(i, 0) = expected.at(0, i) = 0;
    EXPECT_EQ(readAll(*corner, 8), expected);
}

TEST_F(PasteTest, ProgressAboutAHundredTimesAndOnceAtTheEnd)
{
    DataModel eight(kEight, 8);
    Image image(Size(200, 300), &eight, ImagePixel(kEight, 0), DataModelAttributes::kTile128);
    {
        // The scope ends this recorder before the next one is set up, since each is the session's
        // callback while it lives. A source of a single row gives one report, which is also the
        // last.
        RecordedProgress progress(*session);
        image.paste(new PictureRows(eight, Picture(20, 1, 5)), Offset(0, 0), false);
        EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{1, 1}}));
    }
    RecordedProgress progress(*session);
    image.paste(new PictureRows(eight, Picture(20, 250, 5)), Offset(0, 0), false);
    std::vector<std::pair<int, int>> expected;
    // With 250 rows the reports come at 2, 5, 8 and so on to 248, which makes 83, and the final
    // one at 250 brings them to 84.
    for (int done = 2; done < 250; done += 3)
        expected.emplace_back(done, 250);
    expected.emplace_back(250, 250);
    EXPECT_EQ(progress.calls, expected);
}

TEST_F(PasteTest, CancellingStoresTheBandInProgressAndLeavesTheRest)
{
    DataModel eight(kEight, 8);
    const Picture source = sourcePicture(300, 250, 8);
    // Stopped at the first report, in the first band of 128 rows, and at the 51st, in
    // the second band: the rows read so far are in, the others not.
    for (const int reports : {1, 51}) {
        for (const bool starved : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "reports " << reports << " starved " << starved);
            session->setMemoryLimit(starved ? 1 : 51200);
            Image image(Size(300, 300), &eight, ImagePixel(kEight, 0), DataModelAttributes::kTile128);
            // True for every report but the last, which cancels. The recorder would answer true
            // again after that, so the number of calls checked below shows that the paste really
            // stopped.
            std::vector<bool> answers(size_t(reports), true);
            answers.back() = false;
            RecordedProgress progress(*session, answers);
            RowsWatch watch;
            image.paste(new PictureRows(eight, source, {}, &watch), Offset(0, 0), false);
            // The first report comes after 2 rows and each later one 3 rows on: 1 report gives 2
            // rows, 51 give 152, which is 24 rows into the second band.
            const int rowsIn = 2 + 3 * (reports - 1);
            // Asserted, because back() below must not be called on an empty list.
            ASSERT_EQ(progress.calls.size(), size_t(reports));
            EXPECT_EQ(progress.calls.back(), std::make_pair(rowsIn, 250));
            // Written when the rows are destroyed, so it shows both that a cancelled paste still
            // deletes them and that it read none beyond the report: 248 and 98 rows are left.
            EXPECT_EQ(watch.rowsLeft, 250 - rowsIn);
            Picture expected(300, 300, 0);
            for (int y = 0; y < rowsIn; ++y)
                for (int x = 0; x < 300; ++x)
                    expected.at(x, y) = source.at(x, y);
            EXPECT_EQ(readImage(*Image::rep(image)), expected);
        }
    }
}

TEST_F(PasteTest, AnImagesOwnRowsGoIntoAnotherImageUnderATinyBudget)
{
    // Set before any image exists, so filling the source image, the paste and the final read all
    // run under the limit of 1.
    session->setMemoryLimit(1);
    DataModel eight(kEight, 8);
    Image from(Size(400, 300), &eight, ImagePixel(kEight, 9), DataModelAttributes::kTile128);
    const Picture pattern = writePattern(tiledOf(from), 9, everyThirdTileBlank);
    Image into(Size(400, 300), &eight, ImagePixel(kEight, 0), DataModelAttributes::kTile128);
    // The composer holds its grant while the decomposer asks for one on the same thread.
    into.paste(Image::rep(from)->read(Size(400, 300), Offset(0, 0), 7), Offset(0, 0), false);
    // The turning is done by the read, and the paste puts its rows in upright. Orientation 7 keeps
    // width and height, so the 400 by 300 rows fill the second image completely and none of its
    // zeros may remain.
    EXPECT_EQ(readImage(*Image::rep(into)), orientedRegion(pattern, 0, 0, 400, 300, 7));
}

}  // namespace
