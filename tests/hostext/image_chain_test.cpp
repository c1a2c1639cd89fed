// The module's implementations in the host's image chains: where its creators put them,
// how the services add and remove them, what they forward and what they answer alone.
#include "tests/hostext/image_chain_fixture.h"

#include "enabler/module/application.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using hostexttest::ImageChainTest;

// Ids in the order chainIds collects them, front first: the module's own implementation, the
// enabler's, then the host's, which ends the chain. Entities have no middle entry because the
// enabler registers no creator for them, so the module chains straight to the host there.
const std::vector<std::string> kDefinitionChain{"VEXIIB", "VexiPixaDefImp", "PXS"};
const std::vector<std::string> kImageChain{"VEXIIB", "PXS"};

// Each test starts from the fixture's fixed order: the enabler is loaded before initApp runs, so
// its definition creator is already in place when the module's creator goes in front of it. The
// expected chains depend on that order.
class Chains : public ImageChainTest {};

// A creator of another module of the product.
RasterImageImp* otherImageCreator(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
{
    // Hands creation straight to the host. What the registration test needs is a function whose
    // address differs from the creators already registered; no entity is created while it is in
    // front.
    return RasterImageImpCreatorMgr::hostCreateInstance(image, previous, next);
}

// The chains are built by the creators while the objects are made, so the test only reads them
// back. It checks the links in both directions, then the helpers that look up an implementation by
// id or open one by object id.
TEST_F(Chains, TheModulesImplementationStandsFirstWithTheEarlierCreatorsBehind)
{
    const DrDbObjectId definitionId = addDefinition("a");
    const DrDbObjectId imageId = addEntity(definitionId);
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
    EXPECT_EQ(chainIds(definition), kDefinitionChain);
    RasterImageDefImp* head = definition->imageImp();
    EXPECT_EQ(head->prevImageImp(), nullptr);
    EXPECT_EQ(head->nextImageImp()->prevImageImp(), head);
    EXPECT_EQ(VexiUtils::getVexiImpRasterImageDef(definition), head);
    EXPECT_EQ(VexiUtils::getVexiImpRasterImageDefChain(definition), head);
    EXPECT_EQ(VexiUtils::findDefImp(definition, VexiRmCString("vexiib")), nullptr) << "ids compare exactly";
    // The host's implementation is third in the chain, hence two steps on from the head.
    EXPECT_EQ(VexiUtils::findDefImp(definition, VexiRmCString("PXS")), head->nextImageImp()->nextImageImp());
    definition->close();

    auto* image = open<DrDbRasterImage>(imageId, DrDb::kForRead);
    EXPECT_EQ(chainIds(image), kImageChain);
    image->close();

    // This opens the definition by id and hands back its implementation instead of the object. The
    // object is then closed through the implementation's own close, which must be called for every
    // non-null result.
    VexiImpRasterImageDef* opened = VexiUtils::instance()->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->close(), Drft::eOk);
    VexiImpRasterImage* openedImage = VexiUtils::instance()->openVexiImpRasterImage(imageId, DrDb::kForRead, false);
    ASSERT_NE(openedImage, nullptr);
    EXPECT_EQ(openedImage->close(), Drft::eOk);
    EXPECT_EQ(VexiUtils::instance()->openVexiImpRasterImageDef(imageId, DrDb::kForRead, false), nullptr)
        << "an entity is no definition";
}

// The module keeps the creator it chains to in a static pointer for each kind of object. A
// going-away notice names the creator that goes and its replacement, and the pointer changes only
// if it equals the first of the two.
TEST_F(Chains, AnEarlierCreatorThatGoesAwayIsReplacedInTheStoredNextCreator)
{
    const RasterImageDefImpCreator enabler = VexiImpRasterImageDef::createNextImpPtr();
    ASSERT_EQ(enabler, &VexiPixaDefImpImpDefConstructor);
    // Some creator the module never chained to: nothing changes.
    RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(&RasterImageDefImpCreatorMgr::hostCreateInstance,
                                                            &VexiPixaDefImpImpDefConstructor);
    EXPECT_EQ(VexiImpRasterImageDef::createNextImpPtr(), enabler);
    // The enabler's creator goes as its unload tells the host: the module chains to what
    // stood before it.
    RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(&VexiPixaDefImpImpDefConstructor,
                                                            &RasterImageDefImpCreatorMgr::hostCreateInstance);
    // The stored pointer was the enabler's creator and matched, so it is now the host's. The
    // creator in front stays the module's own, and a definition made from here on gets two
    // implementations instead of three.
    EXPECT_EQ(VexiImpRasterImageDef::createNextImpPtr(), &RasterImageDefImpCreatorMgr::hostCreateInstance);
    EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), &VexiImpRasterImageDef::create);
    auto* definition = open<DrDbRasterImageDef>(addDefinition("b"), DrDb::kForRead);
    EXPECT_EQ(chainIds(definition), (std::vector<std::string>{"VEXIIB", "PXS"}));
    definition->close();
    // The pointer is static and outlives the objects of this test, so it is put back before the
    // teardown runs exitApp.
    VexiImpRasterImageDef::setCreateNextImpPtr(enabler);

    // Likewise for entities.
    const RasterImageImpCreator host = VexiImpRasterImage::createNextImpPtr();
    ASSERT_EQ(host, &RasterImageImpCreatorMgr::hostCreateInstance) << "the enabler leaves entities to the host";
    // The same rule with the roles reversed: entities chain to the host, so a notice about the
    // enabler's creator matches nothing. The next notice names the host's creator and does swap
    // it. No entity is made in that state, and the pointer is restored straight after.
    RasterImageImpCreatorMgr::createInstanceGoingInvalid(&VexiPixaDefImpImpConstructor, host);
    EXPECT_EQ(VexiImpRasterImage::createNextImpPtr(), host);
    RasterImageImpCreatorMgr::createInstanceGoingInvalid(host, &VexiPixaDefImpImpConstructor);
    EXPECT_EQ(VexiImpRasterImage::createNextImpPtr(), &VexiPixaDefImpImpConstructor);
    VexiImpRasterImage::setCreateNextImpPtr(host);
}

// A creator is accepted only under an id that begins with upper-case VEXI, and only if the same
// function is not registered yet. Refused calls must leave the creator in front untouched.
TEST_F(Chains, CreatorsAreRegisteredOnceUnderAVexiId)
{
    VexiRasterImageDefImpService* service = VexiRasterImageDefImpService::instance();
    ASSERT_NE(service, nullptr);
    RasterImageDefImpCreator previous = nullptr;
    for (const char* id : {"vexiTEST", "MYVEXI", "VEXTEST", ""})
        EXPECT_EQ(service->addCreateImp(VexiRmCString(id), &RasterImageDefImpCreatorMgr::hostCreateInstance, previous,
                                        nullptr),
                  eInvalidParameter)
            << id;
    EXPECT_EQ(service->addCreateImp(VexiRmCString("VEXIOTHER"), &VexiImpRasterImageDef::create, previous, nullptr),
              VexErrorCode(23))
        << "the creator is registered already, under another id";
    EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), &VexiImpRasterImageDef::create);

    // Emptied first so that the check below sees only what the refused removal does: an
    // unregistered creator gives status 22 and causes no creator event.
    hosttest::clearCreatorEvents();
    EXPECT_EQ(service->removeCreateImp(&RasterImageDefImpCreatorMgr::hostCreateInstance, nullptr, nullptr),
              VexErrorCode(22));
    EXPECT_TRUE(hosttest::creatorEvents().empty());

    // A second creator of the module comes in front of the first and hands it back.
    VexiRasterImageImpService* images = VexiRasterImageImpService::instance();
    RasterImageImpCreator previousImage = nullptr;
    // The creator that was in front comes back through previousImage. The caller has to keep it,
    // because removeCreateImp takes it again and makes it the front creator once more.
    EXPECT_EQ(images->addCreateImp(VexiRmCString("VEXITEST"), &otherImageCreator, previousImage, nullptr), eOk);
    EXPECT_EQ(previousImage, &VexiImpRasterImage::create);
    EXPECT_EQ(RasterImageImpCreatorMgr::getCreateInstance(), &otherImageCreator);
    EXPECT_EQ(images->removeCreateImp(&otherImageCreator, previousImage, nullptr), eOk);
    EXPECT_EQ(RasterImageImpCreatorMgr::getCreateInstance(), &VexiImpRasterImage::create);
}

// Takes the module's implementation out of existing objects and puts it back through the services.
// The implementations behind it must survive both steps as the same objects, with their back links
// corrected.
TEST_F(Chains, AnImplementationIsAddedOnceInFrontAndTheHeadIsPatchedWhenItGoes)
{
    const DrDbObjectId definitionId = addDefinition("c");
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
    // Remembered before the head goes, so that the later checks can compare addresses and not just
    // ids.
    RasterImageDefImp* enablerImp = definition->imageImp()->nextImageImp();
    // The implementation deletes itself here, so no pointer to it may be used afterwards. The
    // owner's head moves on to the enabler's implementation, whose back link becomes null.
    static_cast<VexiImpRasterImageDef*>(definition->imageImp())->deleteAndPatch();
    EXPECT_EQ(definition->imageImp(), enablerImp);
    EXPECT_EQ(enablerImp->prevImageImp(), nullptr);

    VexiRasterImageDefImpService* service = VexiRasterImageDefImpService::instance();
    // The id has the required prefix, but no creator is registered under it.
    EXPECT_EQ(service->addImpToDef(definition, VexiRmCString("VEXINONE")), eInvalidParameter);
    // The first pass adds the implementation and the second finds it there already. Both report
    // eOk, so success does not mean that something was added.
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(service->addImpToDef(definition, VexiRmCString("VEXIIB")), eOk);
        EXPECT_EQ(chainIds(definition), kDefinitionChain);
    }
    EXPECT_EQ(definition->imageImp()->nextImageImp(), enablerImp) << "nothing behind it is rebuilt";
    EXPECT_EQ(enablerImp->prevImageImp(), definition->imageImp());
    definition->close();

    const DrDbObjectId imageId = addEntity(definitionId);
    auto* image = open<DrDbRasterImage>(imageId, DrDb::kForRead);
    static_cast<VexiImpRasterImage*>(image->imageImp())->deleteAndPatch();
    EXPECT_EQ(chainIds(image), (std::vector<std::string>{"PXS"}));
    image->close();
    VexiRasterImageImpService* images = VexiRasterImageImpService::instance();
    EXPECT_EQ(images->addImpToImage(imageId, VexiRmCString("VEXIIB")), eOk);
    // The two services differ on a null object id: the one for entities reports status 15, the one
    // for definitions reports eOk.
    EXPECT_EQ(images->addImpToImage(DrDbObjectId(), VexiRmCString("VEXIIB")), VexErrorCode(15));
    EXPECT_EQ(service->addImpToDef(DrDbObjectId(), VexiRmCString("VEXIIB")), eOk);
    image = open<DrDbRasterImage>(imageId, DrDb::kForRead);
    EXPECT_EQ(chainIds(image), kImageChain);
    image->close();
}

// Hears which implementations the services are about to delete.
class DeletionRecorder : public VexiBaseReactor {
public:
    void defImpObjectToBeDeleted(VexiImpBaseRasterImageDef* imp, const char* id) override
    {
        // The suffix " ?" appears if the object is no longer, or never was, of the module's class.
        // The cast succeeds only while the object is still whole, so the expected texts without a
        // suffix show that the notice comes before the deletion.
        heard.push_back(std::string("def ") + id + (dynamic_cast<VexiImpRasterImageDef*>(imp) ? "" : " ?"));
    }
    void imageImpObjectToBeDeleted(VexiImpBaseRasterImage* imp, const char* id) override
    {
        heard.push_back(std::string("image ") + id + (dynamic_cast<VexiImpRasterImage*>(imp) ? "" : " ?"));
    }
    std::vector<std::string> heard;
};

// Runs the services over all the objects a sentinel holds instead of a single one. A list per
// class is added first, then the objects are filed, and the services work from those lists.
TEST_F(Chains, ExistingObjectsOfADrawingLoseAndRegainTheImplementations)
{
    VexiSentinel sentinel(db());
    sentinel.addObjectList(DrDbRasterImageDef::desc(), nullptr, 0, true);
    sentinel.addObjectList(DrDbRasterImage::desc(), nullptr, 0, true);
    const DrDbObjectId first = addDefinition("d1");
    const DrDbObjectId second = addDefinition("d2");
    const DrDbObjectId image = addEntity(first);
    for (const DrDbObjectId& id : {first, second, image})
        ASSERT_EQ(sentinel.putObject(id, false), eOk);
    ASSERT_EQ(sentinel.allObjects(DrDbRasterImageDef::desc(), true).length(), 2);
    DeletionRecorder recorder;
    VexiBaseReactorManager::instance()->registerReactor(&recorder);

    VexiRasterImageDefImpService* definitions = VexiRasterImageDefImpService::instance();
    VexiRasterImageImpService* images = VexiRasterImageImpService::instance();
    EXPECT_EQ(definitions->removeFromExisting(nullptr, VexiRmCString("VEXIIB")), eInvalidParameter);
    // An unknown id is not treated alike everywhere: removing from definitions and adding to
    // entities give status 22, while adding to definitions gives eOk.
    EXPECT_EQ(definitions->removeFromExisting(&sentinel, VexiRmCString("VEXINONE")), VexErrorCode(22));
    EXPECT_EQ(definitions->addToExisting(&sentinel, VexiRmCString("VEXINONE")), eOk);
    EXPECT_EQ(images->addToExisting(&sentinel, VexiRmCString("VEXINONE")), VexErrorCode(22));
    EXPECT_EQ(images->addToExisting(nullptr), eInvalidParameter);

    EXPECT_EQ(definitions->removeFromExisting(&sentinel), eOk);
    EXPECT_EQ(images->removeFromExisting(&sentinel), eOk);
    // With no id given the services act on VEXIIB. There is one notice per object, the two
    // definitions before the entity because their service was called first.
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"def VEXIIB", "def VEXIIB", "image VEXIIB"}));
    for (const DrDbObjectId& id : {first, second}) {
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
        EXPECT_EQ(chainIds(definition), (std::vector<std::string>{"VexiPixaDefImp", "PXS"}));
        definition->close();
    }
    EXPECT_EQ(definitions->addToExisting(&sentinel), eOk);
    EXPECT_EQ(images->addToExisting(&sentinel), eOk);
    for (const DrDbObjectId& id : {first, second}) {
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
        EXPECT_EQ(chainIds(definition), kDefinitionChain);
        definition->close();
    }
    auto* entity = open<DrDbRasterImage>(image, DrDb::kForRead);
    EXPECT_EQ(chainIds(entity), kImageChain);
    entity->close();
    // The recorder is a local object, so it must be unregistered before it goes out of scope or
    // the manager would keep a dangling pointer.
    VexiBaseReactorManager::instance()->unregisterReactor(&recorder);
}

// A chain's next implementation that records what reaches it.
class RecordingDefImp : public VexiPixaRasterImageDefImp {
public:
    // Starts without neighbours; the test that creates it sets the links by hand.
    explicit RecordingDefImp(DrDbRasterImageDef* definition)
        : VexiPixaRasterImageDefImp(definition, nullptr, nullptr, LinkedByCreator{})
    {
    }
    const char* rasterImageDefImpID() const override { return "RECORDER"; }
    // The statuses 7, 4, 5 and 6 differ from one another, so an answer taken from the wrong call
    // would show up in the comparison.
    Drft::ErrorStatus load() override { return note("load", Drft::ErrorStatus(7)); }
    // The plain getters are not recorded, so the expected list of calls does not depend on how
    // often they are asked.
    int isLoaded() const override { return 1; }
    int colorDepth() const override { return 24; }
    const char* fileType() const override { return "HOSTTYPE"; }
    const char* fileTypeA() const override { return "PIXATYPE"; }
    Pixa::Image* imageCopyA(int load) const override { return note("imageCopyA " + std::to_string(load), nullptr); }
    Pixa::FileReadDescriptor* fileDescCopyA() const override { return note("fileDescCopyA", nullptr); }
    Drft::ErrorStatus openImageA(Pixa::Image*& image) override
    {
        image = nullptr;
        return note("openImageA", Drft::ErrorStatus(4));
    }
    Drft::ErrorStatus closeImageA() override { return note("closeImageA", Drft::ErrorStatus(5)); }
    Drft::ErrorStatus setImageA(const Pixa::Image*, const Pixa::FileReadDescriptor*, int modified) override
    {
        return note("setImageA " + std::to_string(modified), Drft::ErrorStatus(6));
    }
    Pixa::Image* imageA() const override { return note("imageA", nullptr); }
    const Pixa::DataModel* imageDataModelA() const override { return note("imageDataModelA", nullptr); }
    Pixa::FileReadDescriptor* imageReadDescriptorA() const override { return note("imageReadDescriptorA", nullptr); }
    Pixa::FormatCodecPropertySetIterator* readProperties() const override { return note("readProperties", nullptr); }
    void setPlotMode(int mode) override { note("setPlotMode " + std::to_string(mode), 0); }
    void getReferenceName(VexiRmCString& name) const override
    {
        name = "reference";
        note("getReferenceName", 0);
    }
    bool isDataFloat() const override { return note("isDataFloat", true); }
    const Pixa::ImageFormatCodec* imageLoadedCodec() const override { return note("imageLoadedCodec", nullptr); }

    // Mutable because many of the recorded operations are const.
    mutable std::vector<std::string> calls;

private:
    // T is deduced from the answer. A nullptr answer gives std::nullptr_t, which converts to
    // whichever pointer type the calling method returns.
    template <typename T>
    T note(const std::string& call, T answer) const
    {
        calls.push_back(call);
        return answer;
    }
};

// A host-only next implementation: no imaging-library images.
class HostOnlyDefImp : public RasterImageDefImp {
public:
    using RasterImageDefImp::RasterImageDefImp;
    // Derives directly from the host's class, so it has none of the operations whose names end in
    // A. Its fileType text is what fileTypeA is expected to fall back to.
    const char* rasterImageDefImpID() const override { return "HOSTONLY"; }
    const char* fileType() const override { return "HOSTTYPE"; }
};

// Puts an implementation of the module on the stack in front of two different successors. With the
// recorder behind it, calls must arrive once and in order and the answers must come back; with the
// host-only one, fixed fallback answers are expected.
TEST_F(Chains, ImagingOperationsReachAnImagingImplementationBehindOrFallBack)
{
    auto* definition = open<DrDbRasterImageDef>(addDefinition("e"), DrDb::kForWrite);
    RasterImageDefImp* original = definition->imageImp();
    auto* recorder = new RecordingDefImp(definition);
    VexiImpRasterImageDef ours(definition, nullptr, recorder);
    // The constructor of ours was given its next; the link back is set here by hand.
    recorder->setPrevImageImp(&ours);
    // Just a non-null value that is never dereferenced. It makes visible that openImageA passes
    // the recorder's null back through the reference.
    Pixa::Image* image = reinterpret_cast<Pixa::Image*>(&ours);
    EXPECT_STREQ(ours.fileTypeA(), "PIXATYPE");
    EXPECT_EQ(ours.imageCopyA(1), nullptr);
    EXPECT_EQ(ours.fileDescCopyA(), nullptr);
    EXPECT_EQ(ours.openImageA(image), Drft::ErrorStatus(4));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ours.closeImageA(), Drft::ErrorStatus(5));
    EXPECT_EQ(ours.setImageA(nullptr, nullptr, 1), Drft::ErrorStatus(6));
    EXPECT_EQ(ours.imageA(), nullptr);
    EXPECT_EQ(ours.imageDataModelA(), nullptr);
    EXPECT_EQ(ours.imageReadDescriptorA(), nullptr);
    EXPECT_EQ(ours.readProperties(), nullptr);
    ours.setPlotMode(3);
    VexiRmCString name;
    ours.getReferenceName(name);
    EXPECT_STREQ(name, "reference");
    EXPECT_TRUE(ours.isDataFloat());
    EXPECT_EQ(ours.imageLoadedCodec(), nullptr);
    EXPECT_STREQ(ours.fileType(), "HOSTTYPE");
    const std::vector<std::string> expected{"imageCopyA 1", "fileDescCopyA", "openImageA", "closeImageA",
                                            "setImageA 1", "imageA", "imageDataModelA", "imageReadDescriptorA",
                                            "readProperties", "setPlotMode 3", "getReferenceName", "isDataFloat",
                                            "imageLoadedCodec"};
    EXPECT_EQ(recorder->calls, expected);
    recorder->calls.clear();
    // A load goes on down the chain and its status comes back, whatever the file did.
    EXPECT_EQ(ours.load(), Drft::ErrorStatus(7));
    // Only the first entry is checked, since ours may ask more of its successor after the load.
    EXPECT_EQ(recorder->calls.front(), "load");
    EXPECT_FALSE(ours.isSetTransColor()) << "no image came with it";
    // The recorder reports a depth of 24, yet the cached value is 32.
    EXPECT_EQ(ours.colorDepthCache(), 32) << "colour is kept with alpha";
    delete recorder;

    HostOnlyDefImp hostOnly(definition, &ours, nullptr);
    // The constructor of hostOnly already points back to ours; this sets the forward link, before
    // ours is asked anything again after the recorder's deletion.
    ours.setNextImageImp(&hostOnly);
    image = reinterpret_cast<Pixa::Image*>(&ours);
    EXPECT_STREQ(ours.fileTypeA(), "HOSTTYPE");
    // Without an imaging implementation behind it, the open, close and set operations answer
    // status 1 and the image getters null.
    EXPECT_EQ(ours.openImageA(image), Drft::ErrorStatus(1));
    EXPECT_EQ(ours.closeImageA(), Drft::ErrorStatus(1));
    EXPECT_EQ(ours.setImageA(nullptr, nullptr, 0), Drft::ErrorStatus(1));
    EXPECT_EQ(ours.imageCopyA(1), nullptr);
    EXPECT_EQ(ours.imageA(), nullptr);
    EXPECT_FALSE(ours.isDataFloat());
    // Preset so that an untouched name can be told from one that was cleared.
    name = "kept";
    ours.getReferenceName(name);
    EXPECT_STREQ(name, "kept");
    // The answer is the implementation that headed the definition's chain before ours was made,
    // not ours itself.
    EXPECT_EQ(ours.selfImp(), dynamic_cast<VexiPixaRasterImageDefImp*>(original));
    // hostOnly was declared after ours and is destroyed first, so the link is cleared to keep ours
    // from pointing at a destroyed object.
    ours.setNextImageImp(nullptr);
    definition->close();
}

}  // namespace
