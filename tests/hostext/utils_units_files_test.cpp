// The utilities' unit codes and names, files and folders, the assertion boxes and the
// sibling product's absence.
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/host_services.h"
#include "host/drdb/hooks.h"
#include "host/drpxsobj/hooks.h"
#include "host/drpxsobj/pxs_utils.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/registry/registry_info.h"
#include "platform/directories.h"
#include "platform/temp_files.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using hostexttest::HostExtTest;

// Made before the fixture's members, so that they can hold the instance.
struct WithUtils {
    WithUtils() { VexiUtils::create(); }
};

// Construction order matters: HostExtTest first, then WithUtils, which creates the instance, then
// the utils member, which dereferences it. The reference is dead once TearDown has destroyed the
// instance.
class UtilsTest : public HostExtTest, WithUtils {
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so the host services live inside the
        // environment the base provides.
        HostExtTest::SetUp();
        VexiHostApplicationServices::create();
    }
    void TearDown() override
    {
        VexiHostApplicationServices::destroy();
        VexiUtils::destroy();
        // The refusal is a platform-wide switch that tests here turn on and leave on. Resetting it
        // in TearDown also covers a test that an ASSERT ended early.
        platform::failTempFiles(false);
        HostExtTest::TearDown();
    }
    VexiUtils& utils = *VexiUtils::instance();
};

// The module's settings keys, which its start-up would read: the setting-up step is the
// application's own, reached as a member of the application class.
struct SettingsStep : VexiAppDbx {
    // Naming the member through the derived class satisfies protected access, while the pointer's
    // type belongs to the class that declares it. It can therefore be applied to the real
    // application object, and no SettingsStep is ever made.
    static auto step() { return &SettingsStep::initAutoLoadRegistryInfo; }
};
// Call this before using userRegistryInfo, as the tests that read or write ErrorMode do.
void readModuleSettings() { (vexiIbApp()->*SettingsStep::step())(); }

// Host insertion unit, definition unit.
constexpr int kUnitPairs[][2] = {{1, 5}, {2, 6}, {3, 8}, {4, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 9}, {9, 10}, {10, 7}};

TEST_F(UtilsTest, UnitCodesMapBothWays)
{
    // The first ten codes are numbered differently on the two sides, so both directions are
    // checked: host 1 gives definition 5, which is inches, and definition 5 gives host 1 again.
    for (const auto& [host, def] : kUnitPairs) {
        EXPECT_EQ(VexiUtils::drDbToDefUnits(DrDb::UnitsValue(host)), def) << host;
        EXPECT_EQ(VexiUtils::defToDrDbUnits(DrDbRasterImageDef::Units(def)), host) << def;
    }
    // From 11 to 20 both numberings agree, so the code passes through unchanged.
    for (int code = 11; code <= 20; ++code) {
        EXPECT_EQ(VexiUtils::drDbToDefUnits(DrDb::UnitsValue(code)), code);
        EXPECT_EQ(VexiUtils::defToDrDbUnits(DrDbRasterImageDef::Units(code)), code);
    }
    // Codes outside 1 to 20 give 0 in each of the four conversions. The values cover zero, the
    // first code past the end, a negative one and one far out.
    for (int unmapped : {0, 21, -1, 1000}) {
        EXPECT_EQ(VexiUtils::drDbToDefUnits(DrDb::UnitsValue(unmapped)), 0) << unmapped;
        EXPECT_EQ(VexiUtils::defToDrDbUnits(DrDbRasterImageDef::Units(unmapped)), 0) << unmapped;
        EXPECT_EQ(VexiUtils::defToPixaUnits(DrDbRasterImageDef::Units(unmapped)), 0) << unmapped;
        EXPECT_EQ(VexiUtils::pixaToDefUnits(Pixa::FormatCodecCorrelation::Units(unmapped)), 0) << unmapped;
    }
    // Unlike the host's codes, the Pixa codes equal the definition codes over the whole range,
    // with no reordering.
    for (int code = 1; code <= 20; ++code) {
        EXPECT_EQ(VexiUtils::defToPixaUnits(DrDbRasterImageDef::Units(code)), code);
        EXPECT_EQ(VexiUtils::pixaToDefUnits(Pixa::FormatCodecCorrelation::Units(code)), code);
    }
}

TEST_F(UtilsTest, ConvertsThroughTheHostsConverter)
{
    // 2 inches at 25.4 mm each are 50.8 mm.
    EXPECT_DOUBLE_EQ(utils.convertValue(2.0, DrDbRasterImageDef::kInch, DrDbRasterImageDef::kMillimeter), 50.8);
    // The overload for host units has to reach the same converter: 3 feet are 36 inches.
    EXPECT_DOUBLE_EQ(utils.convertValue(3.0, DrDb::kUnitsFeet, DrDb::kUnitsInches), 36.0);
    // "Light Year" reaches the converter as "Light_Year".
    EXPECT_NEAR(utils.convertValue(1.0, DrDbRasterImageDef::kLightYears, DrDbRasterImageDef::kKilometer),
                9.4607304725808e12, 1e3);
    // A failed conversion hands the value back as it came, so 2.0 stays 2.0. A caller cannot tell
    // this from a conversion between equal units.
    hosttest::failUnitConversion();
    EXPECT_EQ(utils.convertValue(2.0, DrDbRasterImageDef::kInch, DrDbRasterImageDef::kMillimeter), 2.0);
    EXPECT_EQ(utils.convertValue(2.0, DrDbRasterImageDef::kNone, DrDbRasterImageDef::kMillimeter), 2.0);
}

TEST_F(UtilsTest, UnitNamesAreTheModulesPlurals)
{
    // Ordered by definition code less one, not by host code: code 5 is at index 4, "Inches".
    const char* const plurals[] = {"Millimeters", "Centimeters", "Meters",      "Kilometers", "Inches",
                                   "Feet",        "Yards",       "Miles",       "Microinches", "Mils",
                                   "Angstroms",   "Nanometers",  "Microns",     "Decimeters", "Dekameters",
                                   "Hectometers", "Gigameters",  "Astronomical Units", "Light Years", "Parsecs"};
    for (int code = 1; code <= 20; ++code) {
        VexiRmCString text;
        // The last argument picks the source of the name: false takes the module's own plural,
        // true the text that the host gives for the same code.
        EXPECT_STREQ(utils.unitsToString(DrDbRasterImageDef::Units(code), text, false), plurals[code - 1]);
        char host[128];
        PXSUtils::getUserScaleText(host, code);
        EXPECT_STREQ(utils.unitsToString(DrDbRasterImageDef::Units(code), text, true), host);
    }
    VexiRmCString text;
    // A host unit has to be mapped to its definition code first. Host code 1 read directly as a
    // definition code would come out as "Millimeters".
    EXPECT_STREQ(utils.unitsToString(DrDb::kUnitsInches, text, false), "Inches");
    // No units: the host application's default.
    const int defaults = VexiHostApplicationServices::service()->defaultUnits();
    // The expected text is built from whatever default the service reports, so the test does not
    // depend on a particular unit. The service exists because SetUp created it.
    VexiRmCString expected;
    utils.unitsToString(DrDbRasterImageDef::Units(defaults), expected, false);
    EXPECT_STREQ(utils.unitsToString(DrDbRasterImageDef::kNone, text, false), static_cast<const char*>(expected));
}

TEST_F(UtilsTest, PixelsAndDrawingLengthsFollowTheWorkingDrawing)
{
    // With no drawing yet there is no unit to convert from, so the length comes back as it is and
    // the pixel size is ignored: 10.0 stays 10.0, not 20.
    EXPECT_EQ(utils.drftToPixels(10.0, 0.5, DrDbRasterImageDef::kMillimeter), 10.0);
    EXPECT_EQ(utils.pixelsToDrft(7, 0.5, DrDbRasterImageDef::kMillimeter), 7.0);
    hostexttest::TestDrawing drawing;
    drawing.db->setInsunits(DrDb::kUnitsInches);
    // 1 inch is 25.4 mm, 0.5 mm pixels.
    EXPECT_DOUBLE_EQ(utils.drftToPixels(1.0, 0.5, DrDbRasterImageDef::kMillimeter), 50.8);
    // 127 pixels of 0.2 mm are 25.4 mm, which is 1 inch.
    EXPECT_DOUBLE_EQ(utils.pixelsToDrft(127, 0.2, DrDbRasterImageDef::kMillimeter), 1.0);
    // This form is told the unit of the length and leaves the drawing's inches aside: 2 feet are
    // 24 inches, and at 3 inches a pixel that makes 8 pixels. The next check runs the same numbers
    // backwards.
    EXPECT_DOUBLE_EQ(utils.drftToPixels(2.0, DrDbRasterImageDef::kFoot, 3.0, DrDbRasterImageDef::kInch), 8.0);
    EXPECT_DOUBLE_EQ(utils.pixelsToDrft(8, DrDbRasterImageDef::kFoot, 3.0, DrDbRasterImageDef::kInch), 2.0);
}

TEST_F(UtilsTest, CreatesEveryFolderOfAPath)
{
    namespace fs = std::filesystem;
    const std::string base = file("made");
    // Both kinds of slash separate folders, and the doubled one must not count as a folder with an
    // empty name.
    const std::string path = base + "\\a/b\\\\c";
    platform::clearDirectoryRequests();
    EXPECT_TRUE(utils.createDirectory(VexiRmCString(path.c_str())));
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    EXPECT_TRUE(utils.createDirectory(VexiRmCString(path.c_str()))) << "existing folders count as made";

    // A network path keeps its server as the root; there are no shares here, so the walk
    // fails but asks for every folder.
    platform::clearDirectoryRequests();
    EXPECT_FALSE(utils.createDirectory(VexiRmCString("\\\\server\\a\\b")));
    // The log shows that the server itself is never asked for, and that the refusal of the first
    // folder does not stop the request for the second.
    EXPECT_EQ(platform::directoryRequests(), (std::vector<std::string>{"\\\\server\\a", "\\\\server\\a\\b"}));

    // A relative path starts below its first folder, as a drive would.
    const fs::path previous = fs::current_path();
    fs::current_path(file(""));
    // Made by hand because the walk takes the first part as given: for "a/b/c" it creates a/b and
    // then a/b/c, but not a.
    ASSERT_TRUE(fs::create_directory("a"));
    EXPECT_TRUE(utils.createDirectory(VexiRmCString("a/b/c")));
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(previous);
    platform::clearDirectoryRequests();
}

TEST_F(UtilsTest, ReadOnlyFoldersAreThoseWithoutRoomForATemporaryFile)
{
    namespace fs = std::filesystem;
    const std::string folder = file("writable");
    fs::create_directory(folder);
    // The answer comes from trying to create a temporary file in the folder, not from reading its
    // permissions, so the probe has to be cleaned up again.
    EXPECT_FALSE(utils.isDirectoryReadOnly(VexiRmCString(folder.c_str())));
    EXPECT_TRUE(fs::is_empty(folder)) << "the probe file is deleted";
    // A folder that does not exist cannot take the probe file either, so it counts as read-only.
    EXPECT_TRUE(utils.isDirectoryReadOnly(VexiRmCString(file("missing").c_str())));
    // Root writes where modes forbid it: the platform's refusal stands for the mode.
    platform::failTempFiles(true);
    // The same folder was writable a moment ago, so the platform's refusal alone turns the answer
    // round.
    EXPECT_TRUE(utils.isDirectoryReadOnly(VexiRmCString(folder.c_str())));
}

TEST_F(UtilsTest, TemporaryNamesLeaveNoFileBehind)
{
    namespace fs = std::filesystem;
    const std::string folder = file("temp");
    fs::create_directory(folder);
    VexiRmCString name;
    // A number of 0 asks for a name not yet in use, and a result of 0 means success.
    EXPECT_EQ(utils.generateTempFileName(name, VexiRmCString(folder.c_str()), VexiRmCString("VXI"), 0), 0);
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // prefix.
    EXPECT_EQ(std::string(name).rfind(folder + "/VXI", 0), 0u) << name;
    // The name is not reserved: the caller gets a path with no file behind it and has to create
    // the file itself.
    EXPECT_FALSE(fs::exists(static_cast<const char*>(name)));

    // No folder: the system's, named by $TMPDIR.
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("TMPDIR", folder.c_str(), 1);
    EXPECT_EQ(utils.generateTempFileName(name, VexiRmCString(""), VexiRmCString("VXI"), 0), 0);
    EXPECT_EQ(std::string(name).rfind(folder + "/VXI", 0), 0u) << name;
    EXPECT_TRUE(fs::is_empty(folder));

    // No system folder: the assertion, off by default, and -13.
    setenv("TMPDIR", file("nowhere").c_str(), 1);
    EXPECT_EQ(utils.generateTempFileName(name, VexiRmCString(""), VexiRmCString("VXI"), 0), eInvalidTempDir);
    // An unset variable is not the same as an empty one, so it is removed again when it was not
    // there before.
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    platform::failTempFiles(true);
    // A good folder in which no file can be created gives the same result as a missing one.
    EXPECT_EQ(utils.generateTempFileName(name, VexiRmCString(folder.c_str()), VexiRmCString("VXI"), 0),
              eInvalidTempDir);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST_F(UtilsTest, ATemporaryNameFollowsTheFolderPartOfTheNameGiven)
{
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    // Resolved through symbolic links, because the current folder is reported in that form and the
    // last row compares against it.
    const std::string here = fs::canonical(file("")).string();
    fs::create_directory(here + "/sub");
    fs::current_path(here);
    // The expected part ends in its separator, in the style of the input: a name given with
    // backslashes keeps them.
    const struct {
        std::string folder;
        std::string into;  // where the name lands
    } cases[] = {
        {"sub", "sub/"},                            // a folder is used whole
        {here + "/sub", here + "/sub/"},
        {here + "/sub/image.tif", here + "/sub/"},  // a file (a URL's local copy): its folder
        {here + "\\sub\\image.tif", here + "\\sub\\"},
        {"image.tif", here + "/"},                  // no folder part: the current folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        VexiRmCString name;
        ASSERT_EQ(utils.generateTempFileName(name, VexiRmCString(c.folder.c_str()), VexiRmCString("VXI"), 0), 0);
        const std::string made(name);
        EXPECT_EQ(made.rfind(c.into + "VXI", 0), 0u) << made;
        // No separator may follow the expected part, or the name would lie in some deeper folder.
        EXPECT_EQ(made.find_first_of("/\\", c.into.size()), std::string::npos) << made;
        EXPECT_FALSE(fs::exists(made));
    }
    EXPECT_TRUE(fs::is_empty(here + "/sub"));

    // A number of the caller's only names the file: a file of that name is left alone.
    std::FILE* kept = std::fopen((here + "/sub/VXI1A.TMP").c_str(), "wb");
    ASSERT_NE(kept, nullptr);
    std::fclose(kept);
    VexiRmCString name;
    // A number other than 0 is written into the name in hexadecimal, 0x1A as "1A", and the name is
    // given even though the file exists.
    ASSERT_EQ(utils.generateTempFileName(name, VexiRmCString("sub"), VexiRmCString("VXI"), 0x1A), 0);
    EXPECT_STREQ(name, "sub/VXI1A.TMP");
    // The deletion that clears up after a number of 0 must not run here, or it would remove a file
    // that the caller owns.
    EXPECT_TRUE(fs::exists(here + "/sub/VXI1A.TMP"));

    // A current folder that cannot be told: the assertion and -13.
    readModuleSettings();
    // With ErrorMode at 1 the assertion shows its box, so the test can tell by the text which
    // failure was met.
    ASSERT_TRUE(vexiIbApp()->userRegistryInfo()->writeRegistryInt("Settings", "ErrorMode", 1));
    fs::create_directory(here + "/gone");
    // The process stands in the folder while it is removed, so the system can no longer name the
    // current folder.
    fs::current_path(here + "/gone");
    fs::remove(here + "/gone");
    platform::clearMessageBoxes();
    platform::scriptMessageBoxAnswers({IDIGNORE});
    name = "unchanged";
    EXPECT_EQ(utils.generateTempFileName(name, VexiRmCString("image.tif"), VexiRmCString("VXI"), 0), eInvalidTempDir);
    // Put back before the checks, so that a failing ASSERT cannot leave the process in a removed
    // folder.
    fs::current_path(previous);
    EXPECT_STREQ(name, "unchanged");
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Just the start is compared, as the date and line that follow change with the source.
    EXPECT_EQ(boxes[0].text.rfind("Error getting curent directory\nFile: VexiUtils\n", 0), 0u) << boxes[0].text;
}

// Host services that count the URL questions they are asked.
struct CountingServices : DrHostAppServices {
    bool isURL(const char* name) const override
    {
        // The method is const, hence the mutable counter. The real answer still comes from the
        // base class.
        ++asked;
        return DrHostAppServices::isURL(name);
    }
    mutable int asked = 0;
};

TEST_F(UtilsTest, UrlsAndTheirLocalCopies)
{
    CountingServices counting;
    DrHostAppServices* host = s_pServices;
    // The global points at a local object, so it must be restored before the test returns. No
    // ASSERT stands in between that could skip this.
    s_pServices = &counting;
    EXPECT_TRUE(utils.isURL("ecwp://server/image.ecw"));
    EXPECT_TRUE(utils.isURL("see ecwp://server"));
    EXPECT_EQ(counting.asked, 0);
    // The search is case-sensitive: the capitals fall through to the host, which says no. With the
    // http address that makes two questions.
    EXPECT_FALSE(utils.isURL("ECWP://server/image.ecw"));
    EXPECT_TRUE(utils.isURL("http://server/image.tif"));
    EXPECT_EQ(counting.asked, 2);
    s_pServices = host;

    VexiRmCString local("unchanged");
    // A name that is not a URL gives an error code and leaves the output as it was.
    EXPECT_EQ(utils.getInetTempFileName("/plain/name.tif", local), 20048);
    EXPECT_STREQ(local, "unchanged");
    const std::string source = file("source.tif");
    std::FILE* made = std::fopen(source.c_str(), "wb");
    std::fputs("image", made);
    std::fclose(made);
    EXPECT_EQ(utils.getInetTempFileName(("file://" + source).c_str(), local), Drft::eOk);
    EXPECT_FALSE(local.IsEmpty());
    // The host's own error code comes back to the caller unchanged.
    hosttest::failTransfer(72);
    EXPECT_EQ(utils.getInetTempFileName(("file://" + source).c_str(), local), 72);
}

TEST_F(UtilsTest, NoSiblingSurveyingProduct)
{
    DrGePoint3d point(1, 2, 3);
    EXPECT_EQ(utils.cogoIsLoaded(), 0);
    EXPECT_EQ(utils.getCogoPoint3(1, point), VexiUtils::kCogoNotAvailable);
    EXPECT_EQ(utils.getCogoPoint4(1, point), VexiUtils::kCogoNotAvailable);
    // The caller's point must survive both failed lookups.
    EXPECT_EQ(point, DrGePoint3d(1, 2, 3));
}

TEST_F(UtilsTest, AssertionBoxesFollowTheErrorModeSetting)
{
    readModuleSettings();
    VexiRegistryInfo* settings = vexiIbApp()->userRegistryInfo();
    ASSERT_NE(settings, nullptr);
    // The setting does not exist yet, so the assertion stores its default of 0, shows no box and
    // returns -1.
    EXPECT_EQ(VexiIbAssertFailed(VexiRmCString("0"), VexiRmCString("message"), "file.cpp", "Jan 1 2026", 7), -1);
    // The fallback of 99 would come back if nothing had been stored, so 0 proves that the value
    // was written.
    EXPECT_EQ(settings->getRegistryInt("Settings", "ErrorMode", 99, false), 0) << "the default is written";
    EXPECT_TRUE(platform::shownMessageBoxes().empty());

    ASSERT_TRUE(settings->writeRegistryInt("Settings", "ErrorMode", 1));
    // The answers are used up in order, one for each box, and each call returns the answer to its
    // own box.
    platform::scriptMessageBoxAnswers({IDABORT, IDRETRY, IDIGNORE});
    EXPECT_EQ(VexiIbAssertFailed(VexiRmCString("x > 0"), VexiRmCString("message"), "file.cpp", "Jan 1 2026", 7),
              IDABORT);
    EXPECT_EQ(VexiIbAssertMessage(VexiRmCString(""), "other.cpp", "Feb 2 2026", -3), IDRETRY);
    EXPECT_EQ(VexiIbAssertMessage(VexiRmCString("m"), "f", "d", 0), IDIGNORE);
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "Assert: x > 0");
    EXPECT_EQ(boxes[0].text, "message\nFile: file.cpp\nDate: Jan 1 2026\nLine: 7");
    EXPECT_EQ(boxes[0].style, 0x12u);
    EXPECT_EQ(boxes[1].caption, "Assert");
    // An empty message drops its whole line, so the text begins with the file. The message form
    // also has no expression for the caption.
    EXPECT_EQ(boxes[1].text, "File: other.cpp\nDate: Feb 2 2026\nLine: -3");

    // Retry goes on as ignore without a debugger: the error path's result, the process alive.
    platform::scriptMessageBoxAnswers({IDRETRY, IDIGNORE});
    platform::failTempFiles(true);
    VexiRmCString name;
    for (int answer = 0; answer < 2; ++answer)
        EXPECT_EQ(utils.generateTempFileName(name, VexiRmCString(file("").c_str()), VexiRmCString("V"), 0),
                  eInvalidTempDir);
    // The log was not cleared: three boxes from above and two from the loop, so the loop's first
    // is at index 3.
    ASSERT_EQ(platform::shownMessageBoxes().size(), 5u);
    EXPECT_EQ(platform::shownMessageBoxes()[3].caption, "Assert: 0");
    EXPECT_EQ(platform::shownMessageBoxes()[3].text.rfind("Unable to create temp file\nFile: VexiUtils\n", 0), 0u);
}

TEST_F(UtilsTest, AbortEndsTheHostThroughItsAbort)
{
    readModuleSettings();
    VexiRegistryInfo* settings = vexiIbApp()->userRegistryInfo();
    // Without this no box would appear, the abort answer would go unused and the process would
    // live on.
    ASSERT_TRUE(settings->writeRegistryInt("Settings", "ErrorMode", 1));
    const std::string folder = file("");
    // The statement runs in a child process, so the scripted answer and the refused files do not
    // reach this one. The child must die with "VexiUtils" in its error output.
    EXPECT_DEATH(
        {
            platform::scriptMessageBoxAnswers({IDABORT});
            platform::failTempFiles(true);
            VexiRmCString name;
            VexiUtils::instance()->generateTempFileName(name, VexiRmCString(folder.c_str()), VexiRmCString("V"), 0);
        },
        "VexiUtils");
}

}  // namespace
