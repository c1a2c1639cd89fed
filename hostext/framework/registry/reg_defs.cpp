/*
 * Gives typed access to one section of the per-user registry settings. The constructor takes the
 * settings from the application and builds the section path; each getter and writer then passes
 * that path and an entry name to the settings object. Without settings, getters fall back on the
 * caller's default and writers answer false. The derived classes choose the section or the
 * application, and the UI one adds window positions.
 */
#include "hostext/framework/registry/reg_defs.h"

#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/registry/registry_info.h"

// The database and the last number are not used. The settings are fetched once, so an object made
// while the application has none keeps working on defaults for its whole life.
VexiRegDefs::VexiRegDefs(DrDbDatabase*, VexiAppDbx* application, const char* section, const char* subSection, int)
    : m_application(application), m_regInfo(application ? application->userRegistryInfo() : nullptr)
{
    setRegistrySectionStrings(section, subSection);
}

VexiRegDefs::~VexiRegDefs() = default;

// Builds the path anew each time, so a second call replaces the first one's section. "UiDefaults"
// with "Dialogs" gives UiDefaults\Dialogs; an empty section with "Dialogs" gives Defaults\Dialogs.
void VexiRegDefs::setRegistrySectionStrings(const char* section, const char* subSection)
{
    m_sectionName = section;
    m_subSectionName = subSection;
    m_mainSection = m_sectionName.IsEmpty() ? VexiRmCString("Defaults") : m_sectionName;
    // Without this test an empty subsection would leave a trailing backslash on the path.
    if (!m_subSectionName.IsEmpty()) {
        m_mainSection += "\\";
        m_mainSection += m_subSectionName;
    }
    // Both paths are equal after this, so getInt() and getUnitDependentInt() with the same name
    // read the same entry.
    m_unitDependentSection = m_mainSection;
}

// A result equal to the default does not tell whether it was stored or whether there are no
// settings.
int VexiRegDefs::getInt(const char* name, int defaultValue) const
{
    return m_regInfo ? m_regInfo->getRegistryInt(m_mainSection, name, defaultValue, true) : defaultValue;
}

bool VexiRegDefs::getBool(const char* name, bool defaultValue) const
{
    // The closing true has a missing entry stored with its default, so this read can write to the
    // registry although the method is const.
    return m_regInfo ? m_regInfo->getRegistryBool(m_mainSection, name, defaultValue, true) : defaultValue;
}

double VexiRegDefs::getDouble(const char* name, double defaultValue) const
{
    return m_regInfo ? m_regInfo->getRegistryDouble(m_mainSection, name, defaultValue, true) : defaultValue;
}

// Returned by value, so the caller's string does not depend on the settings object.
VexiRmCString VexiRegDefs::getString(const char* name, const char* defaultValue) const
{
    return m_regInfo ? m_regInfo->getRegistryString(m_mainSection, name, defaultValue, true)
                     : VexiRmCString(defaultValue);
}

int VexiRegDefs::getUnitDependentInt(const char* name, int defaultValue) const
{
    return m_regInfo ? m_regInfo->getRegistryInt(m_unitDependentSection, name, defaultValue, true) : defaultValue;
}

bool VexiRegDefs::getUnitDependentBool(const char* name, bool defaultValue) const
{
    return m_regInfo ? m_regInfo->getRegistryBool(m_unitDependentSection, name, defaultValue, true) : defaultValue;
}

VexiRmCString VexiRegDefs::getUnitDependentString(const char* name, const char* defaultValue) const
{
    return m_regInfo ? m_regInfo->getRegistryString(m_unitDependentSection, name, defaultValue, true)
                     : VexiRmCString(defaultValue);
}

double VexiRegDefs::getUnitDependentDouble(const char* name, double defaultValue, bool convert) const
{
    if (!m_regInfo)
        return convertFromRegToDb(defaultValue);
    // The default goes in unconverted, in the unit the registry holds, and is converted afterwards
    // just like a stored value. Passing a default already in drawing units together with convert
    // would convert it once too often.
    const double value = m_regInfo->getRegistryDouble(m_unitDependentSection, name, defaultValue, true);
    return convert ? convertFromRegToDb(value) : value;
}

// False stands for missing settings as well as for a failed write; the writers below answer the
// same way.
bool VexiRegDefs::writeInt(const char* name, int value) const
{
    return m_regInfo && m_regInfo->writeRegistryInt(m_mainSection, name, value);
}

bool VexiRegDefs::writeBool(const char* name, bool value) const
{
    return m_regInfo && m_regInfo->writeRegistryBool(m_mainSection, name, value);
}

bool VexiRegDefs::writeDouble(const char* name, double value) const
{
    return m_regInfo && m_regInfo->writeRegistryDouble(m_mainSection, name, value);
}

bool VexiRegDefs::writeString(const char* name, const char* value) const
{
    return m_regInfo && m_regInfo->writeRegistryString(m_mainSection, name, value);
}

bool VexiRegDefs::writeUnitDependentInt(const char* name, int value) const
{
    return m_regInfo && m_regInfo->writeRegistryInt(m_unitDependentSection, name, value);
}

bool VexiRegDefs::writeUnitDependentBool(const char* name, bool value) const
{
    return m_regInfo && m_regInfo->writeRegistryBool(m_unitDependentSection, name, value);
}

bool VexiRegDefs::writeUnitDependentString(const char* name, const char* value) const
{
    return m_regInfo && m_regInfo->writeRegistryString(m_unitDependentSection, name, value);
}

bool VexiRegDefs::writeUnitDependentDouble(const char* name, double value, bool convert) const
{
    // Divides on the way into the registry: with a factor of 25.4 and convert set, 50.8 is stored
    // as 2, and without convert as 50.8.
    return m_regInfo &&
           m_regInfo->writeRegistryDouble(m_unitDependentSection, name, convert ? value / m_regToDbFactor : value);
}

// Fixes the section, so only the subsection varies and all window entries lie under UiDefaults.
VexiRegDefsUi::VexiRegDefsUi(DrDbDatabase* database, VexiAppDbx* application, const char* subSection)
    : VexiRegDefs(database, application, "UiDefaults", subSection, 0)
{
}

// There is no default to fall back on, unlike in the value getters. Without settings the placement
// is left as the caller passed it, so the result must be tested before it is used.
bool VexiRegDefsUi::getWindowPos(const char* name, WINDOWPLACEMENT& placement) const
{
    return m_regInfo && m_regInfo->getRegistryWindowPos(m_mainSection, name, placement);
}

bool VexiRegDefsUi::getWindowPlacement(const char* name, WINDOWPLACEMENT& placement) const
{
    return m_regInfo && m_regInfo->getRegistryWindowPlacement(m_mainSection, name, placement);
}

bool VexiRegDefsUi::writeWindowPos(const char* name, const WINDOWPLACEMENT& placement) const
{
    return m_regInfo && m_regInfo->writeRegistryWindowPos(m_mainSection, name, placement);
}

bool VexiRegDefsUi::writeWindowPlacement(const char* name, const WINDOWPLACEMENT& placement) const
{
    return m_regInfo && m_regInfo->writeRegistryWindowPlacement(m_mainSection, name, placement);
}

// Takes the window itself, so the caller need not fill a placement first.
bool VexiRegDefsUi::writeWindowPosWnd(const char* name, HWND window) const
{
    return m_regInfo && m_regInfo->writeRegistryWindowPosWnd(m_mainSection, name, window);
}

bool VexiRegDefsUi::writeWindowPlacementWnd(const char* name, HWND window) const
{
    return m_regInfo && m_regInfo->writeRegistryWindowPlacementWnd(m_mainSection, name, window);
}

// The application is looked up when the object is made. If there is none, the base class copes
// with the null: reads give defaults and writes give false.
VexiRegDefsUiCommon::VexiRegDefsUiCommon(DrDbDatabase* database, const char* subSection)
    : VexiRegDefsUi(database, vexiIbApp(), subSection)
{
}

// Leaves the section to the caller, where the UI class fixes it; an empty one ends up under
// Defaults.
VexiRegDefsUser::VexiRegDefsUser(DrDbDatabase* database, VexiAppDbx* application, const char* section,
                                 const char* subSection)
    : VexiRegDefs(database, application, section, subSection, 0)
{
}
