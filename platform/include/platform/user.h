#pragma once
// The logged-on user's name, as the lock files of shared images record it.

#include "platform/export.h"
#include "platform/win_types.h"

#include <optional>
#include <string>

constexpr DWORD UNLEN = 256;

// *size is the buffer's size in characters; on success it becomes the name's length with
// its terminating zero. A buffer too small answers FALSE with ERROR_INSUFFICIENT_BUFFER
// and the size needed in *size. Names longer than UNLEN are cut to UNLEN characters.
VEXI_PLATFORM_API BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

namespace platform {

// Test hook: the name GetUserNameA answers (nullopt: the process's own again).
VEXI_PLATFORM_API void overrideUserName(std::optional<std::string> name);

}  // namespace platform
