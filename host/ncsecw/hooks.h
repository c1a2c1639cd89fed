#pragma once
// Test hooks of NCSEcw, gathered for tests by host/testkit/hosttest.h.
#include <cstdint>

#include "host/base/export.h"

namespace hosttest {

// Views open now.
NCSECW_API int openNcsViews();
// Bytes the library has read from files since the program started.
NCSECW_API int64_t ncsBytesRead();

enum class NcsCall {
    openFileView,
    closeFileView,
    getViewFileInfo,
    setFileView,
    readViewLineBIL,
    readViewLineRGB,
};
// The next count calls (every call when count is negative) after skip calls that succeed
// answer status, doing what the call's own failure would (see ncsecw.h).
NCSECW_API void failNcsCall(NcsCall call, int32_t status, int count = 1, int skip = 0);
// Forgets injected failures.
NCSECW_API void clearNcsFaults();

}  // namespace hosttest
