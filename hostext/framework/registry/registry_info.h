#pragma once
// Typed settings below a registry root's "Software" key: every registry access of the
// module and of the product's modules built on it goes through one of these. A setting
// lives in a section (a sub-key) of one of three base keys: the application key
// (root, "Software", company path, application name), the company path key, or, under
// the per-user root, the host's current profile. Per-machine keys are opened read-only.
//
// Every failure (a key or value that is missing, of another type or size, a store that
// cannot be read, no right to write) gives the default or false; nothing is reported. A
// default read with "write default" set is stored as the value. Every key an operation
// opens is closed before it returns; the get...Key functions hand an open key to the
// caller, who closes it.
#include "hostext/export.h"
#include "platform/mfc/gdi_types.h"
#include "platform/registry.h"
#include "strings/vexi_rm_cstring.h"

class VEXI_IB_API VexiRegistryInfo {
public:
    // root: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. A company path that begins with
    // "Software\\" is kept without it, as it names the same key.
    VexiRegistryInfo(HKEY root, const char* companyPath, const char* applicationName);
    virtual ~VexiRegistryInfo();

    const VexiRmCString& applicationName() const { return m_applicationName; }
    const VexiRmCString& companyPath() const { return m_companyPath; }
    HKEY root() const { return m_root; }
    bool useCompanyPathKey() const { return m_useCompanyPathKey; }
    void setUseCompanyPathKey(bool use) { m_useCompanyPathKey = use; }
    // Sections below the host's current profile rather than the application key (per-user).
    bool useDrftCurrentProfileKey() const { return m_useDrftCurrentProfileKey; }
    void setUseDrftCurrentProfileKey(bool use) { m_useDrftCurrentProfileKey = use; }

    // Reads. A section or value name that is null or empty is never read: the default.
    int getRegistryInt(const char* section, const char* name, int defaultValue, bool writeDefault) const;
    bool getRegistryBool(const char* section, const char* name, bool defaultValue, bool writeDefault) const;
    VexiRmCString getRegistryString(const char* section, const char* name, const char* defaultValue,
                                    bool writeDefault) const;
    // A missing value reads as the default's "%lf" text (six decimals), which is also what
    // write default stores.
    double getRegistryDouble(const char* section, const char* name, double defaultValue, bool writeDefault) const;
    // On success data is a new[] block of size bytes that the caller delete[]s; otherwise
    // null and false.
    bool getRegistryBinary(const char* section, const char* name, BYTE*& data, UINT& size) const;
    // "left,top,right,bottom" into the normal-position rectangle, the rest of the
    // placement reset (minimised and maximised positions -1, -1); false with placement
    // untouched unless four numbers are there.
    bool getRegistryWindowPos(const char* section, const char* name, WINDOWPLACEMENT& placement) const;
    // "flags,show,minX,minY,maxX,maxY,left,top,right,bottom": false with placement
    // untouched unless all ten numbers are there.
    bool getRegistryWindowPlacement(const char* section, const char* name, WINDOWPLACEMENT& placement) const;

    // Writes: true when the value was stored.
    bool writeRegistryInt(const char* section, const char* name, int value) const;
    bool writeRegistryBool(const char* section, const char* name, bool value) const;
    // A null name deletes the section itself (a sub-key without sub-keys of its own) from
    // its base key; a null value deletes the value.
    bool writeRegistryString(const char* section, const char* name, const char* value) const;
    // The shortest of "%.15g" and "%.17g" that reads back as the same double.
    bool writeRegistryDouble(const char* section, const char* name, double value) const;
    bool writeRegistryBinary(const char* section, const char* name, const BYTE* data, UINT size) const;
    bool writeRegistryWindowPos(const char* section, const char* name, const WINDOWPLACEMENT& placement) const;
    bool writeRegistryWindowPlacement(const char* section, const char* name,
                                      const WINDOWPLACEMENT& placement) const;
    // The window's own placement, as the two writers above store it; false when the window
    // does not tell it. The placement form marks a maximised window to come back maximised.
    bool writeRegistryWindowPosWnd(const char* section, const char* name, HWND window) const;
    bool writeRegistryWindowPlacementWnd(const char* section, const char* name, HWND window) const;

    // Open keys for the caller to close, or null. The profile key exists under the
    // per-user root only.
    HKEY getAppRegistryKey() const;
    HKEY getCompanyPathRegistryKey() const;
    HKEY getDrftCurrentProfileRegistryKey() const;
    // The section below the base key the flags choose (created under the per-user root);
    // when the section cannot be had, the base key itself serves as the section.
    HKEY getSectionKey(const char* section) const;

private:
    REGSAM access() const;
    HKEY openSoftwarePath(const char* path) const;
    HKEY getBaseKey() const;

    VexiRmCString m_applicationName;
    VexiRmCString m_companyPath;
    HKEY m_root;
    bool m_useCompanyPathKey = false;
    bool m_useDrftCurrentProfileKey = false;
};
