/*
 * Reads and writes two menu switches in the per-user registry settings. The public getters and
 * setters only pair an entry name with its default or value; the two local helpers decide whether
 * the registry is used at all.
 */
#include "hostext/framework/registry/base_preferences.h"

#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/registry/registry_info.h"

namespace {

// Looked up afresh on each call and not kept, so settings that become available later are picked
// up. Null when there is no application.
VexiRegistryInfo* userSettings()
{
    const VexiAppDbx* app = vexiIbApp();
    return app ? app->userRegistryInfo() : nullptr;
}

bool preference(const char* name, bool defaultValue, int consult)
{
    // With consult 0 the application is not even looked up.
    VexiRegistryInfo* settings = consult ? userSettings() : nullptr;
    return settings ? settings->getRegistryBool(VexiBasePreferences::strPreferences(), name, defaultValue, true)
                    : defaultValue;
}

void setPreference(const char* name, int value, int consult)
{
    // Any non-zero value is stored as true, so 2 reads back as true. A skipped write is not
    // reported.
    if (VexiRegistryInfo* settings = consult ? userSettings() : nullptr)
        settings->writeRegistryBool(VexiBasePreferences::strPreferences(), name, value != 0);
}

}  // namespace

const char* VexiBasePreferences::strPreferences() { return "Preferences"; }
const char* VexiBasePreferences::strRightClickForAppMenu() { return "RightClickForAppMenu"; }
const char* VexiBasePreferences::strRightClickForObjectMenu() { return "RightClickForObjectMenu"; }

bool VexiBasePreferences::rightClickForAppMenu(int consult)
{
    return preference(strRightClickForAppMenu(), false, consult);
}

// The default here is true, so consult 0 gives true even when false is stored.
bool VexiBasePreferences::rightClickForObjectMenu(int consult)
{
    return preference(strRightClickForObjectMenu(), true, consult);
}

void VexiBasePreferences::setRightClickForAppMenu(int value, int, int consult)
{
    setPreference(strRightClickForAppMenu(), value, consult);
}

void VexiBasePreferences::setRightClickForObjectMenu(int value, int, int consult)
{
    setPreference(strRightClickForObjectMenu(), value, consult);
}
