/*
 * Checks VexiRegistryInfo against the registry store itself: where its keys lie, which types and
 * bytes it writes, and what it returns for missing or malformed values. Values written through the
 * class are looked up directly with platform calls, and values planted with those calls are read
 * through the class, so an error shared by its reader and writer cannot hide. The per-user root
 * can be written and gets its sections created on demand, while the per-machine root is read-only.
 * Several tests switch the platform's write permission or failure mode, and must switch it back
 * before the steps that rely on normal behaviour.
 */
#include "hostext/framework/registry/registry_info.h"

#include "host/drdb/services.h"
#include "platform/window.h"
#include "tests/hostext/hostext_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

using hostexttest::HostExtTest;

const char* const kCompany = "Kestrova\\Gridmoor";
const char* const kApp = "VexiIb";
// Both roots use the same path below them: Software\Kestrova\Gridmoor\VexiIb. Sections are direct
// subkeys of it.
const std::string kAppKey = std::string("Software\\") + kCompany + "\\" + kApp;

// A value as the store holds it, read straight through the platform: its type and bytes.
struct StoredValue {
    DWORD type = REG_NONE;
    std::string bytes;
};

// Asks twice: the first query passes no buffer and yields the size, the second fills a string of
// that size. The bytes include a text's terminating zero if one was stored. A missing key or value
// gives nullopt, which is distinct from a value of zero bytes.
std::optional<StoredValue> storedValue(HKEY root, const std::string& key, const char* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return std::nullopt;
    StoredValue value;
    DWORD size = 0;
    std::optional<StoredValue> result;
    if (RegQueryValueExA(h, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        if (RegQueryValueExA(h, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()), &size) ==
            ERROR_SUCCESS)
            result = value;
    }
    RegCloseKey(h);
    return result;
}

// Going through c_str() cuts the bytes at the first zero, so the stored terminator does not take
// part in comparisons. A value of another type counts as missing, so a match also proves REG_SZ.
std::string storedText(HKEY root, const std::string& key, const char* name)
{
    const std::optional<StoredValue> value = storedValue(root, key, name);
    return value && value->type == REG_SZ ? std::string(value->bytes.c_str()) : "<missing>";
}

bool keyExists(HKEY root, const std::string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Plants a value without using the class under test, creating the key if needed. It returns void
// because ASSERT_EQ needs that, and a failed assertion leaves this helper, not the calling test.
void store(HKEY root, const std::string& key, const char* name, DWORD type, const void* data, DWORD size)
{
    if (root == HKEY_LOCAL_MACHINE)
        platform::allowMachineRegistryWrites(true);
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
    // Runs for both roots and also withdraws a permission the caller had granted, so a test that
    // needs machine writes must allow them after its last call to this helper.
    platform::allowMachineRegistryWrites(false);
}

void storeText(HKEY root, const std::string& key, const char* name, const std::string& text)
{
    // The extra byte stores the terminating zero, as registry texts normally carry it.
    store(root, key, name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

void storeDword(HKEY root, const std::string& key, const char* name, DWORD value)
{
    store(root, key, name, REG_DWORD, &value, sizeof value);
}

// A snapshot for before and after comparisons; a file that cannot be opened gives an empty string.
std::string registryFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using RegistryInfo = HostExtTest;

TEST_F(RegistryInfo, KeysFollowTheCompanyPathAndTheHostProfile)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, (std::string("Software\\") + kCompany).c_str(), kApp);
    EXPECT_STREQ(user.companyPath(), kCompany) << "a leading Software\\\\ names the root's own key";

    EXPECT_TRUE(user.writeRegistryInt("Settings", "A", 1));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kAppKey + "\\Settings"));
    user.setUseCompanyPathKey(true);
    EXPECT_TRUE(user.writeRegistryInt("Settings", "B", 2));
    // With the company path key the application name drops out, so Settings lies directly below
    // Software\Kestrova\Gridmoor.
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, std::string("Software\\") + kCompany + "\\Settings", "B")->type, REG_DWORD);

    // The host profile wins over the company path; without a current profile its name is
    // "<<Unnamed Profile>>", with one it is the unnamed value of "Profiles".
    user.setUseDrftCurrentProfileKey(true);
    const std::string profiles = std::string(drrxProductKey()) + "\\Profiles";
    EXPECT_TRUE(user.writeRegistryInt("Settings", "C", 3));
    EXPECT_TRUE(storedValue(HKEY_CURRENT_USER, profiles + "\\<<Unnamed Profile>>\\Settings", "C"));
    // An empty value name addresses the key's unnamed value. The same object must notice the new
    // profile on its next write, so the profile name cannot be kept from the earlier call.
    storeText(HKEY_CURRENT_USER, profiles, "", "Survey");
    EXPECT_TRUE(user.writeRegistryInt("Settings", "D", 4));
    EXPECT_TRUE(storedValue(HKEY_CURRENT_USER, profiles + "\\Survey\\Settings", "D"));
    HKEY profile = user.getDrftCurrentProfileRegistryKey();
    ASSERT_NE(profile, nullptr);
    // The caller owns the returned handle and has to close it.
    RegCloseKey(profile);

    // The per-machine root has no profile key: its sections come from the application key.
    VexiRegistryInfo machine(HKEY_LOCAL_MACHINE, kCompany, kApp);
    machine.setUseDrftCurrentProfileKey(true);
    EXPECT_EQ(machine.getDrftCurrentProfileRegistryKey(), nullptr);
    // Read back despite the profile setting made above, which shows the fallback to the
    // application key.
    storeDword(HKEY_LOCAL_MACHINE, kAppKey + "\\Settings", "E", 5);
    EXPECT_EQ(machine.getRegistryInt("Settings", "E", 0, false), 5);
}

TEST_F(RegistryInfo, OnlyALeadingSoftwareIsDroppedFromTheCompanyPath)
{
    // A company path that merely contains "Software\\" keeps its first bytes.
    VexiRegistryInfo info(HKEY_CURRENT_USER, "Kestrova\\Software\\Tools", kApp);
    EXPECT_STREQ(info.companyPath(), "Kestrova\\Software\\Tools");
    ASSERT_TRUE(info.writeRegistryInt("Settings", "A", 1));
    EXPECT_TRUE(storedValue(HKEY_CURRENT_USER, "Software\\Kestrova\\Software\\Tools\\VexiIb\\Settings", "A"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Software"));
    // The prefix is matched without regard to case.
    EXPECT_STREQ(VexiRegistryInfo(HKEY_CURRENT_USER, "SOFTWARE\\Kestrova", kApp).companyPath(), "Kestrova");
}

TEST_F(RegistryInfo, PerMachineKeysAreReadOnly)
{
    storeDword(HKEY_LOCAL_MACHINE, kAppKey, "Top", 7);
    storeDword(HKEY_LOCAL_MACHINE, kAppKey + "\\Settings", "Inner", 8);
    VexiRegistryInfo machine(HKEY_LOCAL_MACHINE, kCompany, kApp);
    // Taken after the planted values, so a later difference can only come from the calls on the
    // class.
    const std::string before = registryFileBytes(platform::registryFile(HKEY_LOCAL_MACHINE));

    EXPECT_EQ(machine.getRegistryInt("Settings", "Inner", 0, false), 8);
    // A section the machine lacks reads from the application key itself.
    EXPECT_EQ(machine.getRegistryInt("Missing", "Top", 0, false), 7);
    // Asks for the default to be stored. The default still comes back, but the final comparison
    // shows that it was not written.
    EXPECT_EQ(machine.getRegistryInt("Settings", "Absent", 3, true), 3);
    EXPECT_FALSE(machine.writeRegistryInt("Settings", "Inner", 9));
    // A null name with a null value asks for the whole section to be deleted, which the
    // per-machine root refuses as well.
    EXPECT_FALSE(machine.writeRegistryString("Settings", nullptr, nullptr));
    EXPECT_EQ(registryFileBytes(platform::registryFile(HKEY_LOCAL_MACHINE)), before);

    // The keys it hands out are opened for reading only (0x20019), so even a store that
    // allowed machine writes refuses a value set through them.
    platform::allowMachineRegistryWrites(true);
    // Covers both ways of getting a handle. Write permission is granted first, so that the refusal
    // must come from the access the handle was opened with and not from the store.
    for (HKEY key : {machine.getAppRegistryKey(), machine.getSectionKey("Settings")}) {
        ASSERT_NE(key, nullptr);
        const DWORD one = 1;
        EXPECT_EQ(RegSetValueExA(key, "X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
        RegCloseKey(key);
    }
    platform::allowMachineRegistryWrites(false);
    // A missing application key is not created there.
    EXPECT_EQ(VexiRegistryInfo(HKEY_LOCAL_MACHINE, kCompany, "Other").getAppRegistryKey(), nullptr);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, std::string("Software\\") + kCompany + "\\Other"));
}

TEST_F(RegistryInfo, ASectionThatCannotBeMadeReadsFromTheBaseKey)
{
    storeDword(HKEY_CURRENT_USER, kAppKey, "Shared", 11);
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    // Section creation now fails, so the read has to fall back to the application key, where 11 is
    // found instead of the default 0. A write gets no such success and reports false.
    platform::failRegistryWrites(true);
    EXPECT_EQ(user.getRegistryInt("NoSuchSection", "Shared", 0, true), 11);
    EXPECT_FALSE(user.writeRegistryInt("NoSuchSection", "Shared", 12));
    // Writes work again from here; the key check then confirms that no half-made section was left
    // behind.
    platform::failRegistryWrites(false);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kAppKey + "\\NoSuchSection"));
}

TEST_F(RegistryInfo, TypedValuesRoundTripAndDefaultsAreWrittenWhenAsked)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    // With the last argument false a missing value yields the default and the store stays as it
    // was; the same call with true also stores it.
    EXPECT_EQ(user.getRegistryInt("S", "Int", -42, false), -42);
    EXPECT_FALSE(storedValue(HKEY_CURRENT_USER, kAppKey + "\\S", "Int"));
    EXPECT_EQ(user.getRegistryInt("S", "Int", -42, true), -42);
    const std::optional<StoredValue> written = storedValue(HKEY_CURRENT_USER, kAppKey + "\\S", "Int");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->type, REG_DWORD);
    // -42 is 0xFFFFFFD6 as a DWORD, stored low byte first. The explicit length matters for such
    // byte strings, since a plain literal would end at the first zero byte.
    EXPECT_EQ(written->bytes, std::string("\xD6\xFF\xFF\xFF", 4));

    // The most negative int becomes 0x80000000 as an unsigned DWORD and must come back with its
    // sign.
    EXPECT_TRUE(user.writeRegistryInt("S", "Int", INT32_MIN));
    EXPECT_EQ(user.getRegistryInt("S", "Int", 0, false), INT32_MIN);

    EXPECT_TRUE(user.writeRegistryBool("S", "Bool", true));
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kAppKey + "\\S", "Bool")->bytes, std::string("\1\0\0\0", 4));
    storeDword(HKEY_CURRENT_USER, kAppKey + "\\S", "Seven", 7);
    EXPECT_TRUE(user.getRegistryBool("S", "Seven", false, false)) << "any value but 0 is true";
    EXPECT_TRUE(user.getRegistryBool("S", "NoBool", true, true));
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kAppKey + "\\S", "NoBool")->bytes, std::string("\1\0\0\0", 4));

    // The text holds a percent sequence and a backslash to show that it is stored literally,
    // neither formatted nor escaped.
    EXPECT_TRUE(user.writeRegistryString("S", "Text", "a%s\\b"));
    EXPECT_STREQ(user.getRegistryString("S", "Text", "x", false), "a%s\\b");
    // Five characters plus the terminating zero make six bytes.
    EXPECT_EQ(storedValue(HKEY_CURRENT_USER, kAppKey + "\\S", "Text")->bytes, std::string("a%s\\b\0", 6));
    EXPECT_STREQ(user.getRegistryString("S", "NoText", "fallback", true), "fallback");
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\S", "NoText"), "fallback");

    // Zero bytes at both ends show that the size, not a terminator, decides how much is stored and
    // returned.
    const BYTE blob[] = {0, 1, 2, 255, 0};
    EXPECT_TRUE(user.writeRegistryBinary("S", "Blob", blob, sizeof blob));
    BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(user.getRegistryBinary("S", "Blob", data, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string(reinterpret_cast<const char*>(blob), 5));
    // The buffer is allocated for the caller, who must release it with delete[].
    delete[] data;
}

TEST_F(RegistryInfo, DoublesReadBackBitExactly)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    // Covers the smallest subnormal, both finite extremes, negative zero and infinity.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal itself already
    // rounds to 9007199254740992.
    const double values[] = {0.1, 1.0 / 3.0, -2.0 / 3.0, 1e-300, 4.9406564584124654e-324, DBL_MAX, -DBL_MAX,
                             3.141592653589793, 9007199254740993.0, -0.0, 123456789.125, HUGE_VAL};
    for (double value : values) {
        ASSERT_TRUE(user.writeRegistryDouble("D", "V", value));
        const double back = user.getRegistryDouble("D", "V", 0.0, false);
        // Compares bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value)) << value;
    }
    // The short form stays where it is exact; the long one only where it is needed.
    user.writeRegistryDouble("D", "V", 0.1);
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\D", "V"), "0.1");
    user.writeRegistryDouble("D", "V", 1.0 / 3.0);
    char expected[64];
    // Seventeen significant digits are enough to restore any finite double exactly, while one
    // third in a shorter form would read back as a different value.
    std::snprintf(expected, sizeof expected, "%.17g", 1.0 / 3.0);
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\D", "V"), expected);
}

TEST_F(RegistryInfo, ADoubleDefaultIsWrittenWithSixDecimals)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    char sixDecimals[64];
    std::snprintf(sixDecimals, sizeof sixDecimals, "%lf", 1.0 / 3.0);
    // The stored default loses precision, and the call returns what the text says rather than what
    // was passed: one third goes in and 0.333333 comes back. An explicit write keeps every bit, so
    // the two paths must not be mixed up.
    EXPECT_EQ(user.getRegistryDouble("D", "Third", 1.0 / 3.0, true), std::strtod(sixDecimals, nullptr));
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\D", "Third"), sixDecimals);
    EXPECT_EQ(user.getRegistryDouble("D", "Half", 2.5, false), 2.5);
    EXPECT_FALSE(storedValue(HKEY_CURRENT_USER, kAppKey + "\\D", "Half"));
    storeText(HKEY_CURRENT_USER, kAppKey + "\\D", "Junk", "not a number");
    // Text that does not parse as a number counts as no value, so the default is used.
    EXPECT_EQ(user.getRegistryDouble("D", "Junk", 2.5, false), 2.5);
}

TEST_F(RegistryInfo, WindowTexts)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    WINDOWPLACEMENT placement{44, 2, 3, {-7, 8}, {9, -10}, {11, 12, -13, 14}};
    ASSERT_TRUE(user.writeRegistryWindowPlacement("W", "Placement", placement));
    // Ten numbers: flags, show command, both corners and the rectangle. The structure's length is
    // left out of the text.
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\W", "Placement"), "2,3,-7,8,9,-10,11,12,-13,14");
    WINDOWPLACEMENT read{};
    ASSERT_TRUE(user.getRegistryWindowPlacement("W", "Placement", read));
    // Compares the whole structure, including the length 44, which the reader has to fill in
    // itself since the text lacks it.
    EXPECT_EQ(std::memcmp(&read, &placement, sizeof read), 0);

    ASSERT_TRUE(user.writeRegistryWindowPos("W", "Pos", placement));
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\W", "Pos"), "11,12,-13,14");
    ASSERT_TRUE(user.getRegistryWindowPos("W", "Pos", read));
    // Only the rectangle comes from the text. The remaining fields get fixed values, replacing the
    // flags, show command and corners that the earlier read left in the same variable.
    const WINDOWPLACEMENT fromPos{44, 0, 0, {-1, -1}, {-1, -1}, {11, 12, -13, 14}};
    EXPECT_EQ(std::memcmp(&read, &fromPos, sizeof read), 0);

    // Texts that do not hold all their numbers leave the output as it was.
    const struct {
        const char* text;
        bool pos;
        bool placement;
    } texts[] = {
        {"1,2,3", false, false},
        {"", false, false},
        {" 1, -2,3,4 trailing", true, false},
        {"1;2;3;4", false, false},
        {"2147483648,0,0,0", false, false},
        {"-2147483648,0,0,0", true, false},
        {"1,2,3,4,5,6,7,8,9", true, false},
        {"4294967295,1,2,3,4,5,6,7,8,9", false, true},
        {"4294967296,1,2,3,4,5,6,7,8,9", false, false},
    };
    for (const auto& c : texts) {
        storeText(HKEY_CURRENT_USER, kAppKey + "\\W", "T", c.text);
        WINDOWPLACEMENT untouched;
        // Fills every byte with a recognisable pattern, so that even a partial write by a failing
        // read shows up in the comparison.
        std::memset(&untouched, 0x5A, sizeof untouched);
        WINDOWPLACEMENT out = untouched;
        EXPECT_EQ(user.getRegistryWindowPos("W", "T", out), c.pos) << c.text;
        if (!c.pos) {
            EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0) << c.text;
        }
        // The position read may have succeeded and changed the output, so the placement read
        // starts again from the pattern.
        out = untouched;
        EXPECT_EQ(user.getRegistryWindowPlacement("W", "T", out), c.placement) << c.text;
        if (!c.placement) {
            EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0) << c.text;
        }
    }
}

TEST_F(RegistryInfo, AWindowsOwnPlacementIsStoredAndReadsBack)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    // A window at (-30, 40), 200 wide and 150 high: its normal rectangle is -30,40,170,190.
    const struct {
        INT show;
        const char* placementText;
    } windows[] = {
        {SW_SHOWNORMAL, "0,1,-1,-1,-1,-1,-30,40,170,190"},
        {SW_SHOWMINIMIZED, "0,2,-1,-1,-1,-1,-30,40,170,190"},
        {SW_SHOWMAXIMIZED, "2,3,-1,-1,-1,-1,-30,40,170,190"},
        {SW_HIDE, "0,0,-1,-1,-1,-1,-30,40,170,190"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.show);
        HWND window = platform::makeWindow(-30, 40, 200, 150, w.show);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(user.writeRegistryWindowPlacementWnd("W", "Placement", window));
        EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\W", "Placement"), w.placementText);
        WINDOWPLACEMENT read{};
        ASSERT_TRUE(user.getRegistryWindowPlacement("W", "Placement", read));
        const WINDOWPLACEMENT expected{44, w.show == SW_SHOWMAXIMIZED ? 2u : 0u, UINT(w.show), {-1, -1}, {-1, -1},
                                       {-30, 40, 170, 190}};
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);

        ASSERT_TRUE(user.writeRegistryWindowPosWnd("W", "Pos", window));
        EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\W", "Pos"), "-30,40,170,190");
        // Cleared so that the edges checked below must come from the position text and not from
        // the placement read before.
        read = WINDOWPLACEMENT{};
        ASSERT_TRUE(user.getRegistryWindowPos("W", "Pos", read));
        EXPECT_EQ(read.rcNormalPosition.left, -30);
        EXPECT_EQ(read.rcNormalPosition.bottom, 190);
        DestroyWindow(window);
    }

    // A window that no longer exists tells nothing: false, and nothing stored.
    HWND gone = platform::makeWindow(1, 2, 3, 4, SW_SHOWNORMAL);
    DestroyWindow(gone);
    // A stale handle and a null one must be treated alike.
    for (HWND window : {gone, HWND(nullptr)}) {
        EXPECT_FALSE(user.writeRegistryWindowPlacementWnd("W", "Gone", window));
        EXPECT_FALSE(user.writeRegistryWindowPosWnd("W", "Gone", window));
        EXPECT_FALSE(storedValue(HKEY_CURRENT_USER, kAppKey + "\\W", "Gone"));
    }
    // Under the per-machine root nothing is stored either.
    VexiRegistryInfo machine(HKEY_LOCAL_MACHINE, kCompany, kApp);
    // A live window, so that the refusals below can only be due to the root.
    HWND window = platform::makeWindow(1, 2, 3, 4, SW_SHOWNORMAL);
    EXPECT_FALSE(machine.writeRegistryWindowPlacementWnd("W", "Placement", window));
    EXPECT_FALSE(machine.writeRegistryWindowPosWnd("W", "Pos", window));
    DestroyWindow(window);
}

TEST_F(RegistryInfo, DeletingValuesAndSections)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    ASSERT_TRUE(user.writeRegistryString("Gone", "A", "1"));
    ASSERT_TRUE(user.writeRegistryString("Gone", "B", "2"));
    // A null value deletes just the named entry, and B must survive it. A null name as well
    // deletes the section with all it holds, but not the application key above it.
    EXPECT_TRUE(user.writeRegistryString("Gone", "A", nullptr));
    EXPECT_FALSE(storedValue(HKEY_CURRENT_USER, kAppKey + "\\Gone", "A"));
    EXPECT_EQ(storedText(HKEY_CURRENT_USER, kAppKey + "\\Gone", "B"), "2");
    EXPECT_TRUE(user.writeRegistryString("Gone", nullptr, nullptr));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kAppKey + "\\Gone"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kAppKey));
}

TEST_F(RegistryInfo, BadInputGivesTheDefaultAndWritesNothing)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    // Gives the store some content, and a section S whose unwanted loss or change the final
    // comparison would reveal.
    ASSERT_TRUE(user.writeRegistryInt("S", "Keep", 1));
    const std::string before = registryFileBytes(platform::registryFile(HKEY_CURRENT_USER));
    for (const char* section : {static_cast<const char*>(nullptr), "", "S"}) {
        for (const char* name : {static_cast<const char*>(nullptr), ""}) {
            const char* s = section;
            // Keeps one thing wrong at a time: a null or empty section is paired with the valid
            // name Keep, and the valid section S is paired with a null or empty name.
            const char* n = section && *section ? name : "Keep";
            SCOPED_TRACE(std::string(s ? s : "null") + "/" + (n ? n : "null"));
            EXPECT_EQ(user.getRegistryInt(s, n, 5, true), 5);
            EXPECT_EQ(user.getRegistryBool(s, n, true, true), true);
            EXPECT_STREQ(user.getRegistryString(s, n, "d", true), "d");
            EXPECT_EQ(user.getRegistryDouble(s, n, 0.5, true), 0.5);
            // Deliberately odd starting values, to show that a failed read resets both outputs to
            // null and 0 instead of leaving them alone.
            BYTE* data = reinterpret_cast<BYTE*>(1);
            UINT size = 7;
            EXPECT_FALSE(user.getRegistryBinary(s, n, data, size));
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            WINDOWPLACEMENT placement{};
            EXPECT_FALSE(user.getRegistryWindowPos(s, n, placement));
            EXPECT_FALSE(user.getRegistryWindowPlacement(s, n, placement));
            EXPECT_FALSE(user.writeRegistryInt(s, n, 1));
            EXPECT_FALSE(user.writeRegistryBool(s, n, true));
            EXPECT_FALSE(user.writeRegistryDouble(s, n, 1.5));
            EXPECT_FALSE(user.writeRegistryBinary(s, n, reinterpret_cast<const BYTE*>("x"), 1));
            EXPECT_FALSE(user.writeRegistryWindowPos(s, n, placement));
            EXPECT_FALSE(user.writeRegistryWindowPlacement(s, n, placement));
            // A null name is left out here because it reaches this point only with section S,
            // where a null name takes part in deleting a section rather than naming a value.
            if (n) {
                EXPECT_FALSE(user.writeRegistryString(s, n, "x"));
            }
        }
    }
    EXPECT_EQ(user.getSectionKey(nullptr), nullptr);
    EXPECT_EQ(user.getSectionKey(""), nullptr);
    EXPECT_FALSE(user.writeRegistryString(nullptr, nullptr, nullptr));
    EXPECT_FALSE(user.writeRegistryString("", nullptr, nullptr));
    EXPECT_EQ(registryFileBytes(platform::registryFile(HKEY_CURRENT_USER)), before);
}

TEST_F(RegistryInfo, ValuesOfAnotherTypeOrSizeGiveTheDefault)
{
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    const std::string key = kAppKey + "\\S";
    storeText(HKEY_CURRENT_USER, key, "Text4", "abc");  // four bytes, as a DWORD would be
    const BYTE wide[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    store(HKEY_CURRENT_USER, key, "Wide", REG_BINARY, wide, sizeof wide);
    // Has the right type but two bytes instead of four, so type and size each need their own
    // check.
    store(HKEY_CURRENT_USER, key, "Short", REG_DWORD, wide, 2);
    storeDword(HKEY_CURRENT_USER, key, "Dword", 3);
    // Stores three bytes of the literal, so "abc" arrives without a terminating zero and the
    // reader has to supply one.
    store(HKEY_CURRENT_USER, key, "Unterminated", REG_SZ, "abcdef", 3);
    store(HKEY_CURRENT_USER, key, "EmptyText", REG_SZ, "", 0);
    store(HKEY_CURRENT_USER, key, "EmptyBlob", REG_BINARY, "", 0);

    // Its four bytes match a DWORD in size, so only the type tells them apart.
    EXPECT_EQ(user.getRegistryInt("S", "Text4", -1, false), -1);
    EXPECT_EQ(user.getRegistryInt("S", "Wide", -1, false), -1);
    EXPECT_EQ(user.getRegistryInt("S", "Short", -1, false), -1);
    EXPECT_STREQ(user.getRegistryString("S", "Dword", "d", false), "d");
    EXPECT_STREQ(user.getRegistryString("S", "Unterminated", "d", false), "abc");
    // A stored text of zero bytes is still a value and reads as empty rather than as the default;
    // as a double it holds no number, so there the default applies.
    EXPECT_STREQ(user.getRegistryString("S", "EmptyText", "d", false), "");
    EXPECT_EQ(user.getRegistryDouble("S", "EmptyText", 1.5, false), 1.5);
    BYTE* data = nullptr;
    UINT size = 0;
    EXPECT_FALSE(user.getRegistryBinary("S", "Dword", data, size));
    EXPECT_EQ(data, nullptr);
    // An empty blob succeeds with size 0, unlike the DWORD above, which fails because of its type.
    // The caller still releases the pointer, which delete[] permits even when it is null.
    ASSERT_TRUE(user.getRegistryBinary("S", "EmptyBlob", data, size));
    EXPECT_EQ(size, 0u);
    delete[] data;
}

TEST_F(RegistryInfo, AStoreThatCannotBeWrittenGivesDefaultsAndFalse)
{
    // The root lies below a plain file, so no folder can be made there.
    std::ofstream(file("plain")) << "x";
    platform::setRegistryRoot(file("plain") + "/registry");
    VexiRegistryInfo user(HKEY_CURRENT_USER, kCompany, kApp);
    // Storing the default fails here, yet the caller still receives it; reads do not report the
    // failed write.
    EXPECT_EQ(user.getRegistryInt("S", "V", 4, true), 4);
    EXPECT_STREQ(user.getRegistryString("S", "V", "d", true), "d");
    EXPECT_FALSE(user.writeRegistryInt("S", "V", 1));
    EXPECT_EQ(user.getAppRegistryKey(), nullptr);
    EXPECT_EQ(user.getSectionKey("S"), nullptr);
}

TEST_F(RegistryInfo, AnotherProcessReadsWhatOneWrote)
{
    // The child is a separate process, so the parent can see its values only through the store and
    // not through shared memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VexiRegistryInfo writer(HKEY_CURRENT_USER, kCompany, kApp);
        const bool ok = writer.writeRegistryString("Shared", "Text", "from the child") &&
                        writer.writeRegistryDouble("Shared", "Double", 1.0 / 7.0);
        // _exit ends the child without running the exit handlers and stream flushing it inherited
        // from the test runner. The exit code carries the result, since a failure recorded in the
        // child would not reach the parent's report.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting first guarantees that the child has finished writing before the reader is created.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    VexiRegistryInfo reader(HKEY_CURRENT_USER, kCompany, kApp);
    EXPECT_STREQ(reader.getRegistryString("Shared", "Text", "", false), "from the child");
    // One seventh has no short decimal form, so equality also shows that the exact text form
    // crosses between processes.
    EXPECT_EQ(reader.getRegistryDouble("Shared", "Double", 0.0, false), 1.0 / 7.0);
}

}  // namespace
