#pragma once
// Opens with a share mode that keeps other writers out, the form the image lock files
// rely on, and the write their content goes through. POSIX has no share modes: the claim
// is an advisory lock on the open file, so it keeps out every process that opens the file
// through openDenyWriters (ours, and every other program that honours these locks the
// same way), never a program that opens the file plainly.

#include "platform/export.h"

#include <sys/types.h>

#include <cstddef>

namespace platform {

// open(2) with flags and mode, then the claim: an open with write access denies every
// other deny-writers open; a read-only one denies only those with write access. A claim
// already held elsewhere closes the descriptor again and answers -1 with errno EACCES,
// the sharing violation of the original platform. The claim ends with close(2).
VEXI_PLATFORM_API int openDenyWriters(const char* path, int flags, mode_t mode);

// write(2) of the whole buffer (interrupted or partial writes are continued). Answers the
// bytes written, or -1 with errno.
VEXI_PLATFORM_API ssize_t writeFile(int fd, const void* data, size_t bytes);

// Test hook: while set to an errno value, writeFile fails at once with it (0 clears).
VEXI_PLATFORM_API void overrideWriteFailure(int error);

}  // namespace platform
