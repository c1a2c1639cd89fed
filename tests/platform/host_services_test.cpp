// Message boxes, the keyboard queue, the user's name, temporary files, the shell and
// windows.

#include "platform/directories.h"
#include "platform/key_queue.h"
#include "platform/message_box.h"
#include "platform/mfc/messages.h"
#include "platform/shell.h"
#include "platform/temp_files.h"
#include "platform/user.h"
#include "platform/window.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// The scripted answers and the list of shown boxes outlive a single test, so both ends clear them.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { platform::clearMessageBoxes(); }
    void TearDown() override { platform::clearMessageBoxes(); }
};

TEST_F(MessageBoxTest, UnscriptedBoxesAnswerTheirDefaultButton)
{
    // Within one button set the style selects the default: 0x23 answers Yes, 0x123 the second
    // button No, and 0x223 the third, Cancel. 0x224 asks for a third button that a two-button box
    // lacks and falls back to the first.
    const struct {
        UINT style;
        int answer;
    } cases[] = {
        {0x10, IDOK}, {0x12, IDABORT}, {0x30, IDOK}, {0x40, IDOK},
        {0x23, IDYES}, {0x123, IDNO}, {0x223, IDCANCEL},
        {0x24, IDYES}, {0x124, IDNO}, {0x224, IDYES},  // no third button: the first
        {0x112, IDRETRY}, {0x212, IDIGNORE}, {0x101, IDCANCEL}, {0x105, IDCANCEL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.style), c.answer) << std::hex << c.style;
    const auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), std::size(cases));
    EXPECT_EQ(shown[0].text, "text");
    EXPECT_EQ(shown[0].caption, "caption");
    EXPECT_EQ(shown[4].style, 0x23u);
}

TEST_F(MessageBoxTest, ScriptedAnswersComeInOrderThenDefaultsAgain)
{
    // Scripted answers are returned as given, even Retry for a box that offers Yes, No and Cancel.
    // Once the seven are used up, the default for 0x223 applies again.
    platform::scriptMessageBoxAnswers({IDCANCEL, IDNO, IDRETRY, IDIGNORE, IDABORT, IDYES, IDOK});
    for (int expected : {IDCANCEL, IDNO, IDRETRY, IDIGNORE, IDABORT, IDYES, IDOK})
        EXPECT_EQ(MessageBoxA(nullptr, "q", "c", 0x223), expected);
    EXPECT_EQ(MessageBoxA(nullptr, "q", "c", 0x223), IDCANCEL);
    EXPECT_EQ(platform::shownMessageBoxes().back().answer, IDCANCEL);
}

TEST_F(MessageBoxTest, TheFrameworksBoxIsCapturedWithTheProgramsName)
{
    EXPECT_EQ(AfxMessageBox("An attempt was made", 0x30), IDOK);
    const auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "An attempt was made");
    // No caption was passed; the framework fills in the program's name, which is that of this test
    // program.
    EXPECT_EQ(shown[0].caption, "test_platform");
    EXPECT_EQ(shown[0].style, 0x30u);
}

TEST(KeyQueue, RemovingTheKeyRangeTakesEveryKeyAndLeavesOtherMessages)
{
    // The queue is shared by the whole program, so leftovers from other tests are dropped first.
    platform::clearMessageQueue();
    PostMessageA(nullptr, WM_KEYDOWN, 'A', 0);
    PostMessageA(nullptr, 0x200, 0, 0);  // a mouse move
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    // The range includes its upper end, so this message is taken as a key and gives the 0 at the
    // end of the list; the next one, a step further, stays.
    PostMessageA(nullptr, WM_KEYLAST, 0, 0);
    PostMessageA(nullptr, WM_KEYLAST + 1, 0, 0);

    MSG message;
    std::vector<WPARAM> keys;
    // The loop stops when no message in the range is left, even though two others still wait.
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD))
        keys.push_back(message.wParam);
    EXPECT_EQ(keys, (std::vector<WPARAM>{'A', VK_ESCAPE, 0}));
    EXPECT_EQ(platform::queuedMessageCount(), 2u);
    // Zero for both limits means no filter, so the oldest message, the mouse move, is found.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, 0x200u);
    EXPECT_EQ(platform::queuedMessageCount(), 2u) << "looked at, not removed";
    platform::clearMessageQueue();
}

TEST(UserName, AnswersTheNameWithItsTerminatorAndRefusesASmallBuffer)
{
    for (const std::string& name : {std::string("surveyor"), std::string(256, 'n'), std::string()}) {
        platform::overrideUserName(name);
        char buffer[UNLEN + 1];
        // The size goes in as the room available and comes back as the length used, with the
        // terminator counted.
        DWORD size = sizeof buffer;
        ASSERT_TRUE(GetUserNameA(buffer, &size));
        EXPECT_EQ(std::string(buffer), name);
        EXPECT_EQ(size, name.size() + 1);
    }
    platform::overrideUserName(std::string(300, 'x'));
    char buffer[UNLEN + 1];
    DWORD size = sizeof buffer;
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    // Of the 300 characters 256 remain, plus the terminator.
    EXPECT_EQ(size, UNLEN + 1) << "cut to the longest name";

    platform::overrideUserName("surveyor");
    size = 4;
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // "surveyor" has 8 characters, so 9 is the room the caller must offer on a second try.
    EXPECT_EQ(size, 9u);
    // Without an override the name depends on the machine, so only success is checked.
    platform::overrideUserName(std::nullopt);
    size = sizeof buffer;
    EXPECT_TRUE(GetUserNameA(buffer, &size));
}

TEST(TempFiles, EachNameIsNewAndCreatedOnlyOnce)
{
    PixaTest::TemporaryFolder folder;
    std::set<std::string> names;
    // Repeated prefixes must still give new names. Of the longer "VEXKV" only the first three
    // characters go into the name.
    for (const char* prefix : {"QR8", "VEXKV", "QR8", "VEXKV"}) {
        char name[MAX_PATH];
        const UINT number = GetTempFileNameA(folder.path().c_str(), prefix, 0, name);
        ASSERT_NE(number, 0u);
        // The extra one skips the slash after the folder.
        const std::string base = std::string(name).substr(folder.path().size() + 1);
        EXPECT_EQ(base.substr(0, 3), std::string(prefix).substr(0, 3));
        EXPECT_TRUE(base.ends_with(".TMP"));
        struct stat info {};
        ASSERT_EQ(::stat(name, &info), 0);
        EXPECT_EQ(info.st_size, 0);
        // The file exists already, empty, and only its owner may read or write it.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_TRUE(names.insert(name).second);
    }
    char name[MAX_PATH];
    // A number other than 0 is used as it is, in hexadecimal: "QR8" and 0x1A make QR81A.TMP.
    EXPECT_EQ(GetTempFileNameA(folder.path().c_str(), "QR8", 0x1A, name), 0x1Au);
    EXPECT_EQ(std::string(name), folder.file("QR81A.TMP"));
    EXPECT_FALSE(std::ifstream(name).good()) << "a given number only names the file";

    EXPECT_EQ(GetTempFileNameA(folder.file("missing").c_str(), "QR8", 0, name), 0u);
    platform::failTempFiles(true);
    EXPECT_EQ(GetTempFileNameA(folder.path().c_str(), "VEXKV", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The switch holds for the whole program; left on, it would make later temporary files fail.
    platform::failTempFiles(false);
}

TEST(CurrentFolder, ToldWithItsLengthOrTheRoomItNeeds)
{
    namespace fs = std::filesystem;
    PixaTest::TemporaryFolder folder;
    // The current folder belongs to the process, so it is put back at the end for the tests that
    // follow.
    const fs::path previous = fs::current_path();
    const std::string inside = folder.file("here");
    fs::create_directory(inside);
    fs::current_path(inside);
    // Read back from the system, because a folder reached through a symbolic link is reported
    // under its real path.
    const std::string expected = fs::current_path().string();
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    // Room for the characters alone lacks the terminator. The answer is then the size needed,
    // while a successful call counts the characters only.
    EXPECT_EQ(GetCurrentDirectoryA(DWORD(expected.size()), buffer), expected.size() + 1);

    // A folder removed while current can no longer be told.
    fs::remove(inside);
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    fs::current_path(previous);
}

TEST(Shell, OpenIsRecordedAndRunsNothing)
{
    PixaTest::TemporaryFolder folder;
    // A "document" that would do harm if anything ran it.
    const std::string document = folder.file("report.sh");
    const std::string witness = folder.file("ran");
    // If anything ran the script, it would create the witness file that is looked for at the end.
    std::ofstream(document) << "#!/bin/sh\ntouch " << witness << "\n";
    ::chmod(document.c_str(), 0755);

    platform::clearShellRequests();
    const auto answer = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", document.c_str(), "", "", SW_SHOWNORMAL));
    // The returned handle is really a number: above 32 means success, and error codes lie below.
    EXPECT_GT(answer, 32);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", folder.file("gone").c_str(), nullptr,
                                                       nullptr, SW_SHOWNORMAL)),
              SE_ERR_FNF);
    platform::scriptShellResult(SE_ERR_NOASSOC);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", document.c_str(), "", "", 1)), SE_ERR_NOASSOC);
    platform::scriptShellResult(std::nullopt);

    const auto requests = platform::shellRequests();
    // The two refused requests are recorded as well as the successful one.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].verb, "open");
    EXPECT_EQ(requests[0].file, document);
    EXPECT_EQ(requests[0].show, SW_SHOWNORMAL);
    EXPECT_FALSE(std::ifstream(witness).good()) << "nothing was executed";
    platform::clearShellRequests();
}

TEST(Windows, APlacementTellsWhereAndHowTheWindowStands)
{
    const struct {
        INT show;
        BOOL zoomed;
    } states[] = {{SW_HIDE, FALSE}, {SW_SHOWNORMAL, FALSE}, {SW_SHOWMINIMIZED, FALSE}, {SW_SHOWMAXIMIZED, TRUE}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.show);
        HWND window = platform::makeWindow(-30, 40, 200, 150, state.show);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(IsZoomed(window), state.zoomed);
        WINDOWPLACEMENT placement;
        // The filler makes a field that the call forgets to write show up in the comparison of the
        // bytes.
        std::memset(&placement, 0x5A, sizeof placement);
        placement.length = sizeof placement;
        ASSERT_TRUE(GetWindowPlacement(window, &placement));
        // The rectangle holds edges, not a size: -30 + 200 = 170 and 40 + 150 = 190. Comparing
        // bytes works because the 44-byte record has no padding.
        const WINDOWPLACEMENT expected{sizeof(WINDOWPLACEMENT), 0, UINT(state.show), {-1, -1}, {-1, -1},
                                       {-30, 40, 170, 190}};
        EXPECT_EQ(std::memcmp(&placement, &expected, sizeof placement), 0);
        EXPECT_TRUE(DestroyWindow(window));
    }
}

TEST(Windows, GoneWindowsAndBadRequestsAreRefused)
{
    HWND window = platform::makeWindow(0, 0, 10, 10, SW_SHOWMAXIMIZED);
    ASSERT_NE(window, nullptr);
    WINDOWPLACEMENT placement{};
    // The record is zeroed, so its length is 0 and the call refuses it.
    EXPECT_FALSE(GetWindowPlacement(window, &placement)) << "the length must be the record's";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetWindowPlacement(window, nullptr));
    ASSERT_TRUE(DestroyWindow(window));

    HWND later = platform::makeWindow(0, 0, 10, 10, SW_SHOWMAXIMIZED);
    EXPECT_NE(later, window) << "a handle is not given out twice";
    placement.length = sizeof placement;
    // A destroyed handle and a null one must fail alike in each of these calls.
    for (HWND gone : {window, HWND(nullptr)}) {
        EXPECT_FALSE(GetWindowPlacement(gone, &placement));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_FALSE(IsZoomed(gone));
        EXPECT_FALSE(DestroyWindow(gone));
    }
    EXPECT_TRUE(DestroyWindow(later));

    // The far edge has to fit in a LONG: most - 5 with width 5 just does, with width 6 it does
    // not. An empty window is allowed, a negative size is not, and neither are the show values -1
    // and 4.
    const LONG most = 0x7FFFFFFF;
    const struct {
        LONG x, y, width, height;
        INT show;
        bool made;
    } requests[] = {
        {0, 0, 0, 0, SW_SHOWNORMAL, true},       {most - 5, -5, 5, 5, SW_HIDE, true},
        {most - 5, 0, 6, 1, SW_SHOWNORMAL, false}, {0, most, 0, 1, SW_SHOWNORMAL, false},
        {0, 0, -1, 1, SW_SHOWNORMAL, false},     {0, 0, 1, -1, SW_SHOWNORMAL, false},
        {0, 0, 1, 1, -1, false},                 {0, 0, 1, 1, 4, false},
    };
    for (const auto& r : requests) {
        HWND made = platform::makeWindow(r.x, r.y, r.width, r.height, r.show);
        EXPECT_EQ(made != nullptr, r.made) << r.x << "," << r.y << " " << r.width << "x" << r.height << " " << r.show;
        if (made)
            DestroyWindow(made);
    }
}

}  // namespace
