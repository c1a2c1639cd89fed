// Transparency colours: applied to images of every data model in memory, the whole
// operation on an entity, the record a save writes (and the older colour object it
// erases), and the record turned back into a live colour when the drawing is read again.
#include "hostext/raster/objects/color_utils.h"

#include "host/base/resbuf.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drdb/output.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/raster/objects/db_color.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/hostext/raster_module_fixture.h"
#include "tests/support/ncs_container_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using hostexttest::RasterModuleTest;
using hostexttest::storedPixels;
using Attributes = Pixa::DataModelAttributes;

// A tiled image of the model made from the stored rows given.
std::unique_ptr<Pixa::Image> imageOf(Pixa::DataModel& model, Pixa::Size size, std::vector<std::uint8_t> rows)
{
    rows.resize(size_t(Attributes::bytesPerRow(size.width, model.basicPixelType()) * size.height));
    Pixa::Image over(rows.data(), size, &model);
    Pixa::ImageRep* rep = Pixa::Image::rep(over);
    return std::make_unique<Pixa::Image>(rep->read(size, Pixa::Offset()), Attributes::kTileDefault);
}

class CancellingMeter : public VexiHostApplicationProgressMeter {
public:
    bool start(MeterType, const char*, int) override { return false; }
    bool end() override { return true; }
};

class TransColor : public RasterModuleTest {
protected:
    // An 8 x 8 gray ramp attached, level 128 its transparency colour; its entity.
    DrDbObjectId grayWithClearLevel()
    {
        const DrDbObjectId entity = attach(makeTiff("gray.tif", "-size 8x8 -depth 8 gradient:black-white -colorspace Gray"));
        EXPECT_EQ(VexiColorUtils().applyTransColor(entity, Pixa::ImagePixel(Attributes::kGray, 128), DrDbObjectId()),
                  eOk);
        return entity;
    }
    // Whether the entity's extension dictionary holds the colour record.
    bool hasRecord(const DrDbObjectId& entity)
    {
        bool has = false;
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [&](DrDbRasterImage* image) {
            if (!image->extensionDictionary().isNull())
                drawing->with<DrDbDictionary>(image->extensionDictionary(), DrDb::kForRead,
                                              [&](DrDbDictionary* dictionary) { has = dictionary->has("RWKV_XRTRSCLR"); });
        });
        return has;
    }
    // The image entities of the drawing read from the file, which read keeps.
    static DrArray<DrDbObjectId> imagesRead(const std::string& path, std::unique_ptr<DrDbDatabase>& read)
    {
        DrDbDatabase* made = nullptr;
        EXPECT_EQ(drdbReadDrawingFile(made, path.c_str()), Drft::eOk);
        read.reset(made);
        if (!made)
            return {};
        VexiSentinel sentinel(made);
        sentinel.addObjectList(DrDbRasterImage::desc(), nullptr, 0, true);
        return sentinel.allObjects(DrDbRasterImage::desc(), false);
    }
};

TEST_F(TransColor, EachDataModelGetsItsColourClear)
{
    VexiColorUtils colors;
    {
        SCOPED_TRACE("RGB");
        Pixa::RgbModel model(24);
        const std::vector<std::uint8_t> rows = {255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 254, 0, 0, 0};
        auto image = imageOf(model, Pixa::Size(4, 1), rows);
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kRgb, 0xAB0000FF)), eOk);
        Pixa::ImageRep* rep = Pixa::Image::rep(*image);
        EXPECT_EQ(rep->dataModel()->bitsUsed(), 32);
        EXPECT_EQ(rep->clearColor(), Pixa::ImagePixel(Attributes::kRgb, 0x0000FF));
        const std::vector<std::uint8_t> pixels = storedPixels(*image);
        ASSERT_GE(pixels.size(), 16u);
        const std::uint8_t alphas[] = {pixels[3], pixels[7], pixels[11], pixels[15]};
        EXPECT_EQ(alphas[0], 0) << "pure red is clear";
        EXPECT_EQ(alphas[1], 255);
        EXPECT_EQ(alphas[2], 0);
        EXPECT_EQ(alphas[3], 255) << "a red one step off stays";
    }
    {
        SCOPED_TRACE("palette");
        std::vector<Pixa::RgbColor> entries(16);
        for (int i = 0; i < 16; ++i)
            entries[size_t(i)] = Pixa::RgbColor(std::uint8_t(i * 16), 0, 0);
        Pixa::RgbPaletteModel model(16, entries.data());
        auto image = imageOf(model, Pixa::Size(2, 1), {12, 3});
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kPalette, 12)), eOk);
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(Pixa::Image::rep(*image)->dataModel());
        ASSERT_NE(palette, nullptr);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(palette->alpha(std::uint8_t(i)), i == 12 ? 0 : 255) << i;
        EXPECT_EQ(Pixa::Image::rep(*image)->clearColor(), Pixa::ImagePixel(Attributes::kPalette, 12));
        // Another colour takes its place; the entry the edits paint what they remove with,
        // white and clear, stays clear.
        EXPECT_EQ(colors.applyEditColor(image.get(), Pixa::ImagePixel(Attributes::kPalette, 16)), eOk);
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kPalette, 5)), eOk);
        palette = dynamic_cast<const Pixa::RgbPaletteModel*>(Pixa::Image::rep(*image)->dataModel());
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(palette->numEntries(), 17);
        Pixa::RgbColor removed;
        palette->getEntries(16, 1, &removed);
        EXPECT_EQ(removed, Pixa::RgbColor(255, 255, 255, 0));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(palette->alpha(std::uint8_t(i)), i == 5 ? 0 : 255) << i;
    }
    {
        SCOPED_TRACE("gray");
        Pixa::RgbGrayModel model;
        auto image = imageOf(model, Pixa::Size(2, 1), {128, 7});
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kGray, 128)), eOk);
        const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(Pixa::Image::rep(*image)->dataModel());
        ASSERT_NE(gray, nullptr);
        for (int level : {0, 127, 128, 129, 255})
            EXPECT_EQ(gray->alpha(std::uint8_t(level)), level == 128 ? 0 : 255) << level;
        // Another level takes its place; white, where the edits paint what they remove,
        // stays clear.
        EXPECT_EQ(colors.applyEditColor(image.get(), Pixa::ImagePixel(Attributes::kGray, 255)), eOk);
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kGray, 7)), eOk);
        gray = dynamic_cast<const Pixa::RgbGrayModel*>(Pixa::Image::rep(*image)->dataModel());
        ASSERT_NE(gray, nullptr);
        for (int level : {0, 7, 127, 128, 129, 254, 255})
            EXPECT_EQ(gray->alpha(std::uint8_t(level)), level == 7 || level == 255 ? 0 : 255) << level;
    }
    {
        SCOPED_TRACE("bitonal");
        Pixa::BitonalModel model;
        auto image = imageOf(model, Pixa::Size(8, 1), {0xF0});
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kRgb, 0xFFFFFF)), eInvalidParameter);
        EXPECT_EQ(Pixa::Image::rep(*image)->clearColor(), Pixa::ImagePixel(Attributes::kBitonal, 0)) << "still set";
    }
    {
        SCOPED_TRACE("cancelled");
        VexiHostApplicationProgressMeter::setService(new CancellingMeter);
        Pixa::RgbGrayModel model;
        auto image = imageOf(model, Pixa::Size(1, 1), {9});
        EXPECT_EQ(colors.applyTransColor(image.get(), Pixa::ImagePixel(Attributes::kGray, 9)), eUserAbort);
        VexiHostApplicationProgressMeter::destroy();
    }
}

TEST_F(TransColor, TheWholeOperationSwitchesTheDisplayAndKeepsTheModifiedFlag)
{
    const DrDbObjectId entity = attach(makeTiff("rgb.tif", "-size 6x4 -depth 8 xc:red -fill blue -draw 'point 1,1'"));
    const DrDbObjectId definition = definitionOf(entity);
    int modifiedBefore = -1;
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead,
                                      [&](DrDbRasterImageDef* def) { modifiedBefore = def->imageModified(); });
    VexiColorUtils colors;
    const Pixa::ImagePixel red(Attributes::kRgb, 0x0000FF);
    ASSERT_EQ(colors.applyTransColor(entity, red, DrDbObjectId()), eOk);
    Pixa::ImagePixel shown;
    EXPECT_TRUE(colors.getTransparencyColor(entity, shown));
    EXPECT_EQ(shown, red);
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead, [&](DrDbRasterImageDef* def) {
        EXPECT_EQ(def->imageModified(), modifiedBefore);
    });
    const std::vector<std::uint8_t> pixels = definitionPixels(definition);
    ASSERT_EQ(pixels.size() % 4, 0u);
    int clear = 0;
    for (size_t i = 3; i < pixels.size(); i += 4)
        clear += pixels[i] == 0;
    EXPECT_EQ(clear, 6 * 4 - 1) << "every red pixel, not the blue one";
    // The highest byte a colour comes with is not part of it.
    ASSERT_EQ(colors.applyTransColor(entity, Pixa::ImagePixel(Attributes::kRgb, 0xAB0000FF), DrDbObjectId()), eOk);
    EXPECT_TRUE(colors.getTransparencyColor(entity, shown));
    EXPECT_EQ(shown, red);

    EXPECT_EQ(colors.applyTransColor(DrDbObjectId(), red, DrDbObjectId(424242)), VexErrorCode(15));
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForWrite,
                                      [](DrDbRasterImageDef* def) { EXPECT_EQ(def->unload(), Drft::eOk); });
    EXPECT_EQ(colors.applyTransColor(entity, red, DrDbObjectId()), eImageNotLoaded);
    EXPECT_EQ(colors.applyTransColor(DrDbObjectId(31337), red, DrDbObjectId()), eImageNotFound);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Undo takes the colour back with the pixels: the definition's undo record carries the
// colour's state (set or not, the file's own or not, which colour), and reading it puts
// that state back. A record filed before the module joined the chain carries none and
// leaves the colour as it is.
TEST_F(TransColor, TheUndoRecordCarriesTheColour)
{
    const DrDbObjectId entity = grayWithClearLevel();
    const DrDbObjectId definition = definitionOf(entity);
    VexiUtils* utils = VexiUtils::instance();
    const auto record = [&](DrDbDwgMemoryFiler& filer, bool chainOnly) {
        VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
        ASSERT_NE(imp, nullptr);
        EXPECT_EQ(chainOnly ? imp->nextImageImp()->dwgOutFields(&filer) : imp->dwgOutFields(&filer), Drft::eOk);
        imp->close();
        filer.rewind();
    };
    const auto readBack = [&](DrDbDwgMemoryFiler& filer) {
        VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definition, DrDb::kForWrite, false);
        ASSERT_NE(imp, nullptr);
        EXPECT_EQ(imp->dwgInFields(&filer), Drft::eOk);
        EXPECT_EQ(filer.filerStatus(), Drft::eOk);
        imp->close();
    };
    const auto state = [&] {
        VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
        const auto now = std::make_tuple(imp->isSetTransColor(), imp->isTransColorInFile(), imp->transColor());
        imp->close();
        return now;
    };
    const auto grayLevel = [](int level) { return Pixa::ImagePixel(Attributes::kGray, std::uint64_t(level)); };
    DrDbDwgMemoryFiler level128(DrDb::kUndoFiler), unset(DrDb::kUndoFiler), inFile(DrDb::kUndoFiler);
    record(level128, false);
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForWrite, [](DrDbRasterImageDef* def) {
        VexiUtils::getVexiImpRasterImageDef(def)->unsetTransColor();
    });
    record(unset, false);
    ASSERT_EQ(VexiColorUtils().applyTransColor(entity, grayLevel(64), DrDbObjectId()), eOk);
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForWrite, [](DrDbRasterImageDef* def) {
        VexiUtils::getVexiImpRasterImageDef(def)->setTransColorInFile();
    });
    record(inFile, false);
    // Every bit of the value, which the colour keeps as it was given.
    const Pixa::ImagePixel wide(Attributes::kGray, 0x123456789AULL);
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForWrite, [&](DrDbRasterImageDef* def) {
        VexiUtils::getVexiImpRasterImageDef(def)->setTransColor(DrDbObjectId(), wide);
    });
    DrDbDwgMemoryFiler wideRecord(DrDb::kUndoFiler);
    record(wideRecord, false);
    ASSERT_EQ(VexiColorUtils().applyTransColor(entity, grayLevel(32), DrDbObjectId()), eOk);
    ASSERT_EQ(state(), std::make_tuple(true, false, grayLevel(32)));
    readBack(wideRecord);
    EXPECT_EQ(std::get<2>(state()), wide);

    readBack(level128);
    EXPECT_EQ(state(), std::make_tuple(true, false, grayLevel(128)));
    readBack(inFile);
    EXPECT_EQ(state(), std::make_tuple(true, true, grayLevel(64)));
    readBack(unset);
    EXPECT_FALSE(std::get<0>(state()));
    EXPECT_FALSE(std::get<1>(state()));

    ASSERT_EQ(VexiColorUtils().applyTransColor(entity, grayLevel(32), DrDbObjectId()), eOk);
    DrDbDwgMemoryFiler chainOnly(DrDb::kUndoFiler);
    record(chainOnly, true);
    readBack(chainOnly);
    EXPECT_EQ(state(), std::make_tuple(true, false, grayLevel(32)));
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// A file that decodes reduced sizes (an ECW container) is shown from its levels, which the
// colour cannot reach: refused, the pixels and the display option as they were.
TEST_F(TransColor, AMultiResolutionImageIsRefused)
{
    PixaTest::NcsContainer info;
    info.width = 6;
    info.height = 4;
    std::string pixels(24, '\x40');
    pixels[5] = '\x80';
    const std::string path = file("levels.ecw");
    std::ofstream(path, std::ios::binary) << PixaTest::ncsContainer(info, pixels);
    const DrDbObjectId entity = attach(path);
    const DrDbObjectId definition = definitionOf(entity);
    const std::vector<std::uint8_t> before = definitionPixels(definition);
    ASSERT_FALSE(before.empty());
    VexiColorUtils colors;
    EXPECT_EQ(colors.applyTransColor(entity, Pixa::ImagePixel(Attributes::kGray, 0x40), DrDbObjectId()), eUserAbort);
    EXPECT_EQ(definitionPixels(definition), before);
    drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [](DrDbRasterImage* image) {
        EXPECT_FALSE(image->isSetDisplayOpt(DrDbRasterImage::kTransparent));
    });
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(TransColor, ASaveWritesTheRecordAndAReadDrawingTurnsItBackIntoTheColour)
{
    const DrDbObjectId entity = grayWithClearLevel();
    const DrDbObjectId definition = definitionOf(entity);
    VexiColorUtils colors;
    // An older colour object linked to the definition.
    auto* older = new VexiDbColor;
    const DrDbObjectId olderId = drawing->add(older);
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForWrite, false);
    ASSERT_NE(imp, nullptr);
    ASSERT_EQ(imp->setColor(olderId), eOk);
    imp->close();

    installHostApplication();
    const std::string saved = file("saved.pld");
    ASSERT_EQ(drdbSaveDrawing(db(), saved.c_str()), Drft::eOk);
    DrDbObject* erased = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(erased, olderId, DrDb::kForRead), Drft::ErrorStatus(80));
    // The record is the file's: once the drawing is written it goes again, so that a
    // colour changed later is not read back in its place.
    EXPECT_FALSE(hasRecord(entity));

    // The drawing read again: the definition has no colour until the record is turned
    // back into one, which consumes it.
    std::unique_ptr<DrDbDatabase> reread;
    const DrArray<DrDbObjectId> images = imagesRead(saved, reread);
    ASSERT_EQ(images.length(), 1);
    DrDbObject* object = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(object, images[0], DrDb::kForRead), Drft::eOk);
    auto* image = static_cast<DrDbRasterImage*>(object);
    const DrDbObjectId readDefinition = image->imageDefId();
    DrDbObjectId recordId;
    drawing->with<DrDbDictionary>(image->extensionDictionary(), DrDb::kForRead, [&](DrDbDictionary* dictionary) {
        EXPECT_EQ(dictionary->getAt("RWKV_XRTRSCLR", recordId), Drft::eOk);
    });
    image->close();
    drawing->with<DrDbXrecord>(recordId, DrDb::kForRead, [](DrDbXrecord* record) {
        resbuf* chain = nullptr;
        ASSERT_EQ(record->rbChain(&chain), Drft::eOk);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->restype, 90);
        EXPECT_EQ(chain->resval.rlong, 0x808080);
        EXPECT_EQ(chain->rbnext, nullptr);
        drutRelRb(chain);
    });
    // The live drawing's record, of the same handle, went with its entry.
    DrDbObjectId liveRecord;
    ASSERT_EQ(db()->getDrDbObjectId(liveRecord, false, recordId.handle()), Drft::eOk);
    EXPECT_TRUE(liveRecord.isErased());
    drawing->with<DrDbRasterImageDef>(readDefinition, DrDb::kForWrite,
                                      [](DrDbRasterImageDef* def) { EXPECT_EQ(def->load(), Drft::eOk); });
    ASSERT_EQ(drdbOpenDrDbObject(object, images[0], DrDb::kForRead), Drft::eOk);
    image = static_cast<DrDbRasterImage*>(object);
    colors.convertXRecordToColor(image);
    const DrDbObjectId extension = image->extensionDictionary();
    image->close();
    Pixa::ImagePixel restored;
    EXPECT_TRUE(colors.getTransparencyColor(images[0], restored));
    EXPECT_EQ(restored, Pixa::ImagePixel(Attributes::kGray, 128));
    drawing->with<DrDbDictionary>(extension, DrDb::kForRead,
                                  [](DrDbDictionary* dictionary) { EXPECT_FALSE(dictionary->has("RWKV_XRTRSCLR")); });
    reread.reset();
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// A save that fails leaves the records it wrote behind: the next save goes without them
// once the colour needs none (its image was written to a file of its own).
TEST_F(TransColor, TheRecordsOfAFailedSaveStayOutOfTheNext)
{
    const DrDbObjectId entity = grayWithClearLevel();
    installHostApplication();
    ASSERT_NE(drdbSaveDrawing(db(), file("no such folder/saved.pld").c_str()), Drft::eOk);
    VexiImpRasterImageDef* imp =
        VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForWrite, false);
    ASSERT_NE(imp, nullptr);
    imp->setTransColorInFile();
    imp->close();
    const std::string saved = file("saved.pld");
    ASSERT_EQ(drdbSaveDrawing(db(), saved.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> reread;
    const DrArray<DrDbObjectId> images = imagesRead(saved, reread);
    ASSERT_EQ(images.length(), 1);
    EXPECT_FALSE(hasRecord(images[0]));
    reread.reset();
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// A drawing of many images read back, each with a colour recorded, its definitions loaded:
// taking the colours of all of them opens objects in proportion to the images (the
// drawing's images are looked over once, not once for each definition). The colours
// planora's drawings take so are those of the tests of saved transparency.
TEST_F(TransColor, TheColoursOfADrawingOfManyImagesAreFoundInOneLookOverIt)
{
    const std::string tiff = makeTiff("gray.tif", "-size 8x8 -depth 8 gradient:black-white -colorspace Gray");
    const int counts[2] = {4, 16};
    double opensPerImage[2] = {};
    int attached = 0;
    for (int c = 0; c < 2; ++c) {
        for (; attached < counts[c]; ++attached) {
            const std::string copy = file("gray" + std::to_string(attached) + ".tif");
            std::filesystem::copy_file(tiff, copy);
            ASSERT_EQ(VexiColorUtils().applyTransColor(attach(copy), Pixa::ImagePixel(Attributes::kGray, 128),
                                                       DrDbObjectId()),
                      eOk);
        }
        installHostApplication();
        const std::string saved = file("saved" + std::to_string(c) + ".pld");
        ASSERT_EQ(drdbSaveDrawing(db(), saved.c_str()), Drft::eOk);
        std::unique_ptr<DrDbDatabase> reread;
        const DrArray<DrDbObjectId> images = imagesRead(saved, reread);
        ASSERT_EQ(images.length(), counts[c]);
        for (const DrDbObjectId& image : images) {
            EXPECT_TRUE(hasRecord(image));
            drawing->with<DrDbRasterImageDef>(definitionOf(image), DrDb::kForWrite,
                                              [](DrDbRasterImageDef* def) { EXPECT_EQ(def->load(), Drft::eOk); });
        }
        const std::uint64_t before = hosttest::objectsOpened();
        VexiImpRasterImageDef::applyRecordedColors(reread.get());
        opensPerImage[c] = double(hosttest::objectsOpened() - before) / counts[c];
        reread.reset();
    }
    EXPECT_LT(opensPerImage[1], 1.5 * opensPerImage[0]) << opensPerImage[0] << " opens an image for " << counts[0]
                                                         << " images, " << opensPerImage[1] << " for " << counts[1];
}

// Several entities show one definition, each with a colour record of its own: the
// definition takes the colour of the first entity of the drawing whose record holds one.
TEST_F(TransColor, ADefinitionTakesTheColourOfItsFirstEntityThatRecordsOne)
{
    const std::string tiff = makeTiff("gray.tif", "-size 8x8 -depth 8 gradient:black-white -colorspace Gray");
    const struct {
        const char* what;
        bool firstHoldsText;  // the first entity's record holds a text, no colour
        std::uint8_t taken;
    } cases[] = {{"the first records a colour", false, 0x40}, {"the first records a text", true, 0xC0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = file(std::string(c.what) + ".tif");
        std::filesystem::copy_file(tiff, copy);
        const DrDbObjectId first = attach(copy);
        const DrDbObjectId definition = definitionOf(first);
        auto* another = new DrDbRasterImage;
        another->setImageDefId(definition);
        const DrDbObjectId second = drawing->append(another);
        // Each entity's record, as a save writes it.
        for (const auto& [entity, level, text] :
             {std::tuple{first, 0x40, c.firstHoldsText}, std::tuple{second, 0xC0, false}}) {
            DrDbObjectId extension;
            drawing->with(entity, DrDb::kForWrite, [&](DrDbObject* object) {
                object->createExtensionDictionary();
                extension = object->extensionDictionary();
            });
            drawing->with<DrDbDictionary>(extension, DrDb::kForWrite, [&](DrDbDictionary* dictionary) {
                auto* record = new DrDbXrecord;
                DrDbObjectId recordId;
                ASSERT_EQ(dictionary->setAt("RWKV_XRTRSCLR", record, recordId), Drft::eOk);
                resbuf item{};
                char words[] = "no colour";
                item.restype = text ? 1 : 90;
                if (text)
                    item.resval.rstring = words;
                else
                    item.resval.rlong = std::int32_t(level * 0x010101);
                record->setFromRbChain(&item);
                record->close();
            });
        }
        VexiImpRasterImageDef::applyRecordedColors(std::vector<DrDbObjectId>{definition});
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
        ASSERT_NE(imp, nullptr);
        EXPECT_TRUE(imp->isSetTransColor());
        EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Attributes::kGray, c.taken));
        imp->close();
    }
}

// Exchange text or a write-out that fails takes its records back at once: the drawing
// holds none afterwards.
TEST_F(TransColor, AFailedExchangeTextOrWriteOutLeavesNoRecord)
{
    const DrDbObjectId entity = grayWithClearLevel();
    installHostApplication();
    const std::string nowhere = file("no such folder/out");
    for (auto write : {&drdbDxfOut, &drdbWblock}) {
        ASSERT_NE(write(db(), nowhere.c_str()), Drft::eOk);
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [](DrDbRasterImage* image) {
            EXPECT_FALSE(image->extensionDictionary().isNull()) << "the write made its record";
        });
        EXPECT_FALSE(hasRecord(entity));
    }
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
