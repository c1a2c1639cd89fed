// The MrSID codec over the codec library's own MrSID kit: the file test (extension and
// content), frames of each colour space, rows whole, by region and sub-sampled against the
// kit's single-scene decode and the generation 3 forge's own picture, strip heights, the
// image's correlation with the side-file ones, and the codec beside the raster engine's
// MrSID plug-in in one process.

#include "formats/geospatial/mrsid/mrsid_format_codec.h"
#include "formats/geospatial/mrsid/mrsid_properties.h"
#include "formats/geospatial/mrsid/mrsid_read_file.h"
#include "formats/geospatial/mrsid/mrsid_row_iterators.h"
#include "formats/framework/resource_correlation.h"
#include "formats_test_util.h"
#include "region_rows_test_util.h"
#include "side_file_test_util.h"
#include "host/qr80/qr_plugin.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "mrsid/kit/classical_metadata.h"
#include "test_paths.h"
#include "tests/kit/mg3_meta_fixtures.h"
#include "tests/support/mrsid/sid_fixture_files.h"
#include "tests/support/shared_fixtures.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <tuple>

namespace {

using formats_test::TemporaryFolder;

PixaTest::Bytes smallMg2(bool origin, const std::function<void(Nimbrel::ClassicalMetadataTable&)>& more)
{
    namespace Forge = PixaTest::Mg2Forge;
    std::vector<uint8_t> gray(40 * 30);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t(i * 13);
    Forge::ImageOptions options;
    options.numLevels = 1;
    options.georeferenced = origin;
    options.metadata = more;
    return Forge::forgeImage(Forge::pictureFromGray(40, 30, gray), options).bytes;
}

PixaTest::SharedFixture g_sid("formats-mrsid", [](const std::string& folder) {
    if (!SidFixtures::writeAll(folder))
        return false;
    // 300 x 1000 RGB: strips of 873 rows of 1200 bytes.
    PixaTest::Mg3Planes tall(300, 1000, 3);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t y = 0; y < 1000; ++y)
            for (int32_t x = 0; x < 300; ++x)
                tall.at(c, x, y) = (x + 2 * y + 50 * c) & 255;
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 1;
    const double one = 1.0, three = 3.0, rotation = 0.25;
    const int32_t count[1] = {1};
    // Resolutions without an origin, and a rotation.
    const PixaTest::Bytes resolutionsOnly = smallMg2(false, [&](Nimbrel::ClassicalMetadataTable& table) {
        Nimbrel::classicalMetadataAddTag(&table, "IMAGE::X_RESOLUTION", 7, 1, count, &three);
        Nimbrel::classicalMetadataAddTag(&table, "IMAGE::Y_RESOLUTION", 7, 1, count, &one);
    });
    const PixaTest::Bytes rotated = smallMg2(true, [&](Nimbrel::ClassicalMetadataTable& table) {
        Nimbrel::classicalMetadataAddTag(&table, "IMAGE::X_ROTATION", 7, 1, count, &rotation);
        Nimbrel::classicalMetadataAddTag(&table, "IMAGE::Y_ROTATION", 7, 1, count, &rotation);
    });
    // Generation 3 images whose georeference is only in their geo record (upper-left pixel
    // at (100, 900), 2 by -4 ground units a pixel), without metadata and with a rotation key.
    PixaTest::Mg3Planes small(40, 30, 1);
    PixaTest::Mg3ImageRecipe placed;
    placed.geo.emplace();
    placed.geo->setExtent(100.0, 900.0, 100.0 + 39 * 2.0, 900.0 - 29 * 4.0, 2.0, -4.0);
    const PixaTest::Bytes recordOnly = PixaTest::forgeMg3Image(small, placed).bytes;
    PixaTest::Bytes rotation8;
    Mg3MetaFixtures::putDouble(rotation8, rotation);
    placed.classical = Mg3MetaFixtures::classicalBlock(
        {Mg3MetaFixtures::somRecord(), {"IMAGE::X_ROTATION", 7, {1}, 1, rotation8}, Mg3MetaFixtures::eomRecord()});
    const PixaTest::Bytes recordAndRotation = PixaTest::forgeMg3Image(small, placed).bytes;
    // A container whose header gives its image no rows.
    PixaTest::Mg3Forge noRows;
    noRows.header(PixaTest::forgeMg3ImageInfo(41, 0, 1, PixaTest::Mg3ImageRecipe{}));
    return PixaTest::writeFileBytes(folder + "/mg3-tall.sid", PixaTest::forgeMg3Image(tall, recipe).bytes) &&
           PixaTest::writeFileBytes(folder + "/no-rows.sid", noRows.bytes()) &&
           PixaTest::writeFileBytes(folder + "/resolutions.sid", resolutionsOnly) &&
           PixaTest::writeFileBytes(folder + "/rotated.sid", rotated) &&
           PixaTest::writeFileBytes(folder + "/mg3-record.sid", recordOnly) &&
           PixaTest::writeFileBytes(folder + "/mg3-record-rotated.sid", recordAndRotation);
});

struct OpenSid {
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame;
};

class MrSidCodec : public testing::Test {
protected:
    OpenSid open(const std::string& path)
    {
        OpenSid sid;
        sid.file.reset(codec.openForRead(formats_test::pathSpecifier(path)));
        if (sid.file)
            sid.frame.reset(sid.file->openFrame(0));
        return sid;
    }
    std::unique_ptr<MrSidRowIteratorUC> rowsOf(const OpenSid& sid)
    {
        return std::unique_ptr<MrSidRowIteratorUC>(dynamic_cast<MrSidRowIteratorUC*>(sid.frame->createRowIterator()));
    }
    static std::string bytesOf(const std::vector<uint8_t>& pixels) { return std::string(pixels.begin(), pixels.end()); }

    MrSidFormatCodec codec;
    TemporaryFolder folder;
};

TEST_F(MrSidCodec, IdentifiesSidFilesByExtensionAndContent)
{
    const std::string source = g_sid.file("g2-rgb.sid");
    for (const char* name : {"a.sid", "b.SID", "c.Sid", "d.dat", "e"})
        std::filesystem::copy_file(source, folder.file(name));
    const std::map<std::string, int> answers = {
        {folder.file("a.sid"), 0},    {folder.file("b.SID"), 0},    {folder.file("c.Sid"), 0},
        {folder.file("d.dat"), 2},    {folder.file("e"), 2},        {g_sid.file("mg3-gray.sid"), 0},
        {g_sid.file("junk.sid"), 2},  {g_sid.file("cut.sid"), 2},   {folder.file("absent.sid"), 2},
        {g_sid.file("mg3-rgb.rgba"), 2}};
    for (const auto& [path, answer] : answers)
        EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(path), nullptr), answer) << path;
    EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(""), nullptr), 2);
    // A file the kit refuses, or whose image has no pixels, opens without a frame.
    for (const char* name : {"junk.sid", "no-rows.sid"}) {
        OpenSid refused = open(g_sid.file(name));
        ASSERT_TRUE(refused.file) << name;
        EXPECT_EQ(refused.file->numFrames(), 0) << name;
        EXPECT_FALSE(refused.frame) << name;
    }
}

TEST_F(MrSidCodec, FramesOfEachColourSpace)
{
    struct Case {
        const char* name;
        int model, pixelType, bits;
        bool rows;
    };
    for (const Case& c : {Case{"g2-gray.sid", 3, 1, 8, true}, Case{"mg3-rgb.sid", 1, 3, 24, true},
                          Case{"mg3-rgbk.sid", 0, 4, 64, false}}) {
        SCOPED_TRACE(c.name);
        OpenSid sid = open(g_sid.file(c.name));
        ASSERT_TRUE(sid.frame);
        EXPECT_EQ(sid.file->numFrames(), 1);
        int height = 0, width = 0;
        sid.frame->getSize(height, width);
        EXPECT_EQ(height, 284);
        EXPECT_EQ(width, 400);
        EXPECT_EQ(sid.frame->dataModelType(), c.model);
        EXPECT_EQ(int(sid.frame->pixelType()), c.pixelType);
        EXPECT_EQ(sid.frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(sid.frame->orientation(), 0);
        EXPECT_EQ(sid.frame->numPaletteEntries(), 0);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(sid.frame->createRowIterator());
        EXPECT_EQ(rows != nullptr, c.rows);
    }
}

// Rows at full size equal the kit's decode of the whole image in one scene, and the
// generation 3 forge's own picture; a region's rows are the window's.
TEST_F(MrSidCodec, RowsWholeAndByRegionAreTheKitsScene)
{
    for (const std::string& name : SidFixtures::names()) {
        SCOPED_TRACE(name);
        const int samples = name.find("gray") != std::string::npos ? 1 : 4;
        OpenSid sid = open(g_sid.file(name));
        ASSERT_TRUE(sid.frame);
        auto rows = rowsOf(sid);
        ASSERT_TRUE(rows);
        const std::string whole = formats_test::readRegionRows(*rows, samples);
        EXPECT_EQ(whole, bytesOf(SidFixtures::kitWindow(g_sid.file(name), 0, 0, 0, 400, 284)));
        if (name == "mg3-rgb.sid") {
            EXPECT_EQ(whole, formats_test::readFile(g_sid.file("mg3-rgb.rgba")));
        }
        rows->setStart(41, 83);
        rows->setEnd(180, 282);
        EXPECT_EQ(formats_test::readRegionRows(*rows, samples),
                  bytesOf(SidFixtures::kitWindow(g_sid.file(name), 0, 83, 41, 200, 140)));
    }
}

TEST_F(MrSidCodec, NearestSubSamplingOffersTheFilesLevels)
{
    OpenSid sid = open(g_sid.file("g2-rgb.sid"));
    ASSERT_TRUE(sid.frame);
    auto& sampling = dynamic_cast<Pixa::SubSamplingInterface&>(*sid.frame);
    struct Case {
        Pixa::Size wanted, below, atLeast;
    };
    const Pixa::Size full{400, 284};
    for (const Case& c : {Case{{200, 142}, {200, 142}, {200, 142}},     // exactly a half
                          Case{{160, 114}, {100, 71}, {200, 142}},      // 0.4: a quarter and a half
                          Case{{400, 284}, full, full},                 // not reduced
                          Case{{360, 300}, full, full},
                          Case{{400, 142}, full, full},                 // as wide as the image
                          Case{{480, 142}, full, full},                 // wider
                          Case{{4, 3}, {50, 35}, {50, 35}},             // past the coarsest level
                          Case{{0, 0}, {50, 35}, {50, 35}}}) {
        Pixa::Size below, atLeast;
        EXPECT_TRUE(sampling.nearestSubSampling(full, c.wanted, below, atLeast));
        EXPECT_EQ(below.width, c.below.width) << c.wanted.width;
        EXPECT_EQ(below.height, c.below.height) << c.wanted.width;
        EXPECT_EQ(atLeast.width, c.atLeast.width) << c.wanted.width;
        EXPECT_EQ(atLeast.height, c.atLeast.height) << c.wanted.width;
    }
}

// Sub-sampled reads decode the level whose reduction they ask for, over the region's
// window at that level; a size of 0 reads the full size instead of dividing by it.
TEST_F(MrSidCodec, SubSampledRowsAreTheLevelsDecode)
{
    for (const std::string& name : {std::string("g2-gray.sid"), std::string("mg3-rgb.sid")}) {
        SCOPED_TRACE(name);
        const int samples = name.find("gray") != std::string::npos ? 1 : 4;
        OpenSid sid = open(g_sid.file(name));
        auto rows = rowsOf(sid);
        ASSERT_TRUE(rows);
        for (const auto& [level, size] : {std::pair{1, Pixa::Size{200, 142}}, std::pair{2, Pixa::Size{100, 71}}}) {
            rows->setSubSampling(size);
            EXPECT_EQ(formats_test::readRegionRows(*rows, samples),
                      bytesOf(SidFixtures::kitWindow(g_sid.file(name), level, 0, 0, size.width, size.height)));
            EXPECT_EQ(rows->level(), level);
        }
        // A window away from the corner: rows 41-200 and columns 83-282 of the full
        // image start at row 41 / 2^level and column 83 / 2^level of the level, rounded
        // down (from 20.5 and 41.5, then 10.25 and 20.75).
        rows->setStart(41, 83);
        rows->setEnd(200, 282);
        for (const auto& [level, size, x, y] : {std::tuple{1, Pixa::Size{100, 80}, 41, 20},
                                                std::tuple{2, Pixa::Size{50, 40}, 20, 10}}) {
            rows->setSubSampling(size);
            EXPECT_EQ(formats_test::readRegionRows(*rows, samples),
                      bytesOf(SidFixtures::kitWindow(g_sid.file(name), level, x, y, size.width, size.height)));
            EXPECT_EQ(rows->level(), level);
        }
        rows->resetRegion();
        rows->setSubSampling({0, 0});
        EXPECT_EQ(rows->numRows(), 284);
        EXPECT_EQ(formats_test::readRegionRows(*rows, samples).size(), size_t(400 * 284 * samples));
        EXPECT_EQ(rows->level(), 0);
        rows->clearSubSampling();
        EXPECT_EQ(rows->rowLength(), 400);
    }
}

TEST_F(MrSidCodec, StripsHoldAboutAMegabyte)
{
    OpenSid sid = open(g_sid.file("mg3-tall.sid"));
    auto rows = rowsOf(sid);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->bytesPerRow(), 1200);
    rows->start();
    EXPECT_EQ(rows->stripRowBytes(), 1200);
    EXPECT_EQ(rows->stripHeight(), 873);
    // Strips after the first decode the rows below it.
    const std::string all = formats_test::readRegionRows(*rows, 4);
    EXPECT_EQ(all, bytesOf(SidFixtures::kitWindow(g_sid.file("mg3-tall.sid"), 0, 0, 0, 300, 1000)));
    rows->setStart(500, 0);
    rows->setEnd(500, 299);
    rows->start();
    EXPECT_EQ(rows->stripHeight(), 1);
    // Rows of 240000 bytes (60000 RGB pixels, as wide mosaics have): a megabyte holds 4 of
    // them, a strip 5 at least, but no more rows than are read.
    rows->resetRegion();
    for (const auto& [height, strip] : {std::pair{10, 5}, std::pair{3, 3}}) {
        rows->setSubSampling({60000, height});
        rows->start();
        EXPECT_EQ(rows->stripHeight(), strip) << height;
    }
    rows->finish();
}

// A strip the kit cannot decode (its file cut after opening) fails its rows with the
// codec's error, rather than deliver them as white; rows of strips decoded before it
// are the image's. So does a row past the last.
TEST_F(MrSidCodec, RowsOfAStripTheKitCannotDecodeFail)
{
    const std::string source = g_sid.file("mg3-tall.sid");
    const std::string path = folder.file("tall.sid");
    const std::string whole = bytesOf(SidFixtures::kitWindow(source, 0, 0, 0, 300, 1000));
    // A row past the last, though its strip holds it, is not the image's either.
    {
        OpenSid sid = open(source);
        auto rows = rowsOf(sid);
        ASSERT_EQ(formats_test::readRegionRows(*rows, 4), whole);
        rows->start();
        Pixa::DataBuffer row(rows->bytesPerRow());
        for (int y = 0; y < 1000; ++y)
            rows->nextRow();
        const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { rows->readRow(row); });
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Pixa::errorOf(*failure), Pixa::kCodecCorruptImage);
    }
    const uintmax_t size = std::filesystem::file_size(source);
    for (const uintmax_t cut : {size - 1, size / 2, uintmax_t(0)}) {
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        OpenSid sid = open(path);
        ASSERT_TRUE(sid.frame) << cut;
        auto rows = rowsOf(sid);
        std::filesystem::resize_file(path, cut);
        const auto [got, code] = formats_test::regionRowsUntilFailure(*rows, 4);
        EXPECT_EQ(code, Pixa::kCodecCorruptImage) << cut;
        EXPECT_EQ(got.size() % (873 * 1200), 0u) << cut;
        EXPECT_LT(got.size(), whole.size()) << cut;
        EXPECT_EQ(got, whole.substr(0, got.size())) << cut;
    }
}

// The image's own correlation: the origin names the centre of the upper-left pixel. A
// generation 3 image's geo record places it where its metadata keys say nothing.
TEST_F(MrSidCodec, TheImagesCorrelation)
{
    struct Case {
        const char* name;
        double x, y, xResolution, yResolution, rotation;
    };
    for (const Case& c : {Case{"g2-rgb.sid", 1000.5 - 1, 2000.5 - 283.5 * 2, 2, 2, 0},
                          Case{"resolutions.sid", -0.5 * 3, -29.5 * 1, 3, 1, 0},
                          Case{"rotated.sid", 1000.5 - 1, 2000.5 - 29.5 * 2, 2, 2, 0.25},
                          Case{"mg3-record.sid", 100 - 1, 900 - 29.5 * 4, 2, 4, 0},
                          Case{"mg3-record-rotated.sid", 100 - 1, 900 - 29.5 * 4, 2, 4, 0.25}}) {
        SCOPED_TRACE(c.name);
        OpenSid sid = open(g_sid.file(c.name));
        ASSERT_TRUE(sid.frame);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(sid.frame->getPropertyByKind(7));
        const auto* correlation = dynamic_cast<const MrSidCorrelation*>(p.get());
        ASSERT_TRUE(correlation);
        EXPECT_TRUE(correlation->isValid());
        const formats_test::Georeference g = formats_test::georeferenceOf(*correlation);
        EXPECT_DOUBLE_EQ(g.insertion.x, c.x);
        EXPECT_DOUBLE_EQ(g.insertion.y, c.y);
        EXPECT_DOUBLE_EQ(g.resolution.x, c.xResolution);
        EXPECT_DOUBLE_EQ(g.resolution.y, c.yResolution);
        EXPECT_DOUBLE_EQ(g.rotation, c.rotation);
        EXPECT_EQ(correlation->getUsage(), 1);
        EXPECT_EQ(sid.frame->getPropertyByKind(3), nullptr);
        EXPECT_EQ(sid.frame->getProperty(correlation->getName()), nullptr);
    }
}

// World, .res and .tab files beside the image follow its own correlation in the set; every
// frame of the read file borrows them, so frames opened one after the other all see them.
TEST_F(MrSidCodec, SideFileCorrelationsFollowTheImagesOwn)
{
    const std::string image = folder.file("a.sid");
    std::filesystem::copy_file(g_sid.file("g2-gray.sid"), image);
    formats_test::writeFile(folder.file("a.siw"), "2\n0\n0\n-2\n10.5\n20.5\n");
    formats_test::writeFile(folder.file("a.tab"), "(0,100) (0,0)\n(10,90) (10,10)\n");
    FormatCodecResourceCorrelation res(formats_test::pathSpecifier(image));
    res.setInsertionPoint(Pixa::Point3d{5, 6, 0});
    res.setResolution(Pixa::Vector2d(0.5, 0.5));
    res.setImageSize(284, 400);
    res.setImageBitsPerPixel(8);
    res.writeFile();
    ASSERT_TRUE(std::filesystem::exists(folder.file("a.res")));

    std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(formats_test::pathSpecifier(image)));
    ASSERT_TRUE(file);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_TRUE(frame);
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
        ASSERT_TRUE(set);
        ASSERT_EQ(set->numProperties(), 4);
        std::vector<std::string> kinds;
        for (set->start(); !set->endOfList(); set->step()) {
            EXPECT_EQ(set->current()->getId(), 7);
            kinds.push_back(dynamic_cast<MrSidCorrelation*>(set->current()) ? "own" : "side");
        }
        EXPECT_EQ(kinds, (std::vector<std::string>{"own", "side", "side", "side"}));
        // The world file's correlation, second in the set.
        set->start();
        set->step();
        const formats_test::Georeference world =
            formats_test::georeferenceOf(dynamic_cast<const Pixa::FormatCodecCorrelation&>(*set->current()));
        EXPECT_DOUBLE_EQ(world.resolution.x, 2);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(frame->getPropertyByKind(7));
        EXPECT_TRUE(dynamic_cast<MrSidCorrelation*>(p.get()));
    }
}

// The codec and the raster engine's plug-in each keep their own kit: releasing a codec
// clears the codec library's transformers while the plug-in goes on decoding.
TEST_F(MrSidCodec, ReleasingACodecLeavesThePlugInDecoding)
{
    void* module = ::dlopen(QRSIDRD80_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << ::dlerror();
    auto newAnalyzer = reinterpret_cast<QrNewFileAnalyzerFn>(::dlsym(module, "newQrFileAnalyzer"));
    ASSERT_TRUE(newAnalyzer);
    {
        std::unique_ptr<QrFileAnalyzer> analyzer(newAnalyzer());
        QrFileObject object(g_sid.file("mg3-rgb.sid").c_str());
        std::unique_ptr<QrFileReader> reader(analyzer->createReader(&object));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->open(0), 1);
        std::int32_t width = -1;
        ASSERT_EQ(reader->setAttribute(256, &width), 1);
        std::vector<uint8_t> before(4 * 16384), after(4 * 16384);
        ASSERT_EQ(reader->readTile(5, before.data()), 1);
        delete new MrSidFormatCodec;
        ASSERT_EQ(reader->readTile(5, after.data()), 1);
        EXPECT_EQ(after, before);
        // The tile is the second of the second row of tiles.
        const std::vector<uint8_t> kit = SidFixtures::kitWindow(g_sid.file("mg3-rgb.sid"), 0, 128, 128, 128, 128);
        EXPECT_EQ(after, kit);
    }
    ::dlclose(module);
}

}  // namespace
