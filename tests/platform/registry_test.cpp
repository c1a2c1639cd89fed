/*
 * Exercises the Windows registry calls against a store kept in files, one tree per root key. The
 * fixture points the store at a fresh temporary folder before a test and resets the root and the
 * failure hooks after it, so tests share no keys. Most steps go through handles from create, which
 * the test closes itself. Where the state on disk matters, the tests compare the bytes of the
 * store file or fork a child process that works on the same folder.
 */
#include "platform/registry.h"
#include "tests/support/fixture_files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr REGSAM kRead = 0x20019;
// Adds 0x6 to kRead: KEY_SET_VALUE (2) and KEY_CREATE_SUB_KEY (4).
constexpr REGSAM kReadWrite = 0x2001F;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setRegistryRoot(m_folder.path()); }
    // Runs before m_folder is destroyed, so the root is changed before the folder goes. The hooks
    // are reset here too, because a fatal assertion may leave a test while one is still on.
    void TearDown() override
    {
        platform::allowMachineRegistryWrites(false);
        platform::failRegistryWrites(false);
        platform::setRegistryRoot("");
    }

    // Reports a failure without stopping the test, since a fatal assertion needs a function
    // returning void. The result may then be null. The caller closes the handle.
    HKEY create(HKEY root, const char* path, REGSAM access = kReadWrite)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // A fatal failure in here leaves just this helper; the calling test runs on.
    static void setDword(HKEY key, const char* name, DWORD value)
    {
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
    }
    // The terminator is stored with the text, so "enu" becomes a value of 4 bytes.
    static void setString(HKEY key, const char* name, const char* value)
    {
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
    }
    // A file that cannot be opened reads as an empty string, not as an error.
    static std::string fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    PixaTest::TemporaryFolder m_folder;
};

TEST_F(RegistryTest, TypedValuesRoundTripByNameWithoutRegardToCase)
{
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Vexi\\Settings");
    DWORD disposition = 0;
    HKEY again = nullptr;
    // The same path in other letter case must open the existing key, and the disposition tells
    // that apart from creating a second one.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\vexi\\settings", 0, nullptr, 0, kReadWrite,
                              nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);

    setDword(key, "UndoLimit", 40);
    setString(key, "QRCheckpointDir", "/var/tmp/checkpoints");
    const BYTE binary[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueExA(key, "Placement", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    RegCloseKey(key);

    // Both earlier handles are closed by now, so the values are read through a key opened afresh,
    // again in another case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\VEXI\\Settings", 0, kRead, &key), ERROR_SUCCESS);
    struct Case {
        const char* name;
        DWORD type;
        // Built with explicit lengths because the bytes contain zeros. 40 is 0x28 with the low
        // byte first, and the path has 20 characters plus its terminator, 21 in all.
        std::string bytes;
    } cases[] = {
        {"undolimit", REG_DWORD, std::string("\x28\0\0\0", 4)},
        {"QRCHECKPOINTDIR", REG_SZ, std::string("/var/tmp/checkpoints\0", 21)},
        {"Placement", REG_BINARY, std::string(reinterpret_cast<const char*>(binary), 4)},
    };
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        // Without a data buffer the call gives the type and size. The second call then reads into
        // a buffer of exactly that size.
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(size, c.bytes.size()) << c.name;
        std::string data(size, '?');
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(data, c.bytes) << c.name;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, AValueLargerThanTheBufferAnswersMoreDataAndItsSizeWritingNothing)
{
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Vexi");
    setString(key, "Name", "twelve chars");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Offers 5 of the 8 bytes. The value needs 13, twelve characters and the terminator, and the
    // '#' filling would show even a partial copy.
    DWORD size = 5;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '#'));
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndValuesAnswerNotFoundAndAReadOnlyOpenCreatesNothing)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, kRead, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A failed open must not leave an empty store file behind.
    EXPECT_FALSE(std::ifstream(platform::registryFile(HKEY_CURRENT_USER)).good()) << "nothing written";

    key = create(HKEY_CURRENT_USER, "Software\\Vexi");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(key, "Absent"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // The key could be written through the handle just closed. The refusal below comes from the
    // access asked for in this open.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexi", 0, kRead, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "X", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumeratesSubKeysAndValuesThenDeletesThem)
{
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Langs");
    for (const char* language : {"enu", "deu", "Fra"})
        RegCloseKey(create(key, language));
    setDword(key, "b", 2);
    setDword(key, "A", 1);

    std::vector<std::string> names;
    char name[16];
    for (DWORD i = 0;; ++i) {
        // Goes in as the buffer's capacity and comes back as the name's length without terminator,
        // so it is set anew in each round.
        DWORD length = sizeof name;
        const LONG status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(length, std::strlen(name));
        names.push_back(name);
    }
    // Sorted without regard to case: by plain byte values "Fra" would come first.
    EXPECT_EQ(names, (std::vector<std::string>{"deu", "enu", "Fra"}));
    // "deu" has three letters, so a capacity of 3 lacks room for the terminator.
    DWORD small = 3;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD subKeys = 0, values = 0, longestValue = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               &longestValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(longestValue, 4u);
    DWORD length = sizeof name, type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    // "A" was set after "b" yet is listed first: values too come in sorted order, not in the order
    // they were written.
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(value, 1u);

    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Langs"), ERROR_ACCESS_DENIED) << "has sub-keys";
    // Deleting ignores case as well: "ENU" removes enu and "a" removes A, which leaves two
    // sub-keys and one value.
    EXPECT_EQ(RegDeleteKeyA(key, "ENU"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "a"), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(values, 1u);

    HKEY child = create(key, "deu");
    // An open handle does not prevent the deletion. It stays behind as a handle to a deleted key,
    // where writes are refused but closing it is still required.
    EXPECT_EQ(RegDeleteKeyA(key, "deu"), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(child, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_KEY_DELETED);
    RegCloseKey(child);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "closed twice";
}

TEST_F(RegistryTest, ASecondProcessReadsWhatTheFirstWrote)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY key = nullptr;
        const DWORD value = 1234;
        // The child inherits the registry root from SetUp. It leaves without closing the key, so
        // the value must have reached the store with RegSetValueExA itself.
        const bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, nullptr, 0, kReadWrite,
                                        nullptr, &key, nullptr) == ERROR_SUCCESS &&
                        RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                       4) == ERROR_SUCCESS;
        // _exit skips destructors and TearDown; a normal return would let the child delete the
        // folder the parent is about to read.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, kRead, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1234u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, PerMachineWritesAreRefusedAndReadsServed)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vexi", 0, nullptr, 0, kReadWrite, nullptr, &key,
                              nullptr),
              ERROR_ACCESS_DENIED);
    // Opened just long enough to store a value that the refused writes and the reads below can
    // work on.
    platform::allowMachineRegistryWrites(true);
    key = create(HKEY_LOCAL_MACHINE, "Software\\Vexi");
    setString(key, "Language", "enu");
    RegCloseKey(key);
    platform::allowMachineRegistryWrites(false);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vexi", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS)
        << "opens with any access; only changes are refused";
    EXPECT_EQ(RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>("deu"), 4),
              ERROR_ACCESS_DENIED);
    // The refusal also covers a sub-key created through an open handle, not just paths given from
    // the root.
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "enu", 0, nullptr, 0, kReadWrite, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vexi", 0, kRead, &key), ERROR_SUCCESS);
    char text[8];
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "Language", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "enu");
    EXPECT_EQ(RegDeleteValueA(key, "Language"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vexi"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexi", 0, kRead, &key), ERROR_FILE_NOT_FOUND)
        << "the trees are apart";
}

TEST_F(RegistryTest, ADamagedStoreReadsAsEmptyWithAnErrorAndIsNotOverwritten)
{
    RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Vexi"));
    const std::string file = platform::registryFile(HKEY_CURRENT_USER);
    std::string bytes = fileBytes(file);
    // Makes sure there is a real file to damage, since fileBytes returns an empty string for a
    // missing one.
    ASSERT_GT(bytes.size(), 12u);
    bytes.resize(bytes.size() - 3);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    HKEY key = nullptr;
    // The error differs from ERROR_FILE_NOT_FOUND, so a caller can tell a damaged store from a
    // missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexi", 0, kRead, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, nullptr, 0, kReadWrite, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    // Creating another key would have replaced the file with a new tree and lost what could still
    // be recovered from it.
    EXPECT_EQ(fileBytes(file), bytes);
}

TEST_F(RegistryTest, AFailedWriteLosesNothing)
{
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Vexi");
    setDword(key, "Kept", 7);
    const std::string before = fileBytes(platform::registryFile(HKEY_CURRENT_USER));
    platform::failRegistryWrites(true);
    const DWORD other = 8;
    EXPECT_EQ(RegSetValueExA(key, "Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other), 4), ERROR_CANTWRITE);
    platform::failRegistryWrites(false);
    EXPECT_EQ(fileBytes(platform::registryFile(HKEY_CURRENT_USER)), before);
    // Reads back through the same handle as well: the refused 8 must not show up in memory while
    // the file still says 7.
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);

    // A write the file system cuts short (here the file-size limit) leaves the tree whole.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error that
        // the registry call can report.
        signal(SIGXFSZ, SIG_IGN);
        // Room for the old tree and four bytes more, far too little for the 4097 bytes of the new
        // value. The limit is set in the child, so the parent can go on writing.
        const rlimit limit{before.size() + 4, before.size() + 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string large(4096, 'x');
        _exit(RegSetValueExA(key, "Large", 0, REG_SZ, reinterpret_cast<const BYTE*>(large.c_str()),
                             static_cast<DWORD>(large.size() + 1)) == ERROR_CANTWRITE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fileBytes(platform::registryFile(HKEY_CURRENT_USER)), before);
    RegCloseKey(key);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(platform::registryFile(HKEY_CURRENT_USER)).parent_path()))
        ++files;
    EXPECT_EQ(files, 2u) << "the tree and the lock file, no temporary left";
}

}  // namespace
