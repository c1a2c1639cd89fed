#pragma once
// Unique temporary file names in a folder, in the original platform's form: the folder,
// the first three characters of the prefix, a hexadecimal number and ".TMP". The folder
// may separate its folders by '\\' or '/'; the name keeps the folder as given.

#include "platform/export.h"
#include "platform/win_types.h"

constexpr DWORD MAX_PATH = 260;

// With unique 0, picks an unused number, creates the empty file exclusively (never
// opening one that exists) and answers the number; with another unique, only builds the
// name. out receives the full name and must hold MAX_PATH characters. 0 on failure (no
// such folder, no right to create there, or the name too long), with the reason in
// GetLastError().
VEXI_PLATFORM_API UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR out);

namespace platform {

// Test hook: every creation of a temporary file fails (ERROR_ACCESS_DENIED) until
// cleared, also where the file system would allow it (as for root).
VEXI_PLATFORM_API void failTempFiles(bool fail);

}  // namespace platform
