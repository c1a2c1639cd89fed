// The side-file correlations of one image as frames and writers use them.

#include "formats/framework/correlation_set.h"
#include "formats/framework/resource_correlation.h"
#include "formats/framework/tab_correlation.h"
#include "formats/framework/world_correlation.h"
#include "formats/framework/module_functions.h"
#include "side_file_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace formats_test;
namespace fs = std::filesystem;

namespace {

// These tests build correlation sets on image paths in temporary folders, where side files exist
// but the image itself is never written. A reading set is created first, then readSideFiles gives
// it the frame's size, and after that the valid members can be collected or the first one taken.
// Writing goes the other way, from a property list through writeSideFiles to disk. The world file
// text used here gives a cell size of 2, no rotation, and an upper-left cell centred on (1, 19).
const char kWorldFile[] = "2\n0\n0\n-2\n1\n19\n";

// Takes over a raw pointer that the caller must delete, as firstValidCorrelation and clone return.
std::unique_ptr<Pixa::FormatCodecPropertyInterface> owned(Pixa::FormatCodecPropertyInterface* p)
{
    return std::unique_ptr<Pixa::FormatCodecPropertyInterface>(p);
}

TEST(CorrelationSet, ReadModeHoldsWorldResAndTabInThatOrder)
{
    TemporaryFolder folder;
    CorrelationPropertySetIterator set(false, nullptr, pathSpecifier(folder.file("a.png")), nullptr);
    ASSERT_EQ(set.numProperties(), 3);
    set.start();
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(set.current()), nullptr);
    set.step();
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(set.current()), nullptr);
    set.step();
    EXPECT_NE(dynamic_cast<FormatCodecTabCorrelation*>(set.current()), nullptr);

    // Without side files nothing is offered.
    PixaFormats::readSideFiles(&set, {10, 10});
    Pixa::FormatCodecPropertySetIterator properties;
    PixaFormats::appendValidCorrelations(&set, properties);
    EXPECT_EQ(properties.numProperties(), 0);
    EXPECT_EQ(PixaFormats::firstValidCorrelation(&set), nullptr);
    EXPECT_EQ(PixaFormats::firstValidCorrelation(nullptr), nullptr);
}

TEST(CorrelationSet, NamesAndDescriptionsComeFromTheCatalogue)
{
    CorrelationPropertySetIterator set(false, nullptr, pathSpecifier("/x/a.png"), nullptr);
    // Resource numbers of the names in set order: world, resource, tab. The matching description
    // sits at the next number, so the world correlation uses 15121 and 15122.
    const int names[] = {15121, 15117, 15119};
    int i = 0;
    for (set.start(); !set.endOfList(); set.step(), ++i) {
        Pixa::StringBuffer expected;
        loadResourceString(names[i], expected);
        EXPECT_EQ(textOf(set.current()->getName()), textOf(expected));
        loadResourceString(names[i] + 1, expected);
        EXPECT_EQ(textOf(set.current()->getDescription()), textOf(expected));
        EXPECT_EQ(set.current()->getId(), 7);
    }
}

TEST(CorrelationSet, FramesOfferTheValidOnesWorldFirst)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.pgw"), kWorldFile);
    FormatCodecResourceCorrelation res(pathSpecifier(folder.file("a.png")));
    res.setInsertionPoint({5, 6, 0});
    res.setImageBitsPerPixel(8);
    res.writeFile();

    auto set = PixaFormats::openCorrelations(nullptr, pathSpecifier(folder.file("a.png")), nullptr);
    ASSERT_NE(set, nullptr);
    // The frame's pixel size reaches the correlations before they read.
    PixaFormats::readSideFiles(set.get(), {10, 20, true, Pixa::Vector2d(0.5, 0.5),
                                           Pixa::FormatCodecCorrelation::kMeters});
    Pixa::FormatCodecPropertySetIterator properties;
    PixaFormats::appendValidCorrelations(set.get(), properties);
    ASSERT_EQ(properties.numProperties(), 2);

    const auto first = owned(PixaFormats::firstValidCorrelation(set.get()));
    const auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(first.get());
    ASSERT_NE(world, nullptr);
    const Georeference g = georeferenceOf(*world);
    // The insertion point is the lower-left corner, not the cell centre in the file. Half a cell
    // left of 1 gives x = 0; half a cell above 19 is 20, and 10 rows of 2 below that give y = 0.
    EXPECT_DOUBLE_EQ(g.insertion.x, 0);
    EXPECT_DOUBLE_EQ(g.insertion.y, 0);
    EXPECT_DOUBLE_EQ(g.resolution.x, 2);

    // The resource correlation is the second entry, behind the world correlation, so one step
    // after start reaches it.
    properties.start();
    properties.step();
    const auto* fromRes = dynamic_cast<FormatCodecResourceCorrelation*>(properties.current());
    ASSERT_NE(fromRes, nullptr);
    const Georeference r = georeferenceOf(*fromRes);
    EXPECT_DOUBLE_EQ(r.insertion.x, 5);
    EXPECT_DOUBLE_EQ(r.resolution.x, 0.5) << "the tag directory keeps the frame's pixel size";
    EXPECT_EQ(r.units, Pixa::FormatCodecCorrelation::kMeters);
}

TEST(CorrelationSet, ImagesThatAreNoPlainFilesFindNothingWithoutAFinder)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.pgw"), kWorldFile);
    writeFile(folder.file("a.tab"), "(0,100) (0,0)\n(10,90) (10,10)\n");
    // The extra argument makes the specifier something other than a plain file. Both side files
    // lie beside the path, so an empty result comes from the kind of specifier and not from a
    // missing file.
    CorrelationPropertySetIterator set(false, nullptr, pathSpecifier(folder.file("a.png"), 1), nullptr);
    PixaFormats::readSideFiles(&set, {10, 10});
    EXPECT_EQ(PixaFormats::firstValidCorrelation(&set), nullptr);
}

TEST(CorrelationSet, FinderKeysInTheOrderTheSetAsks)
{
    TableFinder finder;
    CorrelationPropertySetIterator set(false, nullptr, pathSpecifier("/x/a.tif"), &finder);
    // Constructing the set is enough to query the finder, since no read follows. The world
    // correlation accounts for two keys, .tfw and then .tiw, because the finder supplies neither.
    EXPECT_EQ(finder.asked, (std::vector<std::string>{".tfw", ".tiw", ".res", ".tab"}));
}

TEST(CorrelationSet, WritersWriteTheValidCorrelationsBesideTheOutput)
{
    TemporaryFolder folder;
    const auto output = pathSpecifier(folder.file("out.tif"));
    CorrelationPropertySetIterator set(true, nullptr, output, nullptr);
    // A writing set has two members where a reading set has three: the tab correlation is left
    // out.
    ASSERT_EQ(set.numProperties(), 2);

    // The frame's list: what the caller set on the frame; only valid ones are written.
    Pixa::FormatCodecPropertySetIterator list;
    FormatCodecWorldCorrelation world(output);
    world.setResolution(Pixa::Vector2d(2, 2));
    list.append(world);
    list.append(FormatCodecResourceCorrelation(output));  // never given a value: not valid
    PixaFormats::writeSideFiles(list, 10, 20, 8);

    EXPECT_EQ(fs::file_size(folder.file("out.tfw")), 228u);
    EXPECT_FALSE(fs::exists(folder.file("out.res")));
    // A fresh reading correlation checks the file through the parser. The resolution comes back as
    // positive 2 in y, although a world file stores that step as negative for rows running
    // downwards.
    FormatCodecWorldCorrelation back(nullptr, output, nullptr);
    EXPECT_DOUBLE_EQ(readFor(back, 10, 20).resolution.y, 2);
}

TEST(CorrelationSet, ClonesKeepTheirSideFile)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.pgw"), kWorldFile);
    // Declared outside the inner block so that the clone outlives its source. The original is
    // destroyed before the clone is used, so the clone must hold its own side file reference.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> clone;
    {
        FormatCodecWorldCorrelation world(nullptr, pathSpecifier(folder.file("a.png")), nullptr);
        clone = owned(world.clone());
    }
    auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(clone.get());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(sideFilePath(*world), folder.file("a.pgw"));
    // The original was never read, so this value comes from the clone opening and parsing the side
    // file itself.
    EXPECT_DOUBLE_EQ(readFor(*world, 10, 10).resolution.x, 2);
    EXPECT_TRUE(world->isValid());
}

}  // namespace
