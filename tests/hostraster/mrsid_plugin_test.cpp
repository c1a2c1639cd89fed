// The MrSID reader plug-in as the raster engine loads it from QR80_PLUGIN_PATH, and as a
// module bound by its two exports: identification, levels chosen by width, the tile grid
// (over level sizes that are multiples of 128 and that are not) and its byte counts,
// tiles equal to the kit's decode of their windows (and the generation 3 forge's own
// picture), the attributes, refused images and files, and readers used from several
// threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.h"
#include "host/qr80/qr80.h"
#include "host/qr80/qr_plugin.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"
#include "tests/support/fixture_files.h"
#include "tests/support/mrsid/sid_fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

// Besides the shared MrSID files, a gray 512 x 384 image whose level 0 is a multiple of
// 128 wide and high, levels 1 and 2 only wide (256 x 192, 128 x 96), level 3 neither
// (64 x 48).
PixaTest::SharedFixture g_sid("hostraster-mrsid", [](const std::string& folder) {
    PixaTest::Mg3Planes planes(512, 384, 1);
    for (std::int32_t y = 0; y < 384; ++y)
        for (std::int32_t x = 0; x < 512; ++x)
            planes.at(0, x, y) = (x / 3 + y / 5 + ((x / 64 + y / 64) & 1) * 90) & 255;
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 3;
    return SidFixtures::writeAll(folder) &&
           PixaTest::writeFileBytes(folder + "/mg3-gray-512.sid", PixaTest::forgeMg3Image(planes, recipe).bytes);
});

// The plug-in's module, loaded as the engine loads it.
struct Module {
    Module() : handle(::dlopen(QRSIDRD80_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        identify = reinterpret_cast<QrModuleIdentifyFn>(::dlsym(handle, "moduleIdentify"));
        newAnalyzer = reinterpret_cast<QrNewFileAnalyzerFn>(::dlsym(handle, "newQrFileAnalyzer"));
    }
    ~Module()
    {
        if (handle)
            ::dlclose(handle);
    }
    void* handle;
    QrModuleIdentifyFn identify = nullptr;
    QrNewFileAnalyzerFn newAnalyzer = nullptr;
};

class SidPlugin : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.identify && module.newAnalyzer) << ::dlerror();
        analyzer.reset(module.newAnalyzer());
        ASSERT_TRUE(analyzer);
    }

    // An opened reader of the fixture file, with the file object it reads.
    struct OpenReader {
        std::unique_ptr<QrFileObject> file;
        std::unique_ptr<QrFileReader> reader;
    };
    OpenReader openReader(const std::string& name)
    {
        OpenReader r;
        r.file = std::make_unique<QrFileObject>(g_sid.file(name).c_str());
        r.reader.reset(analyzer->createReader(r.file.get()));
        if (r.reader) {
            EXPECT_EQ(r.reader->open(0), 1);
        }
        return r;
    }

    static std::int32_t attribute(QrFileReader& reader, std::int32_t tag)
    {
        std::int32_t value = -12345;
        EXPECT_EQ(reader.getAttribute(tag, &value), 1) << tag;
        return value;
    }

    static std::int32_t chooseWidth(QrFileReader& reader, std::int32_t width)
    {
        return reader.setAttribute(256, &width);
    }

    // Each tile of the grid over the level chosen (ceil(size / 128) tiles each way) is the
    // kit's decode of its window, colour 0 past the level's edges, every fourth byte of an
    // RGB tile 0xFF; the tile after the grid is refused.
    static void expectTilesOfLevel(QrFileReader& reader, const std::string& path, std::int32_t level)
    {
        const std::int32_t samples = attribute(reader, 277);
        const std::int32_t width = attribute(reader, 256), height = attribute(reader, 257);
        const std::int32_t across = (width + 127) / 128, down = (height + 127) / 128;
        // The kit's decode of the whole level: its windows are the tiles' windows.
        const std::vector<std::uint8_t> kit = SidFixtures::kitWindow(path, level, 0, 0, width, height);
        std::vector<std::uint8_t> tile(size_t(samples) * 16384);
        for (std::int32_t t = 0; t < across * down; ++t) {
            ASSERT_EQ(reader.readTile(std::uint32_t(t), tile.data()), 1) << t;
            const std::int32_t x0 = (t % across) * 128, y0 = (t / across) * 128;
            for (std::int32_t y = 0; y < 128; ++y)
                for (std::int32_t x = 0; x < 128; ++x) {
                    const size_t at = (size_t(y) * 128 + size_t(x)) * size_t(samples);
                    const bool inside = x0 + x < width && y0 + y < height;
                    const size_t from =
                        inside ? (size_t(y0 + y) * size_t(width) + size_t(x0 + x)) * size_t(samples) : 0;
                    for (std::int32_t s = 0; s < samples; ++s) {
                        const std::uint8_t want = s == 3 ? 0xFF : inside ? kit[from + size_t(s)] : 0;
                        ASSERT_EQ(tile[at + size_t(s)], want) << "tile " << t << " x " << x << " y " << y;
                    }
                }
        }
        EXPECT_EQ(reader.readTile(std::uint32_t(across * down), tile.data()), 0);
    }

    Module module;
    std::unique_ptr<QrFileAnalyzer> analyzer;
};

TEST_F(SidPlugin, ExportsAndAnalyzerAnswers)
{
    EXPECT_STREQ(module.identify(0), "QR Image File Service");
    EXPECT_STREQ(module.identify(1), "QR Image File Reader");
    EXPECT_EQ(module.identify(2), nullptr);
    EXPECT_EQ(module.identify(-1), nullptr);
    EXPECT_STREQ(analyzer->getTypeName(), "SID");
    EXPECT_STREQ(analyzer->getReaderName(), "Mr. SID Reader");
    const char* const* extensions = analyzer->getExtensions();
    ASSERT_TRUE(extensions && extensions[0]);
    EXPECT_STREQ(extensions[0], "sid");
    EXPECT_EQ(extensions[1], nullptr);
    EXPECT_TRUE(analyzer->getNotice() && *analyzer->getNotice());
    for (std::int32_t code : {16893, 16903})
        EXPECT_EQ(analyzer->supportsCode(code, 0), 1) << code;
    for (std::int32_t code : {0, 16892, 16894, 256})
        EXPECT_EQ(analyzer->supportsCode(code, 0), 0) << code;
}

TEST_F(SidPlugin, IdentifiesMrSidFilesOnlyAndRefusesReadersOfOthers)
{
    const std::map<std::string, std::int32_t> answers = {
        {"g2-gray.sid", 2}, {"g2-rgb.sid", 2}, {"mg3-gray.sid", 2}, {"mg3-rgb.sid", 2}, {"mg3-rgbk.sid", 2},
        {"junk.sid", 0},    {"cut.sid", 0},    {"mg3-rgb.rgba", 0}, {"absent.sid", 0}};
    for (const auto& [name, answer] : answers) {
        QrFileObject file(g_sid.file(name).c_str());
        EXPECT_EQ(analyzer->identifyFile(&file, 0), answer) << name;
        std::unique_ptr<QrFileReader> reader(analyzer->createReader(&file));
        EXPECT_EQ(reader != nullptr, answer == 2) << name;
    }
}

TEST_F(SidPlugin, OpenLevelsGridAndAttributes)
{
    for (const std::string& name : SidFixtures::names()) {
        SCOPED_TRACE(name);
        auto [file, reader] = openReader(name);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->open(1), 0);
        const bool gray = name.find("gray") != std::string::npos;
        const std::int32_t samples = gray ? 1 : 4;
        EXPECT_EQ(attribute(*reader, 277), samples);
        EXPECT_EQ(attribute(*reader, 258), 8);
        // Before a level: no size and no tile.
        EXPECT_EQ(attribute(*reader, 256), 0);
        std::vector<std::uint8_t> tile(size_t(samples) * 16384, 0x11);
        EXPECT_EQ(reader->readTile(0, tile.data()), 0);
        // Refused selections change nothing.
        EXPECT_EQ(chooseWidth(*reader, 0), 0);
        std::int32_t any = 300;
        EXPECT_EQ(reader->setAttribute(257, &any), 0);
        EXPECT_EQ(attribute(*reader, 256), 0);

        // Width asked -> width and height of the level chosen.
        // Levels 400 x 284, 200 x 142, 100 x 71 and 50 x 36 (35.5 rounded up), and doubled
        // above level 0.
        const std::array<std::array<std::int32_t, 3>, 7> levels = {{{-1, 400, 284},
                                                                     {400, 400, 284},
                                                                     {120, 200, 142},
                                                                     {100, 100, 71},
                                                                     {50, 50, 36},
                                                                     {40, 50, 36},
                                                                     {600, 800, 568}}};
        for (const auto& [wanted, width, height] : levels) {
            ASSERT_EQ(chooseWidth(*reader, wanted), 1) << wanted;
            EXPECT_EQ(attribute(*reader, 256), width) << wanted;
            EXPECT_EQ(attribute(*reader, 257), height) << wanted;
        }
        // A width no doubling reaches stops at the largest level that stays in 32 bits.
        ASSERT_EQ(chooseWidth(*reader, INT32_MAX), 0) << "a grid of more tiles than any image has is refused";
        EXPECT_EQ(attribute(*reader, 256), 800) << "a refused width keeps the level";

        ASSERT_EQ(chooseWidth(*reader, -1), 1);
        std::uint32_t* counts = nullptr;
        ASSERT_EQ(reader->getAttribute(279, &counts), 1);
        ASSERT_TRUE(counts);
        for (int i = 0; i < 4 * 3; ++i)
            EXPECT_EQ(counts[i], std::uint32_t(samples) * 16384) << i;
        const char* compression = nullptr;
        ASSERT_EQ(reader->getAttribute(259, &compression), 1);
        EXPECT_STREQ(compression, "UNCOMPRESSED");
        EXPECT_EQ(attribute(*reader, 274), 0);
        EXPECT_EQ(attribute(*reader, 322), 128);
        EXPECT_EQ(attribute(*reader, 323), 128);
        EXPECT_EQ(attribute(*reader, 16884), 0);
        std::int32_t untouched = 77;
        EXPECT_EQ(reader->getAttribute(16907, &untouched), 1);
        EXPECT_EQ(untouched, 77);
        EXPECT_EQ(reader->getAttribute(278, &untouched), 0);
        EXPECT_EQ(untouched, 77);
        // The extra sample of RGB tiles (TIFF tag 338): 1.
        EXPECT_EQ(reader->getAttribute(338, &untouched), gray ? 0 : 1);
        EXPECT_EQ(untouched, gray ? 77 : 1);
        // Tiles past the 4 x 3 grid are refused and leave the buffer alone.
        std::fill(tile.begin(), tile.end(), 0x11);
        EXPECT_EQ(reader->readTile(12, tile.data()), 0);
        EXPECT_EQ(tile[0], 0x11);
    }
}

// Every tile of a level equals the kit's decode of its window; the part of a tile past
// the level's edges keeps colour 0, and every fourth byte of an RGB tile is 0xFF.
TEST_F(SidPlugin, TilesAreTheKitsWindows)
{
    for (const std::string& name : SidFixtures::names()) {
        for (std::int32_t wanted : {-1, 120, 50}) {
            SCOPED_TRACE(name + " width " + std::to_string(wanted));
            auto [file, reader] = openReader(name);
            ASSERT_TRUE(reader);
            ASSERT_EQ(chooseWidth(*reader, wanted), 1);
            expectTilesOfLevel(*reader, g_sid.file(name), wanted == -1 ? 0 : wanted == 120 ? 1 : 3);
        }
    }
}

// The grid holds ceil(size / 128) tiles each way: exactly size / 128 where a level's
// size is a multiple of 128, one more for the part tile otherwise.
TEST_F(SidPlugin, TheGridCoversEachLevelExactly)
{
    struct Case {
        const char* name;
        std::int32_t wanted, level, width, height;
    };
    for (const Case& c : {Case{"mg3-gray-512.sid", -1, 0, 512, 384}, Case{"mg3-gray-512.sid", 200, 1, 256, 192},
                          Case{"mg3-gray-512.sid", 128, 2, 128, 96}, Case{"mg3-gray-512.sid", 50, 3, 64, 48},
                          Case{"g2-rgb.sid", 400, 0, 400, 284}, Case{"g2-rgb.sid", 80, 2, 100, 71}}) {
        SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(c.wanted));
        auto [file, reader] = openReader(c.name);
        ASSERT_TRUE(reader);
        ASSERT_EQ(chooseWidth(*reader, c.wanted), 1);
        EXPECT_EQ(attribute(*reader, 256), c.width);
        EXPECT_EQ(attribute(*reader, 257), c.height);
        expectTilesOfLevel(*reader, g_sid.file(c.name), c.level);
    }
}

// Through the engine: the plug-in on QR80_PLUGIN_PATH goes first, and the engine's image
// of the generation 3 RGB file equals the forge's own picture.
TEST_F(SidPlugin, TheEngineReadsTheForgesPictureThroughThePlugIn)
{
    PixaTest::TemporaryFolder plugins;
    ASSERT_TRUE(PixaTest::writeFileBytes(plugins.file("qrsidrd80.so"), PixaTest::readFileBytes(QRSIDRD80_MODULE)));
    ::setenv("QR80_PLUGIN_PATH", plugins.path().c_str(), 1);
    hosttest::rescanEnginePlugins();
    {
        std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(g_sid.file("mg3-rgb.sid").c_str(), 0, 0));
        ASSERT_TRUE(desc && desc->isValid());
        EXPECT_STREQ(desc->typeName(), "SID");
        EXPECT_EQ(desc->size(), (QrSize{400, 284}));
        std::unique_ptr<QrImg> image(desc->image());
        ASSERT_TRUE(image);
        EXPECT_EQ(enginetest::coloursOf(image->reader()).rgba, PixaTest::readFileBytes(g_sid.file("mg3-rgb.rgba")));
        std::unique_ptr<QrImg> reduced(desc->image(120));
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->size(), (QrSize{200, 142}));
        std::unique_ptr<QrFileDesc> other(qrFileDescConstructor2(g_sid.file("junk.sid").c_str(), 0, 0));
        EXPECT_FALSE(other && other->isValid() && std::string(other->typeName()) == "SID");
    }
    ::unsetenv("QR80_PLUGIN_PATH");
    hosttest::rescanEnginePlugins();
    EXPECT_EQ(hosttest::liveEngineImages(), 0);
}

// Four bands of RGBK have no conversion to RGB: every tile answers 0 and stays 0xFF.
TEST_F(SidPlugin, RgbkImagesAnswerNoTile)
{
    auto [file, reader] = openReader("mg3-rgbk.sid");
    ASSERT_TRUE(reader);
    ASSERT_EQ(attribute(*reader, 277), 4);
    ASSERT_EQ(chooseWidth(*reader, -1), 1);
    std::vector<std::uint8_t> tile(4 * 16384, 0x11);
    EXPECT_EQ(reader->readTile(9, tile.data()), 0);
    EXPECT_EQ(std::count(tile.begin(), tile.end(), 0xFF), std::ptrdiff_t(tile.size()));
}

// Two readers decode on two threads while a third reader is made (registering the
// transformers again): each decodes what it decodes alone.
TEST_F(SidPlugin, ReadersOnThreads)
{
    auto decodeAll = [this](const std::string& name, std::vector<std::vector<std::uint8_t>>& tiles) {
        auto [file, reader] = openReader(name);
        if (!reader || chooseWidth(*reader, -1) != 1)
            return;
        const std::int32_t samples = attribute(*reader, 277);
        for (std::uint32_t t = 0; t < 4 * 3; ++t) {
            std::vector<std::uint8_t> tile(size_t(samples) * 16384);
            if (reader->readTile(t, tile.data()) != 1)
                return;
            tiles.push_back(std::move(tile));
        }
    };
    std::vector<std::vector<std::uint8_t>> alone[2], threaded[2];
    decodeAll("g2-rgb.sid", alone[0]);
    decodeAll("mg3-gray.sid", alone[1]);
    ASSERT_EQ(alone[0].size(), 12u);
    ASSERT_EQ(alone[1].size(), 12u);
    std::thread first([&] { decodeAll("g2-rgb.sid", threaded[0]); });
    std::thread second([&] { decodeAll("mg3-gray.sid", threaded[1]); });
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(openReader("mg3-rgb.sid").reader);
    first.join();
    second.join();
    EXPECT_EQ(threaded[0], alone[0]);
    EXPECT_EQ(threaded[1], alone[1]);
}

}  // namespace
