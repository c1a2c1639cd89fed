// Implementation chains: a test creator stands in front of the host's tail, what it does
// not take over reaches the tail, filing included; the managers replace a creator only
// when it is the installed one and tell every reactor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drdb/filer.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "tests/drdb/vtable_slot.h"
#include "tests/hostraster/raster_fixture.h"

namespace {

using rastertest::RasterTest;
using slots::itaniumIndex;

// Creators found installed when a test starts. The test implementations call them to build the
// tail, and TearDown puts them back. A null here means no tail is added.
RasterImageDefImpCreator g_savedDef = nullptr;
RasterImageImpCreator g_savedImage = nullptr;
// Arguments of one creator call. The pointers are untyped so definitions and images can share the
// record, and the tests only compare them, never follow them.
struct CreatorCall {
    const void* object;
    const void* previous;
    const void* next;
};
// One entry per call of a test creator, in order of creation. The tail is built through the saved
// creator and so adds no entry: a chain of two implementations counts once.
std::vector<CreatorCall> g_defCalls, g_imageCalls;

// Overrides nothing but the ID and the colour depth, so other calls on a definition show whether
// the base class passes them on to the tail.
class TestDefImp : public RasterImageDefImp {
public:
    TestDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next)
        : RasterImageDefImp(definition, previous, next)
    {
        // Builds the tail only when the caller supplied none. It has to go through the saved
        // creator: the installed one is testDefCreator, which would construct another TestDefImp
        // with a null next and recurse without end. Passing this as previous gives the tail its
        // link back.
        if (!next && g_savedDef)
            setNextImageImp(g_savedDef(definition, this, nullptr));
        // Completes the forward link when this object is put behind another. A head has a null
        // previous and skips this.
        if (previous)
            previous->setNextImageImp(this);
    }
    const char* rasterImageDefImpID() const override { return "TEST"; }
    // A fixed answer by which a test can tell that the front implementation replied.
    int colorDepth() const override { return 7; }
};

RasterImageDefImp* testDefCreator(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next)
{
    g_defCalls.push_back({definition, previous, next});
    return new TestDefImp(definition, previous, next);
}

// Overrides only the ID, so brightness, fade, display options and filing all have to be handled
// behind it.
class TestImageImp : public RasterImageImp {
public:
    TestImageImp(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
        : RasterImageImp(image, previous, next)
    {
        // Same rule as in TestDefImp: the saved creator is used because the installed one would
        // lead straight back here.
        if (!next && g_savedImage)
            setNextImageImp(g_savedImage(image, this, nullptr));
        if (previous)
            previous->setNextImageImp(this);
    }
    const char* rasterImageImpID() const override { return "TEST"; }
};

RasterImageImp* testImageCreator(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
{
    g_imageCalls.push_back({image, previous, next});
    return new TestImageImp(image, previous, next);
}

// Gives the manager a creator whose address differs from both testDefCreator and the saved one, so
// the tests can tell by pointer which is installed.
RasterImageDefImp* otherDefCreator(DrDbRasterImageDef* d, RasterImageDefImp* p, RasterImageDefImp* n)
{
    return RasterImageDefImpCreatorMgr::hostCreateInstance(d, p, n);
}

// Keeps the pairs in order of arrival, so a missing, repeated or swapped notice makes the
// comparison fail.
struct HeardDef : RasterImageDefImpCreateInstanceReactor {
    std::vector<std::pair<RasterImageDefImpCreator, RasterImageDefImpCreator>> heard;
    void CreateInstanceInvalid(RasterImageDefImpCreator going, RasterImageDefImpCreator replacement) override
    {
        heard.emplace_back(going, replacement);
    }
};

struct HeardImage : RasterImageImpCreateInstanceReactor {
    int heard = 0;
    void CreateInstanceInvalid(RasterImageImpCreator, RasterImageImpCreator) override { ++heard; }
};

// Follows the next links from the head until null, giving front-to-back order. A definition
// without an implementation gives an empty vector.
std::vector<std::string> chainIds(const DrDbRasterImageDef* definition)
{
    std::vector<std::string> ids;
    for (RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
        ids.emplace_back(imp->rasterImageDefImpID());
    return ids;
}

class Chains : public RasterTest {
protected:
    // The order matters. Clearing after the base SetUp drops calls recorded earlier, and the
    // creators must be read before they are replaced: saved afterwards, they would be the test
    // creators themselves and building a tail would never end.
    void SetUp() override
    {
        RasterTest::SetUp();
        g_defCalls.clear();
        g_imageCalls.clear();
        g_savedDef = RasterImageDefImpCreatorMgr::getCreateInstance();
        g_savedImage = RasterImageImpCreatorMgr::getCreateInstance();
        RasterImageDefImpCreatorMgr::setCreateInstance(testDefCreator);
        RasterImageImpCreatorMgr::setCreateInstance(testImageCreator);
    }
    // Restores the saved creators whatever the test left installed, such as otherDefCreator or a
    // creator that returns null, and does so before the base fixture is torn down.
    void TearDown() override
    {
        RasterImageDefImpCreatorMgr::setCreateInstance(g_savedDef);
        RasterImageImpCreatorMgr::setCreateInstance(g_savedImage);
        RasterTest::TearDown();
    }
};

// Under the Itanium ABI a virtual destructor takes two table entries, which fits chainDelete at
// index 2. Adding or removing a virtual method ahead of a checked one shifts its index and fails
// here.
TEST(ChainSlots, DefinitionImplementationsHave42Slots)
{
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::chainDelete), 2);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::rasterImageDefImpID), 3);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::dwgInFields), 6);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::makeScanLines), 10);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::load), 18);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::entityCount), 29);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::loadThumbnail), 31);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::createThumbnailBitmap), 33);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::imageCopy), 34);
    EXPECT_EQ(itaniumIndex(&RasterImageDefImp::setImageModified), 42);
}

// Only samples are checked: swapping two methods that lie between the same checked neighbours
// would still pass, so the declaration order needs care beyond this test.
TEST(ChainSlots, ImageImplementationsHave52Slots)
{
    EXPECT_EQ(itaniumIndex(&RasterImageImp::rasterImageImpID), 3);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::subSwapIdWith), 8);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::getOsnapPoints), 12);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::getGeomExtents), 20);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::saveAs), 24);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::getScanLines), 27);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::setImageDefId), 29);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::setOrientation), 45);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::getPixelToModelTransform), 51);
    EXPECT_EQ(itaniumIndex(&RasterImageImp::self), 52);
}

TEST_F(Chains, TheTestCreatorStandsInFrontOfTheHostsTail)
{
    const DrDbObjectId id = addDefinition("site", "/maps/site.tif");
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    // One call only: opening the definition for write reuses the chain built at its creation.
    // Fatal on failure because the next lines index the first entry.
    ASSERT_EQ(g_defCalls.size(), 1u);
    EXPECT_EQ(g_defCalls[0].object, definition);
    EXPECT_EQ(g_defCalls[0].previous, nullptr);
    EXPECT_EQ(g_defCalls[0].next, nullptr);
    EXPECT_EQ(chainIds(definition), (std::vector<std::string>{"TEST", "PXS"}));
    RasterImageDefImp* head = definition->imageImp();
    // The back link comes from the head passing itself as previous to the saved creator.
    EXPECT_EQ(head->nextImageImp()->prevImageImp(), head);
    EXPECT_EQ(head->self(), definition);
    EXPECT_EQ(head->nextImageImp()->self(), definition);
    // Taken over in front, the rest reaches the tail.
    EXPECT_EQ(definition->colorDepth(), 7);
    EXPECT_STREQ(definition->sourceFileName(), "/maps/site.tif");
    EXPECT_EQ(definition->setResolutionMMPerPixel({0.5, 0.25}), Drft::eOk);
    // One zero component is enough for refusal, even though the other is positive.
    EXPECT_EQ(definition->setResolutionMMPerPixel({0, 1}), Drft::eInvalidInput);
    definition->setResolutionUnits(DrDbRasterImageDef::kCentimeter);
    definition->close();
}

TEST_F(Chains, FilingReachesTheTailAndACopyIsBuiltByTheCreator)
{
    const DrDbObjectId id = addDefinition("site", "/maps/site.tif");
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    definition->setResolutionMMPerPixel({0.5, 0.25});
    definition->setResolutionUnits(DrDbRasterImageDef::kCentimeter);
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(definition->dwgOutFields(&filer), Drft::eOk);
    definition->close();

    // A definition made outside the drawing gets its chain from the installed creator too, hence
    // the second recorded call.
    auto* read = new DrDbRasterImageDef;
    ASSERT_EQ(g_defCalls.size(), 2u);
    EXPECT_EQ(g_defCalls[1].object, read);
    EXPECT_EQ(g_defCalls[1].next, nullptr);
    // Writing leaves the filer at its end, so it must be rewound before reading.
    filer.rewind();
    ASSERT_EQ(read->dwgInFields(&filer), Drft::eOk);
    EXPECT_STREQ(read->sourceFileName(), "/maps/site.tif");
    EXPECT_EQ(read->resolutionMMPerPixel(), DrGeVector2d(0.5, 0.25));
    EXPECT_EQ(read->resolutionUnits(), DrDbRasterImageDef::kCentimeter);

    // The DXF trip starts from the copy already read from DWG, so the path and units must survive
    // both formats in turn.
    DrDbDxfMemoryFiler dxf;
    ASSERT_EQ(read->dxfOutFields(&dxf), Drft::eOk);
    dxf.rewind();
    auto* fromDxf = new DrDbRasterImageDef;
    ASSERT_EQ(fromDxf->dxfInFields(&dxf), Drft::eOk);
    EXPECT_STREQ(fromDxf->sourceFileName(), "/maps/site.tif");
    EXPECT_EQ(fromDxf->resolutionUnits(), DrDbRasterImageDef::kCentimeter);
    // Both copies must be gone before the count. What remains is one chain of two, TEST and PXS.
    delete fromDxf;
    delete read;
    EXPECT_EQ(hosttest::liveImageImplementations(), 2) << "only the drawing's definition keeps a chain";
}

TEST_F(Chains, GoingInvalidReplacesOnlyTheInstalledCreatorAndTellsEveryReactor)
{
    HeardDef first, second, gone;
    RasterImageDefImpCreatorMgr::registerReactor(&first);
    RasterImageDefImpCreatorMgr::registerReactor(&second);
    RasterImageDefImpCreatorMgr::registerReactor(&gone);
    // Registered a second time on purpose: the expected list holds each notice once, so a
    // duplicate registration must not double them.
    RasterImageDefImpCreatorMgr::registerReactor(&first);
    RasterImageDefImpCreatorMgr::unregisterReactor(&gone);

    // The creator named as going is not the installed one, so testDefCreator stays, yet the
    // reactors are still told.
    RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(otherDefCreator, g_savedDef);
    EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), testDefCreator);
    // This time the names match and the replacement is installed.
    RasterImageDefImpCreatorMgr::createInstanceGoingInvalid(testDefCreator, otherDefCreator);
    EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), otherDefCreator);
    using Pair = std::pair<RasterImageDefImpCreator, RasterImageDefImpCreator>;
    const std::vector<Pair> expected = {{otherDefCreator, g_savedDef}, {testDefCreator, otherDefCreator}};
    EXPECT_EQ(first.heard, expected);
    EXPECT_EQ(second.heard, expected);
    EXPECT_TRUE(gone.heard.empty());
    // The reactors are locals, so they must be unregistered before they go out of scope or the
    // manager would keep dangling pointers. One call suffices for first despite its two
    // registrations.
    RasterImageDefImpCreatorMgr::unregisterReactor(&first);
    RasterImageDefImpCreatorMgr::unregisterReactor(&second);

    HeardImage image;
    RasterImageImpCreatorMgr::registerReactor(&image);
    RasterImageImpCreatorMgr::createInstanceGoingInvalid(testImageCreator, g_savedImage);
    EXPECT_EQ(RasterImageImpCreatorMgr::getCreateInstance(), g_savedImage);
    EXPECT_EQ(image.heard, 1);
    RasterImageImpCreatorMgr::unregisterReactor(&image);
    EXPECT_EQ(hosttest::creatorEvents().front(), "def.setCreateInstance");
}

TEST_F(Chains, EntitiesChainTheSameWay)
{
    // Belongs to no drawing, so the test deletes it itself at the end.
    auto* image = new DrDbRasterImage;
    ASSERT_EQ(g_imageCalls.size(), 1u);
    EXPECT_EQ(g_imageCalls[0].object, image);
    EXPECT_EQ(g_imageCalls[0].previous, nullptr);
    EXPECT_STREQ(image->imageImp()->rasterImageImpID(), "TEST");
    EXPECT_STREQ(image->imageImp()->nextImageImp()->rasterImageImpID(), "PXS");
    EXPECT_EQ(image->imageImp()->self(), image);
    EXPECT_EQ(image->setBrightness(70), Drft::eOk);
    // A refused value must leave the old one in place: brightness still reads 70 afterwards.
    EXPECT_EQ(image->setBrightness(101), Drft::eInvalidInput);
    EXPECT_EQ(image->brightness(), 70);
    EXPECT_EQ(image->setFade(-1), Drft::eInvalidInput);
    image->setDisplayOpt(DrDbRasterImage::kTransparent, 1);
    EXPECT_EQ(image->isSetDisplayOpt(DrDbRasterImage::kTransparent), 1);
    // One option is set and another cleared, so filing has to carry both a 1 and a 0.
    image->setDisplayOpt(DrDbRasterImage::kShow, 0);
    EXPECT_EQ(image->isSetDisplayOpt(DrDbRasterImage::kShow), 0);

    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(image->dwgOutFields(&filer), Drft::eOk);
    filer.rewind();
    auto* read = new DrDbRasterImage;
    ASSERT_EQ(read->dwgInFields(&filer), Drft::eOk);
    EXPECT_EQ(read->brightness(), 70);
    EXPECT_EQ(read->isSetDisplayOpt(DrDbRasterImage::kTransparent), 1);
    EXPECT_EQ(read->isSetDisplayOpt(DrDbRasterImage::kShow), 0);

    // Set after the DWG trip, so only the DXF trip below covers the image size and the clip
    // boundary.
    DrGeVector2d whole(8, 6);
    ASSERT_EQ(image->setClipBoundaryToWholeImage(whole), Drft::eOk);
    DrDbDxfMemoryFiler dxf;
    ASSERT_EQ(image->dxfOutFields(&dxf), Drft::eOk);
    dxf.rewind();
    auto* fromDxf = new DrDbRasterImage;
    ASSERT_EQ(fromDxf->dxfInFields(&dxf), Drft::eOk);
    EXPECT_EQ(fromDxf->brightness(), 70);
    EXPECT_EQ(fromDxf->imageSize(1), DrGeVector2d(8, 6));
    EXPECT_TRUE(fromDxf->clipBoundary() == image->clipBoundary());
    EXPECT_EQ(fromDxf->clipBoundaryType(), DrDbRasterImage::kRect);
    delete fromDxf;
    delete read;
    delete image;
}

TEST_F(Chains, WithoutAChainOperationsAreNotOffered)
{
    // A creator may return null, which leaves the definition without any implementation. TearDown
    // puts the saved creator back.
    RasterImageDefImpCreatorMgr::setCreateInstance(
        [](DrDbRasterImageDef*, RasterImageDefImp*, RasterImageDefImp*) -> RasterImageDefImp* { return nullptr; });
    auto* definition = new DrDbRasterImageDef;
    EXPECT_EQ(definition->imageImp(), nullptr);
    EXPECT_EQ(definition->load(), Drft::eNotImplementedYet);
    // The fallback is an empty string, not null: EXPECT_STREQ tells the two apart. The copy, in
    // contrast, comes back as null.
    EXPECT_STREQ(definition->sourceFileName(), "");
    EXPECT_EQ(definition->imageCopy(1), nullptr);
    delete definition;
}

}  // namespace
