// Modules: look-ups in the program and in loaded modules, their application objects,
// strings, version blocks and unloading.

#include "test_paths.h"
#include "platform/message_box.h"
#include "platform/modules.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

// One symbol the program exports and one it keeps to itself.
extern "C" __attribute__((visibility("default"))) int vexiExportedProbe()
{
    return 5100;
}
extern "C" int vexiHiddenProbe()
{
    return 1;
}

namespace {

// Cuts at the last slash, which is dropped: "/a/b.so" gives "/a". A name without a slash comes
// back whole, because substr takes npos as "to the end".
std::string folderOf(const std::string& file)
{
    return file.substr(0, file.rfind('/'));
}

// Copies the texts in the order shownMessageBoxes lists them, so a comparison with an expected
// vector checks the order of the boxes as well as their number.
std::vector<std::string> boxTexts()
{
    std::vector<std::string> texts;
    for (const auto& box : platform::shownMessageBoxes())
        texts.push_back(box.text);
    return texts;
}

TEST(Modules, TheProgramAnswersOnlyWhatItExportsEveryTimeItIsAsked)
{
    // The direct call shows that the function is part of the program, so the null look-up below is
    // due to its hidden symbol and not to its absence.
    ASSERT_EQ(vexiHiddenProbe(), 1);
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    // Asked twice, so that an answer that holds for the first look-up alone would fail the second
    // round.
    for (int i = 0; i < 2; ++i) {
        auto probe = reinterpret_cast<int (*)()>(GetProcAddress(program, "vexiExportedProbe"));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe(), 5100);
    }
    EXPECT_EQ(GetProcAddress(program, "vexiHiddenProbe"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // A plain dlsym on the program's own handle also searches the libraries it was started with
    // and would find malloc there, so the look-up has to tell whose symbol it found.
    EXPECT_EQ(GetProcAddress(program, "malloc"), nullptr) << "a library's symbol is not the program's";
}

TEST(Modules, FileNameIsFullCutToTheBufferAndControlledByHooks)
{
    char name[4096];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, std::strlen(name));
    EXPECT_EQ(name[0], '/');
    // Tied to the name of the test executable: renaming that target means changing this line.
    EXPECT_TRUE(std::string(name).ends_with("/test_platform"));

    char small[5];
    // A name that does not fit is cut to four characters and a terminator, and the result is the
    // buffer size, 5, not the 4 characters copied.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(name, 4));

    platform::overrideModuleFileName(nullptr, "/opt/host/planora");
    EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), 17u);
    EXPECT_STREQ(name, "/opt/host/planora");
    // The override is lifted before the failure hook is tried, and that hook is switched off again
    // below. Neither is undone by the end of a scope.
    platform::overrideModuleFileName(nullptr, std::nullopt);
    platform::failModuleFileName(true);
    EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), 0u);
    platform::failModuleFileName(false);
}

// The list of shown boxes outlives a single test. It is emptied on both sides because the tests
// compare it whole, and a leftover box would break them.
class LoadedModuleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::clearMessageBoxes(); }
    void TearDown() override { platform::clearMessageBoxes(); }
};

TEST_F(LoadedModuleTest, ItsApplicationStartsAtLoadAndEndsAtTheLastFree)
{
    // Later counts are compared with this one and not with zero, so modules already loaded do not
    // matter.
    const int before = platform::liveModuleCount();
    HMODULE module = LoadLibraryA(VEXI_TEST_MODULE);
    ASSERT_NE(module, nullptr);
    // The 1 is g_starts after its increment, and "handle" shows that m_hInstance was already set
    // when InitInstance ran.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"InitInstance 1 handle"});
    auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(module, "vexiTestModuleInstance"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(), module) << "the application object knows its module by the same handle";
    // Finds the module by its bare file name, without the folder and in another letter case.
    EXPECT_EQ(GetModuleHandleA("LIBVEXI_TEST_MODULE.SO"), module);
    EXPECT_EQ(GetProcAddress(module, "vexiExportedProbe"), nullptr) << "the program's, not the module's";

    // The second load gives the same handle and starts no second application. From here two
    // successful frees are needed before the module goes.
    EXPECT_EQ(LoadLibraryA(VEXI_TEST_MODULE), module) << "loaded again: counted";
    EXPECT_EQ(platform::liveModuleCount(), before + 1);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(boxTexts().size(), 1u) << "still loaded";

    // Makes the next free fail and leaves the one after it alone. The failed call must not use up
    // the remaining reference, so the following free is the one that runs ExitInstance.
    platform::failFreeLibrary(1);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_NE(GetProcAddress(module, "vexiTestModuleInstance"), nullptr) << "a failed free keeps it";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"InitInstance 1 handle", "ExitInstance"}));
    EXPECT_EQ(platform::liveModuleCount(), before);
    EXPECT_FALSE(FreeLibrary(module)) << "gone";

    // Really unmapped: a new load starts from fresh statics.
    module = LoadLibraryA(VEXI_TEST_MODULE);
    ASSERT_NE(module, nullptr);
    // A module that had stayed mapped would say 2 here. The list still holds the boxes of the
    // first load, hence back().
    EXPECT_EQ(boxTexts().back(), "InitInstance 1 handle");
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Modules the host maps and unmaps itself, one after another: each knows its handle by
// its own file. The loader frees an unmapped module's link map and gives the address to
// the next module of a name as long (at once, or under the address sanitizer once the
// freed memory has left its quarantine); the handle taken for the first used to be found
// for the second, which then named the first's file.
TEST_F(LoadedModuleTest, AModuleMappedWhereAnUnmappedOneWasKnowsItsOwnFile)
{
    PixaTest::TemporaryFolder folder;
    // The names differ in one letter and are equally long, which the reuse of the address
    // described above depends on.
    const std::string files[] = {folder.file("libmodule_a.so"), folder.file("libmodule_b.so")};
    for (const std::string& file : files)
        std::filesystem::copy_file(VEXI_TEST_MODULE, file);
    // Two rounds give the order a, b, a, b, so a module follows the other file's module three
    // times.
    for (int round = 0; round < 2; ++round)
        for (const std::string& file : files) {
            // Opened with dlopen and not LoadLibraryA, so the handle comes from the module's own
            // application object and no FreeLibrary call announces the unmapping.
            void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(library, nullptr) << dlerror();
            auto instance = reinterpret_cast<HINSTANCE (*)()>(dlsym(library, "vexiTestModuleInstance"));
            ASSERT_NE(instance, nullptr);
            char name[4096] = "";
            EXPECT_GT(GetModuleFileNameA(instance(), name, sizeof name), 0u);
            // The canonical path is compared because the temporary folder may be reached through a
            // symbolic link.
            EXPECT_EQ(std::filesystem::path(name), std::filesystem::canonical(file)) << round;
            dlclose(library);
            // More than the sanitizer's quarantine, freed in blocks of another size.
            for (int i = 0; i < 320; ++i) {
                // The volatile pointer keeps the compiler from dropping the unused malloc and free
                // pair. The loop passes 320 MiB through the allocator.
                void* volatile block = std::malloc(size_t(1) << 20);
                std::free(block);
            }
        }
}

TEST_F(LoadedModuleTest, StringsComeFromTheModulesCatalogueCutToTheCapacity)
{
    HMODULE module = LoadLibraryA(VEXI_TEST_MODULE);
    ASSERT_NE(module, nullptr);
    char text[256];
    // The result leaves out the terminator: "Module text" has 11 characters.
    EXPECT_EQ(LoadStringA(module, 1, text, sizeof text), 11);
    EXPECT_STREQ(text, "Module text");
    // A capacity of 11 leaves room for ten characters and the terminator.
    EXPECT_EQ(LoadStringA(module, 3, text, 11), 10);
    EXPECT_STREQ(text, "0123456789");
    // Old content in the buffer shows that a missing string empties it and does not leave it
    // untouched.
    std::strcpy(text, "stale");
    EXPECT_EQ(LoadStringA(module, 999, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // One byte holds just the terminator, so string 1 gives the same result as a missing one: 0
    // and an empty text.
    EXPECT_EQ(LoadStringA(module, 1, text, 1), 0);
    EXPECT_STREQ(text, "");
    FreeLibrary(module);
}

TEST_F(LoadedModuleTest, ADataOnlyModuleServesStringsAndRunsNothing)
{
    const int before = platform::liveModuleCount();
    const std::string resources = folderOf(VEXI_TEST_MODULE) + "/VexiTestRes.dll";
    HMODULE module = LoadLibraryExA(resources.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // A data-only module counts as live like a module with code, and it needs its own FreeLibrary.
    EXPECT_EQ(platform::liveModuleCount(), before + 1);
    char text[64];
    // The %1 and %2 come back as they are stored; loading a string fills in nothing.
    EXPECT_EQ(LoadStringA(module, 2, text, sizeof text), 14);
    EXPECT_STREQ(text, "Value %1 of %2");
    EXPECT_EQ(GetProcAddress(module, "vexiTestModuleInstance"), nullptr);
    EXPECT_TRUE(boxTexts().empty()) << "no code ran";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(platform::liveModuleCount(), before);

    EXPECT_EQ(LoadLibraryExA((folderOf(VEXI_TEST_MODULE) + "/Missing.dll").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE),
              nullptr);
    // A missing data file gives another code than a missing code module, for which the test above
    // expects ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Modules, TheHostsResourceModuleHoldsItsProgressTexts)
{
    char text[256];
    // Checks that the texts are there, not how they are worded.
    for (UINT id : {10022u, 10065u})
        EXPECT_GT(LoadStringA(platform::hostResourceModule(), id, text, 255), 0) << id;
}

TEST(Modules, VersionBlockComesFromTheSideFile)
{
    PixaTest::TemporaryFolder folder;
    // The side file's name is the module's without "lib" and ".so". The module itself is never
    // created here. The lines mix both kinds of line end, and the one without an equals sign must
    // not spoil the others.
    std::ofstream(folder.file("VexiIb41.ver")) << "FileVersion=4.1.2.300\r\nCompanyName=Gridmoor\nbroken line\n";
    const std::string module = folder.file("libVexiIb41.so");
    // Starts at 1 so that the zero expected below must have been written by the call.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA(module.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    // A buffer one byte short is refused outright; the block is not cut to fit.
    EXPECT_FALSE(GetFileVersionInfoA(module.c_str(), 0, size - 1, block.data()));
    ASSERT_TRUE(GetFileVersionInfoA(module.c_str(), 0, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00040001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0002012Cu);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "Gridmoor");
    // Here the terminator counts, unlike with LoadStringA: eight letters and one zero make 9.
    EXPECT_EQ(length, 9u);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\LegalCopyright", &value, &length));

    EXPECT_EQ(GetFileVersionInfoSizeA(folder.file("other.so").c_str(), &handle), 0u);
}

}  // namespace
