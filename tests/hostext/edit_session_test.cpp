// Edit sessions over images the module loaded: the begin question and its veto, the
// commit into the definition's own image and the exact restore on abort, the split of a
// shared definition (with the host application naming and writing the new file, or
// refusing it), copies of the file in another drawing, and the session's order rules.
#include "hostext/raster/edit/image_edit_service.h"

#include "host/drdb/dictionary.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/raster/objects/color_utils.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "tests/hostext/raster_module_fixture.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

using hostexttest::RasterModuleTest;
using hostexttest::storedPixels;

// A product module on the bus: it answers the begin questions and notes the end events.
class EditListener : public VexiBaseReactor {
public:
    // The listener is on the bus exactly as long as it lives. A test declares it before the part
    // whose events it wants to see.
    EditListener() { VexiBaseReactorManager::instance()->registerReactor(this); }
    ~EditListener() override { VexiBaseReactorManager::instance()->unregisterReactor(this); }
    // Asked for an edit of an entity; returning false vetoes it. A null name is noted as an empty
    // one, because a std::string must not be built from a null pointer.
    bool beginImageEdit(const char* appName, const DrDbObjectId& image, int32_t editType) override
    {
        begins.push_back({appName ? appName : "", image, editType});
        return allow;
    }
    // Asked for an edit of a definition. It goes into the same list, so the noted id is a
    // definition's here and an entity's above.
    bool beginDefEdit(const char* appName, const DrDbObjectId& definition, int32_t editType) override
    {
        begins.push_back({appName ? appName : "", definition, editType});
        return allow;
    }
    // Notes ids and not pointers, so the notes stay usable after the objects are closed. The image
    // may be null and is then noted as a null id; the definition must be there.
    bool endImageEdit(const DrDbRasterImage* image, const DrDbRasterImageDef* definition, int32_t, bool aborted,
                      int32_t width, int32_t height, const DrGeVector2d&) override
    {
        ends.push_back({image ? image->objectId() : DrDbObjectId(), definition->objectId(), aborted, width, height});
        return true;
    }
    bool endDefEdit(const DrDbRasterImageDef* definition, int32_t, bool aborted, int32_t width, int32_t height,
                    const DrGeVector2d&) override
    {
        ends.push_back({DrDbObjectId(), definition->objectId(), aborted, width, height});
        return true;
    }

    struct Begin {
        std::string app;
        DrDbObjectId id;
        int32_t type;
    };
    struct End {
        // The image id is null when the event came from a definition edit.
        DrDbObjectId image, definition;
        bool aborted;
        int32_t width, height;
    };
    // The answer to both begin questions; a test sets it to false to veto.
    bool allow = true;
    std::vector<Begin> begins;
    std::vector<End> ends;
};

// A small square of another colour pasted into the image.
void paint(Pixa::Image* image, Pixa::Offset at)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    std::unique_ptr<Pixa::DataModel> model(rep->dataModel()->clone());
    // The colour takes its pixel type from the image's own data model, so the patch matches the
    // image it is pasted into.
    Pixa::ImagePixel colour(model->pixelType(), 0xFF123456);
    Pixa::Image patch(Pixa::Size(4, 3), model.get(), colour, Pixa::DataModelAttributes::kTileDefault);
    Pixa::ImageRep* patchRep = Pixa::Image::rep(patch);
    patchRep->clear();
    // The whole 4 x 3 patch is pasted with its origin at the given offset. Tests that commit with
    // a region pass this same size and offset.
    image->paste(patchRep->read(patchRep->size(), Pixa::Offset()), at, false);
}

// Counts the changes of the object it watches.
class ModifiedWatch : public DrDbObjectReactor {
public:
    // The watch is not owned by the object it is added to, so it has to be removed again before it
    // goes out of scope.
    void modified(const DrDbObject*) override { ++count; }
    int count = 0;
};

class EditSession : public RasterModuleTest {
protected:
    // The size matters beyond this helper: the redraw test works its expected areas out for 40 x
    // 30 pixels.
    std::string gradient() { return makeTiff("gradient.tif", "-size 40x30 -depth 8 gradient:red-blue"); }

    // A second entity on the entity's definition.
    DrDbObjectId share(const DrDbObjectId& entity)
    {
        const DrDbObjectId definition = definitionOf(entity);
        VexiImageCreate builder(db());
        DrDbObjectId second;
        // The entity is made first, since the reactor that ties it to the definition needs its id.
        EXPECT_EQ(builder.createDrDbRasterImage(second, definition), eOk);
        EXPECT_EQ(builder.createDrDbRasterImageDefReactor(second, definition), eOk);
        return second;
    }

    // The file attached in another open drawing, which the host application double names.
    void openElsewhere(const std::string& path)
    {
        // The drawing is kept in a member and not a local, because tests hand its pointer to the
        // host application double after this returns.
        other = std::make_unique<DrDbDatabase>();
        VexiImageCreate builder(other.get());
        ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
        DrDbObjectId copy;
        ASSERT_EQ(builder.create(copy, true), eOk);
    }

    int entityCount(const DrDbObjectId& definition)
    {
        // Stays 0 if the definition can't be opened, in which case the test has failed already.
        int entities = 0;
        drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead,
                                          [&](DrDbRasterImageDef* def) { entities = def->entityCount(); });
        return entities;
    }

    int bitsUsed(const DrDbObjectId& definition)
    {
        // Gives 0 when the definition can't be opened or has no image. A plain RGB image gives 24
        // and one that has taken a transparency colour 32, which is how a test tells a colour
        // applied from one merely set.
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
        if (!imp)
            return 0;
        Pixa::Image* image = imp->imageA();
        const int bits = image ? Pixa::Image::rep(*image)->dataModel()->bitsUsed() : 0;
        imp->close();
        return bits;
    }

    int definitionsInDictionary()
    {
        DrDbDictionary* dictionary = VexiUtils::instance()->openImageDictionary(DrDb::kForRead, false, db());
        if (!dictionary)
            return 0;
        // The count is taken before closing, and the close is needed because an object left open
        // fails the test.
        const int count = int(dictionary->numEntries());
        dictionary->close();
        return count;
    }
};

TEST_F(EditSession, AVetoedBeginEndsNothingAndTheOrderIsKept)
{
    const DrDbObjectId entity = attach(gradient());
    EditListener listener;
    listener.allow = false;
    VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
    // Starts as null so that the check after the veto shows that no image was handed out.
    Pixa::Image* image = nullptr;
    EXPECT_EQ(session.prepareForEdit(image), eUnableToModify);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(listener.begins.size(), 1u);
    EXPECT_EQ(listener.begins[0].app, "Editor");
    EXPECT_EQ(listener.begins[0].id, entity);
    EXPECT_EQ(listener.begins[0].type, 2);
    EXPECT_TRUE(listener.ends.empty());
    // Nothing active: commit and abort are refused.
    EXPECT_EQ(session.commitEdit(), eUnableToModify);
    EXPECT_EQ(session.abortEdit(), eUnableToModify);

    listener.allow = true;
    // The same session can begin after a veto, so a refusal leaves it idle and not spoilt.
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    ASSERT_NE(image, nullptr);
    Pixa::Image* second = nullptr;
    // While an edit is active, a second begin and each of these setters are refused; otherwise the
    // session could commit or restore another target than the one it prepared.
    EXPECT_EQ(session.prepareForEdit(second), eOperationInProgress);
    EXPECT_EQ(session.setImageId(entity), eOperationInProgress);
    EXPECT_EQ(session.setImageDefId(definitionOf(entity)), eOperationInProgress);
    EXPECT_EQ(session.setAppName("Other"), eOperationInProgress);
    EXPECT_EQ(session.abortEdit(), eOk);
    // One end event in all: the vetoed begin, the commit and abort refused while idle and the
    // calls refused while active sent none.
    ASSERT_EQ(listener.ends.size(), 1u);
    EXPECT_TRUE(listener.ends[0].aborted);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, WithoutASplitCommitChangesTheDefinitionAndAbortRestoresItExactly)
{
    const DrDbObjectId entity = attach(gradient());
    const DrDbObjectId definition = definitionOf(entity);
    const std::vector<std::uint8_t> original = definitionPixels(definition);
    // Two empty pixel lists would compare equal, so the comparisons below mean something only if
    // there are pixels to begin with.
    ASSERT_FALSE(original.empty());
    EditListener listener;

    {
        // The first session lives in its own block, so it is gone before the second one starts on
        // the same entity.
        VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(session.prepareForEdit(image), eOk);
        paint(image, Pixa::Offset(5, 6));
        EXPECT_EQ(session.abortEdit(), eOk);
    }
    EXPECT_EQ(definitionPixels(definition), original);

    VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(5, 6));
    // Copied while the session is still active, to be compared with what the definition holds
    // after the commit.
    const std::vector<std::uint8_t> painted = storedPixels(*image);
    EXPECT_EQ(session.commitEdit(Pixa::Size(4, 3), Pixa::Offset(5, 6)), eOk);
    EXPECT_EQ(definitionOf(entity), definition) << "no split for one entity";
    EXPECT_EQ(definitionPixels(definition), painted);
    // Shows that the paint did change pixels; without that, the restore and the commit checks
    // would pass for an edit that did nothing.
    EXPECT_NE(painted, original);
    // The first end comes from the abort and the second from the commit. Destroying the first
    // session, idle by then, added none. The region's 4 x 3 reaches the listener as width and
    // height.
    ASSERT_EQ(listener.ends.size(), 2u);
    EXPECT_TRUE(listener.ends[0].aborted);
    EXPECT_FALSE(listener.ends[1].aborted);
    EXPECT_EQ(listener.ends[1].width, 4);
    EXPECT_EQ(listener.ends[1].height, 3);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, DestroyingAnActiveSessionAbortsIt)
{
    const DrDbObjectId entity = attach(gradient());
    const DrDbObjectId definition = definitionOf(entity);
    const std::vector<std::uint8_t> original = definitionPixels(definition);
    // Declared outside the block below, so it is still listening when the session's destructor
    // sends the end event.
    EditListener listener;
    {
        VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(session.prepareForEdit(image), eOk);
        // Neither commit nor abort follows: leaving the block with the edit active is what is
        // tested.
        paint(image, Pixa::Offset(0, 0));
    }
    EXPECT_EQ(definitionPixels(definition), original);
    ASSERT_EQ(listener.ends.size(), 1u);
    EXPECT_TRUE(listener.ends[0].aborted);
}

TEST_F(EditSession, ADefinitionEditOnAnUnloadedDefinitionHandsOutNoImage)
{
    const DrDbObjectId entity = attach(gradient());
    const DrDbObjectId definition = definitionOf(entity);
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForWrite,
                                      [](DrDbRasterImageDef* def) { EXPECT_EQ(def->unload(), Drft::eOk); });
    EditListener listener;
    VexiImageEditService session("Editor", Vexi::kEditPixels);
    // Giving the session a definition instead of an entity makes this a definition edit, and
    // prevents the split without being asked to, as the next check shows.
    ASSERT_EQ(session.setImageDefId(definition), eOk);
    EXPECT_TRUE(session.preventDefSplit());
    Pixa::Image* image = nullptr;
    EXPECT_EQ(session.prepareForEdit(image), eNoImageData);
    EXPECT_EQ(image, nullptr);
    // The listener had agreed to the edit before the image was found missing, so the begin is
    // still matched by an end, marked aborted.
    ASSERT_EQ(listener.ends.size(), 1u);
    EXPECT_TRUE(listener.ends[0].aborted);
    EXPECT_EQ(session.abortEdit(), eUnableToModify) << "the session is idle again";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, ASharedDefinitionSplitsAndTheHostApplicationWritesTheNewFile)
{
    const std::string path = gradient();
    const DrDbObjectId first = attach(path);
    const DrDbObjectId definition = definitionOf(first);
    const DrDbObjectId second = share(first);
    const std::vector<std::uint8_t> original = definitionPixels(definition);

    // The double answers with this path when a split needs a new file; without a path the commit
    // can't split, as the refused split below shows.
    hostexttest::HostApplicationDouble* services = installHostApplication();
    services->savePath = file("split.tif");
    EditListener listener;
    VexiImageEditService session("Editor", first, Vexi::kEditPixels);
    // Two entities use the definition, so changing it for one of them needs a definition of its
    // own.
    EXPECT_TRUE(session.needDefSplit());
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(10, 10));
    const std::vector<std::uint8_t> painted = storedPixels(*image);
    ASSERT_EQ(session.commitEdit(), eOk);

    const DrDbObjectId split = definitionOf(first);
    EXPECT_NE(split, definition);
    // The session follows its entity to the new definition. The second entity stays on the old
    // one, whose pixels the paint must not have reached.
    EXPECT_EQ(session.imageDefId(), split);
    EXPECT_EQ(definitionOf(second), definition);
    EXPECT_EQ(definitionPixels(definition), original) << "the other entity keeps its image";
    EXPECT_EQ(definitionPixels(split), painted);
    EXPECT_EQ(services->savedDefinition, split);
    // The file the host application wrote holds the edited pixels.
    Pixa::FileReadDescriptor written(hostexttest::specifierOf(services->savePath));
    Pixa::Image reread(written, Pixa::DataModelAttributes::kTileDefault);
    EXPECT_EQ(storedPixels(reread), painted);
    ASSERT_FALSE(listener.ends.empty());
    EXPECT_FALSE(listener.ends.back().aborted);
    EXPECT_EQ(listener.ends.back().definition, split);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, ARefusedSplitLeavesTheEntityOnItsDefinition)
{
    const DrDbObjectId first = attach(gradient());
    const DrDbObjectId definition = definitionOf(first);
    share(first);
    const std::vector<std::uint8_t> original = definitionPixels(definition);
    // Counted before the session starts, so that a new definition left behind by the failed commit
    // would show.
    const int definitions = definitionsInDictionary();

    // The module's own services know no file to save to.
    EditListener listener;
    VexiImageEditService session("Editor", first, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(1, 1));
    // With no file name to be had the commit gives 1 and undoes its own work: the checks below
    // follow without a call to abortEdit, and the listener hears an aborted end.
    EXPECT_EQ(session.commitEdit(), VexErrorCode(1));
    EXPECT_EQ(definitionOf(first), definition);
    EXPECT_EQ(session.imageDefId(), definition);
    EXPECT_EQ(definitionsInDictionary(), definitions) << "the new definition is gone";
    EXPECT_EQ(definitionPixels(definition), original);
    EXPECT_EQ(entityCount(definition), 2) << "both entities still use the definition";
    ASSERT_FALSE(listener.ends.empty());
    EXPECT_TRUE(listener.ends.back().aborted);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, AFileUsedInAnotherDrawingSplitsAndTheOldDefinitionGoes)
{
    const std::string path = gradient();
    const DrDbObjectId entity = attach(path);
    const DrDbObjectId definition = definitionOf(entity);
    // The other drawing has to exist before the double is installed, as its pointer is passed
    // there. The definition has one entity, so the file's use in that drawing is what forces the
    // split.
    openElsewhere(path);
    hostexttest::HostApplicationDouble* services = installHostApplication({other.get()});
    services->savePath = file("copy.tif");

    VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(2, 2));
    ASSERT_EQ(session.commitEdit(), eOk);
    EXPECT_NE(definitionOf(entity), definition);
    DrDbObject* old = nullptr;
    // Erased objects are not asked for here, so opening the old definition gives 80. Its one
    // entity has moved to the new definition; in the shared case above the second entity still
    // needs the old one.
    EXPECT_EQ(drdbOpenDrDbObject(old, definition, DrDb::kForRead), Drft::ErrorStatus(80)) << "erased";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Asked to prevent it, an edit of an entity whose definition is shared changes the
// shared definition for all its entities; the next image id asks afresh.
TEST_F(EditSession, PreventingTheSplitEditsASharedDefinitionInPlace)
{
    const DrDbObjectId first = attach(gradient());
    const DrDbObjectId definition = definitionOf(first);
    const DrDbObjectId second = share(first);
    hostexttest::HostApplicationDouble* services = installHostApplication();
    // A path is ready, so a split could succeed; if the definition stays the same, it is because
    // the split was prevented and not for want of a file.
    services->savePath = file("split.tif");

    VexiImageEditService session("Editor", first, Vexi::kEditPixels);
    EXPECT_TRUE(session.needDefSplit());
    EXPECT_EQ(session.setPreventDefSplit(true), eOk);
    EXPECT_TRUE(session.preventDefSplit());
    EXPECT_FALSE(session.needDefSplit());
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(3, 4));
    const std::vector<std::uint8_t> painted = storedPixels(*image);
    ASSERT_EQ(session.commitEdit(), eOk);
    EXPECT_EQ(definitionOf(first), definition);
    EXPECT_EQ(definitionOf(second), definition);
    EXPECT_EQ(definitionPixels(definition), painted) << "both entities show the edit";
    EXPECT_EQ(services->questions, 0) << "no new file asked for";

    // Even the id the session already has clears the flag, so a caller must prevent the split
    // after setting the image and not before.
    EXPECT_EQ(session.setImageId(first), eOk);
    EXPECT_FALSE(session.preventDefSplit());
    EXPECT_TRUE(session.needDefSplit());
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Applying the colour a shared definition already has changes no entity's view of it
// differently: the definition is not split and its one image takes the colour; another
// colour splits it.
TEST_F(EditSession, TheColourAlreadySetIsAppliedToASharedDefinitionWithoutASplit)
{
    const DrDbObjectId first = attach(makeTiff("rgb.tif", "-size 40x30 -depth 8 gradient:red-blue -type TrueColor"));
    const DrDbObjectId definition = definitionOf(first);
    const DrDbObjectId second = share(first);
    hostexttest::HostApplicationDouble* services = installHostApplication();
    services->savePath = file("split.tif");
    // Red sits in the low byte, so 0x0000FF is red and 0xFF0000, used further down, is blue.
    const Pixa::ImagePixel red(Pixa::DataModelAttributes::kRgb, 0x0000FF);
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForWrite, false);
    ASSERT_NE(imp, nullptr);
    imp->setTransColor(DrDbObjectId(), red);
    imp->close();
    // Setting the colour left the image's pixels alone: still 24 bits. The 32 bits expected below
    // can therefore come from the apply call alone.
    ASSERT_EQ(bitsUsed(definition), 24);

    EXPECT_EQ(VexiColorUtils().applyTransColor(first, red, DrDbObjectId()), eOk);
    EXPECT_EQ(definitionOf(first), definition);
    EXPECT_EQ(definitionOf(second), definition);
    EXPECT_EQ(entityCount(definition), 2);
    EXPECT_EQ(bitsUsed(definition), 32) << "the shared image took the colour";
    EXPECT_EQ(services->questions, 0);

    const Pixa::ImagePixel blue(Pixa::DataModelAttributes::kRgb, 0xFF0000);
    // The definition has red set, so blue differs and the second entity gets a definition of its
    // own. The one question counted below is the request for its file; applying red asked none.
    EXPECT_EQ(VexiColorUtils().applyTransColor(second, blue, DrDbObjectId()), eOk);
    EXPECT_NE(definitionOf(second), definition) << "another colour is the entity's own";
    EXPECT_EQ(definitionOf(first), definition);
    EXPECT_EQ(services->questions, 1);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// The area a commit has redrawn: the changed pixels' corners, half a pixel out and one
// pixel on past the size, through the entity's placement; the whole image for a commit
// without a region; the entity's extents for a region not known. Worked by hand for an
// image of 40 x 30 pixels of 2 units, turned a quarter, its outer lower-left corner at
// (100, 50): pixel (x, y) lies at (100 - 2 (29.5 - y), 50 + 2 (x + 0.5)).
TEST_F(EditSession, ACommitRedrawsTheChangedRegionThroughTheEntitysPlacement)
{
    const DrDbObjectId entity = attach(gradient());
    drawing->with<DrDbRasterImage>(entity, DrDb::kForWrite, [](DrDbRasterImage* image) {
        // The 40 pixels of width run 80 units along +y and the 30 of height run 60 along -x, so a
        // wrong swap of axes or sign shows in the expected areas.
        ASSERT_TRUE(image->setOrientation(DrGePoint3d(100, 50, 0), DrGeVector3d(0, 80, 0), DrGeVector3d(-60, 0, 0)));
    });
    hostexttest::HostApplicationDouble* services = installHostApplication();
    struct Case {
        Pixa::Size size;  // (0, 0): commitEdit() without a region
        Pixa::Offset offset;
        DrGePoint3d min, max;
    };
    // For 4 x 3 at (5, 6), x runs from 4.5 to 5 + 4 + 0.5 = 9.5 and y from 5.5 to 9.5. Through the
    // formula above, x gives 50 + 2 * 5 = 60 to 50 + 2 * 10 = 70 in the drawing's y, and y gives
    // 100 - 2 * 24 = 52 to 100 - 2 * 20 = 60 in its x. The last case has no margin: it is the
    // entity's own extents, 60 by 80 units.
    const Case cases[] = {
        {Pixa::Size(4, 3), Pixa::Offset(5, 6), DrGePoint3d(52, 60, 0), DrGePoint3d(60, 70, 0)},
        {Pixa::Size(1, 1), Pixa::Offset(0, 29), DrGePoint3d(98, 50, 0), DrGePoint3d(102, 54, 0)},
        {Pixa::Size(0, 0), Pixa::Offset(), DrGePoint3d(40, 50, 0), DrGePoint3d(102, 132, 0)},
        {Pixa::Size(-1, -1), Pixa::Offset(7, 7), DrGePoint3d(40, 50, 0), DrGePoint3d(100, 130, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height);
        VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(session.prepareForEdit(image), eOk);
        // Cleared after the begin, so the one area counted below belongs to the commit.
        services->redrawn.clear();
        ASSERT_EQ(c.size == Pixa::Size(0, 0) ? session.commitEdit() : session.commitEdit(c.size, c.offset), eOk);
        ASSERT_EQ(services->redrawn.size(), 1u);
        const DrDbExtents& area = services->redrawn[0];
        // The corners pass through a matrix in floating point, so they are compared within a
        // tolerance.
        EXPECT_NEAR(area.minPoint().x, c.min.x, 1e-9);
        EXPECT_NEAR(area.minPoint().y, c.min.y, 1e-9);
        EXPECT_NEAR(area.maxPoint().x, c.max.x, 1e-9);
        EXPECT_NEAR(area.maxPoint().y, c.max.y, 1e-9);
    }
    // An abort redraws nothing.
    VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    services->redrawn.clear();
    EXPECT_EQ(session.abortEdit(), eOk);
    EXPECT_TRUE(services->redrawn.empty());
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// A definition whose image is embedded in the drawing has its embedded copy marked
// changed by a committed definition edit, and only by that.
TEST_F(EditSession, ACommittedDefinitionEditMarksTheEmbeddedImageChanged)
{
    const DrDbObjectId entity = attach(gradient());
    const DrDbObjectId definition = definitionOf(entity);
    DrDbObjectId extension;
    // The embedded copy is found by way of the definition's extension dictionary, so that has to
    // exist before the record can be put into it.
    drawing->with(definition, DrDb::kForWrite, [&](DrDbObject* def) {
        ASSERT_EQ(def->createExtensionDictionary(), Drft::eOk);
        extension = def->extensionDictionary();
    });
    DrDbObjectId embedded;
    drawing->with<DrDbDictionary>(extension, DrDb::kForWrite, [&](DrDbDictionary* dictionary) {
        auto* record = new DrDbXrecord;
        ASSERT_EQ(dictionary->setAt("VEXI_EMBED_IMAGE", record, embedded), Drft::eOk);
        // The new record is still open after setAt and has to be closed here, or it could not pass
        // the check for open objects at the end.
        record->close();
    });
    ModifiedWatch watch;
    drawing->with(embedded, DrDb::kForRead, [&](DrDbObject* record) { record->addReactor(&watch); });

    VexiImageEditService session("Editor", Vexi::kEditPixels);
    ASSERT_EQ(session.setImageDefId(definition), eOk);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    EXPECT_EQ(session.abortEdit(), eOk);
    EXPECT_EQ(watch.count, 0) << "an abort changes nothing";
    // The session keeps its definition after an abort and can begin again without being given the
    // id anew.
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(1, 2));
    EXPECT_EQ(session.commitEdit(), eOk);
    EXPECT_EQ(watch.count, 1);
    // An image edit commits into the definition and leaves the embedded copy alone.
    VexiImageEditService imageEdit("Editor", entity, Vexi::kEditPixels);
    ASSERT_EQ(imageEdit.prepareForEdit(image), eOk);
    EXPECT_EQ(imageEdit.commitEdit(), eOk);
    EXPECT_EQ(watch.count, 1);
    // The watch is a local of this test, so it must be off the record before the test returns and
    // the drawing is taken down.
    drawing->with(embedded, DrDb::kForRead, [&](DrDbObject* record) { record->removeReactor(&watch); });
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Whether an entity's definition must split, asked of a session that keeps its own image:
// by the entity count, or by the file in another drawing; and where else a file is used,
// whatever its case, never counting the definition itself.
TEST_F(EditSession, SplitAndCopiesAreAnsweredForAnyEntityOrDefinition)
{
    const std::string path = gradient();
    const DrDbObjectId alone = attach(path);
    const DrDbObjectId lonely = definitionOf(alone);
    const DrDbObjectId pair = attach(makeTiff("other.tif", "-size 20x10 -depth 8 gradient:green-white"));
    const DrDbObjectId shared = share(pair);
    hostexttest::HostApplicationDouble* services = installHostApplication();

    VexiImageEditService session("Editor", alone, Vexi::kEditPixels);
    // Set on purpose, to find out at the end whether asking about entities leaves the flag alone.
    session.setPreventDefSplit(true);
    const auto needs = [&](const DrDbObjectId& id) {
        bool split = false;
        // The entity is passed in while open for reading, so the session has to answer without
        // needing it open for writing.
        drawing->with<DrDbRasterImage>(id, DrDb::kForRead,
                                       [&](DrDbRasterImage* entity) { split = session.needDefSplit(entity); });
        return split;
    };
    // False because the definition has one entity and, as yet, no other open drawing uses its
    // file; the same question gives true further down once one does.
    EXPECT_FALSE(needs(alone));
    EXPECT_TRUE(needs(pair));
    EXPECT_TRUE(needs(shared));
    EXPECT_FALSE(session.needDefSplit(nullptr));
    EXPECT_EQ(session.imageId(), alone) << "the session's own entity is back";
    EXPECT_EQ(session.imageDefId(), lonely);

    // The file in no other drawing, then in another open drawing.
    const auto copies = [&](const DrDbObjectId& definition) {
        bool found = false;
        drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead, [&](DrDbRasterImageDef* def) {
            found = session.hasCopiesInOtherDrawings(def);
        });
        return found;
    };
    EXPECT_FALSE(copies(lonely));
    EXPECT_FALSE(session.hasCopiesInOtherDrawings(nullptr));
    // This form needs no session and no open definition: the id says which definition to leave out
    // and the path which file to look for.
    EXPECT_FALSE(VexiImageEditService::hasCopiesInOtherDrawings(lonely, VexiRmCString(path.c_str())));
    openElsewhere(path);
    // The drawing is made known to the double after it was installed, so the answers before and
    // after this line differ by that alone.
    services->addDrawing(other.get());
    EXPECT_TRUE(copies(lonely));
    std::string upper = path;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(VexiImageEditService::hasCopiesInOtherDrawings(lonely, VexiRmCString(upper.c_str())));
    EXPECT_FALSE(VexiImageEditService::hasCopiesInOtherDrawings(lonely, VexiRmCString(file("none.tif").c_str())));
    // The other drawing holds just the first file, so having one more drawing open does not by
    // itself count as a copy.
    EXPECT_FALSE(copies(definitionOf(pair)));
    EXPECT_TRUE(needs(alone)) << "the file in another drawing";
    EXPECT_FALSE(session.preventDefSplit()) << "asking takes the session's entity back afresh";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
