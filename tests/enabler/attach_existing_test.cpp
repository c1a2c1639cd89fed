// The application's routines for objects that were in a drawing before the enabler came:
// the overrides attached to them (drawings saved without the enabler, read back), the scan
// of a drawing's blocks and dictionaries, the sample image and its reactor, their failures;
// and the colour-map callback, the parameterization found from an entity, the colour map's
// redraw hand-over and the reactor that runs them.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "enabler/components/image_component.h"
#include "enabler/override/entity_override.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/hooks.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/pxs_utils.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/color_model.h"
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
    // The walk follows only the next links. Tests that depend on the links back check
    // prevImageImp() themselves.
    for (Imp* imp = first; imp; imp = imp->nextImageImp()) {
        // The two kinds of implementation name themselves through differently named functions.
        // With if constexpr the branch for the other kind is discarded, so it need not compile for
        // this Imp.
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
        // The flag is set before the base SetUp runs, so that the module is not loaded there. The
        // tests can then build drawings with the host's implementations alone and load the enabler
        // when they choose.
        loadAtStart = false;
        EnablerTest::SetUp();
        // Several routines take no drawing, or are given null, and work on the host's working
        // drawing; this makes it the fixture's own.
        hosttest::servicesAnswers().workingDatabase = db.get();
        platform::clearMessageBoxes();
    }
    void TearDown() override
    {
        // Faults and answers outlive a single test, so they are reset here. The working drawing is
        // a bare pointer into db and must be gone before the base class tears down.
        hosttest::clearDatabaseFaults();
        hosttest::resetServicesAnswers();
        platform::clearMessageBoxes();
        EnablerTest::TearDown();
    }
    // An entity of the block, of the definition.
    DrDbObjectId entityIn(const char* block, DrDbObjectId definition, bool erase = false)
    {
        // openBlockDef hands the record over open for write, and it is closed as soon as the
        // entity is in it. The entity itself stays open until its definition, and perhaps its
        // erasure, are set.
        DrDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(App::openBlockDef(block, record, DrDb::kForWrite, db.get()), Drft::eOk);
        auto* image = new DrDbRasterImage;
        DrDbObjectId id;
        EXPECT_EQ(record->appendDrDbEntity(id, image), Drft::eOk);
        record->close();
        EXPECT_EQ(image->setImageDefId(definition), Drft::eOk);
        if (erase) {
            // The erasure comes while the new entity is still open for write, so it needs no
            // second open.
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
        // Both the block and its table are closed before the return, because entityIn opens the
        // block by name afterwards.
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
        // The answer is switched to the new drawing before db.reset() deletes the old one, so the
        // working drawing never points to freed memory. Ids taken before this call belong to the
        // old drawing and have to go through idOf().
        hosttest::servicesAnswers().workingDatabase = read;
        db.reset(read);
    }
    DrDbObjectId idOf(DrDbObjectId before)
    {
        DrDbObjectId id;
        // The handle is written with the object and is the same after reading, while the id is
        // not; so the handle is what finds the object again.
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
    // One entity each in model space, paper space and a named block shows that the scan covers all
    // three. The second one in model space is last in the list because images.back() is erased
    // below.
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
    // The definition is opened and closed within the call, so looking at the chain neither blocks
    // a later open for write nor shows up in the check for objects left open.
    auto definitionChain = [&] {
        auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
        auto chain = chainOf(definition->imageImp());
        definition->close();
        return chain;
    };
    auto imageChain = [&](DrDbObjectId id) {
        DrDbObject* object = nullptr;
        // The last argument opens erased objects as well. Without it the chain of the erased image
        // could not be looked at.
        EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForRead, true), Drft::eOk);
        auto chain = chainOf(static_cast<DrDbRasterImage*>(object)->imageImp());
        object->close();
        return chain;
    };
    const std::vector<std::string> host = {"PXS"};
    // The reading has put only the host's implementation in place, so whatever stands before it
    // later was attached by the routine under test.
    ASSERT_EQ(definitionChain(), host);

    // Both flags false: nothing happens.
    App::addImpToExistingEntities(nullptr);
    EXPECT_EQ(definitionChain(), host);
    for (const DrDbObjectId& id : images)
        EXPECT_EQ(imageChain(id), host);

    // The enabler loaded with both overrides (its creators reach only new objects).
    App::loadModule(true, true);
    App::addImpToExistingEntities(db.get());
    // The override goes to the front, where it is asked first, and the host's implementation stays
    // behind it so that calls can be passed on.
    EXPECT_EQ(definitionChain(), (std::vector<std::string>{"VexiPixaDefImp", "PXS"}));
    for (const DrDbObjectId& id : images)
        EXPECT_EQ(imageChain(id), (std::vector<std::string>{"VexiPixaDefImp", "PXS"})) << "erased ones too";
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
    EXPECT_TRUE(definition->isLoaded()) << "the override took over the host's loaded image";
    // The size comes from the image the host had loaded, now answered through the override; it
    // shows that the image was handed over and did not have to be loaded again.
    EXPECT_EQ(definition->size(), DrGeVector2d(24, 16));
    definition->close();
    App::updateExistingEntities(nullptr);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    // The routines open each object they visit. One left open here would make a later open for
    // write fail.
    EXPECT_TRUE(hosttest::openObjects().empty());
    App::unloadModule();
}

TEST_F(AttachExisting, TheDefinitionsOverrideStandsJustBeforeTheHostsAndNeverInACustomDefinition)
{
    const DrDbObjectId standard = addDefinition("dense", g_files.file("dense.tif"));
    // A front implementation already in the chain, as another module's would stand.
    auto* definition = open<DrDbRasterImageDef>(standard, DrDb::kForWrite);
    RasterImageDefImp* host = definition->imageImp();
    // It overrides nothing but the id, so its place in the chain is the only thing the test can
    // see of it.
    struct Front : RasterImageDefImp {
        using RasterImageDefImp::RasterImageDefImp;
        const char* rasterImageDefImpID() const override { return "VEXIIB"; }
    };
    auto* front = new Front(definition, nullptr, host);
    // The chain is linked both ways and the definition holds its head, so putting one in front
    // takes three steps: the new one's next, given to its constructor, the old head's previous,
    // and the definition's head.
    host->setPrevImageImp(front);
    definition->setImageImp(front);
    definition->close();

    App::loadModule(false, true);
    App::addImpToDef(standard);
    definition = open<DrDbRasterImageDef>(standard, DrDb::kForRead);
    // The override does not simply go to the front. It stands directly before the host's
    // implementation, so one that was already there keeps its place as head and is still asked
    // first.
    EXPECT_EQ(chainOf(definition->imageImp()), (std::vector<std::string>{"VEXIIB", "VexiPixaDefImp", "PXS"}));
    RasterImageDefImp* middle = definition->imageImp()->nextImageImp();
    // The ids above prove only the next links. These two checks prove that the override was also
    // tied in backwards, to the front implementation and from the host's.
    EXPECT_EQ(middle->prevImageImp(), front);
    EXPECT_EQ(middle->nextImageImp()->prevImageImp(), middle);
    definition->close();

    // A custom definition keeps its own implementation.
    DrDbObjectId dictionaryId = DrDbRasterImageDef::imageDictionary(db.get()), customId;
    // The custom definition goes into the same image dictionary as the standard one, so a pass
    // over the drawing's definitions meets it and has to pass it by.
    auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForWrite);
    auto* custom = new VexiDbRasterImageDef;
    ASSERT_EQ(dictionary->setAt("custom", custom, customId), Drft::eOk);
    dictionary->close();
    // The chain is noted before the routine runs and compared as a whole afterwards, so the test
    // does not depend on which implementations a custom definition starts with.
    const std::vector<std::string> customChain = chainOf(custom->imageImp());
    custom->close();
    App::addImpToExistingEntities(nullptr);
    custom = open<VexiDbRasterImageDef>(customId, DrDb::kForRead);
    EXPECT_EQ(chainOf(custom->imageImp()), customChain);
    custom->close();
    App::unloadModule();
}

TEST_F(AttachExisting, UpdatingTheExistingEntitiesReachesStandardDefinitionsOnly)
{
    // Implementations in front of each chain note the updates their definitions get.
    struct Noting : RasterImageDefImp {
        Noting(DrDbRasterImageDef* definition, RasterImageDefImp* next, std::vector<std::string>& updated,
               std::string name)
            : RasterImageDefImp(definition, nullptr, next), updated(updated), name(std::move(name))
        {
        }
        const char* rasterImageDefImpID() const override { return "NOTING"; }
        // The function is const but may still append, because updated is a reference and the
        // vector belongs to the test. The call is not passed on to the next implementation, so no
        // real update takes place.
        void updateEntities() const override { updated.push_back(name); }
        std::vector<std::string>& updated;
        std::string name;
    };
    std::vector<std::string> updated;
    // The noting implementation is linked at the head of the chain, where it sees the update
    // before any other.
    auto inFront = [&](DrDbObjectId id, const char* name) {
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        RasterImageDefImp* head = definition->imageImp();
        auto* noting = new Noting(definition, head, updated, name);
        head->setPrevImageImp(noting);
        definition->setImageImp(noting);
        definition->close();
    };
    // Here the module is loaded before the definitions exist, so its creators have already served
    // them and nothing needs attaching afterwards.
    App::loadModule(false, true);
    const DrDbObjectId first = addDefinition("first", g_files.file("dense.tif"));
    DrDbObjectId customId;
    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForWrite);
    auto* custom = new VexiDbRasterImageDef;
    ASSERT_EQ(dictionary->setAt("custom", custom, customId), Drft::eOk);
    dictionary->close();
    custom->close();
    // The custom definition is made between the two standard ones, so the expected list also shows
    // that the pass goes on after skipping one.
    const DrDbObjectId second = addDefinition("second");
    inFront(first, "first");
    inFront(customId, "custom");
    inFront(second, "second");
    // No drawing is given, so the definitions reached are those of the working drawing that SetUp
    // named.
    App::updateExistingEntities(nullptr);
    EXPECT_EQ(updated, (std::vector<std::string>{"first", "second"}));
    App::unloadModule();
}

TEST_F(AttachExisting, ObjectsThatDoNotOpenGiveTheWarningBoxes)
{
    const DrDbObjectId definition = addDefinition("dense", g_files.file("dense.tif"));
    const DrDbObjectId image = entityIn(kDrDbModelSpace, definition);
    App::loadModule(true, true);
    // Both ways of opening, by class and by id, are made to fail, so the test does not depend on
    // which one the routines use. Two failures of each cover the two calls below.
    hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 2);
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere, 2);
    App::addImpToEntity(image);
    App::addImpToDef(definition);
    // The faults must be cleared before the checks, which open the definition themselves.
    hosttest::clearDatabaseFaults();
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The texts are compared letter by letter, the spelling "overide" included, so tidying them in
    // the routine breaks this test.
    EXPECT_EQ(boxes[0].text, "An attempt was made to open an image for read, so that an implementation overide could "
                             "be attached to it. This open failed.");
    EXPECT_EQ(boxes[1].text, "An attempt was made to open a def for read, so that an implementation overide could be "
                             "attached to it. This open failed.");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.style, MB_ICONEXCLAMATION | MB_OK);
    }
    auto* opened = open<DrDbRasterImageDef>(definition, DrDb::kForRead);
    // After a failed open the chain must be as before: the routine warns and gives up without
    // attaching anything.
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
    // The scopes are bits: 2 is paper space, 4 model space and 8 the other blocks, so 6 is both
    // spaces, while 1 takes everything. The ids come block by block and not by age, with paper
    // space first although its entity was made after the one in model space.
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
    // A missing drawing or class gives 0, against 1 for a scan that ran.
    EXPECT_EQ(App::scanDatabase(nullptr, 1, DrDbRasterImage::desc(), none, 0), 0);
    EXPECT_EQ(App::scanDatabase(db.get(), 1, nullptr, none, 0), 0);
    // One failure is enough here, as scope 2 needs paper space alone and the scan must report that
    // it could not open it.
    hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 1);
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere, 1);
    EXPECT_EQ(App::scanDatabase(db.get(), 2, DrDbRasterImage::desc(), none, 0), 0) << "paper space unopened";
    hosttest::clearDatabaseFaults();

    // Objects that are no entities: from the named objects down through sub-dictionaries,
    // however deep, each where it stands among the entries.
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    DrDbObjectId deep;
    DrDbDictionary* holder = named;
    for (const char* key : {"OUTER", "MIDDLE", "INNER"}) {
        // setAt leaves the new dictionary open, so it can become the next holder once its parent
        // is closed. The id in deep is overwritten at each level, and after DEEP it names the
        // definition, three dictionaries below the named objects.
        auto* inner = new DrDbDictionary;
        ASSERT_EQ(holder->setAt(key, inner, deep), Drft::eOk);
        holder->close();
        holder = inner;
    }
    auto* nested = new DrDbRasterImageDef;
    ASSERT_EQ(holder->setAt("DEEP", nested, deep), Drft::eOk);
    holder->close();
    nested->close();
    DrArray<DrDbObjectId> definitions(0, 8);
    EXPECT_EQ(App::scanDatabase(db.get(), 1, DrDbRasterImageDef::desc(), definitions, 0), 1);
    EXPECT_EQ(std::vector<DrDbObjectId>(definitions.begin(), definitions.end()),
              (std::vector<DrDbObjectId>{definition, deep}));
    // The three refused scans shared this array, and none of them may have put anything into it.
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
    // The lambda runs only when there is an image dictionary, since a null id could not be opened.
    // A sample that failed may leave the dictionary behind, but no "atoll" entry in it.
    EXPECT_TRUE(DrDbRasterImageDef::imageDictionary(db.get()).isNull() ||
                [&] {
                    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
                    const bool empty = !dictionary->has("atoll");
                    dictionary->close();
                    return empty;
                }());

    // The same steps over a file that is there.
    DrDbObjectId definition;
    // The routine takes plain char pointers, so name and path have to be writable arrays; a string
    // literal would not convert.
    char name[] = "dense";
    std::string path = g_files.file("dense.tif");
    ASSERT_EQ(app.createDrDbRasterImageDef(definition, name, path.data()), Drft::eOk);
    DrDbObjectId again;
    // A second definition of the same name is refused and does not replace the first, which the
    // image below still needs.
    EXPECT_EQ(app.createDrDbRasterImageDef(again, name, path.data()), Drft::eDuplicateName);
    ASSERT_EQ(app.createDrDbRasterImage(image, definition), Drft::eOk);
    DrDbObjectId reactor;
    // The reactor comes last because it ties the other two together and needs the ids of both.
    ASSERT_EQ(app.createDrDbRasterImageDefReactor(reactor, definition, image), Drft::eOk);
    EXPECT_EQ(DrDbRasterImageDefReactor::isEnabled(), 1);
    auto* entity = open<DrDbRasterImage>(image, DrDb::kForRead);
    // The link is kept at both ends: the entity holds the reactor's id, and the reactor is owned
    // by the entity, as checked below.
    EXPECT_EQ(entity->reactorId(), reactor);
    DrDbBlockTableRecord* model = App::openModelSpaceBlock(DrDb::kForRead, db.get());
    ASSERT_NE(model, nullptr);
    // createDrDbRasterImage is given no block. The owner shows that it chose model space, which it
    // has to find through the working drawing.
    EXPECT_EQ(entity->ownerId(), model->objectId());
    model->close();
    entity->close();
    auto* reactorObject = open<DrDbObject>(reactor, DrDb::kForRead);
    EXPECT_EQ(reactorObject->ownerId(), image);
    reactorObject->close();

    hosttest::captureCommandLine(true);
    // The capture starts before the call because manipulate() is also expected to print nothing
    // when it succeeds.
    hosttest::clearCommandLine();
    ASSERT_EQ(app.manipulate(image), Drft::eOk);
    entity = open<DrDbRasterImage>(image, DrDb::kForRead);
    EXPECT_EQ(entity->clipBoundaryType(), DrDbRasterImage::kPoly);
    // These values are the sample's own: a polygon of six vertices, and an origin moved to (4, 3,
    // 0).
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
    // A name that is not in the table gives another status than a table that cannot be opened, so
    // a caller can tell the two apart.
    EXPECT_EQ(App::openBlockDef("NOSUCH", block, DrDb::kForRead, db.get()), Drft::eKeyNotFound);
    hosttest::servicesAnswers().workingDatabase = nullptr;
    auto* loose = new DrDbRasterImage;
    EXPECT_EQ(app.appendToPaperOrModelSpace(loose, 0), Drft::eNoDatabase);
    // The failed append did not take the image over, so the test still owns it and deletes it.
    delete loose;
    DrDbObjectId made;
    EXPECT_EQ(app.createDrDbRasterImage(made, definition), Drft::eNoDatabase);
    // The working drawing is put back here, because the reactor checks below need it again.
    hosttest::servicesAnswers().workingDatabase = db.get();

    // The reactor's definition or image unopened: the host's status, reactors on again.
    for (int skip : {0, 1}) {
        // The skip chooses which open fails: with 0 the first one, with 1 the first succeeds and
        // the second fails. The two turns so cover the definition and the image.
        hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 1, skip);
        DrDbObjectId reactor;
        EXPECT_EQ(app.createDrDbRasterImageDefReactor(reactor, definition, image), Drft::eOpenForWriteElsewhere);
        // The faults are cleared inside the loop, so one that was not used up cannot spoil the
        // next turn.
        hosttest::clearDatabaseFaults();
        // The switch is shared by all reactors and not tied to this drawing. A routine that
        // returned early and left it off would silence them everywhere.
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

// ---- a colour map changed ----

class ColourMapChange : public overridetest::EnablerTest {
protected:
    // A DEM-like custom definition (the float heights) coloured through the map, with an
    // entity of it in model space; the map's colours are grey.
    void SetUp() override
    {
        // Unlike the fixture above, this one leaves loadAtStart as the base class has it.
        EnablerTest::SetUp();
        VexiDbColormap* map = VexiDbColormap::openVexiDbColormap("Heights", mapId, true);
        ASSERT_NE(map, nullptr);
        // The new map comes back open and is closed at once, because the definition has to find
        // and open it itself, by the name in its record.
        map->close();
        DrDbObjectId dictionaryId;
        ASSERT_EQ(DrDbRasterImageDef::createImageDictionary(db.get(), dictionaryId), Drft::eOk);
        auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForWrite);
        auto* definition = new VexiDbRasterImageDef;
        ASSERT_EQ(dictionary->setAt("heights", definition, definitionId), Drft::eOk);
        dictionary->close();
        DrArray<VexiRmCString> names;
        names.append(VexiRmCString(g_files.file("heights.tif").c_str()));
        definition->setFileNames(names);
        // The order matters: the definition is first in the drawing, then gets its file, then
        // loads it, and only then takes a colour map, which needs the loaded heights.
        definition->load();
        Record record;
        record.type = ColorMapImp::kPalette;
        std::strcpy(record.name, "Heights");
        // The returned id is what links the pieces: the entities below are given it, and shown()
        // asks for the colour-map image by it.
        recordId = definition->setColorMap(record);
        // The implementation gets the address of a member, which stays valid until the fixture
        // itself is destroyed, after TearDown.
        static_cast<VexiCustomRasterImageDefImp*>(definition->ptrCustomImp())->setColormapCallBack(&callback);
        definition->close();
        // There are two entities so that the tests can tell a redraw of all from a redraw of the
        // first one found.
        for (DrDbObjectId* id : {&entityId, &otherId}) {
            DrDbBlockTableRecord* model = App::openModelSpaceBlock(DrDb::kForWrite, db.get());
            auto* image = new VexiDbRasterImage;
            ASSERT_EQ(model->appendDrDbEntity(*id, image), Drft::eOk);
            model->close();
            ASSERT_EQ(image->setImageDefId(definitionId), Drft::eOk);
            image->setColormap(recordId);
            image->close();
        }
    }
    // The colours of the definition's colour-map image, as its data model holds them.
    std::vector<std::uint8_t> shown()
    {
        auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
        const Pixa::Image* image = definition->colorMapImage(recordId);
        // Each step may come back null, and the result is then empty rather than a crash; a test
        // that needs colours checks for that first.
        Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
        const auto* model = rep ? dynamic_cast<const Pixa::ColorModelInterface*>(rep->dataModel()) : nullptr;
        std::vector<std::uint8_t> rgb;
        if (model) {
            Pixa::RgbModel to(32);
            // Whatever the data model is, the conversion to RgbModel(32) gives rows of four bytes
            // per pixel, which keeps the expected values independent of the palette. The provider
            // is a new object, owned here.
            std::unique_ptr<Pixa::RowProviderInterface> rows(
                model->getModelConversionTo(&to, rep->read(rep->size(), Pixa::Offset(0, 0))));
            Pixa::DataBuffer row(rows->bytesPerRow());
            while (rows->rowsRemaining() > 0) {
                rows->getNextRow(row);
                // The loop runs over the width and not over the bytes of the row, so padding at
                // its end is left out. Of each four bytes the first three are kept: the pixel at x
                // = 2 gives bytes 8, 9 and 10.
                for (int x = 0; x < rows->size().width; ++x)
                    rgb.insert(rgb.end(), row.data() + 4 * x, row.data() + 4 * x + 3);
            }
        }
        // The image belongs to the definition, so the definition is closed only after the last row
        // has been read.
        definition->close();
        return rgb;
    }
    void recolour(VexiDbColormap* map, std::uint8_t level)
    {
        Pixa::RgbColor colors[256];
        // All 256 entries get one colour, so whichever entry a height falls on, the first byte
        // from shown() is the level itself. Level 200 gives (200, 55, 40).
        for (Pixa::RgbColor& c : colors)
            c = Pixa::RgbColor(level, std::uint8_t(255 - level), 40, 255);
        map->setColors(256, colors);
    }
    std::vector<std::uint32_t> graphicsModified()
    {
        std::vector<std::uint32_t> serials;
        // The events come in the order they happened and repeats are kept, so an exact comparison
        // also catches an object marked twice.
        for (const hosttest::DbEvent& event : hosttest::dbEvents())
            if (event.event == "modifiedGraphics")
                serials.push_back(event.serial);
        return serials;
    }

    VexiColormapCallBack callback;
    DrDbObjectId mapId, definitionId, entityId, otherId;
    int recordId = 0;
};

TEST_F(ColourMapChange, TheReactorRebuildsTheMapAndEveryCustomEntityDrawsAgain)
{
    const std::vector<std::uint8_t> before = shown();
    ASSERT_FALSE(before.empty());
    // Recording starts here to leave out the events of SetUp, which made and changed the same
    // entities.
    hosttest::recordDbEvents();
    VexiDbColormap* map = VexiDbColormap::openVexiDbColormap(mapId, DrDb::kForWrite);
    recolour(map, 200);
    // Closing the map after the change is the whole trigger. The test calls neither the callback
    // nor the definition, so the new colours can only come through the reactor.
    map->close();
    const std::vector<std::uint8_t> after = shown();
    EXPECT_NE(after, before);
    EXPECT_EQ(after[0], 200) << "the map's new colour";
    const std::vector<std::uint32_t> marked = graphicsModified();
    // This looks for each entity and does not compare the list, since the rebuild may mark other
    // objects too, or the same one more than once.
    for (DrDbObjectId id : {entityId, otherId})
        EXPECT_NE(std::find(marked.begin(), marked.end(), id.serial()), marked.end()) << id.serial();
    EXPECT_TRUE(hosttest::openObjects().empty());

    // The callback alone marks every custom entity of the working drawing.
    hosttest::recordDbEvents();
    callback.processRequest();
    // Called directly, the callback must mark each entity once, in the order they stand in model
    // space, and nothing else; hence the exact comparison.
    EXPECT_EQ(graphicsModified(), (std::vector<std::uint32_t>{entityId.serial(), otherId.serial()}));
}

TEST_F(ColourMapChange, SetModifiedHandsTheMapToTheRecordThatNamesIt)
{
    VexiDbColormap* map = VexiDbColormap::openVexiDbColormap(mapId, DrDb::kForWrite);
    recolour(map, 90);
    // The map is still open when it is handed over, now for reading only. setModified takes it
    // from here and closes it, so the test must not touch the pointer again.
    map->downgradeOpen();
    auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
    VexiDbColormap::setModified(map, definition);
    // The two arguments are treated differently: the map is closed by the call, while the
    // definition is still the caller's to close.
    EXPECT_TRUE(definition->isReadEnabled()) << "the definition stays open";
    definition->close();
    EXPECT_EQ(shown()[0], 90);
    EXPECT_TRUE(hosttest::openObjects().empty()) << "the map is closed";
    // The standard map is no drawing object: nothing to close.
    VexiDbColormap::setModified(VexiDbColormap::standardColormap(), nullptr);
}

TEST_F(ColourMapChange, AParameterizationFromAnEntityFindsItsDefinitionsBand)
{
    VexiColorMapParameterization fromEntity(VexiColorMapParameterization::kElevation, entityId, 0);
    double low = 0, high = 0;
    ASSERT_EQ(fromEntity.limits(low, high), 0);
    auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
    VexiColorMapParameterization fromBand(VexiColorMapParameterization::kElevation,
                                          const_cast<ImageComponent*>(definition->component(0)), 0);
    definition->close();
    double bandLow = 0, bandHigh = 0;
    // The band is read after its definition was closed, so this relies on the definition keeping
    // its components while it stays loaded.
    ASSERT_EQ(fromBand.limits(bandLow, bandHigh), 0);
    // Both ways must reach the same band, so the limits are compared exactly. The looser bounds
    // below hold them to the heights in the file, 100 to 300.
    EXPECT_EQ(low, bandLow);
    EXPECT_EQ(high, bandHigh);
    EXPECT_GE(low, 100 - 1e-3);
    EXPECT_LE(high, 300 + 1e-3);

    // No entity, a standard definition's entity, a band it does not have: no statistics.
    const DrDbObjectId standard = addDefinition("standard", g_files.file("dense.tif"));
    DrDbObjectId standardEntity;
    auto* image = new DrDbRasterImage;
    // The entity goes straight into the drawing without a block, which is enough because the
    // parameterization looks it up by id.
    ASSERT_EQ(db->addDrDbObject(standardEntity, image), Drft::eOk);
    ASSERT_EQ(image->setImageDefId(standard), Drft::eOk);
    image->close();
    // Each pair breaks a different link in the search: no entity at all, a definition that is not
    // a custom one, and a custom definition without a band 5.
    for (auto [entity, band] : {std::pair{DrDbObjectId(), 0}, std::pair{standardEntity, 0}, std::pair{entityId, 5}}) {
        VexiColorMapParameterization none(VexiColorMapParameterization::kElevation, entity, band);
        DrArray<double> breaks;
        EXPECT_EQ(none.equal(4, breaks), Drft::eInvalidInput);
        EXPECT_TRUE(breaks.isEmpty());
    }
    // The searches that failed halfway had objects open by then, and they must have closed them as
    // well.
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
