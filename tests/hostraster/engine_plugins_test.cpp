// Reader plug-ins on QR80_PLUGIN_PATH: a test plug-in serves the tiles of TIFFs made by
// ImageMagick at the level the width chooses, and the engine's images of them equal
// libtiff's pixels; plug-ins go before the built-in readers; files that are no plug-in
// are skipped with their reason; a tile that fails fails the read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "test_paths.h"
#include "host/qr80/qr80.h"
#include "host/testkit/hosttest.h"
#include "platform/modules.h"
#include "tests/hostraster/engine_pictures.h"
#include "tests/hostraster/tiff_oracle.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using enginetest::Bytes;
using PixaTest::runCommand;

// Drives file reading through plug-in modules found in a folder that each test fills and names in
// the environment. A scan picks up the modules, a descriptor opened on a TIFF chooses its reader,
// and images or row readers from that descriptor pull the tiles, which are compared with libtiff's
// own decoding. The environment must be set before the rescan, and a descriptor keeps the reader
// it was opened with, so a changed path shows only in new ones. Descriptors, images and row
// readers may each keep a module loaded, which is why the order of release matters.
PixaTest::SharedFixture g_plugged("hostraster-plugins", [](const std::string& folder) {
    auto file = [&](const std::string& name) { return "'" + folder + "/" + name + "'"; };
    // 300 x 200: tiles of 128 leave part tiles on the right and at the bottom.
    return runCommand("/usr/bin/convert -size 300x200 gradient:red-navy -fill yellow -draw 'circle 150,100 190,150' "
                      "-fill black -draw 'line 0,0 299,199' -depth 8 -type TrueColor " + file("rgb.tif")) &&
           runCommand("/usr/bin/convert " + file("rgb.tif") + " -colorspace Gray -type Grayscale " + file("gray.tif"));
});

// Writes the bytes into a new regular file. A symbolic link would not do in its place, because the
// scan refuses links.
bool copyFile(const std::string& from, const std::string& to)
{
    return PixaTest::writeFileBytes(to, PixaTest::readFileBytes(from));
}

// Gives each test a folder of its own with one working plug-in, whose name a_reader.so sorts
// before the files a test adds.
class EnginePlugins : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be in place before usePath, which makes the engine look at the folder
        // again.
        ASSERT_TRUE(copyFile(QR80_TEST_PLUGIN, plugins.file("a_reader.so")));
        usePath(plugins.path());
    }
    void TearDown() override
    {
        ::unsetenv("QR80_PLUGIN_PATH");
        ::unsetenv("QRTEST_FAIL_TILE");
        // Scans again after the variable is gone, so that the engine stops using this test's
        // folder, which is deleted only after TearDown when the fixture object is destroyed.
        hosttest::rescanEnginePlugins();
        EXPECT_EQ(hosttest::liveEngineImages(), 0);
        EXPECT_EQ(hosttest::liveEngineFilters(), 0);
    }

    static void usePath(const std::string& path)
    {
        ::setenv("QR80_PLUGIN_PATH", path.c_str(), 1);
        // Setting the variable is not enough by itself; the rescan makes the engine take up the
        // new path.
        hosttest::rescanEnginePlugins();
    }

    PixaTest::TemporaryFolder plugins;
};

// libtiff's pixels of every 2^level-th pixel of every 2^level-th row.
std::vector<std::uint8_t> libtiffAtLevel(const std::string& path, int level, QrSize& size)
{
    QrSize full;
    const std::vector<std::uint8_t> all = rastertest::libtiffRgba(path, full);
    // Rounds up, so a part step at the edge still gives a pixel. At level 3, 300 x 200 becomes
    // (299 >> 3) + 1 = 38 by (199 >> 3) + 1 = 25.
    size = {((full.width - 1) >> level) + 1, ((full.height - 1) >> level) + 1};
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x) {
            // Shifting back stays inside the full picture: at level 3 the last column is 37 << 3 =
            // 296, below 300.
            const std::uint8_t* p = &all[4 * (size_t(y << level) * size_t(full.width) + size_t(x << level))];
            out.insert(out.end(), p, p + 4);
        }
    return out;
}

TEST_F(EnginePlugins, APlugInServesTheTilesOfATiffAsLibtiffReadsIt)
{
    for (const char* name : {"rgb.tif", "gray.tif"}) {
        const std::string path = g_plugged.file(name);
        std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(path.c_str(), 0, 0));
        ASSERT_TRUE(desc && desc->isValid()) << name;
        EXPECT_STREQ(desc->typeName(), "TESTTIFF") << "plug-ins go before the built-in readers";
        EXPECT_EQ(desc->size(), (QrSize{300, 200}));
        // The gray file is served as one byte a pixel and the colour file as four. Both are
        // compared as RGBA, since coloursOf looks gray values up through the image's space.
        const bool gray = std::string(name) == "gray.tif";
        EXPECT_EQ(desc->pixTyp(), gray ? qrPixTyp8 : qrPixTypRgba);
        std::unique_ptr<QrImg> image(desc->image());
        ASSERT_TRUE(image);
        QrSize size;
        EXPECT_EQ(enginetest::coloursOf(image->reader()).rgba, libtiffAtLevel(path, 0, size)) << name;
    }
}

TEST_F(EnginePlugins, TheWidthChoosesTheLevel)
{
    const std::string path = g_plugged.file("rgb.tif");
    std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(path.c_str(), 0, 0));
    ASSERT_TRUE(desc && desc->isValid());
    // Levels 300, 150, 75 and 38 wide: the coarsest at least as wide as asked.
    const std::map<std::int32_t, int> levelOf = {{-1, 0}, {301, 0}, {300, 0}, {151, 0}, {100, 1}, {75, 2}, {10, 3}};
    // Width 100 gives level 1, because 150 is wide enough and 75 is not, while 75 itself still
    // gets level 2. Width 10 stops at 38, the coarsest level, and 301 falls back to the full
    // picture, as -1 does.
    for (auto [width, level] : levelOf) {
        std::unique_ptr<QrImg> image(desc->image(width));
        ASSERT_TRUE(image) << width;
        QrSize size;
        const std::vector<std::uint8_t> want = libtiffAtLevel(path, level, size);
        EXPECT_EQ(image->size(), size) << width;
        EXPECT_EQ(enginetest::coloursOf(image->reader()).rgba, want) << width;
    }
    // A built-in reader keeps one resolution whatever the width.
    usePath("");
    // A new descriptor is needed, as the one above was opened through the plug-in and stays with
    // it.
    std::unique_ptr<QrFileDesc> builtIn(qrFileDescConstructor2(path.c_str(), 0, 0));
    EXPECT_STREQ(builtIn->typeName(), "TIFF");
    std::unique_ptr<QrImg> whole(builtIn->image(100));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (QrSize{300, 200}));
}

TEST_F(EnginePlugins, ATileThatFailsFailsTheRead)
{
    // Tile 4 is the second of the second row of tiles (three a row).
    ::setenv("QRTEST_FAIL_TILE", "4", 1);
    // The tile to fail is named in the environment before the file is opened. Counted from 0,
    // tiles 0 to 2 cover rows 0 to 127 and tile 4 covers columns 128 to 255 of the band below.
    std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(g_plugged.file("rgb.tif").c_str(), 0, 0));
    ASSERT_TRUE(desc && desc->isValid());
    std::unique_ptr<Qrf> rows(desc->newReader());
    ASSERT_TRUE(rows);
    // The first band has no failing tile, so its 128 rows arrive, and the very next row is the
    // first that needs tile 4.
    for (int y = 0; y < 128; ++y)
        ASSERT_NE(rows->getNextRow(), nullptr) << y;
    EXPECT_EQ(rows->getNextRow(), nullptr);
    EXPECT_EQ(rows->getNextRow(), nullptr) << "no row of a band left half read";
    EXPECT_FALSE(rows->isValid());
    // Making the image succeeds, since the failure shows only when pixels are asked for. Even row
    // 0, whose own tiles are good, is then null.
    std::unique_ptr<QrImg> image(desc->image());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->row(0), nullptr);
}

TEST_F(EnginePlugins, FilesThatAreNoPlugInsAreSkippedWithTheirReason)
{
    ASSERT_TRUE(copyFile(QR80_TEST_PLUGIN_NO_ANALYZER, plugins.file("b_no_analyzer.so")));
    ASSERT_TRUE(copyFile(QR80_TEST_PLUGIN_NO_IDENTIFY, plugins.file("c_no_identify.so")));
    ASSERT_TRUE(copyFile(QR80_TEST_PLUGIN_NULL_ANALYZER, plugins.file("d_null_analyzer.so")));
    ASSERT_TRUE(PixaTest::writeFileBytes(plugins.file("e_notes.txt"), Bytes{'h', 'i', '\n'}));
    // The link points to the working plug-in, so only its being a link can be the reason for
    // refusal.
    ASSERT_EQ(::symlink(QR80_TEST_PLUGIN, plugins.file("f_link.so").c_str()), 0);
    ASSERT_EQ(::mkdir(plugins.file("g_folder").c_str(), 0700), 0);
    // Taken before anything asks for the plug-ins. The count of one more below relies on the scan
    // in SetUp not having loaded a_reader.so yet.
    const int modulesBefore = platform::liveModuleCount();
    // Four entries, the second of them empty. The empty one must leave no trace in the list, while
    // the relative and the unreadable folder are each reported with a reason.
    usePath("relative/plugins::" + plugins.path() + ":/nonexistent-plugins");
    const std::vector<hosttest::EnginePlugin> found = hosttest::enginePlugins();
    std::map<std::string, std::string> reasons;
    for (const hosttest::EnginePlugin& p : found)
        reasons[p.file] = p.loaded ? "loaded " + p.service : p.reason;
    const std::map<std::string, std::string> want = {
        {"relative/plugins", "not an absolute folder"},
        {plugins.file("a_reader.so"), "loaded QR Test File Service"},
        {plugins.file("b_no_analyzer.so"), "exports no newQrFileAnalyzer"},
        {plugins.file("c_no_identify.so"), "exports no moduleIdentify"},
        {plugins.file("d_null_analyzer.so"), "made no analyzer"},
        {plugins.file("e_notes.txt"), "cannot be loaded"},
        {plugins.file("f_link.so"), "not a regular file"},
        {plugins.file("g_folder"), "not a regular file"},
        {"/nonexistent-plugins", "cannot be read"},
    };
    EXPECT_EQ(reasons, want);
    // The map would hide a file reported twice, so the length of the list is checked as well. It
    // also guards the call to front below.
    ASSERT_EQ(found.size(), want.size());
    EXPECT_EQ(found.front().file, "relative/plugins") << "folders in the order of the path, files by name";
    // Only the plug-in stays loaded, as long as something of it lives.
    EXPECT_EQ(platform::liveModuleCount(), modulesBefore + 1);
    std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(g_plugged.file("gray.tif").c_str(), 0, 0));
    EXPECT_STREQ(desc->typeName(), "TESTTIFF");
    usePath("");
    EXPECT_EQ(platform::liveModuleCount(), modulesBefore + 1) << "the descriptor holds its plug-in";
    // The image is made while the descriptor lives but read only after the descriptor is gone, so
    // by then the image alone keeps the module loaded. Releasing the image must bring the count
    // back to where it began.
    std::unique_ptr<QrImg> image(desc->image());
    desc.reset();
    ASSERT_TRUE(image);
    EXPECT_NE(image->row(199), nullptr) << "an image over the file reads it through the plug-in";
    image.reset();
    EXPECT_EQ(platform::liveModuleCount(), modulesBefore);
}

}  // namespace
