// The enabler's own image definition: its class with the host, where its operations go (the
// head of the chain or the custom implementation) and under which open mode, its band
// accessors, and drawings that hold the enabler's objects read with and without it.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "enabler/components/image_component.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drdb/object.h"
#include "host/drpxsobj/pxs_utils.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "tests/enabler/drawing_class_check.h"
#include "tests/enabler/landsat_fixture.h"
#include "tests/enabler/override_fixture.h"

namespace {

using customdeftest::g_files;
using customdeftest::landsatPaths;
using rastertest::Violation;
using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

// Carries the text of a host abort out of the code that raised it, so that a test can catch it and
// compare the message.
struct Aborted : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Installed as the host's abort handler for the length of a test. An abort then unwinds as an
// exception instead of ending the whole run.
[[noreturn]] void throwingAbort(const char* text) { throw Aborted(text); }

// Addresses the head hands out; nobody looks behind them.
char g_marks[8];
// Turns a number from 0 to 7 into an address that can be told from the other seven. The same
// number may serve several types, since an answer is compared only with a mark of its own type.
// The result must not be dereferenced or deleted.
template <typename T>
T* mark(int n)
{
    return reinterpret_cast<T*>(&g_marks[n]);
}
// Its address is the head's answer to makeScanLines. It is a static object, so a caller that takes
// this answer must not free it as it would real scan lines.
DrGiSentScanLines g_sent;
// The one 32-bit value that the head files as its whole record. Finding it in a filer shows that
// the head did the writing.
constexpr std::int32_t kHeadRecord = 0x4EAD;

// Stands for the extension module's implementation at the head of the chain: it notes
// what reaches it and answers with values of its own.
class HeadImp : public VexiPixaRasterImageDefImp {
public:
    // The head stands first, so its previous link is null. The next link leads to the
    // implementations behind it, and the back link from there is set by headCreator.
    HeadImp(DrDbRasterImageDef* definition, RasterImageDefImp* next)
        : VexiPixaRasterImageDefImp(definition, nullptr, next)
    {
    }
    // The identifier chainIds() reports for the head, distinct from the one the custom
    // implementation gives.
    const char* rasterImageDefImpID() const override { return "VEXIIB"; }

    // What reached the head since the last look, each call once, the first first: the
    // custom implementation asks the chain for what it needs while it works.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    // Noted and then passed to RasterImageDefImp, past the direct base class. The head doesn't
    // answer with a refusal here, because the tests expect the definition's erase to succeed.
    Drft::ErrorStatus subErase(int erasing) override
    {
        note("subErase " + std::to_string(erasing));
        return RasterImageDefImp::subErase(erasing);
    }
    Drft::ErrorStatus subClose() override
    {
        note("subClose");
        return RasterImageDefImp::subClose();
    }
    // Writes just the marker, with nothing before or after it, so a test can read the filer to its
    // end and know what must be there.
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override
    {
        note("dwgOutFields");
        return filer->writeInt32(kHeadRecord);
    }
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override
    {
        // Starts at 0, so that a read that fails without storing a value shows up in the note as 0
        // instead of the marker.
        std::int32_t value = 0;
        const Drft::ErrorStatus status = filer->readInt32(&value);
        note("dwgInFields " + std::to_string(value));
        return status;
    }
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override
    {
        note("dxfOutFields");
        return filer->writeInt32(90, kHeadRecord);
    }
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler*) override
    {
        note("dxfInFields");
        return Drft::eOk;
    }
    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d& toScreen,
                                     DrArray<DrGePoint2d>* clip, int quick, int transparent, double brightness,
                                     double contrast, double fade) const override
    {
        // Pointers are noted as 1 or 0, for whether the expected mark arrived, and numbers by
        // their text. One string then holds every argument, and a swapped or dropped one changes
        // it. std::to_string gives doubles six decimals, so 0.25 is noted as 0.250000.
        note("makeScanLines " + std::to_string(request == mark<DrGiRequestScanLines>(0)) +
             std::to_string(clip == mark<DrArray<DrGePoint2d>>(1)) + " " + std::to_string(toScreen.entry[0][2]) +
             " " + std::to_string(quick) + std::to_string(transparent) + " " + std::to_string(brightness) + " " +
             std::to_string(contrast) + " " + std::to_string(fade));
        return &g_sent;
    }
    Drft::ErrorStatus setSourceFileName(const char* name) override { return noted("setSourceFileName", name); }
    Drft::ErrorStatus setActiveFileName(const char* name) override { return noted("setActiveFileName", name); }
    const char* searchForActivePath() override { return named("searchForActivePath"); }
    const char* sourceFileName() const override { return named("sourceFileName"); }
    const char* activeFileName() const override { return named("activeFileName"); }
    Drft::ErrorStatus embed() override { return noted("embed"); }
    int isEmbedded() const override { return counted("isEmbedded"); }
    Drft::ErrorStatus load() override { return noted("load"); }
    Drft::ErrorStatus unload(int modify) override { return noted("unload", std::to_string(modify)); }
    int isLoaded() const override { return counted("isLoaded"); }
    DrGeVector2d size() const override
    {
        note("size");
        return {11, 12};
    }
    DrGiImageOrg organization() const override
    {
        note("organization");
        return kDrGiBGR;
    }
    int colorDepth() const override { return counted("colorDepth"); }
    Drft::ErrorStatus setResolutionMMPerPixel(const DrGeVector2d& r) override
    {
        return noted("setResolutionMMPerPixel", std::to_string(r.x) + " " + std::to_string(r.y));
    }
    DrGeVector2d resolutionMMPerPixel() const override
    {
        note("resolutionMMPerPixel");
        return {0.25, 0.5};
    }
    void setResolutionUnits(DrDbRasterImageDef::Units units) override
    {
        note("setResolutionUnits " + std::to_string(units));
    }
    DrDbRasterImageDef::Units resolutionUnits() const override
    {
        note("resolutionUnits");
        return DrDbRasterImageDef::kFoot;
    }
    const char* fileType() const override { return named("fileType"); }
    // Answers on two ways at once: 3 through the pointer and 7 as the result, so that a mix-up of
    // the two is seen. The pointer is written without a check, so callers have to pass one.
    int entityCount(int* locked) const override
    {
        *locked = 3;
        return counted("entityCount");
    }
    void updateEntities() const override { note("updateEntities"); }
    Drft::ErrorStatus loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                    int count) override
    {
        // The sizes differ from each other and from the zeros the caller starts with, which shows
        // both that they arrive and that they aren't swapped.
        width = 5, height = 6;
        return noted("loadThumbnail", std::to_string(palette == mark<std::uint8_t>(2)) + " " + std::to_string(count));
    }
    Drft::ErrorStatus unloadThumbnail() override { return noted("unloadThumbnail"); }
    void* createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t b, std::uint8_t c, std::uint8_t f) override
    {
        info = mark<BITMAPINFO>(3);
        note("createThumbnailBitmap " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(f));
        return mark<void>(4);
    }
    QrImg* imageCopy(int load) const override
    {
        note("imageCopy " + std::to_string(load));
        return mark<QrImg>(5);
    }
    QrFileDesc* fileDescCopy() const override
    {
        note("fileDescCopy");
        return mark<QrFileDesc>(6);
    }
    Drft::ErrorStatus openImage(QrImg*& image) override
    {
        // The mark is stored although the status is a refusal, so a test can see that the
        // definition passes on the output and the status independently.
        image = mark<QrImg>(7);
        return noted("openImage");
    }
    Drft::ErrorStatus closeImage() override { return noted("closeImage"); }
    Drft::ErrorStatus setImage(const QrImg* image, const QrFileDesc* descriptor, int modified) override
    {
        return noted("setImage", std::to_string(image == mark<QrImg>(5)) +
                                     std::to_string(descriptor == mark<QrFileDesc>(6)) + " " +
                                     std::to_string(modified));
    }
    Drft::ErrorStatus setUndoStoreSize(unsigned size) override { return noted("setUndoStoreSize", std::to_string(size)); }
    unsigned undoStoreSize() const override { return unsigned(counted("undoStoreSize")); }
    int imageModified() const override { return counted("imageModified"); }
    Drft::ErrorStatus setImageModified(int modified) override
    {
        return noted("setImageModified", std::to_string(modified));
    }

    const char* fileTypeA() const override { return named("fileTypeA"); }
    Pixa::Image* imageCopyA(int load) const override
    {
        note("imageCopyA " + std::to_string(load));
        return mark<Pixa::Image>(0);
    }
    Pixa::FileReadDescriptor* fileDescCopyA() const override
    {
        note("fileDescCopyA");
        return mark<Pixa::FileReadDescriptor>(1);
    }
    Drft::ErrorStatus openImageA(Pixa::Image*& image) override
    {
        image = mark<Pixa::Image>(2);
        return noted("openImageA");
    }
    Drft::ErrorStatus closeImageA() override { return noted("closeImageA"); }
    Drft::ErrorStatus setImageA(const Pixa::Image* image, const Pixa::FileReadDescriptor* descriptor,
                                int modified) override
    {
        return noted("setImageA", std::to_string(image == mark<Pixa::Image>(0)) +
                                      std::to_string(descriptor == mark<Pixa::FileReadDescriptor>(1)) + " " +
                                      std::to_string(modified));
    }
    Pixa::Image* imageA() const override
    {
        note("imageA");
        return mark<Pixa::Image>(3);
    }
    const Pixa::DataModel* imageDataModelA() const override
    {
        note("imageDataModelA");
        return mark<Pixa::DataModel>(4);
    }
    Pixa::FileReadDescriptor* imageReadDescriptorA() const override
    {
        note("imageReadDescriptorA");
        return mark<Pixa::FileReadDescriptor>(5);
    }
    Pixa::FormatCodecPropertySetIterator* readProperties() const override
    {
        note("readProperties");
        return mark<Pixa::FormatCodecPropertySetIterator>(6);
    }
    void setPlotMode(int mode) override { note("setPlotMode " + std::to_string(mode)); }
    // This answer and the two after it are given without a note, so such questions leave no entry
    // in the list of calls.
    void getReferenceName(VexiRmCString& name) const override { name = "head"; }
    bool isDataFloat() const override { return false; }
    const Pixa::ImageFormatCodec* imageLoadedCodec() const override { return nullptr; }

private:
    // Const, because many of the overrides that call it are const; the list it appends to is
    // mutable for that reason.
    void note(std::string call) const { calls.push_back(std::move(call)); }
    // Answers with a refusal, a status that a definition would hardly return by itself. A test
    // that gets it back knows that the head's own status came through. The arguments follow the
    // call's name after one space, and without arguments there is no space.
    Drft::ErrorStatus noted(const std::string& call, const std::string& arguments = "") const
    {
        note(arguments.empty() ? call : call + " " + arguments);
        return Drft::eVetoed;
    }
    // The pointer handed in is the one returned, so it has to outlive the call. The callers pass
    // string literals, which do.
    const char* named(const char* call) const
    {
        note(call);
        return call;
    }
    // Every count and flag is answered with 7. For flags too this is deliberate use of a number
    // other than 1: it shows that the definition passes the value on and doesn't reduce it to true
    // or false.
    int counted(const char* call) const
    {
        note(call);
        return 7;
    }

    mutable std::vector<std::string> calls;
};

// The creator that headCreator calls for the rest of the chain. It is null until installHead() has
// stored the enabler's creator, so headCreator must not be installed by other means.
RasterImageDefImpCreator g_enablerCreator = nullptr;

// The head in front of what the enabler's creator makes, as the extension module's creator
// chains its implementation.
RasterImageDefImp* headCreator(DrDbRasterImageDef* definition, RasterImageDefImp*, RasterImageDefImp*)
{
    // The rest of the chain is made first, because the head takes its next link in the
    // constructor. The links the host hands in are ignored, as this chain consists of the head and
    // what the enabler's creator returns.
    RasterImageDefImp* rest = g_enablerCreator(definition, nullptr, nullptr);
    auto* head = new HeadImp(definition, rest);
    // The rest was made without a previous link, so it gets one now. Without it the chain could be
    // walked forward but not back, which chainIds() checks.
    if (rest)
        rest->setPrevImageImp(head);
    return head;
}

std::vector<std::string> chainIds(const DrDbRasterImageDef& definition)
{
    // Follows the next links from the front and compares each back link with the implementation
    // just left. For the first one that is null. The result is empty for a definition without a
    // chain.
    std::vector<std::string> ids;
    const RasterImageDefImp* previous = nullptr;
    for (const RasterImageDefImp* imp = definition.imageImp(); imp; previous = imp, imp = imp->nextImageImp()) {
        EXPECT_EQ(imp->prevImageImp(), previous) << "back link of " << imp->rasterImageDefImpID();
        ids.emplace_back(imp->rasterImageDefImpID());
    }
    return ids;
}

DrArray<VexiRmCString> names(const std::vector<std::string>& paths)
{
    DrArray<VexiRmCString> out;
    for (const std::string& path : paths)
        out.append(VexiRmCString(path.c_str()));
    return out;
}

// Keeps the creator and the abort handler found at the start, so that each test may replace either
// and still leave the process as it was for the next one.
class CustomDefClass : public overridetest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        // Read after the base's SetUp, when the enabler is in place, because installHead() uses it
        // as the enabler's creator.
        installed = RasterImageDefImpCreatorMgr::getCreateInstance();
        previousAbort = drrxSetAbortHandler(throwingAbort);
    }
    void TearDown() override
    {
        // A test that unloaded the enabler left the host's creator in place: putting the
        // enabler's back would have its next load take itself for its predecessor.
        if (installed && linker->isAppLoaded(overridetest::kEnabler))
            RasterImageDefImpCreatorMgr::setCreateInstance(installed);
        // The handler goes back before the base tears down, so an abort from there on meets the
        // earlier handler and not the throwing one.
        drrxSetAbortHandler(previousAbort);
        EnablerTest::TearDown();
    }
    // A custom definition of the drawing, under the name in the image dictionary; open for
    // write.
    VexiDbRasterImageDef* addCustom(DrDbObjectId* idOut = nullptr)
    {
        // Looks the dictionary up for each definition, so it can be called several times in a
        // test. The definition gets its id when it enters the dictionary, and with that it belongs
        // to the drawing: callers close it and don't delete it.
        DrDbObjectId dictionaryId, id;
        EXPECT_EQ(DrDbRasterImageDef::createImageDictionary(db.get(), dictionaryId), Drft::eOk);
        auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForWrite);
        auto* definition = new VexiDbRasterImageDef;
        // The counter keeps the keys apart, custom1, custom2 and so on. With a fixed key a second
        // definition would take the place of the first.
        EXPECT_EQ(dictionary->setAt(("custom" + std::to_string(++made)).c_str(), definition, id), Drft::eOk);
        dictionary->close();
        if (idOut)
            *idOut = id;
        return definition;
    }
    // New definitions get the head in front of the enabler's implementations.
    void installHead()
    {
        // The enabler's creator is stored before headCreator goes in, since headCreator calls it
        // for each definition made. TearDown puts the enabler's creator back if the enabler is
        // still loaded.
        g_enablerCreator = installed;
        RasterImageDefImpCreatorMgr::setCreateInstance(headCreator);
    }

    RasterImageDefImpCreator installed = nullptr;
    DrRxAbortHandler previousAbort = nullptr;
    int made = 0;
};

// ---- the class ----

TEST_F(CustomDefClass, TheClassRegistersOnceAndAgainAfterAnUnloadAndRefusesAnotherUnderItsName)
{
    DrRxClass* mine = VexiDbRasterImageDef::desc();
    ASSERT_NE(mine, nullptr) << "registered at the enabler's start";
    enablertest::expectEnablerClass(mine, "VexiDbRasterImageDef", "DrDbRasterImageDef", "VEXIDBRASTERIMAGEDEF");
    EXPECT_EQ(mine->appNameChangeFunction(), nullptr);
    // The events so far are dropped, so that those looked at below come from the second rxInit
    // alone. It has to find the class in place and announce no new one.
    hosttest::clearRxEvents();
    VexiDbRasterImageDef::rxInit();
    EXPECT_EQ(drrxClassDictionary()->at("VexiDbRasterImageDef"), mine);
    for (const hosttest::RxEvent& event : hosttest::rxEvents())
        EXPECT_NE(event.event, "class+") << event.name;

    // Made by the host, on the host's heap, through the class.
    DrRxObject* made = mine->create();
    // The cast yields a second pointer to the same object. The object is deleted through made, and
    // definition is afterwards used only as an address to ask the host's heap about.
    auto* definition = dynamic_cast<VexiDbRasterImageDef*>(made);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(hosttest::isHostHeapBlock(definition));
    EXPECT_EQ(definition->isA(), mine);
    EXPECT_NE(definition->ptrCustomImp(), nullptr);
    delete made;
    EXPECT_FALSE(hosttest::isHostHeapBlock(definition));

    // The module's unload deletes both classes; the next load registers them anew.
    ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
    // Both names have to be gone from the dictionary. A class left behind would point into a
    // module that is no longer loaded.
    EXPECT_EQ(drrxClassDictionary()->at("VexiDbRasterImageDef"), nullptr);
    EXPECT_EQ(drrxClassDictionary()->at("VexiDbRasterImage"), nullptr);
    ASSERT_TRUE(linker->loadApp(overridetest::kEnabler, DrftApp::kOnLoadRequest, true, false));
    EXPECT_NE(VexiDbRasterImageDef::desc(), nullptr);
    EXPECT_EQ(VexiDbRasterImageDef::desc(), drrxClassDictionary()->at("VexiDbRasterImageDef"));
    EXPECT_NE(drrxClassDictionary()->at("VexiDbRasterImage"), nullptr);

    // Another class under the name.
    mine = VexiDbRasterImageDef::desc();
    // Fetched again just above, because the class the pointer named before was deleted by the
    // unload. Removing it only takes it out of the dictionary: it still exists, and is deleted
    // further down.
    ASSERT_EQ(drrxClassDictionary()->remove("VexiDbRasterImageDef"), mine);
    DrRxClass* other = newDrRxClass("VexiDbRasterImageDef", "DrDbRasterImageDef");
    // The abort handler throws, so a mismatch leaves rxInit through the catch. Coming to the line
    // after the call means that the other class was accepted, which is a failure.
    try {
        VexiDbRasterImageDef::rxInit();
        ADD_FAILURE() << "registered over another class";
    } catch (const Aborted& aborted) {
        EXPECT_STREQ(aborted.what(), "Class mismatch");
    }
    // Frees the name, so that the registration below doesn't run into the same mismatch.
    deleteDrRxClass(other);

    // Registered afresh, the callback form hands the host its function.
    deleteDrRxClass(mine);
    // The class was deleted by hand, so the pointer the definition's class keeps to it has to be
    // dropped as well. Otherwise rxInit would work with a deleted class.
    VexiDbRasterImageDef::forgetDesc();
    // The lambda captures nothing and so converts to a plain function pointer, which can be
    // compared below with the one the class reports.
    const DrRxAppNameChangeFunction renamed = [](const DrRxClass*, char*&, int) {};
    VexiDbRasterImageDef::rxInit(renamed);
    ASSERT_NE(VexiDbRasterImageDef::desc(), nullptr);
    EXPECT_EQ(VexiDbRasterImageDef::desc()->appNameChangeFunction(), renamed);
}

TEST_F(CustomDefClass, TheCustomImplementationEndsTheChainBehindTheHead)
{
    // Has to come before addCustom(), because a definition gets its chain from the creator in
    // force when it is made.
    installHead();
    VexiDbRasterImageDef* definition = addCustom();
    EXPECT_EQ(chainIds(*definition), (std::vector<std::string>{"VEXIIB", "VexiPixaDefImp"}));
    // ptrCustomImp() leads straight to the custom implementation, wherever it stands in the chain:
    // second here, first in the case without the head further down.
    EXPECT_EQ(definition->imageImp()->nextImageImp(), definition->ptrCustomImp());
    EXPECT_NE(dynamic_cast<VexiCustomRasterImageDefImp*>(definition->ptrCustomImp()), nullptr);
    definition->close();

    // The enabler alone: the custom implementation is the chain.
    RasterImageDefImpCreatorMgr::setCreateInstance(installed);
    definition = addCustom();
    EXPECT_EQ(chainIds(*definition), (std::vector<std::string>{"VexiPixaDefImp"}));
    EXPECT_EQ(definition->imageImp(), definition->ptrCustomImp());
    definition->close();
}

TEST_F(CustomDefClass, TheDefinitionsOperationsReachTheHeadUnchanged)
{
    installHead();
    VexiDbRasterImageDef* definition = addCustom();
    auto* head = static_cast<HeadImp*>(definition->imageImp());
    // Drops what the head heard while the definition was made and entered into the dictionary.
    head->take();
    const Drft::ErrorStatus refused = Drft::eVetoed;
    // One operation of the definition: the text the head must have noted first, and the call that
    // leads to it. The call also checks that the head's answers come back as they were given.
    struct Reach {
        std::string call;
        std::function<void(VexiDbRasterImageDef&)> run;
    };
    DrGeMatrix2d toScreen;
    // One entry with a value of its own is enough to recognise the matrix. It appears in the note
    // as 4.000000.
    toScreen.entry[0][2] = 4;
    const Reach reaches[] = {
        {"makeScanLines 11 4.000000 10 0.250000 0.500000 0.750000",
         [&](VexiDbRasterImageDef& d) {
             // The first two digits of the expected note, 11, say that request and clip arrived as
             // marked. The later 10 is quick 1 followed by transparent 0, and the three doubles
             // are brightness, contrast and fade in that order.
             EXPECT_EQ(d.makeScanLines(mark<DrGiRequestScanLines>(0), toScreen, mark<DrArray<DrGePoint2d>>(1), 1, 0,
                                       0.25, 0.5, 0.75),
                       &g_sent);
         }},
        {"setSourceFileName a.tif", [&](auto& d) { EXPECT_EQ(d.setSourceFileName("a.tif"), refused); }},
        {"setActiveFileName b.tif", [&](auto& d) { EXPECT_EQ(d.setActiveFileName("b.tif"), refused); }},
        {"searchForActivePath", [](auto& d) { EXPECT_STREQ(d.searchForActivePath(), "searchForActivePath"); }},
        {"sourceFileName", [](auto& d) { EXPECT_STREQ(d.sourceFileName(), "sourceFileName"); }},
        {"activeFileName", [](auto& d) { EXPECT_STREQ(d.activeFileName(), "activeFileName"); }},
        {"embed", [&](auto& d) { EXPECT_EQ(d.embed(), refused); }},
        {"isEmbedded", [](auto& d) { EXPECT_EQ(d.isEmbedded(), 7); }},
        {"load", [&](auto& d) { EXPECT_EQ(d.load(), refused); }},
        {"unload 0", [&](auto& d) { EXPECT_EQ(d.unload(0), refused); }},
        {"isLoaded", [](auto& d) { EXPECT_EQ(d.isLoaded(), 7); }},
        {"size", [](auto& d) { EXPECT_EQ(d.size(), DrGeVector2d(11, 12)); }},
        {"organization", [](auto& d) { EXPECT_EQ(d.organization(), kDrGiBGR); }},
        {"colorDepth", [](auto& d) { EXPECT_EQ(d.colorDepth(), 7); }},
        {"setResolutionMMPerPixel 0.125000 2.000000",
         [&](auto& d) { EXPECT_EQ(d.setResolutionMMPerPixel({0.125, 2}), refused); }},
        {"resolutionMMPerPixel", [](auto& d) { EXPECT_EQ(d.resolutionMMPerPixel(), DrGeVector2d(0.25, 0.5)); }},
        {"setResolutionUnits 3", [](auto& d) { d.setResolutionUnits(DrDbRasterImageDef::kMeter); }},
        {"resolutionUnits", [](auto& d) { EXPECT_EQ(d.resolutionUnits(), DrDbRasterImageDef::kFoot); }},
        {"fileType", [](auto& d) { EXPECT_STREQ(d.fileType(), "fileType"); }},
        {"entityCount",
         [](auto& d) {
             // Starts at 0, so the 3 can only come from the head.
             int locked = 0;
             EXPECT_EQ(d.entityCount(&locked), 7);
             EXPECT_EQ(locked, 3);
         }},
        {"updateEntities", [](auto& d) { d.updateEntities(); }},
        {"loadThumbnail 1 16",
         [&](auto& d) {
             std::uint16_t w = 0, h = 0;
             EXPECT_EQ(d.loadThumbnail(w, h, mark<std::uint8_t>(2), 16), refused);
             EXPECT_EQ(w, 5);
             EXPECT_EQ(h, 6);
         }},
        {"unloadThumbnail", [&](auto& d) { EXPECT_EQ(d.unloadThumbnail(), refused); }},
        {"createThumbnailBitmap 20 30 40",
         [](auto& d) {
             BITMAPINFO* info = nullptr;
             EXPECT_EQ(d.createThumbnailBitmap(info, 20, 30, 40), mark<void>(4));
             EXPECT_EQ(info, mark<BITMAPINFO>(3));
         }},
        {"imageCopy 0", [](auto& d) { EXPECT_EQ(d.imageCopy(0), mark<QrImg>(5)); }},
        {"fileDescCopy", [](auto& d) { EXPECT_EQ(d.fileDescCopy(), mark<QrFileDesc>(6)); }},
        {"openImage",
         [&](auto& d) {
             QrImg* image = nullptr;
             // The refusal comes back together with the image, so the definition neither hides the
             // status nor drops the output because of it.
             EXPECT_EQ(d.openImage(image), refused);
             EXPECT_EQ(image, mark<QrImg>(7));
         }},
        {"closeImage", [&](auto& d) { EXPECT_EQ(d.closeImage(), refused); }},
        {"setImage 11 1", [&](auto& d) { EXPECT_EQ(d.setImage(mark<QrImg>(5), mark<QrFileDesc>(6), 1), refused); }},
        {"setUndoStoreSize 9", [&](auto& d) { EXPECT_EQ(d.setUndoStoreSize(9), refused); }},
        {"undoStoreSize", [](auto& d) { EXPECT_EQ(d.undoStoreSize(), 7u); }},
        {"imageModified", [](auto& d) { EXPECT_EQ(d.imageModified(), 7); }},
        {"setImageModified 1", [&](auto& d) { EXPECT_EQ(d.setImageModified(1), refused); }},
        // The imaging library's side, asked of the head as the enabler's common base.
        {"fileTypeA", [](auto& d) { EXPECT_STREQ(d.fileTypeA(), "fileTypeA"); }},
        {"imageCopyA 1", [](auto& d) { EXPECT_EQ(d.imageCopyA(1), mark<Pixa::Image>(0)); }},
        {"fileDescCopyA", [](auto& d) { EXPECT_EQ(d.fileDescCopyA(), mark<Pixa::FileReadDescriptor>(1)); }},
        {"openImageA",
         [&](auto& d) {
             Pixa::Image* image = nullptr;
             EXPECT_EQ(d.openImageA(image), refused);
             EXPECT_EQ(image, mark<Pixa::Image>(2));
         }},
        {"closeImageA", [&](auto& d) { EXPECT_EQ(d.closeImageA(), refused); }},
        {"setImageA 11 0",
         [&](auto& d) { EXPECT_EQ(d.setImageA(mark<Pixa::Image>(0), mark<Pixa::FileReadDescriptor>(1), 0), refused); }},
        {"imageA", [](auto& d) { EXPECT_EQ(d.imageA(), mark<Pixa::Image>(3)); }},
        {"imageDataModelA", [](auto& d) { EXPECT_EQ(d.imageDataModelA(), mark<Pixa::DataModel>(4)); }},
        {"imageReadDescriptorA",
         [](auto& d) { EXPECT_EQ(d.imageReadDescriptorA(), mark<Pixa::FileReadDescriptor>(5)); }},
        {"readProperties", [](auto& d) { EXPECT_EQ(d.readProperties(), mark<Pixa::FormatCodecPropertySetIterator>(6)); }},
        {"setPlotMode 2", [](auto& d) { d.setPlotMode(2); }},
        {"subErase 1", [](auto& d) { EXPECT_EQ(d.erase(true), Drft::eOk); }},
        {"subErase 0", [](auto& d) { EXPECT_EQ(d.erase(false), Drft::eOk); }},
    };
    // Run in the order of the table, which matters at its end: the definition is erased by the
    // last but one entry and restored by the last, so that it can be filed and closed below.
    for (const Reach& reach : reaches) {
        reach.run(*definition);
        const std::vector<std::string> heard = head->take();
        // Emptied after each operation, so that a call left over from one can't pass for the next.
        ASSERT_FALSE(heard.empty()) << reach.call;
        // Only the first note is compared. Others may follow it, because the work behind an
        // operation can ask the chain for more.
        EXPECT_EQ(heard.front(), reach.call);
    }

    // The definition's record is the head's, after the common data every object files.
    DrDbDwgMemoryFiler filer(DrDb::kCopyFiler);
    ASSERT_EQ(definition->dwgOutFields(&filer), Drft::eOk);
    EXPECT_EQ(head->take(), std::vector<std::string>{"dwgOutFields"});
    filer.rewind();
    // A plain object reads the common part, which moves the filer to the point where the head's
    // record starts. The qualified call runs the base's own reading and nothing of a derived
    // class.
    DrDbObject common;
    ASSERT_EQ(common.DrDbObject::dwgInFields(&filer), Drft::eOk);
    std::int32_t record = 0;
    EXPECT_EQ(filer.readInt32(&record), Drft::eOk);
    EXPECT_EQ(record, kHeadRecord);
    // This read is meant to fail, and it leaves the filer with an error status. That is why the
    // status is reset below, besides the rewind, before the definition reads.
    EXPECT_NE(filer.readInt32(&record), Drft::eOk) << "nothing after the head's record";
    filer.rewind();
    filer.resetFilerStatus();
    ASSERT_EQ(definition->dwgInFields(&filer), Drft::eOk);
    // The note holds the value that was read, 20141 for 0x4EAD, so the record went out and came
    // back whole. Comparing the entire list also shows that nothing else was asked of the head.
    EXPECT_EQ(head->take(), std::vector<std::string>{"dwgInFields " + std::to_string(kHeadRecord)});
    definition->close();
    EXPECT_EQ(head->take(), std::vector<std::string>{"subClose"});
}

// ---- the custom operations ----

TEST_F(CustomDefClass, CustomOperationsAssertTheirOpenModeAndReachTheCustomImplementation)
{
    installHead();
    DrDbObjectId id;
    VexiDbRasterImageDef* definition = addCustom(&id);
    auto* head = static_cast<HeadImp*>(definition->imageImp());
    // Kept for comparison: the operations below must give what this object gives when it is asked
    // directly. It stays valid through the closes and reopenings, since the definition isn't
    // unloaded.
    VexiDbRasterImageDefImp* custom = definition->ptrCustomImp();
    definition->setFileNames(names(landsatPaths()));
    ASSERT_EQ(custom->numBands(), 9);
    Record assignment;
    assignment.type = ColorMapImp::kBandAssignment;
    assignment.channelFlags[0] = assignment.channelFlags[1] = assignment.channelFlags[2] = 1;
    // Channel 0 takes band 2, channel 1 band 1 and channel 2 band 0. All three flags are set, so
    // each channel takes part.
    assignment.bandIndex[0] = 2, assignment.bandIndex[1] = 1, assignment.bandIndex[2] = 0;
    const int assigned = definition->setColorMap(assignment);
    EXPECT_EQ(custom->numColorMaps(), 1);
    definition->close();
    // The head has heard the preparations and the close. They are dropped before the operations
    // are judged by what it hears.
    head->take();

    // The least open mode an operation asserts: open for read, open for write, or nothing at all.
    enum Access { kRead, kWrite, kNone };
    struct Operation {
        const char* name;
        Access access;
        std::function<void(VexiDbRasterImageDef&)> run;
    };
    // The order counts, since all operations work on the same definition. The queries that expect
    // a single colour map stand before the setColorMap entry, which adds a record when it runs.
    const Operation operations[] = {
        {"isMultiSpectral", kRead, [](auto& d) { EXPECT_TRUE(d.isMultiSpectral()); }},
        {"getReferenceName", kRead,
         [](auto& d) {
             VexiRmCString name;
             d.getReferenceName(name);
             EXPECT_STREQ(name, "L71017033_03320020610");
         }},
        {"fileNames", kRead, [](auto& d) { EXPECT_EQ(d.fileNames().length(), 9); }},
        {"numBands", kRead, [](auto& d) { EXPECT_EQ(d.numBands(), 9); }},
        {"numBandGroups", kRead, [](auto& d) { EXPECT_EQ(d.numBandGroups(), 3); }},
        {"getGroupNames", kRead,
         [](auto& d) {
             DrArray<VexiRmCString> groups;
             d.getGroupNames(groups);
             EXPECT_EQ(groups.length(), 3);
         }},
        {"getBand", kRead, [custom](auto& d) { EXPECT_EQ(d.getBand(8), custom->getBand(8)->readDescriptor()); }},
        {"getBandFromGroup", kRead,
         [custom](auto& d) { EXPECT_EQ(d.getBandFromGroup(2, 0), custom->getBand(8)->readDescriptor()); }},
        {"component", kRead, [custom](auto& d) { EXPECT_EQ(d.component(3), custom->getBand(3)); }},
        {"defaultColorMapType", kRead,
         [](auto& d) { EXPECT_EQ(d.defaultColorMapType(), ColorMapImp::kBandAssignment); }},
        {"colorMapImage", kRead,
         [custom, assigned](auto& d) { EXPECT_EQ(d.colorMapImage(assigned), custom->colorMapImage(assigned)); }},
        {"colorMapImp", kRead,
         [custom, assigned](auto& d) { EXPECT_EQ(d.colorMapImp(assigned), custom->colorMapImp(assigned)); }},
        {"colorMapSize", kRead,
         [custom, assigned](auto& d) { EXPECT_EQ(d.colorMapSize(assigned), custom->colorMapSize(assigned)); }},
        {"hasDefaultOrientation", kRead, [](auto& d) { EXPECT_EQ(d.hasDefaultOrientation(), 0); }},
        {"getDefaultOrientation", kRead,
         [custom](auto& d) {
             DrGePoint3d origin;
             DrGeVector3d u, v;
             EXPECT_EQ(d.getDefaultOrientation(origin, u, v), custom->getDefaultOrientation(origin, u, v));
         }},
        {"colorMap", kRead, [assigned](auto& d) { EXPECT_EQ(d.colorMap(assigned).id, assigned); }},
        {"numColorMaps", kRead, [](auto& d) { EXPECT_EQ(d.numColorMaps(), 1); }},
        {"getColorMapAt", kRead, [assigned](auto& d) { EXPECT_EQ(d.getColorMapAt(0).id, assigned); }},
        {"setFileNames", kWrite, [](auto& d) { d.setFileNames(names(landsatPaths())); }},
        {"setGroupNames", kWrite, [](auto& d) { d.setGroupNames(names({"visible"})); }},
        {"getComponent", kWrite, [custom](auto& d) { EXPECT_EQ(d.getComponent(4), custom->getBand(4)); }},
        {"setDefaultOrientation", kWrite, [](auto& d) { d.setDefaultOrientation({1, 2, 3}, {4, 0, 0}, {0, 5, 0}); }},
        {"setColorMap", kWrite,
         [](auto& d) {
             Record other;
             EXPECT_GT(d.setColorMap(other), 0);
         }},
        {"removeColorMap", kWrite, [&](auto& d) { d.removeColorMap(99); }},
        {"getBandName", kNone,
         [](auto& d) {
             VexiRmCString name, file;
             d.getBandName(8, name, file);
             EXPECT_NE(std::string(file).find("_B80.TIF"), std::string::npos) << file;
             // The band's own name, the first (number 0) of its file.
             Pixa::StringBuffer own;
             // Starts at -1, which no band's number is, so the 0 below must have been stored by
             // the call.
             int number = -1;
             ASSERT_TRUE(d.ptrCustomImp()->getBand(8)->name(own, number));
             EXPECT_EQ(number, 0);
             EXPECT_FALSE(std::string(own.c_str()).empty());
             EXPECT_STREQ(name, own.c_str());
         }},
        {"getBandOrder", kNone,
         [](auto& d) {
             // Both start at -1, so that an untouched output can't pass for group 2 or for a valid
             // name number.
             int group = -1, name = -1;
             d.getBandOrder(8, group, name);
             EXPECT_EQ(group, 2);
             EXPECT_GE(name, 0);
         }},
        {"setColorMapDefault", kNone,
         [assigned](auto& d) {
             // The result of this first call isn't checked, since it isn't settled here what the
             // default was before. After it the default is known, and the second call has to
             // answer with it.
             d.setColorMapDefault(assigned);
             EXPECT_EQ(d.setColorMapDefault(assigned), assigned);
         }},
    };
    // Each operation is tried closed, open for read and open for write. One that needs write
    // throws in the first two cases and runs once, one that needs read throws once and runs twice,
    // and one that asserts nothing runs three times. The closed definition can still be called,
    // because the drawing keeps the object.
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Closed, only the operations that assert nothing answer.
        if (operation.access == kNone)
            operation.run(*definition);
        else
            EXPECT_THROW(operation.run(*definition), Violation);
        for (DrDb::OpenMode mode : {DrDb::kForRead, DrDb::kForWrite}) {
            // Opened by its id, which leads to the same object, so the pointers compared inside
            // the operations still hold.
            auto* opened = open<VexiDbRasterImageDef>(id, mode);
            if (operation.access == kWrite && mode == DrDb::kForRead)
                EXPECT_THROW(operation.run(*opened), Violation);
            else
                operation.run(*opened);
            opened->close();
        }
        // The head hears the closes, and what the custom implementation asks the chain.
        for (const std::string& heard : head->take())
            EXPECT_EQ(heard.find(operation.name), std::string::npos) << "the head heard " << heard;
    }

    // The scan lines come from the custom implementation with the record of the id: a new
    // record, one band as it is, is asked by its id, which is also the count of records, a
    // place that holds none.
    auto* opened = open<VexiDbRasterImageDef>(id, DrDb::kForWrite);
    Record shown;
    shown.type = ColorMapImp::kDisplayable;
    shown.bandIndex[0] = 5;
    // Adding the record needs the definition open for write; the scan lines below are then made
    // with it open for read.
    const int second = opened->setColorMap(shown);
    EXPECT_EQ(second, opened->numColorMaps());
    opened->downgradeOpen();
    // The braces set all members to zero first. The limits are inclusive, so 0 to 15 asks for 16
    // by 16 pixels, and at 4 bytes each that makes the 1024 bytes expected below.
    DrGiRequestScanLines request{};
    request.pixelMaxX = request.pixelMaxY = 15;
    request.organization = kDrGiRGBA;
    request.engineBypass = 1;
    // Takes over the scan lines: their bytes are copied, then the pixel buffer and the structure
    // are deleted. The buffer is an array and needs delete[]. Null gives an empty vector.
    auto bytesOf = [](DrGiSentScanLines* lines) {
        std::vector<std::uint8_t> bytes;
        if (lines && lines->pixelBuffer)
            bytes.assign(lines->pixelBuffer, lines->pixelBuffer + lines->bufferBytes);
        if (lines)
            delete[] lines->pixelBuffer;
        delete lines;
        return bytes;
    };
    // The definition gets the id and has to find the record itself. The two calls after it go to
    // the custom implementation with the record in hand, once for the new record and once for the
    // first.
    const std::vector<std::uint8_t> mine =
        bytesOf(opened->makeScanLinesA(&request, DrGeMatrix2d(), nullptr, 1, 0, 50, 50, 0, second));
    const std::vector<std::uint8_t> direct = bytesOf(
        custom->makeScanLinesA(&request, DrGeMatrix2d(), nullptr, 1, 0, 50, 50, 0, custom->colorMap(second)));
    const std::vector<std::uint8_t> first = bytesOf(
        custom->makeScanLinesA(&request, DrGeMatrix2d(), nullptr, 1, 0, 50, 50, 0, custom->colorMap(assigned)));
    // Comes before the comparison because two empty results would also be equal.
    EXPECT_EQ(mine.size(), 16u * 16u * 4u);
    EXPECT_EQ(mine, direct);
    // The two records show different bands, so their pixels must differ. If they didn't, the match
    // above wouldn't prove that the id picks the record.
    EXPECT_NE(mine, first);
    opened->close();
}

TEST_F(CustomDefClass, BandsTheDefinitionDoesNotHaveLeaveTheOutputsAlone)
{
    VexiDbRasterImageDef* definition = addCustom();
    definition->setFileNames(names({g_files.file("dense.tif")}));
    ASSERT_EQ(definition->numBands(), 1);
    // Below the range, just past its end and well past it. With one band only index 0 is valid.
    for (int band : {-1, 1, 9}) {
        // Filled beforehand, so that an output that is cleared shows up as well as one that is
        // overwritten. The two integers below start with different numbers for the same reason.
        VexiRmCString name("kept"), file("kept too");
        definition->getBandName(band, name, file);
        EXPECT_STREQ(name, "kept");
        EXPECT_STREQ(file, "kept too");
        int group = 17, number = 18;
        definition->getBandOrder(band, group, number);
        EXPECT_EQ(group, 17);
        EXPECT_EQ(number, 18);
        EXPECT_EQ(definition->getBand(band), nullptr);
        EXPECT_EQ(definition->component(band), nullptr);
    }
    // Group 0 is among them: a definition of a single file has no groups, although it has a band.
    for (int group : {-1, 0, 3})
        EXPECT_EQ(definition->getBandFromGroup(group, 0), nullptr);
    // The one band of a single file: the file's name, its frame's name number.
    VexiRmCString name("kept"), file;
    // Here the index is valid, so both strings are written; the file is reported with its full
    // path.
    definition->getBandName(0, name, file);
    EXPECT_EQ(std::string(file), g_files.file("dense.tif"));
    EXPECT_EQ(definition->getBand(0), definition->ptrCustomImp()->getBand(0)->readDescriptor());
    definition->close();
}

// The enabler's unload deletes its implementations under definitions that stay in the
// drawing: such a definition answers as the host's definition does without a chain, never
// through the deleted implementation.
TEST_F(CustomDefClass, ADefinitionThatOutlivesTheEnablersUnloadAnswersNotOffered)
{
    // The id is kept because the definition is opened again after the unload.
    DrDbObjectId definitionId;
    VexiDbRasterImageDef* definition = addCustom(&definitionId);
    definition->setFileNames(names({g_files.file("dense.tif")}));
    Record record;
    record.type = ColorMapImp::kDisplayable;
    const int id = definition->setColorMap(record);
    ASSERT_EQ(definition->numBands(), 1);
    definition->close();

    ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
    // Open for write, so that the operations that change something pass their open-mode check and
    // reach the point where the implementation is missing.
    auto* opened = open<VexiDbRasterImageDef>(definitionId, DrDb::kForWrite);
    ASSERT_NE(opened, nullptr);
    // The pointer is cleared, not left on the deleted object. The answers below rest on this: each
    // operation finds null and falls back to a neutral value.
    EXPECT_EQ(opened->ptrCustomImp(), nullptr);
    EXPECT_EQ(opened->numBands(), 0);
    EXPECT_EQ(opened->numBandGroups(), 0);
    EXPECT_EQ(opened->numColorMaps(), 0);
    EXPECT_TRUE(opened->fileNames().isEmpty());
    EXPECT_FALSE(opened->isMultiSpectral());
    // An id of -1 marks a record that stands for no colour map.
    EXPECT_EQ(opened->colorMap(id).id, -1);
    EXPECT_EQ(opened->getBand(0), nullptr);
    EXPECT_EQ(opened->component(0), nullptr);
    EXPECT_EQ(opened->getComponent(0), nullptr);
    EXPECT_EQ(opened->colorMapImage(id), nullptr);
    EXPECT_EQ(opened->colorMapImp(id), nullptr);
    // A stored map gets an id above 0, so 0 says that nothing was stored.
    EXPECT_EQ(opened->setColorMap(record), 0);
    EXPECT_EQ(opened->setColorMapDefault(id), 0);
    VexiRmCString name("kept"), file("kept too");
    opened->getBandName(0, name, file);
    EXPECT_STREQ(name, "kept");
    EXPECT_STREQ(file, "kept too");
    // These two return nothing. What counts is that they come back without touching the deleted
    // implementation.
    opened->setFileNames(names({g_files.file("dense.tif")}));
    opened->removeColorMap(id);
    DrGiRequestScanLines request;
    request.pixelMaxX = request.pixelMaxY = 15;
    request.organization = kDrGiRGBA;
    EXPECT_EQ(opened->makeScanLinesA(&request, DrGeMatrix2d(), nullptr, 1, 0, 50, 50, 0, id), nullptr);
    // The imaging library's side: nothing of the enabler's is left in the chain.
    EXPECT_EQ(opened->imageA(), nullptr);
    EXPECT_EQ(opened->fileTypeA(), nullptr);
    EXPECT_EQ(opened->imageCopyA(1), nullptr);
    Pixa::Image* image = nullptr;
    // The status the host gives for an operation that no implementation offers, so callers can
    // tell it from a failed opening.
    EXPECT_EQ(opened->openImageA(image), Drft::eNotImplementedYet);
    EXPECT_EQ(opened->closeImageA(), Drft::eNotImplementedYet);
    opened->setPlotMode(1);
    opened->close();
}

// ---- the entity over a custom definition ----

TEST_F(CustomDefClass, AnImageOfAColourMapTakesTheMapsSizeAndResolution)
{
    DrDbObjectId definitionId;
    VexiDbRasterImageDef* definition = addCustom(&definitionId);
    definition->setFileNames(names(landsatPaths()));
    // The definition's first record shows the panchromatic band (15 m) with two visible
    // ones (30 m), on the finer grid; the other three visible bands.
    Record fine;
    // This record sets the grid of the whole definition, so it has to be the first. With band 8 in
    // it the definition is measured in pixels of 15 m.
    fine.type = ColorMapImp::kBandAssignment;
    fine.channelFlags[0] = fine.channelFlags[1] = fine.channelFlags[2] = 1;
    fine.bandIndex[0] = 8, fine.bandIndex[1] = 1, fine.bandIndex[2] = 0;
    definition->setColorMap(fine);
    Record assignment = fine;
    // An id of -1 asks for a new record; with the id of an existing one the call would concern
    // that record.
    assignment.id = -1;
    // The only band that differs. Bands 2, 1 and 0 share the 30 m grid, so this map has half as
    // many pixels each way.
    assignment.bandIndex[0] = 2;
    const int assigned = definition->setColorMap(assignment);
    const Pixa::Size shown = definition->colorMapSize(assigned);
    const DrGeVector2d whole = definition->size();
    definition->close();
    // Makes sure that the two sizes really differ by the factor of two. With equal sizes the
    // checks of imageSize below couldn't tell the map's size from the definition's.
    ASSERT_EQ(2 * shown.width, int(whole.x)) << "the definition on the panchromatic grid, the map on the visible one";
    ASSERT_EQ(2 * shown.height, int(whole.y));

    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite);
    ASSERT_NE(variables, nullptr);
    // A drawing unit is a metre from here on. The scales at the end depend on it.
    ASSERT_EQ(variables->setUserScale(DrDbRasterImageDef::kMeter), Drft::eOk);
    variables->close();

    auto* image = new VexiDbRasterImage;
    DrDbObjectId imageId;
    ASSERT_EQ(db->addDrDbObject(imageId, image), Drft::eOk);
    ASSERT_EQ(image->setImageDefId(definitionId), Drft::eOk);
    EXPECT_EQ(image->imageSize(0), whole) << "no colour map: the definition's size";
    // One drawing unit a pixel. The band set's definition carries no unit: the size in
    // drawing units.
    ASSERT_EQ(image->setOrientation({0, 0, 0}, {whole.x, 0, 0}, {0, whole.y, 0}), 1);
    // A pixel covers one drawing unit, so the size in drawing units equals the size in pixels.
    EXPECT_EQ(image->scale(), whole);

    // Only the colour map changes; the orientation stays as set. The differences below therefore
    // come from the map alone.
    image->setColormap(assigned);
    EXPECT_EQ(image->imageSize(0), DrGeVector2d(shown.width, shown.height));
    // The band assignment's grid is in metres: a drawing unit (a metre) is 1000 mm over
    // its 30000 mm pixels.
    EXPECT_NEAR(image->scale().x, 1000.0 / 30000, 1e-12);
    // The result is 1/30 in both directions, the part of a 30 m pixel that one metre covers.
    EXPECT_NEAR(image->scale().y, 1000.0 / 30000, 1e-12);
    image->close();
}

TEST_F(CustomDefClass, ADrawingOfCustomObjectsReopensAsThemWithTheEnablerAndAsProxiesWithout)
{
    DrDbObjectId definitionId, imageId;
    VexiDbRasterImageDef* definition = addCustom(&definitionId);
    definition->setFileNames(names({g_files.file("dense.tif")}));
    definition->close();
    auto* image = new VexiDbRasterImage;
    ASSERT_EQ(db->addDrDbObject(imageId, image), Drft::eOk);
    ASSERT_EQ(image->setImageDefId(definitionId), Drft::eOk);
    image->setColormap(3);
    image->close();
    std::vector<std::uint8_t> saved, again;
    // Written while the enabler is loaded. The same bytes are read twice below, with and without
    // the enabler, so any difference comes from the reading side.
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, saved), Drft::eOk);

    // Names the class an object has in a drawing that was read, given its id in the first drawing.
    // For a proxy it also checks the class record kept with it, and answers with the original
    // names after "proxy of".
    auto classOf = [](DrDbDatabase* read, DrDbObjectId id) {
        DrDbObjectId readId;
        // An id belongs to one drawing, while the handle is saved with the object. The handle is
        // therefore what leads to the object's counterpart in the other drawing.
        EXPECT_EQ(read->getDrDbObjectId(readId, false, id.handle()), Drft::eOk);
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, readId, DrDb::kForRead), Drft::eOk);
        // Stays empty when the object couldn't be opened, so the caller's comparison fails without
        // a null being dereferenced.
        std::string name = object ? object->isA()->name() : "";
        if (auto* proxy = dynamic_cast<DrDbProxyObject*>(object)) {
            const DrDbProxyObject::ClassRecord& record = proxy->originalClass();
            EXPECT_EQ(record.appName, "VEXIIB|Kestrova Gridmoor 2005");
            EXPECT_EQ(record.dwgVersion, 25);
            EXPECT_EQ(record.maintenanceVersion, 39);
            EXPECT_EQ(record.proxyFlags, 0x7F);
            name = "proxy of " + record.name + " " + record.dxfName;
        }
        // Closed before the name is returned, because the drawing is deleted later and must not
        // hold an open object then.
        if (object)
            object->close();
        return name;
    };
    DrDbDatabase* raw = nullptr;
    ASSERT_EQ(drdbReadDrawing(saved.data(), saved.size(), raw), Drft::eOk);
    // The caller owns the drawing that was read, hence the unique pointer around it.
    std::unique_ptr<DrDbDatabase> read(raw);
    EXPECT_EQ(classOf(read.get(), definitionId), "VexiDbRasterImageDef");
    EXPECT_EQ(classOf(read.get(), imageId), "VexiDbRasterImage");
    // The drawing goes while the enabler is still loaded, so that its custom objects are destroyed
    // before their classes are.
    read.reset();

    ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
    ASSERT_EQ(drdbReadDrawing(saved.data(), saved.size(), raw), Drft::eOk);
    // The raw pointer was filled anew by the second read, so the owner takes over a different
    // drawing here.
    read.reset(raw);
    EXPECT_EQ(classOf(read.get(), definitionId), "proxy of VexiDbRasterImageDef VEXIDBRASTERIMAGEDEF");
    EXPECT_EQ(classOf(read.get(), imageId), "proxy of VexiDbRasterImage VEXIDBRASTERIMAGE");
    ASSERT_EQ(drdbWriteDrawing(read.get(), 25, again), Drft::eOk);
    // The proxies keep the data and classes they can't interpret. Saving the drawing without the
    // enabler therefore gives the same bytes, and nothing is lost for a later reading with it.
    EXPECT_EQ(again, saved);
}

}  // namespace
