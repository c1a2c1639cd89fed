// Edit sessions over images the module loaded: the begin question and its veto, the
// commit into the definition's own image and the exact restore on abort, the split of a
// shared definition (with the host application naming and writing the new file, or
// refusing it), copies of the file in another drawing, and the session's order rules.
#include "hostext/raster/edit/image_edit_service.h"

#include "host/drdb/dictionary.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "tests/hostext/raster_module_fixture.h"

#include <string>
#include <vector>

namespace {

using hostexttest::RasterModuleTest;
using hostexttest::storedPixels;

// A product module on the bus: it answers the begin questions and notes the end events.
class EditListener : public VexiBaseReactor {
public:
    EditListener() { VexiBaseReactorManager::instance()->registerReactor(this); }
    ~EditListener() override { VexiBaseReactorManager::instance()->unregisterReactor(this); }
    bool beginImageEdit(const char* appName, const DrDbObjectId& image, int32_t editType) override
    {
        begins.push_back({appName ? appName : "", image, editType});
        return allow;
    }
    bool beginDefEdit(const char* appName, const DrDbObjectId& definition, int32_t editType) override
    {
        begins.push_back({appName ? appName : "", definition, editType});
        return allow;
    }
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
        DrDbObjectId image, definition;
        bool aborted;
        int32_t width, height;
    };
    bool allow = true;
    std::vector<Begin> begins;
    std::vector<End> ends;
};

// A small square of another colour pasted into the image.
void paint(Pixa::Image* image, Pixa::Offset at)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    std::unique_ptr<Pixa::DataModel> model(rep->dataModel()->clone());
    Pixa::ImagePixel colour(model->pixelType(), 0xFF123456);
    Pixa::Image patch(Pixa::Size(4, 3), model.get(), colour, Pixa::DataModelAttributes::kTileDefault);
    Pixa::ImageRep* patchRep = Pixa::Image::rep(patch);
    patchRep->clear();
    image->paste(patchRep->read(patchRep->size(), Pixa::Offset()), at, false);
}

class EditSession : public RasterModuleTest {
protected:
    std::string gradient() { return makeTiff("gradient.tif", "-size 40x30 -depth 8 gradient:red-blue"); }

    int definitionsInDictionary()
    {
        DrDbDictionary* dictionary = VexiUtils::instance()->openImageDictionary(DrDb::kForRead, false, db());
        if (!dictionary)
            return 0;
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
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    ASSERT_NE(image, nullptr);
    Pixa::Image* second = nullptr;
    EXPECT_EQ(session.prepareForEdit(second), eOperationInProgress);
    EXPECT_EQ(session.setImageId(entity), eOperationInProgress);
    EXPECT_EQ(session.setImageDefId(definitionOf(entity)), eOperationInProgress);
    EXPECT_EQ(session.setAppName("Other"), eOperationInProgress);
    EXPECT_EQ(session.abortEdit(), eOk);
    ASSERT_EQ(listener.ends.size(), 1u);
    EXPECT_TRUE(listener.ends[0].aborted);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, WithoutASplitCommitChangesTheDefinitionAndAbortRestoresItExactly)
{
    const DrDbObjectId entity = attach(gradient());
    const DrDbObjectId definition = definitionOf(entity);
    const std::vector<std::uint8_t> original = definitionPixels(definition);
    ASSERT_FALSE(original.empty());
    EditListener listener;

    {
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
    const std::vector<std::uint8_t> painted = storedPixels(*image);
    EXPECT_EQ(session.commitEdit(Pixa::Size(4, 3), Pixa::Offset(5, 6)), eOk);
    EXPECT_EQ(definitionOf(entity), definition) << "no split for one entity";
    EXPECT_EQ(definitionPixels(definition), painted);
    EXPECT_NE(painted, original);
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
    EditListener listener;
    {
        VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(session.prepareForEdit(image), eOk);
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
    ASSERT_EQ(session.setImageDefId(definition), eOk);
    EXPECT_TRUE(session.preventDefSplit());
    Pixa::Image* image = nullptr;
    EXPECT_EQ(session.prepareForEdit(image), eNoImageData);
    EXPECT_EQ(image, nullptr);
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
    // A second entity on the same definition.
    VexiImageCreate builder(db());
    DrDbObjectId second;
    ASSERT_EQ(builder.createDrDbRasterImage(second, definition), eOk);
    ASSERT_EQ(builder.createDrDbRasterImageDefReactor(second, definition), eOk);
    const std::vector<std::uint8_t> original = definitionPixels(definition);

    hostexttest::HostApplicationDouble* services = installHostApplication();
    services->savePath = file("split.tif");
    EditListener listener;
    VexiImageEditService session("Editor", first, Vexi::kEditPixels);
    EXPECT_TRUE(session.needDefSplit());
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(10, 10));
    const std::vector<std::uint8_t> painted = storedPixels(*image);
    ASSERT_EQ(session.commitEdit(), eOk);

    const DrDbObjectId split = definitionOf(first);
    EXPECT_NE(split, definition);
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
    VexiImageCreate builder(db());
    DrDbObjectId second;
    ASSERT_EQ(builder.createDrDbRasterImage(second, definition), eOk);
    ASSERT_EQ(builder.createDrDbRasterImageDefReactor(second, definition), eOk);
    const std::vector<std::uint8_t> original = definitionPixels(definition);
    const int definitions = definitionsInDictionary();

    // The module's own services know no file to save to.
    EditListener listener;
    VexiImageEditService session("Editor", first, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(1, 1));
    EXPECT_EQ(session.commitEdit(), VexErrorCode(1));
    EXPECT_EQ(definitionOf(first), definition);
    EXPECT_EQ(session.imageDefId(), definition);
    EXPECT_EQ(definitionsInDictionary(), definitions) << "the new definition is gone";
    EXPECT_EQ(definitionPixels(definition), original);
    int entities = 0;
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead,
                                      [&](DrDbRasterImageDef* def) { entities = def->entityCount(); });
    EXPECT_EQ(entities, 2) << "both entities still use the definition";
    ASSERT_FALSE(listener.ends.empty());
    EXPECT_TRUE(listener.ends.back().aborted);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(EditSession, AFileUsedInAnotherDrawingSplitsAndTheOldDefinitionGoes)
{
    const std::string path = gradient();
    const DrDbObjectId entity = attach(path);
    const DrDbObjectId definition = definitionOf(entity);
    other = std::make_unique<DrDbDatabase>();
    {
        VexiImageCreate builder(other.get());
        ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
        DrDbObjectId copy;
        ASSERT_EQ(builder.create(copy, true), eOk);
    }
    hostexttest::HostApplicationDouble* services = installHostApplication({other.get()});
    services->savePath = file("copy.tif");

    VexiImageEditService session("Editor", entity, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    ASSERT_EQ(session.prepareForEdit(image), eOk);
    paint(image, Pixa::Offset(2, 2));
    ASSERT_EQ(session.commitEdit(), eOk);
    EXPECT_NE(definitionOf(entity), definition);
    DrDbObject* old = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(old, definition, DrDb::kForRead), Drft::ErrorStatus(80)) << "erased";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
