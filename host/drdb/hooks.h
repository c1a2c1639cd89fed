#pragma once
// Test hooks of drdb16, gathered for tests by host/testkit/hosttest.h.
#include <string>
#include <vector>

#include "host/base/export.h"

namespace hosttest {

// The module file the linker loads for an application name (empty: its own search again).
DRDB_API void setAppFile(const std::string& appName, const std::string& file);
// The next loads of the application fail: answered false, or thrown as std::runtime_error.
enum class LoadFault { none, fail, throwing };
DRDB_API void failLoad(const std::string& appName, LoadFault fault, int count = 1);
// The next unloads of the application answer false.
DRDB_API void failUnload(const std::string& appName, int count = 1);

// Every message the linker sent to a module, in order.
struct LinkerMessage {
    std::string app;
    int message;
    const void* appPtr;
};
DRDB_API std::vector<LinkerMessage> linkerMessages();
DRDB_API void clearLinkerMessages();

// What drutPrintf writes goes to a buffer instead of stdout while captured.
DRDB_API void captureCommandLine(bool capture);
DRDB_API std::string commandLineText();
DRDB_API void clearCommandLine();

}  // namespace hosttest
