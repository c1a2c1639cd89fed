#pragma once
// Modules: the main program and the shared libraries loaded through these calls, with
// the original platform's handles, reference counts and look-ups. A module's strings come
// from its catalogue (catalogue.h) beside its file; a module loaded as a data file is
// only its catalogue, no code runs. A module's version block comes from a side file
// beside it (see GetFileVersionInfoA).

#include "platform/export.h"
#include "platform/win_types.h"

#include <optional>
#include <string>

constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;

// Loads a library (dlopen, every symbol bound now, none made global) or, loaded again,
// counts one more reference to it. Null on failure, with ERROR_MOD_NOT_FOUND.
VEXI_PLATFORM_API HMODULE LoadLibraryA(LPCSTR file);
// With LOAD_LIBRARY_AS_DATAFILE: the module's strings only, from the catalogue of file;
// null with ERROR_FILE_NOT_FOUND when there is none.
VEXI_PLATFORM_API HMODULE LoadLibraryExA(LPCSTR file, void* reserved, DWORD flags);
// Drops one reference; the last unloads the library (dlclose).
VEXI_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// Null name: the main program. Otherwise a loaded module by its file name (without
// regard to case) or by the name the loader knows it under.
VEXI_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// A symbol the module itself exports (not one of the libraries it uses), looked up anew
// on every call; null with ERROR_PROC_NOT_FOUND when it exports none of that name.
VEXI_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// The module's full file name (null module: the main program). A buffer too small gets
// the name cut to size - 1 characters and terminated; the answer is then size, with
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
VEXI_PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// String id of the module (null: the main program) cut to capacity - 1 characters and
// terminated; answers the characters copied, 0 and an empty text for a missing id.
VEXI_PLATFORM_API int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int capacity);

// Version blocks. The side file of a module file (its name with ".ver" in place of its
// extension, without the loader's "lib", as for catalogues) holds "Name=Value" lines:
// "FileVersion" and "ProductVersion" as four dotted numbers give the fixed part ("\\"),
// and every line gives "\\StringFileInfo\\040904b0\\Name".
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// 0 when the file has no version block.
VEXI_PLATFORM_API DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
VEXI_PLATFORM_API BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID block);
// *length: bytes of the fixed part, characters with the terminating zero of a text.
VEXI_PLATFORM_API BOOL VerQueryValueA(const void* block, LPCSTR subBlock, LPVOID* value,
                                      UINT* length);

namespace platform {

// The name of a module file's side file with the given extension (".cat", ".ver"):
// beside it, without the loader's "lib" prefix and without its extension or version.
VEXI_PLATFORM_API std::string moduleSideFile(const std::string& moduleFile,
                                             const std::string& extension);

// The module holding an address (for a module to find itself); null when none does.
VEXI_PLATFORM_API HMODULE moduleContaining(const void* address);

// The host's resource module: the host's own strings.
VEXI_PLATFORM_API HINSTANCE hostResourceModule();

// Test hooks: modules loaded through LoadLibraryA/ExA and not yet freed; the next count
// calls of FreeLibrary fail and leave their module loaded; the name GetModuleFileNameA
// answers for a module (null: the main program; nullopt: its own again); and its failure.
VEXI_PLATFORM_API int liveModuleCount();
VEXI_PLATFORM_API void failFreeLibrary(int count);
VEXI_PLATFORM_API void overrideModuleFileName(HMODULE module, std::optional<std::string> name);
VEXI_PLATFORM_API void failModuleFileName(bool fail);

}  // namespace platform
