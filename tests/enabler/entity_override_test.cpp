// The entity override, as a caller that loads the enabler with it gets it: placed in front
// of the host's implementation and taken out again at unload, labelling the entity and its
// definition where the enabler stands in their chains, passing everything else on, freeing
// the scan lines the enabler's definitions make, and showing in planora as without it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "enabler/module/application.h"
#include "enabler/override/entity_override.h"
#include "host/app/display.h"
#include "host/app/image_attach.h"
#include "host/app/raster_source.h"
#include "host/drdb/gi.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"
#include "host/testkit/recording_draw.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using PixaTest::runCommand;

// The lambda gets the shared folder and has ImageMagick's convert write rgb.tif into it. The
// single quotes keep a folder name with spaces in one shell argument. The 40 x 24 pixels are
// relied on later: the first test expects imageSize() to answer (40, 24).
PixaTest::SharedFixture g_files("enabler-entity", [](const std::string& folder) {
    return runCommand("/usr/bin/convert -size 40x24 gradient:lime-purple -depth 8 '" + folder + "/rgb.tif'");
});

// The width of "3" in the default text style: the labels' unit.
double labelUnit()
{
    DrGePoint2d lowerLeft, upperRight;
    DrGiTextStyle().extents("3", -1, lowerLeft, upperRight);
    return upperRight.x - lowerLeft.x;
}

// Walks nextImageImp() from the head, so the result lists the IDs in the order the chain is
// linked, and a null head gives an empty list. Entity and definition implementations name their ID
// method differently; if constexpr instantiates just the branch that fits Imp, so one template
// serves both.
template <typename Imp>
std::vector<std::string> chainIds(const Imp* head)
{
    std::vector<std::string> ids;
    for (const Imp* imp = head; imp; imp = imp->nextImageImp()) {
        if constexpr (std::is_base_of_v<RasterImageImp, Imp>)
            ids.emplace_back(imp->rasterImageImpID());
        else
            ids.emplace_back(imp->rasterImageDefImpID());
    }
    return ids;
}

// Implementations standing for the extension module's, installed after the enabler's
// creators so that they come first in new chains.
RasterImageImpCreator g_entityBehind = nullptr;
// The front creators read this and g_entityBehind when they are called, not when they are
// installed, so both must be set before an object is made with the front creators in place.
RasterImageDefImpCreator g_definitionBehind = nullptr;

// Changes nothing but the ID, so in a chain it serves to move the enabler's override from position
// 0 to position 1.
class FrontImage : public RasterImageImp {
public:
    using RasterImageImp::RasterImageImp;
    const char* rasterImageImpID() const override { return "VEXIIB"; }
};

class FrontDefinition : public RasterImageDefImp {
public:
    using RasterImageDefImp::RasterImageDefImp;
    const char* rasterImageDefImpID() const override { return "VEXIIB"; }
};

// Builds an implementation and, where it has no successor, lets the creator behind it build the
// rest of the chain. Called with previous and next both null and the enabler's entity creator
// behind, it gives VEXIIB, then VexiPixaDefImp, then PXS, and returns the VEXIIB head.
template <typename Front, typename Imp, typename Object, typename Creator>
Imp* createInFront(Object* object, Imp* previous, Imp* next, Creator behind)
{
    auto* made = new Front(object, previous, next);
    // A next that was passed in is kept; the creator behind runs just for an empty one, and gets
    // the new object as its previous so that the backward link is right too.
    if (!next)
        made->setNextImageImp(behind(object, made, nullptr));
    // The constructor was told about previous, but previous must also point forward to the new
    // object for a walk from the head to reach it.
    if (previous)
        previous->setNextImageImp(made);
    return made;
}

// The creator manager takes a plain function pointer, so what stands behind cannot be passed along
// and comes from the global instead.
RasterImageImp* frontImageCreator(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
{
    return createInFront<FrontImage>(image, previous, next, g_entityBehind);
}

RasterImageDefImp* frontDefinitionCreator(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                          RasterImageDefImp* next)
{
    return createInFront<FrontDefinition>(definition, previous, next, g_definitionBehind);
}

// Loads the module itself rather than through the base fixture, so that the recorded creator
// events start with this load and a test can unload and reload in its body.
class EntityOverride : public overridetest::EnablerTest {
protected:
    // Set in the constructor because GoogleTest constructs the fixture before it calls SetUp,
    // where the base class does its preparation.
    EntityOverride() { loadAtStart = false; }
    void SetUp() override
    {
        EnablerTest::SetUp();
        // Has to come after the base set-up and before loadModule: the first test compares the
        // full list of image events from load to unload, so an earlier event left in the list
        // would fail it.
        hosttest::clearCreatorEvents();
        VexiPixaDefImpApplication::loadModule(true, true);
    }
    void TearDown() override
    {
        // The module is unloaded while the base fixture's database and registry are still there. A
        // test that unloads in its body loads again at its end for this call.
        VexiPixaDefImpApplication::unloadModule();
        EnablerTest::TearDown();
    }

    // A loaded definition of the file and an entity of it, origin (10, 20), 40 x 25 units.
    DrDbObjectId placedImage(const std::string& name)
    {
        const DrDbObjectId definitionId = addDefinition(name, g_files.file("rgb.tif"));
        auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
        // The definition is loaded before the entity is added, so that the entity refers to a
        // definition that already has its image.
        EXPECT_EQ(definition->load(), Drft::eOk);
        definition->close();
        const DrDbObjectId id = addEntity(definitionId);
        auto* entity = open<DrDbRasterImage>(id, DrDb::kForWrite);
        // The u vector spans the 40 units of width and the v vector the 25 of height, so the upper
        // edge lies at y = 20 + 25 = 45, which the label positions below are worked out from. The
        // height differs from the 24 pixels, so units and pixels are not interchangeable here.
        EXPECT_TRUE(entity->setOrientation({10, 20, 0}, {40, 0, 0}, {0, 25, 0}));
        entity->close();
        return id;
    }
    // What the entity draws, traits included.
    std::vector<hosttest::GiCall> drawn(DrDbObjectId id)
    {
        // The recorder lives for this one drawing. The calls are returned by value, so a caller
        // can keep several drawings side by side and compare them.
        hosttest::RecordingDraw draw(db.get());
        auto* entity = open<DrDbRasterImage>(id, DrDb::kForRead);
        draw.draw(entity);
        entity->close();
        return draw.calls();
    }
};

// Follows one entity through load and unload. The entity exists before the unload, so this shows
// that the override is taken out of chains already built, and not just that new chains are made
// without it.
TEST_F(EntityOverride, TheCreatorPutsTheOverrideInFrontAndUnloadTakesItOut)
{
    EXPECT_EQ(RasterImageImpCreatorMgr::getCreateInstance(), &VexiPixaDefImpImpConstructor);
    EXPECT_TRUE(VexiPixaDefImpApplication::entityOverrideInstalled());
    const DrDbObjectId id = placedImage("rgb");
    auto* entity = open<DrDbRasterImage>(id, DrDb::kForRead);
    EXPECT_EQ(chainIds(entity->imageImp()), (std::vector<std::string>{"VexiPixaDefImp", "PXS"}));
    EXPECT_EQ(VexiPixaDefImpImpRasterImage::liveImplementations().length(), 1);
    entity->close();

    // The entity is closed before the unload and opened again after it, so its implementation
    // pointer is fetched afresh. The former head must not be used past this point.
    VexiPixaDefImpApplication::unloadModule();
    entity = open<DrDbRasterImage>(id, DrDb::kForRead);
    EXPECT_EQ(chainIds(entity->imageImp()), (std::vector<std::string>{"PXS"})) << "the next is the head";
    // The host's implementation had the override as its previous; a link left in place would point
    // at an object that is no longer in the chain.
    EXPECT_EQ(entity->imageImp()->prevImageImp(), nullptr);
    EXPECT_EQ(entity->imageSize(), DrGeVector2d(40, 24)) << "the host's implementation works on alone";
    entity->close();
    EXPECT_EQ(VexiPixaDefImpImpRasterImage::liveImplementations().length(), 0);
    EXPECT_EQ(RasterImageImpCreatorMgr::getCreateInstance(), &RasterImageImpCreatorMgr::hostCreateInstance);
    const std::vector<std::string> events = hosttest::creatorEvents();
    // Loading gives the first two events and unloading the last two. The order is part of the
    // check: the creator is put back before the reactor is unregistered.
    const std::vector<std::string> entityEvents = {"image.setCreateInstance", "image.registerReactor",
                                                   "image.createInstanceGoingInvalid", "image.unregisterReactor"};
    // The log also holds events without the image. prefix; they are dropped here, so the order is
    // checked among the entity's events alone.
    std::vector<std::string> seen;
    for (const std::string& event : events)
        if (event.rfind("image.", 0) == 0)
            seen.push_back(event);
    EXPECT_EQ(seen, entityEvents);
    // TearDown unloads once more, so the module is put back into the loaded state that SetUp left.
    VexiPixaDefImpApplication::loadModule(true, true);
}

// The reactor is called directly, with the creator going away first and its replacement second.
// The saved creator may change only when the one going away is the saved one.
TEST_F(EntityOverride, AReplacedCreatorOtherThanTheSavedOneChangesNothing)
{
    VexiPixaDefImpImageImpCreateInstanceReactor reactor;
    const RasterImageImpCreator saved = VexiPixaDefImpImpRasterImage::previousCreator();
    ASSERT_EQ(saved, &RasterImageImpCreatorMgr::hostCreateInstance);
    // The front creator is not the saved one, so the null replacement must be ignored and the
    // host's creator stays saved.
    reactor.CreateInstanceInvalid(frontImageCreator, nullptr);
    EXPECT_EQ(VexiPixaDefImpImpRasterImage::previousCreator(), saved);
    // Now the one going away matches, so the front creator takes its place as the saved one.
    reactor.CreateInstanceInvalid(saved, frontImageCreator);
    EXPECT_EQ(VexiPixaDefImpImpRasterImage::previousCreator(), &frontImageCreator);
    // The same rule in the other direction. It also puts the host's creator back as the saved one,
    // which is the state the test started from.
    reactor.CreateInstanceInvalid(frontImageCreator, saved);
    EXPECT_EQ(VexiPixaDefImpImpRasterImage::previousCreator(), saved);
}

// Places the image twice, with the enabler first in both chains and then second in both, and
// checks that the labels move by one unit. The unit is measured rather than written as a number,
// so the expectation follows the text style.
TEST_F(EntityOverride, LabelsStandWhereTheEnablerStandsInBothChains)
{
    const double c = labelUnit();
    for (const bool front : {false, true}) {
        SCOPED_TRACE(front ? "behind another implementation" : "first");
        if (front) {
            // The enabler's creators are read before they are replaced. Read afterwards, these
            // would be the front creators themselves, which would then call themselves without
            // end.
            g_entityBehind = RasterImageImpCreatorMgr::getCreateInstance();
            g_definitionBehind = RasterImageDefImpCreatorMgr::getCreateInstance();
            RasterImageImpCreatorMgr::setCreateInstance(frontImageCreator);
            RasterImageDefImpCreatorMgr::setCreateInstance(frontDefinitionCreator);
        }
        const DrDbObjectId id = placedImage(front ? "behind" : "first");
        if (front) {
            // The creators matter only while the objects are made; the finished chains keep their
            // order. Putting the enabler's back at once leaves TearDown a module whose creators
            // are the installed ones.
            RasterImageImpCreatorMgr::setCreateInstance(g_entityBehind);
            RasterImageDefImpCreatorMgr::setCreateInstance(g_definitionBehind);
        }
        std::vector<hosttest::GiCall> texts;
        // The next implementation's drawing is recorded in the same list, so the labels are picked
        // out by the kind of call.
        for (const hosttest::GiCall& call : drawn(id))
            if (call.call == "text")
                texts.push_back(call);
        ASSERT_EQ(texts.size(), 2u);
        // The enabler's position in both chains, counted from 0. The entity's label starts p units
        // along the upper edge and the definition's ten units further. With a unit of 2 and p = 1,
        // that is x = 10 + 1 * 2 = 12 and x = 10 + 11 * 2 = 32, both at y = 45.
        const int p = front ? 1 : 0;
        // The upper edge runs from (10, 45) to (50, 45).
        const DrGePoint3d expected[2] = {{10 + p * c, 45, 0}, {10 + (p + 10) * c, 45, 0}};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "entity label" : "definition label");
            EXPECT_EQ(texts[i].text, "iPixaDefImp");
            ASSERT_EQ(texts[i].points.size(), 1u);
            EXPECT_NEAR(texts[i].points[0].distanceTo(expected[i]), 0.0, 1e-12);
            // The 40, 0, 0 among the values are the components of the u vector set in placedImage,
            // at full length and not scaled to 1.
            EXPECT_EQ(texts[i].values, (std::vector<double>{0, 0, 1, 40, 0, 0, 1}));
            EXPECT_EQ(texts[i].traits.color, 0);
            EXPECT_EQ(texts[i].traits.selectionMarker, 0);
        }
        if (!front) {
            EXPECT_TRUE(texts[0].points[0].isEqualTo({10, 45, 0})) << "position 0 lies on vertex 1";
        }
    }
}

// Draws the same entity three ways: as it is, with the service registered, and from the next
// implementation directly. The service must take away the two labels and nothing else, so the
// second and third drawings agree and the first is the third with two texts in front.
TEST_F(EntityOverride, TheTestersServiceDrawsWhatTheNextImplementationDraws)
{
    const DrDbObjectId id = placedImage("rgb");
    const std::vector<hosttest::GiCall> labelled = drawn(id);
    drrxRegisterService("PXSIMPTESTER");
    const std::vector<hosttest::GiCall> tested = drawn(id);
    // The service dictionary outlives this test, so a service left in it would also suppress the
    // labels in later tests of the same run. remove() hands back the service object, which is
    // deleted here.
    delete drrxServiceDictionary()->remove("PXSIMPTESTER");
    hosttest::RecordingDraw draw(db.get());
    auto* entity = open<DrDbRasterImage>(id, DrDb::kForRead);
    // Calling the second implementation in the chain goes round the override, which gives the
    // drawing to compare against.
    entity->imageImp()->nextImageImp()->viewportDraw(draw.viewportDraw());
    entity->close();
    const std::vector<hosttest::GiCall>& next = draw.calls();

    auto names = [](const std::vector<hosttest::GiCall>& calls) {
        std::vector<std::string> out;
        for (const hosttest::GiCall& call : calls)
            out.push_back(call.call);
        return out;
    };
    // Two empty drawings would agree with each other and prove nothing.
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(names(tested), names(next));
    // The name check above does not stop the test when it fails, so both sizes bound the loop and
    // a shorter list is not read past its end. The points below are handled the same way.
    for (size_t i = 0; i < tested.size() && i < next.size(); ++i) {
        EXPECT_EQ(tested[i].points.size(), next[i].points.size());
        for (size_t k = 0; k < tested[i].points.size() && k < next[i].points.size(); ++k)
            EXPECT_TRUE(tested[i].points[k].isEqualTo(next[i].points[k])) << tested[i].call;
    }
    std::vector<std::string> expected = {"text", "text"};
    for (const std::string& name : names(next))
        expected.push_back(name);
    EXPECT_EQ(names(labelled), expected);
}

// Labels stand only where there is something to label, and only for an implementation
// that hands on to a next one.
TEST_F(EntityOverride, NoLabelsForAnImageWithoutExtentOrAChainThatEndsInTheEnabler)
{
    // Draws the entity afresh on each call and keeps the labels, so it shows the state at the time
    // of the call.
    auto texts = [this](DrDbObjectId id) {
        std::vector<hosttest::GiCall> found;
        for (const hosttest::GiCall& call : drawn(id))
            if (call.call == "text")
                found.push_back(call);
        return found;
    };
    // Shrunk to its origin: the extents are a point.
    const DrDbObjectId shrunk = placedImage("shrunk");
    auto* entity = open<DrDbRasterImage>(shrunk, DrDb::kForWrite);
    // Scaling by 0 about (10, 20, 0) moves each corner onto that point, so both edge vectors
    // become zero and no upper edge is left for a label to stand on.
    ASSERT_EQ(entity->transformBy(DrGeMatrix3d::scaling(0, DrGePoint3d(10, 20, 0))), Drft::eOk);
    entity->close();
    EXPECT_TRUE(texts(shrunk).empty());
    EXPECT_FALSE(drawn(shrunk).empty()) << "the next implementation still draws";

    // The definition's chain ends in the enabler's override: it is not looked at.
    const DrDbObjectId id = placedImage("last");
    entity = open<DrDbRasterImage>(id, DrDb::kForRead);
    const DrDbObjectId definitionId = entity->imageDefId();
    entity->close();
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
    RasterImageDefImp* enabler = definition->imageImp();
    ASSERT_STREQ(enabler->rasterImageDefImpID(), "VexiPixaDefImp");
    RasterImageDefImp* host = enabler->nextImageImp();
    // The link is cut before the host's implementation is deleted, so the enabler's does not keep
    // a pointer to a deleted object.
    enabler->setNextImageImp(nullptr);
    delete host;
    // The chain becomes VEXIIB, then VexiPixaDefImp, then nothing. The constructor is given the
    // forward link; the enabler's backward link and the definition's head have to be set by hand
    // for the chain to hold together in both directions.
    auto* front = new FrontDefinition(definition, nullptr, enabler);
    enabler->setPrevImageImp(front);
    definition->setImageImp(front);
    definition->close();
    const std::vector<hosttest::GiCall> labels = texts(id);
    ASSERT_EQ(labels.size(), 1u) << "the entity's label only";
    // The entity's own chain was not touched, so its label still stands at position 0, the start
    // of the upper edge.
    EXPECT_TRUE(labels[0].points[0].isEqualTo({10, 45, 0}));
}

// An implementation that notes each call it gets with its arguments and answers values the
// test can recognise.
class Recorder : public RasterImageImp {
public:
    using RasterImageImp::RasterImageImp;
    // Mutable because the const operations have to be noted as well.
    mutable std::vector<std::string> heard;

    // Joins the name and the arguments with single spaces: name subSwapIdWith with 7, true and
    // false gives "subSwapIdWith 7 true false". The test builds its expected strings with the same
    // text() functions, so both sides are formatted alike.
    template <typename... Args>
    void note(const char* name, const Args&... args) const
    {
        std::string entry = name;
        ((entry += " " + text(args)), ...);
        heard.push_back(entry);
    }
    // Objects are noted by address, which shows that the very object was handed on and not a copy
    // with equal contents. Other pointer types convert to const void* in preference to bool, so
    // they arrive here.
    static std::string text(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }
    static std::string text(double v) { return std::to_string(v); }
    static std::string text(int v) { return std::to_string(v); }
    static std::string text(bool v) { return v ? "true" : "false"; }

    // The status numbers differ from method to method, so a call passed to the wrong operation
    // shows in the answer as well as in the note.
    Drft::ErrorStatus subSwapIdWith(DrDbObjectId o, bool x, bool d) override
    {
        note("subSwapIdWith", int(o.serial()), x, d);
        return Drft::ErrorStatus(101);
    }
    // note() returns nothing; the comma operator runs it first and then yields the value to
    // return. The one-line methods below use the same form.
    bool worldDraw(DrGiWorldDraw* w) override { return note("worldDraw", w), true; }
    void list() const override { note("list"); }
    Drft::ErrorStatus getOsnapPoints(DrDb::OsnapMode m, int k, const DrGePoint3d& p, const DrGePoint3d& l,
                                     const DrGeMatrix3d& v, DrArray<DrGePoint3d>& pts, DrArray<int>& ids) const override
    {
        note("getOsnapPoints", int(m), k, &p, &l, &v, &pts, &ids);
        return Drft::ErrorStatus(102);
    }
    Drft::ErrorStatus getGripPoints(DrArray<DrGePoint3d>& p, DrArray<int>& s, DrArray<int>& g) const override
    {
        note("getGripPoints", &p, &s, &g);
        return Drft::ErrorStatus(103);
    }
    Drft::ErrorStatus moveGripPointsAt(const DrArray<int>& i, const DrGeVector3d& o) override
    {
        note("moveGripPointsAt", &i, &o);
        return Drft::ErrorStatus(104);
    }
    Drft::ErrorStatus getStretchPoints(DrArray<DrGePoint3d>& p) const override
    {
        note("getStretchPoints", &p);
        return Drft::ErrorStatus(105);
    }
    Drft::ErrorStatus moveStretchPointsAt(const DrArray<int>& i, const DrGeVector3d& o) override
    {
        note("moveStretchPointsAt", &i, &o);
        return Drft::ErrorStatus(106);
    }
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& m) override
    {
        note("transformBy", &m);
        return Drft::ErrorStatus(107);
    }
    Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& m, DrDbEntity*& e) const override
    {
        note("getTransformedCopy", &m, &e);
        return Drft::ErrorStatus(108);
    }
    Drft::ErrorStatus explode(DrArray<void*>& e) const override
    {
        note("explode", &e);
        return Drft::ErrorStatus(109);
    }
    Drft::ErrorStatus getGeomExtents(DrDbExtents& e) const override
    {
        note("getGeomExtents", &e);
        return Drft::ErrorStatus(110);
    }
    Drft::ErrorStatus getSubentPathsAtGsMarker(int t, int m, const DrGePoint3d& p, const DrGeMatrix3d& v, int& n,
                                               DrDbFullSubentPath*& paths, int c, DrDbObjectId* ids) const override
    {
        note("getSubentPathsAtGsMarker", t, m, &p, &v, &n, &paths, c, ids);
        return Drft::ErrorStatus(111);
    }
    Drft::ErrorStatus getGsMarkersAtSubentPath(const DrDbFullSubentPath& p, DrArray<int>& m) const override
    {
        note("getGsMarkersAtSubentPath", &p, &m);
        return Drft::ErrorStatus(112);
    }
    DrDbEntity* subentPtr(const DrDbFullSubentPath& p) const override
    {
        note("subentPtr", &p);
        // A made-up pointer that is compared as a number and not followed. getScanLines below
        // answers in the same way.
        return reinterpret_cast<DrDbEntity*>(std::uintptr_t(0x113));
    }
    void saveAs(DrGiWorldDraw* w, DrDb::SaveType t) override { note("saveAs", w, int(t)); }
    Drft::ErrorStatus intersectWith(const DrDbEntity* o, DrDb::Intersect t, const DrGePlane& p,
                                    DrArray<DrGePoint3d>& pts, int a, int b) const override
    {
        // The extra word tells this overload from the one without a plane, which shares its name.
        note("intersectWith plane", o, int(t), &p, &pts, a, b);
        return Drft::ErrorStatus(114);
    }
    Drft::ErrorStatus intersectWith(const DrDbEntity* o, DrDb::Intersect t, DrArray<DrGePoint3d>& pts, int a,
                                    int b) const override
    {
        note("intersectWith", o, int(t), &pts, a, b);
        return Drft::ErrorStatus(115);
    }
    DrGiSentScanLines* getScanLines(const DrGiRequestScanLines& r) const override
    {
        note("getScanLines", &r);
        return reinterpret_cast<DrGiSentScanLines*>(std::uintptr_t(0x116));
    }
    Drft::ErrorStatus setImageDefId(DrDbObjectId id) override
    {
        note("setImageDefId", int(id.serial()));
        return Drft::ErrorStatus(117);
    }
    DrDbObjectId imageDefId() const override { return note("imageDefId"), DrDbObjectId(118); }
    void setReactorId(DrDbObjectId id) override { note("setReactorId", int(id.serial())); }
    DrDbObjectId reactorId() const override { return note("reactorId"), DrDbObjectId(119); }
    // The test compares the x component alone, here and in scale().
    DrGeVector2d imageSize(int c) const override { return note("imageSize", c), DrGeVector2d(120, 1); }
    const DrArray<DrGePoint2d>& clipBoundary() const override { return note("clipBoundary"), boundary; }
    DrDbRasterImage::ClipBoundaryType clipBoundaryType() const override
    {
        return note("clipBoundaryType"), DrDbRasterImage::kPoly;
    }
    int isClipped() const override { return note("isClipped"), 121; }
    Drft::ErrorStatus setBrightness(std::int8_t v) override { return note("setBrightness", int(v)), Drft::ErrorStatus(122); }
    std::int8_t brightness() const override { return note("brightness"), 23; }
    Drft::ErrorStatus setContrast(std::int8_t v) override { return note("setContrast", int(v)), Drft::ErrorStatus(124); }
    std::int8_t contrast() const override { return note("contrast"), 25; }
    Drft::ErrorStatus setFade(std::int8_t v) override { return note("setFade", int(v)), Drft::ErrorStatus(126); }
    std::int8_t fade() const override { return note("fade"), 27; }
    void setDisplayOpt(DrDbRasterImage::ImageDisplayOpt o, int on) override { note("setDisplayOpt", int(o), on); }
    int isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt o) const override { return note("isSetDisplayOpt", int(o)), 128; }
    int setOrientation(const DrGePoint3d& o, const DrGeVector3d& u, const DrGeVector3d& v) override
    {
        return note("setOrientation", &o, &u, &v), 129;
    }
    void getOrientation(DrGePoint3d& o, DrGeVector3d& u, DrGeVector3d& v) const override
    {
        note("getOrientation", &o, &u, &v);
    }
    DrGeVector2d scale() const override { return note("scale"), DrGeVector2d(130, 1); }
    Drft::ErrorStatus setClipBoundaryToWholeImage(DrGeVector2d& s) override
    {
        return note("setClipBoundaryToWholeImage", &s), Drft::ErrorStatus(131);
    }
    Drft::ErrorStatus setClipBoundary(DrDbRasterImage::ClipBoundaryType t, const DrArray<DrGePoint2d>& p) override
    {
        return note("setClipBoundary", int(t), &p), Drft::ErrorStatus(132);
    }
    Drft::ErrorStatus getVertices(DrArray<DrGePoint3d>& v) const override
    {
        return note("getVertices", &v), Drft::ErrorStatus(133);
    }
    Drft::ErrorStatus getPixelToModelTransform(DrGeMatrix3d& m) const override
    {
        return note("getPixelToModelTransform", &m), Drft::ErrorStatus(134);
    }

    // What clipBoundary() refers to. The test compares addresses with it, so a copy made on the
    // way would be noticed.
    DrArray<DrGePoint2d> boundary;
};

// Calls the override with a Recorder as its next and checks three things for each operation in the
// table: that it arrived, with which arguments, and that the answer came back unchanged.
// viewportDraw and freeScanLines are not in the table; the override does work of its own there,
// and other tests cover them.
TEST_F(EntityOverride, EveryOtherOperationReachesTheNextWithItsArguments)
{
    DrDbRasterImage image;
    Recorder recorder(&image, nullptr, nullptr);
    auto* front = new VexiPixaDefImpImpRasterImage(&image, nullptr, &recorder);
    // Calls go through the base class, as they do for the host, so an operation the override does
    // not handle would run the base class's version and leave no note.
    RasterImageImp& imp = *front;
    EXPECT_STREQ(imp.rasterImageImpID(), "VexiPixaDefImp");

    using R = Recorder;
    DrGePoint3d p, q;
    DrGeVector3d u, v;
    DrGeMatrix3d m;
    DrGePlane plane;
    DrArray<DrGePoint3d> points;
    DrArray<int> ints, more;
    DrArray<void*> entities;
    DrArray<DrGePoint2d> boundary;
    DrDbExtents extents;
    DrDbEntity* copy = nullptr;
    DrDbFullSubentPath* paths = nullptr;
    int count = 0;
    // Stands in for a subentity path. Its address is all that is compared; neither the recorder
    // nor the test reads a path from it.
    alignas(8) char token[8] = {};
    const auto& path = *reinterpret_cast<const DrDbFullSubentPath*>(token);
    DrGiRequestScanLines request;
    DrGeVector2d size(3, 4);
    // Made-up addresses for a draw context and a second entity. The override has to pass them on
    // without looking into them, as there is no object behind either.
    auto* draw = reinterpret_cast<DrGiWorldDraw*>(std::uintptr_t(0x1000));
    auto* other = reinterpret_cast<const DrDbEntity*>(std::uintptr_t(0x2000));
    DrDbObjectId ids[1];

    // The note the recorder should have made, the answer that came back through the override, and
    // the answer the recorder gives.
    struct Case {
        std::string heard;
        long long answer;
        long long expected;
    };
    // Building the table makes the calls. A braced list is evaluated from left to right, so the
    // recorder's notes come in the order of the rows and entry i of one belongs to row i of the
    // other. For setFade(63) the note is "setFade 63" and the answer 126. A further call on imp in
    // a row would shift all later notes.
    const std::vector<Case> cases = {
        {"subSwapIdWith 7 true false", imp.subSwapIdWith(DrDbObjectId(7), true, false), 101},
        {"worldDraw " + R::text(draw), imp.worldDraw(draw), 1},
        {"getOsnapPoints 10 3 " + R::text(&p) + " " + R::text(&q) + " " + R::text(&m) + " " + R::text(&points) + " " +
             R::text(&ints),
         imp.getOsnapPoints(DrDb::kOsModeNear, 3, p, q, m, points, ints), 102},
        {"getGripPoints " + R::text(&points) + " " + R::text(&ints) + " " + R::text(&more),
         imp.getGripPoints(points, ints, more), 103},
        {"moveGripPointsAt " + R::text(&ints) + " " + R::text(&v), imp.moveGripPointsAt(ints, v), 104},
        {"getStretchPoints " + R::text(&points), imp.getStretchPoints(points), 105},
        {"moveStretchPointsAt " + R::text(&ints) + " " + R::text(&v), imp.moveStretchPointsAt(ints, v), 106},
        {"transformBy " + R::text(&m), imp.transformBy(m), 107},
        {"getTransformedCopy " + R::text(&m) + " " + R::text(&copy), imp.getTransformedCopy(m, copy), 108},
        {"explode " + R::text(&entities), imp.explode(entities), 109},
        {"getGeomExtents " + R::text(&extents), imp.getGeomExtents(extents), 110},
        {"getSubentPathsAtGsMarker 2 5 " + R::text(&p) + " " + R::text(&m) + " " + R::text(&count) + " " +
             R::text(&paths) + " 1 " + R::text(ids),
         imp.getSubentPathsAtGsMarker(2, 5, p, m, count, paths, 1, ids), 111},
        {"getGsMarkersAtSubentPath " + R::text(&path) + " " + R::text(&ints), imp.getGsMarkersAtSubentPath(path, ints),
         112},
        {"subentPtr " + R::text(&path), (long long)(std::uintptr_t(imp.subentPtr(path))), 0x113},
        {"intersectWith plane " + R::text(other) + " 3 " + R::text(&plane) + " " + R::text(&points) + " 4 6",
         imp.intersectWith(other, DrDb::kExtendBoth, plane, points, 4, 6), 114},
        {"intersectWith " + R::text(other) + " 1 " + R::text(&points) + " 8 9",
         imp.intersectWith(other, DrDb::kExtendThis, points, 8, 9), 115},
        {"getScanLines " + R::text(&request), (long long)(std::uintptr_t(imp.getScanLines(request))), 0x116},
        {"setImageDefId 17", imp.setImageDefId(DrDbObjectId(17)), 117},
        {"imageDefId", imp.imageDefId().serial(), 118},
        {"reactorId", imp.reactorId().serial(), 119},
        {"imageSize 1", (long long)imp.imageSize(1).x, 120},
        {"clipBoundaryType", imp.clipBoundaryType(), DrDbRasterImage::kPoly},
        {"isClipped", imp.isClipped(), 121},
        {"setBrightness 61", imp.setBrightness(61), 122},
        {"brightness", imp.brightness(), 23},
        {"setContrast 62", imp.setContrast(62), 124},
        {"contrast", imp.contrast(), 25},
        {"setFade 63", imp.setFade(63), 126},
        {"fade", imp.fade(), 27},
        {"isSetDisplayOpt 4", imp.isSetDisplayOpt(DrDbRasterImage::kClip), 128},
        {"setOrientation " + R::text(&p) + " " + R::text(&u) + " " + R::text(&v), imp.setOrientation(p, u, v), 129},
        {"scale", (long long)imp.scale().x, 130},
        {"setClipBoundaryToWholeImage " + R::text(&size), imp.setClipBoundaryToWholeImage(size), 131},
        {"setClipBoundary 2 " + R::text(&boundary), imp.setClipBoundary(DrDbRasterImage::kPoly, boundary), 132},
        {"getVertices " + R::text(&points), imp.getVertices(points), 133},
        {"getPixelToModelTransform " + R::text(&m), imp.getPixelToModelTransform(m), 134},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(recorder.heard.empty()) << c.heard;
        EXPECT_EQ(c.answer, c.expected) << c.heard;
    }
    // The table's notes are kept aside and the list emptied, so the operations below, which return
    // nothing or a reference and do not fit the table's number column, can be checked on their
    // own.
    std::vector<std::string> heard = recorder.heard;
    recorder.heard.clear();
    // Compares addresses: the reference must lead to the recorder's own array, even though the
    // override returns it on.
    EXPECT_EQ(&imp.clipBoundary(), &recorder.boundary);
    imp.list();
    imp.saveAs(draw, DrDb::kR13Save);
    imp.setReactorId(DrDbObjectId(19));
    imp.setDisplayOpt(DrDbRasterImage::kTransparent, 1);
    imp.getOrientation(p, u, v);
    const std::vector<std::string> lastCalls = {"clipBoundary",
                                                "list",
                                                "saveAs " + R::text(draw) + " 1",
                                                "setReactorId 19",
                                                "setDisplayOpt 8 1",
                                                "getOrientation " + R::text(&p) + " " + R::text(&u) + " " + R::text(&v)};
    EXPECT_EQ(recorder.heard, lastCalls);
    // An operation passed on twice or not at all changes the count. Stopping here keeps the loop
    // below from indexing past the end of the notes.
    ASSERT_EQ(heard.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(heard[i], cases[i].heard);
    // The override was made with new and is deleted while the recorder, a local that it points to,
    // still exists.
    delete front;
}

// The entity's call goes to the head of its chain, which is the enabler's override.
TEST_F(EntityOverride, ScanLinesAreFreedWithTheModulesAllocator)
{
    const DrDbObjectId id = placedImage("rgb");
    auto* entity = open<DrDbRasterImage>(id, DrDb::kForRead);
    // The structure and its 64-byte buffer are both allocated with new and not deleted in the
    // test: freeScanLines takes them over. The check itself sees just the return value, which must
    // be true for a null pointer too.
    auto* lines = new DrGiSentScanLines;
    lines->pixelBuffer = new std::uint8_t[64];
    EXPECT_TRUE(entity->freeScanLines(lines));
    EXPECT_TRUE(entity->freeScanLines(nullptr));
    entity->close();
}

// Renders the same two attached images with the override and then without it, and compares the two
// PNG files byte for byte.
TEST_F(EntityOverride, PlanoraShowsTheEntityAsWithoutTheOverride)
{
    std::vector<DrDbObjectId> ids(2);
    ASSERT_EQ(attachImage(db.get(), g_files.file("rgb.tif"), 5, 7, 0.5, 0.0, &ids[0]), "");
    ASSERT_EQ(attachImage(db.get(), g_files.file("rgb.tif"), 40, 3, 1.0, 0.26, &ids[1]), "");
    RasterImageScanLines source;
    DisplayOptions options;
    std::vector<PixaTest::Bytes> pictures;
    // The round with the override has to come first: its end removes the overrides from the
    // existing entities, and nothing in the test puts them back.
    for (const bool withOverride : {true, false}) {
        SCOPED_TRACE(withOverride ? "with the override" : "without");
        for (const DrDbObjectId id : ids) {
            auto* entity = open<DrDbRasterImage>(id, DrDb::kForRead);
            // Makes sure that the round really has the chain it is named for; otherwise two equal
            // pictures would say nothing about the override.
            EXPECT_STREQ(entity->imageImp()->rasterImageImpID(), withOverride ? "VexiPixaDefImp" : "PXS");
            entity->close();
        }
        // Separate names, so the second picture does not overwrite the first.
        options.output = registry.path() + (withOverride ? "/with.png" : "/without.png");
        const DisplayResult result = display(db.get(), options, &source);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.imagesDrawn, 2);
        EXPECT_TRUE(result.frameOnly.empty());
        pictures.push_back(PixaTest::readFileBytes(options.output));
        // The entities' own overrides go; the definitions keep the enabler's.
        DrArray<VexiPixaDefImpImpRasterImage*>& live = VexiPixaDefImpImpRasterImage::liveImplementations();
        // unlinkAndDelete must also take the object out of this array, which is held by reference,
        // or the loop would not end. In the second round the array is already empty and the loop
        // does nothing.
        while (!live.isEmpty())
            VexiPixaDefImpImpRasterImage::unlinkAndDelete(live.last());
    }
    // Two files that could not be read would compare as equal, so the first must have contents.
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_EQ(pictures[0], pictures[1]);
}

}  // namespace
