// Multispectral GeoTIFF band sets: naming rules, file sets against GDAL-made GeoTIFFs,
// the read file with its buckets and band frames, and the module functions.

#include "formats/framework/file_handle.h"
#include "formats/framework/module_functions.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/ms_properties.h"
#include "formats/geospatial/multispectral/ms_read_file.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "formats/geospatial/multispectral/multispectral_naming.h"
#include "formats_test_util.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/filters/transform/scale.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/session/session.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <set>
#include <thread>

using namespace formats_test;
using PixaFormats::nativePath;

namespace {

bool haveTools()
{
    return haveProgram("gdal_translate") && haveProgram("gdalwarp") && haveProgram("convert");
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and
// must therefore end the test itself. The do-while makes it one statement.
#define REQUIRE_TOOLS()                                   \
    do {                                                  \
        if (!haveTools())                                 \
            GTEST_SKIP() << "GDAL or ImageMagick missing"; \
    } while (false)

// Expected names are looked up by id in the message catalogue, so the tests check which text was
// chosen and not its wording.
std::string text(int id)
{
    Pixa::StringBuffer t;
    loadResourceString(id, t);
    return textOf(t);
}

// A 300 x 200 three-band scene in UTM 17 N (30 m cells), split into bands and resampled.
class Scene {
public:
    // Keeps a reference to the folder, which must outlive the scene. The corners span 9000 m by
    // 6000 m, which over 300 x 200 pixels gives the 30 m cells. If either command fails, ok() is
    // false and no band can be made.
    explicit Scene(const TemporaryFolder& folder) : m_folder(folder)
    {
        const std::string png = folder.file("scene.png");
        m_ok = PixaTest::runCommand("convert -size 300x200 gradient:red-blue -fill green -draw 'circle 150,100 150,40' '" +
                                    png + "'") &&
               PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32617 -a_ullr 500000 4400000 509000 4394000 '" +
                                    png + "' '" + folder.file("scene.tif") + "'");
    }
    bool ok() const { return m_ok; }

    // Band k (1-3) of the scene named name, resampled to cell metres (30: as is).
    std::string band(const std::string& name, int k, int cell = 30) const
    {
        const std::string path = m_folder.file(name);
        // At 30 m the extracted band is already the result. For another cell size it goes to a
        // "split-" file first, and gdalwarp writes the wanted name from that, since it needs a
        // source and a separate target.
        const std::string split = cell == 30 ? path : m_folder.file("split-" + name);
        bool made = PixaTest::runGdal("gdal_translate -q -b " + std::to_string(k) + " '" +
                                         m_folder.file("scene.tif") + "' '" + split + "'");
        if (made && cell != 30)
            made = PixaTest::runGdal("gdalwarp -q -tr " + std::to_string(cell) + " " + std::to_string(cell) + " '" +
                                        split + "' '" + path + "'");
        // An empty string stands for failure, so callers check for it before using the path.
        return made ? path : std::string();
    }
    // A one-band GeoTIFF with its own georeference.
    std::string placed(const std::string& name, const std::string& srs, const std::string& ullr) const
    {
        // The pixels are the scene's first band whatever the arguments; only the coordinate system
        // and the corners (left, top, right, bottom) differ. A file made here is therefore
        // accepted or refused for its placement alone.
        const std::string path = m_folder.file(name);
        return PixaTest::runGdal("gdal_translate -q -b 1 -a_srs " + srs + " -a_ullr " + ullr + " '" +
                                    m_folder.file("scene.tif") + "' '" + path + "'")
                   ? path
                   : std::string();
    }

private:
    const TemporaryFolder& m_folder;
    bool m_ok = false;
};

// The finder the host would chain: it locates a file by name in one folder.
class FolderFinder : public Pixa::FindFileInterface {
public:
    explicit FolderFinder(std::string folder) : m_folder(std::move(folder)) {}
    // Offers nothing, so the bands can only come from the file set in front of this finder.
    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer&,
                  Pixa::FileSpecifier&) override
    {
        return false;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier& wanted,
               Pixa::FileSpecifier& found) override
    {
        // Counted before the file is looked for, so a failed search counts too. On a miss, found
        // is left as it was.
        ++checks;
        const std::string path = m_folder + "/" + PixaFormats::nativePath(wanted);
        if (!PixaTest::fileExists(path))
            return false;
        found = pathSpecifier(path);
        return true;
    }
    int checks = 0;

private:
    std::string m_folder;
};

// Ties the codec to a scope. File sets and read files made from the codec are declared after the
// holder, or live in the test body, so they are destroyed before it is released.
struct CodecHolder {
    MsMultiFileFormatCodec* codec = getMultispectralCodec(0);
    ~CodecHolder() { releaseMultispectralCodec(0); }
};

// Reads the file with libtiff alone, as a reference that does not pass through the codec under
// test. A file that won't open gives no rows, which the caller sees as a wrong row count.
std::vector<std::vector<uint8_t>> libtiffRows(const std::string& path)
{
    std::vector<std::vector<uint8_t>> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return rows;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    for (uint32_t r = 0; r < height; ++r) {
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        TIFFReadScanline(tif, row.data(), r);
        rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return rows;
}

// Reads a frame from top to bottom through its row iterator: start first, then readRow and nextRow
// for each row, finish last. The frame must offer an iterator, as the result is used without a
// check.
std::vector<std::vector<uint8_t>> frameRows(Pixa::ReadImageFileFrameInterface& frame)
{
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    std::vector<std::vector<uint8_t>> out;
    Pixa::DataBuffer buffer(rows->bytesPerRow());
    rows->start();
    for (int r = 0; r < rows->numRows(); ++r) {
        rows->readRow(buffer);
        // Copied out because the next readRow writes into the same buffer.
        out.emplace_back(buffer.data(), buffer.data() + buffer.numBytes());
        rows->nextRow();
    }
    rows->finish();
    return out;
}

TEST(MultispectralNaming, TheRulesOfEachSetType)
{
    using namespace PixaFormats;
    auto files = [](std::initializer_list<const char*> names) {
        std::vector<Pixa::FileSpecifier> list;
        for (const char* n : names)
            list.push_back(pathSpecifier(n));
        return list;
    };
    const char* landsat = "/data/L71017033_03320020610_B61.TIF";
    struct TypeCase {
        std::vector<Pixa::FileSpecifier> files;
        MultispectralSetType type;
    };
    // Besides the two sensor patterns, the cases fix how the rest is split: names with different
    // numbers (01, 02, 03, or 0 and 61) give Numbered, names with the same number (01 and 01) or
    // with none give Generic. One file or no file at all counts as Numbered. A mix of Ikonos and
    // Landsat names is neither sensor's set and falls under the same number rule.
    const TypeCase types[] = {
        {files({"a/scene01.tif", "a/scene02.tif", "a/scene03.tif"}), Numbered},
        {files({"scene01.tif", "other01.tif"}), Generic},
        {files({"red.tif", "green.tif"}), Generic},
        {files({"single.tif"}), Numbered},
        {files({}), Numbered},
        {files({"po_123_pan_0.tif", "po_123_red_0.tif"}), Ikonos},
        {files({landsat, "x\\l71017033_03320020610_b10.tif"}), Landsat7},
        {files({"po_123_pan_0.tif", landsat}), Numbered},
        {files({"po_123_pan_01.tif", "L71017033_03320020610_B01.TIF"}), Generic},
    };
    for (const TypeCase& c : types)
        EXPECT_EQ(detectFileSetType(c.files), c.type) << c.files.size();

    // These two tests take the name without its extension, and letter case doesn't matter. The
    // last digits are checked as well: B61 is a band, B63 is not.
    EXPECT_TRUE(isLandsat7Name("L71017033_03320020610_B61"));
    EXPECT_TRUE(isLandsat7Name("l71017033_03320020610_b61"));
    EXPECT_FALSE(isLandsat7Name("L7101703_03320020610_B61"));    // 6 digits
    EXPECT_FALSE(isLandsat7Name("L710170334_03320020610_B61"));  // 8 digits
    EXPECT_FALSE(isLandsat7Name("L71017033_03320020610_B63"));
    EXPECT_FALSE(isLandsat7Name("L71017033_03320020610B61"));
    EXPECT_TRUE(isIkonosName("po_123_pan_0"));
    // The parts after the prefix and after the band code may be empty, but the underscore behind
    // the band code must be there, and only digits may follow it.
    EXPECT_TRUE(isIkonosName("PO__Nir_"));
    EXPECT_FALSE(isIkonosName("po_123_pan"));
    EXPECT_FALSE(isIkonosName("po_123_pan_0x"));

    struct NameCase {
        int type;
        const char* file;
        std::string reference;
        std::string bucket;
        int bucketNumber;
        std::string band;
        int bandNumber;
    };
    // The 4 passed in below shows where each value comes from. Sensor names take bucket and band
    // from the file name and ignore it; Numbered uses it for the bucket but reads the band from
    // the name (07 gives B07 and 7); Generic uses it for both. For Landsat, B70 is band 5, ahead
    // of B61 and B62 at 6 and 7. An unknown code such as B99 still gives its reference name, with
    // 9999 for bucket and band.
    const NameCase names[] = {
        {Ikonos, "po_123_pan_0.tif", "PO_123", text(18201), 0, text(18214), 0},
        {Ikonos, "Po_77_blu_.tif", "PO_77", text(18200), 1, text(18212), 1},
        {Ikonos, "po_77_GRN_1.tif", "PO_77", text(18200), 1, text(18211), 2},
        {Ikonos, "po_77_red_1.tif", "PO_77", text(18200), 1, text(18210), 3},
        {Ikonos, "po_77_nir_1.tif", "PO_77", text(18200), 1, text(18213), 4},
        {Landsat7, "l71017033_03320020610_b10.tif", "L71017033_03320020610", text(18300), 0, text(18310), 0},
        {Landsat7, "L71017033_03320020610_B50.tif", "L71017033_03320020610", text(18300), 0, text(18314), 4},
        {Landsat7, "L71017033_03320020610_B70.tif", "L71017033_03320020610", text(18300), 0, text(18317), 5},
        {Landsat7, "L71017033_03320020610_B61.tif", "L71017033_03320020610", text(18301), 1, text(18315), 6},
        {Landsat7, "L71017033_03320020610_B62.tif", "L71017033_03320020610", text(18301), 1, text(18316), 7},
        {Landsat7, "L71017033_03320020610_B80.tif", "L71017033_03320020610", text(18302), 2, text(18318), 8},
        {Landsat7, "L71017033_03320020610_B99.tif", "L71017033_03320020610", text(18115), 9999, text(18115), 9999},
        {Numbered, "dir/Scene07.tif", "Scene07", "Bucket 4", 4, "B07", 7},
        {Generic, "dir/red.tif", "red", "Bucket 4", 4, "Band 4", 4},
    };
    CodecHolder holder;
    auto* codec = holder.codec;
    ASSERT_TRUE(codec);
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.file);
        const Pixa::FileSpecifier file = pathSpecifier(c.file);
        Pixa::StringBuffer name;
        int number = -1;
        codec->referenceNameForSetType(c.type, &file, name);
        EXPECT_EQ(textOf(name), c.reference);
        codec->bucketNameForSetType(c.type, 4, file, 30, 30, name, number);
        EXPECT_EQ(textOf(name), c.bucket);
        EXPECT_EQ(number, c.bucketNumber);
        codec->bandNameForSetType(c.type, 4, file, name, number);
        EXPECT_EQ(textOf(name), c.band);
        EXPECT_EQ(number, c.bandNumber);
    }
    // Types outside 0-3 leave the outputs alone.
    Pixa::StringBuffer untouched(Pixa::AsciiStringBuffer("kept"));
    // A value no rule would give for these arguments, to show that the number is not written
    // either.
    int kept = 5;
    codec->bucketNameForSetType(4, 1, pathSpecifier("a.tif"), 1, 1, untouched, kept);
    EXPECT_EQ(textOf(untouched), "kept");
    EXPECT_EQ(kept, 5);

    Pixa::FileSpecifier metadata;
    // The band part is cut off and the prefix keeps its case, unlike the reference name, where
    // "po_123" becomes "PO_123". On a file system that tells cases apart, the difference decides
    // whether the file is found.
    ikonosMetadataFileName("po_123_pan_0", metadata);
    EXPECT_EQ(nativePath(metadata), "po_123_metadata.txt");
    ikonosMetadataFileName("PO_9_red_", metadata);
    EXPECT_EQ(nativePath(metadata), "PO_9_metadata.txt");
    EXPECT_EQ(metadata.kind(), Pixa::FileSpecifier::kPath);
}

TEST(MultispectralFileSet, AnswersAndTolerances)
{
    REQUIRE_TOOLS();
    TemporaryFolder folder;
    Scene scene(folder);
    ASSERT_TRUE(scene.ok());
    CodecHolder holder;
    ASSERT_TRUE(holder.codec);
    const std::string first = scene.band("first.tif", 1);
    // 5 % of 9000 m across is 450 m, of 6000 m down 300 m.
    const std::string atEdge = scene.placed("edge.tif", "EPSG:32617", "500450 4400300 509450 4394300");
    // Each of these two breaks the limit on one axis only and by one metre, 451 m to the east or
    // 301 m to the south, so each refusal can be put down to that axis.
    const std::string beyondX = scene.placed("beyondx.tif", "EPSG:32617", "500451 4400000 509451 4394000");
    const std::string beyondY = scene.placed("beyondy.tif", "EPSG:32617", "500000 4399699 509000 4393699");
    // The same numbers as the first file in the neighbouring UTM zone: only the coordinate system
    // can be the reason to refuse it.
    const std::string otherSystem = scene.placed("other.tif", "EPSG:32618", "500000 4400000 509000 4394000");
    const std::string noKeys = folder.file("plain.tif");
    const std::string png = folder.file("scene.png");
    // Made from the PNG, which has no georeference to pass on, so the result is a valid TIFF
    // without a position.
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -b 1 '" + png + "' '" + noKeys + "'"));
    ASSERT_FALSE(first.empty() || atEdge.empty() || beyondX.empty() || beyondY.empty() || otherSystem.empty());
    const std::string listgeo = runCommand("listgeo '" + atEdge + "'").value_or("");
    EXPECT_NE(listgeo.find("32617"), std::string::npos) << listgeo;

    std::unique_ptr<MultispectralFileSet> set(holder.codec->createFileSet());
    // A refused first candidate leaves the set without a first file.
    EXPECT_EQ(set->addFileToSet(pathSpecifier(noKeys)), 2);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(png)), 3);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(folder.file("missing.tif"))), 3);
    EXPECT_EQ(set->numFiles(), 0);
    // The first accepted file is what later ones are measured against; the same kinds of bad file
    // are then tried again, now that the set has one.
    EXPECT_EQ(set->addFileToSet(pathSpecifier(first)), 1);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(atEdge)), 1);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(beyondX)), 2);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(beyondY)), 2);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(otherSystem)), 2);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(noKeys)), 2);
    EXPECT_EQ(set->addFileToSet(pathSpecifier(png)), 3);
    // Only accepted files take a place, so the indexes run without gaps over the two that were.
    ASSERT_EQ(set->numFiles(), 2);
    EXPECT_EQ(nativePath(*set->getFile(0)), first);
    EXPECT_EQ(nativePath(*set->getFile(1)), atEdge);
    EXPECT_EQ(set->getFile(2), nullptr);
    EXPECT_EQ(set->getFile(-1), nullptr);

    // The finder hands the accepted files out once, in order, and forwards check.
    FolderFinder chained(folder.path());
    MultispectralFindFile finder(set.get(), &chained);
    Pixa::FileSpecifier next;
    const Pixa::AsciiStringBuffer pattern("xxx");
    // The same specifier serves as the previous file and as the output, so the finder must keep
    // its own position.
    ASSERT_TRUE(finder.findNext(nullptr, next, pattern, next));
    EXPECT_EQ(nativePath(next), first);
    ASSERT_TRUE(finder.findNext(nullptr, next, pattern, next));
    EXPECT_EQ(nativePath(next), atEdge);
    EXPECT_FALSE(finder.findNext(nullptr, next, pattern, next));
    // Asked again after the end, the finder doesn't start over.
    EXPECT_FALSE(finder.findNext(nullptr, next, pattern, next));
    Pixa::FileSpecifier in = pathSpecifier("scene.png");
    Pixa::FileSpecifier out;
    EXPECT_TRUE(finder.check(nullptr, in, in, out));
    EXPECT_EQ(nativePath(out), png);
    EXPECT_EQ(chained.checks, 1);
    // With neither a set nor a chained finder, both calls simply answer false.
    MultispectralFindFile alone(nullptr, nullptr);
    EXPECT_FALSE(alone.findNext(nullptr, next, pattern, next));
    EXPECT_FALSE(alone.check(nullptr, in, in, out));
}

class MultispectralReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "GDAL or ImageMagick missing";
        // The session comes before the codec, and TearDown undoes them in the opposite order. Its
        // paging folder is separate from the one for the images.
        ASSERT_NE(Pixa::createSession(m_paging.path().c_str()), nullptr);
        m_holder = std::make_unique<CodecHolder>();
        ASSERT_TRUE(m_holder->codec);
    }
    void TearDown() override
    {
        // The codec has to go while the session it worked in still exists.
        m_holder.reset();
        Pixa::destroySession();
    }
    MsMultiFileFormatCodec* codec() { return m_holder->codec; }

    // The set made of the files, opened through a read descriptor on its first file.
    std::unique_ptr<MultispectralFileSet> makeSet(const std::vector<std::string>& paths)
    {
        // The caller owns the set. Finders get only a plain pointer to it, so the set must outlive
        // them. A refused file is reported with EXPECT, because ASSERT can't be used in a function
        // that returns a value.
        std::unique_ptr<MultispectralFileSet> set(codec()->createFileSet());
        for (const std::string& p : paths)
            EXPECT_EQ(set->addFileToSet(pathSpecifier(p)), 1) << p;
        return set;
    }

    TemporaryFolder m_paging;
    TemporaryFolder m_folder;
    std::unique_ptr<CodecHolder> m_holder;
};

TEST_F(MultispectralReadTest, LandsatBandsGiveThreeBucketsInBandOrder)
{
    Scene scene(m_folder);
    ASSERT_TRUE(scene.ok());
    const std::string prefix = "L71017033_03320020610_";
    // The code for the file name, the scene band (1-3) the pixels come from, and the cell size in
    // metres.
    struct Band {
        const char* code;
        int source;
        int cell;
    };
    // Listed out of order, as a user might pick them.
    const Band bands[] = {{"B80", 1, 15}, {"B61", 2, 60}, {"B10", 1, 30}, {"B70", 3, 30}, {"B20", 2, 30},
                          {"B62", 3, 60}, {"B30", 3, 30}, {"B40", 1, 30}, {"B50", 2, 30}};
    std::vector<std::string> paths;
    for (const Band& b : bands)
        paths.push_back(scene.band(prefix + b.code + ".TIF", b.source, b.cell));
    for (const std::string& p : paths)
        ASSERT_FALSE(p.empty());
    // Element 1 of GDAL's transform is the cell width. Checking it on the B61 file makes sure the
    // resampling took place before the bucket sizes below are relied on.
    const auto transform60 = gdalGeoTransform(paths[1]);
    ASSERT_EQ(transform60.size(), 6u);
    EXPECT_DOUBLE_EQ(transform60[1], 60);
    auto set = makeSet(paths);
    ASSERT_EQ(set->numFiles(), 9);
    MultispectralFindFile finder(set.get(), nullptr);
    Pixa::FileReadDescriptor descriptor(*set->getFile(0), codec(), &finder);
    ASSERT_EQ(descriptor.numFrames(), 9);
    ASSERT_EQ(descriptor.numFiles(), 9);

    // The descriptor's finder has handed its files out: a new one for a read file of our own.
    MultispectralFindFile again(set.get(), nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> file(codec()->openForRead(*set->getFile(0), &again));
    auto* ms = dynamic_cast<MsGeoTiffReadFile*>(file.get());
    ASSERT_TRUE(ms);
    EXPECT_TRUE(ms->isLandsat7());
    EXPECT_FALSE(ms->isIkonos());
    ASSERT_EQ(ms->numBuckets(), 3);
    // Frames come bucket by bucket and by band number within each, whatever the listing order. B70
    // therefore closes the first bucket, and B80, listed first, is the last frame.
    const char* order[] = {"B10", "B20", "B30", "B40", "B50", "B70", "B61", "B62", "B80"};
    const int bucketOf[] = {0, 0, 0, 0, 0, 0, 1, 1, 2};
    // Positions count in the order the files were listed: B10, B70, B20, B30, B40, B50.
    const int positionOf[] = {0, 2, 3, 4, 5, 1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(order[i]);
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(i));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->frameNumber(), i);
        // The caller owns each property returned, hence the unique_ptr. The kinds read in this
        // test are 10 for the band, 11 for the bucket and 9 for the reference name.
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> bandProperty(frame->getPropertyByKind(10));
        auto* band = dynamic_cast<Pixa::FormatCodecMultispectralBandName*>(bandProperty.get());
        ASSERT_TRUE(band);
        Pixa::FileSpecifier bandFile;
        band->getFile(bandFile);
        EXPECT_NE(nativePath(bandFile).find(std::string("_") + order[i] + ".TIF"), std::string::npos);
        EXPECT_EQ(band->getBand(), positionOf[i]);
        Pixa::StringBuffer bandName;
        band->getBandName(bandName);
        // Frames 0-4 are B10 to B50, with ids 18310 to 18314 in step with the frame number. The
        // other four are named one by one, because B70's id comes after those of B61 and B62 while
        // its frame comes before theirs.
        EXPECT_EQ(textOf(bandName), text(std::string(order[i]) == "B70"   ? 18317
                                         : std::string(order[i]) == "B61" ? 18315
                                         : std::string(order[i]) == "B62" ? 18316
                                         : std::string(order[i]) == "B80" ? 18318
                                                                          : 18310 + i));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> bucketProperty(frame->getPropertyByKind(11));
        auto* bucket = dynamic_cast<Pixa::FormatCodecMultispectralBucket*>(bucketProperty.get());
        ASSERT_TRUE(bucket);
        EXPECT_EQ(bucket->getBucketNumber(), bucketOf[i]);
        // Equal to the number of buckets: 3 in this set, 1 in the generic one below.
        EXPECT_EQ(bucket->getSecond(), 3);
        Pixa::StringBuffer bucketName;
        bucket->getBucketName(bucketName);
        EXPECT_EQ(textOf(bucketName), text(18300 + bucketOf[i]));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> reference(frame->getPropertyByKind(9));
        auto* referenceName = dynamic_cast<Pixa::FormatCodecStringProperty*>(reference.get());
        ASSERT_TRUE(referenceName);
        Pixa::StringBuffer value;
        referenceName->getValue(value);
        EXPECT_EQ(textOf(value), "L71017033_03320020610");
        EXPECT_EQ(frame->getPropertyByKind(12), nullptr);
        // Size and rows are the band file's as libtiff decodes it.
        const auto expected = libtiffRows(nativePath(bandFile));
        int height = 0;
        int width = 0;
        frame->getSize(height, width);
        ASSERT_EQ(size_t(height), expected.size());
        // All bands cover the same 9000 m, so the width follows from the cell: 300 at 30 m, 150 at
        // 60 m, 600 at 15 m.
        EXPECT_EQ(width, bucketOf[i] == 0 ? 300 : bucketOf[i] == 1 ? 150 : 600);
        const auto rows = frameRows(*frame);
        ASSERT_EQ(rows.size(), expected.size());
        // Compares as many bytes as libtiff's row holds; the codec's row must be at least that
        // long, and bytes beyond it are not looked at.
        for (size_t r = 0; r < rows.size(); ++r)
            ASSERT_TRUE(std::equal(expected[r].begin(), expected[r].end(), rows[r].begin())) << r;
    }
    EXPECT_EQ(file->openFrame(9), nullptr);
    EXPECT_EQ(file->openFrame(-1), nullptr);
}

TEST_F(MultispectralReadTest, BucketsByResolutionWithinTheTolerance)
{
    Scene scene(m_folder);
    ASSERT_TRUE(scene.ok());
    // 300 cells across: 0.0027 m more over the width is 9e-06 per cell, 0.0033 m is 1.1e-05.
    const std::string a = scene.placed("set01.tif", "EPSG:32617", "500000 4400000 509000 4394000");
    // Only the right edge moves, so the cell height stays the same and the width alone decides the
    // bucket. The limit lies between the two differences tried here.
    const std::string close = scene.placed("set02.tif", "EPSG:32617", "500000 4400000 509000.0027 4394000");
    const std::string far = scene.placed("set03.tif", "EPSG:32617", "500000 4400000 509000.0033 4394000");
    auto set = makeSet({a, close, far});
    MultispectralFindFile finder(set.get(), nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> file(codec()->openForRead(*set->getFile(0), &finder));
    auto* ms = dynamic_cast<MsGeoTiffReadFile*>(file.get());
    ASSERT_TRUE(ms);
    EXPECT_EQ(ms->setType(), Numbered);
    ASSERT_EQ(ms->numBuckets(), 2);
    EXPECT_EQ(ms->band(0).bucketIndex, 0);
    EXPECT_EQ(ms->band(1).bucketIndex, 0);
    // The file within the tolerance joins the first one's bucket as its second band; the other
    // opens a new bucket.
    EXPECT_EQ(ms->band(1).position, 1);
    EXPECT_EQ(ms->band(2).bucketIndex, 1);
    // Here the bucket at index 1 carries the number 2: index and number are different things.
    EXPECT_EQ(ms->bucket(1).bucketNumber, 2);
}

TEST_F(MultispectralReadTest, GenericSetOfThreeIsOneBucket)
{
    Scene scene(m_folder);
    ASSERT_TRUE(scene.ok());
    auto set = makeSet({scene.band("red.tif", 1), scene.band("green.tif", 2), scene.band("blue.tif", 3)});
    MultispectralFindFile finder(set.get(), nullptr);
    Pixa::FileReadDescriptor descriptor(*set->getFile(0), codec(), &finder);
    ASSERT_EQ(descriptor.numFrames(), 3);
    for (int i = 0; i < 3; ++i) {
        // getProperty answers for the frame chosen here, so this has to come first in each round.
        ASSERT_TRUE(descriptor.setFrame(i));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> band(descriptor.getProperty(10));
        auto* name = dynamic_cast<Pixa::FormatCodecMultispectralBandName*>(band.get());
        ASSERT_TRUE(name);
        // The band number counts from 0 while the name shown counts from 1: frame 0 is "Band 1".
        // The bucket below does the same, with number 0 and the name "Bucket 1".
        EXPECT_EQ(name->getBand(), i);
        Pixa::StringBuffer bandName;
        name->getBandName(bandName);
        EXPECT_EQ(textOf(bandName), "Band " + std::to_string(i + 1));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> bucket(descriptor.getProperty(11));
        auto* b = dynamic_cast<Pixa::FormatCodecMultispectralBucket*>(bucket.get());
        ASSERT_TRUE(b);
        EXPECT_EQ(b->getBucketNumber(), 0);
        EXPECT_EQ(b->getSecond(), 1);
        Pixa::StringBuffer bucketName;
        b->getBucketName(bucketName);
        EXPECT_EQ(textOf(bucketName), "Bucket 1");
        // The band file's own TIFF properties come along.
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> correlation(descriptor.getProperty(7));
        EXPECT_TRUE(correlation);
    }
}

TEST_F(MultispectralReadTest, IkonosMetadataWhereTheChainedFinderLocatesIt)
{
    Scene scene(m_folder);
    ASSERT_TRUE(scene.ok());
    // The panchromatic band has 15 m cells and the colour bands 30 m, and blue is listed last
    // although it is band 1.
    auto set = makeSet({scene.band("po_4711_pan_0.tif", 1, 15), scene.band("po_4711_red_0.tif", 1),
                        scene.band("po_4711_grn_0.tif", 2), scene.band("po_4711_blu_0.tif", 3)});
    const std::string metadata = "Company Information\r\nOrder Number: 4711\r\n\tAcquired: 2002-06-10\n";
    writeFile(m_folder.file("po_4711_metadata.txt"), metadata);
    for (bool located : {true, false}) {
        SCOPED_TRACE(located);
        // The second round searches a folder that was never made, so check answers false and the
        // set has to open without its metadata.
        FolderFinder chained(located ? m_folder.path() : m_folder.file("elsewhere"));
        MultispectralFindFile finder(set.get(), &chained);
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec()->openForRead(*set->getFile(0), &finder));
        auto* ms = dynamic_cast<MsGeoTiffReadFile*>(file.get());
        ASSERT_TRUE(ms);
        EXPECT_TRUE(ms->isIkonos());
        EXPECT_EQ(ms->setType(), Ikonos);
        // Opening asks for the metadata file exactly once, whether or not it is found.
        EXPECT_EQ(chained.checks, 1);
        // The metadata file counts as a file of the set but not as a frame: 4 bands and 1 text
        // make 5 files and 4 frames.
        EXPECT_EQ(file->numFiles(), located ? 5 : 4);
        ASSERT_EQ(file->numFrames(), 4);
        // Band order: PAN 0, BLU 1, GRN 2, RED 3; buckets panchromatic (0) then multispectral (1).
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(1));
        ASSERT_TRUE(frame);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> band(frame->getPropertyByKind(10));
        Pixa::StringBuffer bandName;
        dynamic_cast<Pixa::FormatCodecMultispectralBandName&>(*band).getBandName(bandName);
        // Frame 1 is the blue band, which shows the frames were sorted by band and not left in
        // listing order.
        EXPECT_EQ(textOf(bandName), text(18212));
        Pixa::StringBuffer name;
        loadResourceString(18113, name);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(frame->getProperty(name));
        if (!located) {
            EXPECT_EQ(property, nullptr);
            // Everything below needs the metadata property, which this round doesn't have.
            continue;
        }
        auto* metadataProperty = dynamic_cast<MsGeoTiffIkonosMetadataProperty*>(property.get());
        ASSERT_TRUE(metadataProperty);
        EXPECT_TRUE(metadataProperty->isLoaded());
        Pixa::StringBuffer value;
        metadataProperty->getValue(value);
        // The text comes back byte for byte, with its mixed line ends and its tab.
        EXPECT_EQ(textOf(value), metadata);
        Pixa::FileSpecifier where;
        EXPECT_TRUE(metadataProperty->getFile(where));
        EXPECT_EQ(nativePath(where), m_folder.file("po_4711_metadata.txt"));
        EXPECT_TRUE(codec()->supportsProperty(0, property.get()));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> reference(frame->getPropertyByKind(9));
        Pixa::StringBuffer referenceName;
        dynamic_cast<Pixa::FormatCodecStringProperty&>(*reference).getValue(referenceName);
        EXPECT_EQ(textOf(referenceName), "PO_4711");
    }
}

TEST_F(MultispectralReadTest, BandsThatCannotBeReadAreLeftOut)
{
    Scene scene(m_folder);
    ASSERT_TRUE(scene.ok());
    const std::string kept = scene.band("kept.tif", 1);
    const std::string vanishing = scene.band("vanishing.tif", 2);
    const std::string plain = m_folder.file("plain.tif");
    // One channel of the PNG saved as TIFF, so it can be read as an image but has no position.
    ASSERT_TRUE(PixaTest::runCommand("convert '" + m_folder.file("scene.png") + "' -channel R -separate '" + plain + "'"));
    auto set = makeSet({kept, vanishing});
    // Deleted only after the set accepted it, so the read file is the first to find it gone. It
    // still counts as a file but gives no frame.
    std::remove(vanishing.c_str());
    MultispectralFindFile finder(set.get(), nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> file(codec()->openForRead(*set->getFile(0), &finder));
    EXPECT_EQ(file->numFiles(), 2);
    EXPECT_EQ(file->numFrames(), 1);
    // A plain TIFF without a correlation gives no band either: a finder that hands it out.
    class ListFinder : public Pixa::FindFileInterface {
    public:
        std::vector<std::string> paths;
        size_t next = 0;
        bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer&,
                      Pixa::FileSpecifier& out) override
        {
            if (next >= paths.size())
                return false;
            out = pathSpecifier(paths[next++]);
            return true;
        }
        bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
                   Pixa::FileSpecifier&) override
        {
            return false;
        }
    } list;
    // Four files are offered and only kept.tif can become a band. The others are, in turn, without
    // a position, missing, and no TIFF.
    list.paths = {plain, kept, m_folder.file("missing.tif"), m_folder.file("scene.png")};
    std::unique_ptr<Pixa::ReadImageFileInterface> listed(codec()->openForRead(pathSpecifier(kept), &list));
    EXPECT_EQ(listed->numFiles(), 4);
    EXPECT_EQ(listed->numFrames(), 1);
    // Without a finder no file is handed out, so there are no bands even though the file named is
    // a good one.
    std::unique_ptr<Pixa::ReadImageFileInterface> none(codec()->openForRead(pathSpecifier(kept)));
    EXPECT_EQ(none->numFrames(), 0);
    EXPECT_EQ(none->openFrame(0), nullptr);
    // A copy made from an open one lists the same bands.
    std::unique_ptr<Pixa::ReadImageFileInterface> copy(codec()->openForReadFrom(*listed));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->numFrames(), 1);
    // Copying a read file without bands still gives an object and not null.
    std::unique_ptr<Pixa::ReadImageFileInterface> emptyCopy(codec()->openForReadFrom(*none));
    EXPECT_TRUE(emptyCopy);
}

TEST(MultispectralModule, CodecLifetimeAndAnswers)
{
    EXPECT_EQ(multispectralCodecCount(), 1);
    EXPECT_EQ(getMultispectralCodec(1), nullptr);
    EXPECT_EQ(getMultispectralCodec(-1), nullptr);
    MsMultiFileFormatCodec* codec = getMultispectralCodec(0);
    ASSERT_TRUE(codec);
    EXPECT_EQ(getMultispectralCodec(0), codec);
    // An index out of range releases nothing: the next call returns the same codec.
    releaseMultispectralCodec(5);
    EXPECT_EQ(getMultispectralCodec(0), codec);
    Pixa::FormatCodecApiVersionInterface* version = getMultispectralCodecApiVersion(0);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->majorVersion(), 2);
    EXPECT_EQ(version->minorVersion(), 0);
    EXPECT_EQ(getMultispectralCodecApiVersion(1), nullptr);
    EXPECT_TRUE(codec->isLateProbe());
    EXPECT_TRUE(codec->usesCompanionFiles());
    EXPECT_TRUE(codec->isMultispectral());
    EXPECT_TRUE(codec->supportsFeature(0));
    EXPECT_TRUE(codec->supportsFeature(3));
    EXPECT_FALSE(codec->supportsFeature(5));
    EXPECT_EQ(codec->accessModes(), 1);
    int major = 0;
    int minor = 0;
    int build = 0;
    codec->getCodecVersion(major, minor, build);
    // The three parts are packed into one number to compare them at once; 1, 0 and 510, for
    // instance, make 10510.
    EXPECT_EQ(major * 10000 + minor * 1000 + build, 10510);
    EXPECT_EQ(codec->numFormatTexts(), 2);
    Pixa::StringBuffer name;
    codec->getFormatText(1, name);
    EXPECT_EQ(textOf(name), text(18104));
    auto* geoTiff = dynamic_cast<MsGeoTiffFormatCodec*>(codec);
    ASSERT_TRUE(geoTiff);
    EXPECT_TRUE(geoTiff->getPropertyName(100, name));
    EXPECT_EQ(textOf(name), text(18113));
    EXPECT_EQ(codec->supportsProperty(0, nullptr), false);
    // Not one of the codec table's codecs.
    for (int i = 0; i < getFormatCodecCount(); ++i) {
        Pixa::ImageFormatCodec* listed = getFormatCodec(i);
        // A table entry may be null, so it is tested before it is asked.
        EXPECT_FALSE(listed && listed->isMultispectral()) << i;
    }
    releaseMultispectralCodec(-1);
    // Releases the codec so that the first round below starts without one.
    releaseMultispectralCodec(0);

    // Two first callers at once get the one codec.
    for (int round = 0; round < 20; ++round) {
        MsMultiFileFormatCodec* seen[2] = {};
        std::thread a([&] { seen[0] = getMultispectralCodec(0); });
        std::thread b([&] { seen[1] = getMultispectralCodec(0); });
        a.join();
        b.join();
        ASSERT_TRUE(seen[0]);
        ASSERT_EQ(seen[0], seen[1]);
        // Released in each round so that the next two threads again race to create it.
        releaseMultispectralCodec(0);
    }
    releaseFormatCodecs(-1);
}

}  // namespace
