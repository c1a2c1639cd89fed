#pragma once
// The registry: a per-user and a per-machine tree of keys holding typed values, with the
// calls and statuses of the original platform. Each tree is one file under the registry
// root folder ($VEXI_REGISTRY_ROOT, else $XDG_CONFIG_HOME, else ~/.config), read afresh by
// every call, so a second process sees what the first wrote. Writes go to a temporary file
// that then replaces the tree's file, so a failed write leaves the previous tree whole.
// Key and value names are compared without regard to case and keep the case they were
// created with. The per-machine tree is read-only to its callers: its keys open with any
// access, but every change (a value set or deleted, a key created or deleted) answers
// ERROR_ACCESS_DENIED, as for a user without administrator rights.

#include "platform/export.h"
#include "platform/win_types.h"

#include <string>

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Access rights: KEY_READ (0x20019) and KEY_READ | KEY_WRITE less notification
// (0x2001F: read, create sub-key, set value) are the two masks callers use.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types kept by the store.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

VEXI_PLATFORM_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                     HKEY* result);
VEXI_PLATFORM_API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                       DWORD options, REGSAM access,
                                       const SECURITY_ATTRIBUTES* security, HKEY* result,
                                       LPDWORD disposition);
VEXI_PLATFORM_API LONG RegCloseKey(HKEY key);

// With data null, *size receives the value's size. With a buffer smaller than the value,
// the answer is ERROR_MORE_DATA with the size in *size and nothing written. Strings are
// stored and answered with their terminating zero.
VEXI_PLATFORM_API LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type,
                                        LPBYTE data, LPDWORD size);
VEXI_PLATFORM_API LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size);
VEXI_PLATFORM_API LONG RegDeleteValueA(HKEY key, LPCSTR name);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some).
VEXI_PLATFORM_API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);

// Sub-keys and values by index, in the order of their names; past the last,
// ERROR_NO_MORE_ITEMS. *nameLength is in characters without the terminating zero.
VEXI_PLATFORM_API LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                                     LPDWORD reserved, LPSTR keyClass, LPDWORD classLength,
                                     FILETIME* lastWrite);
VEXI_PLATFORM_API LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength,
                                     LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Counts and longest names and data of a key; any out pointer may be null.
VEXI_PLATFORM_API LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength,
                                        LPDWORD reserved, LPDWORD subKeys,
                                        LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                        LPDWORD values, LPDWORD maxValueNameLength,
                                        LPDWORD maxValueLength, LPDWORD securityDescriptor,
                                        FILETIME* lastWrite);

namespace platform {

// Test hooks. The root folder of the store (empty: back to the environment's); whether
// the per-machine tree accepts writes (so tests can lay out machine settings); and a
// failure of every store write until cleared (ERROR_CANTWRITE, the files untouched).
VEXI_PLATFORM_API void setRegistryRoot(const std::string& folder);
VEXI_PLATFORM_API void allowMachineRegistryWrites(bool allow);
VEXI_PLATFORM_API void failRegistryWrites(bool fail);
// Keys opened or created and not yet closed (the two roots never count).
VEXI_PLATFORM_API int openRegistryKeyCount();
// The file that holds a tree (for tests and tools).
VEXI_PLATFORM_API std::string registryFile(HKEY root);

}  // namespace platform
