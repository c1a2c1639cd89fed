/*
 * Exercises named settings read and written through VexiRegDefs, its UI and user variants, and
 * VexiBasePreferences. An application object supplies the per-user registry info; the settings
 * objects pick it up and add a section path, and the tests read the same values back through that
 * registry info to see what was stored. Reads come before writes where defaults matter, because a
 * read leaves its default behind as a stored value. The cases that lack an application, its
 * settings or a window compare the bytes of the per-user store before and after instead.
 */
#include "hostext/framework/registry/reg_defs.h"

#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/registry/base_preferences.h"
#include "hostext/framework/registry/registry_info.h"
#include "platform/window.h"
#include "tests/hostext/hostext_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using hostexttest::HostExtTest;

// An application as start-up leaves it, with its per-user settings.
class RegDefsTestApp : public VexiAppDbx {
public:
    RegDefsTestApp() : VexiAppDbx("Survey", nullptr, nullptr)
    {
        // The settings objects reach this member through userRegistryInfo(), so without it they
        // would answer with plain defaults and refuse writes.
        m_userRegistryInfo = new VexiRegistryInfo(HKEY_CURRENT_USER, "Kestrova\\Apps", "Survey");
    }
};

// Returns the whole per-user store as bytes, so a before and after pair shows a value that was
// added, changed or removed. A store file that does not exist reads as an empty string, so the
// comparison also works before the first write.
std::string userStore()
{
    std::ifstream in(platform::registryFile(HKEY_CURRENT_USER), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using RegDefs = HostExtTest;

TEST_F(RegDefs, SectionsAndSubSections)
{
    RegDefsTestApp app;
    const struct {
        const char* section;
        const char* sub;
        // A null or empty section becomes Defaults, and the backslash appears only with a
        // non-empty sub-section: "" with "Crop" gives Defaults\Crop, while "Rubber" with "" gives
        // plain Rubber.
        const char* main;
    } cases[] = {{"", "Crop", "Defaults\\Crop"}, {nullptr, nullptr, "Defaults"}, {"Rubber", "", "Rubber"},
                 {"Rubber", "Options", "Rubber\\Options"}};
    for (const auto& c : cases) {
        VexiRegDefs defs(nullptr, &app, c.section, c.sub, 0);
        EXPECT_STREQ(defs.mainSection(), c.main);
        EXPECT_STREQ(defs.unitDepSection(), c.main);
        // Compares pointers: the settings object uses the application's own registry info, not one
        // built for itself.
        EXPECT_EQ(defs.regInfo(), app.userRegistryInfo());
    }
    // The temporary lives until the end of the full expression, so the section text it returns is
    // still valid while it is compared.
    EXPECT_STREQ(VexiRegDefsUi(nullptr, &app, "Dialog").mainSection(), "UiDefaults\\Dialog");
    EXPECT_STREQ(VexiRegDefsUser(nullptr, &app, "Mine", "").mainSection(), "Mine");
}

TEST_F(RegDefs, ReadsStoreTheirDefaultsAndWritesStore)
{
    RegDefsTestApp app;
    VexiRegDefs defs(nullptr, &app, "", "Crop", 0);
    const VexiRegistryInfo& settings = *app.userRegistryInfo();
    EXPECT_EQ(defs.getInt("Margin", 12), 12);
    // The fallback here is 0 and the last argument forbids storing it, so 12 can only come from
    // what getInt left in the store.
    EXPECT_EQ(settings.getRegistryInt("Defaults\\Crop", "Margin", 0, false), 12);
    EXPECT_TRUE(defs.getBool("Keep", true));
    EXPECT_TRUE(settings.getRegistryBool("Defaults\\Crop", "Keep", false, false));
    EXPECT_STREQ(defs.getString("Name", "crop"), "crop");
    EXPECT_STREQ(settings.getRegistryString("Defaults\\Crop", "Name", "", false), "crop");
    // One half is exact in a few decimals, so the default survives being stored as text and
    // compares equal.
    EXPECT_EQ(defs.getDouble("Scale", 0.5), 0.5);

    EXPECT_TRUE(defs.writeInt("Margin", 3));
    EXPECT_TRUE(defs.writeDouble("Scale", 1.0 / 3.0));
    EXPECT_TRUE(defs.writeString("Name", "again"));
    EXPECT_TRUE(defs.writeBool("Keep", false));
    // Each default passed from here on differs from the value just written, so a read that ignored
    // the store would fail.
    EXPECT_EQ(defs.getInt("Margin", 12), 3);
    EXPECT_EQ(defs.getDouble("Scale", 0.5), 1.0 / 3.0);
    EXPECT_STREQ(defs.getString("Name", "crop"), "again");
    EXPECT_FALSE(defs.getBool("Keep", true));

    // Unit-dependent values pass unchanged: nothing sets the factors.
    EXPECT_TRUE(defs.writeUnitDependentDouble("Width", 2.5, true));
    EXPECT_EQ(defs.getUnitDependentDouble("Width", 0, true), 2.5);
    // Height was never written, so this read answers with its default.
    EXPECT_EQ(defs.getUnitDependentDouble("Height", 4.25, false), 4.25);
    EXPECT_TRUE(defs.writeUnitDependentInt("Count", 9));
    EXPECT_EQ(defs.getUnitDependentInt("Count", 0), 9);
    EXPECT_TRUE(defs.writeUnitDependentBool("On", true));
    EXPECT_TRUE(defs.getUnitDependentBool("On", false));
    EXPECT_TRUE(defs.writeUnitDependentString("Unit", "mm"));
    EXPECT_STREQ(defs.getUnitDependentString("Unit", ""), "mm");
    EXPECT_EQ(defs.convertFromRegToDb(7.5), 7.5);
    EXPECT_EQ(defs.convertFromDbToReg(7.5), 7.5);
}

TEST_F(RegDefs, WindowPlacementsOfTheUiSection)
{
    RegDefsTestApp app;
    VexiRegDefsUi ui(nullptr, &app, "Dialog");
    // In order: length, flags, show command, minimized and maximized corners, then the normal
    // rectangle as left, top, right, bottom.
    WINDOWPLACEMENT placement{44, 2, 1, {-1, -1}, {5, 6}, {10, 20, 310, 220}};
    EXPECT_TRUE(ui.writeWindowPlacement("Main", placement));
    EXPECT_TRUE(ui.writeWindowPos("Small", placement));
    WINDOWPLACEMENT read{};
    ASSERT_TRUE(ui.getWindowPlacement("Main", read));
    EXPECT_EQ(std::memcmp(&read, &placement, sizeof read), 0);
    ASSERT_TRUE(ui.getWindowPos("Small", read));
    EXPECT_EQ(read.rcNormalPosition.right, 310);
    // The short form keeps the rectangle's edges, not its size: 310 is the right edge of a window
    // 300 wide.
    EXPECT_STREQ(app.userRegistryInfo()->getRegistryString("UiDefaults\\Dialog", "Small", "", false), "10,20,310,220");
}

TEST_F(RegDefs, AWindowKeepsItsPlaceInTheUiSection)
{
    RegDefsTestApp app;
    VexiRegDefsUi ui(nullptr, &app, "Dialog");
    HWND window = platform::makeWindow(10, 20, 300, 200, SW_SHOWMAXIMIZED);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ui.writeWindowPlacementWnd("Main", window));
    EXPECT_TRUE(ui.writeWindowPosWnd("Small", window));
    // Flags 2 and show command 3 come first, then the two unset corners as -1, then the rectangle:
    // 10 + 300 = 310 and 20 + 200 = 220.
    EXPECT_STREQ(app.userRegistryInfo()->getRegistryString("UiDefaults\\Dialog", "Main", "", false),
                 "2,3,-1,-1,-1,-1,10,20,310,220");
    WINDOWPLACEMENT read{};
    ASSERT_TRUE(ui.getWindowPlacement("Main", read));
    EXPECT_EQ(read.flags, 2u);
    EXPECT_EQ(read.showCmd, UINT(SW_SHOWMAXIMIZED));
    ASSERT_TRUE(ui.getWindowPos("Small", read));
    // The same variable held SW_SHOWMAXIMIZED from the read before, so 0 shows that getWindowPos
    // resets what its four numbers do not cover.
    EXPECT_EQ(read.showCmd, 0u);
    EXPECT_EQ(read.rcNormalPosition.left, 10);
    EXPECT_EQ(read.rcNormalPosition.top, 20);
    EXPECT_EQ(read.rcNormalPosition.right, 310);
    EXPECT_EQ(read.rcNormalPosition.bottom, 220);

    // Without settings, or without the window, nothing is written.
    const std::string before = userStore();
    VexiRegDefsUiCommon common(nullptr, "Dialog");
    EXPECT_FALSE(common.writeWindowPlacementWnd("Main", window));
    EXPECT_FALSE(common.writeWindowPosWnd("Main", window));
    // The window has to stay alive up to here, so that the two refusals above are due to the
    // absent settings; the next two are due to the destroyed window.
    DestroyWindow(window);
    EXPECT_FALSE(ui.writeWindowPlacementWnd("Main", window));
    EXPECT_FALSE(ui.writeWindowPosWnd("Small", window));
    EXPECT_EQ(userStore(), before);
}

TEST_F(RegDefs, WithoutAnApplicationNothingIsReadOrWritten)
{
    const std::string before = userStore();
    VexiRegDefs defs(nullptr, nullptr, "", "Crop", 0);
    EXPECT_EQ(defs.regInfo(), nullptr);
    EXPECT_EQ(defs.getInt("Margin", 12), 12);
    EXPECT_EQ(defs.getDouble("Scale", 0.5), 0.5);
    EXPECT_STREQ(defs.getString("Name", "crop"), "crop");
    EXPECT_EQ(defs.getUnitDependentDouble("Width", 2.5, false), 2.5);
    EXPECT_FALSE(defs.writeInt("Margin", 3));
    EXPECT_FALSE(defs.writeUnitDependentDouble("Width", 1, true));

    // This module's own application has no settings before start-up.
    VexiRegDefsUiCommon common(nullptr, "Dialog");
    EXPECT_EQ(common.regInfo(), nullptr);
    WINDOWPLACEMENT placement{};
    EXPECT_FALSE(common.getWindowPos("Main", placement));
    EXPECT_FALSE(common.writeWindowPlacement("Main", placement));

    // With no settings to consult, the argument makes no difference: the application menu answers
    // false and the object menu true for both 1 and 0.
    EXPECT_FALSE(VexiBasePreferences::rightClickForAppMenu(1));
    EXPECT_TRUE(VexiBasePreferences::rightClickForObjectMenu(1));
    EXPECT_FALSE(VexiBasePreferences::rightClickForAppMenu(0));
    EXPECT_TRUE(VexiBasePreferences::rightClickForObjectMenu(0));
    // Both setters run before the final comparison, so they too must leave the store unchanged.
    VexiBasePreferences::setRightClickForAppMenu(1, 0, 1);
    VexiBasePreferences::setRightClickForObjectMenu(0, 0, 1);
    EXPECT_STREQ(VexiBasePreferences::strPreferences(), "Preferences");
    EXPECT_STREQ(VexiBasePreferences::strRightClickForAppMenu(), "RightClickForAppMenu");
    EXPECT_STREQ(VexiBasePreferences::strRightClickForObjectMenu(), "RightClickForObjectMenu");
    EXPECT_EQ(userStore(), before);
}

}  // namespace
