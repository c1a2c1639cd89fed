/*
 * Checks when launching a document hands the file to the shell and when it shows a message box
 * instead. Each test makes its files, calls launchDocument() and then looks at the requests and
 * boxes the platform layer has recorded. The shell's result can be scripted beforehand, which lets
 * its failures be tried one by one. A return of 1 means the shell accepted the file; a 0 comes
 * with exactly one box giving the reason.
 */
#include "hostext/framework/vexi/vexi.h"

#include "tests/hostext/hostext_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using hostexttest::catalogueText;
using hostexttest::expectedMessage;
using hostexttest::HostExtTest;

class LaunchDocument : public HostExtTest {
protected:
    // A plain document, readable and not executable.
    std::string document(const std::string& name)
    {
        const std::string path = file(name);
        // The stream is a temporary, so the file is written and closed before its mode is set.
        std::ofstream(path) << "report";
        ::chmod(path.c_str(), 0644);
        return path;
    }

    std::string alertFor(const std::string& path, unsigned reason)
    {
        return expectedMessage(14018, {path}) + "\n" + catalogueText(reason);
    }
};

TEST_F(LaunchDocument, TheShellOpensARegularFile)
{
    // The space and the percent sign must reach the shell unchanged.
    const std::string path = document("plan 100%.txt");
    EXPECT_EQ(Vexi::launchDocument(path.c_str()), 1);
    const auto requests = platform::shellRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].verb, "open");
    EXPECT_EQ(requests[0].file, path);
    EXPECT_EQ(requests[0].parameters, "");
    EXPECT_EQ(requests[0].folder, "");
    EXPECT_EQ(requests[0].show, SW_SHOWNORMAL);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());

    // Results above 32 count as success, by the convention of ShellExecute; the table below
    // includes 32 itself as a failure.
    platform::scriptShellResult(40);
    EXPECT_EQ(Vexi::launchDocument(path.c_str()), 1);
}

TEST_F(LaunchDocument, AShellFailureShowsItsReason)
{
    // The name looks like a FormatMessage insert and must still appear literally in the alert.
    const std::string path = document("scan%1!s!.tif");
    const struct {
        int result;
        unsigned reason;
    } cases[] = {{0, 14073}, {8, 14073}, {2, 14038}, {3, 14038}, {5, 14001},
                 {26, 14084}, {27, 14070}, {31, 14070}, {32, 14088}, {11, 14088}};
    for (const auto& c : cases) {
        platform::clearMessageBoxes();
        platform::scriptShellResult(c.result);
        EXPECT_EQ(Vexi::launchDocument(path.c_str()), 0) << c.result;
        const auto shown = platform::shownMessageBoxes();
        ASSERT_EQ(shown.size(), 1u) << c.result;
        EXPECT_EQ(shown[0].text, alertFor(path, c.reason)) << c.result;
        EXPECT_EQ(shown[0].style, 0x30u);
    }
    // The shell was asked in each case, so the boxes came from its answer.
    EXPECT_EQ(platform::shellRequests().size(), std::size(cases));
}

TEST_F(LaunchDocument, OnlyRegularNonExecutableFilesReachTheShell)
{
    const std::string script = document("run.sh");
    ::chmod(script.c_str(), 0744);
    const std::string folder = file("folder");
    std::filesystem::create_directory(folder);
    const std::string missing = file("missing.txt");
    const struct {
        const char* what;
        const char* path;
        unsigned reason;
    } cases[] = {
        {"executable", script.c_str(), 14001},
        {"folder", folder.c_str(), 14001},
        {"device", "/dev/null", 14001},
        {"missing", missing.c_str(), 14038},
        {"empty name", "", 14038},
    };
    for (const auto& c : cases) {
        platform::clearMessageBoxes();
        EXPECT_EQ(Vexi::launchDocument(c.path), 0) << c.what;
        const auto shown = platform::shownMessageBoxes();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, alertFor(c.path, c.reason)) << c.what;
    }
    platform::clearMessageBoxes();
    // A null path is reported like an empty name.
    EXPECT_EQ(Vexi::launchDocument(nullptr), 0);
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text, alertFor("", 14038));
    EXPECT_TRUE(platform::shellRequests().empty()) << "nothing refused was handed to the shell";
}

}  // namespace
