#pragma once
// The two right-click preferences of the product, bools in section "Preferences" of the
// module's per-user application key.
#include "hostext/export.h"

class VEXI_IB_API VexiBasePreferences {
public:
    VexiBasePreferences() = delete;

    static const char* strPreferences();
    static const char* strRightClickForAppMenu();
    static const char* strRightClickForObjectMenu();

    // With consult 0 the registry is not asked: the default (false, and true for the
    // object menu). Without the module's application or its per-user info, the same.
    // Otherwise the value, its default stored when it is missing.
    static bool rightClickForAppMenu(int consult);
    static bool rightClickForObjectMenu(int consult);
    // Stored when consult is not 0 and the module's application has a per-user info; the
    // middle argument is not used.
    static void setRightClickForAppMenu(int value, int unused, int consult);
    static void setRightClickForObjectMenu(int value, int unused, int consult);
};
