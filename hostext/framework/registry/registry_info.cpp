/*
 * Keeps typed settings as registry values. A call turns its section name into an open key through
 * getSectionKey, which starts from the base key that the root and the two flags choose, and then
 * reads with readValue or stores with setValue. Booleans travel as integers, and doubles and
 * window positions as text through the string functions, so type checks and default handling sit
 * in few places. The object holds names, root and flags but no open key, so a change of flag takes
 * effect at the next call.
 */
#include "hostext/framework/registry/registry_info.h"

#include "host/drdb/services.h"
#include "hostext/framework/registry/registry_text_p.h"
#include "platform/window.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr REGSAM kMachineAccess = KEY_READ;  // 0x20019
// KEY_READ | KEY_WRITE, that is 0x20019 | 0x20006 = 0x2001F.
constexpr REGSAM kUserAccess = 0x2001F;      // read, create sub-key, set value
const char* const kSoftware = "Software\\";
const char* const kUnnamedProfile = "<<Unnamed Profile>>";

// Closes the key it holds when it goes, unless release() handed it on.
class OpenKey {
public:
    // Null stands for a failed open, so the result of createKey or getSectionKey can be wrapped
    // first and tested afterwards.
    explicit OpenKey(HKEY key = nullptr) : m_key(key) {}
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // Two holders of one handle would close it twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }
    // After this the destructor has nothing to close; the receiver owns the handle.
    HKEY release()
    {
        HKEY key = m_key;
        m_key = nullptr;
        return key;
    }

private:
    HKEY m_key;
};

bool named(const char* text) { return text && *text; }

// Opens the key below base, creating the levels that are missing where the access allows.
HKEY createKey(HKEY base, const char* path, REGSAM access)
{
    HKEY key = nullptr;
    // An existing key is simply opened; the non-volatile option counts only for a key made here,
    // which then outlasts a restart.
    if (RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Size first, then the bytes; a value that changes size in between is not read.
std::optional<RawValue> readValue(HKEY key, const char* name)
{
    RawValue value;
    DWORD size = 0;
    // With no buffer the call reports just the type and the size in bytes.
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    // The size goes in as the buffer's capacity. A value that has grown makes the call fail, one
    // that has shrunk leaves read below size, and both count as unreadable.
    DWORD read = size;
    if (RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &read) != ERROR_SUCCESS ||
        read != size)
        return std::nullopt;
    return value;
}

// A string value's text up to its first NUL (a stored text need not carry one).
std::optional<std::string> stringValue(const std::optional<RawValue>& value)
{
    // REG_EXPAND_SZ text is taken as stored: variables between percent signs are not expanded.
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return std::nullopt;
    if (value->data.empty())
        return std::string();
    const char* text = reinterpret_cast<const char*>(value->data.data());
    // The stored size bounds the search for the NUL. The three bytes "abc" without one give "abc";
    // the four bytes 'a', 'b', 0, 'c' give "ab".
    return std::string(text, strnlen(text, value->data.size()));
}

// Answers false for a null key, so writers can pass on what getSectionKey gave them without a test
// of their own.
bool setValue(HKEY key, const char* name, DWORD type, const void* data, size_t size)
{
    if (!key || size > 0xFFFFFFFFu)
        return false;
    return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
           ERROR_SUCCESS;
}

// The window's placement as the system reports it.
bool placementOf(HWND window, WINDOWPLACEMENT& placement)
{
    placement = WINDOWPLACEMENT{};
    // GetWindowPlacement fails unless length holds the structure's size beforehand.
    placement.length = sizeof(WINDOWPLACEMENT);
    return GetWindowPlacement(window, &placement) != FALSE;
}

}  // namespace

VexiRegistryInfo::VexiRegistryInfo(HKEY root, const char* companyPath, const char* applicationName)
    : m_applicationName(applicationName), m_companyPath(companyPath), m_root(root)
{
    // Only a leading "Software\\" names the root's own key: one further inside the path
    // is part of the company's key path.
    const size_t prefix = std::strlen(kSoftware);
    // "Software\\X\\Y" becomes "X\\Y". Left in, the prefix would double, as openSoftwarePath puts
    // "Software\\" in front of every path it gets. Case is ignored because registry key names
    // ignore it.
    if (size_t(m_companyPath.GetLength()) >= prefix &&
        VexiCString(m_companyPath.Left(int(prefix))).CompareNoCase(kSoftware) == 0)
        m_companyPath = m_companyPath.Mid(int(prefix));
}

VexiRegistryInfo::~VexiRegistryInfo() = default;

// The writers need no test of the root: below HKEY_LOCAL_MACHINE the handle carries no right to
// set a value, so the store fails and they answer false.
REGSAM VexiRegistryInfo::access() const { return m_root == HKEY_LOCAL_MACHINE ? kMachineAccess : kUserAccess; }

HKEY VexiRegistryInfo::openSoftwarePath(const char* path) const
{
    std::string full = kSoftware;
    full += path;
    return createKey(m_root, full.c_str(), access());
}

HKEY VexiRegistryInfo::getAppRegistryKey() const
{
    std::string path(m_companyPath);
    path += '\\';
    path += m_applicationName;
    return openSoftwarePath(path.c_str());
}

HKEY VexiRegistryInfo::getCompanyPathRegistryKey() const { return openSoftwarePath(m_companyPath); }

// Walks from the product key to "Profiles" and on to the current profile. The two keys on the way
// are closed on return, which leaves the returned handle valid, since an open key does not depend
// on its parent's handle.
HKEY VexiRegistryInfo::getDrftCurrentProfileRegistryKey() const
{
    if (m_root != HKEY_CURRENT_USER)
        return nullptr;
    const char* product = drrxProductKey();
    if (!named(product))
        return nullptr;
    OpenKey productKey(createKey(m_root, product, access()));
    if (!productKey)
        return nullptr;
    OpenKey profiles(createKey(productKey.get(), "Profiles", access()));
    if (!profiles)
        return nullptr;
    // The unnamed value of "Profiles" holds the current profile's name. If it is missing, not a
    // string or empty, the fixed name stands in; an empty sub-key name would open "Profiles"
    // itself.
    std::string profile = stringValue(readValue(profiles.get(), "")).value_or("");
    if (profile.empty())
        profile = kUnnamedProfile;
    return createKey(profiles.get(), profile.c_str(), access());
}

// The profile flag wins over the company path flag, but counts only under the per-user root. If
// the profile key cannot be had the result is null; there is no step down to the other two bases.
HKEY VexiRegistryInfo::getBaseKey() const
{
    if (m_root == HKEY_CURRENT_USER && m_useDrftCurrentProfileKey)
        return getDrftCurrentProfileRegistryKey();
    if (m_useCompanyPathKey)
        return getCompanyPathRegistryKey();
    return getAppRegistryKey();
}

HKEY VexiRegistryInfo::getSectionKey(const char* section) const
{
    // An unnamed section gives null rather than the base key, so that reads yield the default and
    // writes fail.
    if (!named(section))
        return nullptr;
    OpenKey base(getBaseKey());
    if (!base)
        return nullptr;
    HKEY key = nullptr;
    // The per-machine root only opens a section, while the other creates it when missing, even
    // when the call is a read.
    const LONG status = m_root == HKEY_LOCAL_MACHINE
                            ? RegOpenKeyExA(base.get(), section, 0, access(), &key)
                            : RegCreateKeyExA(base.get(), section, 0, nullptr, REG_OPTION_NON_VOLATILE, access(),
                                              nullptr, &key, nullptr);
    // On success the base key is closed by its holder on return; otherwise release() hands it out
    // in the section's place. Either way the caller closes one key.
    return status == ERROR_SUCCESS ? key : base.release();
}

int VexiRegistryInfo::getRegistryInt(const char* section, const char* name, int defaultValue, bool writeDefault) const
{
    if (!named(name))
        return defaultValue;
    {
        // The inner scope closes this key before a default is written, which opens the section
        // again.
        OpenKey key(getSectionKey(section));
        const std::optional<RawValue> value = key ? readValue(key.get(), name) : std::nullopt;
        // Type and size must both fit. A setting stored as the text "5" counts as missing, and is
        // replaced by the default when writeDefault is set.
        if (value && value->type == REG_DWORD && value->data.size() == sizeof(DWORD)) {
            DWORD stored = 0;
            std::memcpy(&stored, value->data.data(), sizeof stored);
            // Undoes the cast in writeRegistryInt: -1 is stored as 0xFFFFFFFF and comes back as
            // -1.
            return static_cast<int>(stored);
        }
    }
    if (writeDefault)
        writeRegistryInt(section, name, defaultValue);
    return defaultValue;
}

bool VexiRegistryInfo::getRegistryBool(const char* section, const char* name, bool defaultValue,
                                       bool writeDefault) const
{
    // Any stored number other than 0 reads as true.
    return getRegistryInt(section, name, defaultValue ? 1 : 0, writeDefault) != 0;
}

VexiRmCString VexiRegistryInfo::getRegistryString(const char* section, const char* name, const char* defaultValue,
                                                  bool writeDefault) const
{
    // A null name would make the write below delete the section.
    if (!named(name))
        return VexiRmCString(defaultValue);
    {
        OpenKey key(getSectionKey(section));
        if (key)
            if (const std::optional<std::string> text = stringValue(readValue(key.get(), name)))
                return VexiRmCString(text->c_str(), int(text->size()));
    }
    // A null default is stored as empty text, because a null value tells writeRegistryString to
    // delete.
    if (writeDefault)
        writeRegistryString(section, name, defaultValue ? defaultValue : "");
    return VexiRmCString(defaultValue);
}

double VexiRegistryInfo::getRegistryDouble(const char* section, const char* name, double defaultValue,
                                           bool writeDefault) const
{
    VexiRmCString defaultText;
    defaultText.Format("%lf", defaultValue);
    const VexiRmCString text = getRegistryString(section, name, defaultText, writeDefault);
    double value = 0;
    // The stored text is tried first, then the default's own text, so a default of 0.1234567 comes
    // back as 0.123457 whether or not it was stored. Stored text that is not a number stays in the
    // registry, since getRegistryString found a string and wrote nothing.
    if (hostext::scanDouble(text, value) || hostext::scanDouble(defaultText, value))
        return value;
    return defaultValue;
}

bool VexiRegistryInfo::getRegistryBinary(const char* section, const char* name, BYTE*& data, UINT& size) const
{
    // Cleared before the first exit, so every failure leaves null and 0.
    data = nullptr;
    size = 0;
    if (!named(name))
        return false;
    OpenKey key(getSectionKey(section));
    const std::optional<RawValue> value = key ? readValue(key.get(), name) : std::nullopt;
    if (!value || value->type != REG_BINARY)
        return false;
    // An empty value still gets a block of one byte, with size 0, to be released like the others.
    data = new BYTE[value->data.empty() ? 1 : value->data.size()];
    if (!value->data.empty())
        std::memcpy(data, value->data.data(), value->data.size());
    size = static_cast<UINT>(value->data.size());
    return true;
}

bool VexiRegistryInfo::getRegistryWindowPos(const char* section, const char* name, WINDOWPLACEMENT& placement) const
{
    // A missing value reads as empty text, and no default is written for a window.
    const VexiRmCString text = getRegistryString(section, name, "", false);
    int32_t numbers[4];
    if (text.IsEmpty() || !hostext::scanWindowNumbers(text, numbers, 4, 0))
        return false;
    placement.length = sizeof(WINDOWPLACEMENT);
    placement.flags = 0;
    placement.showCmd = 0;
    placement.ptMinPosition = POINT{-1, -1};
    placement.ptMaxPosition = POINT{-1, -1};
    // "10,20,810,620" gives left 10, top 20, right 810, bottom 620: a window 800 wide and 600
    // high.
    placement.rcNormalPosition = RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

bool VexiRegistryInfo::getRegistryWindowPlacement(const char* section, const char* name,
                                                  WINDOWPLACEMENT& placement) const
{
    const VexiRmCString text = getRegistryString(section, name, "", false);
    int32_t numbers[10];
    // The first two numbers, flags and show command, are scanned as unsigned; the coordinates are
    // signed, as they can be negative on a screen left of or above the main one.
    if (text.IsEmpty() || !hostext::scanWindowNumbers(text, numbers, 10, 2))
        return false;
    placement.length = sizeof(WINDOWPLACEMENT);
    placement.flags = static_cast<UINT>(numbers[0]);
    placement.showCmd = static_cast<UINT>(numbers[1]);
    placement.ptMinPosition = POINT{numbers[2], numbers[3]};
    placement.ptMaxPosition = POINT{numbers[4], numbers[5]};
    placement.rcNormalPosition = RECT{numbers[6], numbers[7], numbers[8], numbers[9]};
    return true;
}

bool VexiRegistryInfo::writeRegistryInt(const char* section, const char* name, int value) const
{
    if (!named(name))
        return false;
    OpenKey key(getSectionKey(section));
    const DWORD stored = static_cast<DWORD>(value);
    return setValue(key.get(), name, REG_DWORD, &stored, sizeof stored);
}

bool VexiRegistryInfo::writeRegistryBool(const char* section, const char* name, bool value) const
{
    return writeRegistryInt(section, name, value ? 1 : 0);
}

// Three operations in one: a null name deletes the section, a null value deletes the value,
// anything else stores text. Callers that only mean to store must therefore rule out a null name
// first.
bool VexiRegistryInfo::writeRegistryString(const char* section, const char* name, const char* value) const
{
    if (!named(section))
        return false;
    if (!name) {
        // A key is deleted by name from its parent, so the base key is opened here and not the
        // section.
        OpenKey base(getBaseKey());
        return base && RegDeleteKeyA(base.get(), section) == ERROR_SUCCESS;
    }
    // An empty name would address the key's unnamed value.
    if (!*name)
        return false;
    OpenKey key(getSectionKey(section));
    if (!key)
        return false;
    if (!value)
        return RegDeleteValueA(key.get(), name) == ERROR_SUCCESS;
    // The terminating NUL is stored too: "abc" takes 4 bytes.
    return setValue(key.get(), name, REG_SZ, value, std::strlen(value) + 1);
}

bool VexiRegistryInfo::writeRegistryDouble(const char* section, const char* name, double value) const
{
    if (!named(name))
        return false;  // a null name would delete the section
    return writeRegistryString(section, name, hostext::exactDoubleText(value).c_str());
}

bool VexiRegistryInfo::writeRegistryBinary(const char* section, const char* name, const BYTE* data, UINT size) const
{
    // Null data is accepted with size 0, which stores an empty value.
    if (!named(name) || (!data && size != 0))
        return false;
    OpenKey key(getSectionKey(section));
    return setValue(key.get(), name, REG_BINARY, data, size);
}

bool VexiRegistryInfo::writeRegistryWindowPos(const char* section, const char* name,
                                              const WINDOWPLACEMENT& placement) const
{
    if (!named(name))
        return false;
    const RECT& r = placement.rcNormalPosition;
    VexiRmCString text;
    text.Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return writeRegistryString(section, name, text);
}

bool VexiRegistryInfo::writeRegistryWindowPlacement(const char* section, const char* name,
                                                    const WINDOWPLACEMENT& placement) const
{
    if (!named(name))
        return false;
    const RECT& r = placement.rcNormalPosition;
    VexiRmCString text;
    // The order and the two leading unsigned fields must match what getRegistryWindowPlacement
    // scans, or stored placements change meaning.
    text.Format("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", placement.flags, placement.showCmd, placement.ptMinPosition.x,
                placement.ptMinPosition.y, placement.ptMaxPosition.x, placement.ptMaxPosition.y, r.left, r.top,
                r.right, r.bottom);
    return writeRegistryString(section, name, text);
}

bool VexiRegistryInfo::writeRegistryWindowPosWnd(const char* section, const char* name, HWND window) const
{
    WINDOWPLACEMENT placement;
    return placementOf(window, placement) && writeRegistryWindowPos(section, name, placement);
}

bool VexiRegistryInfo::writeRegistryWindowPlacementWnd(const char* section, const char* name, HWND window) const
{
    WINDOWPLACEMENT placement;
    if (!placementOf(window, placement))
        return false;
    // Replaces the flags the system reported with the window's state at this moment.
    placement.flags = IsZoomed(window) ? WPF_RESTORETOMAXIMIZED : 0;
    return writeRegistryWindowPlacement(section, name, placement);
}
