/*
 * Checks what the host's services object tells its callers about state, colours, folders, files,
 * progress meters, project paths and URLs, and then the host's text resources and unit conversion.
 * The fixture's tests share one pattern: they write into the answers record and read the effect
 * back through s_pServices, including the null a caller gets when a service is set to be absent.
 * The record and the log of meter calls are shared by the tests, so the fixture resets the answers
 * before and after each one and clears the log before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/units.h"
#include "host/testkit/hosttest.h"
#include "platform/modules.h"
#include "tests/support/fixture_files.h"

namespace {

class Services : public testing::Test {
protected:
    void SetUp() override
    {
        hosttest::resetServicesAnswers();
        hosttest::clearMeterCalls();
    }
    void TearDown() override { hosttest::resetServicesAnswers(); }
    // A reference to the shared record, not a copy, so a value set in the middle of a test shows
    // in the next call to the services.
    hosttest::ServicesAnswers& answers = hosttest::servicesAnswers();
    DrHostAppServices* services = s_pServices;
};

TEST_F(Services, StateAndInternalsShareOneSettingAndMayBeAbsent)
{
    ASSERT_NE(services, nullptr);
    ASSERT_NE(services->stateObject(), nullptr);
    ASSERT_NE(services->internalServices(), nullptr);
    EXPECT_EQ(services->stateObject()->query(0), 0);
    EXPECT_EQ(services->stateObject()->query(1), 0);
    // Both settings go on together, so modeQuery(1) staying 0 below shows that the internals
    // answer number 0 as the state object does, but not number 1.
    answers.progressSuppressed = 1;
    answers.realTimeDisplay = 1;
    EXPECT_NE(services->stateObject()->query(0), 0);
    EXPECT_NE(services->internalServices()->modeQuery(0), 0);
    EXPECT_NE(services->stateObject()->query(1), 0);
    EXPECT_EQ(services->internalServices()->modeQuery(1), 0);
    EXPECT_EQ(services->cancelQuery(1), 0);
    answers.cancelled = 1;
    EXPECT_EQ(services->cancelQuery(1), 1);
    // Either object may be missing while the services themselves are there, so a null has to be
    // expected from each call.
    answers.noStateObject = answers.noInternals = true;
    EXPECT_EQ(services->stateObject(), nullptr);
    EXPECT_EQ(services->internalServices(), nullptr);
}

TEST_F(Services, StateColoursAndPaletteAreOneTable)
{
    const std::uint32_t* palette = services->colorPalette();
    ASSERT_NE(palette, nullptr);
    const DrHostState* state = services->stateObject();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(state->colorOfIndex(i), palette[i]) << i;
    struct Known {
        int index;
        std::uint32_t rgb;
    };
    for (Known known : {Known{0, 0x000000}, Known{1, 0xFF0000}, Known{2, 0xFFFF00},
                        Known{3, 0x00FF00}, Known{5, 0x0000FF}, Known{7, 0xFFFFFF},
                        Known{10, 0xFF0000}, Known{11, 0xFF8080}, Known{12, 0xCC0000},
                        Known{90, 0x00FF00}, Known{170, 0x0000FF}, Known{255, 0xFFFFFF}})
        EXPECT_EQ(palette[known.index], known.rgb) << known.index;
    // Stops at 254 because each step also reads the next entry. The lowest byte is enough to show
    // the order if the entries are greys, whose three parts are equal.
    for (int grey = 250; grey < 255; ++grey)
        EXPECT_LT(palette[grey] & 0xFF, palette[grey + 1] & 0xFF);
    // An index past the table gives 0, which is also the colour of index 0, so the result alone
    // does not tell a bad index from black.
    EXPECT_EQ(state->colorOfIndex(256), 0u);
    answers.noPalette = true;
    EXPECT_EQ(services->colorPalette(), nullptr);
}

TEST_F(Services, TempFolderStaysWithinTheGivenLength)
{
    // Set without a slash at its end: these 13 characters come back as 14, with the slash added
    // and the terminator not counted.
    answers.tempFolder = "/scratch/here";
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(services->tempFolder(260, buffer), 14);
    EXPECT_STREQ(buffer, "/scratch/here/");
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(services->tempFolder(15, buffer), 14);  // exactly room for the terminator
    std::memset(buffer, 'x', sizeof buffer);
    // The two results count differently: on success the length leaves out the terminator, on
    // failure it includes it. So 14 with room for 15 is a success and 15 with room for 14 a
    // failure, and a result not below the given length means the buffer was too small.
    EXPECT_EQ(services->tempFolder(14, buffer), 15);  // one short: the length it needs
    // A failed call leaves an empty string and not a cut-off path; the x after it shows that no
    // part of the path was written.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    answers.tempFolder.clear();
    char system[260];
    ASSERT_GT(services->tempFolder(260, system), 0);
    EXPECT_EQ(system[std::strlen(system) - 1], '/');
}

TEST_F(Services, FindFileLooksAsNamedThenInSupportFoldersWithinTheLength)
{
    PixaTest::TemporaryFolder folder;
    std::ofstream(folder.file("site.tif")) << "x";
    std::filesystem::create_directory(folder.file("maps"));
    std::ofstream(folder.file("maps/other.tif")) << "x";
    char found[260];
    EXPECT_EQ(services->findFile(found, 260, folder.file("site.tif").c_str(), nullptr, 4), Drft::eOk);
    EXPECT_EQ(std::string(found), folder.file("site.tif"));
    // No support folders are set yet, so a bare name is not found, and the path left in the buffer
    // by the call before is emptied.
    EXPECT_EQ(services->findFile(found, 260, "site.tif", nullptr, 4), Drft::eKeyNotFound);
    EXPECT_EQ(found[0], '\0');
    // The folder that does not exist comes first, to show that the search passes over it and goes
    // on to the next.
    answers.supportFolders = {"/nonexistent", folder.path()};
    EXPECT_EQ(services->findFile(found, 260, "site.tif", nullptr, 4), Drft::eOk);
    EXPECT_EQ(std::string(found), folder.file("site.tif"));
    // A backslash in the name asked for works as a folder separator, and the path found comes back
    // with a forward slash.
    EXPECT_EQ(services->findFile(found, 260, "maps\\other.tif", nullptr, 4), Drft::eOk);
    EXPECT_EQ(std::string(found), folder.file("maps/other.tif"));

    const int room = int(folder.file("site.tif").size());  // one short of the terminator
    // Larger than the room the call is told of, so the x at small[room] would catch a write past
    // the stated length.
    char small[300];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(services->findFile(small, room, "site.tif", nullptr, 4), Drft::eInvalidInput);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[room], 'x');
    EXPECT_EQ(services->findFile(small, room + 1, "site.tif", nullptr, 4), Drft::eOk);
}

TEST_F(Services, ProgressMetersAreRecordedOrAbsent)
{
    DrHostProgressMeter* meter = services->newProgressMeter();
    ASSERT_NE(meter, nullptr);
    meter->setLimit(10);
    meter->start("Processing image");
    meter->step();
    meter->stop();
    delete meter;
    // Read after the delete, since the delete is itself the fifth call in the log.
    const std::vector<hosttest::MeterCall> calls = hosttest::meterCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].call, "setLimit");
    EXPECT_EQ(calls[0].value, 10);
    EXPECT_EQ(calls[1].text, "Processing image");
    EXPECT_EQ(calls[4].call, "delete");
    // One meter made all the calls, so they carry the same mark; with several meters at work it
    // would tell their calls apart.
    for (const hosttest::MeterCall& call : calls)
        EXPECT_EQ(call.meter, calls[0].meter);
    answers.noProgressMeter = true;
    EXPECT_EQ(services->newProgressMeter(), nullptr);
}

TEST_F(Services, ProjectPathsComeAsHostStrings)
{
    auto* db = reinterpret_cast<DrDbDatabase*>(&answers);  // only a key
    answers.projectOf[db] = "Survey";
    answers.projectFolders["Survey"] = {"/data/images", "/data/more"};
    DrHostProjectPaths* projects = services->projectPaths();
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->projectName(nullptr), nullptr);
    char* name = projects->projectName(db);
    ASSERT_STREQ(name, "Survey");
    ASSERT_EQ(projects->searchPathCount(name), 2);
    char** paths = projects->searchPaths(name);
    EXPECT_STREQ(paths[1], "/data/more");
    // What the caller was given is released in parts: first each string, while the array that
    // points to them is still there, then the array, and last the name.
    for (int i = 0; i < 2; ++i)
        drutDelString(paths[i]);
    projects->releaseSearchPaths(paths);
    projects->releaseProjectName(name);
    EXPECT_EQ(projects->searchPaths("Other"), nullptr);
    answers.noProjectPaths = true;
    EXPECT_EQ(services->projectPaths(), nullptr);
}

TEST_F(Services, UrlsFoldersAndWorkingDrawing)
{
    // The scheme is matched in any case, and file: counts as a URL although it names a local file;
    // a plain path and a null do not count.
    EXPECT_TRUE(services->isURL("HTTP://host/a.tif"));
    EXPECT_TRUE(services->isURL("file:///tmp/a.tif"));
    EXPECT_FALSE(services->isURL("/tmp/a.tif"));
    EXPECT_FALSE(services->isURL(nullptr));
    const char* local = nullptr;
    // Zero means that no local file is known for the URL; the answer becomes non-zero once the
    // table of answers has an entry for it.
    EXPECT_EQ(services->getLocalFileOfUrl("http://host/a.tif", local), 0);
    answers.localFilesOfUrls["http://host/a.tif"] = "/cache/a.tif";
    EXPECT_NE(services->getLocalFileOfUrl("http://host/a.tif", local), 0);
    EXPECT_STREQ(local, "/cache/a.tif");
    answers.roamableRoot = "/home/u/roam";
    EXPECT_STREQ(services->roamableRootFolder(), "/home/u/roam");
    // An empty setting does not give an empty folder: the services fall back on a default path of
    // their own.
    answers.roamableRoot.clear();
    EXPECT_NE(std::string(services->roamableRootFolder()).find("/Planora"), std::string::npos);
    EXPECT_EQ(services->workingDatabase(), nullptr);
    answers.workingDatabase = reinterpret_cast<DrDbDatabase*>(&answers);
    EXPECT_EQ(services->workingDatabase(), answers.workingDatabase);
    alignas(16) char storage[64];
    auto& graph = *reinterpret_cast<DrDbXrefGraph*>(storage);  // only passed through
    answers.xrefGraphStatus = Drft::eOk;
    EXPECT_EQ(services->internalServices()->fillXrefGraph(graph, nullptr), Drft::eOk);
}

TEST(HostResources, ProgressTextsComeFromTheHostCatalogue)
{
    HINSTANCE host = drdbResourceHandle();
    ASSERT_NE(host, nullptr);
    for (UINT id : {10022u, 10065u}) {
        char text[255];
        // LoadStringA returns the number of characters copied, so 0 would mean that the catalogue
        // has no text for the id.
        EXPECT_GT(LoadStringA(host, id, text, 255), 0) << id;
    }
}

TEST(DrutCvUnit, ConvertsOverTheOneUnitTable)
{
    struct Case {
        const char* from;
        const char* to;
        double value, expected;
    };
    // Besides plain factors, such as 2 feet to 24 inches, the cases show that unit names match in
    // any case and that a space and an underscore in them are the same.
    for (const Case& c : {Case{"Inch", "Millimeter", 1, 25.4}, Case{"Foot", "Inch", 2, 24},
                          Case{"Meter", "Centimeter", 1.5, 150}, Case{"millimeter", "METER", 1000, 1},
                          Case{"Light_Year", "Parsec", 1, 9.4607304725808e15 / 3.0856775814913673e16},
                          Case{"Light Year", "Light_Year", 3, 3}}) {
        double result = 1.0;
        ASSERT_EQ(drutCvUnit(c.value, c.from, c.to, &result), RTNORM) << c.from;
        // The tolerance grows with the value: 150 may be off by 1.5e-10, which a fixed limit would
        // make too strict for large results or too loose for small ones.
        EXPECT_NEAR(result, c.expected, 1e-12 * c.expected) << c.from << " " << c.to;
    }
    for (int code = 1; code <= 20; ++code) {
        ASSERT_NE(drdbUnit(code), nullptr);
        // Comparing the addresses shows that a name leads back to the very entry it came from, so
        // no two codes share a name.
        EXPECT_EQ(drdbUnitNamed(drdbUnit(code)->name), drdbUnit(code));
    }
    EXPECT_STREQ(drdbUnit(1)->name, "Millimeter");
    EXPECT_EQ(drdbUnit(0), nullptr);
    EXPECT_EQ(drdbUnit(21), nullptr);
    // Set to a value the conversion would not give, so that the check after the unknown unit shows
    // a failed call leaves the result alone.
    double result = 1.0;
    EXPECT_EQ(drutCvUnit(5, "Cubit", "Meter", &result), RTERROR);
    EXPECT_EQ(result, 1.0);
    // The forced failure is used up by one call: the first conversion below fails and the same one
    // right after it succeeds.
    hosttest::failUnitConversion();
    EXPECT_EQ(drutCvUnit(5, "Meter", "Meter", &result), RTERROR);
    EXPECT_EQ(drutCvUnit(5, "Meter", "Meter", &result), RTNORM);
    EXPECT_EQ(result, 5.0);
}

}  // namespace
