#pragma once
// Named sections of typed defaults for the product's modules, in the per-user key of an
// application: "Defaults" (or a section of the caller's) and "UiDefaults" with window
// placements, each optionally with a sub-section. A value read that is missing is stored
// with its default. Lengths of the unit-dependent section pass through two factors
// between the registry's units and the drawing's; nothing sets them, so both are 1 and
// values pass unchanged.
#include "hostext/export.h"
#include "platform/mfc/gdi_types.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDatabase;
class VexiAppDbx;
class VexiRegistryInfo;

class VEXI_IB_API VexiRegDefs {
public:
    // The registry info is the application's per-user info (none without an application).
    // Main section: the section, "Defaults" when it is empty, then "\\" and the
    // sub-section when that is not empty; the unit-dependent section is the same. The
    // database and the last argument are not used.
    VexiRegDefs(DrDbDatabase* database, VexiAppDbx* application, const char* section, const char* subSection,
                int unused);
    virtual ~VexiRegDefs();

    // Without registry info a getter answers its default and a writer false.
    int getInt(const char* name, int defaultValue) const;
    bool getBool(const char* name, bool defaultValue) const;
    double getDouble(const char* name, double defaultValue) const;
    VexiRmCString getString(const char* name, const char* defaultValue) const;
    int getUnitDependentInt(const char* name, int defaultValue) const;
    bool getUnitDependentBool(const char* name, bool defaultValue) const;
    VexiRmCString getUnitDependentString(const char* name, const char* defaultValue) const;
    // The value times the registry-to-drawing factor when convert is set; without
    // registry info the default times that factor in any case.
    double getUnitDependentDouble(const char* name, double defaultValue, bool convert) const;

    bool writeInt(const char* name, int value) const;
    bool writeBool(const char* name, bool value) const;
    bool writeDouble(const char* name, double value) const;
    bool writeString(const char* name, const char* value) const;
    bool writeUnitDependentInt(const char* name, int value) const;
    bool writeUnitDependentBool(const char* name, bool value) const;
    bool writeUnitDependentString(const char* name, const char* value) const;
    // Divided by the registry-to-drawing factor first when convert is set.
    bool writeUnitDependentDouble(const char* name, double value, bool convert) const;

    double convertFromRegToDb(double value) const { return value * m_regToDbFactor; }
    double convertFromDbToReg(double value) const { return value * m_dbToRegFactor; }

    VexiRegistryInfo* regInfo() const { return m_regInfo; }
    void setRegInfo(VexiRegistryInfo* info) { m_regInfo = info; }
    const VexiRmCString& mainSection() const { return m_mainSection; }
    const VexiRmCString& unitDepSection() const { return m_unitDependentSection; }

protected:
    void setRegistrySectionStrings(const char* section, const char* subSection);

    double m_regToDbFactor = 1.0;
    double m_dbToRegFactor = 1.0;
    VexiAppDbx* m_application;
    VexiRegistryInfo* m_regInfo;  // not owned
    VexiRmCString m_sectionName;
    VexiRmCString m_subSectionName;
    VexiRmCString m_mainSection;
    VexiRmCString m_unitDependentSection;
};

// Section "UiDefaults", with window placements (false without registry info).
class VEXI_IB_API VexiRegDefsUi : public VexiRegDefs {
public:
    VexiRegDefsUi(DrDbDatabase* database, VexiAppDbx* application, const char* subSection);

    bool getWindowPos(const char* name, WINDOWPLACEMENT& placement) const;
    bool getWindowPlacement(const char* name, WINDOWPLACEMENT& placement) const;
    bool writeWindowPos(const char* name, const WINDOWPLACEMENT& placement) const;
    bool writeWindowPlacement(const char* name, const WINDOWPLACEMENT& placement) const;
    bool writeWindowPosWnd(const char* name, HWND window) const;
    bool writeWindowPlacementWnd(const char* name, HWND window) const;
};

// The "UiDefaults" of this module's own application.
class VEXI_IB_API VexiRegDefsUiCommon : public VexiRegDefsUi {
public:
    VexiRegDefsUiCommon(DrDbDatabase* database, const char* subSection);
};

// Any section of an application.
class VEXI_IB_API VexiRegDefsUser : public VexiRegDefs {
public:
    VexiRegDefsUser(DrDbDatabase* database, VexiAppDbx* application, const char* section, const char* subSection);
};
