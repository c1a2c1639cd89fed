#pragma once
// The original platform's error code for a failed file or folder call's errno.
#include "platform/win_types.h"

namespace platform {

DWORD fileErrorOf(int error);

}  // namespace platform
