#pragma once
// Test hooks of drpxsobj16, gathered for tests by host/testkit/hosttest.h.
#include <string>
#include <vector>

#include "host/base/export.h"

namespace hosttest {

// Implementations of definitions and entities alive now.
DRPXS_API int liveImageImplementations();
// Calls made on the two creator managers, in order ("def.setCreateInstance", ...).
DRPXS_API std::vector<std::string> creatorEvents();
DRPXS_API void clearCreatorEvents();
// The next count calls of the host imaging services' userInterrupted answer 1.
DRPXS_API void interruptUser(int count = 1);
// The next count transfers (PXSUtils::TransferFile) answer the status; with a local copy
// named, that name is handed back as where the file was copied to.
DRPXS_API void failTransfer(int status, int count = 1, const std::string& localCopy = {});
// The next count suggestName calls give "BADFILENAME".
DRPXS_API void failSuggestName(int count = 1);

}  // namespace hosttest
