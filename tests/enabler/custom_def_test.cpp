// The custom definition's implementation: its place in the chain, one file and a
// Landsat 7 band set read into bands and groups, its small operations and statuses, and
// its colour-map records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/custom_def_imp.h"
#include "enabler/module/colormap_callback.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/dem/viz_filter.h"
#include "enabler/override/file_names_p.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/hooks.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/hooks.h"
#include "host/qr80/qr80.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "tests/enabler/landsat_fixture.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/drawing_tables.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/test_format_codec.h"
#include "tests/support/python_oracle.h"

namespace {

using PixaTest::runCommand;
using customdeftest::g_files;
using customdeftest::kLandsat;
using customdeftest::landsatPaths;
using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

// Stands in front of the enabler's override, as an application's implementation would.
class FrontImp : public RasterImageDefImp {
public:
    using RasterImageDefImp::RasterImageDefImp;
    // The id differs from "VexiPixaDefImp", which both the enabler's override and the custom
    // implementation answer with, so a search of the chain by id passes over this link.
    const char* rasterImageDefImpID() const override { return "FRONT"; }
};

// Holds one open definition at a time. A test that closes the definition itself must set the
// member to null or open another in its place, because TearDown closes whatever it still points
// to.
class CustomDef : public overridetest::EnablerTest {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on to build paths
        // on an empty folder name. TearDown still runs then, with `definition` null.
        EnablerTest::SetUp();
        ASSERT_FALSE(g_files.folder().empty());
    }
    // A new definition open for write, with its custom implementation at the override's place.
    VexiCustomRasterImageDefImp* customDefinition(DrDbDatabase* into = nullptr)
    {
        // The count goes up before it is used, so the first name is "custom1", which a later test
        // reads back, and a second definition made by the same test gets a name of its own.
        definition = open<DrDbRasterImageDef>(addDefinition("custom" + std::to_string(++made), "", into),
                                              DrDb::kForWrite);
        // The constructor takes the head of the definition's chain and returns the base type; the
        // cast is unchecked and holds because the object made is the custom one. The fixture does
        // not own it. Tests go on using the pointer after the definition is closed and opened
        // again.
        return static_cast<VexiCustomRasterImageDefImp*>(
            VexiDbRasterImageDefImpConstructor(definition, nullptr, definition->imageImp()));
    }
    // The definition is closed before the base class takes down its own things. It is null when
    // SetUp failed early or the test closed it itself.
    void TearDown() override
    {
        if (definition)
            definition->close();
        EnablerTest::TearDown();
    }
    // Keeps the order of the paths, which matters for a band set: the entries within a group
    // follow the order in which the files were listed.
    static DrArray<VexiRmCString> names(const std::vector<std::string>& paths)
    {
        DrArray<VexiRmCString> out;
        for (const std::string& path : paths)
            out.append(VexiRmCString(path.c_str()));
        return out;
    }

    // Null, or open and still to be closed.
    DrDbRasterImageDef* definition = nullptr;
    int made = 0;
};

TEST_F(CustomDef, TheCreatorTakesTheOverridesPlaceAndEndsTheChain)
{
    // Counts below are relative to this one, as implementations made elsewhere may be alive
    // already. The definition adds two, the host's and the override, and the front one makes
    // three.
    const int liveBefore = hosttest::liveImageImplementations();
    definition = open<DrDbRasterImageDef>(addDefinition("front"), DrDb::kForWrite);
    RasterImageDefImp* override = definition->imageImp();
    ASSERT_STREQ(override->rasterImageDefImpID(), "VexiPixaDefImp");
    ASSERT_NE(override->nextImageImp(), nullptr) << "the host's own implementation behind it";
    // The constructor sets the new link's own two pointers. The override's way back and the
    // definition's head still lead past it, so both are set by hand; without them the chain would
    // be linked in one direction.
    auto* front = new FrontImp(definition, nullptr, override);
    override->setPrevImageImp(front);
    definition->setImageImp(front);
    EXPECT_EQ(hosttest::liveImageImplementations(), liveBefore + 3);
    // Kept for its address alone. The call below destroys the object, so from then on the pointer
    // may be compared but not followed.
    const auto* overrideAsMine = static_cast<VexiPixaRasterImageDefImp*>(override);

    // The head handed over is the front implementation, not the override, so the override has to
    // be found further along the chain before it can be replaced.
    RasterImageDefImp* custom = VexiDbRasterImageDefImpConstructor(definition, nullptr, front);
    ASSERT_NE(custom, nullptr);
    EXPECT_STREQ(custom->rasterImageDefImpID(), "VexiPixaDefImp");
    // An application's implementation ahead of the override keeps its place: the definition still
    // starts at it, and the new link hangs behind it.
    EXPECT_EQ(definition->imageImp(), front);
    EXPECT_EQ(front->nextImageImp(), custom);
    EXPECT_EQ(custom->prevImageImp(), front);
    EXPECT_EQ(custom->nextImageImp(), nullptr);
    // The override and the host's implementation behind it are gone, not left dangling.
    EXPECT_EQ(hosttest::liveImageImplementations(), liveBefore + 2);
    // The list of live implementations has to follow the exchange too: the new object is entered
    // and the destroyed one taken out, or a walk over the list would reach freed memory.
    const auto& live = VexiPixaRasterImageDefImp::liveImplementations();
    int found = -1;
    EXPECT_TRUE(live.find(static_cast<VexiPixaRasterImageDefImp*>(custom), found));
    EXPECT_FALSE(live.contains(const_cast<VexiPixaRasterImageDefImp*>(overrideAsMine)));

    // The enabler alone: the override heads the chain, and the custom one becomes the head.
    definition->close();
    // The member now points to the second definition, so that is the one TearDown closes.
    definition = open<DrDbRasterImageDef>(addDefinition("alone"), DrDb::kForWrite);
    custom = VexiDbRasterImageDefImpConstructor(definition, nullptr, definition->imageImp());
    // Nothing stands in front of the override here, so no neighbour's link can be changed; the
    // definition's own head has to be moved to the new implementation.
    EXPECT_EQ(definition->imageImp(), custom);
    EXPECT_EQ(custom->prevImageImp(), nullptr);
    EXPECT_EQ(custom->nextImageImp(), nullptr);
}

// The unloading loop repeats while the enabler is still loaded and an unload succeeds, and it runs
// before the definition is made, so that the definition starts out with the host's implementation.
TEST_F(CustomDef, WithoutTheOverrideTheCustomImplementationIsAppended)
{
    // The enabler unloaded: the host's own implementation alone, and no override to find.
    while (linker->isAppLoaded(overridetest::kEnabler) && linker->unloadApp(overridetest::kEnabler, false)) {}
    definition = open<DrDbRasterImageDef>(addDefinition("plain"), DrDb::kForWrite);
    RasterImageDefImp* host = definition->imageImp();
    ASSERT_NE(host, nullptr);
    // Checks the premise: if the override were still in the chain, the lines below would test the
    // replacing case and not the appending one.
    ASSERT_STRNE(host->rasterImageDefImpID(), "VexiPixaDefImp");
    // With no override to replace, nothing is removed: the host's implementation stays the head
    // and the custom one becomes its next link.
    RasterImageDefImp* custom = VexiDbRasterImageDefImpConstructor(definition, nullptr, host);
    EXPECT_EQ(definition->imageImp(), host);
    EXPECT_EQ(host->nextImageImp(), custom);
    EXPECT_EQ(custom->prevImageImp(), host);
    EXPECT_EQ(custom->nextImageImp(), nullptr);
}

TEST_F(CustomDef, OneFileGivesItsFramesAsBandsWithItsResolution)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    const std::string path = g_files.file("dense.tif");
    custom->setFileNames(names({path}));
    // One name makes an ordinary image, whatever the file holds; several names make a band set,
    // even if none of them can be read.
    EXPECT_FALSE(custom->isMultiSpectral());
    ASSERT_EQ(custom->numBands(), 1);
    VexiRmCString reference;
    custom->getReferenceName(reference);
    // The reference name is the file's name without folder and extension.
    EXPECT_STREQ(reference, "dense");
    EXPECT_EQ(custom->resolutionUnits(), DrDbRasterImageDef::kInch);
    // The file has 300 pixels to the inch, and an inch is 25.4 mm, so a pixel measures about
    // 0.0847 mm. The value is in millimetres although the reported unit stays the file's inch.
    EXPECT_NEAR(custom->resolutionMMPerPixel().x, 25.4 / 300, 1e-9);
    EXPECT_NEAR(custom->resolutionMMPerPixel().y, 25.4 / 300, 1e-9);
    EXPECT_STREQ(custom->fileType(), "TIFF");
    EXPECT_FALSE(custom->isDataFloat());
    EXPECT_EQ(custom->size().x, 24);
    EXPECT_EQ(custom->size().y, 16);
    EXPECT_NE(custom->imageReadDescriptorA(), nullptr);
    // Groups come from a band set; a single file has a band but no group.
    EXPECT_EQ(custom->numBandGroups(), 0);

    // The copy belongs to the caller, hence the smart pointer. Its pixels are checked against what
    // libtiff reads from the same file, not against the implementation's own image.
    std::unique_ptr<Pixa::Image> copy(custom->imageCopyA(1));
    ASSERT_TRUE(copy);
    overridetest::expectLibtiffPixels(*copy, path, false);
    // The engine's copy goes through the bridge: the same pixels.
    std::unique_ptr<QrImg> engine(custom->imageCopy(1));
    // The expected bytes come from libtiff directly, so a mistake shared by the band and the
    // engine's copy would still show. `size` is there because the reader hands the dimensions back
    // through it.
    ASSERT_NE(engine, nullptr);
    QrSize size;
    EXPECT_EQ(rastertest::rgbaOf(*engine), rastertest::libtiffRgba(path, size));
    // Samples of 16 bits reach the engine by their high byte, as the band shows them.
    custom->setFileNames(names({g_files.file("gray16.tif")}));
    // A sample of 0x1234 reaches the engine as 0x12, that is 18. Both copies are turned into bytes
    // and must agree, so the engine's picture matches the one shown from the band.
    std::unique_ptr<Pixa::Image> wide(custom->imageCopyA(1));
    std::unique_ptr<QrImg> reduced(custom->imageCopy(1));
    ASSERT_TRUE(wide);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(rastertest::rgbaOf(*reduced), overridetest::rgbaOf(*wide));

    // A file no codec reads leaves the bands as they were and no descriptor.
    custom->setFileNames(names({g_files.file("missing.tif")}));
    // The one band here is that of gray16.tif, the file before. A band count above zero is
    // therefore no proof that the latest names were read; the null descriptor is what tells.
    EXPECT_EQ(custom->numBands(), 1);
    EXPECT_EQ(custom->imageReadDescriptorA(), nullptr);
}

TEST_F(CustomDef, ALandsatSetGivesNineBandsInThreeGroups)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names(landsatPaths()));
    EXPECT_TRUE(custom->isMultiSpectral());
    ASSERT_EQ(custom->numBands(), 9);
    VexiRmCString reference;
    custom->getReferenceName(reference);
    // For a set the reference name is the part the file names share, without the band's suffix.
    EXPECT_STREQ(reference, "L71017033_03320020610");
    // A set has no single depth and answers 0, as a definition without bands does. The two are
    // told apart by the number of bands.
    EXPECT_EQ(custom->colorDepth(), 0);
    EXPECT_EQ(custom->defaultColorMapType(), ColorMapImp::kBandAssignment);

    // The set's order: the visible bands, then the thermal ones, then the panchromatic one.
    const char* order[] = {"B10", "B20", "B30", "B40", "B50", "B70", "B61", "B62", "B80"};
    for (int i = 0; i < 9; ++i) {
        // The underscore and the extension are part of the search text, so a band number cannot
        // match by chance elsewhere in the path.
        const Pixa::FileSpecifier file = custom->getBand(i)->fileName();
        EXPECT_NE(std::string(file.string().c_str()).find(std::string("_") + order[i] + ".TIF"), std::string::npos)
            << i;
    }
    ASSERT_EQ(custom->numBandGroups(), 3);
    DrArray<VexiRmCString> groups;
    // An entry put in beforehand shows whether the call appends or replaces. It also shifts the
    // rest: the name of group g stands at g + 1.
    groups.append(VexiRmCString("kept"));
    custom->getBandGroupNames(groups);
    ASSERT_EQ(groups.length(), 4) << "appended, not replaced";
    for (int g = 0; g < 3; ++g) {
        // The band itself knows its group. The first band of a group must give the same name as
        // the definition's list, and the group's number as its index.
        Pixa::StringBuffer name;
        int index = -1;
        ASSERT_TRUE(custom->getBandFromGroup(g, 0)->group(name, index));
        EXPECT_STREQ(groups[g + 1], name.c_str());
        EXPECT_EQ(index, g);
    }
    // Entry p of a group is the band the codec puts at position p: the files were listed
    // B10, B70, B20, B30, B40, B50 in the visible group.
    const int visible[] = {0, 5, 1, 2, 3, 4};
    // B70 was listed second, so it is entry 1 of the group, yet it is band 5 in the set's order.
    // B20 was listed third and is band 1. The two numberings must not be mixed.
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(custom->getBandFromGroup(0, p), custom->getBand(visible[p])) << p;
    // The numbers go on through the set: six visible bands at 0 to 5, two thermal ones at 6 and 7,
    // and the panchromatic one at 8, nine in all.
    EXPECT_EQ(custom->getBandFromGroup(1, 0), custom->getBand(6));
    EXPECT_EQ(custom->getBandFromGroup(1, 1), custom->getBand(7));
    EXPECT_EQ(custom->getBandFromGroup(2, 0), custom->getBand(8));

    // The groups hold six, two and one entries, so entries 6, 2 and 1 are the first ones past
    // their ends. A negative group, a group 3 and a negative entry are refused with null as well.
    struct Query {
        int group, index;
    } outside[] = {{-1, 0}, {3, 0}, {0, 6}, {1, 2}, {2, 1}, {0, -1}};
    for (const Query& q : outside)
        EXPECT_EQ(custom->getBandFromGroup(q.group, q.index), nullptr) << q.group << "," << q.index;
    EXPECT_EQ(custom->getBand(-1), nullptr);
    EXPECT_EQ(custom->getBand(9), nullptr);

    // Opening hands out one image to work on, which needs exactly one band: nine bands are refused
    // here with the same status that a definition without bands gives.
    Pixa::Image* image = nullptr;
    EXPECT_EQ(custom->openImageA(image), Drft::eNotImplementedYet) << "several bands";

    // Fewer names than groups name only the first ones.
    custom->setBandGroupNames(names({"visible"}));
    DrArray<VexiRmCString> renamed;
    custom->getBandGroupNames(renamed);
    ASSERT_EQ(renamed.length(), 3);
    EXPECT_STREQ(renamed[0], "visible");
    // `groups` still has "kept" in front, so its entry 2 is the old name of group 1, which one new
    // name leaves alone.
    EXPECT_STREQ(renamed[1], groups[2]);
}

TEST_F(CustomDef, ABandSetOfFloatSamplesIsElevationData)
{
    PixaTest::TemporaryFolder floats;
    const std::vector<std::string> all = landsatPaths();
    std::vector<std::string> paths;
    // Two of the set's files, B10 and B20, are converted. Two are needed because a single file
    // would be read as an ordinary image.
    for (int i : {2, 4}) {
        // The copies keep their file names, and with them their band numbers. Without a '/' in the
        // path, rfind gives npos, and npos + 1 is 0, so the whole string would be taken.
        const std::string own = all[size_t(i)].substr(all[size_t(i)].rfind('/') + 1);
        paths.push_back(floats.path() + "/" + own);
        // Converts the samples to 32-bit floats and leaves the rest to the tool's defaults, so the
        // sample type is what separates the two band sets below.
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -ot Float32 '" + all[size_t(i)] + "' '" + paths.back() + "'"));
    }
    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names(paths));
    ASSERT_EQ(custom->numBands(), 2);
    EXPECT_TRUE(custom->isDataFloat());
    // The same two bands in their first sample type, read by the same object. A flag that was set
    // for floats but not cleared would still be true here.
    custom->setFileNames(names({all[2], all[4]}));
    ASSERT_EQ(custom->numBands(), 2);
    EXPECT_FALSE(custom->isDataFloat()) << "set anew by every band set";
}

TEST_F(CustomDef, NoBandSetFormedLeavesNoBandsAndNoGroups)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    // Files that no multispectral codec reads: nothing is read, and nothing is asked of a band 0.
    custom->setFileNames(names({g_files.file("dense.tif"), g_files.file("missing.tif")}));
    // Two names make the definition multispectral whether or not a codec can read them. Whether a
    // set was formed is told by the number of bands.
    EXPECT_TRUE(custom->isMultiSpectral());
    EXPECT_EQ(custom->numBands(), 0);
    EXPECT_EQ(custom->numBandGroups(), 0);
    EXPECT_EQ(custom->imageReadDescriptorA(), nullptr);

    // Groups named on a definition without groups are made.
    custom->setBandGroupNames(names({"one", "two"}));
    // The reverse of the Landsat case: with no groups to rename, the names themselves create them,
    // in the order given.
    DrArray<VexiRmCString> groups;
    custom->getBandGroupNames(groups);
    ASSERT_EQ(groups.length(), 2);
    EXPECT_STREQ(groups[0], "one");
    EXPECT_STREQ(groups[1], "two");
    // Group 1 exists by now, but it has no bands, so its entry 0 is already outside.
    EXPECT_EQ(custom->getBandFromGroup(1, 0), nullptr);
}

TEST_F(CustomDef, TheOperationsAnswerWithTheirStatuses)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    // Without bands.
    EXPECT_EQ(custom->load(), Drft::eOk);
    // load answers eOk even with nothing to load, so its status does not mean that an image is
    // there; isLoaded has to be asked.
    EXPECT_EQ(custom->isLoaded(), 0);
    EXPECT_EQ(custom->imageA(), nullptr);
    EXPECT_EQ(custom->imageDataModelA(), nullptr);
    EXPECT_EQ(custom->readProperties(), nullptr);
    EXPECT_EQ(custom->size().x, 0);
    EXPECT_EQ(custom->colorDepth(), 0);
    EXPECT_EQ(custom->imageCopyA(1), nullptr);
    // 10 is the size before anyone sets it; the value set further down replaces it.
    EXPECT_EQ(custom->undoStoreSize(), 10u);
    EXPECT_EQ(custom->embed(), Drft::eNotImplementedYet);
    Pixa::Image* image = nullptr;
    // No band is refused like several bands are: there is no single image to open.
    EXPECT_EQ(custom->openImageA(image), Drft::eNotImplementedYet);
    EXPECT_EQ(custom->closeImageA(), Drft::eNotOpenedImage);

    // The vector is refused as a whole because one component is 0. The 0.5 would be valid alone,
    // so x is compared to show that no half of the input was stored.
    const DrGeVector2d before = custom->resolutionMMPerPixel();
    EXPECT_EQ(custom->setResolutionMMPerPixel(DrGeVector2d(0.5, 0)), Drft::eInvalidInput);
    EXPECT_EQ(custom->resolutionMMPerPixel().x, before.x);

    custom->setFileNames(names({g_files.file("dense.tif")}));
    EXPECT_EQ(custom->load(), Drft::eOk);
    EXPECT_EQ(custom->isLoaded(), 1);
    EXPECT_EQ(custom->colorDepth(), 24);
    // Opening and closing form a pair: while the image is open a second opening is refused, and
    // closing without an opening gave eNotOpenedImage above.
    EXPECT_EQ(custom->openImageA(image), Drft::eOk);
    EXPECT_NE(image, nullptr);
    // Opening the image is enough to mark it as modified; nothing has been drawn on it yet.
    EXPECT_EQ(custom->imageModified(), 1);
    EXPECT_EQ(custom->openImageA(image), Drft::eWasOpenForWrite);
    EXPECT_EQ(custom->closeImageA(), Drft::eOk);
    EXPECT_EQ(custom->setUndoStoreSize(4), Drft::eOk);
    EXPECT_EQ(custom->undoStoreSize(), 4u);
    EXPECT_EQ(custom->unload(1), Drft::eOk);
    EXPECT_EQ(custom->isLoaded(), 0);

    // The return value says whether an orientation was ever set, so the three output values count
    // only after a 1.
    DrGePoint3d origin;
    DrGeVector3d u, v;
    EXPECT_EQ(custom->getDefaultOrientation(origin, u, v), 0);
    custom->setDefaultOrientation(DrGePoint3d(1, 2, 3), DrGeVector3d(0, 1, 0), DrGeVector3d(-1, 0, 0));
    EXPECT_EQ(custom->getDefaultOrientation(origin, u, v), 1);
    // One component from the point and one from the last vector are compared. u.x is 0 and v.x is
    // -1, so exchanged vectors would be noticed.
    EXPECT_EQ(origin.y, 2);
    EXPECT_EQ(v.x, -1);
    // The first name the fixture gives, since its count goes up before the name is built.
    EXPECT_STREQ(custom->dictionaryName(), "custom1");
}

TEST_F(CustomDef, ColourMapRecordsTakeIdsInOrder)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names(landsatPaths()));
    // The id keeps the record's default, which makes setColorMap store it as new. The first band
    // index is 2, not 0, so that a picture made from the record can be told from the fallback to
    // band 0.
    auto newRecord = [](int type) {
        Record record;
        record.type = type;
        record.channelFlags[0] = record.channelFlags[1] = record.channelFlags[2] = 1;
        record.bandIndex[0] = 2, record.bandIndex[1] = 1, record.bandIndex[2] = 0;
        return record;
    };
    Record first = newRecord(ColorMapImp::kBandAssignment);
    Record second = newRecord(ColorMapImp::kDisplayable);
    EXPECT_EQ(custom->setColorMap(first), 1);
    EXPECT_EQ(first.id, 1) << "written back";
    EXPECT_EQ(custom->setColorMap(second), 2);
    // A new id is the last record's plus 1, not a running count. With 2 removed, record 1 is the
    // last and 2 is given out again, so an id kept beyond its record's removal may come to mean
    // another record.
    custom->removeColorMap(2);
    Record again = newRecord(ColorMapImp::kDisplayable);
    EXPECT_EQ(custom->setColorMap(again), 2) << "the last record's id plus 1";
    // Removing the first record does not disturb the numbering: 2 is now the last one, the next
    // becomes 3, and two records remain.
    custom->removeColorMap(1);
    Record third = newRecord(ColorMapImp::kDisplayable);
    EXPECT_EQ(custom->setColorMap(third), 3);
    EXPECT_EQ(custom->numColorMaps(), 2);
    // The index equals the count and so lies one past the end. Both this and the lookup of an id
    // that does not exist answer with the first record instead of failing.
    EXPECT_EQ(custom->getColorMapAt(custom->numColorMaps()).id, 2) << "the first record";
    EXPECT_EQ(custom->colorMap(99).id, 2);

    // An id that is set but matches no record is neither added nor refused: the call returns the
    // same 42 as if it had worked. A caller has to look at the records to know.
    Record unknown = newRecord(ColorMapImp::kDisplayable);
    unknown.id = 42;
    EXPECT_EQ(custom->setColorMap(unknown), 42);
    EXPECT_EQ(custom->numColorMaps(), 2) << "nothing stored";

    // An implementation is made at the first request and kept, so later requests get the same
    // object. The number made so far matters for the copies further down.
    ASSERT_NE(custom->colorMapImp(2), nullptr);
    EXPECT_EQ(custom->colorMapImp(2), custom->colorMapImp(2)) << "made once";
    // Returns the default that was in force before the call: 0, as none had been set. The later
    // call with the odd record returns 2 in the same way and leaves it in force.
    EXPECT_EQ(custom->setColorMapDefault(2), 0);
    // No implementation exists for type 7. The record is stored all the same, with the id 4 that
    // follows record 3, but it cannot be shown or become the default.
    Record odd = newRecord(7);
    const int oddId = custom->setColorMap(odd);
    EXPECT_EQ(custom->colorMapImp(oddId), nullptr);
    EXPECT_EQ(custom->setColorMapDefault(oddId), 2) << "no implementation: the default stays";
    EXPECT_EQ(custom->defaultColorMap(), 2);
    // Falls back to band 0's size and image.
    EXPECT_EQ(custom->colorMapSize(oddId).width, custom->getBand(0)->size().width);
    EXPECT_EQ(custom->colorMapImage(oddId), custom->imageA());

    // A copy shows the default record (2, band 2 as it is) while its id is below the
    // number of implementations made so far, band 0 otherwise.
    const std::vector<std::uint8_t> bandZero = overridetest::rgbaOf(*custom->getBand(0)->image());
    // The two bands must differ, or the comparisons below could not tell which one a copy shows.
    const std::vector<std::uint8_t> bandTwo = overridetest::rgbaOf(*custom->getBand(2)->image());
    ASSERT_NE(bandZero, bandTwo);
    // Copies afresh at each call, because the answer depends on how many implementations exist by
    // then. A null copy gives an empty list, which equals neither band.
    auto copied = [&] {
        std::unique_ptr<Pixa::Image> copy(custom->imageCopyA(1));
        return copy ? overridetest::rgbaOf(*copy) : std::vector<std::uint8_t>();
    };
    EXPECT_EQ(copied(), bandZero) << "one implementation";
    // The trace: the default id is 2. With one implementation 2 < 1 is false, with two 2 < 2 is
    // false, and both copies show band 0. The fourth record gets id 5 and the third
    // implementation; 2 < 3 holds and band 2 appears. The odd record has none and does not count.
    ASSERT_NE(custom->colorMapImp(3), nullptr);
    EXPECT_EQ(copied(), bandZero) << "two implementations";
    Record fourth = newRecord(ColorMapImp::kDisplayable);
    ASSERT_NE(custom->colorMapImp(custom->setColorMap(fourth)), nullptr);
    EXPECT_EQ(copied(), bandTwo) << "three implementations";
}

}  // namespace

// Stands outside the unnamed namespace on purpose: a struct inside it would be a type local to
// this source, which the implementation's header could not name as a friend.
struct CustomDefImpTestAccess {
    // A reference to the reactor's own list, not a copy, so it changes with later calls and must
    // not outlive the implementation.
    static const DrArray<DrDbObjectId>& watched(const VexiCustomRasterImageDefImp* custom)
    {
        return custom->colorMapReactor_->watched();
    }
    static VexiRmCString resolve(const VexiCustomRasterImageDefImp* custom, const char* name)
    {
        return custom->resolveFile(name);
    }
    // Works in place: the names that are found are replaced in the caller's list.
    static bool resolveAll(const VexiCustomRasterImageDefImp* custom, DrArray<VexiRmCString>& names)
    {
        return custom->resolveFileNames(names);
    }
    static Pixa::RgbPaletteModel* palette(int count, char* bytes)
    {
        return VexiCustomRasterImageDefImp::makeRgbPaletteModel(count, bytes);
    }
    static VexiColormapCallBack* callback(const VexiCustomRasterImageDefImp* custom)
    {
        return custom->colorMapReactor_->colormapCallBack();
    }
    // The file type after a file read by the codec.
    static std::string typeAfter(VexiCustomRasterImageDefImp* custom, const Pixa::ImageFormatCodec* codec)
    {
        // setFileType goes by the codec stored here, so the pointer is set first. This takes the
        // place of reading a file with that codec.
        custom->loadedCodec_ = codec;
        custom->setFileType();
        return custom->fileType();
    }
    // The last argument is the background for fading, opaque black. The tests pass a fade of 0, so
    // they look at brightness and contrast alone.
    static Pixa::RowProviderInterface* adjust(Pixa::RowProviderInterface* rows, double brightness, double contrast,
                                              double fade)
    {
        return VexiCustomRasterImageDefImp::adjustColor(rows, brightness, contrast, fade, Pixa::RgbColor(0, 0, 0, 255));
    }
};

namespace {

TEST_F(CustomDef, NamesMoveTheBandFilesTogether)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    const std::vector<std::string> all = landsatPaths();
    // B10, B70 and B20: the set keeps the files in the order they were given.
    const std::vector<std::string> three = {all[2], all[3], all[4]};
    custom->setFileNames(names(three));
    ASSERT_EQ(custom->numBands(), 3);
    // For a band set the source name is just recorded, and the active name follows it. No file is
    // looked for, which is why a name that exists nowhere is accepted.
    EXPECT_EQ(custom->setSourceFileName("elsewhere.tif"), Drft::eOk);
    EXPECT_STREQ(custom->sourceFileName(), "elsewhere.tif");
    EXPECT_STREQ(custom->activeFileName(), "elsewhere.tif");
    EXPECT_EQ(custom->numBands(), 3) << "a multispectral source name reads nothing";

    PixaTest::TemporaryFolder moved;
    // The copies keep their names: the set is later looked up in the new folder by these same
    // names.
    for (const std::string& path : three)
        ASSERT_TRUE(runCommand("cp '" + path + "' '" + moved.path() + "/'"));
    // There is no anything.tif. Of the given path the folder counts, and each band file's own name
    // is joined to it, so the whole set moves at once.
    ASSERT_EQ(custom->setActiveFileName((moved.path() + "/anything.tif").c_str()), Drft::eOk);
    const DrArray<VexiRmCString>& now = custom->fileNames();
    // The file names stay in the order they were given, B70 before B20, while the bands have an
    // order of their own. An index into one list is not an index into the other.
    ASSERT_EQ(now.length(), 3);
    const char* order[] = {"B10", "B70", "B20"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(now[i]), moved.path() + "/" + kLandsat + order[i] + ".TIF");
    EXPECT_EQ(custom->numBands(), 3);
    // A folder without the files: the set refuses them.
    PixaTest::TemporaryFolder empty;
    EXPECT_EQ(custom->setActiveFileName((empty.path() + "/x.tif").c_str()), Drft::eInvalidInput);
}

TEST_F(CustomDef, FilesResolveInTheCurrentFolderOrNotAtAll)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    // The current folder belongs to the whole process, so it is noted here and put back before the
    // test goes on to other folders.
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(g_files.folder().c_str()), 0);
    EXPECT_EQ(std::string(CustomDefImpTestAccess::resolve(custom, "dense.tif")), g_files.folder() + "/dense.tif");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(std::string(CustomDefImpTestAccess::resolve(custom, "nowhere-to-be-found.tif")), "");
    // One missing file makes the whole answer false, but the list stays complete: the missing
    // entry keeps the name it had, where resolving that name alone gives an empty string.
    DrArray<VexiRmCString> list = names({g_files.file("dense.tif"), "nowhere-to-be-found.tif"});
    EXPECT_FALSE(CustomDefImpTestAccess::resolveAll(custom, list));
    EXPECT_STREQ(list[1], "nowhere-to-be-found.tif") << "kept";
    ASSERT_EQ(chdir(previous), 0);

    // Bare names the host's support folders or the drawing's project folders hold.
    PixaTest::TemporaryFolder support, project;
    // The copies get names of their own, held.tif and planned.tif, so that finding them proves
    // which folder was searched.
    ASSERT_TRUE(runCommand("cp '" + g_files.file("dense.tif") + "' '" + support.path() + "/held.tif' && cp '" +
                           g_files.file("dense.tif") + "' '" + project.path() + "/planned.tif'"));
    // A reference to answers that other tests share, so a copy is taken first and written back at
    // the end.
    hosttest::ServicesAnswers& answers = hosttest::servicesAnswers();
    const hosttest::ServicesAnswers kept = answers;
    answers.supportFolders = {support.path()};
    // Two steps lead to the folder: the drawing is given the project "site", and that project is
    // given its folders. Resolving has to know the drawing of its definition to follow them.
    answers.projectOf[db.get()] = "site";
    answers.projectFolders["site"] = {project.path()};
    EXPECT_EQ(enabler::localPathOf(CustomDefImpTestAccess::resolve(custom, "held.tif")), support.path() + "/held.tif");
    EXPECT_EQ(enabler::localPathOf(CustomDefImpTestAccess::resolve(custom, "planned.tif")),
              project.path() + "/planned.tif");
    answers = kept;

    // A single file named as the source is found and read.
    EXPECT_EQ(custom->setSourceFileName(g_files.file("dense.tif").c_str()), Drft::eOk);
    // Unlike for a band set, naming the source of a single image reads the file at once, and a
    // file that is not found is refused.
    EXPECT_EQ(custom->numBands(), 1);
    EXPECT_EQ(custom->setSourceFileName(g_files.file("missing.tif").c_str()), Drft::eFileAccessRefused);
}

// A drawing with a file of its own reads a relative band file name from its folder: one
// of that name in the current folder is another file, found only when the drawing's
// folder has none.
TEST_F(CustomDef, FilesResolveFromTheDrawingsFolderFirst)
{
    // dense.tif is put in both folders and only-here.tif in the current one alone, so the first
    // shows which folder wins and the second that the search goes on.
    PixaTest::TemporaryFolder drawingFolder, current;
    ASSERT_TRUE(runCommand("cp '" + g_files.file("dense.tif") + "' '" + drawingFolder.path() + "/' && cp '" +
                           g_files.file("dense.tif") + "' '" + current.path() + "/' && cp '" + g_files.file("dense.tif") +
                           "' '" + current.path() + "/only-here.tif'"));
    // A drawing has a folder once it is saved to a file. The fixture's definitions elsewhere need
    // no such drawing, so this one is made for the test.
    auto filed = std::make_unique<DrDbDatabase>();
    ASSERT_EQ(drdbSaveDrawing(filed.get(), (drawingFolder.path() + "/site.pld").c_str(), 25), Drft::eOk);
    VexiCustomRasterImageDefImp* custom = customDefinition(filed.get());
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(current.path().c_str()), 0);
    const std::string beside(CustomDefImpTestAccess::resolve(custom, "dense.tif"));
    const std::string elsewhere(CustomDefImpTestAccess::resolve(custom, "only-here.tif"));
    ASSERT_EQ(chdir(previous), 0);
    // The folder is made canonical before the comparison because a temporary folder may be reached
    // through a symbolic link, and the same place would then have two spellings.
    EXPECT_EQ(std::filesystem::path(beside), std::filesystem::canonical(drawingFolder.path()) / "dense.tif");
    EXPECT_EQ(std::filesystem::path(enabler::localPathOf(elsewhere.c_str())).filename(), "only-here.tif");
    EXPECT_EQ(std::filesystem::canonical(enabler::localPathOf(elsewhere.c_str())).parent_path(),
              std::filesystem::canonical(current.path()));
    // `filed` is destroyed when the body ends, before TearDown runs. The definition lives in that
    // drawing, so it has to be closed here and the member cleared.
    definition->close();
    definition = nullptr;
}

TEST_F(CustomDef, EntitiesAreCountedWithoutTheErasedOnes)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    // The implementation belongs to the definition object and not to one opening of it, so
    // `custom` stays good while the definition is closed and reopened by its id.
    const DrDbObjectId id = definition->objectId();
    definition->close();
    definition = nullptr;
    const DrDbObjectId kept = addEntity(id);
    const DrDbObjectId gone = addEntity(id);
    // An erased entity may still be listed among the definition's reactors, so the count cannot be
    // the length of that list: two were added and one is counted.
    auto* entity = open<DrDbEntity>(gone, DrDb::kForWrite);
    ASSERT_EQ(entity->erase(), Drft::eOk);
    entity->close();
    definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    // Starts at -1, a value the count does not write, so the 0 below shows that the flag was
    // really set.
    int locked = -1;
    EXPECT_EQ(custom->entityCount(&locked), 1);
    EXPECT_EQ(locked, 0);
    (void)kept;
    definition->close();

    // The second entity sits on a locked layer. It is counted like the other and turns the flag to
    // 1, although the first one's layer is not locked.
    addEntity(id, lockedLayer());
    definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    EXPECT_EQ(custom->entityCount(&locked), 2);
    EXPECT_EQ(locked, 1) << "one of them on a locked layer";
    // A reactor that does not open, neither erased nor gone: the count is not known.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere);
    // -1 stands for an unknown count; a 0 would tell the caller that no entity uses the image.
    EXPECT_EQ(custom->entityCount(&locked), -1);
    // The fault is taken away before anything else has to open an object, TearDown included.
    hosttest::clearDatabaseFaults();
}

// Refuses the image's going, or a file's opening, or hands another path.
class Refusing : public DrDbRasterImageDefTransReactor {
public:
    // A nonzero answer is the veto. The event is noted first, so the test can see which operation
    // asked and in what order.
    int onDeleteImage(const DrDbRasterImageDef*, const QrImg*, DrDbRasterImageDefReactor::DeleteImageEvent event,
                      int) override
    {
        events.push_back(event);
        return 1;
    }
    std::vector<int> events;
};

class Redirecting : public DrDbRasterImageDefFileAccessReactor {
public:
    int onOpen(const DrDbRasterImageDef*, const char*, const char*, int& found, char*& path) override
    {
        return answer(found, path);
    }
    int onPathChange(const DrDbRasterImageDef*, const char*, const char*, int& found, char*& path) override
    {
        return answer(found, path);
    }
    // Shared by both notices. With no substitute, `found` and `path` are left untouched and the
    // given name stands. Otherwise the path is a new string, not a pointer into `substitute`. The
    // return value refuses when it is not 0, whatever was substituted.
    int answer(int& found, char*& path)
    {
        if (!substitute.empty()) {
            found = 1;
            path = drutNewString(substitute.c_str());
        }
        return refuse;
    }
    int refuse = 0;
    std::string substitute;
};

TEST_F(CustomDef, ReactorsMayVetoOrRedirect)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names({g_files.file("dense.tif")}));
    // The image has to be loaded first, or the vetoed unload would leave nothing to compare.
    ASSERT_EQ(custom->load(), Drft::eOk);
    Refusing refusing;
    definition->addReactor(&refusing);
    // The reactor is asked before anything is changed: after the veto the image is still loaded
    // and the definition is not erased.
    EXPECT_EQ(custom->unload(1), Drft::eVetoed);
    EXPECT_EQ(custom->isLoaded(), 1) << "nothing changed";
    EXPECT_EQ(custom->subErase(1), Drft::eVetoed);
    EXPECT_FALSE(definition->isErased());
    EXPECT_EQ(refusing.events, (std::vector<int>{DrDbRasterImageDefReactor::kUnload, DrDbRasterImageDefReactor::kErase}));
    // The reactor is a local object, so the definition must let go of it before the test returns.
    definition->removeReactor(&refusing);

    // File access is announced through the image dictionary, not through the definition, so the
    // reactor is added there. The dictionary is closed again at once, and the reactor stays
    // attached.
    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    Redirecting redirecting;
    dictionary->addReactor(&redirecting);
    dictionary->close();
    // The file exists and was read above, so the refusal can come from nothing but the reactor.
    redirecting.refuse = 1;
    EXPECT_EQ(custom->setActiveFileName(g_files.file("dense.tif").c_str()), Drft::eFileAccessRefused);
    EXPECT_EQ(custom->setSourceFileName(g_files.file("dense.tif").c_str()), Drft::eFileAccessRefused);
    redirecting.refuse = 0;
    // The width tells which file was read: 300 for the substitute, 24 for dense.tif, whose name
    // was passed in.
    redirecting.substitute = g_files.file(std::string(kLandsat) + "B10.TIF");
    EXPECT_EQ(custom->setActiveFileName(g_files.file("dense.tif").c_str()), Drft::eOk);
    EXPECT_EQ(std::string(custom->activeFileName()), redirecting.substitute) << "the substitute is used";
    EXPECT_EQ(custom->size().x, 300);
    // Opened a second time to detach the reactor, which is a local object, while it still exists.
    dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    dictionary->removeReactor(&redirecting);
    dictionary->close();
}

TEST_F(CustomDef, TheReactorWatchesTheColourMapsThatRecordsName)
{
    // The standard map has to exist before its name is asked for below. It is shared by the
    // process, so the test destroys it again at the end.
    VexiDbColormap::createStandard();
    DrDbObjectId heightsId, slopesId;
    // Both maps are made before a record names them, since watching works by object id. Each is
    // closed at once, so that it can be opened again later.
    for (auto [name, id] : {std::pair{"HEIGHTS", &heightsId}, std::pair{"SLOPES", &slopesId}}) {
        VexiDbColormap* made = VexiDbColormap::openVexiDbColormap(name, *id, true);
        ASSERT_NE(made, nullptr) << name;
        made->close();
    }
    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names({g_files.file("dense.tif")}));
    Record record;
    record.type = ColorMapImp::kPalette;
    std::strcpy(record.name, "HEIGHTS");
    const int id = custom->setColorMap(record);
    // Copies the ids out of the reactor's list, so that a result can be compared as a whole, order
    // included.
    auto watched = [&] {
        std::vector<DrDbObjectId> ids;
        for (const DrDbObjectId& w : CustomDefImpTestAccess::watched(custom))
            ids.push_back(w);
        return ids;
    };
    EXPECT_EQ(watched(), std::vector<DrDbObjectId>{heightsId});
    // Makes the implementation before the name changes, so the record already has one when it is
    // pointed at another map.
    ASSERT_NE(custom->colorMapImp(id), nullptr);
    // The record carries its id since the first call wrote it back, so this call changes the
    // stored record instead of adding one.
    std::strcpy(record.name, "SLOPES");
    EXPECT_EQ(custom->setColorMap(record), id);
    EXPECT_EQ(watched(), std::vector<DrDbObjectId>{slopesId}) << "moved to the new map";

    // A change to the watched map rebuilds the record's implementation from it.
    VexiDbColormap* slopes = VexiDbColormap::openVexiDbColormap(slopesId, DrDb::kForWrite);
    ASSERT_NE(slopes, nullptr);
    const Pixa::RgbColor red(255, 0, 0, 255);
    slopes->setColors(1, &red);
    slopes->close();
    EXPECT_NE(custom->colorMapImp(id), nullptr);

    // The standard map is no drawing object: nothing to watch.
    Record standard;
    standard.type = ColorMapImp::kPalette;
    std::strcpy(standard.name, VexiDbColormap::standardColormap()->name());
    custom->setColorMap(standard);
    EXPECT_EQ(watched().size(), 1u);

    // A record that comes to show a map is watched from then on; one that stops showing
    // its map lets go of it.
    Record plain;
    // The name alone does not bring a watch: the type has to be the palette as well. The list goes
    // from slopes, to slopes and heights once this record turns into a palette, to heights alone
    // when the first record stops being one.
    plain.type = ColorMapImp::kDisplayable;
    std::strcpy(plain.name, "HEIGHTS");
    const int plainId = custom->setColorMap(plain);
    EXPECT_EQ(watched(), std::vector<DrDbObjectId>{slopesId});
    plain.type = ColorMapImp::kPalette;
    EXPECT_EQ(custom->setColorMap(plain), plainId);
    EXPECT_EQ(watched(), (std::vector<DrDbObjectId>{slopesId, heightsId}));
    record.type = ColorMapImp::kDisplayable;
    EXPECT_EQ(custom->setColorMap(record), id);
    EXPECT_EQ(watched(), std::vector<DrDbObjectId>{heightsId});
    VexiDbColormap::destroyStandard();
}

// The file's pixels after the adjustment, as red, green, blue, alpha bytes.
std::vector<std::uint8_t> adjusted(const std::string& path, double brightness, double contrast)
{
    // The rows come from the image and the image from the descriptor, so both stay in scope until
    // the return statement has drawn the result out.
    Pixa::FileReadDescriptor descriptor(enabler::fileSpecifierOf(path.c_str()));
    Pixa::Image image(descriptor, Pixa::DataModelAttributes::kTileDefault);
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    Pixa::RowProviderInterface* rows = rep->read(rep->size(), Pixa::Offset());
    Pixa::RowProviderInterface* out = CustomDefImpTestAccess::adjust(rows, brightness, contrast, 0);
    return overridetest::rgbaOf(Pixa::Image(out, Pixa::DataModelAttributes::kTileDefault));
}

TEST_F(CustomDef, PaletteModelsAreMadeOfOpaqueEntries)
{
    // Three bytes make an entry, so six give two. Where char is signed, 200 is stored as -56, and
    // a conversion without going through unsigned would not give 200 back.
    char bytes[] = {10, 20, 30, 40, 50, char(200)};
    std::unique_ptr<Pixa::RgbPaletteModel> model(CustomDefImpTestAccess::palette(2, bytes));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->numEntries(), 2);
    Pixa::RgbColor entries[2];
    model->getEntries(0, 2, entries);
    EXPECT_EQ(entries[0], Pixa::RgbColor(10, 20, 30, 255));
    EXPECT_EQ(entries[1], Pixa::RgbColor(40, 50, 200, 255)) << "bytes above 127 too";
}

TEST_F(CustomDef, AdjustColorShiftsBrightnessAndHoldsTheGamma)
{
    // The address of an int stands in for the rows. That works because neutral settings return the
    // pointer without following it; it must not be used with other values.
    int marker = 0;
    auto* probe = reinterpret_cast<Pixa::RowProviderInterface*>(&marker);
    EXPECT_EQ(CustomDefImpTestAccess::adjust(probe, 50, 50, 0), probe) << "neutral: the input itself";

    const std::string path = g_files.file("dense.tif");
    // Neutral settings change nothing, so these are the file's own pixels, and the cases are
    // measured against them.
    const std::vector<std::uint8_t> plain = adjusted(path, 50, 50);
    ASSERT_FALSE(plain.empty());
    // Offsets (b - 50) * 5.1 truncated: 127 for 75, 255 for 100, -255 for 0.
    struct Case {
        double brightness;
        int offset;
    } cases[] = {{75, 127}, {100, 255}, {0, -255}, {40, -51}};
    // 40 gives (40 - 50) * 5.1 = -51: a channel of 100 becomes 49, and one of 30 would be -21 and
    // stops at 0.
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> out = adjusted(path, c.brightness, 50);
        ASSERT_EQ(out.size(), plain.size());
        int wrong = 0;
        // Every fourth byte is alpha, which the shift must not touch, so it is left out of the
        // comparison.
        for (std::size_t i = 0; i < out.size(); ++i)
            if (i % 4 != 3)
                wrong += out[i] != std::clamp(int(plain[i]) + c.offset, 0, 255);
        EXPECT_EQ(wrong, 0) << c.brightness;
    }
    // The ends of the contrast scale give a usable gamma, not a division by ln 1 or ln 0.
    for (double contrast : {0.0, 100.0}) {
        // The exact curve is not checked, just that a complete picture comes out and that it
        // differs from the neutral one.
        const std::vector<std::uint8_t> out = adjusted(path, 50, contrast);
        ASSERT_EQ(out.size(), plain.size()) << contrast;
        int changed = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            changed += out[i] != plain[i];
        EXPECT_GT(changed, 0) << contrast;
    }
}

// A codec that only names its format.
class NamedCodec : public PixaTest::TestFormatCodec {
public:
    // The name is all that matters here. The overrides below claim no feature, recognise no file
    // and open nothing, so the codec cannot take part in real reading.
    explicit NamedCodec(const char* name) : TestFormatCodec(name, "named only") {}
    int accessModes() override { return 1; }
    bool supportsFeature(int) override { return false; }
    int identifyFile(const Pixa::FileSpecifier&, Pixa::FindFileInterface*) override { return kNotThisFormat; }
    bool canWrite(const Pixa::DataModel&, Pixa::Size) override { return false; }
    using TestFormatCodec::openForRead;
    // The using-declaration above keeps the base's other overloads of this name visible; this
    // override by itself would hide them.
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier&, Pixa::FindFileInterface*) override
    {
        return nullptr;
    }
    Pixa::WriteImageFileInterface* openForWrite() override { return nullptr; }
};

TEST_F(CustomDef, TheFileTypeFollowsTheCodecsShortName)
{
    // Reads a real file first, so that the type starts from a known value.
    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names({g_files.file("dense.tif")}));
    ASSERT_STREQ(custom->fileType(), "TIFF");
    // In order: an unknown name keeps what the codec before gave.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"cals", "CALS1"}, {"PNG", "PNG"}, {"CaLs", "CALS1"}, {"unknown", "CALS1"}, {"RST", "CALS1"},
                 {"dib", "BMP"},    {"j2k", "JPEG2000"}, {"FLI", "FLIC"}, {"", "FLIC"}};
    // The entries are steps of one sequence on the same object, so they cannot be reordered. PNG
    // in between shows that "CaLs" sets CALS1 again in spite of its capitals; "unknown" and "RST"
    // then leave it, until "dib" changes it.
    for (const auto& c : cases) {
        NamedCodec codec(c.name);
        EXPECT_EQ(CustomDefImpTestAccess::typeAfter(custom, &codec), c.type) << c.name;
    }
    // The null also replaces the pointer to the loop's last codec, which no longer exists.
    EXPECT_EQ(CustomDefImpTestAccess::typeAfter(custom, nullptr), "FLIC") << "no codec: nothing changes";
}

TEST_F(CustomDef, RemoteNamesAreReadFromTheirLocalCopies)
{
    VexiCustomRasterImageDefImp* custom = customDefinition();
    const std::string dense = g_files.file("dense.tif");
    // "file:" names are the host's web names; their transfer copies the file they name.
    const std::string remote = "file://" + dense;
    EXPECT_EQ(custom->setSourceFileName(remote.c_str()), Drft::eOk);
    // The source name keeps the web form, while the list of file names holds the local path that
    // is actually read.
    EXPECT_EQ(std::string(custom->sourceFileName()), remote) << "a web name keeps its '/'";
    ASSERT_EQ(custom->numBands(), 1);
    EXPECT_EQ(std::string(custom->fileNames()[0]), dense);
    EXPECT_EQ(custom->size().x, 24);

    // A transfer that fails refuses the name; a copy made elsewhere is what is read.
    hosttest::failTransfer(20005);
    EXPECT_EQ(custom->setSourceFileName("http://example.com/other.tif"), Drft::eFileAccessRefused);
    hosttest::failTransfer(20005);
    EXPECT_EQ(custom->setActiveFileName("http://example.com/other.tif"), Drft::eFileAccessRefused);
    const std::string band = g_files.file(std::string(kLandsat) + "B10.TIF");
    hosttest::failTransfer(20012, 1, band);
    EXPECT_EQ(custom->setActiveFileName("http://example.com/band.tif"), Drft::eOk);
    // The active name becomes the local copy's path, not the web name. The width of 300 proves
    // that the copy was read and not the 24 pixel file from before.
    EXPECT_EQ(std::string(custom->activeFileName()), band);
    EXPECT_EQ(custom->size().x, 300);

    // Band files moved to a server come through one transfer each, in the set's order.
    const std::vector<std::string> all = landsatPaths();
    // Back to a band set, so that the next names are taken as a folder for three files and not as
    // one image.
    custom->setFileNames(names({all[2], all[3], all[4]}));
    ASSERT_EQ(custom->numBands(), 3);
    PixaTest::TemporaryFolder moved;
    for (int i = 2; i <= 4; ++i)
        ASSERT_TRUE(runCommand("cp '" + all[size_t(i)] + "' '" + moved.path() + "/'"));
    // As with a local folder, the last part of the name does not matter: the folder's web name is
    // joined with each band's file name, and the list ends up with local paths.
    ASSERT_EQ(custom->setActiveFileName(("file://" + moved.path() + "/any.tif").c_str()), Drft::eOk);
    const char* order[] = {"B10", "B70", "B20"};
    ASSERT_EQ(custom->fileNames().length(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(custom->fileNames()[i]), moved.path() + "/" + kLandsat + order[i] + ".TIF");
    // One failed transfer is enough to refuse the whole set.
    hosttest::failTransfer(20005, 1);
    EXPECT_EQ(custom->setActiveFileName("http://example.com/bands/any.tif"), Drft::eFileAccessRefused);
    // No copy needed: the web names themselves, which no codec reads.
    hosttest::failTransfer(20013, 3);
    // The status tells the two failures apart: access is refused when a copy cannot be fetched,
    // and the input is invalid when the names are there but no band set can be formed from them.
    EXPECT_EQ(custom->setActiveFileName("http://example.com/bands/any.tif"), Drft::eInvalidInput);
    EXPECT_EQ(custom->numBands(), 3) << "nothing read";
}

// The colours an image shows, through its model's RGB conversion where it has one.
std::vector<Pixa::RgbColor> shownColours(Pixa::Image* image)
{
    // A null image, or one whose model is not the elevation kind, gives an empty list. Callers
    // check the size first, so such a case shows as a failure and not as missing colours.
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    const auto* model = rep ? dynamic_cast<const VexiDemDataModel*>(rep->dataModel()) : nullptr;
    if (!model)
        return {};
    const Pixa::RgbModel rgb;
    // The conversion wraps the image's own rows and returns a provider that belongs to the caller.
    std::unique_ptr<Pixa::RowProviderInterface> rows(
        model->getModelConversionTo(&rgb, rep->read(rep->size(), Pixa::Offset(0, 0))));
    std::vector<Pixa::RgbColor> colours;
    // One buffer, as long as a row, is filled again for each row.
    Pixa::DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0) {
        rows->getNextRow(row);
        for (int x = 0; x < rows->size().width; ++x) {
            // A pixel is four bytes. They are copied into the word because casting the buffer's
            // pointer would depend on its alignment.
            std::uint32_t word = 0;
            std::memcpy(&word, row.data() + 4 * x, 4);
            colours.push_back(Pixa::RgbColor::fromWord(word));
        }
    }
    return colours;
}

TEST_F(CustomDef, AFloatGeoTiffIsColouredThroughTheColourMapItsRecordNames)
{
    DrDbObjectId heightsId;
    VexiDbColormap* heights = VexiDbColormap::openVexiDbColormap("HEIGHTS", heightsId, true);
    ASSERT_NE(heights, nullptr);
    const Pixa::RgbColor low(200, 30, 30, 255), high(30, 30, 200, 255);
    const Pixa::RgbColor two[] = {low, high};
    heights->setColors(2, two);
    heights->setIsVisible(0, true);
    heights->setIsVisible(1, true);
    // Three limits enclose two ranges, 100 to 200 and 200 to 300, one for each of the two colours.
    DrArray<double> ranges;
    for (double r : {100.0, 200.0, 300.0})
        ranges.append(r);
    heights->setRanges(ranges);
    heights->setInterpretation(VexiDbColormap::Interpretation(4));
    // Closed before the record names the map, so that the implementation can open it.
    heights->close();

    VexiCustomRasterImageDefImp* custom = customDefinition();
    custom->setFileNames(names({g_files.file("heights.tif")}));
    ASSERT_EQ(custom->numBands(), 1);
    EXPECT_TRUE(custom->isDataFloat());
    // A single file of float samples defaults to a palette and to a depth of 32, where a band set
    // defaults to band assignment and 0.
    EXPECT_EQ(custom->defaultColorMapType(), ColorMapImp::kPalette);
    EXPECT_EQ(custom->colorDepth(), 32);
    Record record;
    record.type = ColorMapImp::kPalette;
    std::strcpy(record.name, "HEIGHTS");
    const int id = custom->setColorMap(record);
    const std::vector<Pixa::RgbColor> before = shownColours(custom->colorMapImage(id));
    // 300 by 200 pixels, so 60000 colours; this also stops the test when no colours could be read.
    ASSERT_EQ(before.size(), std::size_t(300 * 200));
    EXPECT_NE(std::count(before.begin(), before.end(), low), 0);
    EXPECT_NE(std::count(before.begin(), before.end(), high), 0);
    // Both colours occur and together they make up all the pixels, so nothing was blended between
    // the two ranges or left without a colour.
    EXPECT_EQ(std::count(before.begin(), before.end(), low) + std::count(before.begin(), before.end(), high),
              std::ptrdiff_t(before.size()));

    // New colours for the watched map: the record's image shows them once it is closed.
    const Pixa::RgbColor grey(90, 90, 90, 255);
    heights = VexiDbColormap::openVexiDbColormap(heightsId, DrDb::kForWrite);
    ASSERT_NE(heights, nullptr);
    // Both entries get the same grey and the ranges stay, so every pixel must be grey, whichever
    // range its height falls in.
    const Pixa::RgbColor greys[] = {grey, grey};
    heights->setColors(2, greys);
    heights->close();
    // The image is asked for again and not kept from before, as the change may have replaced the
    // implementation that owned it.
    const std::vector<Pixa::RgbColor> after = shownColours(custom->colorMapImage(id));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), grey), std::ptrdiff_t(after.size()));

    // The callback told after such a change is the reactor's.
    static VexiColormapCallBack told;
    // The object is static because the reactor keeps the pointer: TearDown closes the definition
    // after the body's locals are gone.
    auto* callback = &told;
    custom->setColormapCallBack(callback);
    EXPECT_EQ(CustomDefImpTestAccess::callback(custom), callback);
}

// A standard definition whose graphics a test marks changed, as the host marks an
// entity's.
class GraphicsDefinition : public DrDbRasterImageDef {
public:
    // Lets a test set the flag from outside, without really changing the image.
    void markGraphicsModified() { setModifiedGraphics(); }
};

// The references of a block record, found by the record's own iterator.
std::vector<DrDbObjectId> referencesOf(DrDbObjectId record)
{
    // A record that cannot be opened gives an empty list, which the callers notice when they check
    // for one reference.
    DrDbObject* object = nullptr;
    std::vector<DrDbObjectId> ids;
    if (drdbOpenDrDbObject(object, record, DrDb::kForRead) != Drft::eOk)
        return ids;
    DrDbBlockReferenceIdIterator* raw = nullptr;
    if (static_cast<DrDbBlockTableRecord*>(object)->newBlockReferenceIdIterator(raw) == Drft::eOk) {
        // The record hands over a new iterator that the caller must delete. The smart pointer does
        // so at the end of this block, before the record is closed.
        std::unique_ptr<DrDbBlockReferenceIdIterator> references(raw);
        for (references->start(); !references->done(); references->step()) {
            DrDbObjectId id;
            if (references->getBlockReferenceId(id) == Drft::eOk)
                ids.push_back(id);
        }
    }
    object->close();
    return ids;
}

TEST_F(CustomDef, ChangedReferencedDrawingsHaveTheirReferencesRedrawn)
{
    // The working drawing refers to a site drawing, which refers to a plot drawing that
    // holds the definition.
    PixaTest::TemporaryFolder folder;
    const std::string plotFile = folder.path() + "/plot.pld", siteFile = folder.path() + "/site.pld";
    DrDbDatabase plot;
    ASSERT_EQ(drdbSaveDrawing(&plot, plotFile.c_str()), Drft::eOk);
    // Makes an external reference in two steps: a block record that carries the file's path, and
    // an entity in model space that shows it. The record is closed before the entity that names it
    // is appended.
    auto refer = [&](DrDbDatabase& from, const char* name, const std::string& file) {
        const DrDbObjectId record = testdrawing::block(from, name);
        auto* block = open<DrDbBlockTableRecord>(record, DrDb::kForWrite);
        EXPECT_EQ(block->setPathName(file.c_str()), Drft::eOk);
        block->close();
        testdrawing::append(testdrawing::block(from, kDrDbModelSpace), new DrDbBlockReference(DrGePoint3d(), record));
        return record;
    };
    DrDbDatabase site;
    refer(site, "PLOT", plotFile);
    // Saved after the plot has been referred to, because resolving reads the file and would
    // otherwise find no nested reference.
    ASSERT_EQ(drdbSaveDrawing(&site, siteFile.c_str()), Drft::eOk);
    const DrDbObjectId siteRecord = refer(*db, "SITE", siteFile);
    ASSERT_EQ(drdbResolveXrefs(db.get()), Drft::eOk);
    auto* record = open<DrDbBlockTableRecord>(siteRecord, DrDb::kForRead);
    // Resolving loads copies of the drawings. From here on the test works with those and not with
    // `site` and `plot`, whose references nobody shows.
    DrDbDatabase* loadedSite = record->xrefDatabase();
    record->close();
    ASSERT_NE(loadedSite, nullptr);
    const DrDbObjectId plotRecord = testdrawing::block(*loadedSite, "PLOT");
    record = open<DrDbBlockTableRecord>(plotRecord, DrDb::kForRead);
    DrDbDatabase* loadedPlot = record->xrefDatabase();
    record->close();
    ASSERT_NE(loadedPlot, nullptr);
    const std::vector<DrDbObjectId> inSite = referencesOf(plotRecord), inWorking = referencesOf(siteRecord);
    ASSERT_EQ(inSite.size(), 1u);
    ASSERT_EQ(inWorking.size(), 1u);
    // The definition is put into the innermost loaded drawing, the place from which the walk has
    // to climb outwards.
    VexiCustomRasterImageDefImp* custom = customDefinition(loadedPlot);

    // Moves the file's time on from its own last value by an hour, so each call is seen as a new
    // change, however coarse the file system's clock is.
    auto touch = [](const std::string& file) {
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
    };
    // Gathers the modified events of the two references in the order they came and passes over
    // other events. A reference reported twice would be listed twice, so the comparisons check
    // order and number as well.
    auto modifiedAfter = [&](const std::function<void()>& action) {
        hosttest::recordDbEvents();
        action();
        std::vector<DrDbObjectId> ids;
        for (const hosttest::DbEvent& event : hosttest::dbEvents())
            for (DrDbObjectId id : {inSite[0], inWorking[0]})
                if (event == hosttest::DbEvent{"modified", id.serial()})
                    ids.push_back(id);
        return ids;
    };
    // Only the plot's file changed: the references to it, not those to the site.
    touch(plotFile);
    // The site's file is unchanged, so the walk stops after the reference inside the site.
    EXPECT_EQ(modifiedAfter([&] { custom->updateEntities(); }), std::vector<DrDbObjectId>{inSite[0]});
    // Both changed: the walk goes on from the plot to the site that refers to it.
    touch(plotFile);
    touch(siteFile);
    EXPECT_EQ(modifiedAfter([&] { custom->updateEntities(); }), (std::vector<DrDbObjectId>{inSite[0], inWorking[0]}));
    // Closing a definition whose graphics did not change walks nothing.
    touch(siteFile);
    // The site's file was touched just before, so the empty result is due to the unchanged
    // graphics and not to unchanged files. The member is cleared because TearDown would close the
    // definition a second time.
    EXPECT_TRUE(modifiedAfter([&] {
                    definition->close();
                    definition = nullptr;
                }).empty());
    // In the working drawing itself there is nothing to walk.
    VexiCustomRasterImageDefImp* local = customDefinition();
    // A file is touched again, so there would be a change to find if the walk started from the
    // working drawing.
    touch(plotFile);
    EXPECT_TRUE(modifiedAfter([&] { local->updateEntities(); }).empty());

    // A standard definition of the plot drawing walks when it closes with its graphics
    // changed, and only then.
    DrDbObjectId dictionaryId, standardId;
    ASSERT_EQ(DrDbRasterImageDef::createImageDictionary(loadedPlot, dictionaryId), Drft::eOk);
    auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForWrite);
    // Handed to the dictionary, which files it under an id; it stays open until it is closed
    // below.
    auto* standard = new GraphicsDefinition;
    ASSERT_EQ(dictionary->setAt("standard", standard, standardId), Drft::eOk);
    dictionary->close();
    // Checks the premise that this definition has the enabler's implementation in its chain,
    // without the custom one having been put there.
    EXPECT_STREQ(standard->imageImp()->rasterImageDefImpID(), "VexiPixaDefImp");
    standard->close();
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "graphics changed" : "graphics as they were");
        // Both files are touched in both rounds, so the flag on the graphics is the one difference
        // between them.
        touch(plotFile);
        touch(siteFile);
        const std::vector<DrDbObjectId> modified = modifiedAfter([&] {
            auto* opened = open<GraphicsDefinition>(standardId, DrDb::kForWrite);
            if (changed)
                opened->markGraphicsModified();
            opened->close();
        });
        // The site changed too: the walk goes on from the plot to it.
        const std::vector<DrDbObjectId> both = {inSite[0], inWorking[0]};
        EXPECT_EQ(modified, changed ? both : std::vector<DrDbObjectId>{});
    }
}

}  // namespace
