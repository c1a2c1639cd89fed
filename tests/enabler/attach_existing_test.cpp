// The application's routines for objects that were in a drawing before the enabler came:
// the overrides attached to them (drawings saved without the enabler, read back), the scan
// of a drawing's blocks and dictionaries, the sample image and its reactor, their failures;
// and the colour-map callback, the parameterization found from an entity, the colour map's
// redraw hand-over and the reactor that runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/dem/parameterization.h"
#include "enabler/module/application.h"
#include "enabler/module/colormap_callback.h"
#include "enabler/override/entity_override.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/hooks.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/pxs_utils.h"
#include "platform/message_box.h"
#include "tests/enabler/landsat_fixture.h"
#include "tests/enabler/override_fixture.h"

namespace {

using customdeftest::g_files;
using App = VexiPixaDefImpApplication;
using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

// Ids of implementations along a chain, first first.
template <typename Imp>
std::vector<std::string> chainOf(Imp* first)
{
    std::vector<std::string> ids;
    for (Imp* imp = first; imp; imp = imp->nextImageImp()) {
        if constexpr (std::is_same_v<Imp, RasterImageDefImp>)
            ids.push_back(imp->rasterImageDefImpID());
        else
            ids.push_back(imp->rasterImageImpID());
    }
    return ids;
}

class AttachExisting : public overridetest::EnablerTest {
protected:
    void SetUp() override
    {
        loadAtStart = false;
        EnablerTest::SetUp();
        hosttest::servicesAnswers().workingDatabase = db.get();
        platform::clearMessageBoxes();
    }
    void TearDown() override
    {
        hosttest::clearDatabaseFaults();
        hosttest::resetServicesAnswers();
        platform::clearMessageBoxes();
        EnablerTest::TearDown();
    }
    // An entity of the block, of the definition.
    DrDbObjectId entityIn(const char* block, DrDbObjectId definition, bool erase = false)
    {
        DrDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(App::openBlockDef(block, record, DrDb::kForWrite, db.get()), Drft::eOk);
        auto* image = new DrDbRasterImage;
        DrDbObjectId id;
        EXPECT_EQ(record->appendDrDbEntity(id, image), Drft::eOk);
        record->close();
        EXPECT_EQ(image->setImageDefId(definition), Drft::eOk);
        if (erase) {
            EXPECT_EQ(image->erase(), Drft::eOk);
        }
        image->close();
        return id;
    }
    DrDbObjectId newBlock(const char* name)
    {
        DrDbBlockTable* table = App::openBlockTable(DrDb::kForWrite, db.get());
        auto* block = new DrDbBlockTableRecord;
        EXPECT_EQ(block->setName(name), Drft::eOk);
        DrDbObjectId id;
        EXPECT_EQ(table->add(id, block), Drft::eOk);
        block->close();
        table->close();
        return id;
    }
    // The drawing written and read again, with whatever creators are installed now.
    void reread()
    {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(drdbWriteDrawing(db.get(), 25, bytes), Drft::eOk);
        DrDbDatabase* read = nullptr;
        ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
        hosttest::servicesAnswers().workingDatabase = read;
        db.reset(read);
    }
    DrDbObjectId idOf(DrDbObjectId before)
    {
        DrDbObjectId id;
        EXPECT_EQ(db->getDrDbObjectId(id, false, before.handle()), Drft::eOk);
        return id;
    }
};

// ---- the routines on a drawing saved without the enabler ----

TEST_F(AttachExisting, TheOverridesReachEveryExistingObjectAsTheFlagsSay)
{
    const DrDbObjectId definitionBefore = addDefinition("dense", g_files.file("dense.tif"));
    const DrDbObjectId block = newBlock("DETAIL");
    (void)block;
    const std::vector<DrDbObjectId> before = {entityIn(kDrDbModelSpace, definitionBefore),
                                              entityIn(kDrDbPaperSpace, definitionBefore),
                                              entityIn("DETAIL", definitionBefore),
                                              entityIn(kDrDbModelSpace, definitionBefore)};
    reread();
    const DrDbObjectId definitionId = idOf(definitionBefore);
    std::vector<DrDbObjectId> images;
    for (const DrDbObjectId& id : before)
        images.push_back(idOf(id));
    // The host loads what it reads (the override takes the loaded image over); drawings
    // keep no erased objects, so one is erased after the read.
    auto* hostDefinition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
    ASSERT_EQ(hostDefinition->load(), Drft::eOk);
    hostDefinition->close();
    auto* erased = open<DrDbRasterImage>(images.back(), DrDb::kForWrite);
    ASSERT_EQ(erased->erase(), Drft::eOk);
    erased->close();
    auto definitionChain = [&] {
        auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
        auto chain = chainOf(definition->imageImp());
        definition->close();
        return chain;
    };
    auto imageChain = [&](DrDbObjectId id) {
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForRead, true), Drft::eOk);
        auto chain = chainOf(static_cast<DrDbRasterImage*>(object)->imageImp());
        object->close();
        return chain;
    };
    const std::vector<std::string> host = {"PXS"};
    ASSERT_EQ(definitionChain(), host);

    // Both flags false: nothing happens.
    App::addImpToExistingEntities(nullptr);
    EXPECT_EQ(definitionChain(), host);
    for (const DrDbObjectId& id : images)
        EXPECT_EQ(imageChain(id), host);

    // The enabler loaded with both overrides (its creators reach only new objects).
    App::loadModule(true, true);
    App::addImpToExistingEntities(db.get());
    EXPECT_EQ(definitionChain(), (std::vector<std::string>{"VexiPixaDefImp", "PXS"}));
    for (const DrDbObjectId& id : images)
        EXPECT_EQ(imageChain(id), (std::vector<std::string>{"VexiPixaDefImp", "PXS"})) << "erased ones too";
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
    EXPECT_TRUE(definition->isLoaded()) << "the override took over the host's loaded image";
    EXPECT_EQ(definition->size(), DrGeVector2d(24, 16));
    definition->close();
    App::updateExistingEntities(nullptr);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    EXPECT_TRUE(hosttest::openObjects().empty());
    App::unloadModule();
}

TEST_F(AttachExisting, TheDefinitionsOverrideStandsJustBeforeTheHostsAndNeverInACustomDefinition)
{
    const DrDbObjectId standard = addDefinition("dense", g_files.file("dense.tif"));
    // A front implementation already in the chain, as another module's would stand.
    auto* definition = open<DrDbRasterImageDef>(standard, DrDb::kForWrite);
    RasterImageDefImp* host = definition->imageImp();
    struct Front : RasterImageDefImp {
        using RasterImageDefImp::RasterImageDefImp;
        const char* rasterImageDefImpID() const override { return "VEXIIB"; }
    };
    auto* front = new Front(definition, nullptr, host);
    host->setPrevImageImp(front);
    definition->setImageImp(front);
    definition->close();

    App::loadModule(false, true);
    App::addImpToDef(standard);
    definition = open<DrDbRasterImageDef>(standard, DrDb::kForRead);
    EXPECT_EQ(chainOf(definition->imageImp()), (std::vector<std::string>{"VEXIIB", "VexiPixaDefImp", "PXS"}));
    RasterImageDefImp* middle = definition->imageImp()->nextImageImp();
    EXPECT_EQ(middle->prevImageImp(), front);
    EXPECT_EQ(middle->nextImageImp()->prevImageImp(), middle);
    definition->close();

    // A custom definition keeps its own implementation.
    DrDbObjectId dictionaryId = DrDbRasterImageDef::imageDictionary(db.get()), customId;
    auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForWrite);
    auto* custom = new VexiDbRasterImageDef;
    ASSERT_EQ(dictionary->setAt("custom", custom, customId), Drft::eOk);
    dictionary->close();
    const std::vector<std::string> customChain = chainOf(custom->imageImp());
    custom->close();
    App::addImpToExistingEntities(nullptr);
    custom = open<VexiDbRasterImageDef>(customId, DrDb::kForRead);
    EXPECT_EQ(chainOf(custom->imageImp()), customChain);
    custom->close();
    App::unloadModule();
}

TEST_F(AttachExisting, ObjectsThatDoNotOpenGiveTheWarningBoxes)
{
    const DrDbObjectId definition = addDefinition("dense", g_files.file("dense.tif"));
    const DrDbObjectId image = entityIn(kDrDbModelSpace, definition);
    App::loadModule(true, true);
    hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 2);
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere, 2);
    App::addImpToEntity(image);
    App::addImpToDef(definition);
    hosttest::clearDatabaseFaults();
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "An attempt was made to open an image for read, so that an implementation overide could "
                             "be attached to it. This open failed.");
    EXPECT_EQ(boxes[1].text, "An attempt was made to open a def for read, so that an implementation overide could be "
                             "attached to it. This open failed.");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.style, MB_ICONEXCLAMATION | MB_OK);
    }
    auto* opened = open<DrDbRasterImageDef>(definition, DrDb::kForRead);
    EXPECT_EQ(chainOf(opened->imageImp()), (std::vector<std::string>{"PXS"}));
    opened->close();
    EXPECT_TRUE(hosttest::openObjects().empty());
    App::unloadModule();
}

TEST_F(AttachExisting, ScanningCollectsByScopeAndWalksNestedDictionaries)
{
    const DrDbObjectId definition = addDefinition("dense", g_files.file("dense.tif"));
    newBlock("DETAIL");
    const DrDbObjectId model = entityIn(kDrDbModelSpace, definition);
    const DrDbObjectId paper = entityIn(kDrDbPaperSpace, definition);
    const DrDbObjectId detail = entityIn("DETAIL", definition);
    const DrDbObjectId erased = entityIn(kDrDbModelSpace, definition, true);
    struct Case {
        unsigned long scope;
        int withErased;
        std::vector<DrDbObjectId> ids;
    } cases[] = {{1, 0, {paper, model, detail}}, {1, 1, {paper, model, erased, detail}}, {2, 0, {paper}},
                 {4, 1, {model, erased}},       {8, 0, {detail}},                         {6, 0, {paper, model}}};
    for (const Case& k : cases) {
        DrArray<DrDbObjectId> ids(0, 8);
        EXPECT_EQ(App::scanDatabase(db.get(), k.scope, DrDbRasterImage::desc(), ids, k.withErased), 1);
        EXPECT_EQ(std::vector<DrDbObjectId>(ids.begin(), ids.end()), k.ids) << "scope " << k.scope;
    }
    DrArray<DrDbObjectId> none(0, 8);
    EXPECT_EQ(App::scanDatabase(nullptr, 1, DrDbRasterImage::desc(), none, 0), 0);
    EXPECT_EQ(App::scanDatabase(db.get(), 1, nullptr, none, 0), 0);
    hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 1);
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere, 1);
    EXPECT_EQ(App::scanDatabase(db.get(), 2, DrDbRasterImage::desc(), none, 0), 0) << "paper space unopened";
    hosttest::clearDatabaseFaults();

    // Objects that are no entities: from the named objects down through sub-dictionaries.
    DrArray<DrDbObjectId> definitions(0, 8);
    EXPECT_EQ(App::scanDatabase(db.get(), 1, DrDbRasterImageDef::desc(), definitions, 0), 1);
    EXPECT_EQ(std::vector<DrDbObjectId>(definitions.begin(), definitions.end()),
              std::vector<DrDbObjectId>{definition});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(AttachExisting, TheSampleImageIsMadePlacedAndClipped)
{
    // The sample's file is a Windows path: no such file here, so the sample fails as the
    // host's load fails, and adds nothing.
    DrDbObjectId image;
    App app;
    const Drft::ErrorStatus status = app.newImageAttach(image);
    EXPECT_NE(status, Drft::eOk);
    EXPECT_TRUE(DrDbRasterImageDef::imageDictionary(db.get()).isNull() ||
                [&] {
                    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
                    const bool empty = !dictionary->has("atoll");
                    dictionary->close();
                    return empty;
                }());

    // The same steps over a file that is there.
    DrDbObjectId definition;
    char name[] = "dense";
    std::string path = g_files.file("dense.tif");
    ASSERT_EQ(app.createDrDbRasterImageDef(definition, name, path.data()), Drft::eOk);
    DrDbObjectId again;
    EXPECT_EQ(app.createDrDbRasterImageDef(again, name, path.data()), Drft::eDuplicateName);
    ASSERT_EQ(app.createDrDbRasterImage(image, definition), Drft::eOk);
    DrDbObjectId reactor;
    ASSERT_EQ(app.createDrDbRasterImageDefReactor(reactor, definition, image), Drft::eOk);
    EXPECT_EQ(DrDbRasterImageDefReactor::isEnabled(), 1);
    auto* entity = open<DrDbRasterImage>(image, DrDb::kForRead);
    EXPECT_EQ(entity->reactorId(), reactor);
    DrDbBlockTableRecord* model = App::openModelSpaceBlock(DrDb::kForRead, db.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(entity->ownerId(), model->objectId());
    model->close();
    entity->close();
    auto* reactorObject = open<DrDbObject>(reactor, DrDb::kForRead);
    EXPECT_EQ(reactorObject->ownerId(), image);
    reactorObject->close();

    hosttest::captureCommandLine(true);
    hosttest::clearCommandLine();
    ASSERT_EQ(app.manipulate(image), Drft::eOk);
    entity = open<DrDbRasterImage>(image, DrDb::kForRead);
    EXPECT_EQ(entity->clipBoundaryType(), DrDbRasterImage::kPoly);
    EXPECT_EQ(entity->clipBoundary().length(), 6);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    entity->getOrientation(origin, u, v);
    EXPECT_EQ(origin, DrGePoint3d(4, 3, 0));
    entity->close();
    EXPECT_EQ(hosttest::commandLineText(), "");
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(AttachExisting, FailuresGiveTheirStatusesAndSwitchTheReactorsBackOn)
{
    const DrDbObjectId definition = addDefinition("dense", g_files.file("dense.tif"));
    const DrDbObjectId image = entityIn(kDrDbModelSpace, definition);
    App app;
    // The block table unopened: 3; no working drawing: 124.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere, 1);
    DrDbBlockTableRecord* block = nullptr;
    EXPECT_EQ(App::openBlockDef(kDrDbModelSpace, block, DrDb::kForRead, db.get()), Drft::eInvalidInput);
    hosttest::clearDatabaseFaults();
    EXPECT_EQ(App::openBlockDef("NOSUCH", block, DrDb::kForRead, db.get()), Drft::eKeyNotFound);
    hosttest::servicesAnswers().workingDatabase = nullptr;
    auto* loose = new DrDbRasterImage;
    EXPECT_EQ(app.appendToPaperOrModelSpace(loose, 0), Drft::eNoDatabase);
    delete loose;
    DrDbObjectId made;
    EXPECT_EQ(app.createDrDbRasterImage(made, definition), Drft::eNoDatabase);
    hosttest::servicesAnswers().workingDatabase = db.get();

    // The reactor's definition or image unopened: the host's status, reactors on again.
    for (int skip : {0, 1}) {
        hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 1, skip);
        DrDbObjectId reactor;
        EXPECT_EQ(app.createDrDbRasterImageDefReactor(reactor, definition, image), Drft::eOpenForWriteElsewhere);
        hosttest::clearDatabaseFaults();
        EXPECT_EQ(DrDbRasterImageDefReactor::isEnabled(), 1);
        EXPECT_TRUE(reactor.isNull());
    }
    // Adding the reactor refused: it is deleted, not left behind.
    hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory, 1);
    DrDbObjectId reactor;
    EXPECT_EQ(app.createDrDbRasterImageDefReactor(reactor, definition, image), Drft::eOutOfMemory);
    hosttest::clearDatabaseFaults();
    EXPECT_EQ(DrDbRasterImageDefReactor::isEnabled(), 1);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
