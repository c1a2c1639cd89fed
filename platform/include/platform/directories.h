#pragma once
// Folders, files by name and the system's temporary folder, in the original platform's
// form. Names may separate folders by '\\' or '/'. There are no network shares here: a
// name that begins with two separators names none that exists.

#include "platform/export.h"
#include "platform/win_types.h"

#include <string>
#include <vector>

constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_BAD_NETPATH = 53;
constexpr LONG ERROR_ALREADY_EXISTS = 183;

struct SECURITY_ATTRIBUTES;

// Creates one folder (its parent must exist); FALSE with the reason in GetLastError(),
// ERROR_ALREADY_EXISTS when it is there.
VEXI_PLATFORM_API BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* security);
VEXI_PLATFORM_API BOOL DeleteFileA(LPCSTR name);
// The temporary folder ($TMPDIR, else /tmp) with a trailing separator, within length
// characters; its length, or the length it needs (terminator included) when it does not
// fit; 0 when the folder does not exist.
VEXI_PLATFORM_API DWORD GetTempPathA(DWORD length, LPSTR buffer);
// The current folder, without a trailing separator, within length characters; its length,
// or the length it needs (terminator included) when it does not fit; 0 with the reason in
// GetLastError() when it cannot be told (a folder removed while current).
VEXI_PLATFORM_API DWORD GetCurrentDirectoryA(DWORD length, LPSTR buffer);

namespace platform {

// True when a debugger traces the process.
VEXI_PLATFORM_API bool debuggerAttached();

// Test hook: the folders CreateDirectoryA was asked for, as given, oldest first; and
// forgetting them.
VEXI_PLATFORM_API std::vector<std::string> directoryRequests();
VEXI_PLATFORM_API void clearDirectoryRequests();

}  // namespace platform
