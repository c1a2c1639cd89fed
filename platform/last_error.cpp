/*
 * Holds one error number per thread, 0 until set, and maps errno values to system error numbers.
 */
#include "platform/file_errors_p.h"
#include "platform/win_types.h"

#include <cerrno>

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

namespace platform {

DWORD fileErrorOf(int error)
{
    switch (error) {
    case EEXIST:
        return 183;  // ERROR_ALREADY_EXISTS
    case ENOENT:
    case ENOTDIR:
        return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    // An errno not listed above, such as ENOSPC, is answered as a failed write.
    default:
        return ERROR_CANTWRITE;
    }
}

}  // namespace platform
