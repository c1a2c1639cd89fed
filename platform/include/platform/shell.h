#pragma once
// The shell's document verbs. Opening a caller's file would start whatever program the
// system associates with it, which a file name chosen by someone else must never decide:
// so a request is recorded and nothing is executed. The answer follows the shell's
// convention: above 32 for success, else the reason (2 file not found).

#include "platform/export.h"
#include "platform/win_types.h"
#include "platform/window.h"

#include <optional>
#include <string>
#include <vector>

constexpr INT SE_ERR_FNF = 2;
constexpr INT SE_ERR_ACCESSDENIED = 5;
constexpr INT SE_ERR_NOASSOC = 31;

VEXI_PLATFORM_API HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                          LPCSTR folder, INT show);

namespace platform {

struct ShellRequest {
    std::string verb;
    std::string file;
    std::string parameters;
    std::string folder;
    INT show = 0;
};

// Test hooks: the requests so far; the answer of the next requests, any number the shell
// can give, 0 (out of memory) too (nullopt: back to the default, 33 for a file that
// exists and SE_ERR_FNF for one that does not).
VEXI_PLATFORM_API std::vector<ShellRequest> shellRequests();
VEXI_PLATFORM_API void clearShellRequests();
VEXI_PLATFORM_API void scriptShellResult(std::optional<INT> result);

}  // namespace platform
